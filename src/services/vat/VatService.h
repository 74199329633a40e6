#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"
#include "services/documents/DocumentVat.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

// One kind of VAT deal (a row of `vat_deals`): where its base and tax land in
// the sales and purchase ledgers, and whether it gives a right of tax credit.
struct VatDeal {
    QString code;
    QString name;
    std::optional<Decimal> rate; // none: the deal has no rate of its own
    QString side;                // "sale", "purchase" or "both"
    int saleBase = 0;            // ledger columns; 0 = not reported there
    int saleVat = 0;
    int purchaseBase = 0;
    int purchaseVat = 0; // 13 marks a deal with partial tax credit
    bool inTotal = false;
    bool noCredit = false;
    QString vies;
    QString basis;
    QString reporting;
    bool active = true;
    bool cash = false; // a deal of the cash-accounting regime
};

// One document of a VAT ledger, its amounts by the ledger's own column
// numbers (sales 9 to 25, purchases 9 to 15).
struct VatLedgerRow {
    int seq = 0;
    qint64 documentId = 0;
    QString docCode; // "01" invoice, "02" debit note, "03" credit note or reversal, "09" protocol, or the entry's
    QString number;
    QDate date;
    QString partnerId; // VAT number, else EIK
    QString partnerName;
    QString basis;
    QMap<int, Money> columns;
    bool inReturn = true;
};

struct VatLedger {
    QList<VatLedgerRow> rows;
    QMap<int, Money> totals; // over the rows that enter the return
    QString note;            // why the month has no ledger; empty while the company is registered
};

struct VatReturn {
    int year = 0;
    int month = 0;
    QMap<QString, Money> cells; // by cell code: "01", "20", ...
    qint64 coefficient = 0;     // partial-credit coefficient in micros; 0 when not read
    int salesRows = 0;
    int purchaseRows = 0;
    QString note; // why the month has no return; empty while the company is registered
    // The earlier months' refunds set off in this one, and a refund whose
    // three periods end here with something left to claim.
    QStringList setOffNotes;
};

struct ViesRow {
    QString vatNumber;
    QString name;
    Money goods;
    Money triangular;
    Money services;
};

// The ledgers' VAT against the turnovers of the VAT accounts.
struct VatCheck {
    Money salesVat;
    Money account4532;
    Money purchaseCredit;
    Money account4531;

    QString message() const;
};

struct TaxDeadline {
    QDate date;    // already moved to a working day
    QString title;
    QString period; // "MM.yyyy", or the year for annual deadlines
};

// The VAT deals, the VAT entries of documents and the filed tax periods.
// Built on the stack for one call; it keeps nothing between calls.
class VatService {
public:
    explicit VatService(const Database &db, QString user = QString());

    // "sell", "buy" and "vop" keep their side; an empty kind keeps all.
    QList<VatDeal> deals(const QString &kind, bool activeOnly) const;
    std::optional<VatDeal> deal(const QString &code) const;
    // The deal proposed for a document of this kind, rate (micros), VAT
    // presence and partner country.
    static QString defaultDeal(const QString &kind, qint64 rateMicros, bool hasVat, const QString &country);
    // The deal of a document being entered: goods sent out of the European
    // Union are an export at 0 % ("ИЗН") and a service to a business
    // outside it (one with a VAT or a register's number) is supplied where
    // it is established (no Bulgarian VAT, "Д69"), whatever rate the form
    // offered; a service to a consumer there is the user's to choose, and
    // `question` gets serviceOutsideTheUnion. To a business of another
    // member state (one with a VAT number) a service is "У21" and goods
    // "ВОД"; to a buyer there without a VAT number the sale is taxed here
    // ("20"). A service at 9 % (accommodation) is "09" wherever the guest
    // comes from; else as defaultDeal. For goods Northern Ireland is a
    // member state, for services a third country: goods sent there are
    // "ВОД" on an XI number and taxed here on a GB one or none.
    // A service of telecommunications, broadcasting or given electronically
    // (`remote`) to a consumer outside the Union is supplied where the
    // consumer is, outside the country ("Д69").
    static QString documentDeal(const QString &kind, qint64 rateMicros, bool hasVat, const DealPartner &partner,
                                bool service, QString *question = nullptr, bool remote = false);
    // Why a service to a consumer outside the European Union needs its deal
    // chosen: its place depends on what the service is (ЗДДС, чл. 21).
    static QString serviceOutsideTheUnion();
    // Whether a sale reported in VIES as `vies` ("goods", "triangular",
    // "services") may go to the partner: one with a VAT number of another
    // member state, for goods one of Northern Ireland (XI) too.
    static bool viesBuyer(const DealPartner &partner, const QString &vies);

