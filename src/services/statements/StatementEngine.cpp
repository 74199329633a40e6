#include "services/statements/StatementEngine.h"

#include "data/Database.h"
#include "services/assets/AssetService.h"
#include "services/documents/CorrectionService.h"
#include "services/payroll/HrService.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/ClosingEntries.h"
#include "services/sales/ImpairedItems.h"
#include "services/taxes/ProfitTaxService.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <optional>

namespace tolmo::statements {

namespace {

QString memoKeyOf(const ReportRange &range, bool secondBook)
{
    return isoDate(range.from) + QLatin1Char('|') + isoDate(range.to) + (secondBook ? QStringLiteral("|2") : QString());
}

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

const QHash<QString, Amounts> &LedgerMemo::accountAmounts(const Database &db, const ReportRange &range,
                                                          bool secondBook)
{
    const QString key = memoKeyOf(range, secondBook);
    auto it = accounts.find(key);
    if (it == accounts.end())
        it = accounts.insert(key, Reports(db, secondBook).accountAmounts(range));
    return *it;
}

const QHash<QString, Amounts> &LedgerMemo::partnerAmounts(const Database &db, const ReportRange &range,
                                                          bool secondBook)
{
    const QString key = memoKeyOf(range, secondBook);
    auto it = partners.find(key);
    if (it == partners.end())
        it = partners.insert(key, Reports(db, secondBook).partnerAmounts(range, partnerAccounts(db, secondBook)));
    return *it;
}

const QHash<QString, Amounts> &LedgerMemo::accountAmountsOf(const Database &db, const ReportRange &range,
                                                            const QStringList &prefixes)
{
    const QString key = memoKeyOf(range, false);
    if (accounts.contains(key) || prefixes.contains(QString()))
        return accountAmounts(db, range, false);
    QStringList sorted = prefixes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const QString someKey = key + QLatin1Char('|') + sorted.join(QLatin1Char(','));
    auto it = someAccounts.find(someKey);
    if (it == someAccounts.end()) {
        QStringList codes;
        QSqlQuery q = db.exec(QStringLiteral("SELECT code FROM accounts ORDER BY code"));
        while (q.next()) {
            const QString code = q.value(0).toString();
            if (std::any_of(sorted.cbegin(), sorted.cend(), [&code](const QString &p) { return code.startsWith(p); }))
                codes << code;
        }
        QHash<QString, Amounts> read;
        if (!codes.isEmpty()) {
            const QHash<QString, Turnover> turnovers = Ledger(db).turnovers(codes, range.from, range.to);
            read.reserve(turnovers.size());
            for (auto t = turnovers.cbegin(); t != turnovers.cend(); ++t)
                read.insert(t.key(), Amounts{t->opening, t->debit, t->credit});
        }
        it = someAccounts.insert(someKey, read);
    }
    return *it;
}

namespace {

// A range already read that starts on the same day in the same book.
const QHash<QString, Amounts> *sameStart(const QHash<QString, QHash<QString, Amounts>> &read, const ReportRange &range,
                                         bool secondBook)
{
    const QString start = isoDate(range.from) + QLatin1Char('|');
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (it.key().startsWith(start) && it.key().endsWith(QLatin1String("|2")) == secondBook)
            return &it.value();
    }
    return nullptr;
}

} // namespace

const QHash<QString, Amounts> &LedgerMemo::accountOpenings(const Database &db, const ReportRange &range,
                                                           bool secondBook)
{
    const QHash<QString, Amounts> *read = sameStart(accounts, range, secondBook);
    return read ? *read : accountAmounts(db, range, secondBook);
}

const QHash<QString, Amounts> &LedgerMemo::partnerOpenings(const Database &db, const ReportRange &range,
                                                           bool secondBook)
{
    const QHash<QString, Amounts> *read = sameStart(partners, range, secondBook);
    return read ? *read : partnerAmounts(db, range, secondBook);
}

const QStringList &LedgerMemo::partnerAccounts(const Database &db, bool secondBook)
{
    auto it = partnerCodes.find(secondBook);
    if (it == partnerCodes.end())
        it = partnerCodes.insert(secondBook, Reports(db, secondBook).partnerAccounts());
    return *it;
}

const QHash<QString, QHash<QString, Money>> &LedgerMemo::depreciation(const Database &db, const QDate &date)
{
    const int key = date.year() * 12 + date.month();
    auto it = registers.find(key);
    if (it == registers.end()) {
        QHash<QString, QHash<QString, Money>> byAccount;
        for (const AssetRegisterRow &row : AssetService(db, QString()).register_(date.year(), date.month())) {
            // a disposal writes the accumulated depreciation off the ledger
            const QDate disposed = row.asset.disposedOn;
            if (disposed.isValid() && disposed.year() * 12 + disposed.month() <= key)
                continue;
            if (row.accumulated.cents != 0)
                byAccount[row.asset.depreciationAccount][row.asset.account] += row.accumulated;
        }
        it = registers.insert(key, byAccount);
    }
    return *it;
}

LedgerMemo LedgerMemo::restated(const Database &db, const ReportRange &range, bool secondBook,
                                const QList<CorrectionLine> &lines)
{
    accountAmounts(db, range, secondBook);
    partnerAmounts(db, range, secondBook);
    LedgerMemo copy = *this;
    const QString key = memoKeyOf(range, secondBook);
    QHash<QString, Amounts> &byAccount = copy.accounts[key];
    QHash<QString, Amounts> &byPartner = copy.partners[key];
    for (const CorrectionLine &line : lines) {
        byAccount[line.debit].debit += line.amount;
        byAccount[line.credit].credit += line.amount;
        const QString partner = QString::number(line.partnerId);
        byPartner[line.debit + QLatin1Char('|') + partner].debit += line.amount;
        byPartner[line.credit + QLatin1Char('|') + partner].credit += line.amount;
    }
    return copy;
}

bool CorrectionLine::throughEquity() const
{
    return correctsThroughEquity(debit, credit);
}

CorrectionLine CorrectionLine::inItsYear() const
{
    CorrectionLine line = *this;
    if (resultAccount.isEmpty() || !throughEquity())
        return line;
    (isFinancialResult(debit) ? line.debit : line.credit) = resultAccount;
    return line;
}

QList<CorrectionLine> laterCorrections(const Database &db, const QDate &day, const QDate &until)
{
    QList<CorrectionLine> lines;
    if (until <= day)
        return lines;
    QSqlQuery q = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, COALESCE(e.partner_id, d.partner_id, -1), "
                                         "e.amount_cents, c.period, COALESCE(c.result_account, '') FROM corrections c "
                                         "JOIN documents d ON d.id = c.document_id JOIN entries e ON e.document_id = "
                                         "d.id WHERE c.period <= ? AND d.doc_date > ? AND d.doc_date <= ? AND "
                                         "d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM "
                                         "documents x WHERE x.storno_of = d.id AND x.status = 'posted' AND "
                                         "x.doc_date <= ?) ORDER BY d.doc_date, d.id, e.line_no"),
                          {day.toString(QStringLiteral("yyyy-MM")), isoDate(day), isoDate(until), isoDate(until)});
    while (q.next())
        lines.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong(),
                      Money{q.value(3).toLongLong()}, q.value(4).toString(), q.value(5).toString()});
    return lines;
}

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
    static const QSet<QString> kinds{assetImpairmentMeasure,   currentImpairmentMeasure, assetSoldCarryingMeasure,
                                     assetSoldIncomeMeasure,   leaveProvisionMeasure,    profitTaxMeasure};
    return kinds.contains(measure);
}

