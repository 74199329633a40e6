// The forms as loaded, the map matched by the longest prefix, the measures,
// the roll-up and the formulas.
#include "services/statements/StatementEngine.h"

#include "data/Database.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo::statements {

namespace {

bool isFormulaSpace(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 9 && u <= 13) || u == 0x20 || u == 0x85 || u == 0xA0 || c.isSpace();
}

struct FormulaRun {
    const Def &def;
    QHash<QString, Money> &values;
    QSet<QString> done;
    QSet<QString> busy;

    Money evaluate(const QString &code)
    {
        const QString formula = def.formulas.value(code);
        if (formula.isEmpty() || done.contains(code) || busy.contains(code))
            return values.value(code);
        busy.insert(code);
        const bool pos = formula.startsWith(QLatin1String("pos:"));
        const QString body = pos ? formula.mid(4) : formula;
        Money sum;
        QString term;
        bool minus = false;
        const auto flush = [&]() {
            if (term.isEmpty())
                return;
            const Money v = evaluate(term);
            sum += minus ? -v : v;
            term.clear();
        };
        for (const QChar c : body) {
            if (isFormulaSpace(c))
                continue;
            if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
                flush();
                minus = c == QLatin1Char('-');
                continue;
            }
            term.append(c);
        }
        flush();
        const Money result = pos && sum.cents < 0 ? Money{0} : sum;
        values.insert(code, result);
        busy.remove(code);
        done.insert(code);
        return result;
    }
};

} // namespace

Def loadDef(const Database &db, const QString &form, bool ifrs)
{
    Def def;
    QSqlQuery q = db.exec(QStringLiteral("SELECT code, label, kind, level, COALESCE(parent, ''), COALESCE(formula, ''), "
                                         "ifrs_only FROM form_lines WHERE form = ? ORDER BY sort"),
                          {form});
    while (q.next()) {
        FormLine line;
        line.code = q.value(0).toString();
        line.label = q.value(1).toString();
        line.kind = q.value(2).toString();
        line.level = q.value(3).toInt();
        line.parent = q.value(4).toString();
        line.ifrsOnly = q.value(6).toInt() != 0;
        if (line.ifrsOnly && !ifrs)
            continue;
        def.index.insert(line.code, int(def.lines.size()));
        def.formulas.insert(line.code, q.value(5).toString());
        def.lines.append(line);
    }
    return def;
}

