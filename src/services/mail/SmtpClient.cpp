/*
 * Delivers one message over SMTP, from connecting to QUIT, as a straight run of steps that stops
 * at the first unexpected answer. The connection state is shared by the helpers: a step sets the
 * deadline, and writing and reading then use up what remains of it. A reply code of 0 stands for
 * no usable reply, so comparing with the expected code covers refusals, timeouts and broken
 * connections alike. The order is fixed by the protocol: greeting, EHLO, optional STARTTLS with a
 * second EHLO, login, sender, recipients, message.
 */
#include "services/mail/MailService.h"
#include "services/mail/SmtpReply.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSslSocket>
#include <QSysInfo>
#include <QUuid>

// The client's side of one SMTP dialogue. It blocks the calling thread, so
// every step runs against one deadline: a server that trickles its reply a
// byte at a time cannot hold the window past it.

namespace tolmo {

namespace {

// A reply line longer than this is no SMTP reply.
constexpr qint64 maxLine = 4096;

// State of one dialogue, living on the stack of sendVia(): a return at any step destroys the
// socket and so closes the connection.
struct SmtpConnection {
    QSslSocket socket;
    int timeout = 0;
    QDeadlineTimer deadline;
    QString lastReply;

    // Called without an argument it grants the usual timeout. The deadline is a fixed point in
    // time, so several waits within a step share it.
    void startStep(int milliseconds = -1) { deadline = QDeadlineTimer(milliseconds < 0 ? timeout : milliseconds); }
    // Qt's wait functions take -1 as no limit, so a negative value must not reach them.
    int remaining() const { return int(qMax<qint64>(0, deadline.remainingTime())); }
    QString reply() const
    {
        return lastReply.isEmpty() ? QStringLiteral("няма отговор в срок") : lastReply;
    }
};

// Reads one whole reply, which may span several lines, and returns its code. It starts no step of
// its own: the caller must have set the deadline. `lines` is filled only when the reply is
// complete.
int readReply(SmtpConnection &c, QStringList *lines = nullptr)
{
    SmtpReply reply;
    for (;;) {
        while (!c.socket.canReadLine()) {
            // Over 4096 bytes waiting without a line end are given up at once instead of being
            // buffered until the deadline.
            if (c.socket.bytesAvailable() > maxLine || c.deadline.hasExpired()
                || !c.socket.waitForReadyRead(c.remaining()))
                return 0;
        }
        switch (reply.take(c.socket.readLine(maxLine))) {
        case SmtpReply::Step::More:
            // Goes on with the outer loop for the next line, whereas the `break` below leaves only
            // the switch and reaches the code that stores the reply.
            continue;
        case SmtpReply::Step::TooLong:
            c.lastReply = QStringLiteral("отговорът е по-дълъг от %1 реда или %2 KB")
                              .arg(SmtpReply::maxLines)
                              .arg(SmtpReply::maxBytes / 1024);
            return 0;
        case SmtpReply::Step::Complete:
            break;
        }
        c.lastReply = reply.lastLine();
        if (lines)
            *lines = reply.texts();
        return reply.code();
    }
}

bool writeAll(SmtpConnection &c, const QByteArray &bytes)
{
    if (c.socket.write(bytes) != bytes.size())
        return false;
    // write() may only place the bytes in Qt's buffer, and without an event loop running here the
    // waits are what push them out.
    while (c.socket.bytesToWrite() > 0) {
        if (c.deadline.hasExpired() || !c.socket.waitForBytesWritten(c.remaining()))
            return false;
    }
    return true;
}

// Takes the command without its line end. Writing and waiting for the reply share one fresh
// deadline.
int sendCommand(SmtpConnection &c, const QByteArray &command, QStringList *lines = nullptr)
{
    c.startStep();
    if (!writeAll(c, command + "\r\n"))
        return 0;
    return readReply(c, lines);
}

// A line holding a single dot ends the message in SMTP, so each line starting with a dot gets a
// second one, which the server removes: "a\r\n.b" becomes "a\r\n..b". The first line has no line
// end before it and needs its own check.
QByteArray dotStuffed(QByteArray data)
{
    data.replace("\r\n.", "\r\n..");
    if (data.startsWith('.'))
        data.prepend('.');
    return data;
}

IdResult fail(const QString &message)
{
    return IdResult::failure(message);
}

} // namespace

IdResult MailService::sendVia(const MailSettings &settings, const MailMessage &message, const QString &password,
                              int timeout)
{
    if (message.to.isEmpty())
        return fail(QStringLiteral("Въведете получател."));
    if (settings.host.isEmpty() || settings.from.isEmpty())
        return fail(QStringLiteral("Изходящата поща не е настроена."));
    const QString &security = settings.security;
    // Checked again although saveSettings() does so: this function is static and takes settings
    // from any caller, and settings() returns the stored word unchecked.
    if (security != QLatin1String("none") && security != QLatin1String("starttls")
        && security != QLatin1String("ssl"))
        return fail(QStringLiteral("Изберете защита на връзката."));
    // Addresses go into commands and headers as they are: one that is not an
    // address could carry a line break or a second command.
    if (!isMailAddress(settings.from))
        return fail(QStringLiteral("Адресът на подателя „%1“ не е валиден.").arg(settings.from));
    for (const QString &address : message.to) {
        if (!isMailAddress(address))
            return fail(QStringLiteral("Адресът „%1“ не е валиден.").arg(address));
    }
    if (settings.port < 1 || settings.port > 65535)
        return fail(QStringLiteral("Портът е от 1 до 65535 (обикновено 587 или 465)."));

    SmtpConnection c;
    c.timeout = timeout;
    // The range check above keeps this conversion from cutting the number: 65535 is the largest
    // that fits.
    const auto port = quint16(settings.port);
    c.startStep();
    // With "ssl" encryption starts before any SMTP text. The other two modes connect in the clear,
    // and "starttls" upgrades the connection further down.
    if (security == QLatin1String("ssl")) {
        c.socket.connectToHostEncrypted(settings.host, port);
        if (!c.socket.waitForEncrypted(c.remaining()))
            return fail(QStringLiteral("Няма защитена връзка с %1:%2: %3")
                            .arg(settings.host)
                            .arg(settings.port)
                            .arg(c.socket.errorString()));
    } else {
        c.socket.connectToHost(settings.host, port);
        if (!c.socket.waitForConnected(c.remaining()))
            return fail(QStringLiteral("Няма връзка с %1:%2: %3")
                            .arg(settings.host)
                            .arg(settings.port)
                            .arg(c.socket.errorString()));
    }
    // Judged by the address actually connected to, not by the configured name.
    const bool loopback = c.socket.peerAddress().isLoopback();
    // Without encryption the message and any password cross the network in
    // the clear: only a server on this computer may be spoken to that way.
    if (security == QLatin1String("none") && !loopback)
        return fail(QStringLiteral("Нешифрована връзка се допуска само до сървър на този компютър. "
                                   "Изберете STARTTLS или SSL/TLS в настройките на пощата."));

    // The server speaks first, so a reply is awaited here without a command.
    c.startStep();
    if (readReply(c) != 220)
        return fail(QStringLiteral("Сървърът не отговори като пощенски сървър: %1").arg(c.reply()));

    QString hostName = QSysInfo::machineHostName();
    if (hostName.isEmpty())
        hostName = QStringLiteral("localhost");
    const QByteArray ehlo = "EHLO " + hostName.toLatin1();
    QStringList lines;
    if (sendCommand(c, ehlo, &lines) != 250)
        return fail(QStringLiteral("Сървърът отказа поздрава: %1").arg(c.reply()));

    if (security == QLatin1String("starttls")) {
        if (!smtpOffersStarttls(lines))
            return fail(QStringLiteral("Сървърът не предлага STARTTLS. Изберете „SSL/TLS“ (обикновено порт 465) "
                                       "в настройките на пощата."));
        if (sendCommand(c, "STARTTLS") != 220)
            return fail(QStringLiteral("Сървърът отказа STARTTLS: %1").arg(c.reply()));
        // Bytes sent before the handshake would be read later as if they came
        // over the secure channel.
        if (c.socket.bytesAvailable() > 0)
            return fail(QStringLiteral("Сървърът изпрати данни преди защитената връзка. Писмото не е изпратено."));
        c.startStep();
        c.socket.startClientEncryption();
        // The handshake checks the server's certificate by Qt's defaults. No error is ignored
        // here, so a certificate that fails the check ends the dialogue before login.
        if (!c.socket.waitForEncrypted(c.remaining()))
            return fail(QStringLiteral("Защитената връзка не се установи: %1").arg(c.socket.errorString()));
        // What the server offered in the clear may have been changed on the
        // way: only the answer over the secure channel counts.
        lines.clear();
        if (sendCommand(c, ehlo, &lines) != 250)
            return fail(QStringLiteral("Сървърът отказа поздрава след STARTTLS: %1").arg(c.reply()));
    }

    if (!settings.user.isEmpty()) {
        if (!c.socket.isEncrypted() && !loopback)
            return fail(QStringLiteral("Връзката не е шифрована и паролата няма да бъде изпратена. Изберете "
                                       "STARTTLS или SSL/TLS в настройките на пощата."));
        const QString auth = smtpAuthLine(lines);
        int code = 0;
        // PLAIN is preferred when both are offered, and is also tried when the server announces no
        // AUTH line.
        if (auth.contains(QLatin1String("PLAIN")) || auth.isEmpty()) {
            // The token is a zero byte, the user, a zero byte and the password: a user of 3 bytes
            // and a password of 4 make 9 bytes, or 12 characters in Base64. The encoding also
            // keeps line breaks out of the command.
            const QByteArray token = '\0' + settings.user.toUtf8() + '\0' + password.toUtf8();
            code = sendCommand(c, "AUTH PLAIN " + token.toBase64());
        } else if (auth.contains(QLatin1String("LOGIN"))) {
            code = sendCommand(c, "AUTH LOGIN");
            // LOGIN asks for the user and then the password, each with 334. Any other code skips
            // the rest and fails the check for 235 below.
            if (code == 334)
                code = sendCommand(c, settings.user.toUtf8().toBase64());
            if (code == 334)
                code = sendCommand(c, password.toUtf8().toBase64());
        } else {
            return fail(QStringLiteral("Сървърът иска начин на вход, който програмата не поддържа: %1").arg(auth));
        }
        if (code != 235)
            return fail(QStringLiteral("Входът в пощенския сървър е отказан. Проверете потребителя и паролата. (%1)")
                            .arg(c.reply()));
    }

    if (sendCommand(c, "MAIL FROM:<" + settings.from.toLatin1() + '>') != 250)
        return fail(QStringLiteral("Сървърът не приема подателя %1: %2").arg(settings.from, c.reply()));
    // One refused recipient stops the send before DATA, so the others get nothing either. 251 also
    // accepts: the server will forward the message.
    for (const QString &address : message.to) {
        const int code = sendCommand(c, "RCPT TO:<" + address.toLatin1() + '>');
        if (code != 250 && code != 251)
            return fail(QStringLiteral("Сървърът не приема получателя %1: %2").arg(address, c.reply()));
    }
    if (sendCommand(c, "DATA") != 354)
        return fail(QStringLiteral("Сървърът не приема писмото: %1").arg(c.reply()));

    const QString domain = settings.from.mid(settings.from.indexOf(QLatin1Char('@')) + 1);
    const QString messageId =
        QStringLiteral("<%1@%2>").arg(QUuid::createUuid().toString(QUuid::WithoutBraces), domain);
    const QByteArray data = dotStuffed(mailMime(settings, message, QDateTime::currentDateTime(), messageId));
    // The message's own step grows with its size: a large attachment on a
    // slow line still has about 64 KB a second.
    c.startStep(timeout + int(qMin<qint64>(data.size() / 64, 600000)));
    // No reply is read here: the server answers only after the closing dot.
    if (!writeAll(c, data))
        return fail(QStringLiteral("Писмото не беше прието: %1").arg(c.reply()));
    // The dot ends the message only on a line of its own, so the data before it must end with CR
    // LF.
    if (sendCommand(c, ".") != 250)
        return fail(QStringLiteral("Писмото не беше прието: %1").arg(c.reply()));
    // The message is already accepted, so the outcome of QUIT is ignored and cannot turn the
    // delivery into a failure.
    sendCommand(c, "QUIT");
    c.socket.disconnectFromHost();
    return IdResult::success();
}

} // namespace tolmo
