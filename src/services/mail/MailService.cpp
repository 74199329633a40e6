/*
 * Keeps the outgoing-mail settings as rows of the settings table and puts an audit entry behind a
 * delivery. Saving goes through an access check, tidying and validation before one transaction
 * writes the rows and the entry together. Sending reads the settings afresh, hands them with the
 * password to the SMTP dialogue, and opens its transaction only after the server has accepted the
 * message. Database errors are caught in both paths and come back as results, while reading the
 * settings alone lets DbError through.
 */
#include "services/mail/MailService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QRegularExpression>

namespace tolmo {

namespace {

// The order is tied to the `values` array in saveSettings(), which pairs the two by index: a key
// added or moved here needs the same change there and in its loop bound.
const char *const keys[] = {"mail.host", "mail.port", "mail.security", "mail.user", "mail.from", "mail.from_name"};

} // namespace

MailService::MailService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

MailSettings MailService::settings() const
{
    const auto value = [this](const char *key) {
        return db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {QString::fromLatin1(key)})
            .toString();
    };
    MailSettings s;
    s.host = value("mail.host").trimmed();
    bool ok = false;
    const int port = value("mail.port").trimmed().toInt(&ok);
    // Text that is no number, zero or a negative falls back to 587. There is no upper limit here:
    // a stored 70000 is returned as it is and refused later by sendVia().
    s.port = ok && port > 0 ? port : 587;
    const QString security = value("mail.security");
    // An empty value keeps the struct's default, "starttls". An unknown word passes through and is
    // refused by sendVia().
    if (!security.isEmpty())
        s.security = security;
    s.user = value("mail.user").trimmed();
    s.from = value("mail.from").trimmed();
    s.fromName = value("mail.from_name").simplified();
    return s;
}

IdResult MailService::saveSettings(const MailSettings &input) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        MailSettings s = input;
        s.host = s.host.trimmed();
        s.user = s.user.trimmed();
        s.from = s.from.trimmed();
        s.fromName = s.fromName.simplified();
        // An empty host switches mail off, so the other fields are then stored without being
        // checked.
        if (!s.host.isEmpty()) {
            static const QRegularExpression hostPattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9.-]+")));
            if (!hostPattern.match(s.host).hasMatch())
                return IdResult::failure(
                    QStringLiteral("Сървърът е име като smtp.example.bg, без http:// и интервали."));
            if (s.port < 1 || s.port > 65535)
                return IdResult::failure(QStringLiteral("Портът е от 1 до 65535 (обикновено 587 или 465)."));
            if (s.security != QLatin1String("starttls") && s.security != QLatin1String("ssl")
                && s.security != QLatin1String("none"))
                return IdResult::failure(QStringLiteral("Изберете защита на връзката."));
            QString invalid;
            const QStringList from = mailAddresses(s.from, &invalid);
            if (from.size() != 1 || !invalid.isEmpty())
                return IdResult::failure(QStringLiteral("Въведете адреса, от който се изпраща пощата."));
        }
        const QString values[] = {s.host, QString::number(s.port), s.security, s.user, s.from, s.fromName};
        // The settings and their audit entry become lasting with the same commit().
        Transaction tx(db);
        for (int i = 0; i < 6; ++i)
            db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                   "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                    {QString::fromLatin1(keys[i]), values[i]});
        writeAudit(db, user,
                   s.host.isEmpty()
                       ? QStringLiteral("Изключена изходяща поща")
                       : QStringLiteral("Изходяща поща: %1:%2, от %3").arg(s.host).arg(s.port).arg(s.from),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult MailService::send(const MailMessage &message, const QString &password, const QString &context,
                           qint64 documentId, QString *warning) const
{
    MailSettings s;
    try {
        s = settings();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
    if (s.host.isEmpty() || s.from.isEmpty())
        return IdResult::failure(
            QStringLiteral("Изходящата поща не е настроена: „Файл › Настройки › Изходяща поща“."));
    // The dialogue can block for long, so no transaction is open around it. The 20000 ms limit
    // each step, not the whole delivery.
    const IdResult delivered = sendVia(s, message, password, 20000);
    if (!delivered.ok())
        return delivered;
    try {
        Transaction tx(db);
        // An empty context leaves out the colon as well. Without a document the entry goes under
        // "mail" with id 0.
        writeAudit(db, user,
                   QStringLiteral("Изпратено по пощата%1 до %2 (%3 прикачени)")
                       .arg(context.isEmpty() ? QString() : QStringLiteral(": ") + context,
                            message.to.join(QStringLiteral(", ")))
                       .arg(message.attachments.size()),
                   documentId > 0 ? QStringLiteral("document") : QStringLiteral("mail"),
                   documentId > 0 ? documentId : 0);
        tx.commit();
    } catch (const DbError &e) {
        // The message is out: reporting a failure would invite a second copy.
        if (warning)
            *warning = QStringLiteral("Писмото е изпратено, но не е вписано в одитния дневник: %1").arg(e.message);
    }
    return IdResult::success();
}

} // namespace tolmo
