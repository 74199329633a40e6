#pragma once

#include "data/Money.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tolmo {

// One credit transfer of a SEPA file.
struct SepaPayment {
    QString endToEndId;
    QString creditorName;
    QString creditorIban; // any spacing or case
    QString creditorBic;  // empty = not given
    Money amount;         // euro cents
    QString remittance;
    QString ultimateDebtorName; // used only with an identification
    QString ultimateDebtorId;   // empty = no ultimate debtor
};

// One file: one payment block drawn on one debtor account.
struct SepaBatch {
    QString messageId;
    QDateTime createdAt;
    QDate executionDate;
    QString debtorName;
    QString debtorIban;
    QString debtorBic; // may be empty
    QList<SepaPayment> payments;
};

// The bytes of an ISO 20022 pain.001.001.03 customer credit-transfer file.
// Checks nothing: the callers choose and validate what goes in.
QByteArray writeSepaCreditTransfer(const SepaBatch &batch);

// The form of a BIC (ISO 9362): four letters of the bank, two of the
// country, two letters or digits of the place, optionally three of the
// branch. Upper case only, as the SEPA schema requires.
bool isValidBic(const QString &bic);

} // namespace tolmo
