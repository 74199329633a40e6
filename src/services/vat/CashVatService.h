#pragma once

#include "services/common/IdResult.h"

#include <QDate>
#include <QString>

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

// Cash-accounting VAT: the tax of an invoice becomes chargeable for the
// supplier, and deductible for the recipient, only as the invoice is paid.
class CashVatService {
public:
    CashVatService(const Database &db, QString user);

    CashVatRegime regime() const;
    // Creates the two waiting accounts of the regime when they are missing.
    IdResult ensureAccounts() const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
