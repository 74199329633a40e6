#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolmo {

// The company's outgoing-mail server. The password is never part of it: it
// travels as an argument of every send and is never stored.
struct MailSettings {
    QString host;                                  // empty: outgoing mail is off
    int port = 587;
    QString security = QStringLiteral("starttls"); // "none", "starttls" or "ssl"
    QString user;                                  // empty: no login
    QString from;
    QString fromName;
};

struct MailAttachment {
    QString name;
    QString mimeType;
    QByteArray data;
};

struct MailMessage {
    QStringList to;
    QString subject;
    QString body;
    QList<MailAttachment> attachments;
};

// The addresses of a typed list (separated by commas, semicolons or white
// space), each once, in the order typed. On the first piece that is not an
// address the result is empty and the piece is stored through `invalid`; a
// text without any piece gives an empty list and leaves `invalid` alone.
QStringList mailAddresses(const QString &text, QString *invalid = nullptr);
// True when the text is exactly one address of that pattern.
bool isMailAddress(const QString &text);

// The whole MIME message with CR LF line ends, ready for the DATA step.
// Header texts other than plain ASCII are written as encoded words; a file
// name also as an RFC 2231 parameter; long header lines are folded.
QByteArray mailMime(const MailSettings &settings, const MailMessage &message, const QDateTime &dateTime,
                    const QString &messageId);

} // namespace tolmo
