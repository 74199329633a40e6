#pragma once

#include "services/common/IdResult.h"

#include <QDate>
#include <QString>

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
    QString iban;
};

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
    const Database &db;
    QString user;
};

} // namespace tolmo