QList<MapRow> loadMap(const Database &db, const QString &form)
{
    QList<MapRow> rows;
    QList<MapRow> own;
    QSqlQuery q = db.exec(QStringLiteral("SELECT prefix, measure, line_code, builtin FROM form_map WHERE form = ?"),
                          {form});
    while (q.next()) {
        if (isPostingMeasure(q.value(1).toString()))
            continue;
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        if (q.value(3).toInt() == 0)
            own.append(rows.last());
    }
    if (form != QLatin1String("BS"))
        return rows;
    // The chart has no account of income received in advance: the balance
    // accounts the deferral register names are the accruals of its two
    // sections, prepaid expenses when debit and deferred income when credit,
    // unless the user linked the account himself or the map has a row of
    // that very account (the chart's 490): a second row of the same prefix
    // would count the account twice. Classes 6 and 7 are the result and stay
    // so.
    QSqlQuery d = db.exec(QStringLiteral("SELECT DISTINCT balance_account FROM deferrals WHERE balance_account NOT "
                                         "GLOB '[67]*' ORDER BY 1"));
    while (d.next()) {
        const QString account = d.value(0).toString();
        const bool named = std::any_of(rows.cbegin(), rows.cend(), [&](const MapRow &r) { return r.prefix == account; });
        if (named || !matchRows(own, account).isEmpty())
            continue;
        rows.append({account, QStringLiteral("debit_balance"), prepaidExpensesLine});
        rows.append({account, QStringLiteral("credit_balance"), deferredIncomeLine});
    }
    // The allowance an impairment of a receivable is credited to is no
    // liability: the receivable stands at its amount less the allowance
    // (СС 32), on the line of the account the impaired item is owed on,
    // where the catch-all rows of class 4 took the allowance for an advance
    // received. An allowance credited to the receivable's own account, or
    // linked by the user, stays as it is.
    QSqlQuery a = db.exec(QStringLiteral(
        "SELECT DISTINCT e.credit_code, COALESCE((SELECT o.account_code FROM open_items o WHERE i.item_key GLOB "
        "'item:*' AND o.id = CAST(substr(i.item_key, 6) AS INTEGER)), (SELECT MIN(x.debit_code) FROM entries x WHERE "
        "i.item_key GLOB 'doc:*' AND x.document_id = CAST(substr(i.item_key, 5) AS INTEGER) AND x.debit_code GLOB "
        "'4*'), '') FROM impairments i JOIN entries e ON e.document_id = i.document_id WHERE e.credit_code NOT GLOB "
        "'[67]*' ORDER BY 1, 2"));
    const MapFilter owed = [](const MapRow &r) {
        return r.measure == QLatin1String("debit_balance") || r.measure == QLatin1String("balance");
    };
    while (a.next()) {
        const QString allowance = a.value(0).toString();
        const QString receivable = a.value(1).toString().isEmpty() ? QStringLiteral("411") : a.value(1).toString();
        const bool named = std::any_of(rows.cbegin(), rows.cend(), [&](const MapRow &r) { return r.prefix == allowance; });
        if (allowance == receivable || named || !matchRows(own, allowance).isEmpty())
            continue;
        const QList<MapRow> line = matchRows(rows, receivable, owed);
        if (!line.isEmpty())
            rows.append({allowance, QStringLiteral("balance"), line.first().lineCode});
    }
    return rows;
}

bool isPostingMeasure(const QString &measure)
{
    static const QSet<QString> kinds{assetImpairmentMeasure,     currentImpairmentMeasure,  assetSoldCarryingMeasure,
                                     assetSoldIncomeMeasure,     leaveProvisionMeasure,     profitTaxMeasure,
                                     productionMaterialsMeasure, productionIncreaseMeasure, productionDecreaseMeasure,
                                     expenseTaxMeasure};
    return kinds.contains(measure);
}

ProductionStock productionStock(const Database &db)
{
    ProductionStock out;
    QSqlQuery q = db.exec(QStringLiteral("SELECT prefix, measure, line_code FROM form_map WHERE form = 'BS' AND "
                                         "measure = 'balance' ORDER BY prefix"));
    while (q.next()) {
        out.rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        const QString &line = out.rows.constLast().lineCode;
        if (line == workInProgressLine || line == productsLine)
            out.prefixes.append(out.rows.constLast().prefix);
    }
    // Ordered, a prefix follows any shorter one it begins with: only the
    // shortest are kept, so that no account is read under two of them.
    QStringList shortest;
    for (const QString &prefix : std::as_const(out.prefixes))
        if (shortest.isEmpty() || !prefix.startsWith(shortest.constLast()))
            shortest.append(prefix);
    out.prefixes = shortest;
    return out;
}

bool ProductionStock::holds(const QString &account) const
{
    const QList<MapRow> matched = matchRows(rows, account);
    return !matched.isEmpty() &&
           (matched.constFirst().lineCode == workInProgressLine || matched.constFirst().lineCode == productsLine);
}

QList<MapRow> loadPostingRows(const Database &db, const QString &form, bool shipped)
{
    QList<MapRow> rows;
    QSqlQuery q = db.exec(shipped ? QStringLiteral("SELECT prefix, measure, line_code FROM form_map_defaults WHERE form = ?")
                                  : QStringLiteral("SELECT prefix, measure, line_code FROM form_map WHERE form = ?"),
                          {form});
    while (q.next()) {
        if (isPostingMeasure(q.value(1).toString()))
            rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    }
    return rows;
}

