#pragma once

#include "services/common/IdResult.h"

#include "data/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tolmo {
class Database;

// The company's cash-accounting VAT regime (ЗДДС, чл. 151а - 151г).
struct CashVatRegime {
    QDate from;             // invalid: the regime is off
    QDate until;            // invalid: open-ended
    QString deferredOutput; // tax of issued invoices that waits for the payment
    QString deferredInput;  // tax of received invoices that waits for the payment

    // Whether the regime covers the day.
    bool covers(const QDate &date) const;
};

// One invoice under the regime with what is paid and moved of its tax.
struct CashVatItem {
    qint64 documentId = 0;
    bool sale = false;
    QString reference; // type code, a blank, number
    QString partnerName;
    QDate date;
    Money base;
    Money vat;
    Money paid;
    Money protocolled; // the tax moved by posted protocols not reversed
};

// One payment of an invoice under the regime.
struct CashVatPayment {
    qint64 documentId = 0;
    QDate date;
    QString reference;
    Money amount; // what the payment settles of this invoice
    bool hasProtocol = false;
};

// Cash-accounting VAT: the tax of an invoice becomes chargeable for the
// supplier, and deductible for the recipient, only as the invoice is paid.
class CashVatService {
public:
    CashVatService(const Database &db, QString user);

    CashVatRegime regime() const;
    // Invalid dates switch the regime off (from) or leave it open (until).
    IdResult setRegime(const QDate &from, const QDate &until, const QString &deferredOutput,
                       const QString &deferredInput) const;
    // Creates the two waiting accounts of the regime when they are missing.
    IdResult ensureAccounts() const;
    // The posted invoices under the regime, neither reversed nor stornos, by
    // date; with `openOnly` those whose tax is not all moved.
    QList<CashVatItem> items(bool openOnly) const;
    // The payments of an invoice, by date.
    QList<CashVatPayment> payments(qint64 invoiceId) const;
    // Payments without a protocol up to the month's end.
    int pending(int year, int month) const;
    // Issues the protocols of the payments up to the month's end, one VAT
    // entry per deal of the invoice; the id is their number. A payment of a
    // filed month is passed over and named in `skipped` (CashVatProtocols.cpp).
    IdResult issueProtocols(int year, int month, QStringList *skipped = nullptr) const;
    // Whether the invoice is a sale of ours whose waiting tax becomes
    // chargeable, for what is unpaid, on the last day of the regime.
    static bool chargedAtExit(const CashVatItem &invoice, const CashVatRegime &regime);

private:
    // Whether the invoice has its protocol of the regime's end, not reversed.
    bool hasExitProtocol(qint64 invoiceId) const;

    const Database &db;
    QString user;
};

} // namespace tolmo
