#include "services/taxes/ProfitTaxService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/LegalParams.h"
#include "services/company/CompanyAdmin.h"
#include "services/ledger/ClosingEntries.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/SettlementService.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace tolmo {

const QString ProfitTaxService::soleTraderRefusal = QStringLiteral(
    "Едноличният търговец не дължи корпоративен данък: облагаемият доход от дейността му се облага с 15 % у "
    "собственика (ЗДДФЛ, чл. 48, ал. 2) и се декларира с годишната му декларация по чл. 50 ЗДДФЛ.");
const QString ProfitTaxService::accruedNote = QStringLiteral("Начислен корпоративен данък");
const QString ProfitTaxService::reducedNote = QStringLiteral("Намален корпоративен данък");
const QString ProfitTaxService::expenseReducedNote = QStringLiteral("Намален данък върху разходите");

namespace {

const QString closeRight = QStringLiteral("fs.close");

QString firstDay(int year)
{
    return isoDate(QDate(year, 1, 1));
}

QString lastDay(int year)
{
    return isoDate(QDate(year, 12, 31));
}

// Trimmed with inner runs of blanks made one; '' rather than NULL.
QString storedText(const QString &text)
{
    const QString simplified = text.simplified();
    return simplified.isEmpty() ? QStringLiteral("") : simplified;
}

bool knownKind(const QString &kind, std::initializer_list<const char *> kinds)
{
    for (const char *k : kinds) {
        if (kind == QLatin1String(k))
            return true;
    }
    return false;
}

// A due date of the advances of the year: the legal parameter's "MM-dd",
// or the program's own date when the parameter has no readable value.
QDate dueDate(const Database &db, const char *key, int year, int month, int day)
{
    const std::optional<QString> value = legal::value(db, QString::fromLatin1(key), QDate(year, 1, 1));
    if (value) {
        const QStringList parts = value->trimmed().split(QLatin1Char('-'));
        const QDate date = parts.size() == 2 ? QDate(year, parts.at(0).toInt(), parts.at(1).toInt()) : QDate();
        if (date.isValid())
            return date;
    }
    return QDate(year, month, day);
}

// A whole-number legal parameter of the advances, or the program's own.
int advanceNumber(const Database &db, const char *key, int year, int fallback)
{
    const std::optional<QString> value = legal::value(db, QString::fromLatin1(key), QDate(year, 1, 1));
    bool ok = false;
    const int number = value ? value->trimmed().toInt(&ok) : 0;
    return ok ? number : fallback;
}

} // namespace

Money AdvancePlan::total() const
{
    Money sum;
    for (const AdvanceInstalment &i : instalments)
        sum += i.amount;
    return sum;
}

Money AdvancePlan::interestBase(const Money &annualTax) const
{
    if (regime == QLatin1String("none") || voluntary)
        return Money{};
    const Money planned = total() + Money{roundedDivide(total().cents, 4)};
    const Money due = regime == QLatin1String("monthly") ? annualTax
                                                          : Money{roundedDivide(annualTax.cents * 3, 4)};
    const Money shortfall = due - planned;
    return shortfall.cents > 0 ? shortfall : Money{};
}

ProfitTaxService::ProfitTaxService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

Money ProfitTaxService::postedTurnover(int year, const QString &prefix, bool debit) const
{
    // The date range reads the documents through their date index.
    const QString side = debit ? QStringLiteral("debit_code") : QStringLiteral("credit_code");
    return Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(e.amount_cents), 0) FROM documents d "
                                          "JOIN entries e ON e.document_id = d.id WHERE d.doc_date BETWEEN ? AND ? "
                                          "AND d.status = 'posted' AND %2 "
                                          "AND substr(e.%1, 1, ?) = ?")
                                .arg(side, closing::isNotClosingDocument(QStringLiteral("d.id"))),
                            {firstDay(year), lastDay(year), prefix.size(), prefix})
                     .toLongLong()};
}

namespace {

ProfitTaxService::NetSalesReader &netSalesReader()
{
    static ProfitTaxService::NetSalesReader reader;
    return reader;
}

} // namespace

Money ProfitTaxService::netSales(int year) const
{
    // The price of the products, goods and services sold, less the returns
    // and discounts, as the income statement shows it: one rule for both.
    const NetSalesReader &reader = netSalesReader();
    return reader ? reader(db, year) : Money{};
}

void ProfitTaxService::setNetSalesReader(NetSalesReader reader)
{
    netSalesReader() = std::move(reader);
}