QString postingLine(const QList<MapRow> &rows, const QString &measure, const QString &account)
{
    const QList<MapRow> matched =
        matchRows(rows, account, [&measure](const MapRow &row) { return row.measure == measure; });
    return matched.isEmpty() ? QString() : matched.constFirst().lineCode;
}

QSet<QString> excludedAccounts(const Database &db)
{
    QSet<QString> codes;
    QSqlQuery q = db.exec(QStringLiteral("SELECT code FROM accounts WHERE kind IN ('group', 'off_balance')"));
    while (q.next())
        codes.insert(q.value(0).toString());
    return codes;
}

QList<MapRow> matchRows(const QList<MapRow> &rows, const QString &account, const MapFilter &filter)
{
    qsizetype longest = -1;
    for (const MapRow &row : rows) {
        if (filter && !filter(row))
            continue;
        if (account.startsWith(row.prefix))
            longest = std::max(longest, row.prefix.size());
    }
    QList<MapRow> matched;
    if (longest < 0)
        return matched;
    for (const MapRow &row : rows) {
        if (filter && !filter(row))
            continue;
        if (row.prefix.size() == longest && account.startsWith(row.prefix))
            matched.append(row);
    }
    return matched;
}

Money measureValue(const QString &measure, Money balance, Money debit, Money credit)
{
    if (measure == QLatin1String("balance"))
        return balance;
    if (measure == QLatin1String("credit_minus") || measure == QLatin1String("result"))
        return -balance;
    if (measure == QLatin1String("debit_balance"))
        return balance.cents >= 0 ? balance : Money{0};
    if (measure == QLatin1String("credit_balance"))
        return balance.cents < 0 ? -balance : Money{0};
    if (measure == QLatin1String("net_debit"))
        return debit - credit;
    if (measure == QLatin1String("net_credit"))
        return credit - debit;
    if (measure == QLatin1String("debit_turnover"))
        return debit;
    if (measure == QLatin1String("credit_turnover"))
        return credit;
    return Money{0};
}

bool booksHoldYear(const Database &db, int year)
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM opening_balances WHERE fiscal_year = ?) OR EXISTS "
                                    "(SELECT 1 FROM ledger_lines WHERE doc_date BETWEEN ? AND ?)"),
                     {year, isoDate(QDate(year, 1, 1)), isoDate(QDate(year, 12, 31))})
        .toBool();
}

void addValue(LineValues &values, const QString &lineCode, Money amount, const QString &account)
{
    values.values[lineCode] += amount;
    if (amount.cents != 0) {
        QStringList &list = values.accounts[lineCode];
        if (!list.contains(account))
            list.append(account);
    }
}

QHash<QString, Money> finish(const Def &def, QHash<QString, Money> values)
{
    for (qsizetype i = def.lines.size() - 1; i >= 0; --i) {
        const FormLine &line = def.lines.at(i);
        if (line.parent.isEmpty() || !def.index.contains(line.parent) || !def.formulas.value(line.parent).isEmpty())
            continue;
        values[line.parent] += values.value(line.code);
    }
    FormulaRun run{def, values, {}, {}};
    for (const FormLine &line : def.lines)
        run.evaluate(line.code);
    return values;
}

void fillLines(FormStatement &statement, const Def &def, const QHash<QString, Money> &current,
               const QHash<QString, Money> &previous, const LineValues &currentValues)
{
    statement.lines = def.lines;
    for (FormLine &line : statement.lines) {
        line.amount = current.value(line.code);
        line.previous = previous.value(line.code);
        line.accounts = currentValues.accounts.value(line.code);
        std::sort(line.accounts.begin(), line.accounts.end());
    }
    statement.unmapped = currentValues.unmapped;
    std::sort(statement.unmapped.begin(), statement.unmapped.end());
    statement.notes = currentValues.notes;
}

} // namespace tolmo::statements
