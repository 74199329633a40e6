// Counts of the fixed assets: what the register expects at a date against
// what is found on the spot.
#include "services/assets/AssetLife.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

// Opens, lists and closes counts of fixed assets, each a row in asset_counts with one row in
// asset_count_lines for every asset taken into it. Starting a count fixes its set of assets, and
// the totals are recounted from those lines on each read, while names, places and book values come
// from the asset register. The writing methods check the right fa.enter first, put their changes
// and the audit entry in one transaction and turn a DbError into a failed result; the reading ones
// let it reach the caller.
const char assetCountSelect[] =
    "SELECT c.id, c.count_date, COALESCE(c.object_id, 0), COALESCE(o.name, ''), COALESCE(c.custodian_id, 0), "
    "COALESCE(e.name, ''), c.note, c.closed, "
    "(SELECT COUNT(*) FROM asset_count_lines l WHERE l.count_id = c.id AND l.expected = 1), "
    "(SELECT COUNT(*) FROM asset_count_lines l WHERE l.count_id = c.id AND l.found = 1) "
    "FROM asset_counts c LEFT JOIN objects o ON o.id = c.object_id LEFT JOIN employee_persons e ON e.id = c.custodian_id";

// Reads the columns by position, so the order here must follow assetCountSelect: a column added in
// the middle shifts all those after it. A count without an object or custodian arrives with id 0
// and an empty name.
AssetCount assetCountOf(const QSqlQuery &q)
{
    AssetCount c;
    c.id = q.value(0).toLongLong();
    c.date = fromIsoDate(q.value(1).toString());
    c.objectId = q.value(2).toLongLong();
    c.objectName = q.value(3).toString();
    c.custodianId = q.value(4).toLongLong();
    c.custodianName = q.value(5).toString();
    c.note = q.value(6).toString();
    c.closed = q.value(7).toInt() != 0;
    c.expected = q.value(8).toInt();
    c.found = q.value(9).toInt();
    return c;
}

// Skips empty parts so that no stray separator appears: object "A" and location "B" give "A · B",
// location "B" alone gives "B".
QString assetCountPlace(const FixedAsset &a)
{
    QStringList parts;
    for (const QString &part : {a.objectName, a.location}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace

QList<AssetCount> AssetLife::counts() const
{
    // The id settles the order of counts with the same date, the higher one first.
    QSqlQuery q = db.exec(QString::fromLatin1(assetCountSelect) + QStringLiteral(" ORDER BY c.count_date DESC, c.id DESC"));
    QList<AssetCount> list;
    while (q.next())
        list.append(assetCountOf(q));
    return list;
}

std::optional<AssetCount> AssetLife::count(qint64 countId) const
{
    QSqlQuery q = db.exec(QString::fromLatin1(assetCountSelect) + QStringLiteral(" WHERE c.id = ?"), {countId});
    if (!q.next())
        return std::nullopt;
    return assetCountOf(q);
}

// An objectId or custodianId of zero or less sets no limit; when both are given, an asset must
// match both.
IdResult AssetLife::startCount(const QDate &date, qint64 objectId, qint64 custodianId, const QString &note) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fa.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!date.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата на инвентаризацията."));
        QList<qint64> taken;
        for (const FixedAsset &a : AssetService(db, user).assets()) {
            // An asset disposed of on the day of the count is no longer expected: for a count on
            // 31 December, a disposal on 31 December leaves it out, one on 1 January keeps it in.
            if (a.disposedOn.isValid() && a.disposedOn <= date)
                continue;
            if (objectId > 0 && a.objectId != objectId)
                continue;
            if (custodianId > 0 && a.custodianId != custodianId)
                continue;
            taken.append(a.id);
        }
        // Checked before the transaction opens, so a count without lines is never stored.
        if (taken.isEmpty())
            return IdResult::failure(QStringLiteral("Няма активи за този обект или отговорно лице."));
        const QString simplified = note.simplified();
        Transaction tx(db);
        // No object or custodian is stored as NULL, which the select turns back into 0. Note and
        // user get a non-null empty string instead, because Qt binds a null QString as NULL.
        QSqlQuery q = db.exec(QStringLiteral("INSERT INTO asset_counts (count_date, object_id, custodian_id, note, "
                                             "created_by) VALUES (?, ?, ?, ?, ?)"),
                              {isoDate(date), objectId > 0 ? QVariant(objectId) : QVariant(),
                               custodianId > 0 ? QVariant(custodianId) : QVariant(),
                               simplified.isEmpty() ? QStringLiteral("") : simplified,
                               user.isEmpty() ? QStringLiteral("") : user});
        const qint64 id = q.lastInsertId().toLongLong();
        // Every line starts as expected and not found, so a count of 12 assets first shows 12
        // expected and 0 found.
        for (qint64 asset : taken)
            db.exec(QStringLiteral("INSERT INTO asset_count_lines (count_id, asset_id, expected, found) "
                                   "VALUES (?, ?, 1, 0)"),
                    {id, asset});
        writeAudit(db, user, QStringLiteral("Започната инвентаризация на активите (%1 актива)").arg(taken.size()),
                   QStringLiteral("asset_count"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<AssetCountLine> AssetLife::countLines(qint64 countId) const
{
    const std::optional<AssetCount> c = count(countId);
    if (!c)
        return {};
    // The register is read once, for the month of the count's date, and keyed by asset id, so the
    // lines need no query each.
    QHash<qint64, AssetRegisterRow> rows;
    for (const AssetRegisterRow &row : AssetService(db, user).register_(c->date.year(), c->date.month()))
        rows.insert(row.asset.id, row);
    QSqlQuery q = db.exec(QStringLiteral("SELECT l.asset_id, l.expected, l.found, l.note FROM asset_count_lines l "
                                         "JOIN fixed_assets f ON f.id = l.asset_id WHERE l.count_id = ? "
                                         "ORDER BY f.inventory_no"),
                          {countId});
    QList<AssetCountLine> lines;
    while (q.next()) {
        AssetCountLine line;
        line.assetId = q.value(0).toLongLong();
        line.expected = q.value(1).toInt() != 0;
        line.found = q.value(2).toInt() != 0;
        line.note = q.value(3).toString();
        // An asset absent from that month's register still gets its line, with only the id, the
        // marks and the note filled in.
        const auto row = rows.constFind(line.assetId);
        if (row != rows.constEnd()) {
            line.inventoryNo = row->asset.inventoryNo;
            line.name = row->asset.name;
            line.place = assetCountPlace(row->asset);
            line.custodian = row->asset.custodianName;
            // Cost 1000.00 with 350.00 accumulated gives 650.00.
            line.bookValue = row->cost - row->accumulated;
        }
        lines.append(line);
    }
    return lines;
}

IdResult AssetLife::closeCount(qint64 countId) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fa.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // An UPDATE that matches no row raises no error, so without this check an unknown id would
        // be reported as closed and audited.
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM asset_counts WHERE id = ?)"), {countId}).toBool())
            return IdResult::failure(QStringLiteral("Инвентаризацията не съществува."));
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE asset_counts SET closed = 1 WHERE id = ?"), {countId});
        writeAudit(db, user, QStringLiteral("Приключена инвентаризация на активите"), QStringLiteral("asset_count"),
                   countId);
        tx.commit();
        return IdResult::success(countId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
