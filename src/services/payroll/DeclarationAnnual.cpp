// The reliefs of the income tax, the annual tax equalisation with its
// memorial order, and the sick leave whose benefit the social security pays.
#include "services/payroll/DeclarationService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/common/LegalParams.h"
#include "services/documents/DocumentService.h"
#include "services/payroll/DeclarationMonth.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"

#include <QMap>
#include <QSqlQuery>

#include <algorithm>
#include <array>

namespace tolmo {

namespace {

Decimal annualLegalIfSet(const Database &db, const QString &key, const QDate &date)
{
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM legal_params WHERE key = ? AND valid_from <= ?)"), {key, isoDate(date)})
            .toInt()
        == 0)
        return Decimal{};
    return legal::decimal(db, key, date);
}

// The days of the year's equalisations (bound to the year) whose memorial
// order was reversed or deleted: the whole settlement of that day is
// undone, its persons whose difference was nil and booked nothing with it,
// and the year is settled again by a new one.
QString undoneSettlements()
{
    return QStringLiteral("(SELECT x.settled_on FROM annual_tax x WHERE x.year = ? AND x.document_id IS NOT NULL AND "
                          "(NOT EXISTS (SELECT 1 FROM documents d WHERE d.id = x.document_id) OR EXISTS (SELECT 1 FROM documents s "
                          "WHERE s.storno_of = x.document_id)))");
}

} // namespace

QDate settledWithoutOrder(const Database &db, int year)
{
    return fromIsoDate(db.scalar(QStringLiteral("SELECT MIN(settled_on) FROM annual_tax WHERE year = ? HAVING "
                                                "COUNT(document_id) = 0"),
                                 {year})
                           .toString());
}

QString settleAgainSentence(int year, const QDate &on)
{
    // The employer settles the year by 31 January of the next (ЗДДФЛ, чл.
    // 49, ал. 1); after that the person declares the year's income in her
    // own return (чл. 50), on the certificate of her income (чл. 45), which
    // shows what the payrolls hold.
    if (on <= QDate(year + 1, 1, 31))
        return QStringLiteral("Изравнете %1 г. отново до 31.01.%2 г.").arg(year).arg(year + 1);
    return QStringLiteral("След 31.01.%2 г. работодателят не изравнява %1 г. отново (ЗДДФЛ, чл. 49): изравняването му за "
                          "годината отпада и лицето декларира доходите си за %1 г. с годишна данъчна декларация (чл. 50), "
                          "а служебната бележка по чл. 45 следва ведомостите.")
        .arg(year)
        .arg(year + 1);
}

namespace {

// The annual tax is the person's: settled on any of the person's records.
bool yearSettledFor(const Database &db, int year, qint64 employeeId)
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM annual_tax a JOIN employees s ON s.id = a.employee_id "
                                    "JOIN employees e ON e.id = ? WHERE a.year = ? AND s.person_id = e.person_id)"),
                     {employeeId, year})
               .toInt()
           != 0;
}

// The reliefs for children the law gives (ЗДДФЛ, art. 22в: 6 000, 12 000
// and 18 000 лв for one, two, three or more children; art. 22г: 12 000 лв
// for each child with a disability), in euro at the fixed rate.
constexpr qint64 childReliefCents = 306775;
constexpr qint64 disabledChildReliefCents = 613550;

EntryLine equalisationLine(const QString &debit, const QString &credit, Money amount, const QString &note,
                           qint64 employeeId)
{
    EntryLine l;
    l.employeeId = employeeId;
    l.debit = debit;
    l.credit = credit;
    l.amount = amount;
    l.note = note;
    return l;
}

} // namespace

Money AnnualTaxRow::reliefTotal() const
{
    Money total = disabilityRelief;
    for (const Money &m : reliefs)
        total += m;
    return total;
}

QStringList DeclarationService::reliefKinds()
{
    return {QStringLiteral("voluntary"),    QStringLiteral("life"),           QStringLiteral("retire"),
            QStringLiteral("donation01"),   QStringLiteral("donation02"),     QStringLiteral("donation03"),
            QStringLiteral("children"),     QStringLiteral("children_disabled"), QStringLiteral("other_income"),
            QStringLiteral("other_insurance"), QStringLiteral("other_withheld")};
}