bool ProfitTaxService::isPostableAccount(const QString &code) const
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' "
                                    "AND active = 1)"),
                     {code})
        .toBool();
}

namespace {

// The net amount of the tax's own orders by expense account.
QHash<QString, Money> accruedByAccount(const Database &db, int year)
{
    QHash<QString, Money> byAccount;
    const QMap<QString, ProfitTaxService::AccruedTax> accrued =
        ProfitTaxService::accruedTaxByAccount(db, QDate(year, 1, 1), QDate(year, 12, 31));
    for (auto it = accrued.cbegin(); it != accrued.cend(); ++it)
        byAccount.insert(it.key(), it->charged - it->reduced);
    return byAccount;
}

ProfitTaxService::TaxAccountsReader &taxAccountsReader()
{
    static ProfitTaxService::TaxAccountsReader reader;
    return reader;
}

} // namespace

ProfitTaxService::TaxAccountsReader &accrualAccountsReader()
{
    static ProfitTaxService::TaxAccountsReader reader;
    return reader;
}

void ProfitTaxService::setTaxAccountsReader(TaxAccountsReader reader)
{
    taxAccountsReader() = std::move(reader);
}

QStringList ProfitTaxService::profitTaxAccounts(const QStringList &codes) const
{
    const TaxAccountsReader &reader = taxAccountsReader();
    return reader ? reader(db, codes) : QStringList();
}

void ProfitTaxService::setAccrualAccountsReader(TaxAccountsReader reader)
{
    accrualAccountsReader() = std::move(reader);
}

namespace {

// What the orders a tax records as its own, and the stornos of them, dated
// in the range, charged to their expense account and reduced it by. An
// order and its storno of the same range cancel and both stay out; a storno
// dated after the order's range is a movement of its own period and leaves
// the order standing in the period it was booked (ЗСч, чл. 4; СС 12;
// ЗКПО, чл. 20 and 204: each year's tax is the tax of that year).
QMap<QString, ProfitTaxService::AccruedTax> ownOrdersByAccount(const Database &db, const QString &records,
                                                               const QDate &from, const QDate &to)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT a.expense_account, e.debit_code, e.credit_code, e.amount_cents FROM "
                                         "%1 a CROSS JOIN documents o ON o.id = a.document_id CROSS JOIN documents d "
                                         "ON d.id = o.id OR d.storno_of = o.id CROSS JOIN entries e ON e.document_id "
                                         "= d.id WHERE d.doc_date BETWEEN ? AND ? AND d.status = 'posted' AND "
                                         "o.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.id <> "
                                         "d.id AND (x.id = o.id OR x.storno_of = o.id) AND x.status = 'posted' AND "
                                         "x.doc_date BETWEEN ? AND ?)")
                              .arg(records),
                          {isoDate(from), isoDate(to), isoDate(from), isoDate(to)});
    QMap<QString, ProfitTaxService::AccruedTax> out;
    while (q.next()) {
        const QString account = q.value(0).toString();
        const Money amount{q.value(3).toLongLong()};
        if (q.value(1).toString() == account)
            out[account].charged += amount;
        else if (q.value(2).toString() == account)
            out[account].reduced += amount;
    }
    return out;
}

} // namespace

QMap<QString, ProfitTaxService::AccruedTax> ProfitTaxService::accruedTaxByAccount(const Database &db, const QDate &from,
                                                                                 const QDate &to)
{
    return ownOrdersByAccount(db, QStringLiteral("corporate_tax_accruals"), from, to);
}

QMap<QString, ProfitTaxService::AccruedTax> ProfitTaxService::deferredTaxByAccount(const Database &db, const QDate &from,
                                                                                  const QDate &to)
{
    return ownOrdersByAccount(db, QStringLiteral("deferred_tax_orders"), from, to);
}

// The revenue agency's chart owes the tax on expenses on 456 "Разчети за
// данъци върху разходите"; charts that keep it under the other taxes use
// 4542.
const QStringList ProfitTaxService::expenseTaxLiabilityDefaults{QStringLiteral("456"), QStringLiteral("4542")};

QStringList ProfitTaxService::expenseTaxLiabilities(const Database &db)
{
    QStringList out = expenseTaxLiabilityDefaults;
    QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT CASE WHEN e.debit_code = a.expense_account THEN e.credit_code "
                                         "ELSE e.debit_code END FROM expense_tax_accruals a CROSS JOIN entries e ON "
                                         "e.document_id = a.document_id WHERE e.debit_code = a.expense_account OR "
                                         "e.credit_code = a.expense_account"));
    while (q.next())
        if (!out.contains(q.value(0).toString()))
            out << q.value(0).toString();
    return out;
}

