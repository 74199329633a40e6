#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QString>
#include <QtGlobal>

#include <QHash>
#include <QSet>

#include <array>
#include <optional>

namespace tolmo {
class Database;
struct Employee;
struct DeclaredMonth;

// What the declaration files say of the company besides its own data.
struct DeclarationSettings {
    QString sourceEik;   // the developer's EIK; empty: the company's own
    int activityRow = 0; // row of the main economic activity, 1..99; 0 = not set
    QString kid;
    // The activity's name as the row of the budget law's appendix gives it:
    // kept for the user to see which row was chosen, never filed.
    QString activityName;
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

// One insured person of one month in Declaration 1.
struct Form1Record {
    qint64 employeeId = 0;
    QString name;
    QString egn;
    int idKind = 0;
    QString surname;  // upper case, at most 25 characters
    QString initials; // at most 2 characters
    QString insuredCode;
    // Empty for data declared the first time; "К" corrects data already
    // filed, "З" takes them back.
    QString correction;
    int hireDay = 0;
    int leaveDay = 0;
    int statutoryHours = 0;
    int contractHours = 0;
    int insuredDays = 0;
    int benefitDays = 0;
    int unpaidDays = 0;
    int employerSickDays = 0;
    int hoursWorked = 0;
    int overtimeHours = 0;
    int qualGroup = 0;
    QString kid;
    int activityRow = 0;
    Money healthBase;
    Decimal healthBaseRate;
    Money insurable;
    std::optional<FundRates> rates;
    Decimal tzpbRate;
    Money unpaidHealthBase;
    Decimal unpaidHealthRate;
    Money gvrsBase;
    Decimal gvrsRate;
    Money taxableIncome;
    Money tax;
    Money netPaid;
    QStringList problems; // empty: the record can be filed
};

// A month's contributions by fund: social insurance, (unused), universal
// pension fund, professional pension fund, health, (unused), income tax.
using FundTotals = std::array<Money, 7>;

// One group of Declaration 6.
struct Form6Group {
    int month = 0;
    int year = 0;
    QDate date;
    int paymentKind = 0; // 5 labour, 4 civil contracts, 8 tax withheld, 9 annual equalisation
    FundTotals amounts{};
    // Filed with the correction code: the column's full data replace what
    // was declared, where regular data add to it.
    bool correction = false;
};

// What the filed declarations of a month still declare while its payroll is
// reversed and not run again.
struct StandingDeclarations {
    FundTotals form6{}; // the contributions and tax the last Declaration 6 declared
    bool form1 = false; // records of the last Declaration 1 stand
    bool any() const
    {
        for (const Money &m : form6) {
            if (m.cents != 0)
                return true;
        }
        return form1;
    }
};

// A declaration file as the log keeps it.
struct DeclarationFile {
    QString kind;
    QString fileName;
    int records = 0;
    QString createdBy;
    QDateTime createdAt;
    // The month's posted payroll declares otherwise than the files logged
    // so far leave declared: it was reversed and run again with other
    // figures, or its records were taken back since.
    bool outdated = false;
};

// What writing a declaration file gave: the path and the records, or why not.
struct DeclarationExport {
    QString error;
    QString path;
    int records = 0;
};

// The tax withheld on one civil contract of a quarter, which is declared
// under art. 55 of the personal income tax act, not in Declaration 6.
struct CivilTaxRow {
    qint64 employeeId = 0;
    QString name;
    QString egn;
    int year = 0;
    int month = 0; // of the payroll
    Money income;
    Money contributions;
    Money tax;
};

// A relief of the income tax that a person claimed for a year.
struct TaxRelief {
    qint64 id = 0;
    int year = 0;
    qint64 employeeId = 0;
    QString employeeName;
    QString kind;
    Money amount;
    QString note;
};

// One person's annual tax equalisation.
struct AnnualTaxRow {
    qint64 employeeId = 0;
    QString name;
    bool mainEmployer = false; // the company settles the person's tax
    Money income;    // paid by the company
    Money insurance; // the person's contributions on it
    Money withheld;  // tax the company withheld
    // From the certificates of the year's other employers (ЗДДФЛ, art. 45),
    // which the main employer takes into the equalisation (art. 49).
    Money otherIncome;
    Money otherInsurance;
    Money otherWithheld;
    Money payrollRelief;
    Money disabilityRelief;
    QHash<QString, Money> reliefs;
    Money taxBase;
    Money tax;
    Money diff; // above 0 to withhold, below 0 to refund
    QDate settledOn;
    qint64 documentId = 0;
    QList<qint64> records; // every record of the person, the row's own among them

