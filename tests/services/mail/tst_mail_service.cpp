// The company's mail settings and the SMTP dialogue, against aiosmtpd on
// loopback (STARTTLS, TLS, LOGIN only) with a certificate authority made for
// the test, and against servers that misbehave.
#include "BrinmarkTest.h"
#include "services/mail/MailService.h"

#include "ChiefFixture.h"
#include "PeerTools.h"
#include "data/Database.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

using namespace tolmo;

namespace {

// The fake server gets neither value as an argument, so its script must know the same pair: change
// them together. Both have Cyrillic letters and the password has blanks, so the login tests also
// cover how the two are turned into bytes.
const QString serverUser = QStringLiteral("счетоводител@firma.bg");
const QString serverPassword = QStringLiteral("Тайна парола 1");

// One run of the fake servers' script; stops when the object goes.
struct FakeServer {
    // Its standard input stays open for the whole run; closing it is the signal to stop.
    QProcess process;
    // The script's first output line, a JSON object with the ports and, for the encrypted servers,
    // the paths of the certificate files.
    QJsonObject info;

    // Returns true only after the script has printed its first line, since a test cannot connect
    // before it knows the port. False means that there is no Python, that it did not start within
    // 10 seconds, or that the line held no usable JSON object.
    bool start(const QStringList &arguments)
    {
        const QString python = test::python3();
        if (python.isEmpty())
            return false;
        process.start(python, QStringList{QStringLiteral(BRINMARK_TESTS_DIR "/services/mail/fake_smtp.py")}
                                  + arguments);
        if (!process.waitForStarted(10000))
            return false;
        QElapsedTimer waited;
        waited.start();
        // One wakeup may bring only part of a line, so the wait is repeated until a whole one is
        // there, with 30 seconds as the limit for all rounds together.
        while (!process.canReadLine() && waited.elapsed() < 30000)
            process.waitForReadyRead(1000);
        info = QJsonDocument::fromJson(process.readLine()).object();
        // Invalid JSON and no line at all both end as an empty object; the script's error output
        // is then the only hint at the cause.
        if (info.isEmpty())
            qWarning("%s", process.readAllStandardError().constData());
        return !info.isEmpty();
    }
    // Gives 0 for a name that the script did not report.
    int port(const char *name) const { return info.value(QLatin1String(name)).toInt(); }
    ~FakeServer()
    {
        // The script has 5 seconds to end by itself and is killed after that. The last wait
        // collects the killed process, because a QProcess destroyed while its program still runs
        // complains about it.
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
};

// The order of the checks matters: the import is tried only with an interpreter that was found.
// execute() returns the exit code, which is not 0 when the import fails.
bool aiosmtpdPresent()
{
    const QString python = test::python3();
    return !python.isEmpty() && !test::tool(QStringLiteral("openssl")).isEmpty()
        && QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}) == 0;
}

// Replaces the list of authorities for the whole process, for connections set up from now on. The
// caller has to keep the previous configuration and put it back, or later tests would run with
// this one.
void trustOnly(const QString &caFile)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(caFile));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// One body line begins with a dot, which SMTP doubles on the way and the receiver must reduce
// again. The 200000 bytes grow to about 267000 characters of Base64, so the transfer is tried with
// a long message too. 13 and 256 have no common factor, so the attachment contains every byte
// value.
MailMessage sample()
{
    MailMessage message;
    message.to = QStringList{QStringLiteral("klient@dab.bg"), QStringLiteral("kopie@dab.bg")};
    message.subject = QStringLiteral("Фактура 0000000042 от 17.12.2026 · Бор ЕООД");
    message.body = QStringLiteral("Здравейте,\n.точка в началото на ред\n\nПоздрави\n");
    QByteArray pdf;
    for (int i = 0; i < 200000; ++i)
        pdf.append(char(i * 13 % 256));
    message.attachments = {{QStringLiteral("Фактура 0000000042.pdf"), QStringLiteral("application/pdf"), pdf}};
    return message;
}