    QList<VatEntry> entries(qint64 documentId) const;
    // Replaces all entries of the document; runs inside the caller's
    // transaction and throws DbError when a guard trigger refuses.
    void setEntries(qint64 documentId, const QList<VatEntry> &entries) const;
    // The automatic entry of an invoice, note or protocol that has none.
    void ensureEntries(qint64 documentId) const;
    void ensureAllEntries() const;

    bool isFiled(int year, int month) const;
    // The month in which a document of that date is reported: its own while
    // not filed; a purchase moves to the first open one of the next twelve;
    // empty when there is none. Posting stores it on the document's entries,
    // and it is the one answer to when a document counts, for the ledgers,
    // the return and the OSS return alike: a note or a storno counts in the
    // period of its own date with its own figures, and the period of what it
    // corrects stays as declared (ЗДДС, чл. 115; Directive
    // 2006/112/ЕО, чл. 90 and чл. 369ж, пар. 4; Регламент за изпълнение (ЕС)
    // № 282/2011, чл. 61).
    QString reportingPeriod(const QDate &date, bool purchase) const;
    // An SQL condition on `idColumn`: the document is reported in a period
    // from the first to the second bound ("yyyy-MM"), as reportingPeriod
    // gave it.
    static QString reportedIn(const QString &idColumn);

    // Changes the deal of a document with exactly one VAT entry; amounts,
    // period and accounting entries stay.
    IdResult reclassify(qint64 documentId, const QString &dealCode, const QString &user) const;

    // "подадена на dd.MM.yyyy от user" for a filed month, else empty.
    QString filedNote(int year, int month) const;
    IdResult setFiled(int year, int month, bool filed, const QString &user) const;

    // A month in which the company was not registered for VAT on any day
    // has no ledgers, no return and no VIES declaration: each is empty and
    // carries the note that says why.
    VatLedger salesLedger(int year, int month) const;
    VatLedger purchaseLedger(int year, int month) const;
    VatReturn vatReturn(int year, int month) const;
    QList<ViesRow> vies(int year, int month) const;
    // The return, both ledgers and VIES from one reading of the period.
    struct Month {
        VatLedger sales;
        VatLedger purchases;
        VatReturn vatReturn;
        QList<ViesRow> vies;
    };
    Month month(int year, int month) const;
    // The setting that has a month's refund claimed within 30 days (ЗДДС,
    // чл. 92, ал. 3 or ал. 4: cells 81 and 82) in place of the set-off of
    // ал. 1 (cell 80).
    static inline const char *refund30Days3 = "vat_refund_92_3";
    static inline const char *refund30Days4 = "vat_refund_92_4";

    VatCheck check(int year, int month) const;
    // The same for a month already read by month(), which a caller that
    // shows its return too reads once.
    VatCheck check(int year, int month, const Month &read) const;
    QList<TaxDeadline> calendar(const QDate &from, int months) const;
    // The day the return of this month is due, moved to a working day; an
    // invalid date for a month without registration.
    QDate returnDeadline(int year, int month) const;

    static QString periodKey(int year, int month);

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