// The tax on expenses of the range by the expense account it is charged
// to: the program's own orders, and a line booked by hand between an
// expense and the account the tax is owed on (ЗКПО, чл. 204 and 218), so
// a hand 691/4542 is the tax on expenses and no profit tax.
QMap<QString, ProfitTaxService::AccruedTax> ProfitTaxService::accruedExpenseTaxByAccount(const Database &db,
                                                                                        const QDate &from,
                                                                                        const QDate &to)
{
    QMap<QString, AccruedTax> out = ownOrdersByAccount(db, QStringLiteral("expense_tax_accruals"), from, to);
    const QStringList liabilities = expenseTaxLiabilities(db);
    QStringList marks;
    QVariantList values;
    for (const QString &code : liabilities) {
        marks << QStringLiteral("?");
        values << code;
    }
    values << isoDate(from) << isoDate(to);
    values += values;
    const QString in = marks.join(QLatin1Char(','));
    // Read from the few lines on the accounts the tax is owed on, by their
    // index, not from every line of the range.
    const QString side = QStringLiteral("SELECT e.debit_code, e.credit_code, e.amount_cents FROM entries e CROSS JOIN "
                                        "documents d ON d.id = e.document_id WHERE e.%1 IN (%3) AND e.%2 LIKE '6%' AND "
                                        "d.doc_date BETWEEN ? AND ? AND d.status = 'posted' AND NOT EXISTS "
                                        "(SELECT 1 FROM expense_tax_accruals a WHERE a.document_id = d.id) AND NOT "
                                        "EXISTS (SELECT 1 FROM expense_tax_accruals a WHERE a.document_id = d.storno_of)");
    QSqlQuery q = db.exec(side.arg(QStringLiteral("credit_code"), QStringLiteral("debit_code"), in) +
                              QStringLiteral(" UNION ALL ") +
                              side.arg(QStringLiteral("debit_code"), QStringLiteral("credit_code"), in),
                          values);
    while (q.next()) {
        const Money amount{q.value(2).toLongLong()};
        if (q.value(0).toString().startsWith(QLatin1Char('6')))
            out[q.value(0).toString()].charged += amount;
        else
            out[q.value(1).toString()].reduced += amount;
    }
    return out;
}

qint64 ProfitTaxService::corporateAccrualDraft(int year) const
{
    return db.scalar(QStringLiteral("SELECT d.id FROM corporate_tax_accruals a CROSS JOIN documents d ON d.id = "
                                    "a.document_id WHERE a.year = ? AND d.status = 'draft' ORDER BY d.id DESC LIMIT 1"),
                     {year})
        .toLongLong();
}

Money ProfitTaxService::taxExpense(int year) const
{
    return yearResult(year).tax;
}

qint64 ProfitTaxService::expenseAccrualDraft(int year) const
{
    return db.scalar(QStringLiteral("SELECT d.id FROM expense_tax_accruals a CROSS JOIN documents d ON d.id = "
                                    "a.document_id WHERE a.year = ? AND d.status = 'draft' ORDER BY d.id DESC LIMIT 1"),
                     {year})
        .toLongLong();
}