QString DeclarationService::reliefTitle(const QString &kind)
{
    static const QHash<QString, QString> titles{
        {QStringLiteral("voluntary"), QStringLiteral("Лични вноски за доброволно осигуряване (чл. 19)")},
        {QStringLiteral("life"), QStringLiteral("Доброволно здравно осигуряване и застраховки „Живот“ (чл. 19)")},
        {QStringLiteral("retire"), QStringLiteral("Вноски за осигурителен стаж при пенсиониране (чл. 20)")},
        {QStringLiteral("donation01"), QStringLiteral("Дарения в полза на лица с код 01 (чл. 22)")},
        {QStringLiteral("donation02"), QStringLiteral("Дарения в полза на лица с код 02 (чл. 22)")},
        {QStringLiteral("donation03"), QStringLiteral("Дарения в полза на лица с код 03 (чл. 22)")},
        {QStringLiteral("children"), QStringLiteral("За деца (чл. 22в)")},
        {QStringLiteral("children_disabled"), QStringLiteral("За деца с увреждания (чл. 22г)")},
        {QStringLiteral("other_income"), QStringLiteral("Доход от друг работодател през годината (служебна бележка по чл. 45)")},
        {QStringLiteral("other_insurance"),
         QStringLiteral("Лични осигурителни вноски при друг работодател през годината (служебна бележка по чл. 45)")},
        {QStringLiteral("other_withheld"), QStringLiteral("Данък, удържан от друг работодател през годината (служебна бележка по чл. 45)")}};
    return titles.value(kind, kind);
}

QList<TaxRelief> DeclarationService::reliefs(int year) const
{
    QList<TaxRelief> list;
    QSqlQuery q = db.exec(QStringLiteral("SELECT r.id, r.employee_id, e.name, r.kind, r.amount_cents, r.note FROM tax_reliefs r "
                                         "JOIN employee_persons e ON e.id = r.employee_id WHERE r.year = ? ORDER BY e.name, r.id"),
                          {year});
    while (q.next())
        list.append(TaxRelief{q.value(0).toLongLong(), year, q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString(),
                              Money{q.value(4).toLongLong()}, q.value(5).toString()});
    return list;
}