// The host is a name and not an address because TLS checks the server's certificate against the
// name connected to. Without the last argument the user stays empty, as the tests without a login
// need it.
MailSettings serverSettings(const QString &security, int port, const QString &user = QString())
{
    MailSettings s;
    s.host = QStringLiteral("localhost");
    s.port = port;
    s.security = security;
    s.user = user;
    s.from = QStringLiteral("office@bor.bg");
    s.fromName = QStringLiteral("Бор ЕООД");
    return s;
}

// The message the server stored, compared byte for byte with what the
// writer makes of the same message with the same date and id.
void compareReceived(const QString &folder, int number, const MailSettings &settings, const MailMessage &message)
{
    QFile file(QStringLiteral("%1/%2.eml").arg(folder).arg(number));
    // A failed check in a helper leaves only the helper: the test counts as failed, but the
    // caller's next lines still run.
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray received = file.readAll();
    // Searches for the name after a line break, so it cannot find the very first header. The 4
    // added to the name's length are the CR LF before it and the colon and blank after it. The
    // value ends with its line; folded lines are not joined.
    const auto header = [&received](const QByteArray &name) {
        const qsizetype at = received.indexOf("\r\n" + name + ": ");
        const qsizetype start = at < 0 ? -1 : at + name.size() + 4;
        return start < 0 ? QByteArray() : received.mid(start, received.indexOf("\r\n", start) - start);
    };
    // Date is expected as the very first line, where the lambda cannot find it, so it is cut out
    // here; 6 is the length of the name with its colon and blank.
    const QByteArray date = received.startsWith("Date: ") ? received.mid(6, received.indexOf("\r\n") - 6) : "";
    // The date and the id are chosen while sending, so the test learns them from the received
    // text. The id has to go into the writer because the MIME boundary is made from it; the date
    // here is a placeholder that is swapped below.
    QByteArray expected = mailMime(settings, message, QDateTime(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc()),
                                   QString::fromLatin1(header("Message-ID")));
    // The second argument is a length: the end of the first line less the 6 characters of the
    // name. That is right only while Date is the first header.
    expected.replace(expected.indexOf("Date: ") + 6, expected.indexOf("\r\n") - 6, date);
    QVERIFY(!date.isEmpty());
    QCOMPARE(received, expected);
}

