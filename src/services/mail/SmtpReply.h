#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tolmo {

// One reply of an SMTP server, taken line by line as it arrives: "250-..."
// lines go on, the line with a space after its code ends the reply. A
// server, or anyone on the path before STARTTLS, may send lines without end:
// a reply longer than any server needs is refused.
class SmtpReply {
public:
    static constexpr int maxLines = 100;
    static constexpr qint64 maxBytes = 65536;

    enum class Step { More, Complete, TooLong };

    // One line as read from the socket, with or without its line end.
    Step take(const QByteArray &line);

    // The reply's code from its last line; 0 when that line has none.
    int code() const;
    // The text of each line after its code and separator.
    const QStringList &texts() const { return m_texts; }
    // The last line whole, for the messages to the user.
    const QString &lastLine() const { return m_lastLine; }

private:
    QStringList m_texts;
    QString m_lastLine;
    qint64 m_bytes = 0;
};

// What an EHLO reply's lines offer: STARTTLS, and the AUTH line in capitals
// (empty when none).
bool smtpOffersStarttls(const QStringList &lines);
QString smtpAuthLine(const QStringList &lines);

} // namespace tolmo
