#include "services/mail/MailMessage.h"

#include <QLocale>
#include <QRegularExpression>

namespace tolmo {

namespace {

const QByteArray crlf("\r\n");

const QRegularExpression &addressPattern()
{
    // Anchored to the very end: "$" also matches before a final line feed,
    // which would then reach RCPT TO.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}")));
    return pattern;
}

bool plainAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}

// Encoded words of at most 42 bytes of UTF-8 each, never splitting a
// character, joined as one folded header value.
QByteArray encodedWords(const QString &text)
{
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            length = 2;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        i += length - 1;
        if (!chunk.isEmpty() && chunk.size() + bytes.size() > 42) {
            words.append(chunk);
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words.append(chunk);
    QByteArray out;
    for (const QByteArray &word : words) {
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + word.toBase64() + "?=";
    }
    return out;
}

// Folds a header of plain ASCII at its blanks so that no line grows past 78
// characters where a blank allows it.
QByteArray folded(const QByteArray &name, const QByteArray &value)
{
    QByteArray out = name;
    qsizetype lineLength = out.size();
    const QList<QByteArray> words = value.split(' ');
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QByteArray &word = words.at(i);
        if (i == 0) {
            out += word;
            lineLength += word.size();
        } else if (lineLength + 1 + word.size() > 78 && lineLength > 1) {
            out += "\r\n " + word;
            lineLength = 1 + word.size();
        } else {
            out += ' ' + word;
            lineLength += 1 + word.size();
        }
    }
    return out + crlf;
}

// RFC 5322 "specials" other than the blank: a display name holding one is
// written as a quoted string.
bool needsQuotes(const QString &name)
{
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    for (const QChar c : name) {
        if (specials.contains(c))
            return true;
    }
    return false;
}

QByteArray quoted(const QString &text)
{
    QByteArray out("\"");
    for (const char c : text.toLatin1()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// A display name is one encoded word: readers disagree on the blank between
// two adjacent ones inside a name (Python's keeps it, others drop it), so a
// split would change the name for some of them. Only a name too long for
// any reader's line is split.
QByteArray displayName(const QString &name)
{
    if (!plainAscii(name)) {
        const QByteArray bytes = name.toUtf8();
        return bytes.size() <= 180 ? "=?UTF-8?B?" + bytes.toBase64() + "?=" : encodedWords(name);
    }
    return needsQuotes(name) ? quoted(name) : name.toLatin1();
}

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        out += encoded.mid(at, 76) + crlf;
    return out;
}

QByteArray percentEncoded(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char byte : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The file name as an RFC 2231 parameter; a long one in numbered sections
// of at most 60 characters, so that no header line runs long.
QByteArray fileNameParameter(const QString &name)
{
    const QByteArray value = percentEncoded(name);
    if (value.size() <= 60)
        return " filename*=UTF-8''" + value + crlf;
    QByteArray out;
    int section = 0;
    for (qsizetype at = 0; at < value.size(); ++section) {
        qsizetype length = qMin<qsizetype>(60, value.size() - at);
        // A percent triplet stays whole.
        if (at + length < value.size()) {
            if (value.at(at + length - 1) == '%')
                length -= 1;
            else if (length >= 2 && value.at(at + length - 2) == '%')
                length -= 2;
        }
        out += " filename*" + QByteArray::number(section) + "*=";
        if (section == 0)
            out += "UTF-8''";
        out += value.mid(at, length);
        at += length;
        out += at < value.size() ? ";" + crlf : crlf;
    }
    return out;
}

QByteArray mediaType(const QString &type)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+")));
    return pattern.match(type).hasMatch() ? type.toLatin1() : QByteArray("application/octet-stream");
}

QByteArray headerDateText(const QDateTime &dateTime)
{
    const QLocale c = QLocale::c();
    QByteArray out = c.toString(dateTime, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1();
    const int offset = dateTime.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    out += offset < 0 ? '-' : '+';
    out += QByteArray::number(minutes / 60).rightJustified(2, '0');
    out += QByteArray::number(minutes % 60).rightJustified(2, '0');
    return out;
}

} // namespace

bool isMailAddress(const QString &text)
{
    return addressPattern().match(text).hasMatch();
}

QStringList mailAddresses(const QString &text, QString *invalid)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    QStringList out;
    for (const QString &piece : text.split(separators, Qt::SkipEmptyParts)) {
        if (!isMailAddress(piece)) {
            if (invalid)
                *invalid = piece;
            return {};
        }
        if (!out.contains(piece, Qt::CaseInsensitive))
            out.append(piece);
    }
    return out;
}

QByteArray mailMime(const MailSettings &settings, const MailMessage &message, const QDateTime &dateTime,
                    const QString &messageId)
{
    QByteArray boundary = messageId.toLatin1().left(24);
    boundary.replace('@', '-');
    boundary.replace("<", "");
    boundary.replace(">", "");
    boundary.prepend("tolmo-");

    QByteArray out;
    out += "Date: " + headerDateText(dateTime) + crlf;
    if (settings.fromName.isEmpty())
        out += "From: <" + settings.from.toLatin1() + '>' + crlf;
    else
        out += "From: " + displayName(settings.fromName) + "\r\n <" + settings.from.toLatin1() + '>' + crlf;
    QByteArray to;
    for (const QString &address : message.to) {
        if (!to.isEmpty())
            to += ",\r\n ";
        to += address.toLatin1();
    }
    out += "To: " + to + crlf;
    if (plainAscii(message.subject))
        out += folded("Subject: ", message.subject.toLatin1());
    else
        out += "Subject: " + encodedWords(message.subject) + crlf;
    out += "Message-ID: " + messageId.toLatin1() + crlf;
    out += "MIME-Version: 1.0" + crlf;
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + '"' + crlf;
    out += crlf;

    out += "--" + boundary + crlf;
    out += "Content-Type: text/plain; charset=UTF-8" + crlf;
    out += "Content-Transfer-Encoding: base64" + crlf;
    out += crlf;
    out += base64Lines(message.body.toUtf8());

    for (const MailAttachment &attachment : message.attachments) {
        const QByteArray name = plainAscii(attachment.name) ? quoted(attachment.name)
                                                            : '"' + encodedWords(attachment.name) + '"';
        out += "--" + boundary + crlf;
        out += "Content-Type: " + mediaType(attachment.mimeType) + ';' + crlf + " name=" + name + crlf;
        out += "Content-Transfer-Encoding: base64" + crlf;
        out += "Content-Disposition: attachment;" + crlf + fileNameParameter(attachment.name);
        out += crlf;
        out += base64Lines(attachment.data);
    }
    out += "--" + boundary + "--" + crlf;
    return out;
}

} // namespace tolmo
