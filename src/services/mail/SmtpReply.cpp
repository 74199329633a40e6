#include "services/mail/SmtpReply.h"

namespace tolmo {

SmtpReply::Step SmtpReply::take(const QByteArray &raw)
{
    m_bytes += raw.size();
    if (m_texts.size() >= maxLines || m_bytes > maxBytes)
        return Step::TooLong;
    const QString line = QString::fromUtf8(raw).trimmed();
    m_texts.append(line.mid(4));
    if (line.size() >= 4 && line.at(3) == QLatin1Char('-'))
        return Step::More;
    m_lastLine = line;
    return Step::Complete;
}

int SmtpReply::code() const
{
    bool ok = false;
    const int value = m_lastLine.left(3).toInt(&ok);
    return ok ? value : 0;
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