IdResult DeclarationService::addRelief(const TaxRelief &relief) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("hr.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!reliefKinds().contains(relief.kind) || relief.amount.cents <= 0 || relief.year < 2000)
            return IdResult::failure(QStringLiteral("Изберете облекчението и въведете сума, по-голяма от нула."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM employees WHERE id = ?)"), {relief.employeeId}).toInt() == 0)
            return IdResult::failure(QStringLiteral("Изберете служител."));
        if (yearSettledFor(db, relief.year, relief.employeeId))
            return IdResult::failure(QStringLiteral("Годишният данък на лицето за %1 г. вече е изравнен.").arg(relief.year));
        if (relief.kind == QLatin1String("children")
            && (relief.amount.cents % childReliefCents != 0 || relief.amount.cents > 3 * childReliefCents))
            return IdResult::failure(QStringLiteral("Облекчението за деца е 3 067,75 EUR за едно дете, 6 135,50 EUR за две и "
                                                    "9 203,25 EUR за три и повече деца (ЗДДФЛ, чл. 22в)."));
        if (relief.kind == QLatin1String("children_disabled") && relief.amount.cents % disabledChildReliefCents != 0)
            return IdResult::failure(QStringLiteral("Облекчението за дете с увреждания е 6 135,50 EUR за всяко дете "
                                                    "(ЗДДФЛ, чл. 22г)."));
        // A relief of children is one amount for the person and the year,
        // whichever of the person's contracts it is entered on.
        if (relief.kind.startsWith(QLatin1String("children"))
            && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tax_reliefs r JOIN employees s ON s.id = r.employee_id "
                                        "JOIN employees e ON e.id = ? WHERE r.year = ? AND r.kind = ? "
                                        "AND s.person_id = e.person_id)"),
                         {relief.employeeId, relief.year, relief.kind})
                       .toInt()
                   != 0)
            return IdResult::failure(QStringLiteral("Облекчението „%1“ за %2 г. вече е въведено за лицето: изтрийте го, за да "
                                                    "въведете друга сума.")
                                         .arg(reliefTitle(relief.kind))
                                         .arg(relief.year));
        const QString note = relief.note.simplified();
        db.exec(QStringLiteral("INSERT INTO tax_reliefs (year, employee_id, kind, amount_cents, note) VALUES (?, ?, ?, ?, ?)"),
                {relief.year, relief.employeeId, relief.kind, relief.amount.cents, note.isNull() ? QStringLiteral("") : note});
        return IdResult::success(db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong());
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult DeclarationService::removeRelief(qint64 id) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("hr.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery q = db.exec(QStringLiteral("SELECT year, employee_id FROM tax_reliefs WHERE id = ?"), {id});
        if (q.next() && yearSettledFor(db, q.value(0).toInt(), q.value(1).toLongLong()))
            return IdResult::failure(QStringLiteral("Годишният данък на лицето вече е изравнен."));
        db.exec(QStringLiteral("DELETE FROM tax_reliefs WHERE id = ?"), {id});
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

int DeclarationService::incomeYear(int year, int month) const
{
    // The year's tax base is the income accrued for the months from January
    // to December and paid by 31 January of the next year (ЗДДФЛ, art.
    // 49): December's pay paid on 15 January is the old year's. Pay
    // of a year paid later belongs to the year it is paid in; a month whose
    // payment is not recorded, to its own year.
    return incomeYearPaidOn(year, month, paidOn(year, month));
}

int DeclarationService::incomeYearPaidOn(int year, int month, const QDate &paid)
{
    Q_UNUSED(month)
    if (!paid.isValid() || paid <= QDate(year + 1, 1, 31))
        return year;
    return paid.year();
}

QDate DeclarationService::settledOn(int year) const
{
    return fromIsoDate(db.scalar(QStringLiteral("SELECT MIN(a.settled_on) FROM annual_tax a WHERE a.year = ? AND a.settled_on NOT IN ")
                                     + undoneSettlements(),
                                 {year, year})
                           .toString());
}

QString DeclarationService::settlementDrift(int year) const
{
    // The settlement keeps the figures it was made with (ЗДДФЛ, чл. 49):
    // a pay day or a payroll changed since leaves the year's tax to be
    // settled again. Each person is compared, the year told in its sums.
    QSqlQuery q = db.exec(QStringLiteral("SELECT employee_id, income_cents, insurance_cents, tax_cents, withheld_cents FROM annual_tax "
                                         "WHERE year = ? AND settled_on NOT IN ")
                              + undoneSettlements(),
                          {year, year});
    QHash<qint64, std::array<qint64, 4>> settled;
    qint64 settledIncome = 0;
    qint64 settledTax = 0;
    while (q.next()) {
        settled.insert(q.value(0).toLongLong(),
                       {q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong(), q.value(4).toLongLong()});
        settledIncome += q.value(1).toLongLong();
        settledTax += q.value(3).toLongLong();
    }
    if (settled.isEmpty()) {
        // Rows left only by settlements whose order was reversed or deleted
        // are no settlement: the year stands unsettled.
        QSqlQuery undone = db.exec(QStringLiteral("SELECT MIN(settled_on) FROM annual_tax WHERE year = ? HAVING COUNT(*) > 0"), {year});
        if (!undone.next())
            return {};
        return QStringLiteral("ордерът на изравняването от %1 е сторниран или изтрит")
            .arg(fromIsoDate(undone.value(0).toString()).toString(QStringLiteral("dd.MM.yyyy")));
    }
    bool differs = false;
    qint64 income = 0;
    qint64 tax = 0;
    qsizetype live = 0;
    for (const AnnualTaxRow &r : annualTax(year)) {
        if (!r.mainEmployer)
            continue;
        ++live;
        income += r.yearIncome().cents;
        tax += r.tax.cents;
        const std::array<qint64, 4> now{r.yearIncome().cents, r.yearInsurance().cents, r.tax.cents, r.yearWithheld().cents};
        differs = differs || !settled.contains(r.employeeId) || settled.value(r.employeeId) != now;
    }
    if (!differs && live == settled.size())
        return {};
    return QStringLiteral("доход %1 → %2 EUR, данък %3 → %4 EUR")
        .arg(Money{settledIncome}.toString(), Money{income}.toString(), Money{settledTax}.toString(), Money{tax}.toString());
}

QStringList DeclarationService::settlementDrifts(const QDate &asOf) const
{
    QStringList drifts;
    QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT year FROM annual_tax ORDER BY year"));
    QList<int> years;
    while (q.next())
        years.append(q.value(0).toInt());
    for (const int year : years) {
        const QString drift = settlementDrift(year);
        if (drift.isEmpty())
            continue;
        const QDate on = settledOn(year);
        drifts.append((on.isValid() ? QStringLiteral("Изравняването за %1 г. от %2 не съответства на ведомостите: %3. ")
                                          .arg(year)
                                          .arg(on.toString(QStringLiteral("dd.MM.yyyy")), drift)
                                    : QStringLiteral("Годишният данък за %1 г. не е изравнен: %2. ").arg(year).arg(drift))
                      + settleAgainSentence(year, asOf));
    }
    return drifts;
}

QList<AnnualTaxRow> DeclarationService::annualTax(int year, const QDate &upTo) const
{
    const QDate yearEnd(year, 12, 31);
    QSqlQuery docs = db.exec(QStringLiteral("SELECT d.id, d.doc_date FROM documents d WHERE d.type_code = 'ВЗ' AND d.status = 'posted' "
                                            "AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id) "
                                            "AND d.doc_date BETWEEN ? AND ? ORDER BY d.doc_date, d.id"),
                             {isoDate(QDate(year - 1, 1, 1)), isoDate(yearEnd)});
    QList<qint64> counted;
    while (docs.next()) {
        const QDate date = fromIsoDate(docs.value(1).toString());
        if (incomeYear(date.year(), date.month()) != year)
            continue;
        if (upTo.isValid()) {
            const QDate paid = paidOn(date.year(), date.month());
            if ((paid.isValid() ? paid : QDate(date.year(), date.month(), 1).addMonths(1).addDays(-1)) > upTo)
                continue;
        }
        counted.append(docs.value(0).toLongLong());
    }
    // The equalisation is the person's (ЗДДФЛ, art. 49): the year's income
    // from all of the person's contracts with the company, their reliefs
    // taken once. A person's row is shown under the first of the person's
    // records, by hiring.
    QHash<qint64, Employee> employees;
    QHash<qint64, qint64> recordOfPerson;
    QHash<qint64, QList<qint64>> recordsOfPerson;
    for (const Employee &e : PayrollService(db, user).employeesAsDeclared(year, 12)) {
        employees.insert(e.id, e);
        const qint64 person = e.personId;
        if (!recordOfPerson.contains(person) && e.contractKind != QLatin1String("civil"))
            recordOfPerson.insert(person, e.id);
        recordsOfPerson[person].append(e.id);
    }
    const auto personOfRecord = [&](qint64 employeeId) { return employees.value(employeeId).personId; };
    QMap<qint64, AnnualTaxRow> byPerson;
    for (const qint64 doc : counted) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT employee_id, gross_cents - untaxed_cents, employee_cents, tax_cents, relief_cents "
                                             "FROM payroll_lines WHERE document_id = ? AND profile <> 'CIV'"),
                              {doc});
        while (q.next()) {
            const qint64 person = personOfRecord(q.value(0).toLongLong());
            AnnualTaxRow &r = byPerson[person];
            r.employeeId = recordOfPerson.value(person, q.value(0).toLongLong());
            r.income += Money{q.value(1).toLongLong()};
            r.insurance += Money{q.value(2).toLongLong()};
            r.withheld += Money{q.value(3).toLongLong()};
            r.payrollRelief += Money{q.value(4).toLongLong()};
        }
    }
    const Decimal rate = annualLegalIfSet(db, QStringLiteral("payroll.income_tax"), yearEnd);
    const Money yearRelief{annualLegalIfSet(db, QStringLiteral("payroll.disability_relief_year"), yearEnd).value / 10000};
    QHash<qint64, QHash<QString, Money>> claimed;
    for (const TaxRelief &r : reliefs(year))
        claimed[personOfRecord(r.employeeId)][r.kind] += r.amount;

    QList<AnnualTaxRow> rows;
    for (auto it = byPerson.begin(); it != byPerson.end(); ++it) {
        AnnualTaxRow r = it.value();
        const QList<qint64> records = recordsOfPerson.value(it.key(), {r.employeeId});
        r.records = records;
        const Employee e = employees.value(r.employeeId);
        r.name = e.name;
        // The company is the main employer when one of the person's
        // contracts with it is the main one and is in force on 31 December.
        bool disabled = false;
        for (const qint64 id : records) {
            const Employee record = employees.value(id);
            disabled = disabled || record.disability;
            if (!r.mainEmployer && record.contractKind != QLatin1String("civil") && insured(id).mainJob && record.hiredOn.isValid()
                && record.hiredOn <= yearEnd && (!record.leftOn.isValid() || record.leftOn >= yearEnd)) {
                r.mainEmployer = true;
                // What is withheld or refunded is settled with the person
                // through the contract still in force, not one that ended.
                r.employeeId = id;
            }
        }
        if (r.mainEmployer) {
            // The relief for reduced working capacity is the person's, once
            // a year (ЗДДФЛ, art. 18, para. 1).
            if (disabled)
                r.disabilityRelief = yearRelief;
            r.reliefs = claimed.value(it.key());
            // An earlier employer's certificate adds to the year's income,
            // contributions and tax withheld; it is no relief.
            r.otherIncome = r.reliefs.take(QStringLiteral("other_income"));
            r.otherInsurance = r.reliefs.take(QStringLiteral("other_insurance"));
            r.otherWithheld = r.reliefs.take(QStringLiteral("other_withheld"));
            const Money cap{(r.yearIncome() - r.yearInsurance()).cents / 10};
            for (const QString &kind : {QStringLiteral("voluntary"), QStringLiteral("life")}) {
                if (r.reliefs.contains(kind) && r.reliefs.value(kind) > cap)
                    r.reliefs[kind] = cap.cents < 0 ? Money{} : cap;
            }
            r.taxBase = std::max(Money{}, r.yearIncome() - r.yearInsurance() - r.reliefTotal());
            r.tax = percentOf(r.taxBase, rate);
            r.diff = r.tax - r.yearWithheld();
        }
        QSqlQuery settled = db.exec(QStringLiteral("SELECT a.settled_on, COALESCE(a.document_id, 0), a.diff_cents FROM annual_tax a "
                                                   "JOIN employees s ON s.id = a.employee_id JOIN employees e ON e.id = ? "
                                                   "WHERE a.year = ? AND s.person_id = e.person_id ORDER BY a.rowid LIMIT 1"),
                                    {r.employeeId, year});
        if (settled.next()) {
            r.settledOn = fromIsoDate(settled.value(0).toString());
            r.documentId = settled.value(1).toLongLong();
            r.diff = Money{settled.value(2).toLongLong()};
        }
        rows.append(r);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const AnnualTaxRow &a, const AnnualTaxRow &b) {
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return rows;
}