    Money reliefTotal() const;
    // The year's income, contributions and tax withheld from all employers.
    Money yearIncome() const { return income + otherIncome; }
    Money yearInsurance() const { return insurance + otherInsurance; }
    Money yearWithheld() const { return withheld + otherWithheld; }
};

// A sick leave or maternity absence whose benefit the social security pays.
struct BenefitRow {
    qint64 id = 0;
    qint64 employeeId = 0;
    QString employeeName;
    QString egn;
    QString iban;
    QString kind;
    QDate from;
    QDate to;
    int workingDays = 0;
    int employerDays = 0;
    QString sickNoteNo;
    QDate issuedOn;
    QString cause; // of a sick note, as `Absence::cause`
};

// A notice to the register of employment, derived from the personnel data.
struct EmploymentRecord {
    qint64 employeeId = 0;
    QString name;
    int kind = 1; // 1 contract made, 2 change by an agreement, 3 end
    qint64 refId = 0;
    QDate date;
    QDate due;
    QDate sentOn;
    QString basisCode;
    Money salary;
    QStringList problems;

    QString title() const;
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
    // A class of КИД-2008 as the declarations carry it, four digits: "69.20"
    // as the classification writes it, or "6920"; any other text trimmed.
    static QString kidCode(const QString &typed);
    QString employmentFileName() const;

    // Declaration 1: one record per line of the month's payroll document.
    QList<Form1Record> form1(int year, int month) const;
    static QStringList form1Fields(const Form1Record &record, int year, int month, const QString &employerEik,
                                   const QString &developerEik);
    QByteArray form1File(int year, int month, QString *error = nullptr, int *count = nullptr) const;
    // The correcting Declaration 1 of a month whose filed file was written
    // from the payroll document `filedDocument`, since reversed and run
    // again: the persons whose data changed, marked "К" with their full
    // corrected data, those no longer in the payroll marked "З", and those
    // new to it as plain records.
    QByteArray form1Correction(int year, int month, qint64 filedDocument, QString *error = nullptr, int *count = nullptr) const;

    // Declaration 6. kind: "labour", "civil" or anything else for every line.
    FundTotals funds(int year, int month, const QString &kind) const;
    QList<Form6Group> form6(int year, int month) const;
    // The tax withheld in the month of payment and the annual equalisation
    // settled in it, less the refunds of an equalisation taken off them.
    QList<Form6Group> form6Tax(int year, int month) const;
    // What the refunds of the annual equalisation take off the tax the
    // company owes the budget (ЗДДФЛ, art. 49, para. 7): by payroll month
    // (year × 100 + month) and by the day of the settlement whose tax
    // withheld they reduce.
    struct RefundOffsets {
        QHash<int, qint64> ofMonth;
        QHash<QString, qint64> ofSettlement;
    };
    RefundOffsets refundOffsets() const;
    QByteArray form6File(const QList<Form6Group> &groups, QString *error = nullptr) const;

    // The tax withheld on civil contracts paid in the quarter (1..4).
    QList<CivilTaxRow> civilTax(int year, int quarter) const;
    QByteArray civilTaxFile(int year, int quarter, QString *error = nullptr, int *count = nullptr, QSet<qint64> *persons = nullptr) const;
    // The last day for the art. 55 declaration of the quarter, moved past
    // the days off, `extra` among them.
    static QDate civilTaxDue(int year, int quarter, const QSet<QDate> &extra = {});

    // When the salaries of a month were paid; invalid when not recorded.
    QDate paidOn(int year, int month) const;
    // A day that moves the month into or out of a settled year undoes a
    // settlement that booked nothing, and `notice` says which year must be
    // settled again and what its figures became; a settlement with an
    // order keeps the day refused until the order is reversed.
    // An invalid `date` clears the month's day, under the same checks.
    IdResult setPaidOn(int year, int month, const QDate &date, QString *notice = nullptr) const;
    // The sentence for a pay day that cannot be read.
    static QString payDayUnreadable();
    static QString payrollBasis(int year, int month);
    bool paymentsOrdered(int year, int month) const;
    // Orders the payments to the budget of the posted payroll of the month.
    IdResult orderPayments(int year, int month) const;

