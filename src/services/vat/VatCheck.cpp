// The check of the ledgers against the VAT accounts, and the tax calendar.
#include "services/vat/VatService.h"
#include "services/payroll/DeclarationService.h"

#include "data/Database.h"
#include "services/common/Holidays.h"
#include "services/common/LegalParams.h"
#include "services/company/CompanyAdmin.h"
#include "services/ledger/Ledger.h"
#include "services/vat/IntrastatService.h"
#include "services/vat/VatRegistration.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace tolmo {

namespace {

// Reversing documents that swap debit and credit count against the turnover
// they reverse, as a red reversal already does inside it.
Money reversedOn(const Database &db, const char *side, const QString &account, const QDate &from, const QDate &to)
{
    return Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e JOIN documents d "
                                          "ON d.id = e.document_id WHERE d.status = 'posted' AND d.storno_of IS NOT "
                                          "NULL AND e.%1 = ? AND d.doc_date BETWEEN ? AND ?")
                               .arg(QLatin1String(side)),
                           {account, from.toString(Qt::ISODate), to.toString(Qt::ISODate)})
                     .toLongLong()};
}

int dayParam(const Database &db, const char *key, const QDate &at, int fallback)
{
    const std::optional<QString> text = legal::value(db, QLatin1String(key), at);
    if (!text)
        return fallback;
    bool ok = false;
    const int day = text->trimmed().toInt(&ok);
    return ok && day >= 1 && day <= 31 ? day : fallback;
}

QDate monthDayParam(const Database &db, const char *key, int year, int month, int day)
{
    const std::optional<QString> text = legal::value(db, QLatin1String(key), QDate(year, 1, 1));
    if (text) {
        bool okMonth = false;
        bool okDay = false;
        const QDate date(year, text->left(2).toInt(&okMonth), text->mid(3).toInt(&okDay));
        if (okMonth && okDay && date.isValid())
            return date;
    }
    return QDate(year, month, day);
}

} // namespace

QString VatCheck::message() const
{
    if (salesVat == account4532 && purchaseCredit == account4531)
        return QStringLiteral("Дневниците съответстват на оборотите по сметки 4531 и 4532.");
    QStringList parts;
    if (salesVat != account4532)
        parts << QStringLiteral("начислен ДДС: дневник %1, сметка 4532 %2")
                     .arg(salesVat.toString(), account4532.toString());
    if (purchaseCredit != account4531)
        parts << QStringLiteral("данъчен кредит: дневник %1, сметка 4531 %2")
                     .arg(purchaseCredit.toString(), account4531.toString());
    return QStringLiteral("Несъответствие — ") + parts.join(QStringLiteral("; "));
}

VatCheck VatService::check(int year, int monthNumber) const
{
    return check(year, monthNumber, month(year, monthNumber));
}

VatCheck VatService::check(int year, int monthNumber, const Month &m) const
{
    const QDate from(year, monthNumber, 1);
    const QDate to = from.addMonths(1).addDays(-1);
    VatCheck result;
    result.salesVat = m.sales.totals.value(10);
    result.purchaseCredit =
        m.purchases.totals.value(11) + m.purchases.totals.value(14)
        + Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(COALESCE(v.deductible_cents, v.vat_cents)), 0) FROM "
                                         "vat_entries v JOIN documents d ON d.id = v.document_id JOIN vat_deals k ON "
                                         "k.code = v.deal_code WHERE d.status = 'posted' AND v.period = ? AND "
                                         "v.in_return = 1 AND k.purchase_vat = 13"),
                          {periodKey(year, monthNumber)})
                    .toLongLong()};
    const Ledger ledger(db);
    const QString output = QStringLiteral("4532");
    const QString input = QStringLiteral("4531");
    // Only the month's own side of each account is compared: its opening
    // and other side are not read.
    result.account4532 = ledger.movement(output, from, to, false) - reversedOn(db, "debit_code", output, from, to);
    result.account4531 = ledger.movement(input, from, to, true) - reversedOn(db, "credit_code", input, from, to);
    return result;
}

namespace {

QString returnTitle()
{
    return QStringLiteral("Справка-декларация по ЗДДС, дневници и VIES");
}

} // namespace

// The return of a month is filed by the 14th of the next one (ЗДДС, art. 125,
// para. 1); other declarations due earlier in that month are not its day.
QDate VatService::returnDeadline(int year, int month) const
{
    const QString text = QDate(year, month, 1).toString(QStringLiteral("MM.yyyy"));
    for (const TaxDeadline &d : calendar(QDate(year, month, 1).addMonths(1), 1)) {
        if (d.period == text && d.title == returnTitle())
            return d.date;
    }
    return {};
}