QList<MapRow> loadPostingRows(const Database &db, const QString &form)
{
    QList<MapRow> rows;
    QSqlQuery q = db.exec(QStringLiteral("SELECT prefix, measure, line_code FROM form_map WHERE form = ?"), {form});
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

QHash<QString, Money> closedIntoAccounts(const Database &db, const ReportRange &range, bool secondBook)
{
    QHash<QString, Money> out;
    QSqlQuery q = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents)"
                                         " FROM documents d INDEXED BY documents_cover_type"
                                         " CROSS JOIN entries e INDEXED BY entries_cover ON e.document_id = d.id"
                                         " WHERE d.doc_date BETWEEN ? AND ? AND d.status = 'posted'"
                                         " AND %1 GROUP BY e.debit_code, e.credit_code")
                              .arg(closing::isClosingDocument(QStringLiteral("d.id"))),
                          {isoDate(range.from), isoDate(range.to)});
    while (q.next()) {
        const Money amount{q.value(2).toLongLong()};
        out[q.value(0).toString()] -= amount;
        out[q.value(1).toString()] += amount;
    }
    // The second book closes its own corrections into the result account:
    // its year's result is the main book's closing and those rows together.
    if (secondBook) {
        QSqlQuery b = db.exec(QStringLiteral("SELECT debit_code, credit_code, SUM(amount_cents) FROM book_adjustments "
                                             "WHERE kind = 'closing' AND doc_date BETWEEN ? AND ? GROUP BY 1, 2"),
                              {isoDate(range.from), isoDate(range.to)});
        while (b.next()) {
            const Money amount{b.value(2).toLongLong()};
            out[b.value(0).toString()] -= amount;
            out[b.value(1).toString()] += amount;
        }
    }
    return out;
}

