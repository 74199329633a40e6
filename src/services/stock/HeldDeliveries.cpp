// The goods held on a day by the deliveries they are left from, which the
// tax on ending the VAT registration reads (ЗДДС, чл. 111).
#include "data/Database.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"
#include "services/vat/HeldGoods.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

// What is left of one delivery of an item: the units it brought in, less
// those its storno or its supplier's note took back.
struct LeftOfDelivery {
    qint64 documentId = 0;
    QDate date;
    qint64 qty = 0;
    qint64 value = 0;
};

class StockHeldGoods : public HeldGoodsReader {
public:
    QList<HeldDelivery> held(const Database &db, const QDate &day) const override
    {
        const StockService stock(db, QString());
        const Warehousing warehousing(db, QString());
        // The document a move that takes goods out reverses or returns to,
        // read once for each.
        QHash<qint64, std::pair<qint64, qint64>> links;
        const auto linksOf = [&](qint64 documentId) {
            auto found = links.constFind(documentId);
            if (found != links.cend())
                return *found;
            QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(storno_of, 0), COALESCE(related_doc_id, 0) FROM "
                                                 "documents WHERE id = ?"),
                                  {documentId});
            std::pair<qint64, qint64> link{0, 0};
            if (q.next())
                link = {q.value(0).toLongLong(), q.value(1).toLongLong()};
            links.insert(documentId, link);
            return link;
        };
        QList<HeldDelivery> out;
        for (const StockBalance &balance : stock.balances(day)) {
            if (balance.qty <= 0 || balance.value.cents <= 0)
                continue;
            const std::optional<StockItem> item = stock.item(balance.item.id);
            if (!item)
                continue;
            // The deliveries since the item's stock was last empty: what was
            // in before then has left whole.
            QList<LeftOfDelivery> deliveries;
            for (const StockCardLine &line : warehousing.card(item->id, QDate(1900, 1, 1), day)) {
                if (line.kind == QLatin1String("opening") || line.kind == QLatin1String("transfer_in")
                    || line.kind == QLatin1String("transfer_out")) {
                } else if (line.qty > 0) {
                    deliveries.append({line.documentId, line.date, line.qty, line.value.cents});
                } else if (line.qty < 0 && line.documentId > 0) {
                    const auto [stornoOf, related] = linksOf(line.documentId);
                    const qint64 source = stornoOf > 0 ? stornoOf
                                          : line.kind == QLatin1String("return") ? related
                                                                                 : 0;
                    for (qsizetype i = deliveries.size() - 1; source > 0 && i >= 0; --i) {
                        if (deliveries[i].documentId != source)
                            continue;
                        deliveries[i].qty += line.qty;
                        deliveries[i].value += line.value.cents;
                        break;
                    }
                }
                if (line.balanceQty <= 0)
                    deliveries.clear();
            }
            // First in, first out holds the youngest deliveries; an average
            // (or a lot's) mixes every delivery since the stock was empty.
            const bool fifo = item->valuation == QLatin1String("fifo");
            QList<qint64> weights;
            qint64 left = balance.qty;
            for (qsizetype i = deliveries.size() - 1; i >= 0; --i) {
                const LeftOfDelivery &d = deliveries.at(i);
                if (d.qty <= 0 || d.value <= 0 || (fifo && left <= 0)) {
                    weights.prepend(0);
                    continue;
                }
                const qint64 taken = fifo ? std::min(left, d.qty) : d.qty;
                left -= taken;
                weights.prepend(taken == d.qty ? d.value : mulDivRound(d.value, taken, d.qty));
            }
            const QList<qint64> shares = StockService::splitByWeights(balance.value.cents, weights);
            qint64 placed = 0;
            for (qsizetype i = 0; i < deliveries.size(); ++i) {
                if (shares.at(i) <= 0)
                    continue;
                placed += shares.at(i);
                out.append({item->account, item->vatRate, deliveries.at(i).documentId, deliveries.at(i).date,
                            Money{shares.at(i)}, item->id});
            }
            // Goods no delivery explains came in before the moves began.
            if (placed < balance.value.cents)
                out.append({item->account, item->vatRate, 0, QDate(), Money{balance.value.cents - placed}, item->id});
        }
        return out;
    }
};

// Runs while the backend library loads; see HeldGoodsReader.
[[maybe_unused]] const bool stockHeldGoodsInstalled = [] {
    HeldGoodsReader::install(std::make_unique<StockHeldGoods>());
    return true;
}();

} // namespace

} // namespace tolmo
