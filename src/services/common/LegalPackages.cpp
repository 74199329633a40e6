#include "LegalPackages.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSqlQuery>

namespace tolmo {

namespace {

const QString formatTag = QStringLiteral("bmk-legal-params");
const QString statusNew = QStringLiteral("new");
const QString statusChanged = QStringLiteral("changed");

// A member that is missing or not a JSON string counts as an empty text.
QString text(const QJsonObject &object, const QString &name)
{
    return object.value(name).toString();
}

bool sameValue(const QString &stored, const QString &incoming)
{
    if (stored == incoming)
        return true;
    const std::optional<Decimal> a = Decimal::parse(stored);
    const std::optional<Decimal> b = Decimal::parse(incoming);
    return a && b && *a == *b;
}

} // namespace

int LegalPackage::pending() const
{
    int count = 0;
    for (const LegalPackageRow &row : rows) {
        if (row.status == statusNew || row.status == statusChanged)
            ++count;
    }
    return count;
}

LegalPackage LegalParamService::preview(const QByteArray &bytes) const
{
    LegalPackage package;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonObject top = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || text(top, QStringLiteral("format")) != formatTag) {
        package.error = QStringLiteral("Файлът не е пакет със законови параметри на Brinmark.");
        return package;
    }

    package.version = text(top, QStringLiteral("version"));
    package.issued = fromIsoDate(text(top, QStringLiteral("issued_on")));
    package.note = text(top, QStringLiteral("note"));
    package.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    if (package.version.isEmpty() || !package.issued.isValid()) {
        package.error = QStringLiteral("Пакетът няма версия или дата на издаване.");
        return package;
    }
    package.applied = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM legal_packages WHERE version = ?)"),
                                {package.version})
                          .toBool();

    QHash<QString, QString> kinds;
    for (const LegalParamDef &definition : defs())
        kinds.insert(definition.key, definition.kind);

    // Two different values for one key and date: whichever apply wrote last
    // would win, and the package could never be seen as applied.
    QHash<QString, QString> seen;
    const QJsonArray params = top.value(QStringLiteral("params")).toArray();
    for (const QJsonValue &element : params) {
        const QJsonObject object = element.toObject();
        LegalPackageRow row;
        row.key = text(object, QStringLiteral("key"));
        row.validFrom = fromIsoDate(text(object, QStringLiteral("valid_from")));
        row.value = text(object, QStringLiteral("value"));
        row.basis = text(object, QStringLiteral("basis"));
        const auto kind = kinds.constFind(row.key);
        if (kind == kinds.cend() || !row.validFrom.isValid() || !problem(*kind, row.value).isEmpty()) {
            package.rows.clear();
            package.error = QStringLiteral("Пакетът съдържа невалиден ред за %1.").arg(row.key);
            return package;
        }
        const QString slot = row.key + QLatin1Char('|') + isoDate(row.validFrom);
        const auto earlier = seen.constFind(slot);
        if (earlier != seen.cend() && !sameValue(*earlier, row.value)) {
            package.rows.clear();
            package.error = QStringLiteral("Пакетът съдържа две различни стойности за %1 от %2.")
                                .arg(row.key, row.validFrom.toString(QStringLiteral("dd.MM.yyyy")));
            return package;
        }
        seen.insert(slot, row.value);

        QSqlQuery stored = db.exec(QStringLiteral("SELECT value, source FROM legal_params WHERE key = ? AND valid_from = ?"),
                                   {row.key, isoDate(row.validFrom)});
        if (!stored.next()) {
            row.status = statusNew;
        } else {
            row.current = stored.value(0).toString();
            if (sameValue(row.current, row.value))
                row.status = QStringLiteral("same");
            else if (stored.value(1).toString() == QStringLiteral("потребител"))
                row.status = QStringLiteral("kept");
            else
                row.status = statusChanged;
        }
        package.rows << row;
    }
    return package;
}

IdResult LegalParamService::apply(const QByteArray &bytes) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // The comparison and the writes share one transaction, so the values
        // written are the ones the preview compared.
        Transaction tx(db);
        const LegalPackage package = preview(bytes);
        if (!package.error.isEmpty())
            return IdResult::failure(package.error);

        const QString source = QStringLiteral("пакет ") + package.version;
        int written = 0;
        for (const LegalPackageRow &row : package.rows) {
            if (row.status != statusNew && row.status != statusChanged)
                continue; // a value entered by hand always survives a package
            legal::detail::store(db, row.key, row.validFrom, row.value, source, row.basis, user);
            ++written;
        }
        db.exec(QStringLiteral("INSERT INTO legal_packages (version, issued_on, applied_by, sha256, note) "
                               "VALUES (?, ?, ?, ?, ?) ON CONFLICT (version) DO UPDATE SET "
                               "applied_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'), "
                               "applied_by = excluded.applied_by, sha256 = excluded.sha256"),
                {package.version, isoDate(package.issued), user, package.sha256,
                 package.note.isNull() ? QStringLiteral("") : package.note});
        writeAudit(db, user,
                   QStringLiteral("Приложен пакет със законови параметри %1: %2 стойности").arg(package.version, QString::number(written)),
                   QStringLiteral("legal_param"));
        tx.commit();
        return IdResult::success(written);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QByteArray LegalParamService::bundledPackage()
{
    QFile file(QStringLiteral(":/legal/params.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace tolmo