namespace {

// The second book's corrections of income and expenses from years before
// `yearStart` that its own closing has not taken into the result account,
// debit less credit by account, and those years. They are a result of
// those years, not of this one.
QHash<QString, Money> openEarlierCorrections(const Database &db, const QDate &yearStart, QList<int> *years)
{
    QHash<QString, Money> byAccount;
    QSqlQuery q = db.exec(QStringLiteral("SELECT code, SUM(amount), group_concat(DISTINCT y) FROM ("
                                         "SELECT debit_code AS code, amount_cents AS amount, substr(doc_date, 1, 4) AS y "
                                         "FROM book_adjustments WHERE doc_date < ? UNION ALL "
                                         "SELECT credit_code, -amount_cents, substr(doc_date, 1, 4) "
                                         "FROM book_adjustments WHERE doc_date < ?) "
                                         "WHERE code GLOB '[67]*' GROUP BY code"),
                          {isoDate(yearStart), isoDate(yearStart)});
    while (q.next()) {
        const Money net{q.value(1).toLongLong()};
        if (net.cents == 0)
            continue;
        byAccount.insert(q.value(0).toString(), net);
        for (const QString &y : q.value(2).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int year = y.toInt();
            if (years && !years->contains(year)
                && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM book_years WHERE year = ?)"), {year}).toBool())
                years->append(year);
        }
    }
    if (years)
        std::sort(years->begin(), years->end());
    return byAccount;
}

} // namespace

void addValue(LineValues &values, const QString &lineCode, Money amount, const QString &account)
{
    values.values[lineCode] += amount;
    if (amount.cents != 0) {
        QStringList &list = values.accounts[lineCode];
        if (!list.contains(account))
            list.append(account);
    }
}

QHash<QString, Money> depreciationByAsset(const Database &db, const QString &account, const QDate &date,
                                          LedgerMemo &memo)
{
    return memo.depreciation(db, date).value(account);
}

QHash<QString, Money> spread(Money total, const QHash<QString, Money> &byAsset, const QList<MapRow> &rows,
                             const QString &fallbackLine, const QString &account, QString *note)
{
    QHash<QString, Money> result;
    QHash<QString, Money> weights;
    Money sum;
    bool negative = false;
    const MapFilter onlyBalance = [](const MapRow &r) { return r.measure == QLatin1String("balance"); };
    for (auto it = byAsset.cbegin(); it != byAsset.cend(); ++it) {
        const QList<MapRow> target = matchRows(rows, it.key(), onlyBalance);
        const QString code = target.isEmpty() ? fallbackLine : target.first().lineCode;
        weights[code] += it.value();
        sum += it.value();
    }
    for (const Money &w : std::as_const(weights))
        negative = negative || w.cents < 0;
    if (total.cents == 0)
        return result;
    if (weights.isEmpty()) {
        result.insert(fallbackLine, total);
        return result;
    }
    QStringList codes = weights.keys();
    std::sort(codes.begin(), codes.end());
    if (sum.cents <= 0 || negative) {
        // No proportion can be read from such a register: an even share
        // keeps the total whole and in the asset rows.
        const qint64 n = codes.size();
        Money remaining = total;
        for (qsizetype i = 0; i + 1 < codes.size(); ++i) {
            const Money share{roundedDivide(total.cents, n)};
            result.insert(codes.at(i), share);
            remaining -= share;
        }
        result.insert(codes.last(), remaining);
        if (note)
            *note = QStringLiteral("Амортизацията по сметка %1 е разпределена поравно между редовете на активите: "
                                   "натрупаната амортизация в регистъра не дава пропорция.")
                        .arg(account);
        return result;
    }
    Money remaining = total;
    for (qsizetype i = 0; i + 1 < codes.size(); ++i) {
        const Money share{mulDivRound(total.cents, weights.value(codes.at(i)).cents, sum.cents)};
        result.insert(codes.at(i), share);
        remaining -= share;
    }
    result.insert(codes.last(), remaining);
    return result;
}

