#pragma once

// A company that buys, sells and issues goods through the document service
// and the warehouse, with the checks of the stock subledger against the
// ledger that the stock flow tests share.
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "StockDays.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/PeriodService.h"
#include "services/stock/StockLayers.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"

#include <QSqlQuery>

#include <tuple>

namespace tolmo::test::stockflow {

inline const QString user = QStringLiteral("Иван");
constexpr qint64 unit = 1000000; // one in six decimals

// Debit less credit of the account over posted documents up to the date.
inline qint64 postedBalance(const Database &db, const QString &account, const QDate &date)
{
    return db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = ? THEN e.amount_cents ELSE 0 END) - "
                               "SUM(CASE WHEN e.credit_code = ? THEN e.amount_cents ELSE 0 END), 0) "
                               "FROM entries e JOIN documents d ON d.id = e.document_id "
                               "WHERE d.status = 'posted' AND d.doc_date <= ?"),
                {account, account, isoDate(date)})
        .toLongLong();
}

class Company : public DocumentCompany {
public:
    Company()
    {
        supplier = partnerId(*db, QStringLiteral("Доставчик ООД"), QStringLiteral("BG"), QStringLiteral("BG987654321"));
        client = vatClient();
        ensureAccount(*db, QStringLiteral("302"));
        ensureAccount(*db, QStringLiteral("609"));
        ensureAccount(*db, QStringLiteral("699"));
        ensureAccount(*db, QStringLiteral("799"));
        PeriodService(*db, user).ensureYear(2026);
    }

    StockService stock() const { return StockService(*db, user); }
    Warehousing warehousing() const { return Warehousing(*db, user); }

    qint64 item(const QString &name, const QString &valuation = QStringLiteral("average"),
                const QString &account = QStringLiteral("304"))
    {
        StockItem it;
        it.code = QStringLiteral("S%1").arg(++items);
        it.name = name;
        it.account = account;
        const IdResult saved = stock().saveItem(it);
        if (!saved.ok())
            qFatal("item: %s", qPrintable(saved.error));
        if (valuation != QLatin1String("average")) {
            ItemDetails d;
            d.valuation = valuation;
            // Specific identification is kept by lot.
            if (valuation == QLatin1String("specific"))
                d.tracking = QStringLiteral("lot");
            const IdResult details = warehousing().setItemDetails(saved.id, d);
            if (!details.ok())
                qFatal("details: %s", qPrintable(details.error));
        }
        return saved.id;
    }

