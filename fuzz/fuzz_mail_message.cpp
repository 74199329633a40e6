// Text a user types into a mail form: recipients, subject, the sender's name
// and a file name. Whatever it holds, the recipients are clean addresses and
// the message's header is plain ASCII in lines of CR LF that no text can
// break open.
#include "services/mail/MailMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString invalid;
    const QStringList addresses = tolmo::mailAddresses(text, &invalid);
    for (const QString &address : addresses) {
        if (!tolmo::isMailAddress(address) || address.contains(QLatin1Char('\n')) || address.contains(QLatin1Char(' ')))
            __builtin_trap();
    }
    if (!addresses.isEmpty() && !invalid.isEmpty())
        __builtin_trap();

    tolmo::MailSettings settings;
    settings.from = QStringLiteral("office@firma.bg");
    settings.fromName = text.simplified();
    tolmo::MailMessage message;
    message.to = addresses.isEmpty() ? QStringList{QStringLiteral("a@firma.bg")} : addresses;
    message.subject = text;
    message.body = text;
    message.attachments = {{text, text, text.toUtf8()}};
    const QByteArray mime = tolmo::mailMime(settings, message, QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()),
                                            QStringLiteral("<fuzz@firma.bg>"));
    // Every line ends in CR LF, every byte is ASCII, no line is too long.
    qsizetype start = 0;
    while (start < mime.size()) {
        const qsizetype end = mime.indexOf('\n', start);
        if (end < 1 || mime.at(end - 1) != '\r' || end - start > 998)
            __builtin_trap();
        for (qsizetype i = start; i < end - 1; ++i) {
            const auto c = static_cast<unsigned char>(mime.at(i));
            if (c >= 0x80 || c == '\r' || c == 0)
                __builtin_trap();
        }
        start = end + 1;
    }
    // Nothing typed makes a header line of its own.
    const QByteArray head = mime.left(mime.indexOf("\r\n\r\n"));
    if (head.contains("\r\nBcc:") || head.count("\r\nSubject:") != 1)
        __builtin_trap();
    return 0;
}