LineValues balanceValues(const Database &db, const QList<MapRow> &rows, const ReportRange &range, bool openingOnly,
                         bool secondBook, LedgerMemo &memo)
{
    LineValues out;
    const QStringList &partnerCodes = memo.partnerAccounts(db, secondBook);
    const QSet<QString> partnerSet(partnerCodes.cbegin(), partnerCodes.cend());
    // debit and credit sums of the partners of each partner account
    QHash<QString, std::pair<Money, Money>> partnerSides;
    if (!partnerCodes.isEmpty()) {
        const QHash<QString, Amounts> &byPartner =
            openingOnly ? memo.partnerOpenings(db, range, secondBook) : memo.partnerAmounts(db, range, secondBook);
        for (auto it = byPartner.cbegin(); it != byPartner.cend(); ++it) {
            const QString account = it.key().section(QLatin1Char('|'), 0, 0);
            if (!partnerSet.contains(account))
                continue;
            const Money balance = openingOnly ? it->opening : it->opening + it->debit - it->credit;
            auto &sides = partnerSides[account];
            if (balance.cents > 0)
                sides.first += balance;
            else
                sides.second += -balance;
        }
    }
    const QHash<QString, Amounts> &amounts =
        openingOnly ? memo.accountOpenings(db, range, secondBook) : memo.accountAmounts(db, range, secondBook);
    const QSet<QString> excluded = excludedAccounts(db);
    QStringList codes = amounts.keys();
    std::sort(codes.begin(), codes.end());
    const MapFilter noCashFlow = [](const MapRow &r) {
        return r.measure != QLatin1String("cash") && r.measure != QLatin1String("flow");
    };
    std::optional<QHash<QString, Money>> closed;
    // In the second book, what earlier years' corrections still hold on the
    // income and expense accounts is an earlier result.
    QList<int> openYears;
    const QHash<QString, Money> earlierCorrections =
        secondBook ? openEarlierCorrections(db, QDate((openingOnly ? range.from.addDays(-1) : range.to).year(), 1, 1),
                                            &openYears)
                   : QHash<QString, Money>();
    QHash<QString, Money> earlierResults;
    for (const QString &code : std::as_const(codes)) {
        const Amounts a = amounts.value(code);
        const Money balance = openingOnly ? a.opening : a.opening + a.debit - a.credit;
        const bool partner = partnerSet.contains(code);
        if ((balance.cents == 0 && !partner) || excluded.contains(code))
            continue;
        const QList<MapRow> matched = matchRows(rows, code, noCashFlow);
        const std::pair<Money, Money> sides = partnerSides.value(code);
        if (partner && sides.first.cents == 0 && sides.second.cents == 0)
            continue;
        if (matched.isEmpty()) {
            out.unmapped.append(code);
            continue;
        }
        for (const MapRow &row : matched) {
            if (row.measure == yearResultMeasure) {
                if (!closed)
                    closed = openingOnly ? QHash<QString, Money>{} : closedIntoAccounts(db, range, secondBook);
                // On the first day of a year the account still holds the
                // result of the year just ended, as that year's closing
                // balance sheet shows it.
                const bool yearEnd = openingOnly && range.from.dayOfYear() == 1;
                const Money year = yearEnd ? -balance : closed->value(code);
                const Money earlier = -balance - year;
                addValue(out, row.lineCode, year, code);
                addValue(out, earlier.cents >= 0 ? earlierProfitLine : earlierLossLine, earlier, code);
            } else if (row.measure == QLatin1String("depreciation")) {
                const QDate day = openingOnly ? range.from.addDays(-1) : range.to;
                QString note;
                const QHash<QString, Money> shares =
                    spread(balance, depreciationByAsset(db, code, day, memo), rows, row.lineCode, code, &note);
                for (auto it = shares.cbegin(); it != shares.cend(); ++it)
                    addValue(out, it.key(), it.value(), code);
                if (!note.isEmpty() && !out.notes.contains(note))
                    out.notes.append(note);
            } else if (partner && row.measure == QLatin1String("debit_balance")) {
                addValue(out, row.lineCode, sides.first, code);
            } else if (partner && row.measure == QLatin1String("credit_balance")) {
                addValue(out, row.lineCode, sides.second, code);
            } else if (row.measure == QLatin1String("result") && earlierCorrections.contains(code)) {
                const Money earlier = earlierCorrections.value(code);
                addValue(out, row.lineCode, measureValue(row.measure, balance - earlier, a.debit, a.credit), code);
                earlierResults[code] += -earlier;
            } else {
                addValue(out, row.lineCode, measureValue(row.measure, balance, a.debit, a.credit), code);
            }
        }
    }
    if (!earlierResults.isEmpty()) {
        Money earlier;
        for (const Money &m : std::as_const(earlierResults))
            earlier += m;
        // They join the earlier result where it stands, unless they turn it.
        const Money profit = out.values.value(earlierProfitLine);
        const Money loss = out.values.value(earlierLossLine);
        const QString line = profit.cents != 0 && (profit + earlier).cents >= 0 ? earlierProfitLine
                             : loss.cents != 0 && (loss + earlier).cents <= 0   ? earlierLossLine
                             : earlier.cents >= 0                                ? earlierProfitLine
                                                                                 : earlierLossLine;
        QStringList accounts = earlierResults.keys();
        std::sort(accounts.begin(), accounts.end());
        for (const QString &code : std::as_const(accounts))
            addValue(out, line, earlierResults.value(code), code);
        QStringList years;
        for (const int y : std::as_const(openYears))
            years << QString::number(y);
        if (!years.isEmpty()) {
            const QString note = QStringLiteral("%1 не е приключена във втората книга: резултатът от корекциите "
                                                "ѝ е в неразпределената печалба или непокритата загуба.")
                                     .arg(years.size() == 1 ? years.first() + QStringLiteral(" г.")
                                                            : years.join(QStringLiteral(", ")) + QStringLiteral(" г."));
            if (!out.notes.contains(note))
                out.notes.append(note);
        }
    }
    return out;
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

LineValues incomeValues(const Database &db, const QList<MapRow> &rows, const ReportRange &range, bool secondBook,
                        LedgerMemo &memo)
{
    LineValues out;
    QHash<QString, Money> debit, credit;
    const QString from = isoDate(range.from);
    const QString to = isoDate(range.to);
    // The turnovers of the range from the ledger amounts the other
    // statements of the call share, less the closing entries'. Only the
    // accounts of income and expenses and those the form's map names can
    // give a row.
    QStringList prefixes{QStringLiteral("6"), QStringLiteral("7")};
    for (const MapRow &row : rows)
        prefixes << row.prefix;
    const QHash<QString, Amounts> &amounts = memo.accountAmountsOf(db, range, prefixes);
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
        if (it->debit.cents != 0)
            debit.insert(it.key(), it->debit);
        if (it->credit.cents != 0)
            credit.insert(it.key(), it->credit);
    }
    const auto subtractPairs = [&](QSqlQuery &q) {
        while (q.next()) {
            const Money amount{q.value(2).toLongLong()};
            debit[q.value(0).toString()] -= amount;
            credit[q.value(1).toString()] -= amount;
        }
    };
    QSqlQuery closingPairs = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents)"
                                                    " FROM documents d INDEXED BY documents_cover_type"
                                                    " CROSS JOIN entries e INDEXED BY entries_cover ON e.document_id = d.id"
                                                    " WHERE d.doc_date BETWEEN ? AND ? AND d.status = 'posted'"
                                                    " AND %1 GROUP BY e.debit_code, e.credit_code")
                                         .arg(closing::isClosingDocument(QStringLiteral("d.id"))),
                                     {from, to});
    subtractPairs(closingPairs);
    if (secondBook) {
        QSqlQuery b = db.exec(QStringLiteral("SELECT debit_code, credit_code, SUM(amount_cents) FROM book_adjustments "
                                             "WHERE kind = 'adjust' AND doc_date BETWEEN ? AND ? "
                                             "GROUP BY debit_code, credit_code"),
                              {from, to});
        while (b.next()) {
            const Money amount{b.value(2).toLongLong()};
            debit[b.value(0).toString()] += amount;
            credit[b.value(1).toString()] += amount;
        }
    }
    // The statement is by nature: what production costs shows on the lines
    // of its elements, and the products and work in progress it made show as
    // the change of their stock. The cost charged to an order (Дт 308 Кт
    // 604) or taken off the sale of products (Дт 701 Кт 303) therefore
    // comes off neither the expense nor the revenue, materials issued to
    // production are materials consumed, and the change of 303 and 308 from
    // those movements is a line of its own. Their other changes (a
    // write-down, a count surplus) stay where their own accounts put them.
    // A later change of a material's value that reached a product already
    // sold (a supplier's rebate, freight spread after the sale) comes to
    // the sale's cost between 701 and the material's account: it is the
    // materials consumed made cheaper or dearer, never revenue (СС 2 т. 5;
    // ЗСч, приложение 3).
    Money productionChange;
    {
        // The lines of 303 and 308 are found through each side's index, a
        // range of codes each, rather than by reading every line of the
        // range; a line with both sides among them is read once, as the
        // debit's.
        const QString posted = QStringLiteral(" CROSS JOIN documents d ON d.id = e.document_id WHERE %1"
                                              " AND d.doc_date BETWEEN ? AND ? AND d.status = 'posted' AND %2")
                                   .arg(QStringLiteral("%1"), closing::isNotClosingDocument(QStringLiteral("d.id")));
        const QString debitProduct = QStringLiteral("(e.debit_code GLOB '303*' OR e.debit_code GLOB '308*')");
        QStringList parts;
        for (const char *prefix : {"303", "308"})
            parts << QStringLiteral("SELECT e.debit_code, e.credit_code, e.amount_cents FROM entries e"
                                    " INDEXED BY entries_debit_cover")
                         + posted.arg(QStringLiteral("e.debit_code GLOB '%1*'").arg(QLatin1String(prefix)));
        for (const char *prefix : {"303", "308"})
            parts << QStringLiteral("SELECT e.debit_code, e.credit_code, e.amount_cents FROM entries e"
                                    " INDEXED BY entries_credit_cover")
                         + posted.arg(QStringLiteral("e.credit_code GLOB '%1*' AND NOT %2")
                                          .arg(QLatin1String(prefix), debitProduct));
        const QString otherStock = QStringLiteral("%1 GLOB '30*' AND NOT %1 GLOB '303*' AND NOT %1 GLOB '308*'");
        parts << QStringLiteral("SELECT e.debit_code, e.credit_code, e.amount_cents FROM entries e"
                                " INDEXED BY entries_debit_cover")
                     + posted.arg(QStringLiteral("e.debit_code GLOB '701*' AND ")
                                  + otherStock.arg(QStringLiteral("e.credit_code")));
        parts << QStringLiteral("SELECT e.debit_code, e.credit_code, e.amount_cents FROM entries e"
                                " INDEXED BY entries_credit_cover")
                     + posted.arg(QStringLiteral("e.credit_code GLOB '701*' AND ")
                                  + otherStock.arg(QStringLiteral("e.debit_code")));
        QSqlQuery q = db.exec(QStringLiteral("SELECT debit_code, credit_code, SUM(amount_cents) FROM (")
                                  + parts.join(QStringLiteral(" UNION ALL "))
                                  + QStringLiteral(") GROUP BY debit_code, credit_code"),
                              {from, to, from, to, from, to, from, to, from, to, from, to});
        const auto product = [](const QString &code) {
            return code.startsWith(QLatin1String("303")) || code.startsWith(QLatin1String("308"));
        };
        while (q.next()) {
            const QString d = q.value(0).toString();
            const QString c = q.value(1).toString();
            const Money amount{q.value(2).toLongLong()};
            if (d.startsWith(QLatin1String("701")) && !product(c)) {
                debit[d] -= amount;
                addValue(out, QStringLiteral("10210"), amount, c);
                continue;
            }
            if (c.startsWith(QLatin1String("701")) && !product(d)) {
                credit[c] -= amount;
                addValue(out, QStringLiteral("10210"), -amount, d);
                continue;
            }
            if (product(d) == product(c))
                continue;
            const QString other = product(d) ? c : d;
            if (product(d)) {
                if (other.startsWith(QLatin1Char('6'))) {
                    credit[other] -= amount;
                } else if (other.startsWith(QLatin1Char('7'))) {
                    continue;
                } else if (other.startsWith(QLatin1String("30"))) {
                    addValue(out, QStringLiteral("10210"), amount, other);
                }
                productionChange += amount;
            } else {
                if (other.startsWith(QLatin1String("70"))) {
                    debit[other] -= amount;
                } else if (other.startsWith(QLatin1Char('6')) || other.startsWith(QLatin1Char('7'))) {
                    continue;
                } else if (other.startsWith(QLatin1String("30"))) {
                    // Back to the materials from production (a rebate that
                    // made the product cheaper, written as its own entry):
                    // materials consumed the less.
                    addValue(out, QStringLiteral("10210"), -amount, other);
                }
                productionChange -= amount;
            }
        }
    }
    if (productionChange.cents > 0)
        addValue(out, QStringLiteral("15200"), productionChange, QStringLiteral("303"));
    else if (productionChange.cents < 0)
        addValue(out, QStringLiteral("10100"), -productionChange, QStringLiteral("303"));
    // The program's own postings of some kinds go to the lines the map's
    // rows of their kind give for their accounts, whatever those accounts'
    // own rows say: their documents name them. Without such a row they stay
    // where their accounts put them.
    const QList<MapRow> postings = loadPostingRows(db, QStringLiteral("PL"));
    // The impairments of the register's assets, and the write-downs of stock
    // and of receivables, are expenses of their own lines whatever expense
    // account the user chose for them. A reversed one and its storno both
    // stay on the expense account, where they cancel.
    {
        const QString live = QStringLiteral("d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 "
                                            "FROM documents x WHERE x.storno_of = d.id) AND d.doc_date BETWEEN ? AND ?");
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT '%2', e.debit_code, SUM(e.amount_cents) FROM asset_events ev "
                           "CROSS JOIN fixed_assets a ON a.id = ev.asset_id CROSS JOIN documents d ON d.id = "
                           "ev.document_id CROSS JOIN entries e ON e.document_id = d.id WHERE ev.kind = 'impairment' "
                           "AND e.credit_code = a.account_code AND e.debit_code GLOB '6*' AND %1 GROUP BY 2 "
                           "UNION ALL SELECT '%3', e.debit_code, SUM(e.amount_cents) FROM (SELECT DISTINCT "
                           "document_id FROM stock_adjustments WHERE kind = 'impairment') sa CROSS JOIN documents d "
                           "ON d.id = sa.document_id CROSS JOIN entries e ON e.document_id = d.id "
                           "WHERE e.debit_code GLOB '6*' AND %1 GROUP BY 2")
                .arg(live, assetImpairmentMeasure, currentImpairmentMeasure),
            {from, to, from, to});
        while (q.next()) {
            const Money amount{q.value(2).toLongLong()};
            const QString account = q.value(1).toString();
            const QString line = postingLine(postings, q.value(0).toString(), account);
            if (amount.cents == 0 || line.isEmpty())
                continue;
            debit[account] -= amount;
            addValue(out, line, amount, account);
        }
        // An impairment of a receivable is taken back in the year it is
        // reversed (its storno), or in part when the receivable is written
        // off and the customer had paid more than the part not impaired:
        // each year shows what it charged and what it took back, so the
        // year of the impairment keeps it however it ends later.
        const QString impairedItem = QStringLiteral(
            "(d.id IN (SELECT document_id FROM impairments) OR d.storno_of IN (SELECT document_id FROM impairments) "
            "OR (e.credit_code GLOB '6*' AND EXISTS (SELECT 1 FROM settlements s JOIN impairments i ON i.item_key = "
            "CASE WHEN s.invoice_doc_id IS NULL THEN 'item:' || s.open_item_id ELSE 'doc:' || s.invoice_doc_id END "
            "JOIN entries ie ON ie.document_id = i.document_id WHERE s.payment_doc_id = d.id AND ie.credit_code = "
            "e.debit_code AND ie.debit_code = e.credit_code)))");
        // Only the documents the rule can name are read: the impairments,
        // their stornos and the payments that settled an impaired item.
        const QString named = QStringLiteral("SELECT document_id FROM impairments UNION SELECT x.id FROM impairments i "
                                             "CROSS JOIN documents x ON x.storno_of = i.document_id "
                                             "UNION SELECT payment_id FROM (%1)")
                                  .arg(impairedSettlementsSql());
        QSqlQuery receivables = db.exec(
            QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents) FROM (%2) n CROSS JOIN documents d "
                           "ON d.id = n.document_id CROSS JOIN entries e ON e.document_id = d.id WHERE d.status = "
                           "'posted' AND d.doc_date BETWEEN ? AND ? AND (e.debit_code GLOB '6*' OR e.credit_code "
                           "GLOB '6*') AND %1 GROUP BY 1, 2")
                .arg(impairedItem, named),
            {from, to});
        while (receivables.next()) {
            const Money amount{receivables.value(2).toLongLong()};
            const QString debitAccount = receivables.value(0).toString();
            const QString creditAccount = receivables.value(1).toString();
            const bool charged = debitAccount.startsWith(QLatin1Char('6'));
            const QString line =
                postingLine(postings, currentImpairmentMeasure, charged ? debitAccount : creditAccount);
            if (amount.cents == 0 || line.isEmpty())
                continue;
            if (charged) {
                debit[debitAccount] -= amount;
                addValue(out, line, amount, debitAccount);
            } else {
                credit[creditAccount] -= amount;
                addValue(out, line, -amount, creditAccount);
            }
        }
        // A fixed asset sold: the carrying amount it left with is part of the
        // other expenses, the invoice that sold it part of the other income.
        QSqlQuery sold = db.exec(
            QStringLiteral("SELECT '%2', e.debit_code, SUM(e.amount_cents) FROM asset_events ev "
                           "CROSS JOIN fixed_assets a ON a.id = ev.asset_id CROSS JOIN documents d ON d.id = "
                           "ev.document_id CROSS JOIN entries e ON e.document_id = d.id WHERE ev.kind = 'disposal' "
                           "AND a.disposal_kind = 'sale' AND e.credit_code = a.account_code AND e.debit_code GLOB '6*' "
                           "AND %1 GROUP BY 2 "
                           "UNION ALL SELECT '%3', e.credit_code, SUM(e.amount_cents) FROM (SELECT DISTINCT "
                           "f.disposal_sale_document_id AS id FROM fixed_assets f WHERE f.disposal_kind = 'sale') s "
                           "CROSS JOIN documents d ON d.id = s.id CROSS JOIN entries e ON e.document_id = d.id "
                           "WHERE e.credit_code GLOB '7*' AND %1 GROUP BY 2")
                .arg(live, assetSoldCarryingMeasure, assetSoldIncomeMeasure),
            {from, to, from, to});
        while (sold.next()) {
            const Money amount{sold.value(2).toLongLong()};
            const QString account = sold.value(1).toString();
            const QString line = postingLine(postings, sold.value(0).toString(), account);
            if (amount.cents != 0 && !line.isEmpty())
                addValue(out, line, amount, account);
        }
    }
    // The compensated absences of the year are the pay the provision for
    // unused leave charged, less what it took back: a part of the wages'
    // line wherever its account puts them.
    {
        QSqlQuery leave = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents) FROM entries e "
                                                 "INDEXED BY entries_leave_provision CROSS JOIN documents d ON d.id = "
                                                 "e.document_id WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND "
                                                 "? AND %1 GROUP BY 1, 2")
                                      .arg(HrService::leaveProvisionLine(QStringLiteral("d"), QStringLiteral("e"), true)),
                                  {from, to});
        while (leave.next()) {
            const Money amount{leave.value(2).toLongLong()};
            const bool charged = leave.value(0).toString().startsWith(QLatin1Char('6'));
            const QString account = leave.value(charged ? 0 : 1).toString();
            const QString line = postingLine(postings, leaveProvisionMeasure, account);
            if (!line.isEmpty() && account.startsWith(QLatin1Char('6')))
                addValue(out, line, charged ? amount : -amount, account);
        }
    }
    // Accounts whose credits and debits go to rows of their own (sales of
    // goods): their debits against stock or non-current assets are the
    // carrying amount of what was sold, and their credits against them (the
    // goods a customer returned, taken back into stock, a sale reversed) the
    // carrying amount taken back: a lower carrying amount sold, not revenue
    // (ЗСч, приложение 3; СС 2, т. 5; СС 18).
    QStringList splitAccounts;
    {
        QSet<QString> turned;
        for (auto it = debit.cbegin(); it != debit.cend(); ++it)
            turned.insert(it.key());
        for (auto it = credit.cbegin(); it != credit.cend(); ++it)
            turned.insert(it.key());
        for (const QString &code : std::as_const(turned)) {
            bool debitRow = false, creditRow = false;
            for (const MapRow &row : matchRows(rows, code)) {
                debitRow = debitRow || row.measure == QLatin1String("debit_turnover");
                creditRow = creditRow || row.measure == QLatin1String("credit_turnover");
            }
            if (debitRow && creditRow)
                splitAccounts << code;
        }
        std::sort(splitAccounts.begin(), splitAccounts.end());
    }
    QHash<QString, Money> debitFromAssets;
    QHash<QString, Money> creditFromAssets;
    if (!splitAccounts.isEmpty()) {
        QVariantList values{from, to};
        QStringList marks;
        for (const QString &code : std::as_const(splitAccounts)) {
            values << code;
            marks << QStringLiteral("?");
        }
        values << from << to;
        for (const QString &code : std::as_const(splitAccounts))
            values << code;
        const QString side = QStringLiteral("SELECT %3, e.%1, SUM(e.amount_cents) FROM entries e"
                                            " JOIN documents d ON d.id = e.document_id"
                                            " WHERE d.doc_date BETWEEN ? AND ? AND d.status = 'posted'"
                                            " AND %4 AND e.%1 IN (%5)"
                                            " AND (e.%2 GLOB '2*' OR e.%2 GLOB '3*')"
                                            " GROUP BY e.%1");
        const QString notClosing = closing::isNotClosingDocument(QStringLiteral("d.id"));
        const QString in = marks.join(QLatin1Char(','));
        QSqlQuery q = db.exec(side.arg(QStringLiteral("debit_code"), QStringLiteral("credit_code"), QStringLiteral("1"),
                                       notClosing, in)
                                  + QStringLiteral(" UNION ALL ")
                                  + side.arg(QStringLiteral("credit_code"), QStringLiteral("debit_code"),
                                             QStringLiteral("0"), notClosing, in),
                              values);
        while (q.next())
            (q.value(0).toInt() == 1 ? debitFromAssets : creditFromAssets)[q.value(1).toString()] +=
                Money{q.value(2).toLongLong()};
        if (secondBook) {
            QSqlQuery b = db.exec(QStringLiteral("SELECT debit_code, credit_code, SUM(amount_cents) FROM book_adjustments "
                                                 "WHERE kind = 'adjust' AND doc_date BETWEEN ? AND ? "
                                                 "AND (credit_code GLOB '[23]*' OR debit_code GLOB '[23]*') GROUP BY 1, 2"),
                                  {from, to});
            while (b.next()) {
                const QString debitCode = b.value(0).toString();
                const QString creditCode = b.value(1).toString();
                const Money amount{b.value(2).toLongLong()};
                if (creditCode.startsWith(QLatin1Char('2')) || creditCode.startsWith(QLatin1Char('3')))
                    debitFromAssets[debitCode] += amount;
                if (debitCode.startsWith(QLatin1Char('2')) || debitCode.startsWith(QLatin1Char('3')))
                    creditFromAssets[creditCode] += amount;
            }
        }
    }
    // The tax's own orders are the profit tax on the row the map gives
    // them, whatever expense account they were booked to.
    const QMap<QString, ProfitTaxService::AccruedTax> accruedTax =
        ProfitTaxService::accruedTaxByAccount(db, range.from, range.to);
    for (auto it = accruedTax.cbegin(); it != accruedTax.cend(); ++it) {
        const QString &account = it.key();
        const QString line = postingLine(postings, profitTaxMeasure, account);
        if (line.isEmpty())
            continue;
        addValue(out, line, it->charged - it->reduced, account);
        if (account.startsWith(QLatin1Char('6')) || account.startsWith(QLatin1Char('7'))) {
            debit[account] -= it->charged;
            credit[account] -= it->reduced;
        }
    }
    const QSet<QString> excluded = excludedAccounts(db);
    QSet<QString> seen;
    for (auto it = debit.cbegin(); it != debit.cend(); ++it)
        seen.insert(it.key());
    for (auto it = credit.cbegin(); it != credit.cend(); ++it)
        seen.insert(it.key());
    QStringList codes(seen.cbegin(), seen.cend());
    std::sort(codes.begin(), codes.end());
    for (const QString &code : std::as_const(codes)) {
        const Money d = debit.value(code);
        const Money c = credit.value(code);
        if ((d.cents == 0 && c.cents == 0) || excluded.contains(code))
            continue;
        const QList<MapRow> matched = matchRows(rows, code);
        if (matched.isEmpty()) {
            if (code.startsWith(QLatin1Char('6')) || code.startsWith(QLatin1Char('7')))
                out.unmapped.append(code);
            continue;
        }
        // the other debits of a split account (returns, discounts) lessen
        // its revenue, its credits against stock its carrying amount sold
        const bool split = splitAccounts.contains(code);
        const Money carryingSold = split ? std::min(debitFromAssets.value(code), d) : d;
        const Money carryingBack = split ? std::min(creditFromAssets.value(code), c) : Money{};
        for (const MapRow &row : matched) {
            Money value;
            if (split && row.measure == QLatin1String("debit_turnover"))
                value = carryingSold - carryingBack;
            else if (split && row.measure == QLatin1String("credit_turnover"))
                value = (c - carryingBack) - (d - carryingSold);
            else
                value = measureValue(row.measure, d - c, d, c);
            addValue(out, row.lineCode, value, code);
        }
    }
    return out;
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
