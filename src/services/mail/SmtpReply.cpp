/*
 * Collects a server reply line by line and answers questions about the lines gathered. The code is
 * meaningful only once a line has completed the reply, because only that line is kept whole.
 */
#include "services/mail/SmtpReply.h"

namespace tolmo {

SmtpReply::Step SmtpReply::take(const QByteArray &raw)
{
    m_bytes += raw.size();
    // Checked before the line is stored: with 100 lines held, the next is refused even if it would
    // end the reply.
    if (m_texts.size() >= maxLines || m_bytes > maxBytes)
        return Step::TooLong;
    const QString line = QString::fromUtf8(raw).trimmed();
    m_texts.append(line.mid(4));
    // "250-SIZE" stores "SIZE" and goes on, while a bare "250" completes the reply with an empty
    // text.
    if (line.size() >= 4 && line.at(3) == QLatin1Char('-'))
        return Step::More;
    m_lastLine = line;
    return Step::Complete;
}

int SmtpReply::code() const
{
    // Three digits and nothing else: " -2" or "+25" are no codes, and a
    // signed or padded one must never pass for a success.
    const QString head = m_lastLine.left(3);
    if (head.size() != 3)
        return 0;
    for (const QChar c : head) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    return head.toInt();
}

bool smtpOffersStarttls(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.toUpper().startsWith(QLatin1String("STARTTLS")))
            return true;
    }
    return false;
}

QString smtpAuthLine(const QStringList &lines)
{
    QString found;
    for (const QString &line : lines) {
        const QString upper = line.toUpper();
        if (upper.startsWith(QLatin1String("AUTH")))
            found = upper;
    }
    return found;
}

} // namespace tolmo
