#include "services/statements/StatementForms.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/deferrals/LoanService.h"
#include "services/ledger/Ledger.h"
#include "services/statements/PriorIncome.h"
#include "services/statements/StatementEngine.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo {

using namespace statements;

namespace {

// The same day a year earlier; a month's last day stays its month's last.
QDate yearEarlier(const QDate &day, bool keepMonthEnd)
{
    const int y = day.year() - 1;
    const int last = QDate(y, day.month(), 1).daysInMonth();
    if (keepMonthEnd && day.day() == day.daysInMonth())
        return QDate(y, day.month(), last);
    return QDate(y, day.month(), std::min(day.day(), last));
}

// A loan taken or a lease is due within a year in the part its instalment
// plan asks within twelve months of the balance-sheet day, and beyond a
// year in the rest (НСС 1; МСС 1.69): the principal account's line gives
// that part to the other line of its group ("До 1 година" and "Над 1
// година"). What the plan holds is what is unpaid by that day; where the
// books owe less, since instalments were paid by documents the plan does
// not know, the payments went first against what had fallen due by that
// day, and what they paid beyond it was paid early. A prepayment shortens
// the term or lowers every later instalment (МСС 1.69–1.73 judge the part
// due within a year by the contract): until the user enters the bank's new
// plan it comes off the last instalments, which keeps the part due within
// the year as the plan asks it. A lease owes from its start: its liability
// comes with the asset's document, not with money drawn down.
void splitLoans(const Database &db, const Def &def, const QList<MapRow> &map, LineValues &values, const QDate &day)
{
    const MapFilter liabilities = [](const MapRow &r) {
        return r.measure == QLatin1String("credit_minus") || r.measure == QLatin1String("credit_balance");
    };
    const QString within = QStringLiteral("До 1 година");
    const QString beyond = QStringLiteral("Над 1 година");
    for (const PlanStanding &plan : LoanService(db, QString()).planStanding(day)) {
        const QString &account = plan.principalAccount;
        const QList<MapRow> rows = matchRows(map, account, liabilities);
        if (rows.isEmpty() || !def.index.contains(rows.first().lineCode))
            continue;
        const FormLine &line = def.lines.at(def.index.value(rows.first().lineCode));
        if (line.label != within && line.label != beyond)
            continue;
        QString other;
        for (const FormLine &candidate : def.lines) {
            if (candidate.parent == line.parent && candidate.code != line.code
                && candidate.label == (line.label == within ? beyond : within))
                other = candidate.code;
        }
        if (other.isEmpty())
            continue;
        const Money remote = std::max(Money{}, plan.later - plan.early());
        const Money soon = std::max(Money{}, plan.unpaid - plan.ahead() - remote);
        // The part the line does not hold, no more than the line holds.
        const Money part = line.label == within ? remote : soon;
        const Money moved = std::min(part, values.values.value(line.code));
        if (moved.cents <= 0)
            continue;
        values.values[line.code] -= moved;
        addValue(values, other, moved, account);
    }
}

// What the comparatives say of the errors they are restated with: the
// years the errors are of.
QString restatedNote(const QList<CorrectionLine> &corrections, const ReportRange &previous)
{
    QStringList years;
    for (const CorrectionLine &line : corrections) {
        const QString year = line.period.left(4);
        if (!years.contains(year))
            years << year;
    }
    std::sort(years.begin(), years.end());
    const QString of = years.size() == 1 ? years.first() + QStringLiteral(" г.")
                                         : years.join(QStringLiteral(" и ")) + QStringLiteral(" г.");
    return QStringLiteral("Сравнителните данни за %1 г. са преизчислени с корекциите на грешки от %2, осчетоводени "
                          "след края ѝ (МСС 8, т. 42).")
        .arg(QString::number(previous.to.year()), of);
}

} // namespace

Money FormStatement::amount(const QString &code) const
{
    for (const FormLine &line : lines) {
        if (line.code == code)
            return line.amount;
    }
    return Money{0};
}

Money FormStatement::previous(const QString &code) const
{
    for (const FormLine &line : lines) {
        if (line.code == code)
            return line.previous;
    }
    return Money{0};
}

const CashFlowLine *CashFlow::line(const QString &code) const
{
    for (const CashFlowLine &l : lines) {
        if (l.code == code)
            return &l;
    }
    return nullptr;
}

