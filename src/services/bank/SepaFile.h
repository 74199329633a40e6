#pragma once

#include "data/Money.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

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
// Refuses nothing: the callers choose and validate what goes in. A text is
// cut to its limit by characters, never inside one; characters XML 1.0
// cannot carry (control characters, a half of a surrogate pair) become
// blanks, and each record that held one is named in *cleaned ("the payer",
// "the transfer TOLMO-PO-7 to „…“"). Empty when the XML writer itself
// flagged the file: nothing of it is to be saved.
QByteArray writeSepaCreditTransfer(const SepaBatch &batch, QStringList *cleaned = nullptr);
// Why no file was saved when the writer flagged it.
QString sepaNotComposed();
// The sentence that follows a success naming the records of *cleaned; empty
// for none.
QString sepaCleanedNote(const QStringList &cleaned);

// The form of a BIC (ISO 9362): four letters of the bank, two of the
// country, two letters or digits of the place, optionally three of the
// branch. Upper case only, as the SEPA schema requires.
bool isValidBic(const QString &bic);

} // namespace tolmo
