#include "services/assets/AssetLife.h"

#include "data/Database.h"
#include "services/common/Access.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace tolmo {

AssetLife::AssetLife(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QString AssetLife::kindTitle(const QString &kind)
{
    if (kind == QLatin1String("intangible"))
        return QStringLiteral("Нематериален актив");
    if (kind == QLatin1String("construction"))
        return QStringLiteral("Актив в процес на изграждане");
    if (kind == QLatin1String("right_of_use"))
        return QStringLiteral("Актив с право на ползване");
    return QStringLiteral("Материален актив");
}

QString AssetLife::methodTitle(const QString &method)
{
    if (method == QLatin1String("declining"))
        return QStringLiteral("Намаляващ остатък");
    if (method == QLatin1String("units"))
        return QStringLiteral("Според производителността");
    return QStringLiteral("Линеен");
}

QString AssetLife::eventTitle(const QString &kind)
{
    static const QHash<QString, QString> titles{
        {QStringLiteral("improvement"), QStringLiteral("Подобрение")},
        {QStringLiteral("revaluation"), QStringLiteral("Преоценка")},
        {QStringLiteral("impairment"), QStringLiteral("Обезценка")},
        {QStringLiteral("transfer"), QStringLiteral("Преместване")},
        {QStringLiteral("commission"), QStringLiteral("Въвеждане в експлоатация")},
        {QStringLiteral("disposal"), QStringLiteral("Отписване")},
    };
    return titles.value(kind, QStringLiteral("Консервация"));
}

QString AssetLife::disposalTitle(const QString &kind)
{
    if (kind == QLatin1String("sale"))
        return QStringLiteral("продажба");
    if (kind == QLatin1String("scrap"))
        return QStringLiteral("брак");
    if (kind == QLatin1String("loss"))
        return QStringLiteral("липса");
    return QString();
}

QString AssetLife::labelNumber(qint64 id)
{
    return QStringLiteral("%1").arg(id, 6, 10, QLatin1Char('0'));
}

QString AssetLife::taxMonthsTitle()
{
    return QStringLiteral("Данъчни амортизации без документ");
}

QString AssetLife::disposalAccount()
{
    return QStringLiteral("699");
}

QString AssetLife::disposalAccountName()
{
    return QStringLiteral("Балансова стойност на отписани активи");
}

QList<int> interleaved2of5(const QString &text)
{
    // The five elements of each digit, 1 for a wide one (ISO/IEC 16390).
    static const int wide[10][5] = {{0, 0, 1, 1, 0}, {1, 0, 0, 0, 1}, {0, 1, 0, 0, 1}, {1, 1, 0, 0, 0},
                                    {0, 0, 1, 0, 1}, {1, 0, 1, 0, 0}, {0, 1, 1, 0, 0}, {0, 0, 0, 1, 1},
                                    {1, 0, 0, 1, 0}, {0, 1, 0, 1, 0}};
    if (text.isEmpty())
        return {};
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    }
    const QString digits = text.size() % 2 == 1 ? QLatin1Char('0') + text : text;
    QList<int> elements{1, 1, 1, 1};
    elements.reserve(4 + digits.size() * 5 + 3);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int bar = digits.at(i).unicode() - '0';
        const int space = digits.at(i + 1).unicode() - '0';
        for (int e = 0; e < 5; ++e) {
            elements << (wide[bar][e] != 0 ? 3 : 1) << (wide[space][e] != 0 ? 3 : 1);
        }
    }
    elements << 3 << 1 << 1;
    return elements;
}

qint64 AssetLife::insertEvent(const Database &db, const QString &user, qint64 assetId, const QDate &date,
                              const QString &kind, Money amount, const QString &note, const QString &fromText,
                              const QString &toText, qint64 documentId, const QString &priorDate)
{
    // Empty texts go in as '' : the columns take no NULL, which a null
    // QString would bind as.
    const auto stored = [](const QString &text) { return text.simplified().isEmpty() ? QStringLiteral("") : text.simplified(); };
    QSqlQuery q = db.exec(QStringLiteral("INSERT INTO asset_events (asset_id, event_date, kind, amount_cents, note, "
                                         "from_text, to_text, document_id, created_by, prior_date) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {assetId, isoDate(date), kind, amount.cents, stored(note), stored(fromText), stored(toText),
                           documentId > 0 ? QVariant(documentId) : QVariant(), stored(user), stored(priorDate)});
    return q.lastInsertId().toLongLong();
}