StatementForms::StatementForms(const Database &database, QString userName, bool second)
    : db(database), user(std::move(userName)), secondBook(second)
{
}

StatementForms::~StatementForms() = default;

StatementForms::SharedReads::SharedReads(const StatementForms &statementForms) : forms(statementForms)
{
    if (forms.depth++ == 0)
        forms.memo = std::make_shared<LedgerMemo>();
}

StatementForms::SharedReads::~SharedReads()
{
    if (--forms.depth == 0)
        forms.memo.reset();
}

bool StatementForms::ifrs() const
{
    const QString basis = db.scalar(QStringLiteral("SELECT accounting_basis FROM company ORDER BY rowid LIMIT 1")).toString();
    const bool mss = basis == QStringLiteral("МСС");
    return secondBook ? !mss : mss;
}

bool StatementForms::shortForm() const
{
    return db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'statements.short'")).toString()
        == QLatin1String("1");
}

IdResult StatementForms::setShortForm(bool on) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fs.close"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('statements.short', ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {on ? QStringLiteral("1") : QStringLiteral("0")});
        writeAudit(db, user,
                   on ? QStringLiteral("Отчетите се показват по раздели и групи")
                      : QStringLiteral("Отчетите се показват в пълната си форма"),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult StatementForms::removeMap(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM form_map WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрита връзка сметки–редове"), QStringLiteral("form_map"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

ReportRange StatementForms::previousOf(const ReportRange &range, bool wholeYear)
{
    const int y = range.from.year() - 1;
    if (wholeYear)
        return {QDate(y, 1, 1), QDate(y, 12, 31)};
    return {yearEarlier(range.from, false), yearEarlier(range.to, true)};
}

QStringList StatementForms::forms()
{
    return {QStringLiteral("BS"), QStringLiteral("PL"), QStringLiteral("CF"), QStringLiteral("EQ")};
}

QString StatementForms::formName(const QString &form)
{
    if (form == QLatin1String("BS"))
        return QStringLiteral("Счетоводен баланс");
    if (form == QLatin1String("PL"))
        return QStringLiteral("Отчет за приходите и разходите");
    if (form == QLatin1String("CF"))
        return QStringLiteral("Отчет за паричните потоци");
    return QStringLiteral("Отчет за собствения капитал");
}

QStringList StatementForms::measures(const QString &form)
{
    if (form == QLatin1String("BS"))
        return {QStringLiteral("balance"), QStringLiteral("credit_minus"), QStringLiteral("debit_balance"),
                QStringLiteral("credit_balance"), QStringLiteral("depreciation"), QStringLiteral("result"),
                QStringLiteral("year_result")};
    if (form == QLatin1String("PL"))
        return {QStringLiteral("net_debit"),
                QStringLiteral("net_credit"),
                QStringLiteral("debit_turnover"),
                QStringLiteral("credit_turnover"),
                statements::assetImpairmentMeasure,
                statements::currentImpairmentMeasure,
                statements::assetSoldCarryingMeasure,
                statements::assetSoldIncomeMeasure,
                statements::leaveProvisionMeasure,
                statements::profitTaxMeasure,
                statements::productionMaterialsMeasure,
                statements::productionIncreaseMeasure,
                statements::productionDecreaseMeasure,
                statements::expenseTaxMeasure};
    if (form == QLatin1String("CF"))
        return {QStringLiteral("flow"), QStringLiteral("cash")};
    return {QStringLiteral("credit_minus"), QStringLiteral("result"), QStringLiteral("year_result")};
}

QString StatementForms::measureName(const QString &measure)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("balance"), QStringLiteral("салдо (дебитно с плюс)")},
        {QStringLiteral("credit_minus"), QStringLiteral("салдо (кредитно с плюс)")},
        {QStringLiteral("debit_balance"), QStringLiteral("само дебитни салда")},
        {QStringLiteral("credit_balance"), QStringLiteral("само кредитни салда")},
        {QStringLiteral("depreciation"), QStringLiteral("амортизация: намалява редовете на активите")},
        {QStringLiteral("result"), QStringLiteral("неприключен резултат")},
        {QStringLiteral("year_result"),
         QStringLiteral("резултат на годината; от минали години към неразпределена печалба или непокрита загуба")},
        {QStringLiteral("net_debit"), QStringLiteral("дебитен оборот минус кредитен")},
        {QStringLiteral("net_credit"), QStringLiteral("кредитен оборот минус дебитен")},
        {QStringLiteral("debit_turnover"), QStringLiteral("дебитен оборот")},
        {QStringLiteral("credit_turnover"), QStringLiteral("кредитен оборот")},
        {statements::assetImpairmentMeasure, QStringLiteral("обезценка на актив от регистъра")},
        {statements::currentImpairmentMeasure,
         QStringLiteral("обезценка на стоки, материали или вземания и възстановяването ѝ")},
        {statements::assetSoldCarryingMeasure, QStringLiteral("балансова стойност на продаден актив от регистъра")},
        {statements::assetSoldIncomeMeasure, QStringLiteral("приход от продажба на актив от регистъра")},
        {statements::leaveProvisionMeasure, QStringLiteral("провизия за неизползван отпуск")},
        {statements::profitTaxMeasure, QStringLiteral("начисленият от програмата данък върху печалбата")},
        {statements::productionMaterialsMeasure, QStringLiteral("материали, вложени в производството")},
        {statements::productionIncreaseMeasure,
         QStringLiteral("увеличение на запасите от продукция и незавършено производство")},
        {statements::productionDecreaseMeasure,
         QStringLiteral("намаление на запасите от продукция и незавършено производство")},
        {statements::expenseTaxMeasure,
         QStringLiteral("начисленият от програмата данък върху разходите по сметка на реда за данъка върху печалбата")},
        {QStringLiteral("flow"), QStringLiteral("насрещна сметка на паричното движение")},
        {QStringLiteral("cash"), QStringLiteral("парична сметка")},
    };
    return names.value(measure, measure);
}

