#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;
struct Document;

// The stock moves that invoices and protocols with item lines write when
// they are posted, and their reversal. DocumentService::applyStock and
// reverseStock hand over to this class; it runs inside the caller's
// transaction and catches nothing.
class DocumentStock {
public:
    DocumentStock(const Database &db, QString user);

    // Purchases and protocols take their goods in at cost (base plus the VAT
    // that cannot be deducted); sales issue theirs at book value from the
    // sale warehouse and add a cost entry per line. Credit and debit notes
    // ("КИ", "ДИ") and documents without item lines are left alone. Throws
    // DbError when a sale lacks stock, before anything of the line is written.
    void apply(const Document &doc) const;
    // Copies the moves of the reversed document, negated and dated `date`,
    // to the reversal document (storno or red credit note).
    void reverse(qint64 reversed, qint64 reversal, const QDate &date) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
