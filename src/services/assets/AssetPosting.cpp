// The fixed assets' part in posting: a commissioning stays while the asset's
// later depreciation is booked, and a depreciation draft made before a
// disposal or a reversed commissioning is not posted for an asset that no
// longer depreciates in its month.
#include "services/assets/AssetService.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/documents/PostingRegistry.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

class AssetPosting final : public PostingParticipant {
public:
    QString name() const override { return QStringLiteral("assets"); }
    int order() const override { return 50; }

    QString check(const PostingContext &context, const Document &document) const override
    {
        // Every document posted asks; nearly all hold no depreciation, and
        // that answer comes from a statement kept prepared.
        if (!keptScalar(context.db,
                        QStringLiteral("SELECT EXISTS (SELECT 1 FROM asset_depreciation WHERE document_id = ? "
                                       "AND (amount_cents <> 0 OR tax_cents <> 0))"),
                        {document.id})
                 .toBool())
            return QString();
        QSqlQuery rows = context.db.exec(QStringLiteral("SELECT a.asset_id, a.year, a.month FROM asset_depreciation a "
                                                        "WHERE a.document_id = ? AND (a.amount_cents <> 0 "
                                                        "OR a.tax_cents <> 0) ORDER BY a.asset_id"),
                                         {document.id});
        if (!rows.next())
            return QString();
        QHash<qint64, FixedAsset> assets;
        for (const FixedAsset &a : AssetService(context.db, context.user).assets())
            assets.insert(a.id, a);
        do {
            const auto found = assets.constFind(rows.value(0).toLongLong());
            if (found == assets.constEnd())
                continue;
            const FixedAsset &a = *found;
            const int m = rows.value(1).toInt() * 12 + rows.value(2).toInt() - 1;
            const bool gone = a.disposedOn.isValid() && !a.disposalKind.isEmpty()
                              && m >= a.disposedOn.year() * 12 + a.disposedOn.month() - 1;
            if (gone || a.kind == QLatin1String("construction"))
                return QStringLiteral("През %1 активът %2 %3 не се амортизира (%4): начислете амортизациите за "
                                      "месеца отново, за да се обнови черновата.")
                    .arg(AssetService::monthsText({m}), a.inventoryNo, a.name,
                         gone ? QStringLiteral("отписан е") : QStringLiteral("в процес на изграждане е"));
        } while (rows.next());
        return QString();
    }

    void reverse(const PostingContext &context, qint64 reversed, qint64, const QDate &) const override
    {
        QSqlQuery q = context.db.exec(QStringLiteral("SELECT e.asset_id, e.event_date, f.inventory_no, f.name "
                                                     "FROM asset_events e JOIN fixed_assets f ON f.id = e.asset_id "
                                                     "WHERE e.document_id = ? AND e.kind = 'commission'"),
                                      {reversed});
        while (q.next()) {
            const QDate date = fromIsoDate(q.value(1).toString());
            const AssetService::BookedSince later =
                AssetService::bookedFrom(context.db, q.value(0).toLongLong(), date.year() * 12 + date.month());
            if (!later.months.isEmpty())
                throw DbError(QStringLiteral("За %1 активът %2 %3 има начислени амортизации след въвеждането в "
                                             "експлоатация (%4): сторнирайте ги преди въвеждането.")
                                  .arg(AssetService::monthsText(later.months), q.value(2).toString(),
                                       q.value(3).toString(), AssetService::listText(later.documents)));
        }
    }
};

// Runs while the backend library loads; see PostingRegistry.
[[maybe_unused]] const bool assetPostingRegistered = [] {
    PostingRegistry::instance().add(std::make_unique<AssetPosting>());
    return true;
}();

} // namespace

} // namespace tolmo