FormStatement StatementForms::balanceSheet(const ReportRange &range) const
{
    const SharedReads call(*this);
    FormStatement st;
    st.form = QStringLiteral("BS");
    st.range = range;
    const int y = range.from.year();
    st.previousRange = {QDate(y - 1, 1, 1), QDate(y - 1, 12, 31)};
    const Def def = loadDef(db, st.form, ifrs());
    const QList<MapRow> map = loadMap(db, st.form);
    LineValues current = balanceValues(db, map, range, false, secondBook, call.memo());
    splitLoans(db, def, map, current, range.to);
    const bool previousHasData = booksHoldYear(db, y - 1);
    LineValues previous =
        previousHasData ? balanceValues(db, map, st.previousRange, false, secondBook, call.memo())
                        : balanceValues(db, map, {QDate(y, 1, 1), QDate(y, 1, 1)}, true, secondBook, call.memo());
    // Errors of the year before or earlier, corrected since, are restated in
    // the comparatives as if they had not been made (МСС 8, т. 42): an error
    // of the year before is in its result, an earlier one in the balance the
    // year started from.
    if (previousHasData) {
        const QList<CorrectionLine> corrections = laterCorrections(db, st.previousRange.to, range.to);
        if (!corrections.isEmpty()) {
            const QString firstMonth = st.previousRange.from.toString(QStringLiteral("yyyy-MM"));
            QList<CorrectionLine> lines;
            QList<CorrectionLine> earlier;
            for (const CorrectionLine &line : corrections) {
                lines << (line.period >= firstMonth ? line.inItsYear() : line);
                if (line.period < firstMonth)
                    earlier << line;
            }
            // What the year's own errors booked through the equity without an
            // account of income or expense moved in the earlier result is the
            // year's result: measured against the comparatives restated with
            // the earlier errors alone.
            LineValues base = previous;
            if (!earlier.isEmpty()) {
                LedgerMemo before = call.memo().restated(db, st.previousRange, secondBook, earlier);
                base = balanceValues(db, map, st.previousRange, false, secondBook, before);
            }
            LedgerMemo restated = call.memo().restated(db, st.previousRange, secondBook, lines);
            LineValues again = balanceValues(db, map, st.previousRange, false, secondBook, restated);
            const Money moved = again.values.value(earlierProfitLine) - base.values.value(earlierProfitLine)
                                + again.values.value(earlierLossLine) - base.values.value(earlierLossLine);
            again.values[earlierProfitLine] = base.values.value(earlierProfitLine);
            again.values[earlierLossLine] = base.values.value(earlierLossLine);
            again.values[currentResultLine] += moved;
            previous = again;
            previous.notes.append(restatedNote(corrections, st.previousRange));
        }
    }
    splitLoans(db, def, map, previous, previousHasData ? st.previousRange.to : QDate(y - 1, 12, 31));
    fillLines(st, def, finish(def, current.values), finish(def, previous.values), current);
    for (const QString &note : previous.notes) {
        if (!st.notes.contains(note))
            st.notes.append(note);
    }
    return st;
}