QString AssetLife::placeText(const FixedAsset &asset)
{
    QStringList parts;
    for (const QString &part : {asset.objectName, asset.location, asset.custodianName}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(" · "));
}

QList<AssetEvent> AssetLife::events(qint64 assetId, const QDate &from, const QDate &to) const
{
    QString sql = QStringLiteral("SELECT e.id, e.asset_id, f.inventory_no, f.name, e.event_date, e.kind, e.amount_cents, "
                                 "e.note, e.from_text, e.to_text, COALESCE(e.document_id, 0) FROM asset_events e "
                                 "JOIN fixed_assets f ON f.id = e.asset_id WHERE 1 = 1");
    QVariantList values;
    if (assetId > 0) {
        sql += QStringLiteral(" AND e.asset_id = ?");
        values << assetId;
    }
    if (from.isValid()) {
        sql += QStringLiteral(" AND e.event_date >= ?");
        values << isoDate(from);
    }
    if (to.isValid()) {
        sql += QStringLiteral(" AND e.event_date <= ?");
        values << isoDate(to);
    }
    QSqlQuery q = db.exec(sql + QStringLiteral(" ORDER BY e.event_date, e.id"), values);
    QList<AssetEvent> list;
    while (q.next()) {
        AssetEvent e;
        e.id = q.value(0).toLongLong();
        e.assetId = q.value(1).toLongLong();
        e.inventoryNo = q.value(2).toString();
        e.assetName = q.value(3).toString();
        e.date = fromIsoDate(q.value(4).toString());
        e.kind = q.value(5).toString();
        e.amount = Money{q.value(6).toLongLong()};
        e.note = q.value(7).toString();
        e.fromText = q.value(8).toString();
        e.toText = q.value(9).toString();
        e.documentId = q.value(10).toLongLong();
        list.append(e);
    }
    return list;
}

QList<AssetRegisterRow> AssetLife::fullyDepreciated(int year, int month) const
{
    QList<AssetRegisterRow> rows;
    for (const AssetRegisterRow &row : AssetService(db, user).register_(year, month)) {
        if (!row.asset.disposedOn.isValid() && row.asset.kind != QLatin1String("construction")
            && row.accumulated >= row.cost - row.asset.salvage)
            rows.append(row);
    }
    return rows;
}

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
        // the column takes no NULL, which an empty note would bind as
        const QString simplified = note.isEmpty() ? QStringLiteral("") : note.simplified();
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

IdResult AssetLife::markByCode(qint64 countId, const QString &code) const
{
    try {
        const QString typed = code.simplified();
        if (typed.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете или сканирайте номера от етикета."));
        const qint64 byNumber =
            db.scalar(QStringLiteral("SELECT id FROM fixed_assets WHERE inventory_no = ?"), {typed}).toLongLong();
        static const QRegularExpression labelForm(QStringLiteral("^[0-9]{6,18}$"));
        qint64 byLabel = 0;
        if (labelForm.match(typed).hasMatch())
            byLabel = db.scalar(QStringLiteral("SELECT id FROM fixed_assets WHERE id = ?"), {typed.toLongLong()})
                          .toLongLong();
        if (byNumber != 0 && byLabel != 0 && byNumber != byLabel)
            return IdResult::failure(QStringLiteral("Номерът „%1“ е инвентарен номер на един актив и номер на етикета "
                                                    "на друг: въведете инвентарния номер или сканирайте етикета.")
                                         .arg(typed));
        const qint64 assetId = byNumber != 0 ? byNumber : byLabel;
        if (assetId == 0)
            return IdResult::failure(QStringLiteral("Няма актив с номер „%1“.").arg(typed));
        return mark(countId, assetId, true, QString());
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