DeclarationService::RefundOffsets DeclarationService::refundOffsets() const
{
    // The employer refunds from its own money what an equalisation found
    // withheld in excess (ЗДДФЛ, art. 49, para. 6), and takes it off the tax
    // on income from employment it owes the budget next, of the person and
    // of the others alike, until it is used up (para. 7): first off what the
    // same equalisation withheld, then off the tax of the payrolls paid from
    // the month of the refund on, in the order they were paid. A refund
    // counts while its memorial order is posted and not reversed.
    RefundOffsets offsets;
    struct Refund {
        QDate settledOn;
        qint64 left = 0;
    };
    QList<Refund> refunds;
    QSqlQuery settled = db.exec(QStringLiteral("SELECT a.settled_on, SUM(CASE WHEN a.diff_cents > 0 THEN a.diff_cents ELSE 0 END), "
                                               "-SUM(CASE WHEN a.diff_cents < 0 THEN a.diff_cents ELSE 0 END) FROM annual_tax a "
                                               "JOIN documents d ON d.id = a.document_id WHERE d.status = 'posted' AND NOT EXISTS "
                                               "(SELECT 1 FROM documents s WHERE s.storno_of = d.id) "
                                               "GROUP BY a.settled_on HAVING SUM(CASE WHEN a.diff_cents < 0 THEN 1 ELSE 0 END) > 0 "
                                               "ORDER BY a.settled_on"));
    while (settled.next()) {
        const QString day = settled.value(0).toString();
        const qint64 refunded = settled.value(2).toLongLong();
        const qint64 own = qMin(settled.value(1).toLongLong(), refunded);
        if (own > 0)
            offsets.ofSettlement.insert(day, own);
        if (refunded > own)
            refunds.append(Refund{fromIsoDate(day), refunded - own});
    }
    if (refunds.isEmpty())
        return offsets;
    const QDate from(refunds.first().settledOn.year(), refunds.first().settledOn.month(), 1);
    QSqlQuery paid = db.exec(QStringLiteral("SELECT year, month, paid_on FROM payroll_payments WHERE paid_on >= ? "
                                            "ORDER BY paid_on, year, month"),
                             {isoDate(from)});
    qsizetype next = 0;
    while (next < refunds.size() && paid.next()) {
        const QDate paidOn = fromIsoDate(paid.value(2).toString());
        const int y = paid.value(0).toInt();
        const int m = paid.value(1).toInt();
        if (!payrollPosted(y, m))
            continue;
        qint64 tax = funds(y, m, QStringLiteral("labour"))[6].cents;
        qint64 taken = 0;
        for (qsizetype i = next; i < refunds.size() && tax > 0; ++i) {
            Refund &r = refunds[i];
            if (r.left < 1 || QDate(r.settledOn.year(), r.settledOn.month(), 1) > paidOn)
                continue;
            const qint64 part = qMin(tax, r.left);
            r.left -= part;
            tax -= part;
            taken += part;
        }
        while (next < refunds.size() && refunds.at(next).left < 1)
            ++next;
        if (taken > 0)
            offsets.ofMonth.insert(y * 100 + m, taken);
    }
    return offsets;
}

