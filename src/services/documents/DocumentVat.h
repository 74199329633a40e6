#pragma once

#include "data/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

// What a document reports for VAT under one deal (a row of `vat_entries`).
struct VatEntry {
    QString dealCode;
    Money base;
    Money vat;
    Decimal rate;
    QString period;                  // "yyyy-MM"
    bool userChosen = false;         // source 'user'; false = 'auto'
    std::optional<Money> deductible; // none: what the deal says, all or nothing
    QString docCode;                 // empty: the usual code of the ledgers
    bool inReturn = true;
};

// What the line builder reads of a VAT deal to choose the entries of a line.
struct LineDeal {
    QString code;
    std::optional<Decimal> rate; // none: the deal has no rate of its own
    QString side;                // "sale", "purchase" or "both"
    bool active = true;
    bool noCredit = false;
    bool partialCredit = false; // the credit follows the year's coefficient
    bool cash = false;          // a deal of the cash-accounting regime
    int saleBase = 0;           // the sales-ledger column of the base; 0 = none
    QString vies;               // "goods", "triangular", "services" when reported in VIES; else empty
};

// The partner of a sale as the deal of its lines reads it.
struct DealPartner {
    QString country = QStringLiteral("BG"); // of its address
    QString vatNumber;
    QString registration; // its EIK; abroad the number a register gives a business
};

// The VAT rules the documents' line builder, editor, storno and notes ask:
// the deals, the VAT entries a document keeps, the filed months. The VAT
// area implements it and registers it in the PostingRegistry; documents own
// only the question. Every call runs on the caller's connection and inside
// its transaction when there is one; a failed statement throws DbError.
class DocumentVatRules {
public:
    virtual ~DocumentVatRules() = default;

    // The deal proposed for a document of this kind, rate (micros), VAT
    // presence and partner country.
    virtual QString defaultDeal(const QString &kindKey, qint64 rateMicros, bool hasVat,
                                const QString &country) const = 0;
    // The deal proposed for a document being entered, which also knows
    // whether the line sells a service and who the partner is: goods sent
    // out of the European Union, goods or a service to a business of another
    // member state and a service to one outside the Union take no Bulgarian
    // VAT whatever rate was offered. Empty where the user is to choose the
    // deal, with `question` saying why.
    // `remote`: the line sells a service of telecommunications, broadcasting
    // or given electronically.
    virtual QString documentDeal(const QString &kindKey, qint64 rateMicros, bool hasVat, const DealPartner &partner,
                                 bool service, bool remote, QString *question) const = 0;
    // The deal of a customer's advance on a supply of the deal given, where
    // the advance makes no tax chargeable; empty where it does.
    virtual QString advanceDeal(const QString &dealCode) const = 0;
    // Whether the company reports VAT on payment on that day.
    virtual bool cashAccounting(const Database &db, const QDate &date) const = 0;
    // Empty while the company is registered under the VAT Act on that day.
    // Otherwise why a document of the kind ("sell", "buy", "vop") takes no
    // VAT of the company's own: the refusal of a VAT rate on a sale, the
    // refusal of a protocol, what becomes of the VAT of a purchase.
    virtual QString unregistered(const Database &db, const QDate &date, const QString &kindKey) const = 0;
    virtual std::optional<LineDeal> deal(const Database &db, const QString &code) const = 0;
    // Whether the partner may be the buyer of a sale reported in VIES as
    // `vies` of LineDeal says: one with a VAT number of another member state.
    virtual bool viesBuyer(const DealPartner &partner, const QString &vies) const = 0;
    // The partial-credit coefficient of the year; none when it has none.
    virtual std::optional<Decimal> partialCreditCoefficient(const Database &db, int year) const = 0;
    // A sale under OSS is taxed at a rate of its member state of
    // consumption: `rate` comes with the one entered and leaves with the one
    // to charge. Why the sale cannot be made there; empty when it can.
    virtual QString memberStateRate(const Database &db, const QString &country, Decimal &rate) const = 0;
    // The account such a sale owes its tax on, made in the chart when
    // `make` and it is missing.
    virtual QString memberStateAccount(const Database &db, bool make) const = 0;

    virtual QList<VatEntry> entries(const Database &db, qint64 documentId) const = 0;
    // Replaces all entries of the document; throws DbError when a guard
    // trigger refuses.
    virtual void setEntries(const Database &db, qint64 documentId, const QList<VatEntry> &entries) const = 0;
    virtual bool isFiled(const Database &db, int year, int month) const = 0;
};

} // namespace tolmo