    // Reliefs and the annual tax equalisation.
    static QStringList reliefKinds();
    static QString reliefTitle(const QString &kind);
    QList<TaxRelief> reliefs(int year) const;
    IdResult addRelief(const TaxRelief &relief) const;
    IdResult removeRelief(qint64 id) const;
    // With `upTo`, only the months paid by that day (their own last day
    // while the payment is not recorded): what a certificate issued during
    // the year states.
    QList<AnnualTaxRow> annualTax(int year, const QDate &upTo = QDate()) const;
    // The year whose equalisation takes the payroll of a month: its own
    // when it was paid by 31 January of the next year, else the year it
    // was paid in.
    int incomeYear(int year, int month) const;
    static int incomeYearPaidOn(int year, int month, const QDate &paid);
    // The day the year's equalisation was made and stands (its memorial
    // order not reversed); invalid when the year is not settled.
    QDate settledOn(int year) const;
    // How the settled year's income and tax, as settled, differ from what
    // the payrolls now give ("доход 18 000,00 → 16 500,00 EUR, данък …"),
    // or that its order was reversed, leaving the year unsettled; empty
    // while they agree or the year was never settled.
    QString settlementDrift(int year) const;
    // Every settled year that no longer agrees, one sentence a year, with
    // what is left to do on `asOf`.
    QStringList settlementDrifts(const QDate &asOf) const;
    IdResult settleAnnualTax(int year, const QDate &date, bool post) const;
    // Each person's figures the annual report gives, as one text; with a
    // filed `filed` text, `changed` gets the persons whose figures differ.
    QString report73State(int year, QStringList *changed = nullptr, const QString &filed = QString()) const;
    // The annual report of paid incomes under art. 73.
    QByteArray report73(int year, QString *error = nullptr, int *count = nullptr, QSet<qint64> *named = nullptr) const;

    // Sick leave and maternity of a year, and the sick note of an absence.
    QList<BenefitRow> benefits(int year) const;
    // An empty cause keeps the one entered.
    IdResult setSickNote(qint64 absenceId, const QString &number, const QDate &issuedOn, const QString &cause = QString()) const;

    // The employment-register notices and their file.
    QList<EmploymentRecord> employmentRecords(bool pendingOnly) const;
    QByteArray employmentFile(const QList<EmploymentRecord> &records, QString *error = nullptr) const;
    IdResult markSent(const QList<EmploymentRecord> &records, const QDate &date) const;
    IdResult setAgreementBasis(qint64 agreementId, const QString &code) const;

    // Writes a declaration file into a subfolder of the folder and logs it.
    // kind: "d1", "d6", "d6tax", "civil"; period "yyyy-M" ("yyyy-Q" for "civil").
    DeclarationExport exportTo(const QString &kind, const QString &period, const QString &folder, const QDate &date) const;
    // documentId: the payroll document the file was written from, 0 none;
    // declared: what a Declaration 6 leaves declared for the month, so that
    // the next file of the month carries only the changes; persons: the
    // contracts a civil or annual file names, whose facts it keeps.
    IdResult logFile(const QString &kind, int year, int month, const QString &fileName, int records, qint64 documentId = 0,
                     const QString &declared = QString(), const QSet<qint64> &persons = {}) const;
    // The last file of a kind logged for the month, saying whether the
    // posted payroll still declares what the files left declared.
    std::optional<DeclarationFile> lastFile(const QString &kind, int year, int month) const;
    // Whether the posted payroll document of the month exists.
    bool payrollPosted(int year, int month) const;
    // What the month's filed declarations still declare while it has no
    // posted payroll (reversed and not run again); nothing once it has one.
    StandingDeclarations standingWithoutPayroll(int year, int month) const;
    // Takes back the submission mark of one employment record, so that the
    // record waits for submission again. Succeeds also when no mark existed.
    IdResult unmarkSent(qint64 employeeId, int docType, qint64 refId) const;

private:
    QList<Form1Record> form1Of(const DeclaredMonth &payroll, int year, int month) const;
    // What stops a Declaration 1 file of the month (an unposted payroll
    // unless the file takes filed records back, no valid EIK), or empty with
    // the company's EIK and the sender's.
    QString form1Senders(int year, int month, QString &eik, QString &developer, bool takingBack = false) const;
    // The payroll document whose Declaration 1 records stand for the month:
    // 0 when the last file took them back, none when no file kept its state.
    std::optional<qint64> form1Standing(int year, int month) const;
    // What the last Declaration 6 of a kind ("D6", "D6TAX") left declared
    // for the month, as the log keeps it; none when no file kept its state.
    std::optional<QString> form6Declared(const QString &logKind, int year, int month) const;
    // Whether the files of a kind logged for the month leave declared what
    // its payroll declares now; files of an earlier version, which kept no
    // state, are taken at their word.
    bool declaresTheMonth(const QString &kind, int year, int month) const;

    const Database &db;
    QString user;
};

} // namespace tolmo
