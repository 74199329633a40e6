// The message writer: recipient lists as users type them, and MIME text that
// a real mail reader (Python's email package) reads back as it was meant.
#include "BrinmarkTest.h"
#include "services/mail/MailMessage.h"
#include "services/mail/SmtpReply.h"

#include "PeerTools.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimeZone>

namespace {

using namespace tolmo;

namespace {

// Only the server name and the sender address are set. fromName keeps its default, so a test that
// checks the display name takes these settings and adds one.
MailSettings company()
{
    MailSettings s;
    s.host = QStringLiteral("smtp.firma.bg");
    s.from = QStringLiteral("office@firma.bg");
    return s;
}

// The offset is fixed at 7200 seconds, that is UTC+2, so the written date depends neither on the
// clock nor on the time zone of the machine.
const QDateTime sentAt(QDate(2026, 12, 17), QTime(9, 30), QTimeZone(7200));

// Returns the named header's first line and then its folded lines, one element per physical line.
// The split is at line feeds, so a line keeps its carriage return, which callers count or chop
// off. The search stops at the first empty line, so the headers of the MIME parts are not looked
// at.
QList<QByteArray> headerLines(const QByteArray &mime, const QByteArray &name)
{
    QList<QByteArray> found;
    const QList<QByteArray> lines = mime.left(mime.indexOf("\r\n\r\n")).split('\n');
    bool inside = false;
    for (const QByteArray &line : lines) {
        if (line.startsWith(name + ": ")) {
            inside = true;
            found.append(line);
        } else if (inside && (line.startsWith(' ') || line.startsWith('\t'))) {
            // A line that begins with a blank continues the header above it, and is taken only
            // while that header is the wanted one.
            found.append(line);
        } else {
            inside = false;
        }
    }
    return found;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, if there is one. QFETCH finds a column by the variable's name, so the two must be
// renamed together. The slots share nothing but the helpers and the constant date above.
class TestMailMessage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A server's reply code is three digits; anything else is no code, so a
    // signed or short one never reads as a success.
    void replyCodes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("code");
        // The rows wrap their text in QByteArray because Qt Test stores a bare literal as a
        // QString, which would not fit the column type.
        QTest::newRow("success") << QByteArray("250 OK\r\n") << 250;
        QTest::newRow("ready") << QByteArray("220 mail.example ESMTP\r\n") << 220;
        // A plain number conversion of the first three characters would skip the carriage return
        // and give -2 here, and 25 for the next two rows. The expected 0 stands for no code.
        QTest::newRow("signed") << QByteArray("\r-2\r\n") << 0;
        QTest::newRow("plus") << QByteArray("+25 OK\r\n") << 0;
        QTest::newRow("padded") << QByteArray(" 25 OK\r\n") << 0;
        QTest::newRow("short") << QByteArray("25\r\n") << 0;
        QTest::newRow("letters") << QByteArray("2x0 OK\r\n") << 0;
    }
    void replyCodes()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, code);
        tolmo::SmtpReply reply;
        reply.take(line);
        QCOMPARE(reply.code(), code);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("invalid");
        const QStringList two{QStringLiteral("a@firma.bg"), QStringLiteral("Boris.P@klient.com")};
        QTest::newRow("commas") << "a@firma.bg, Boris.P@klient.com" << two << QString();
        QTest::newRow("mixed separators") << " ;a@firma.bg\t\n;; Boris.P@klient.com , " << two << QString();
        QTest::newRow("same address in other case")
            << "a@firma.bg; A@FIRMA.BG Boris.P@klient.com" << two << QString();
        QTest::newRow("empty") << "  ,; " << QStringList() << QStringLiteral("untouched");
        QTest::newRow("domain without dot") << "a@firma.bg b@localhost" << QStringList() << "b@localhost";
        QTest::newRow("one-letter label") << "a@firma.b" << QStringList() << "a@firma.b";
        QTest::newRow("digit label") << "a@firma.b1" << QStringList() << "a@firma.b1";
        QTest::newRow("header injection") << "a@firma.bg\r\nBcc: x@y.bg" << QStringList() << "Bcc:";
        QTest::newRow("angle brackets") << "<a@firma.bg>" << QStringList() << "<a@firma.bg>";
    }

    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QFETCH(QString, invalid);
        // The marker shows whether the out parameter was written. It may change only when an entry
        // is refused, so an empty list with the marker intact means that nothing was typed.
        QString found = QStringLiteral("untouched");
        QCOMPARE(mailAddresses(text, &found), expected);
        QCOMPARE(found, invalid.isEmpty() ? QStringLiteral("untouched") : invalid);
        // The list parser and the check of a single address have to agree on what is invalid. The
        // marker is left out, since it is no entry of the text.
        if (!invalid.isEmpty() && invalid != QLatin1String("untouched"))
            QVERIFY(!isMailAddress(invalid));
    }

    // An address is the whole text: a line feed at its end would reach the
    // server's commands, and a media type's would start a header line.
    void wholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("address");
        QTest::newRow("plain") << "a@firma.bg" << true;
        QTest::newRow("final line feed") << "a@firma.bg\n" << false;
        QTest::newRow("final CR LF") << "a@firma.bg\r\n" << false;
        QTest::newRow("leading line feed") << "\na@firma.bg" << false;
    }

    void wholeText()
    {
        QFETCH(QString, text);
        QFETCH(bool, address);
        // This has to come before the replace below, which changes text in place.
        QCOMPARE(isMailAddress(text), address);
        MailMessage message;
        message.to = QStringList{QStringLiteral("a@firma.bg")};
        message.subject = QStringLiteral("x");
        // The same text serves as a media type: the address is swapped for application/x-proba,
        // and a line break before or after it stays where it was.
        message.attachments = {{QStringLiteral("a.bin"), text.replace(QStringLiteral("a@firma.bg"), QStringLiteral("application/x-proba")),
                                QByteArray(3, 'a')}};
        const QByteArray mime = mailMime(company(), message, sentAt, QStringLiteral("<id@firma.bg>"));
        // A type with a stray line break is dropped whole, not trimmed, so its name must not occur
        // in the output at all.
        QCOMPARE(mime.contains("application/x-proba"), address);
    }

    // Encoded words stay within their length and never split a letter or a
    // surrogate pair; long lists of recipients are folded.
    void headers()
    {
        MailMessage message;
        message.to = QStringList{QStringLiteral("a@firma.bg")};
        message.subject = QString(30, QChar(0x0416)); // 30 × "Ж"
        QByteArray mime = mailMime(company(), message, sentAt, QStringLiteral("<id@firma.bg>"));
        QList<QByteArray> subject = headerLines(mime, "Subject");
        // 30 letters of two bytes make 60 bytes, split as 42 and 18. The first line has 9
        // characters of header name, 10 of word opening, 56 of Base64 and 2 of closing, 77 in all;
        // one more letter would need 60 of Base64 and make 81.
        QCOMPARE(subject.size(), 2);
        // mid(19) skips the header name and the opening of the encoded word, and chopped(3)
        // removes the closing ?= with the carriage return.
        QCOMPARE(QByteArray::fromBase64(subject[0].mid(19).chopped(3)).size(), 42); // 21 letters
        QCOMPARE(QByteArray::fromBase64(subject[1].trimmed().mid(10).chopped(2)).size(), 18);
        QVERIFY(subject[1].startsWith(' '));
        // SMTP allows 998 characters before CR LF, and the split leaves the CR on the line, hence
        // 999.
        for (const QByteArray &line : mime.split('\n'))
            QVERIFY2(line.size() <= 999, line.left(80).constData());

        // The Cyrillic word and its blank take 15 bytes and each emoji takes 4, so a cut at a
        // fixed number of bytes could fall inside a character. In UTF-16 an emoji is also two
        // units, which must stay together.
        message.subject = QStringLiteral("Фактура ") + QString::fromUcs4(U"\U0001F600").repeated(20);
        mime = mailMime(company(), message, sentAt, QStringLiteral("<id@firma.bg>"));
        for (const QByteArray &line : headerLines(mime, "Subject")) {
            const int start = line.indexOf("?B?") + 3;
            const QByteArray bytes = QByteArray::fromBase64(line.mid(start, line.lastIndexOf("?=") - start));
            // Decoding replaces a broken sequence with U+FFFD, so a word that ends inside a
            // character would not encode back to the same bytes.
            QVERIFY2(QString::fromUtf8(bytes).toUtf8() == bytes, line.constData());
        }

        message.subject = QStringLiteral("Invoice 42");
        // With the first address this makes 13 recipients, far more than one line can hold.
        for (int i = 0; i < 12; ++i)
            message.to.append(QStringLiteral("recipient%1@klient-dalech.com").arg(i));
        MailSettings s = company();
        s.fromName = QStringLiteral("Office Firma");
        mime = mailMime(s, message, sentAt, QStringLiteral("<short>"));
        QCOMPARE(headerLines(mime, "Subject").value(0), QByteArray("Subject: Invoice 42\r"));
        QCOMPARE(headerLines(mime, "From").join('\n'), QByteArray("From: Office Firma\r\n <office@firma.bg>\r"));
        QVERIFY(headerLines(mime, "To").size() > 1);
        for (const QByteArray &line : headerLines(mime, "To"))
            QVERIFY2(line.size() <= 78, line.constData());
        // A short message id is the boundary whole.
        QVERIFY(mime.contains("boundary=\"tolmo-short\""));
    }

    void attachmentsAndBody()
    {
        MailMessage message;
        message.to = QStringList{QStringLiteral("a@firma.bg")};
        message.subject = QStringLiteral("x");
        // 57 bytes give exactly one full Base64 line of 76 characters, and 58 bytes give 80, a
        // full line and 4 more. The first case would show a surplus empty line at the end, the
        // second a missing break.
        message.attachments = {{QStringLiteral("a.bin"), QStringLiteral("application/pdf"), QByteArray(57, 'a')},
                               {QStringLiteral("b.bin"), QStringLiteral("text/x\r\nBcc: y"), QByteArray(58, 'b')}};
        const QByteArray mime = mailMime(company(), message, sentAt, QStringLiteral("<0123456789abcdef0123456789@firma.bg>"));
        // The boundary takes the first 23 characters of the id inside the angle brackets. It opens
        // three parts, the text and two attachments; the closing one goes on with two hyphens and
        // is not counted here.
        QCOMPARE(mime.count("--tolmo-0123456789abcdef0123456\r\n"), 3);
        QCOMPARE(mime.count("--tolmo-0123456789abcdef0123456--"), 1);
        QVERIFY(mime.indexOf("a.bin") < mime.indexOf("b.bin"));
        QVERIFY(mime.contains("\r\n" + QByteArray(57, 'a').toBase64() + "\r\n--"));
        const QByteArray b = QByteArray(58, 'b').toBase64();
        QVERIFY(mime.contains("\r\n" + b.left(76) + "\r\n" + b.mid(76) + "\r\n--"));
        // A media type that is no media type cannot smuggle in a header.
        QVERIFY(!mime.contains("Bcc:"));
        QVERIFY(mime.contains("application/octet-stream"));
        // An empty body: the text part's header, its empty line, the next boundary.
        QVERIFY(mime.contains("\r\n\r\n--tolmo-0123456789abcdef0123456\r\nContent-Type: application/pdf"));
    }

    // Python's email package (policy default) reads back every text and byte.
    void pythonReadsIt()
    {
        const QString python = test::python3();
        if (python.isEmpty())
            QSKIP("Debian's python3 is not installed.");
        MailSettings s = company();
        // The name holds a comma and quotation marks, which would split or end an unprotected
        // display name in an address header.
        s.fromName = QStringLiteral("Фирма „Бор“ ЕООД, \"офис\"");
        MailMessage message;
        message.to = QStringList{QStringLiteral("a@firma.bg"), QStringLiteral("b@klient.com")};
        message.subject = QStringLiteral("Фактура 0000000042 от 17.12.2026 · Фирма „Бор“ ЕООД — с много дълга тема, "
                                         "която трябва да се пренесе на няколко реда");
        // The line with a single dot must come back as one dot: Python gets the MIME text
        // directly, with no SMTP server between to undo a doubled one.
        message.body = QStringLiteral("Здравейте,\n\nприложено Ви изпращаме фактура.\n.\nПоздрави,\nБор\n");
        QByteArray pdf;
        // 7 and 256 have no common factor, so the data runs through all 256 byte values, zero, CR
        // and LF among them.
        for (int i = 0; i < 5000; ++i)
            pdf.append(char(i * 7 % 256));
        // Both are application types, for which Python's get_content() returns bytes that the
        // script can hash; a text type would come back as str and make the hash call fail.
        message.attachments = {{QStringLiteral("Фактура 0000000042 от 17.12.2026 на Клиент „Дъб“ ООД, София.pdf"),
                                QStringLiteral("application/pdf"), pdf},
                               {QStringLiteral("invoice \"42\".xml"), QStringLiteral("application/xml"),
                                QByteArray("<Invoice/>\n")}};
        const QByteArray mime = mailMime(s, message, sentAt, QStringLiteral("<1234@firma.bg>"));

        // A part with a file name is listed with its hash, and one without becomes the body.
        // json.dumps writes ASCII by default, so the output does not depend on the console's
        // encoding.
        const QString script = QStringLiteral(R"(
import sys, json, hashlib, email
from email import policy
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)
out = {"subject": str(m["subject"]), "from": m["from"].addresses[0].display_name,
       "fromAddress": m["from"].addresses[0].addr_spec, "to": [a.addr_spec for a in m["to"].addresses],
       "defects": sum(len(p.defects) for p in m.walk()) + len(m.defects), "files": []}
for part in m.walk():
    if part.get_content_maintype() == "multipart":
        continue
    if part.get_filename():
        out["files"].append({"name": part.get_filename(), "type": part.get_content_type(),
                             "sha": hashlib.sha256(part.get_content()).hexdigest()})
    else:
        out["body"] = part.get_content()
print(json.dumps(out))
)");
        QProcess process;
        process.start(python, {QStringLiteral("-c"), script});
        process.write(mime);
        // The script reads its input to the end, so with the channel left open it would go on
        // waiting and the test would run into the 30 seconds.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(30000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        const QJsonObject out = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        QCOMPARE(out.value(QStringLiteral("subject")).toString(), message.subject);
        QCOMPARE(out.value(QStringLiteral("from")).toString(), s.fromName);
        QCOMPARE(out.value(QStringLiteral("fromAddress")).toString(), s.from);
        QCOMPARE(out.value(QStringLiteral("to")).toVariant().toStringList(), message.to);
        QCOMPARE(out.value(QStringLiteral("defects")).toInt(), 0);
        // MIME text may come back with CR LF line ends, while the body was given with bare line
        // feeds.
        QCOMPARE(out.value(QStringLiteral("body")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                 message.body);
        const QJsonArray files = out.value(QStringLiteral("files")).toArray();
        QCOMPARE(files.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QJsonObject file = files.at(i).toObject();
            // Comparing by index also checks that the files keep the order in which they were
            // attached.
            QCOMPARE(file.value(QStringLiteral("name")).toString(), message.attachments[i].name);
            QCOMPARE(file.value(QStringLiteral("type")).toString(), message.attachments[i].mimeType);
            QCOMPARE(file.value(QStringLiteral("sha")).toString().toLatin1(),
                     QCryptographicHash::hash(message.attachments[i].data, QCryptographicHash::Sha256).toHex());
        }
    }
};

} // namespace

BRINMARK_TEST(TestMailMessage)
#include "tst_mail_message.moc"
