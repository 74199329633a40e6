#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace tolmo {
class Database;
struct Employee;

// What the declaration files say of the company besides its own data.
struct DeclarationSettings {
    QString sourceEik;   // the developer's EIK; empty: the company's own
    int activityRow = 0; // row of the main economic activity, 1..99; 0 = not set
    QString kid;
    QString phone;
    QString email;
};

// The contributions of one kind of insured person by fund, percents of the
// insurable income.
struct FundRates {
    Decimal dooEmployer;
    Decimal dooEmployee;
    Decimal healthEmployer;
    Decimal healthEmployee;
    Decimal ppf;
    Decimal upfEmployer;
    Decimal upfEmployee;
};

// One row of the insurance-split list: a kind and a cohort.
struct FundSplit {
    QString profile;
    QString name;
    QString cohort; // "new" or "old"
    QDate validFrom;
    std::optional<FundRates> rates;
    bool matchesLegal = false;
};

// The data of the insured person kept on the employee.
struct InsuredData {
    int idKind = 0; // 0 ЕГН; 2 ЛНЧ, ЛН or a number given by the revenue agency
    QString insuredCode;
    QString nkpd;
    QString kid;
    QString ekatte;
    int qualGroup = 0;
    QString contractBasis;
    QDate termDate;
    QString endReason;
    bool mainJob = true;
};

// The payroll declarations: the monthly declarations of the insured, the
// employment register notices and the payments to the budget.
class DeclarationService {
public:
    DeclarationService(const Database &db, QString user);

    DeclarationSettings settings() const;
    IdResult saveSettings(const DeclarationSettings &settings) const;
    // The split in force on the date; nothing when none is.
    std::optional<FundRates> rates(const QString &profile, bool bornBefore1960, const QDate &date) const;
    QList<FundSplit> splits(const QDate &date) const;
    IdResult saveSplit(const QString &profile, const QString &cohort, const QDate &validFrom, const FundRates &rates) const;
    InsuredData insured(qint64 employeeId) const;
    IdResult saveInsured(qint64 employeeId, const InsuredData &data) const;

    // First, middle and family name.
    static std::array<QString, 3> nameParts(const QString &fullName);
    static QString insuredCodeOf(const Employee &employee, const InsuredData &data);
    static bool bornBefore1960(const Employee &employee);
    static QString insuredCodeTitle(const QString &code);
    QString employmentFileName() const;

    // Orders the payments to the budget of the posted payroll of the month.
    IdResult orderPayments(int year, int month) const;
    // Takes back the submission mark of one employment record, so that the
    // record waits for submission again. Succeeds also when no mark existed.
    IdResult unmarkSent(qint64 employeeId, int docType, qint64 refId) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
