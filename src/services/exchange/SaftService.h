#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"
#include "services/company/CompanyService.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

namespace tolmo {
class Database;

// The company data of the file's header that the books do not hold.
struct SaftSettings {
    QString city;
    QString street;
    QString number;
    QString postcode;
    QString region; // ISO 3166-2, "BG-22"; may be empty
    QString contactFirst;
    QString contactLast;
    int group = 5;  // 1..4 a part or the head of a group, 5 none
    QString basis = QStringLiteral("A"); // "A", "P", "BANK", "INSURANCE"
    QString softwareCompany;
};

// One company account next to the agency's account it is reported as.
struct SaftAccountRow {
    QString code;
    QString name;
    QString saftCode;
    QString saftName;
    bool manual = false;
};

// What stops the monthly file or deserves a second look.
struct SaftProblem {
    QString text;   // without a final full stop
    QString key;    // "form:..." or "go:..."; empty when there is no place to fix it
    bool blocking = false;
};

// What a month's file holds.
struct SaftStats {
    int accounts = 0;
    int customers = 0;
    int suppliers = 0;
    int products = 0;
    int transactions = 0;
    int lines = 0;
    int salesInvoices = 0;
    int purchaseInvoices = 0;
    int payments = 0;
    Money debit;
    Money credit;
    // The records with characters that XML cannot carry, which the file
    // leaves out: "контрагент „Клиент ООД“ (име)".
    QStringList unwritable;
};

// A monthly file as the log of files for the revenue agency keeps it.
struct SaftLoggedFile {
    QString fileName;
    int records = 0;
    QString createdBy;
    QDateTime createdAt;
};

// SAF-T, the standard audit file for the tax agency: its settings, the
// mapping of the company's data to the agency's nomenclatures, and the
// monthly file itself.
class SaftService {
public:
    struct Account {
        QString code;
        QString name;
        QString kind;
        QString saftCode;
        Money opening; // debit positive
        Money closing;
    };
    struct Partner {
        qint64 id = 0;
        QString saftId;
        QString eik;
        QString name;
        QString city;
        QString country;
        QString address;
        QString vatNumber;
        bool related = false;
        QDate relatedFrom;
    };
    struct PartnerKey {
        qint64 partnerId = 0;
        QString saftAccount;
        friend bool operator<(const PartnerKey &a, const PartnerKey &b)
        {
            if (a.partnerId != b.partnerId)
                return a.partnerId < b.partnerId;
            return a.saftAccount < b.saftAccount;
        }
    };
    struct Balance {
        Money opening;
        Money closing;
    };
    struct Product {
        QString code;
        QString name;
        QString cnCode;
        QString unit;
        bool service = true;
        qint64 id = 0;
    };
    struct Entry {
        qint64 id = 0;
        QString debit;
        QString credit;
        QString note;
        QString currency;
        Money amount;
        Money fxAmount;
        Decimal fxRate;
        qint64 partnerId = 0;
    };
    struct VatEntry {
        QString dealCode;
        Money base;
        Money vat;
        Decimal rate;
    };
    struct Line {
        int lineNo = 0;
        QString account;
        QString itemCode;
        QString description;
        QString unit;
        bool service = true;
        Decimal quantity;
        Decimal price;
        Decimal vatRate;
        Money base;
        Money vat;
        QString dealCode;
        Money fxBase; // the base in the document's currency; 0 in euro
    };
    struct Document {
        qint64 id = 0;
        QString typeCode;
        QString kind;
        QString number;
        QString basis;
        QDate date;
        QDate createdDate;
        QDate postedDate;
        QDate taxEventDate;
        qint64 partnerId = 0;
        bool cashVat = false;
        QString currency; // empty or EUR = in euro
        Money fxBase;     // the base in that currency
        Money vatBase;
        Money vatAmount;
        QList<Entry> entries;
        QList<VatEntry> vatEntries;
        QList<Line> lines;
    };
    struct Data {
        CompanyInfo company;
        SaftSettings settings;
        QString companyPartnerId;
        QString iban;
        QString phone;
        QString email;
        QList<Account> accounts;
        QHash<QString, QString> saftCodes;
        QHash<qint64, Partner> partners;
        QMap<PartnerKey, Balance> customers;
        QMap<PartnerKey, Balance> suppliers;
        QList<Product> products;
        QList<Document> documents;
        QSet<QString> moneyAccounts;
        QSet<QString> cashAccounts;
    };
    // One side of an entry of a bank or cash document that moves an account
    // entered as a bank account, cash desk or card terminal.
    struct PaymentLine {
        const Entry *entry = nullptr;
        bool debit = false;
    };

    SaftService(const Database &db, QString user, QString softwareName = QStringLiteral("Brinmark"),
                QString softwareVersion = QStringLiteral("1"));

    SaftSettings settings() const;
    IdResult saveSettings(const SaftSettings &settings) const;

    static const QHash<QString, QString> &nomenclatureAccounts();
    static const QHash<QString, QString> &nomenclatureUnits();
    static const QHash<QString, QString> &nomenclatureTaxCodes();

    QString accountOf(const QString &accountCode) const;
    QList<SaftAccountRow> accounts() const;
    IdResult mapAccount(const QString &accountCode, const QString &saftCode) const;

    // True once someone confirmed that the accounts map to the agency's
    // nomenclature as they should.
    bool accountsReviewed() const;
    IdResult setAccountsReviewed(bool reviewed) const;

    QString unitOf(const QString &unit) const;
    IdResult mapUnit(const QString &unit, const QString &code) const;
    QString taxCodeOf(const QString &dealCode) const;
    IdResult mapTaxCode(const QString &dealCode, const QString &taxCode) const;

    IdResult setRelatedParty(qint64 partnerId, bool related, const QDate &from) const;
    static QString partnerId(const QString &eik, const QString &vatNumber, const QString &country, qint64 id);
    QString monthlyFileName(int year, int month) const;

    // The version of the agency's schema that the file of a month follows:
    // a dated legal value, so that a new schema comes as a package.
    QString schemaVersion(int year, int month) const;

    bool collect(int year, int month, Data &data, QString *error) const;
    // A document's payment lines, debit side before credit side of each
    // entry; none for documents other than bank and cash ones.
    static QList<PaymentLine> paymentLines(const Data &data, const Document &document);
    QList<SaftProblem> problems(int year, int month) const;
    SaftStats stats(int year, int month) const;

    // The whole file in memory, or empty bytes with the reason.
    QByteArray monthly(int year, int month, QString *error, SaftStats *stats) const;
    // Streams the file into `device`; false with the reason, and then the
    // device holds a part that its owner throws away.
    bool writeMonthly(int year, int month, QIODevice &device, QString *error, SaftStats *stats) const;
    // Writes the file under its own name into `folder` through a temporary
    // file that replaces the previous one only when complete; needs the
    // right to see reports, logs and audits the file. The id is the log row.
    IdResult saveMonthly(int year, int month, const QString &folder, QString *path, SaftStats *stats) const;
    std::optional<SaftLoggedFile> lastMonthlyFile(int year, int month) const;

private:
    QString setting(const QString &key) const;
    QList<SaftProblem> problemsOf(const Data &data, int year, int month) const;
    // A warning for each record whose texts hold characters that XML
    // cannot carry; `labels` receives the records as SaftStats names them.
    static QList<SaftProblem> unwritable(const Data &data, QStringList *labels);

    const Database &db;
    QString user;
    QString softwareName;
    QString softwareVersion;
};

} // namespace tolmo