Money StatementForms::netSales(int year) const
{
    const SharedReads call(*this);
    const Def def = loadDef(db, QStringLiteral("PL"), ifrs());
    if (!secondBook && !statements::booksHoldYear(db, year)) {
        const QHash<QString, Money> prior = PriorIncome(db, user).lines(year);
        if (!prior.isEmpty())
            return finish(def, prior).value(statements::netSalesLine);
    }
    const LineValues values = incomeValues(db, loadMap(db, QStringLiteral("PL")),
                                           {QDate(year, 1, 1), QDate(year, 12, 31)}, secondBook, call.memo());
    return finish(def, values.values).value(statements::netSalesLine);
}

FormStatement StatementForms::incomeStatement(const ReportRange &range) const
{
    const SharedReads call(*this);
    FormStatement st;
    st.form = QStringLiteral("PL");
    st.range = range;
    st.previousRange = previousOf(range, false);
    const Def def = loadDef(db, st.form, ifrs());
    const QList<MapRow> map = loadMap(db, st.form);
    const LineValues current = incomeValues(db, map, range, secondBook, call.memo());
    LineValues previous = incomeValues(db, map, st.previousRange, secondBook, call.memo());
    // The errors of the months compared, corrected since through the equity,
    // are restated in them as if booked in their year (МСС 8, т. 42), on the
    // account of income or expense each names; one that names none cannot
    // be placed on a line, and the statement says so.
    QStringList restatement;
    {
        const QString firstMonth = st.previousRange.from.toString(QStringLiteral("yyyy-MM"));
        QList<CorrectionLine> restated;
        Money unplaced;
        for (const CorrectionLine &line : laterCorrections(db, st.previousRange.to, range.to)) {
            if (line.period < firstMonth || !line.throughEquity())
                continue;
            if (line.resultAccount.isEmpty())
                unplaced += line.amount;
            else
                restated << line.inItsYear();
        }
        if (!restated.isEmpty()) {
            LedgerMemo memo = call.memo().restated(db, st.previousRange, secondBook, restated);
            previous = incomeValues(db, map, st.previousRange, secondBook, memo);
            restatement.append(restatedNote(restated, st.previousRange));
        }
        if (unplaced.cents != 0)
            restatement.append(QStringLiteral("Сравнителните данни не включват %1 EUR корекции на грешки от %2 г., "
                                           "осчетоводени през собствения капитал без сметка на прихода или разхода: "
                                           "посочете я в корекцията, за да се преизчислят (МСС 8, т. 42).")
                                .arg(unplaced.toString(), QString::number(st.previousRange.to.year())));
    }
    st.previousKnown =
        db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM opening_balances WHERE fiscal_year <= ?) OR EXISTS "
                                 "(SELECT 1 FROM ledger_lines WHERE doc_date <= ?)"),
                  {st.previousRange.to.year(), isoDate(st.previousRange.to)})
            .toBool();
    // The whole year before the books began: the statement filed for it,
    // as entered, is the comparative column.
    const int priorYear = st.previousRange.from.year();
    if (!st.previousKnown && !secondBook && st.previousRange.from == QDate(priorYear, 1, 1)
        && st.previousRange.to == QDate(priorYear, 12, 31)) {
        const QHash<QString, Money> prior = PriorIncome(db, user).lines(priorYear);
        if (!prior.isEmpty()) {
            fillLines(st, def, finish(def, current.values), finish(def, prior), current);
            st.previousKnown = true;
            return st;
        }
    }
    fillLines(st, def, finish(def, current.values), finish(def, previous.values), current);
    st.notes.append(restatement);
    return st;
}

Money StatementForms::netResult(const FormStatement &statement, bool previous)
{
    return previous ? statement.previous(QStringLiteral("14400")) - statement.previous(QStringLiteral("19200"))
                    : statement.amount(QStringLiteral("14400")) - statement.amount(QStringLiteral("19200"));
}

} // namespace tolmo