    // A posted purchase of whole units at a price in cents per unit; its id,
    // or 0 when refused (the reason in lastError).
    qint64 purchase(const QDate &date, const QList<std::tuple<qint64, qint64, qint64>> &lines)
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФП");
        in.date = date;
        in.partnerId = supplier;
        in.number = QStringLiteral("F-%1").arg(++numbers);
        for (const auto &[itemId, units, cents] : lines)
            in.docLines.append(itemLine(QString(), units * unit, cents * 10000, itemId));
        return outcome(service(user).save(in, true));
    }

    qint64 purchase(const QDate &date, qint64 itemId, qint64 units, qint64 centsPerUnit)
    {
        return purchase(date, {{itemId, units, centsPerUnit}});
    }

    // A purchase of goods kept by lot, taken into the main warehouse under
    // the lot number; the purchase's id, or 0.
    qint64 purchaseLot(const QDate &date, qint64 itemId, qint64 units, qint64 centsPerUnit, const QString &lot)
    {
        const qint64 bought = purchase(date, itemId, units, centsPerUnit);
        if (!bought)
            return 0;
        const IdResult in =
            warehousing().receive(bought, itemId, units * 1000, Money{units * centsPerUnit}, 1, lot, QDate());
        return outcome(in) ? bought : 0;
    }

    qint64 sale(const QDate &date, qint64 itemId, qint64 units)
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = date;
        in.partnerId = client;
        in.docLines.append(itemLine(QString(), units * unit, 50 * unit, itemId));
        return outcome(service(user).save(in, true));
    }

    // A sale of several lines, each (item, whole units).
    qint64 sale(const QDate &date, const QList<std::pair<qint64, qint64>> &lines)
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = date;
        in.partnerId = client;
        for (const auto &[itemId, units] : lines)
            in.docLines.append(itemLine(QString(), units * unit, 50 * unit, itemId));
        return outcome(service(user).save(in, true));
    }

    qint64 storno(qint64 id, const QDate &date) { return outcome(service(user).storno(id, date)); }

    // What a document took off the item's stock account: its cost.
    qint64 cost(qint64 documentId, qint64 itemId) const
    {
        return db
            ->scalar(QStringLiteral("SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e JOIN stock_items i "
                                    "ON i.id = e.item_id WHERE e.document_id = ? AND e.item_id = ? "
                                    "AND e.credit_code = i.account_code"),
                     {documentId, itemId})
            .toLongLong();
    }

    IdResult issue(const QDate &date, qint64 itemId, qint64 units, qint64 warehouse = 1)
    {
        StockIssue out;
        out.date = date;
        out.itemId = itemId;
        out.qty = units * 1000;
        out.warehouseId = warehouse;
        out.account = QStringLiteral("609");
        return warehousing().issue(out);
    }

    qint64 outcome(const IdResult &r)
    {
        lastError = r.error;
        return r.ok() ? r.id : 0;
    }

    qint64 documentValue(qint64 id) const
    {
        return db->scalar(QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM entries WHERE document_id = ?"), {id})
            .toLongLong();
    }

    qint64 ledgerBalance(const QString &account, const QDate &date) const { return postedBalance(*db, account, date); }

    qint64 subledger(const QString &account, const QDate &date) const
    {
        qint64 sum = 0;
        for (const StockBalance &b : stock().balances(date))
            if (b.item.account == account)
                sum += b.value.cents;
        return sum;
    }

    // Empty when every stock account equals its items on every day of March,
    // no warehouse or lot of any item ever falls below zero, every layer
    // holds what the moves give it, a layer that holds no units no value
    // and none less than nothing, and every issue from a delivery took its
    // share of it.
    QString stockProblem() const
    {
        for (const LayerDifference &d : StockLayers(*db).differences())
            return StockLayers::describe(d);
        for (const QString &issue : StockLayers(*db).misvalued())
            return issue;
        StockLayers(*db).settle();
        QSqlQuery stuck = db->exec(QStringLiteral("SELECT item_id, receipt_id, qty_milli, value_cents FROM stock_layers "
                                                  "WHERE (qty_milli = 0 AND value_cents <> 0) OR qty_milli < 0 "
                                                  "OR value_cents < 0"));
        if (stuck.next())
            return QStringLiteral("слой %1 на %2: %3 за %4")
                .arg(stuck.value(1).toLongLong())
                .arg(stuck.value(0).toLongLong())
                .arg(stuck.value(2).toLongLong())
                .arg(stuck.value(3).toLongLong());
        for (QDate day = mar2.addDays(-1); day <= mar31; day = day.addDays(1))
            for (const QString &account : {QStringLiteral("302"), QStringLiteral("304")}) {
                const qint64 ledger = ledgerBalance(account, day);
                const qint64 items = subledger(account, day);
                if (ledger != items)
                    return QStringLiteral("%1 на %2: сметка %3, стоки %4").arg(account, day.toString()).arg(ledger).arg(items);
            }
        QSqlQuery q = db->exec(QStringLiteral("SELECT id FROM stock_items"));
        while (q.next()) {
            const QString shortage = stock().laterShortage(q.value(0).toLongLong(), QDate(2000, 1, 1));
            if (!shortage.isEmpty())
                return shortage;
        }
        return QString();
    }

    qint64 supplier = 0;
    qint64 client = 0;
    int items = 0;
    int numbers = 0;
    QString lastError;
};

} // namespace tolmo::test::stockflow
