#include "services/ledger/AnalyticsService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "data/Document.h"
#include "services/common/Access.h"

#include <QHash>
#include <QMultiHash>
#include <QSqlQuery>

namespace tolmo {

namespace {

const QString dimPrefix = QStringLiteral("dim:");

QString manageRefusal(const Database &db, const QString &user)
{
    return access::denied(db, user, QStringLiteral("nom.manage"));
}

bool hasSpace(const QString &text)
{
    for (const QChar ch : text)
        if (ch.isSpace())
            return true;
    return false;
}

} // namespace

AnalyticsService::AnalyticsService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QStringList AnalyticsService::fixedFeatures()
{
    return {QStringLiteral("partner"), QStringLiteral("quantity"), QStringLiteral("currency"), QStringLiteral("item"),
            QStringLiteral("employee")};
}

QStringList AnalyticsService::allFeatures() const
{
    QStringList keys = fixedFeatures();
    for (const Dimension &d : dimensions(true))
        keys.append(dimPrefix + QString::number(d.id));
    return keys;
}

QList<Dimension> AnalyticsService::dimensions(bool activeOnly) const
{
    QList<Dimension> list;
    QSqlQuery q = db.exec(QStringLiteral("SELECT d.id, d.code, d.name, d.active, "
                                         "(SELECT COUNT(*) FROM dimension_values v WHERE v.dimension_id = d.id) "
                                         "FROM dimensions d WHERE ? = 0 OR d.active = 1 ORDER BY d.sort, d.code"),
                          {activeOnly ? 1 : 0});
    while (q.next())
        list.append(Dimension{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toInt() != 0, q.value(4).toInt()});
    return list;
}

qint64 AnalyticsService::dimensionOf(const QString &key)
{
    if (!key.startsWith(dimPrefix))
        return 0;
    bool ok = false;
    const qint64 id = key.mid(dimPrefix.size()).toLongLong(&ok);
    return ok ? id : 0;
}

QString AnalyticsService::featureName(const QString &key) const
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("partner"), QStringLiteral("Контрагент")},
        {QStringLiteral("quantity"), QStringLiteral("Количество")},
        {QStringLiteral("currency"), QStringLiteral("Валута")},
        {QStringLiteral("item"), QStringLiteral("Стока")},
        {QStringLiteral("employee"), QStringLiteral("Служител")},
    };
    const auto fixed = names.constFind(key);
    if (fixed != names.constEnd())
        return *fixed;
    const qint64 dimension = dimensionOf(key);
    if (dimension == 0)
        return key;
    return db.scalar(QStringLiteral("SELECT name FROM dimensions WHERE id = ?"), {dimension}).toString();
}

QList<AccountFeature> AnalyticsService::accountFeatures(const QString &accountCode) const
{
    QList<AccountFeature> list;
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT feature, required FROM account_features WHERE account_code = ? ORDER BY feature"),
        {accountCode});
    while (q.next())
        list.append(AccountFeature{q.value(0).toString(), q.value(1).toInt() != 0});
    return list;
}

QSet<QString> AnalyticsService::featuresOf(const QString &accountCode) const
{
    QSet<QString> keys;
    for (const AccountFeature &f : accountFeatures(accountCode))
        keys.insert(f.feature);
    return keys;
}

