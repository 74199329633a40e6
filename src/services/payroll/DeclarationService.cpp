#include "services/payroll/DeclarationService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/Identifiers.h"
#include "services/common/LegalParams.h"
#include "services/payroll/PayrollService.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace tolmo {

namespace {

QString readSetting(const Database &db, const QString &key)
{
    return db.scalar(QStringLiteral("SELECT COALESCE(value, '') FROM settings WHERE key = ?"), {key}).toString();
}

void writeSetting(const Database &db, const QString &key, const QString &value)
{
    db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
            {key, value.isNull() ? QStringLiteral("") : value});
}

QString declText(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isNull() ? QStringLiteral("") : trimmed;
}

bool isDigits(const QString &text, int min, int max)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return text.size() >= min && text.size() <= max && digits.match(text).hasMatch();
}

Decimal legalDecimalIfSet(const Database &db, const QString &key, const QDate &date)
{
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM legal_params WHERE key = ? AND valid_from <= ?)"), {key, isoDate(date)})
            .toInt()
        == 0)
        return Decimal{};
    return legal::decimal(db, key, date);
}

QString pointDecimal(Decimal value)
{
    return value.toString().replace(QLatin1Char(','), QLatin1Char('.'));
}

Decimal splitRate(const QVariant &text)
{
    return Decimal::parse(text.toString()).value_or(Decimal{});
}

bool isPercent(Decimal rate)
{
    return quint64(rate.value) <= quint64(100 * Decimal::scale);
}

} // namespace

DeclarationService::DeclarationService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QString DeclarationService::kidCode(const QString &typed)
{
    static const QRegularExpression classCode(QStringLiteral("^([0-9]{2})\\.([0-9]{2})$"));
    const QString text = typed.trimmed();
    const QRegularExpressionMatch m = classCode.match(text);
    return m.hasMatch() ? m.captured(1) + m.captured(2) : text;
}

DeclarationSettings DeclarationService::settings() const
{
    DeclarationSettings s;
    s.sourceEik = readSetting(db, QStringLiteral("declarations.source_eik"));
    bool ok = false;
    const int row = readSetting(db, QStringLiteral("payroll.activity_row")).toInt(&ok);
    s.activityRow = ok ? row : 0;
    s.kid = readSetting(db, QStringLiteral("payroll.kid"));
    s.activityName = readSetting(db, QStringLiteral("payroll.activity_name"));
    s.phone = readSetting(db, QStringLiteral("company.phone"));
    s.email = readSetting(db, QStringLiteral("company.email"));
    return s;
}

IdResult DeclarationService::saveSettings(const DeclarationSettings &s) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString eik = s.sourceEik.trimmed();
        const QString kid = kidCode(s.kid);
        const QString activityName = s.activityName.simplified();
        if (!eik.isEmpty() && !isDigits(eik, 9, 10) && !isDigits(eik, 13, 13))
            return IdResult::failure(QStringLiteral("ЕИК на разработчика е 9, 10 или 13 цифри; оставете празно, за да се записва ЕИК "
                                                    "на фирмата."));
        if (!kid.isEmpty() && !isDigits(kid, 4, 4))
            return IdResult::failure(QStringLiteral("Кодът на икономическата дейност е клас по КИД-2008: 4 цифри, "
                                                    "например 69.20 или 6920."));
        if (activityName.size() > 200)
            return IdResult::failure(QStringLiteral("Наименованието на дейността е до 200 знака."));
        if (quint32(s.activityRow) >= 100u)
            return IdResult::failure(QStringLiteral("Поредният номер на основната икономическа дейност е от 1 до 99."));
        const QString phone = s.phone.trimmed();
        const QString email = s.email.trimmed();
        if (email.size() > 50 || phone.size() > 20)
            return IdResult::failure(QStringLiteral("Имейлът е до 50 знака, а телефонът до 20."));
        Transaction tx(db);
        writeSetting(db, QStringLiteral("declarations.source_eik"), eik);
        writeSetting(db, QStringLiteral("payroll.activity_row"), s.activityRow >= 1 ? QString::number(s.activityRow) : QString());
        writeSetting(db, QStringLiteral("payroll.kid"), kid);
        writeSetting(db, QStringLiteral("payroll.activity_name"), activityName);
        writeSetting(db, QStringLiteral("company.phone"), phone);
        writeSetting(db, QStringLiteral("company.email"), email);
        writeAudit(db, user, QStringLiteral("Променени данни за декларациите към НАП"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

std::optional<FundRates> DeclarationService::rates(const QString &profile, bool bornBefore1960, const QDate &date) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT doo_employer, doo_employee, health_employer, health_employee, ppf, upf_employer, "
                                         "upf_employee FROM insurance_split WHERE profile = ? AND cohort = ? AND valid_from <= ? "
                                         "ORDER BY valid_from DESC LIMIT 1"),
                          {profile, bornBefore1960 ? QStringLiteral("old") : QStringLiteral("new"), isoDate(date)});
    if (!q.next())
        return std::nullopt;
    return FundRates{splitRate(q.value(0)), splitRate(q.value(1)), splitRate(q.value(2)), splitRate(q.value(3)),
                     splitRate(q.value(4)), splitRate(q.value(5)), splitRate(q.value(6))};
}

