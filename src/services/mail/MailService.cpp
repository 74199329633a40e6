#include "services/mail/MailService.h"

#include "data/Database.h"

namespace tolmo {

MailService::MailService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

MailSettings MailService::settings() const
{
    const auto value = [this](const char *key) {
        return db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {QString::fromLatin1(key)})
            .toString()
            .trimmed();
    };
    MailSettings s;
    s.host = value("mail.host");
    bool ok = false;
    const int port = value("mail.port").toInt(&ok);
    s.port = ok && port > 0 ? port : 587;
    const QString security = value("mail.security");
    if (!security.isEmpty())
        s.security = security;
    s.user = value("mail.user");
    s.from = value("mail.from");
    s.fromName = value("mail.from_name");
    return s;
}

} // namespace tolmo