IdResult AnalyticsService::setAccountFeatures(const QString &accountCode, const QMap<QString, int> &modes) const
{
    try {
        const QString refusal = manageRefusal(db, user);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QVariant kind = db.scalar(QStringLiteral("SELECT kind FROM accounts WHERE code = ?"), {accountCode});
        if (!kind.isValid() || kind.toString() == QLatin1String("group"))
            return IdResult::failure(QStringLiteral("Аналитични признаци се задават на сметка, по която се осчетоводява."));
        const QStringList known = allFeatures();
        Transaction tx(db);
        bool changed = false;
        for (auto it = modes.constBegin(); it != modes.constEnd(); ++it) {
            if (!known.contains(it.key()))
                return IdResult::failure(QStringLiteral("Непознат аналитичен признак."));
            const QVariant stored =
                db.scalar(QStringLiteral("SELECT required FROM account_features WHERE account_code = ? AND feature = ?"),
                          {accountCode, it.key()});
            const int current = stored.isValid() ? stored.toInt() + 1 : NotKept;
            const int wanted = it.value();
            if (current == wanted)
                continue;
            if (wanted != NotKept)
                db.exec(QStringLiteral("INSERT INTO account_features (account_code, feature, required) VALUES (?, ?, ?) "
                                       "ON CONFLICT (account_code, feature) DO UPDATE SET required = excluded.required"),
                        {accountCode, it.key(), wanted == Required ? 1 : 0});
            else
                db.exec(QStringLiteral("DELETE FROM account_features WHERE account_code = ? AND feature = ?"),
                        {accountCode, it.key()});
            changed = true;
        }
        if (changed)
            writeAudit(db, user, QStringLiteral("Променени аналитични признаци на сметка %1").arg(accountCode),
                       QStringLiteral("account"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

void AnalyticsService::seedFromDescription(const Database &db, const QString &accountCode, const QString &analytics)
{
    // The texts are compared exactly: they come from the fixed list of the
    // account form, so a near miss is some other analytics, not a typo.
    QStringList features;
    if (analytics == QStringLiteral("по служители"))
        features = {QStringLiteral("employee")};
    else if (analytics == QStringLiteral("по стоки, количествено"))
        features = {QStringLiteral("item"), QStringLiteral("quantity")};
    else if (analytics == QStringLiteral("по контрагенти"))
        features = {QStringLiteral("partner")};
    for (const QString &feature : features)
        keptExec(db, QStringLiteral("INSERT OR IGNORE INTO account_features (account_code, feature) VALUES (?, ?)"),
                 {accountCode, feature});
}

QList<DimensionValue> AnalyticsService::values(qint64 dimensionId, bool activeOnly) const
{
    QList<DimensionValue> list;
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, dimension_id, code, name, active FROM dimension_values "
                                         "WHERE dimension_id = ? AND (? = 0 OR active = 1) ORDER BY code"),
                          {dimensionId, activeOnly ? 1 : 0});
    while (q.next())
        list.append(DimensionValue{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                                   q.value(3).toString(), q.value(4).toInt() != 0});
    return list;
}

IdResult AnalyticsService::saveDimension(qint64 id, const QString &code, const QString &name, bool active) const
{
    try {
        const QString refusal = manageRefusal(db, user);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString c = code.simplified();
        const QString n = name.simplified();
        if (c.isEmpty() || c.size() > 12 || hasSpace(c))
            return IdResult::failure(QStringLiteral("Кодът на признака е до 12 знака без интервали."));
        if (n.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете наименование на признака."));
        // A dimension removed since the form opened: an update would change
        // nothing and still report the save.
        if (id > 0 && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM dimensions WHERE id = ?)"), {id}).toBool())
            return IdResult::failure(QStringLiteral("Няма такъв аналитичен признак."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM dimensions WHERE code = ? AND id <> ?)"), {c, id})
                .toBool())
            return IdResult::failure(QStringLiteral("Вече има признак с код %1.").arg(c));
        Transaction tx(db);
        qint64 savedId = id;
        QString verb;
        if (id <= 0) {
            QSqlQuery q = db.exec(QStringLiteral("INSERT INTO dimensions (code, name, active, sort) "
                                                 "VALUES (?, ?, ?, (SELECT COALESCE(MAX(sort), 0) + 10 FROM dimensions))"),
                                  {c, n, active ? 1 : 0});
            savedId = q.lastInsertId().toLongLong();
            verb = QStringLiteral("Добавен");
        } else {
            db.exec(QStringLiteral("UPDATE dimensions SET code = ?, name = ?, active = ? WHERE id = ?"),
                    {c, n, active ? 1 : 0, id});
            verb = QStringLiteral("Променен");
        }
        writeAudit(db, user, QStringLiteral("%1 аналитичен признак „%2“").arg(verb, n), QStringLiteral("dimension"),
                   savedId);
        tx.commit();
        return IdResult::success(savedId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult AnalyticsService::saveValue(qint64 id, qint64 dimensionId, const QString &code, const QString &name,
                                     bool active) const
{
    try {
        const QString refusal = manageRefusal(db, user);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString c = code.simplified();
        const QString n = name.simplified();
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM dimensions WHERE id = ?)"), {dimensionId}).toBool())
            return IdResult::failure(QStringLiteral("Няма такъв аналитичен признак."));
        if (id >= 1
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM dimension_values WHERE id = ? AND dimension_id = ?)"),
                          {id, dimensionId})
                    .toBool())
            return IdResult::failure(QStringLiteral("Няма такава стойност на признака."));
        if (c.isEmpty() || c.size() > 20)
            return IdResult::failure(QStringLiteral("Кодът на стойността е до 20 знака."));
        if (n.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете наименование."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM dimension_values "
                                     "WHERE dimension_id = ? AND code = ? AND id <> ?)"),
                      {dimensionId, c, id})
                .toBool())
            return IdResult::failure(QStringLiteral("Вече има стойност с код %1.").arg(c));
        Transaction tx(db);
        qint64 savedId = id;
        QString verb;
        if (id < 1) {
            QSqlQuery q = db.exec(
                QStringLiteral("INSERT INTO dimension_values (dimension_id, code, name, active) VALUES (?, ?, ?, ?)"),
                {dimensionId, c, n, active ? 1 : 0});
            savedId = q.lastInsertId().toLongLong();
            verb = QStringLiteral("Добавена");
        } else {
            db.exec(QStringLiteral("UPDATE dimension_values SET code = ?, name = ?, active = ? "
                                   "WHERE id = ? AND dimension_id = ?"),
                    {c, n, active ? 1 : 0, id, dimensionId});
            verb = QStringLiteral("Променена");
        }
        writeAudit(db, user,
                   QStringLiteral("%1 стойност „%2“ на признак „%3“")
                       .arg(verb, n, featureName(dimPrefix + QString::number(dimensionId))),
                   QStringLiteral("dimension_value"), savedId);
        tx.commit();
        return IdResult::success(savedId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult AnalyticsService::removeValue(qint64 valueId) const
{
    try {
        const QString refusal = manageRefusal(db, user);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM entry_dims WHERE value_id = ?)"), {valueId}).toBool())
            return IdResult::failure(QStringLiteral("Стойността е използвана в статии. Направете я неактивна."));
        const QString name =
            db.scalar(QStringLiteral("SELECT name FROM dimension_values WHERE id = ?"), {valueId}).toString();
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM dimension_values WHERE id = ?"), {valueId});
        writeAudit(db, user, QStringLiteral("Изтрита стойност „%1“ на аналитичен признак").arg(name),
                   QStringLiteral("dimension_value"), valueId);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

void AnalyticsService::apply(QList<EntryLine> &lines, const EntryLine &header) const
{
    if (header.quantity.value == 0 && header.currency.isEmpty() && header.itemId <= 0 && header.employeeId <= 0 &&
        header.dims.empty())
        return;
    QHash<QString, QSet<QString>> cache;
    // Copies, not references: a later insert may move the hash's entries.
    const auto features = [&](const QString &code) {
        auto it = cache.constFind(code);
        if (it != cache.constEnd())
            return *it;
        return *cache.insert(code, featuresOf(code));
    };
    for (EntryLine &line : lines) {
        QSet<QString> kept = features(line.debit);
        kept.unite(features(line.credit));
        if (kept.contains(QStringLiteral("quantity")) && line.quantity.value == 0 && header.quantity.value != 0) {
            line.quantity = header.quantity;
            line.unit = header.unit;
        }
        if (kept.contains(QStringLiteral("item")) && line.itemId == 0)
            line.itemId = header.itemId;
        if (kept.contains(QStringLiteral("employee")) && line.employeeId == 0)
            line.employeeId = header.employeeId;
        if (kept.contains(QStringLiteral("currency")) && line.currency.isEmpty() && !header.currency.isEmpty()) {
            line.currency = header.currency;
            line.fxRate = header.fxRate;
            // The amount in currency typed once for the document belongs to
            // its only line; several lines each convert their own euro amount.
            line.fxAmount = lines.size() == 1 && header.fxAmount.cents != 0 ? header.fxAmount
                                                                          : line.amount * header.fxRate;
        }
        for (const auto &[dimension, value] : header.dims)
            if (kept.contains(dimPrefix + QString::number(dimension)) && line.dims.find(dimension) == line.dims.end())
                line.dims.emplace(dimension, value);
    }
}

QString AnalyticsService::missing(const Document &document) const
{
    if (document.typeCode == QStringLiteral("ПС") || document.typeCode == QStringLiteral("СТ"))
        return QString();
    QMultiHash<QString, QString> required;
    {
        QSqlQuery &q = keptStatement(db, QStringLiteral("SELECT account_code, feature FROM account_features WHERE required = 1"))
                           .run({});
        while (q.next())
            required.insert(q.value(0).toString(), q.value(1).toString());
        q.finish();
    }
    if (required.isEmpty())
        return QString();
    static const QHash<QString, QString> words = {
        {QStringLiteral("partner"), QStringLiteral("контрагент")},
        {QStringLiteral("quantity"), QStringLiteral("количество")},
        {QStringLiteral("currency"), QStringLiteral("валута и курс")},
        {QStringLiteral("item"), QStringLiteral("стока")},
        {QStringLiteral("employee"), QStringLiteral("служител")},
    };
    const auto satisfied = [&document](const EntryLine &line, const QString &feature) {
        if (feature == QLatin1String("partner"))
            return line.partnerId > 0 || document.partnerId > 0;
        if (feature == QLatin1String("quantity"))
            return line.quantity.value != 0;
        if (feature == QLatin1String("currency"))
            return !line.currency.isEmpty() && line.fxRate.value != 0;
        if (feature == QLatin1String("item"))
            return line.itemId > 0;
        if (feature == QLatin1String("employee"))
            return line.employeeId > 0;
        return line.dims.find(dimensionOf(feature)) != line.dims.end();
    };
    for (const EntryLine &line : document.lines) {
        for (const QString &account : {line.debit, line.credit}) {
            for (auto it = required.constFind(account); it != required.constEnd() && it.key() == account; ++it) {
                if (satisfied(line, it.value()))
                    continue;
                const QString word = words.value(it.value(), QStringLiteral("„%1“").arg(featureName(it.value())));
                return QStringLiteral("Сметка %1 изисква %2 във всяка статия. Попълнете го в „Аналитичност“ на документа.")
                    .arg(account, word);
            }
        }
    }
    return QString();
}

} // namespace tolmo
