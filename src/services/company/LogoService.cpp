#include "services/company/LogoService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QSqlQuery>

namespace tolmo {

namespace {

// The type is told by the file's own signature, never by its name: a file
// renamed to .png is still refused.
QString imageType(const QByteArray &bytes)
{
    static const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A");
    static const QByteArray jpeg = QByteArray::fromHex("FFD8FF");
    if (bytes.startsWith(png))
        return QStringLiteral("image/png");
    if (bytes.startsWith(jpeg))
        return QStringLiteral("image/jpeg");
    return {};
}

} // namespace

LogoService::LogoService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

CompanyLogo LogoService::logo() const
{
    CompanyLogo result;
    QSqlQuery q = db.exec(QStringLiteral("SELECT data, mime FROM company_files WHERE key = 'logo'"));
    if (q.next()) {
        result.data = q.value(0).toByteArray();
        result.mime = q.value(1).toString();
    }
    return result;
}

IdResult LogoService::set(const QByteArray &bytes) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.company"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString mime = imageType(bytes);
        if (!bytes.isEmpty() && mime.isEmpty())
            return IdResult::failure(QStringLiteral("Логото трябва да е PNG или JPEG файл."));
        if (bytes.size() > maxBytes)
            return IdResult::failure(QStringLiteral("Логото е по-голямо от 512 KB. Намалете изображението."));

        Transaction tx(db);
        if (!bytes.isEmpty()) {
            db.exec(QStringLiteral("INSERT INTO company_files (key, mime, data) VALUES ('logo', ?, ?) "
                                   "ON CONFLICT (key) DO UPDATE SET mime = excluded.mime, data = excluded.data, "
                                   "updated_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')"),
                    {mime, bytes});
            writeAudit(db, user,
                       QStringLiteral("Зададено лого на фирмата (%1 KB)").arg((bytes.size() + 1023) / 1024),
                       QStringLiteral("company"), 1);
        } else {
            db.exec(QStringLiteral("DELETE FROM company_files WHERE key = 'logo'"));
            writeAudit(db, user, QStringLiteral("Премахнато лого на фирмата"), QStringLiteral("company"), 1);
        }
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
