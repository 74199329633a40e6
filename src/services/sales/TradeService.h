#pragma once

#include "data/Document.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

// A quote, a pro forma invoice or an order, as far as its header goes.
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
    QString createdBy;
    QList<DocLine> lines;                // in line order; base and vat filled on load
    Money base;                          // totals of the lines, filled on load
    Money vat;

    // "Оферта 12": the kind's title and the number.
    QString reference() const;
};

// Quotes, pro forma invoices and orders of customers and to suppliers.
class TradeService {
public:
    TradeService(const Database &db, QString user);

    static QStringList kinds();
    static QString kindName(const QString &kind);
    static QString statusName(const QString &status);

    std::optional<TradeDoc> load(qint64 id) const;
    // Inserts (id 0) or updates a quote, pro forma or order with its lines
    // (TradeSave.cpp); the number is taken from the kind's series.
    IdResult save(const TradeDoc &doc) const;
    // Base and VAT of each line and the totals, rounded to cents; the
    // sentence of the first bad line ("Ред %1: ...") or empty.
    static QString computeTotals(TradeDoc &doc);
    // Any status may follow any other, except that a document with an
    // invoice that stands cannot be declined or cancelled.
    IdResult setStatus(qint64 id, const QString &status) const;
    IdResult convert(qint64 id, const QString &kind) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
