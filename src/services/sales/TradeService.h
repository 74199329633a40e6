#pragma once

#include "data/Document.h"
#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

// A quote, a pro forma invoice or an order with its lines and totals.
struct TradeDoc {
    qint64 id = 0;
    QString kind;                        // "quote", "proforma", "sales_order", "purchase_order"
    qint64 number = 0;
    QDate date;
    qint64 partnerId = 0;
    QString partnerName;
    QDate validUntil;                    // invalid: none
    QString status = QStringLiteral("open");
    QString note;
    qint64 sourceId = 0;                 // 0: not converted from another document
    QList<DocLine> lines;                // item, description, quantity, unit, price, discount, VAT rate
    Money base;                          // total without VAT
    Money vat;
    QString createdBy;

    // "Оферта 12": the kind's title and the number.
    QString reference() const;
};

// One delivered line of an order to a supplier.
struct TradeReceiptInput {
    int lineNo = 0;
    Decimal quantity; // 0: nothing for this line
};

// What was ordered, delivered and invoiced of one trade line.
struct TradeLineState {
    int lineNo = 0;
    qint64 lineId = 0;
    DocLine line;
    Decimal received;
    Decimal invoiced;
    QString note; // the differences joined by "; "; empty when the line matches
};

// Quotes, pro forma invoices and orders of customers and to suppliers, their
// deliveries and the invoices made from them.
class TradeService {
public:
    TradeService(const Database &db, QString user);

    static QStringList kinds();
    static QString kindName(const QString &kind);
    static QString statusName(const QString &status);
    // "buy" for an order to a supplier, "sales" otherwise.
    static QString moduleOf(const QString &kind);

    QList<TradeDoc> list(const QString &kind) const;
    std::optional<TradeDoc> load(qint64 id) const;
    IdResult save(const TradeDoc &doc) const;
    // Any status may follow any other, except that a document with an
    // invoice that stands cannot be declined or cancelled.
    IdResult setStatus(qint64 id, const QString &status) const;
    IdResult convert(qint64 id, const QString &kind) const;

    IdResult receive(qint64 orderId, const QDate &date, const QList<TradeReceiptInput> &lines, const QString &note) const;
    QList<qint64> invoices(qint64 tradeDocId) const;
    QList<TradeLineState> state(qint64 tradeDocId) const;
    QString matchSummary(qint64 tradeDocId) const;
    IdResult invoice(qint64 tradeDocId, const QDate &date, const QString &number) const;
    IdResult invoiceAdvance(qint64 tradeDocId, const QDate &date, Money amount, const QString &number) const;

private:
    IdResult saveInTransaction(const TradeDoc &doc) const;

    const Database &db;
    QString user;
};

} // namespace tolmo