QList<FundSplit> DeclarationService::splits(const QDate &date) const
{
    const Decimal labourEmployee = legalDecimalIfSet(db, QStringLiteral("payroll.employee_rate"), date);
    const Decimal labourEmployer = legalDecimalIfSet(db, QStringLiteral("payroll.employer_rate"), date);
    QList<FundSplit> list;
    QSqlQuery q = db.exec(QStringLiteral("SELECT code, name FROM insurance_profiles ORDER BY sort, code"));
    while (q.next()) {
        const QString code = q.value(0).toString();
        const bool t3 = code == QLatin1String("T3");
        const Decimal employee = t3 ? labourEmployee : legalDecimalIfSet(db, QStringLiteral("ins.%1.employee").arg(code), date);
        const Decimal employer = t3 ? labourEmployer : legalDecimalIfSet(db, QStringLiteral("ins.%1.employer").arg(code), date);
        for (const QString &cohort : {QStringLiteral("new"), QStringLiteral("old")}) {
            FundSplit split;
            split.profile = code;
            split.name = q.value(1).toString();
            split.cohort = cohort;
            split.rates = rates(code, cohort == QLatin1String("old"), date);
            if (split.rates) {
                split.validFrom = fromIsoDate(db.scalar(QStringLiteral("SELECT MAX(valid_from) FROM insurance_split WHERE profile = ? "
                                                                       "AND cohort = ? AND valid_from <= ?"),
                                                        {code, cohort, isoDate(date)})
                                                  .toString());
                const FundRates &r = *split.rates;
                split.matchesLegal = r.dooEmployee.value + r.healthEmployee.value + r.upfEmployee.value == employee.value
                                     && r.dooEmployer.value + r.healthEmployer.value + r.ppf.value + r.upfEmployer.value
                                            == employer.value;
            }
            list.append(split);
        }
    }
    return list;
}

IdResult DeclarationService::saveSplit(const QString &profile, const QString &cohort, const QDate &validFrom,
                                       const FundRates &r) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if ((cohort != QLatin1String("new") && cohort != QLatin1String("old"))
            || db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM insurance_profiles WHERE code = ?)"), {profile}).toInt() == 0)
            return IdResult::failure(QStringLiteral("Изберете вид осигурен и дали лицето е родено преди 1960 г."));
        if (!validFrom.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата, от която важи разбивката."));
        const Decimal all[] = {r.dooEmployer, r.dooEmployee, r.healthEmployer, r.healthEmployee, r.ppf, r.upfEmployer, r.upfEmployee};
        for (const Decimal rate : all) {
            if (!isPercent(rate))
                return IdResult::failure(QStringLiteral("Вноските са проценти от 0 до 100."));
        }
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO insurance_split (profile, cohort, valid_from, doo_employer, doo_employee, health_employer, "
                               "health_employee, ppf, upf_employer, upf_employee) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                               "ON CONFLICT (profile, cohort, valid_from) DO UPDATE SET doo_employer = excluded.doo_employer, "
                               "doo_employee = excluded.doo_employee, health_employer = excluded.health_employer, "
                               "health_employee = excluded.health_employee, ppf = excluded.ppf, "
                               "upf_employer = excluded.upf_employer, upf_employee = excluded.upf_employee"),
                {profile, cohort, isoDate(validFrom), pointDecimal(r.dooEmployer), pointDecimal(r.dooEmployee),
                 pointDecimal(r.healthEmployer), pointDecimal(r.healthEmployee), pointDecimal(r.ppf), pointDecimal(r.upfEmployer),
                 pointDecimal(r.upfEmployee)});
        writeAudit(db, user,
                   QStringLiteral("Разбивка на вноските по фондове за %1 от %2").arg(profile, validFrom.toString(QStringLiteral("dd.MM.yyyy"))));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

InsuredData DeclarationService::insured(qint64 employeeId) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT id_kind, insured_code, nkpd, kid, ekatte, qual_group, contract_basis, "
                                         "COALESCE(term_date, ''), end_reason, main_job FROM employees WHERE id = ?"),
                          {employeeId});
    InsuredData d;
    if (!q.next())
        return d;
    d.idKind = q.value(0).toInt();
    d.insuredCode = q.value(1).toString();
    d.nkpd = q.value(2).toString();
    d.kid = q.value(3).toString();
    d.ekatte = q.value(4).toString();
    d.qualGroup = q.value(5).toInt();
    d.contractBasis = q.value(6).toString();
    d.termDate = fromIsoDate(q.value(7).toString());
    d.endReason = q.value(8).toString();
    d.mainJob = q.value(9).toInt() != 0;
    return d;
}