IdResult DeclarationService::settleAnnualTax(int year, const QDate &date, bool post) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("hr.post")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!date.isValid() || date <= QDate(year, 12, 31))
            return IdResult::failure(QStringLiteral("Изравняването е след края на %1 г.: до 31 януари на следващата година.").arg(year));
        // The annual report of paid incomes takes an equalisation made by 31
        // January only; a later one would be withheld but never reported.
        if (date > QDate(year + 1, 1, 31))
            return IdResult::failure(QStringLiteral("Изравняването за %1 г. се прави до 31.01.%2 г.: след тази дата справката по чл. 73 "
                                                    "вече не го приема, а лицето изравнява данъка си с годишна декларация.")
                                         .arg(year)
                                         .arg(year + 1));
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM annual_tax WHERE year = ? AND settled_on IN ") + undoneSettlements(), {year, year});
        // A settlement that booked nothing, every difference being nil, has
        // no order to reverse: asked again, it is made again over its rows.
        const QDate unbooked = settledWithoutOrder(db, year);
        if (unbooked.isValid()) {
            db.exec(QStringLiteral("DELETE FROM annual_tax WHERE year = ?"), {year});
            writeAudit(db, user,
                       QStringLiteral("Изравняването за %1 г. от %2 не е осчетоводило нищо и се прави отново")
                           .arg(year)
                           .arg(unbooked.toString(QStringLiteral("dd.MM.yyyy"))));
        }
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM annual_tax WHERE year = ?)"), {year}).toInt() != 0)
            return IdResult::failure(QStringLiteral("Годишният данък за %1 г. вече е изравнен.").arg(year));
        QList<AnnualTaxRow> kept;
        for (const AnnualTaxRow &r : annualTax(year)) {
            if (r.mainEmployer)
                kept.append(r);
        }
        if (kept.isEmpty())
            return IdResult::failure(QStringLiteral("Няма лица, чието основно трудово правоотношение е във фирмата към 31.12.%1.").arg(year));
        QList<EntryLine> lines;
        for (const AnnualTaxRow &r : kept) {
            if (r.diff.cents > 0)
                lines.append(equalisationLine(QStringLiteral("421"), QStringLiteral("454"), r.diff,
                                              QStringLiteral("Удържан данък по чл. 49, ал. 5 ЗДДФЛ: %1").arg(r.name), r.employeeId));
            else if (r.diff.cents < 0)
                lines.append(equalisationLine(QStringLiteral("454"), QStringLiteral("421"), -r.diff,
                                              QStringLiteral("Възстановен данък по чл. 49, ал. 6 ЗДДФЛ: %1").arg(r.name), r.employeeId));
        }
        qint64 documentId = 0;
        if (!lines.isEmpty()) {
            DocumentInput input;
            input.typeCode = QStringLiteral("МО");
            input.date = date;
            input.partnerLabel = QStringLiteral("Вътрешен документ");
            input.basis = QStringLiteral("Годишно изравняване на данъка по чл. 49 ЗДДФЛ за %1 г.").arg(year);
            DocumentService documents(db, user, PostingAccounts::standard());
            documents.rightsModule = QStringLiteral("hr");
            const IdResult saved = documents.saveLines(input, lines, post);
            if (!saved.ok())
                return saved;
            documentId = saved.id;
        }
        for (const AnnualTaxRow &r : kept) {
            keptExec(db, QStringLiteral("INSERT INTO annual_tax (year, employee_id, income_cents, insurance_cents, relief_cents, tax_cents, "
                                        "withheld_cents, diff_cents, settled_on, document_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {year, r.employeeId, r.yearIncome().cents, r.yearInsurance().cents, r.reliefTotal().cents, r.tax.cents,
                          r.yearWithheld().cents,
                          r.diff.cents, isoDate(date),
                          documentId != 0 && r.diff.cents != 0 ? QVariant(documentId) : QVariant(QMetaType(QMetaType::LongLong))});
        }
        writeAudit(db, user,
                   QStringLiteral("Годишно изравняване на данъка за %1 г.: %2")
                       .arg(year)
                       .arg(countText(kept.size(), QStringLiteral("лице"), QStringLiteral("лица"))));
        tx.commit();
        return IdResult::success(documentId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<BenefitRow> DeclarationService::benefits(int year) const
{
    const int employerDays = int(annualLegalIfSet(db, QStringLiteral("payroll.sick_employer_days"), QDate(year, 12, 31)).value / Decimal::scale);
    QList<BenefitRow> rows;
    const PayrollService payroll(db, user);
    QSqlQuery q = db.exec(QStringLiteral("SELECT a.id, a.employee_id, e.name, COALESCE(e.egn, ''), COALESCE(e.iban, ''), a.kind, a.from_date, "
                                         "a.to_date, a.sick_note_no, COALESCE(a.issued_on, ''), a.cause FROM absences a JOIN employee_persons e "
                                         "ON e.id = a.employee_id WHERE a.kind IN ('sick', 'maternity') AND a.from_date <= ? "
                                         "AND a.to_date >= ? ORDER BY a.from_date, a.id"),
                          {isoDate(QDate(year, 12, 31)), isoDate(QDate(year, 1, 1))});
    while (q.next()) {
        BenefitRow r;
        r.id = q.value(0).toLongLong();
        r.employeeId = q.value(1).toLongLong();
        r.employeeName = q.value(2).toString();
        r.egn = q.value(3).toString();
        r.iban = q.value(4).toString();
        r.kind = q.value(5).toString();
        r.from = fromIsoDate(q.value(6).toString());
        r.to = fromIsoDate(q.value(7).toString());
        r.workingDays = PayrollService::workingDays(r.from, r.to);
        if (r.kind == QLatin1String("sick")) {
            r.employerDays = payroll.employerSickDays(r.employeeId, r.from, r.from, r.workingDays, employerDays);
        }
        r.sickNoteNo = q.value(8).toString();
        r.issuedOn = fromIsoDate(q.value(9).toString());
        r.cause = q.value(10).toString();
        rows.append(r);
    }
    return rows;
}

IdResult DeclarationService::setSickNote(qint64 absenceId, const QString &number, const QDate &issuedOn, const QString &cause) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("hr.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        // The posted months decide whether the cause may change, so they are
        // read in the write's transaction.
        Transaction tx(db);
        QSqlQuery note = db.exec(QStringLiteral("SELECT kind, cause, from_date, to_date, employee_id FROM absences WHERE id = ? "
                                                "AND kind IN ('sick', 'maternity')"),
                                 {absenceId});
        if (!note.next())
            return IdResult::failure(QStringLiteral("Отсъствието не е по болничен лист."));
        const QString simplified = number.simplified();
        if (simplified.size() > 20)
            return IdResult::failure(QStringLiteral("Номерът на болничния лист е до 20 знака."));
        const QString kept = note.value(1).toString();
        const QString chosen = cause.isEmpty() ? kept : cause;
        if (HrService::sickCauseTitle(chosen).isEmpty()
            || (chosen != QLatin1String("general") && note.value(0).toString() != QLatin1String("sick")))
            return IdResult::failure(QStringLiteral("Трудова злополука и професионална болест се отбелязват само на болничен."));
        if (chosen != kept) {
            // The cause decides the employer's first days (КСО, чл. 40), so
            // a posted payroll that paid them by the other cause is reversed
            // first: the note's own months, and those of the incapacity's
            // first working days (ал. 5), which the notes carrying it on
            // can take into a later month.
            const QDate from = fromIsoDate(note.value(2).toString());
            const QDate to = fromIsoDate(note.value(3).toString());
            const qint64 employeeId = note.value(4).toLongLong();
            const PayrollService payroll(db, user);
            const QDate spell = payroll.sickSpellStart(employeeId, from);
            QDate spellEnd = to;
            for (int step = 0; step < 1000; ++step) {
                const QDate next = fromIsoDate(
                    db.scalar(QStringLiteral("SELECT MAX(to_date) FROM absences WHERE kind = 'sick' AND from_date = ? AND employee_id IN "
                                             "(SELECT x.id FROM employees x JOIN employees e ON e.person_id = x.person_id WHERE e.id = ?)"),
                              {isoDate(spellEnd.addDays(1)), employeeId})
                        .toString());
                if (!next.isValid() || next <= spellEnd)
                    break;
                spellEnd = next;
            }
            const int employerDays =
                int(annualLegalIfSet(db, QStringLiteral("payroll.sick_employer_days"), spell).value / Decimal::scale);
            QDate lastEmployerDay = spell;
            for (int counted = 0; lastEmployerDay < spellEnd; lastEmployerDay = lastEmployerDay.addDays(1)) {
                counted += PayrollService::workingDays(lastEmployerDay, lastEmployerDay);
                if (counted >= employerDays)
                    break;
            }
            const HrService hr(db, user);
            QString posted = hr.postedMonthIn(from, to);
            if (posted.isEmpty())
                posted = hr.postedMonthIn(spell, lastEmployerDay);
            if (!posted.isEmpty())
                return IdResult::failure(
                    QStringLiteral("Ведомостта за %1 е осчетоводена: сторнирайте я, за да промените причината на болничния.").arg(posted));
        }
        db.exec(QStringLiteral("UPDATE absences SET sick_note_no = ?, issued_on = ?, cause = ? WHERE id = ?"),
                {simplified.isNull() ? QStringLiteral("") : simplified,
                 issuedOn.isValid() ? QVariant(isoDate(issuedOn)) : QVariant(QMetaType(QMetaType::QString)), chosen, absenceId});
        if (chosen != kept)
            writeAudit(db, user, QStringLiteral("Болничен лист: причина „%1“").arg(HrService::sickCauseTitle(chosen)), QStringLiteral("absence"),
                       absenceId);
        tx.commit();
        return IdResult::success(absenceId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
