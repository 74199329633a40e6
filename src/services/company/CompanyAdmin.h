#pragma once

#include "services/common/IdResult.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace tolmo {
class Database;

// The single row of `company`.
struct CompanyInfo {
    QString name;
    QString eik;
    QString vatNumber;
    QString address;
    QString representative;
    QString accountingBasis = QStringLiteral("НСС");
    QString currency = QStringLiteral("EUR");
    QString vatPeriod = QStringLiteral("monthly");
    QDate vatRegisteredOn; // invalid = none
    QDate vatRegisteredUntil; // the last registered day; invalid = still registered
    QString iban;
    QString legalForm;    // "ЕТ", "ООД", "ЕООД", "АД", "ЕАД" ...; empty while not given
    QString sizeCategory; // "micro", "small", "medium" or "large" (ЗСч, чл. 19); empty while not given
};

// The legal forms a company may be entered with, in the order offered.
QStringList companyLegalForms();
// "микропредприятие" ... "голямо предприятие"; empty for an unknown category.
QString companyCategoryTitle(const QString &category);
// A joint-stock company sets aside the statutory reserve (ТЗ, чл. 246).
bool keepsStatutoryReserve(const QString &legalForm);
// The company is a sole trader (ЕТ): its profit is its owner's income under
// ЗДДФЛ (art. 26, para. 7 and art. 48, para. 2), with no corporate tax, no
// advances of it and no annual return under ЗКПО.
bool taxedAsSoleTrader(const Database &db);

// The person who files the tax declarations, kept in `settings` under
// "nap.submitter.".
struct NapSubmitter {
    QString name;
    QString id;       // ЕГН, ЛНЧ or service number
    QString city;
    QString postCode;
    QString address;
    QString role = QStringLiteral("R"); // "R" representative, "A" authorised person
};

class CompanyAdmin {
public:
    CompanyAdmin(const Database &db, QString user);

    // The first problem of the data, or an empty text.
    static QString validate(const CompanyInfo &info);
    // Writes everything but the functional currency, which does not change
    // here.
    IdResult update(const CompanyInfo &info) const;

    NapSubmitter submitter() const;
    IdResult setSubmitter(const NapSubmitter &submitter) const;

private:
    // Why the VAT number or the end of the registration cannot be changed
    // so: the months of the registration keep their VAT. Empty when it can.
    QString registrationEndRefusal(const QString &vatNumber, const QDate &until) const;
    // Why the registration cannot start on `from`: documents with VAT (or in
    // a filed month) lie before it. Empty when it can.
    QString registrationStartRefusal(const QString &vatNumber, const QDate &from) const;

    const Database &db;
    QString user;
};

} // namespace tolmo