ProfitTaxService::YearResult ProfitTaxService::yearResult(int year) const
{
    // Revenue less expenses of the year: the credit less the debit turnover
    // of classes 7 and 6, read by the trial balance's grouped statements
    // from those accounts' own part of the entry lines (every posted code is
    // in the chart), less what the closing documents and their stornos
    // moved on them.
    QStringList accounts;
    QSqlQuery chart = db.exec(QStringLiteral("SELECT code FROM accounts WHERE substr(code, 1, 1) IN ('6', '7') "
                                             "ORDER BY code"));
    while (chart.next())
        accounts << chart.value(0).toString();
    QHash<QString, Money> net; // credit less debit
    if (!accounts.isEmpty()) {
        const QHash<QString, Turnover> turnovers = Ledger(db).turnovers(accounts, QDate(year, 1, 1), QDate(year, 12, 31));
        for (auto it = turnovers.cbegin(); it != turnovers.cend(); ++it)
            net[it.key()] += it->credit - it->debit;
    }
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents) FROM documents d JOIN entries e ON "
                       "e.document_id = d.id WHERE d.doc_date BETWEEN ? AND ? AND d.status = 'posted' AND %1 "
                       "AND (substr(e.debit_code, 1, 1) IN ('6', '7') OR substr(e.credit_code, 1, 1) IN ('6', '7')) "
                       "GROUP BY 1, 2")
            .arg(closing::isClosingDocument(QStringLiteral("d.id"))),
        {firstDay(year), lastDay(year)});
    while (q.next()) {
        const Money amount{q.value(2).toLongLong()};
        const QString debit = q.value(0).toString();
        const QString credit = q.value(1).toString();
        if (net.contains(debit))
            net[debit] += amount;
        if (net.contains(credit))
            net[credit] -= amount;
    }
    YearResult out;
    for (const Money &amount : std::as_const(net))
        out.beforeTax += amount;
    // The result is the one before the tax: what the map puts
    // on the line of the profit tax is no expense of it, and neither is the
    // tax's own order booked to an expense account the map puts elsewhere.
    const TaxAccountsReader &reader = taxAccountsReader();
    const QStringList taxAccounts = reader ? reader(db, net.keys()) : QStringList();
    for (const QString &code : taxAccounts)
        out.tax -= net.value(code);
    // The tax's own orders are the tax accrued wherever the map shows them;
    // they stay out of the result before the tax where it shows them as the
    // tax. The deferred tax's own orders are part of the tax expense too
    // (СС 12; МСС 12.58), but no current tax: what they booked on an account
    // of the tax's line is taken back out of it.
    const QHash<QString, Money> accrued = accruedByAccount(db, year);
    QHash<QString, Money> deferred;
    {
        const QMap<QString, AccruedTax> orders =
            deferredTaxByAccount(db, QDate(year, 1, 1), QDate(year, 12, 31));
        for (auto it = orders.cbegin(); it != orders.cend(); ++it)
            deferred.insert(it.key(), it->charged - it->reduced);
    }
    const TaxAccountsReader &accruals = accrualAccountsReader();
    QStringList own = accrued.keys();
    for (const QString &code : deferred.keys())
        if (!own.contains(code))
            own << code;
    const QStringList shownAsTax = accruals ? accruals(db, own) : own;
    for (auto it = accrued.cbegin(); it != accrued.cend(); ++it) {
        if (!taxAccounts.contains(it.key()))
            out.tax += it.value();
        if (it.key().startsWith(QLatin1Char('6')) && !taxAccounts.contains(it.key()) && shownAsTax.contains(it.key()))
            out.beforeTax += it.value();
    }
    for (auto it = deferred.cbegin(); it != deferred.cend(); ++it) {
        out.deferred += it.value();
        if (taxAccounts.contains(it.key()))
            out.tax -= it.value();
        else if (it.key().startsWith(QLatin1Char('6')) && shownAsTax.contains(it.key()))
            out.beforeTax += it.value();
    }
    for (const QString &code : taxAccounts)
        out.beforeTax -= net.value(code);
    // The tax on expenses is a tax on the expenses it is levied on, final
    // (ЗКПО, чл. 204 and 218), and no tax on the profit: its own orders are
    // an expense of the result before the tax on whatever account they were
    // booked, the profit tax's own included, and the return takes them as
    // recognised (ЗКПО, чл. 26, т. 3).
    const QMap<QString, AccruedTax> expenseTax = accruedExpenseTaxByAccount(db, QDate(year, 1, 1), QDate(year, 12, 31));
    for (auto it = expenseTax.cbegin(); it != expenseTax.cend(); ++it) {
        if (!taxAccounts.contains(it.key()))
            continue;
        const Money charged = it->charged - it->reduced;
        out.beforeTax -= charged;
        out.tax -= charged;
    }
    return out;
}

Money ProfitTaxService::accountingResult(int year) const
{
    return yearResult(year).beforeTax;
}

QList<TaxAdjustment> ProfitTaxService::adjustments(int year) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, year, direction, kind, title, basis, amount_cents, "
                                         "COALESCE(loss_year, 0) FROM tax_adjustments WHERE year = ? "
                                         "ORDER BY direction DESC, id"),
                          {year});
    QList<TaxAdjustment> list;
    while (q.next()) {
        TaxAdjustment a;
        a.id = q.value(0).toLongLong();
        a.year = q.value(1).toInt();
        a.increase = q.value(2).toInt() > 0;
        a.kind = q.value(3).toString();
        a.title = q.value(4).toString();
        a.basis = q.value(5).toString();
        a.amount = Money{q.value(6).toLongLong()};
        a.lossYear = q.value(7).toInt();
        list.append(a);
    }
    return list;
}

