#include "services/assets/AssetLife.h"

#include "data/Database.h"
#include "services/common/Access.h"

#include <QSqlQuery>

namespace tolmo {

AssetLife::AssetLife(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

IdResult AssetLife::mark(qint64 countId, qint64 assetId, bool found, const QString &note) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fa.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery count = db.exec(QStringLiteral("SELECT closed FROM asset_counts WHERE id = ?"), {countId});
        if (!count.next())
            return IdResult::failure(QStringLiteral("Инвентаризацията не съществува."));
        if (count.value(0).toInt() != 0)
            return IdResult::failure(QStringLiteral("Инвентаризацията е приключена."));
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM fixed_assets WHERE id = ?)"), {assetId}).toBool())
            return IdResult::failure(QStringLiteral("Активът не съществува."));
        const QString simplified = note.simplified();
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO asset_count_lines (count_id, asset_id, expected, found, note) "
                               "VALUES (?, ?, 0, ?, ?) ON CONFLICT (count_id, asset_id) DO UPDATE SET "
                               "found = excluded.found, "
                               "note = CASE WHEN excluded.note = '' THEN note ELSE excluded.note END"),
                {countId, assetId, found ? 1 : 0, simplified});
        db.exec(QStringLiteral("DELETE FROM asset_count_lines WHERE count_id = ? AND asset_id = ? "
                               "AND expected = 0 AND found = 0"),
                {countId, assetId});
        tx.commit();
        return IdResult::success(assetId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