IdResult DeclarationService::saveInsured(qint64 employeeId, const InsuredData &data) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString name = db.scalar(QStringLiteral("SELECT name FROM employee_persons WHERE id = ?"), {employeeId}).toString();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Служителят не съществува."));
        if (data.idKind != 0 && data.idKind != 2)
            return IdResult::failure(
                QStringLiteral("Изберете дали лицето е с ЕГН, или с личен номер на чужденец или служебен номер."));
        const struct {
            QString text;
            int digits;
            const char *error;
        } codes[] = {{declText(data.insuredCode), 2, "Кодът за вид осигурен е две цифри, например 01."},
                     {declText(data.nkpd), 8, "Кодът по НКПД е 8 цифри."},
                     {declText(kidCode(data.kid)), 4,
                      "Кодът на икономическата дейност е клас по КИД-2008: 4 цифри, например 69.20 или 6920."},
                     {declText(data.ekatte), 5, "Кодът по ЕКАТТЕ е 5 цифри."}};
        for (const auto &code : codes) {
            if (!code.text.isEmpty() && !isDigits(code.text, code.digits, code.digits))
                return IdResult::failure(QString::fromUtf8(code.error));
        }
        if (quint32(data.qualGroup) >= 10u)
            return IdResult::failure(QStringLiteral("Квалификационната група е от 1 до 9."));
        const QString basis = declText(data.contractBasis);
        if (!basis.isEmpty() && !isDigits(basis, 3, 3))
            return IdResult::failure(QStringLiteral("Кодът на основанието на договора е 3 цифри."));
        const QString endReason = declText(data.endReason);
        if (!endReason.isEmpty() && !isDigits(endReason, 3, 3))
            return IdResult::failure(QStringLiteral("Кодът на основанието за прекратяване е 3 цифри."));
        Transaction tx(db);
        // The kind of number is the person's, as the number is: every
        // contract of hers declares it alike.
        db.exec(QStringLiteral("UPDATE employees SET id_kind = ? WHERE id = ? OR person_id = (SELECT person_id FROM employees "
                               "WHERE id = ?)"),
                {data.idKind, employeeId, employeeId});
        db.exec(QStringLiteral("UPDATE employees SET insured_code = ?, nkpd = ?, kid = ?, ekatte = ?, qual_group = ?, "
                               "contract_basis = ?, term_date = ?, end_reason = ?, main_job = ? WHERE id = ?"),
                {codes[0].text, codes[1].text, codes[2].text, codes[3].text, data.qualGroup, basis,
                 data.termDate.isValid() ? QVariant(isoDate(data.termDate)) : QVariant(QMetaType(QMetaType::QString)), endReason,
                 data.mainJob ? 1 : 0, employeeId});
        writeAudit(db, user, QStringLiteral("Данни за декларациите на %1").arg(name), QStringLiteral("employee"), employeeId);
        tx.commit();
        return IdResult::success(employeeId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

std::array<QString, 3> DeclarationService::nameParts(const QString &fullName)
{
    const QStringList words = fullName.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::array<QString, 3> parts;
    if (words.isEmpty())
        return parts;
    parts[0] = words.at(0);
    if (words.size() == 2)
        parts[2] = words.at(1);
    else if (words.size() >= 3) {
        parts[1] = words.at(1);
        parts[2] = words.mid(2).join(QLatin1Char(' '));
    }
    return parts;
}

QString DeclarationService::insuredCodeOf(const Employee &employee, const InsuredData &data)
{
    if (!data.insuredCode.isEmpty())
        return data.insuredCode;
    if (employee.contractKind == QLatin1String("management"))
        return QStringLiteral("10");
    if (employee.contractKind == QLatin1String("civil"))
        return QStringLiteral("14");
    if (employee.insuranceProfile == QLatin1String("T1"))
        return QStringLiteral("02");
    if (employee.insuranceProfile == QLatin1String("T2"))
        return QStringLiteral("03");
    return QStringLiteral("01");
}

bool DeclarationService::bornBefore1960(const Employee &employee)
{
    const QDate born = ids::birthDate(employee.birthDate, employee.egn);
    return born.isValid() && born < QDate(1960, 1, 1);
}

QString DeclarationService::insuredCodeTitle(const QString &code)
{
    if (code == QLatin1String("01"))
        return QStringLiteral("по трудов договор");
    if (code == QLatin1String("02"))
        return QStringLiteral("първа категория труд");
    if (code == QLatin1String("03"))
        return QStringLiteral("втора категория труд");
    if (code == QLatin1String("04"))
        return QStringLiteral("допълнителен трудов договор");
    if (code == QLatin1String("10"))
        return QStringLiteral("управител, член на съвет");
    if (code == QLatin1String("14"))
        return QStringLiteral("без трудово правоотношение");
    return QStringLiteral("код %1").arg(code);
}

QString DeclarationService::employmentFileName() const
{
    const QString eik = db.scalar(QStringLiteral("SELECT COALESCE(eik, '') FROM company ORDER BY id LIMIT 1")).toString().trimmed();
    return QStringLiteral("ETZ%1.XML").arg(eik);
}

IdResult DeclarationService::unmarkSent(qint64 employeeId, int docType, qint64 refId) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        db.exec(QStringLiteral("DELETE FROM employment_records_sent WHERE employee_id = ? AND doc_type = ? AND ref_id = ?"),
                {employeeId, docType, refId});
        return IdResult::success(employeeId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