IdResult ProfitTaxService::saveAdjustment(const TaxAdjustment &a) const
{
    try {
        const QString refusal = access::denied(db, user, closeRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString title = storedText(a.title);
        if (title.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете какво е преобразуването."));
        if (!knownKind(a.kind, {"permanent", "temporary", "loss", "other"}))
            return IdResult::failure(
                QStringLiteral("Изберете вид: постоянна или временна разлика, пренесена загуба или друго."));
        if (a.amount.cents <= 0)
            return IdResult::failure(
                QStringLiteral("Въведете сумата като положително число; посоката е увеличение или намаление."));
        if (a.kind == QLatin1String("loss") && a.increase)
            return IdResult::failure(QStringLiteral("Пренесената данъчна загуба намалява резултата (ЗКПО, чл. 70 и 71)."));
        qint64 id = a.id;
        int year = a.year;
        // The year and the creator of a stored row stay.
        if (id > 0) {
            const QVariant stored = db.scalar(QStringLiteral("SELECT year FROM tax_adjustments WHERE id = ?"), {id});
            if (stored.isValid())
                year = stored.toInt();
        }
        const bool loss = a.kind == QLatin1String("loss");
        if (loss) {
            if (a.lossYear > 0 && a.lossYear < year - lossCarryYears)
                return IdResult::failure(
                    QStringLiteral("Данъчната загуба от %1 г. не се приспада през %2 г.: загубата се приспада от "
                                   "печалбите на следващите пет години (ЗКПО, чл. 70, ал. 1).")
                        .arg(QString::number(a.lossYear), QString::number(year)));
            if (a.lossYear <= 0 || a.lossYear >= year)
                return IdResult::failure(QStringLiteral("Въведете годината, в която е формирана загубата: една от "
                                                        "петте години преди %1 г.")
                                             .arg(QString::number(year)));
            // The company's own loss of a year it has booked is carried
            // already: entered again it would be deducted twice.
            const Money own = resultBeforeLosses(a.lossYear).adjustedResult;
            if (own.cents < 0)
                return IdResult::failure(
                    QStringLiteral("Данъчната загуба от %1 г. (%2) се пренася от изчислението за %1 г. и не се "
                                   "въвежда отново.")
                        .arg(QString::number(a.lossYear), (-own).toString()));
        }
        const QVariant lossYear = loss ? QVariant(a.lossYear) : QVariant();
        Transaction tx(db);
        if (id <= 0) {
            const QSqlQuery q = db.exec(QStringLiteral("INSERT INTO tax_adjustments (year, direction, kind, title, basis, "
                                                       "amount_cents, created_by, loss_year) VALUES (?, ?, ?, ?, ?, ?, "
                                                       "?, ?)"),
                                        {a.year, a.increase ? 1 : -1, a.kind, title, storedText(a.basis),
                                         a.amount.cents, user, lossYear});
            id = q.lastInsertId().toLongLong();
        } else {
            db.exec(QStringLiteral("UPDATE tax_adjustments SET direction = ?, kind = ?, title = ?, basis = ?, "
                                   "amount_cents = ?, loss_year = ? WHERE id = ?"),
                    {a.increase ? 1 : -1, a.kind, title, storedText(a.basis), a.amount.cents, lossYear, id});
        }
        writeAudit(db, user,
                   QStringLiteral("Преобразуване на резултата за %1 г.: %2 %3 с %4")
                       .arg(QString::number(year), title,
                            a.increase ? QStringLiteral("увеличение") : QStringLiteral("намаление"),
                            a.amount.toString()),
                   QStringLiteral("tax_adjustment"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ProfitTaxService::removeAdjustment(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, closeRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM tax_adjustments WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрито преобразуване на резултата"), QStringLiteral("tax_adjustment"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ProfitTaxService::setReceivableGround(const QString &itemKey, const QString &ground, const QDate &date) const
{
    try {
        const QString refusal = access::denied(db, user, closeRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<OpenItem> item = SettlementService(db).item(itemKey);
        if (!item || item->side != SettlementSide::Receivable)
            return IdResult::failure(QStringLiteral("Изберете вземане от клиент."));
        if (!ground.isEmpty() && !knownKind(ground, {"transfer", "insolvency", "court", "deleted"}))
            return IdResult::failure(QStringLiteral("Изберете обстоятелството по чл. 37, ал. 1 ЗКПО: възмездно "
                                                    "прехвърляне, оздравителен план, съдебно решение или заличаване "
                                                    "на длъжника."));
        if (!ground.isEmpty() && !date.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата, на която е настъпило обстоятелството."));
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM receivable_tax_grounds WHERE item_key = ?"), {itemKey});
        if (!ground.isEmpty())
            db.exec(QStringLiteral("INSERT INTO receivable_tax_grounds (item_key, ground, ground_date, created_by) "
                                   "VALUES (?, ?, ?, ?)"),
                    {itemKey, ground, isoDate(date), user});
        writeAudit(db, user,
                   ground.isEmpty() ? QStringLiteral("Премахнато обстоятелство по чл. 37 ЗКПО за %1").arg(item->reference())
                                    : QStringLiteral("Обстоятелство по чл. 37 ЗКПО за %1 от %2")
                                          .arg(item->reference(), date.toString(QStringLiteral("dd.MM.yyyy"))),
                   QStringLiteral("receivable_tax_ground"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

AdvancePlan ProfitTaxService::advances(int year) const
{
    AdvancePlan plan;
    plan.year = year;
    QString stored = QStringLiteral("auto");
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT forecast_cents, prior_sales_cents, kind FROM tax_advances WHERE year = ?"), {year});
    if (q.next()) {
        plan.forecast = Money{q.value(0).toLongLong()};
        if (!q.value(1).isNull())
            plan.priorSales = Money{q.value(1).toLongLong()};
        stored = q.value(2).toString();
    }
    plan.salesYear = year - advanceNumber(db, "corp.advance_sales_years_back", year, 2);
    if (!plan.priorSales) {
        const Money sales = netSales(plan.salesYear);
        if (sales.cents != 0)
            plan.priorSales = sales;
    }
    const QDate jan1(year, 1, 1);
    plan.noneThreshold = Money{roundedDivide(legal::decimal(db, QStringLiteral("corp.advance_none"), jan1).value, 10000)};
    plan.monthlyThreshold =
        Money{roundedDivide(legal::decimal(db, QStringLiteral("corp.advance_monthly"), jan1).value, 10000)};
    QString automatic = QStringLiteral("none");
    if (plan.priorSales && *plan.priorSales > plan.noneThreshold)
        automatic = *plan.priorSales > plan.monthlyThreshold ? QStringLiteral("monthly") : QStringLiteral("quarterly");
    plan.regime = stored == QLatin1String("auto") ? automatic : stored;
    plan.chosen = stored != QLatin1String("auto");
    plan.voluntary = plan.regime == QLatin1String("quarterly") && automatic == QLatin1String("none");
    if (plan.regime == QLatin1String("none") || plan.forecast.cents == 0)
        return plan;
    const Money tax = plan.forecast.percent(legal::decimal(db, QStringLiteral("corp.rate"), jan1));
    if (plan.regime == QLatin1String("monthly")) {
        const Money each{roundedDivide(tax.cents, 12)};
        const QDate firstMonths = dueDate(db, "corp.advance_due_first_months", year, 4, 15);
        const QDate december = dueDate(db, "corp.advance_due_december", year, 12, 1);
        const int day = advanceNumber(db, "corp.advance_due_day", year, 15);
        for (int m = 1; m <= 12; ++m) {
            QDate due = m <= 3 ? firstMonths : m == 12 ? december : QDate(year, m, day);
            if (!due.isValid())
                due = QDate(year, m, 1).addMonths(1).addDays(-1);
            plan.instalments.append({QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')), due, each});
        }
    } else {
        const Money each{roundedDivide(tax.cents, 4)};
        plan.instalments.append({QStringLiteral("Q1"), dueDate(db, "corp.advance_due_q1", year, 4, 15), each});
        plan.instalments.append({QStringLiteral("Q2"), dueDate(db, "corp.advance_due_q2", year, 7, 15), each});
        plan.instalments.append({QStringLiteral("Q3"), dueDate(db, "corp.advance_due_q3", year, 12, 1), each});
    }
    return plan;
}

IdResult ProfitTaxService::setForecast(int year, const Money &forecast, const std::optional<Money> &priorSales,
                                       const QString &kind) const
{
    try {
        const QString refusal = access::denied(db, user, closeRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (taxedAsSoleTrader(db))
            return IdResult::failure(soleTraderRefusal);
        if (forecast.cents < 0 || (priorSales && priorSales->cents < 0)
            || !knownKind(kind, {"auto", "none", "quarterly", "monthly"}))
            return IdResult::failure(
                QStringLiteral("Въведете прогнозната данъчна печалба и нетните приходи като неотрицателни суми."));
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO tax_advances (year, forecast_cents, prior_sales_cents, kind) VALUES "
                               "(?, ?, ?, ?) ON CONFLICT (year) DO UPDATE SET forecast_cents = "
                               "excluded.forecast_cents, prior_sales_cents = excluded.prior_sales_cents, kind = "
                               "excluded.kind"),
                {year, forecast.cents, priorSales ? QVariant(priorSales->cents) : QVariant(), kind});
        writeAudit(db, user,
                   QStringLiteral("Прогнозна данъчна печалба за %1 г.: %2").arg(QString::number(year), forecast.toString()),
                   QStringLiteral("tax_advances"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ProfitTaxService::setExpenseAccount(const QString &account, const QString &kind) const
{
    try {
        const QString refusal = access::denied(db, user, closeRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!kind.isEmpty()) {
            if (!knownKind(kind, {"representative", "social", "personal_use"}) || !isPostableAccount(account))
                return IdResult::failure(
                    QStringLiteral("Изберете сметка, по която се осчетоводява, и вида на разходите по нея."));
        }
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM tax_expense_accounts WHERE account_code = ?"), {account});
        if (!kind.isEmpty())
            db.exec(QStringLiteral("INSERT INTO tax_expense_accounts (account_code, kind) VALUES (?, ?)"),
                    {account, kind});
        writeAudit(db, user,
                   (kind.isEmpty() ? QStringLiteral("Сметка %1 вече не е с данък върху разходите")
                                   : QStringLiteral("Сметка %1 е с данък върху разходите"))
                       .arg(account),
                   QStringLiteral("tax_expense_account"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<ExpenseTaxAccount> ProfitTaxService::expenseAccounts() const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT account_code, kind FROM tax_expense_accounts ORDER BY account_code"));
    QList<ExpenseTaxAccount> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString()});
    return list;
}

QList<ExpenseTaxRow> ProfitTaxService::expenseTax(int year) const
{
    const QList<ExpenseTaxAccount> accounts = expenseAccounts();
    QList<ExpenseTaxRow> rows;
    for (const QString &kind : {QStringLiteral("representative"), QStringLiteral("social"), QStringLiteral("personal_use")}) {
        Money base;
        for (const ExpenseTaxAccount &a : accounts) {
            if (a.kind == kind)
                base += postedTurnover(year, a.code, true) - postedTurnover(year, a.code, false);
        }
        if (base.cents == 0)
            continue;
        ExpenseTaxRow row;
        row.kind = kind;
        row.base = base;
        row.rate = legal::decimal(db,
                                  kind == QLatin1String("personal_use") ? QStringLiteral("corp.expense_tax_personal")
                                                                        : QStringLiteral("corp.expense_tax"),
                                  QDate(year, 12, 31));
        row.tax = base.cents > 0 ? base.percent(row.rate) : Money{};
        rows.append(row);
    }
    return rows;
}

Money ProfitTaxService::expenseTaxAccrued(int year) const
{
    // What the year's orders charged to the expense less what they reduced,
    // by the one rule the statements and the result read.
    Money accrued;
    const QMap<QString, AccruedTax> byAccount =
        accruedExpenseTaxByAccount(db, QDate(year, 1, 1), QDate(year, 12, 31));
    for (auto it = byAccount.cbegin(); it != byAccount.cend(); ++it)
        accrued += it->charged - it->reduced;
    return accrued;
}

QDate ProfitTaxService::withholdingDue(int year, int quarter)
{
    return QDate(year, 3 * quarter, 1).addMonths(2).addDays(-1);
}

WithholdingRecipient ProfitTaxService::recipientOf(qint64 partnerId) const
{
    WithholdingRecipient r;
    if (partnerId <= 0)
        return r;
    QSqlQuery q = db.exec(QStringLiteral("SELECT name, COALESCE(eik, ''), COALESCE(vat_number, ''), "
                                         "COALESCE(NULLIF(country, ''), 'BG') FROM partners WHERE id = ?"),
                          {partnerId});
    if (!q.next())
        return r;
    const QString name = q.value(0).toString().toUpper();
    const QString eik = q.value(1).toString().trimmed();
    const QString vatNumber = q.value(2).toString().trimmed().toUpper();
    QString country = q.value(3).toString().toUpper();
    if (country == QLatin1String("EL"))
        country = QStringLiteral("GR");
    static const QSet<QString> europe{
        QStringLiteral("AT"), QStringLiteral("BE"), QStringLiteral("BG"), QStringLiteral("CY"), QStringLiteral("CZ"),
        QStringLiteral("DE"), QStringLiteral("DK"), QStringLiteral("EE"), QStringLiteral("ES"), QStringLiteral("FI"),
        QStringLiteral("FR"), QStringLiteral("GR"), QStringLiteral("HR"), QStringLiteral("HU"), QStringLiteral("IE"),
        QStringLiteral("IT"), QStringLiteral("LT"), QStringLiteral("LU"), QStringLiteral("LV"), QStringLiteral("MT"),
        QStringLiteral("NL"), QStringLiteral("PL"), QStringLiteral("PT"), QStringLiteral("RO"), QStringLiteral("SE"),
        QStringLiteral("SI"), QStringLiteral("SK"),
        // the other states of the European Economic Area
        QStringLiteral("IS"), QStringLiteral("LI"), QStringLiteral("NO")};
    r.foreign = country != QLatin1String("BG");
    r.euOrEea = europe.contains(country);
    // The legal forms the name ends or starts with, as words.
    static const QRegularExpression words(QStringLiteral("[^\\p{L}\\p{N}]+"));
    const QStringList parts = name.split(words, Qt::SkipEmptyParts);
    const auto has = [&](std::initializer_list<const char *> forms) {
        for (const char *form : forms) {
            if (parts.contains(QString::fromUtf8(form)))
                return true;
        }
        return false;
    };
    const bool soleTrader = has({"ЕТ"});
    if (!r.foreign) {
        // The identifier tells a company from a person: a ЕИК of nine or
        // thirteen digits from a ЕГН of ten; a sole trader holds a ЕИК and is
        // a person all the same. The legal form in the name decides only for
        // a partner without an identifier.
        QString id = eik;
        if (id.isEmpty() && vatNumber.startsWith(QLatin1String("BG")))
            id = vatNumber.mid(2);
        const bool digits = !id.isEmpty() && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c.isDigit(); });
        const bool companyId = digits && (id.size() == 9 || id.size() == 13);
        const bool personalId = digits && id.size() == 10;
        // The trading forms of the Commerce Act, and the cooperatives, as
        // written in Cyrillic or in Latin letters.
        const bool tradingForm = has({"ООД", "ЕООД", "АД", "ЕАД", "СД", "КД", "КДА", "ЗК", "КООПЕРАЦИЯ", "OOD", "EOOD",
                                      "AD", "EAD", "SD", "KD", "KDA"});
        r.person = personalId || soleTrader || (!companyId && !tradingForm);
        r.trader = !r.person && tradingForm;
        return r;
    }
    const bool company = has({"GMBH", "AG", "SE", "SA", "SAS", "SARL", "SRL", "SPA", "BV", "NV", "LTD", "LIMITED",
                              "PLC", "INC", "LLC", "CORP", "AB", "AS", "OY", "OYJ", "APS", "KG", "OHG", "SP", "ZOO",
                              "SRO", "DOO", "KFT", "ZRT", "NYRT", "OU", "UAB", "SIA", "LDA", "SL"})
                         || !vatNumber.isEmpty();
    r.person = !company;
    return r;
}

QList<Withholding> ProfitTaxService::withholdings(int year, int quarter) const
{
    QDate from(year, 1, 1);
    QDate to(year, 12, 31);
    if (quarter >= 1) {
        from = QDate(year, 3 * quarter - 2, 1);
        to = from.addMonths(3).addDays(-1);
    }
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT w.id, w.pay_date, COALESCE(w.partner_id, 0), COALESCE(p.name, ''), w.kind, "
                       "w.description, w.gross_cents, w.rate_micros, w.tax_cents, COALESCE(w.document_id, 0), "
                       "w.recipient, w.eu_resident FROM "
                       "withholding w LEFT JOIN partners p ON p.id = w.partner_id WHERE w.pay_date BETWEEN ? AND ? "
                       "ORDER BY w.pay_date, w.id"),
        {isoDate(from), isoDate(to)});
    QList<Withholding> list;
    while (q.next()) {
        Withholding w;
        w.id = q.value(0).toLongLong();
        w.payDate = fromIsoDate(q.value(1).toString());
        w.partnerId = q.value(2).toLongLong();
        w.partnerName = q.value(3).toString();
        w.kind = q.value(4).toString();
        w.description = q.value(5).toString();
        w.gross = Money{q.value(6).toLongLong()};
        w.rate = Decimal{q.value(7).toLongLong()};
        w.tax = Money{q.value(8).toLongLong()};
        w.documentId = q.value(9).toLongLong();
        w.recipient = q.value(10).toString();
        w.euResident = q.value(11).toInt() != 0;
        list.append(w);
    }
    return list;
}

} // namespace tolmo