// A missing or unreadable file gives an empty object, so the caller's comparison fails on an empty
// value.
QJsonObject envelope(const QString &folder, int number)
{
    QFile file(QStringLiteral("%1/%2.json").arg(folder).arg(number));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

// Tests of stored settings, rights and the audit log go through a MailService on db. Those of the
// dialogue alone call the static sendVia, which takes the settings as an argument and needs
// neither a database nor a user.
class TestMailService : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // Gives the newest entry as action, entity and entity id. COALESCE is needed because joining
    // text with NULL gives NULL in SQL, so an entry without an id would come back as nothing.
    QString auditText() const
    {
        return db->scalar(QStringLiteral("SELECT action || '|' || entity || '|' || COALESCE(entity_id, '-') "
                                         "FROM audit_log ORDER BY id DESC LIMIT 1"))
            .toString();
    }
    // Writes past the checks of saveSettings, which is how a test gets a bad value into the table.
    // A key that already exists is overwritten.
    void store(const QString &key, const QString &value)
    {
        db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                 {key, value});
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a row never sees the
    // settings or audit entries of the one before. ivo, the auditor, is the user who may not
    // change the mail settings.
    void init()
    {
        db = test::companyWithChief(QStringLiteral("ivo"), QStringLiteral("Иво"), QStringLiteral("auditor"));
    }

    void storedSettings_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("security");
        QTest::addColumn<int>("readPort");
        QTest::addColumn<QString>("readSecurity");
        // The port has no entry at all here, while the security is stored as an empty text; both
        // are read as the defaults.
        QTest::newRow("nothing stored") << QString() << QString() << 587 << "starttls";
        QTest::newRow("465 with TLS") << "465" << "ssl" << 465 << "ssl";
        QTest::newRow("zero") << "0" << "none" << 587 << "none";
        QTest::newRow("negative") << "-25" << "starttls" << 587 << "starttls";
        // The whole text has to be a number: 25a does not become 25. The security tls is read back
        // unchanged, and it is saving and sending that refuse it.
        QTest::newRow("not a number") << "25a" << "tls" << 587 << "tls";
        // This is beyond the range of a 32-bit int, so there is no number to read and the default
        // applies.
        QTest::newRow("too large") << "99999999999" << "" << 587 << "starttls";
    }

    void storedSettings()
    {
        QFETCH(QString, port);
        QFETCH(QString, security);
        if (!port.isEmpty())
            store(QStringLiteral("mail.port"), port);
        store(QStringLiteral("mail.security"), security);
        const MailSettings s = MailService(*db, QStringLiteral("chief")).settings();
        QTEST(s.port, "readPort");
        QTEST(s.security, "readSecurity");
        QVERIFY(s.host.isEmpty() && s.from.isEmpty() && s.user.isEmpty());
    }

    void saving_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("error");
        const QString hostError = QStringLiteral("Сървърът е име като smtp.example.bg, без http:// и интервали.");
        const QString portError = QStringLiteral("Портът е от 1 до 65535 (обикновено 587 или 465).");
        const QString fromError = QStringLiteral("Въведете адреса, от който се изпраща пощата.");
        QTest::newRow("trimmed host") << "  smtp.bor.bg " << 587 << "starttls" << "office@bor.bg" << QString();
        QTest::newRow("scheme") << "smtp://smtp.bor.bg" << 587 << "starttls" << "office@bor.bg" << hostError;
        QTest::newRow("inner blank") << "smtp bor.bg" << 587 << "starttls" << "office@bor.bg" << hostError;
        // The limits are tried on both sides: 0 and 65536 are refused, 1 and 65535 are accepted.
        QTest::newRow("port 0") << "smtp.bor.bg" << 0 << "starttls" << "office@bor.bg" << portError;
        QTest::newRow("port 65536") << "smtp.bor.bg" << 65536 << "starttls" << "office@bor.bg" << portError;
        QTest::newRow("port 1") << "smtp.bor.bg" << 1 << "ssl" << "office@bor.bg" << QString();
        QTest::newRow("port 65535") << "smtp.bor.bg" << 65535 << "none" << "office@bor.bg" << QString();
        // The word must match exactly, so capitals are refused and not converted.
        QTest::newRow("capitals") << "smtp.bor.bg" << 587 << "STARTTLS" << "office@bor.bg"
                                  << "Изберете защита на връзката.";
        QTest::newRow("old tls") << "smtp.bor.bg" << 587 << "tls" << "office@bor.bg" << "Изберете защита на връзката.";
        // The sender is exactly one address; a list that would do for recipients is refused.
        QTest::newRow("two senders") << "smtp.bor.bg" << 587 << "ssl" << "a@bor.bg, b@bor.bg" << fromError;
        QTest::newRow("no sender") << "smtp.bor.bg" << 587 << "ssl" << "" << fromError;
        // An empty host turns mail off, so the bad port, security and sender beside it are no
        // error.
        QTest::newRow("mail off, nothing checked") << "" << 0 << "whatever" << "not an address" << QString();
    }

    void saving()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, security);
        QFETCH(QString, from);
        QFETCH(QString, error);
        MailSettings s;
        s.host = host;
        s.port = port;
        s.security = security;
        s.from = from;
        // Blanks at the ends are removed and inner runs shrink to one, so this is read back as two
        // words with a single blank.
        s.fromName = QStringLiteral("  Бор   ЕООД  ");
        // Counted beforehand, so that a refused save can be shown to leave no audit entry.
        const qint64 audits = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong();
        const IdResult result = MailService(*db, QStringLiteral("chief")).saveSettings(s);
        QCOMPARE(result.error, error);
        // A second MailService reads the values, so they come from the database and not from the
        // object that saved them.
        const MailSettings read = MailService(*db, QStringLiteral("chief")).settings();
        if (!error.isEmpty()) {
            // The database is new for each row, so an empty host here means that the refused host
            // was not stored.
            QVERIFY(read.host.isEmpty());
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong(), audits);
            return;
        }
        QCOMPARE(read.host, host.trimmed());
        QCOMPARE(read.fromName, QStringLiteral("Бор ЕООД"));
        // Port 0 gets through only with mail turned off, and it is then read back as the default
        // 587.
        QCOMPARE(read.port, port > 0 ? port : 587);
        QCOMPARE(auditText(), host.isEmpty() ? QStringLiteral("Изключена изходяща поща|settings|-")
                                             : QStringLiteral("Изходяща поща: %1:%2, от %3|settings|-")
                                                   .arg(host.trimmed())
                                                   .arg(port)
                                                   .arg(from));
    }

    void savingNeedsTheRight()
    {
        // The settings themselves are valid, so the refusal can only come from the missing right.
        MailSettings s = serverSettings(QStringLiteral("ssl"), 465);
        const IdResult result = MailService(*db, QStringLiteral("ivo")).saveSettings(s);
        QVERIFY(result.error.startsWith(QStringLiteral("Нямате право")));
        QVERIFY(MailService(*db, QStringLiteral("ivo")).settings().host.isEmpty());
    }

    // Refusals before any byte reaches a server.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("error");
        // settings() hands on a stored security as it is, so sendVia has to check the word again.
        QTest::newRow("stored tls") << "tls" << "office@bor.bg" << "a@dab.bg" << "Изберете защита на връзката.";
        QTest::newRow("empty security") << "" << "office@bor.bg" << "a@dab.bg" << "Изберете защита на връзката.";
        // Written into the dialogue as it stands, this recipient would add a command line of its
        // own. The error quotes the text with its line break unchanged.
        QTest::newRow("recipient with a line break")
            << "none" << "office@bor.bg" << "a@dab.bg\r\nRCPT TO:<x@y.bg>" << "Адресът „a@dab.bg\r\nRCPT TO:<x@y.bg>“ не е валиден.";
        QTest::newRow("recipient with a final line feed")
            << "none" << "office@bor.bg" << "a@dab.bg\n" << "Адресът „a@dab.bg\n“ не е валиден.";
        QTest::newRow("sender with a command")
            << "none" << "office@bor.bg>\r\nDATA" << "a@dab.bg" << "Адресът на подателя „office@bor.bg>\r\nDATA“ не е валиден.";
    }

    void refusedBeforeSending()
    {
        QFETCH(QString, security);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // The port really listens, so the expected error cannot be mixed up with that of a failed
        // connection.
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        MailSettings s = serverSettings(security, listener.serverPort());
        s.from = from;
        MailMessage message = sample();
        message.to = QStringList{to};
        // The last two arguments are the password and the time limit in milliseconds.
        const IdResult result = MailService::sendVia(s, message, QString(), 2000);
        QTEST(result.error, "error");
        QVERIFY(!listener.hasPendingConnections());
    }

    void notConfigured()
    {
        // The database is fresh and holds no host, so the call ends before any connection, with a
        // text that names the menu path to the settings.
        const IdResult result = MailService(*db, QStringLiteral("chief")).send(sample(), QString(), QString(), 0);
        QCOMPARE(result.error, QStringLiteral("Изходящата поща не е настроена: „Файл › Настройки › Изходяща поща“."));
    }

    // Without encryption only a server on this computer is spoken to; the
    // refusal comes before the server's greeting is even read.
    void plainOnlyToLoopback()
    {
        QHostAddress outside;
        // The first IPv4 address outside loopback lets this computer play a remote server, with no
        // second machine needed.
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) {
                outside = address;
                break;
            }
        }
        if (outside.isNull())
            QSKIP("This machine has no address outside loopback.");
        QTcpServer listener;
        QVERIFY(listener.listen(outside));
        // A user and a password are given, so there is something that must not go out in plain
        // text.
        MailSettings s = serverSettings(QStringLiteral("none"), listener.serverPort(), QStringLiteral("office@bor.bg"));
        s.host = outside.toString();
        const IdResult result = MailService::sendVia(s, sample(), QStringLiteral("secret"), 3000);
        QVERIFY(result.error.startsWith(QStringLiteral("Нешифрована връзка се допуска само до сървър на този компютър.")));
        // The connection itself does come about: the refusal follows it, before the client has
        // written anything.
        QVERIFY(listener.waitForNewConnection(1000));
        QTcpSocket *peer = listener.nextPendingConnection();
        // The result is ignored on purpose, because ending without data is the expected case; the
        // pause gives stray bytes time to arrive before the read below.
        peer->waitForReadyRead(300);
        QCOMPARE(peer->readAll(), QByteArray());
    }

    // Plain SMTP on loopback, then the audit entry of the service; a failed
    // delivery writes none, a delivered one whose audit fails is still sent.
    void plainLoopbackAndAudit()
    {
        if (!aiosmtpdPresent())
            QSKIP("python3-aiosmtpd or openssl is not installed.");
        // Declared before the server and therefore destroyed after it, so the script has ended
        // when its folder is removed.
        QTemporaryDir folder;
        FakeServer server;
        QVERIFY(server.start({QStringLiteral("plain"), folder.path()}));
        const MailSettings s = serverSettings(QStringLiteral("none"), server.port("plain"));
        QVERIFY(MailService(*db, QStringLiteral("chief")).saveSettings(s).ok());
        // The saved host was the name localhost. With the address in its place, the check for a
        // server on this computer is passed by a literal address as well.
        db->exec(QStringLiteral("UPDATE settings SET value = '127.0.0.1' WHERE key = 'mail.host'"));

        MailMessage message = sample();
        // With id 0 and no label the entry belongs to mail and has no entity id. The later call
        // with a label and id 7 is entered under document 7 and names the label in its text.
        QVERIFY(MailService(*db, QStringLiteral("chief")).send(message, QString(), QString(), 0).ok());
        QCOMPARE(auditText(), QStringLiteral("Изпратено по пощата до klient@dab.bg, kopie@dab.bg (1 прикачени)|mail|-"));
        MailSettings sent = s;
        sent.host = QStringLiteral("127.0.0.1");
        compareReceived(folder.path(), 1, sent, message);
        QCOMPARE(envelope(folder.path(), 1).value(QStringLiteral("to")).toVariant().toStringList(), message.to);

        message.attachments.clear();
        QVERIFY(MailService(*db, QStringLiteral("chief")).send(message, QString(), QStringLiteral("Ф 42"), 7).ok());
        QCOMPARE(auditText(), QStringLiteral("Изпратено по пощата: Ф 42 до klient@dab.bg, kopie@dab.bg (0 прикачени)|document|7"));

        // The trigger makes inserts into the audit log fail while the rest of the database goes on
        // working. Being temporary, it exists for this connection only.
        db->exec(QStringLiteral("CREATE TEMP TRIGGER no_audit BEFORE INSERT ON audit_log "
                                "BEGIN SELECT RAISE(ABORT, 'диск'); END"));
        QString warning;
        // The mail has already left when the entry fails, so send() reports success and puts the
        // problem into the warning; an error would tell the caller that nothing was sent.
        QVERIFY(MailService(*db, QStringLiteral("chief")).send(message, QString(), QString(), 0, &warning).ok());
        QVERIFY(warning.startsWith(QStringLiteral("Писмото е изпратено, но не е вписано в одитния дневник")));
        // This is the third message to the same server, so its file proves that it was delivered.
        QVERIFY(QFile::exists(folder.path() + QStringLiteral("/3.eml")));
        // With the trigger in place no entry could be written anyway, and the unchanged count
        // below would prove nothing.
        db->exec(QStringLiteral("DROP TRIGGER no_audit"));

        const qint64 audits = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong();
        message.to = QStringList{QStringLiteral("klient@dab.bg")};
        // The fake server does not listen on port 1, so this delivery fails while the rest of the
        // settings stay valid.
        db->exec(QStringLiteral("UPDATE settings SET value = '1' WHERE key = 'mail.port'"));
        QVERIFY(!MailService(*db, QStringLiteral("chief")).send(message, QString(), QString(), 0).ok());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong(), audits);
    }

    // STARTTLS and TLS with AUTH PLAIN, STARTTLS with LOGIN only: the message
    // arrives byte for byte; a certificate of another authority fails.
    void encrypted_data()
    {
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("rightAuthority");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        // The server column is the key of a port in the script's JSON. Its names differ from those
        // of the setting: ssl, which is TLS from the first byte, goes with the server called tls.
        QTest::newRow("STARTTLS, PLAIN") << "starttls" << "starttls" << true << serverPassword << QString();
        QTest::newRow("TLS, PLAIN") << "ssl" << "tls" << true << serverPassword << QString();
        QTest::newRow("STARTTLS, LOGIN") << "starttls" << "login" << true << serverPassword << QString();
        QTest::newRow("wrong password") << "starttls" << "login" << true << "не е тя"
                                        << "Входът в пощенския сървър е отказан.";
        // The server is the same as in the first row; what changes is the authority that the
        // client trusts. With STARTTLS the handshake fails in the middle of the dialogue and with
        // TLS while connecting, hence the two different texts.
        QTest::newRow("STARTTLS, other authority") << "starttls" << "starttls" << false << serverPassword
                                                   << "Защитената връзка не се установи";
        QTest::newRow("TLS, other authority") << "ssl" << "tls" << false << serverPassword
                                              << "Няма защитена връзка с localhost";
    }

    void encrypted()
    {
        QFETCH(QString, security);
        QFETCH(QString, server);
        QFETCH(bool, rightAuthority);
        QFETCH(QString, password);
        QFETCH(QString, error);
        if (!aiosmtpdPresent())
            QSKIP("python3-aiosmtpd or openssl is not installed.");
        QTemporaryDir folder;
        FakeServer fake;
        QVERIFY(fake.start({QStringLiteral("servers"), folder.path()}));
        // The default belongs to the whole process, so it is kept here and restored straight after
        // sending, ahead of the checks. A failed check returns at once and would otherwise leave
        // the test's authority in force.
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        trustOnly(fake.info.value(rightAuthority ? QStringLiteral("ca") : QStringLiteral("wrongca")).toString());
        const MailSettings s = serverSettings(security, fake.port(server.toLatin1().constData()), serverUser);
        const MailMessage message = sample();
        const IdResult result = MailService::sendVia(s, message, password, 10000);
        QSslConfiguration::setDefaultConfiguration(before);
        if (!error.isEmpty()) {
            // Only the beginning is compared, since the text may go on with details of the
            // failure.
            QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
            // Neither a refused login nor a refused certificate may let the message through, so
            // the folder must hold no first message.
            QVERIFY(!QFile::exists(folder.path() + QStringLiteral("/1.eml")));
            return;
        }
        QVERIFY2(result.ok(), qPrintable(result.error));
        compareReceived(folder.path(), 1, s, message);
        const QJsonObject received = envelope(folder.path(), 1);
        // The name is compared as the server recorded it, so the Cyrillic letters must have
        // survived both PLAIN and LOGIN.
        QCOMPARE(received.value(QStringLiteral("login")).toString(), serverUser);
        QVERIFY(received.value(QStringLiteral("tls")).toBool());
        QCOMPARE(received.value(QStringLiteral("from")).toString(), s.from);
    }

    // A server (or anyone on the path before STARTTLS) that sends reply
    // lines without end once made the client hold gigabytes in one step: a
    // reply is at most 100 lines and 64 KB, whichever comes first.
    void longReplies_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("error");
        const QString tooLong = QStringLiteral("отговорът е по-дълъг от 100 реда или 64 KB");
        // 100 lines of 60 characters are about 6 KB, far below 64 KB, so the rows with this length
        // test the limit on lines alone.
        QTest::newRow("greeting of 100 lines") << "greeting" << 100 << 60 << QString();
        QTest::newRow("greeting of 101 lines")
            << "greeting" << 101 << 60 << QStringLiteral("Сървърът не отговори като пощенски сървър: ") + tooLong;
        QTest::newRow("EHLO of 101 lines") << "ehlo" << 101 << 60 << QStringLiteral("Сървърът отказа поздрава: ") + tooLong;
        // 30 lines of 2000 make 60000 bytes, under the 65536 of 64 KB; 35 lines make 70000, over
        // it. Both stay far below 100 lines, so here the size alone decides.
        QTest::newRow("EHLO of 60 000 bytes") << "ehlo" << 30 << 2000 << QString();
        QTest::newRow("EHLO of 70 000 bytes")
            << "ehlo" << 35 << 2000 << QStringLiteral("Сървърът отказа поздрава: ") + tooLong;
    }

    void longReplies()
    {
        QFETCH(QString, where);
        QFETCH(int, lines);
        QFETCH(int, length);
        QFETCH(QString, error);
        if (test::python3().isEmpty())
            QSKIP("Debian's python3 is not installed.");
        FakeServer server;
        QVERIFY(server.start({QStringLiteral("long"), where, QString::number(lines), QString::number(length)}));
        MailMessage message = sample();
        message.attachments.clear();
        const IdResult result =
            MailService::sendVia(serverSettings(QStringLiteral("none"), server.port("port")), message, QString(), 10000);
        // An empty expected error means more than an accepted reply: the whole message went
        // through after it.
        QCOMPARE(result.error, error);
    }

    // A reply glued to the STARTTLS answer would be read as if it came over
    // TLS; a server that trickles its greeting is left at the deadline.
    void misbehavingServers()
    {
        const QString python = test::python3();
        if (python.isEmpty())
            QSKIP("Debian's python3 is not installed.");
        {
            // The block ends this server before the next one starts.
            FakeServer extra;
            QVERIFY(extra.start({QStringLiteral("extra")}));
            const MailSettings s = serverSettings(QStringLiteral("starttls"), extra.port("port"));
            const IdResult result = MailService::sendVia(s, sample(), QString(), 5000);
            QCOMPARE(result.error,
                     QStringLiteral("Сървърът изпрати данни преди защитената връзка. Писмото не е изпратено."));
        }
        {
            FakeServer trickle;
            QVERIFY(trickle.start({QStringLiteral("trickle")}));
            const MailSettings s = serverSettings(QStringLiteral("starttls"), trickle.port("port"));
            QElapsedTimer clock;
            clock.start();
            // The limit is 2.5 seconds, and the check below allows 6 so that a slow machine still
            // passes. If each byte started the time afresh, the steady trickle would hold the
            // client for longer.
            const IdResult result = MailService::sendVia(s, sample(), QString(), 2500);
            QCOMPARE(result.error, QStringLiteral("Сървърът не отговори като пощенски сървър: няма отговор в срок"));
            // One step, one deadline: the bytes that keep coming do not renew it.
            QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
        }
    }
};

} // namespace

BRINMARK_TEST(TestMailService)
#include "tst_mail_service.moc"