QList<TaxDeadline> VatService::calendar(const QDate &from, int months) const
{
    const QSet<QDate> extra = LegalParamService(db, user).extraNonWorking(from);
    const QDate first(from.year(), from.month(), 1);
    const QDate horizon = first.addMonths(std::max(12, months));
    QList<TaxDeadline> list;
    const auto add = [&](const QDate &due, const QString &title, const QString &period) {
        const QDate moved = holidays::deadline(due, extra);
        if (moved >= from && moved <= horizon)
            list.append(TaxDeadline{moved, title, period});
    };
    // A company set up for SAF-T (its place for the file's header entered)
    // files the monthly audit file by the end of the next month.
    const bool saftMonthly = !db.scalar(QStringLiteral("SELECT COALESCE(value, '') FROM settings WHERE key = 'saft.city'"))
                                  .toString()
                                  .trimmed()
                                  .isEmpty();
    // A company whose arrivals or dispatches passed the year's threshold
    // declares each month from then on by the 14th of the next (Закон за
    // статистика на вътрешнообщностната търговия със стоки, чл. 11, ал. 1).
    const IntrastatService intrastat(db);
    QHash<int, int> intrastatFrom; // year × 2 + arrivals → first month, 0 none
    const auto declaredFrom = [&](int year, bool arrivals) {
        const int key = year * 2 + (arrivals ? 1 : 0);
        auto it = intrastatFrom.constFind(key);
        if (it == intrastatFrom.constEnd())
            it = intrastatFrom.insert(key, intrastat.firstDeclaredMonth(year, arrivals));
        return *it;
    };
    // A month without registration has no return to file.
    const VatRegistration registration(db);
    for (int i = -1; i <= months - 1; ++i) {
        const QDate period = first.addMonths(i);
        const QDate dueMonth = period.addMonths(1);
        const QString text = period.toString(QStringLiteral("MM.yyyy"));
        const auto dayIn = [&](int day) { return QDate(dueMonth.year(), dueMonth.month(), std::min(day, dueMonth.daysInMonth())); };
        if (registration.coversMonth(period.year(), period.month()))
            add(dayIn(dayParam(db, "calendar.vat_day", dueMonth, 14)), returnTitle(), text);
        add(dayIn(dayParam(db, "calendar.contributions_day", dueMonth, 25)),
            QStringLiteral("Осигурителни вноски, данък по чл. 42 ЗДДФЛ и декларации обр. 1 и 6"), text);
        if (saftMonthly)
            add(dayIn(dueMonth.daysInMonth()), QStringLiteral("SAF-T месечен файл"), text);
        for (const bool arrivals : {true, false}) {
            const int from = declaredFrom(period.year(), arrivals);
            if (from > 0 && period.month() >= from)
                add(dayIn(14),
                    arrivals ? QStringLiteral("Интрастат декларация за пристиганията")
                             : QStringLiteral("Интрастат декларация за изпращанията"),
                    text);
        }
    }
    // A sole trader's profit is declared and taxed by its owner by 30 April
    // (ЗДДФЛ, art. 50 and 53, para. 1), with no return under ЗКПО.
    const bool soleTrader = taxedAsSoleTrader(db);
    for (int year = from.year(); year <= from.year() + 1; ++year) {
        const QString previous = QString::number(year - 1);
        if (soleTrader)
            add(QDate(year, 4, 30),
                QStringLiteral("Годишна данъчна декларация по чл. 50 ЗДДФЛ за дохода от дейността като едноличен "
                               "търговец"),
                previous);
        else
            add(monthDayParam(db, "calendar.corporate_return", year, 6, 30),
                QStringLiteral("Годишна данъчна декларация по чл. 92 ЗКПО и внасяне на корпоративния данък"), previous);
        add(monthDayParam(db, "calendar.statements_publish", year, 9, 30),
            QStringLiteral("Обявяване на годишния финансов отчет в Търговския регистър"), previous);
        // The employer's equalisation of the year before is made by the
        // end of January (ЗДДФЛ, art. 49).
        add(QDate(year, 1, 31), QStringLiteral("Годишно изравняване на данъка по чл. 49 ЗДДФЛ"), previous);
        // The tax withheld on civil contracts is declared each quarter
        // (ЗДДФЛ, art. 55).
        for (int quarter = 1; quarter <= 4; ++quarter)
            add(DeclarationService::civilTaxDue(year, quarter, extra),
                QStringLiteral("Декларация по чл. 55 ЗДДФЛ за доходите по граждански договори"),
                QStringLiteral("%1 трим. %2").arg(quarter).arg(year));
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const TaxDeadline &a, const TaxDeadline &b) { return a.date < b.date; });
    return list;
}

} // namespace tolmo
