#include "BrinmarkTest.h"
#include "LoopbackHttp.h"
#include "MakerKey.h"

#include "services/updates/UpdateManifest.h"
#include "services/updates/UpdateService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace tolmo::test;

Q_DECLARE_METATYPE(tolmo::test::HttpAnswer)

namespace {

namespace {

const QString noRelease = QStringLiteral("Още няма публикувана версия");
const QString noConnection = QStringLiteral("Няма връзка със сървъра за обновления");
const QString unreadable = QStringLiteral("Неразбираем манифест на сървъра");
const QString downloadFailed =
    QStringLiteral("Изтеглянето не успя. Проверете връзката с интернет и опитайте отново по-късно.");
const QString corrupt =
    QStringLiteral("Изтегленият файл е повреден и няма да бъде инсталиран. Опитайте отново по-късно.");
const QString manifestPath = QStringLiteral("/updates/brinmark/linux/manifest.txt");
const QUrl requested(QStringLiteral("https://example.test/updates/brinmark/linux/manifest.txt"));

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray manifestFor(const QByteArray &version, const QByteArray &file, const QByteArray &sha)
{
    return "version = " + version + "\nfile = " + file + "\nsha256 = " + sha + "\nnotes:\nПо-бързо приключване.\n";
}

// An installer big enough to arrive in several pieces.
QByteArray installerBytes(int size = 300 * 1024)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 7) & 0xff);
    return data;
}

Update::Info infoFor(const LoopbackHttp &server, const QString &path, const QByteArray &data)
{
    Update::Info info;
    info.version = QStringLiteral("1.0.2");
    info.url = server.url(path);
    info.sha256 = QString::fromLatin1(sha256Hex(data));
    info.verified = true;
    return info;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Keeps files of this process below `bytes`, the way a full disk refuses a
// write, and restores the limit when it goes out of scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

} // namespace

class TestUpdateManifest : public QObject {
    Q_OBJECT

    MakerKey m_key;

    Update::Settings settingsFor(const LoopbackHttp &server, int timeoutMs = 15000) const
    {
        Update::Settings settings;
        settings.base = server.url(QStringLiteral("/updates/brinmark"));
        settings.publicKey = m_key.publicKey;
        settings.manifestTimeoutMs = timeoutMs;
        settings.installerTimeoutMs = timeoutMs;
        return settings;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.1"));
        m_key = MakerKey::generate();
    }

    void parse_data()
    {
        const QByteArray upper = QByteArray(64, 'A');
        const QByteArray lower = QByteArray(64, 'a');
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<QString>("notes");
        const QString folder = QStringLiteral("https://example.test/updates/brinmark/linux/");

        QTest::newRow("bom, crlf, notes with an empty line")
            << QByteArray("\xEF\xBB\xBFversion = 1.0.2\r\nfile = Brinmark 1.0.2.dmg\r\nsha256 = " + upper
                          + "\r\nnotes:\r\nПърво\r\n\r\nТрето\r\n")
            << "1.0.2" << folder + "Brinmark%201.0.2.dmg" << QString::fromLatin1(lower)
            << QStringLiteral("Първо\n\nТрето");
        QTest::newRow("notes keep '=' and key lines")
            << QByteArray("version=2\nfile=b.pkg\nsha256=" + lower + "\nnotes:\nversion = 9\n=x\n")
            << "2" << folder + "b.pkg" << QString::fromLatin1(lower) << QStringLiteral("version = 9\n=x");
        QTest::newRow("later line wins, odd lines ignored")
            << QByteArray("version=1\n=2\nVersion=7\nother=3\nno equals\nversion=3\nfile=a.pkg\nfile=c.pkg\nsha256="
                          + lower)
            << "3" << folder + "c.pkg" << QString::fromLatin1(lower) << QString();
        QTest::newRow("file with a slash keeps the earlier one")
            << QByteArray("version=3\nfile=a.pkg\nfile=../x/evil.pkg\nsha256=" + lower)
            << "3" << folder + "a.pkg" << QString::fromLatin1(lower) << QString();
        QTest::newRow("version only after notes")
            << QByteArray("file=a.pkg\nsha256=" + lower + "\nnotes:\nversion=3\n") << QString() << QString()
            << QString() << QString();
        QTest::newRow("file with a slash only")
            << QByteArray("version=3\nfile=x/a.pkg\nsha256=" + lower) << QString() << QString() << QString()
            << QString();
        QTest::newRow("file with a backslash only")
            << QByteArray("version=3\nfile=x\\a.pkg\nsha256=" + lower) << QString() << QString() << QString()
            << QString();
        QTest::newRow("digest of 63")
            << QByteArray("version=3\nfile=a.pkg\nsha256=" + lower.left(63)) << QString() << QString()
            << QString() << QString();
        QTest::newRow("html page")
            << QByteArray("<html><body>Maintenance</body></html>") << QString() << QString() << QString()
            << QString();
        QTest::newRow("empty") << QByteArray() << QString() << QString() << QString() << QString();
    }
    void parse()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, version);
        QFETCH(QString, url);
        QFETCH(QString, sha256);
        QFETCH(QString, notes);
        const Update::Info info = Update::parseManifest(body, requested);
        QCOMPARE(info.version, version);
        QCOMPARE(info.url.toString(QUrl::FullyEncoded), url);
        QCOMPARE(info.sha256, sha256);
        QCOMPARE(info.notes, notes);
        QCOMPARE(Update::isComplete(info), !version.isEmpty());
        QVERIFY(!info.verified);
    }

    void isNewer_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("1.0.10 > 1.0.9") << "1.0.10" << "1.0.9" << true;
        QTest::newRow("trailing zero") << "1.0.1.0" << "1.0.1" << false;
        QTest::newRow("suffix ignored") << "2.0-beta" << "1.9" << true;
        QTest::newRow("letter first") << "v2.0" << "1.0" << false;
        QTest::newRow("equal") << "1.0.1" << "1.0.1" << false;
        QTest::newRow("older") << "1.0.0" << "1.0.1" << false;
        QTest::newRow("longer") << "1.0.1.1" << "1.0.1" << true;
        QTest::newRow("current empty") << "1.0" << "" << false;
        QTest::newRow("zero against zero") << "0" << "0.0" << false;
    }
    void isNewer()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(Update::isNewer(candidate, current), newer);
    }

    void addresses()
    {
        QCOMPARE(Update::platform(), QStringLiteral("linux"));
        QCOMPARE(Update::manifestUrl(QUrl(QStringLiteral("http://h/x/"))).toString(),
                 QStringLiteral("http://h/x//linux/manifest.txt"));
        QCOMPARE(Update::manifestUrl(QUrl()).path(), QStringLiteral("/updates/brinmark/linux/manifest.txt"));
        QCOMPARE(Update::manifestUrl(QUrl()).scheme(), QStringLiteral("https"));
    }

    void signature_data()
    {
        const QByteArray manifest = manifestFor("1.0.2", "a.pkg", QByteArray(64, 'a'));
        const MakerKey other = MakerKey::generate();
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::newRow("signed") << m_key.sign(manifest) << true;
        QTest::newRow("signature line among the header")
            << QByteArray(manifest).insert(manifest.indexOf("sha256"),
                                           "signature = " + m_key.signatureOf(manifest) + "\n")
            << true;
        QTest::newRow("signed, sent with bom and crlf")
            << QByteArray("\xEF\xBB\xBF" + m_key.sign(manifest)).replace("\n", "\r\n") << true;
        QTest::newRow("unsigned") << manifest << false;
        QTest::newRow("other key") << other.sign(manifest) << false;
        QTest::newRow("version changed after signing")
            << m_key.sign(manifest).replace("1.0.2", "9.0.0") << false;
        QTest::newRow("notes changed after signing") << m_key.sign(manifest) + "Изтеглете от друг сайт.\n" << false;
        QTest::newRow("not base64") << "signature = %%%\n" + manifest << false;
        QTest::newRow("signature only in the notes") << manifest + "signature = " + m_key.signatureOf(manifest)
                                                     << false;
    }
    void signature()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        QCOMPARE(Update::manifestSignedBy(body, m_key.publicKey), valid);
        QVERIFY(!Update::manifestSignedBy(body, QByteArray()));
    }

    void fileSha256()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("abc"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("abc");
        file.close();
        QCOMPARE(Update::fileSha256(path),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QCOMPARE(Update::fileSha256(dir.filePath(QStringLiteral("missing"))), QString());
    }

    void check_data()
    {
        const QByteArray sha = QByteArray(64, 'b');
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasUpdate");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("error");
        QTest::newRow("newer, signed") << 200 << m_key.sign(manifestFor("1.0.2", "b.pkg", sha)) << true << "1.0.2"
                                       << true << QString();
        QTest::newRow("same version") << 200 << m_key.sign(manifestFor("1.0.1", "b.pkg", sha)) << false << "1.0.1"
                                      << true << QString();
        QTest::newRow("newer, unsigned") << 200 << manifestFor("1.0.2", "b.pkg", sha) << true << "1.0.2" << false
                                         << QString();
        QTest::newRow("404") << 404 << QByteArray("Not Found") << false << QString() << false << noRelease;
        QTest::newRow("500") << 500 << QByteArray("oops") << false << QString() << false << noConnection;
        QTest::newRow("html") << 200 << QByteArray("<html>Ремонт</html>") << false << QString() << false
                              << unreadable;
    }
    void check()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hasUpdate);
        QFETCH(QString, version);
        QFETCH(bool, verified);
        QFETCH(QString, error);
        LoopbackHttp server;
        if (status != 404)
            server.serve(manifestPath, HttpAnswer{status, body, true, -1});
        Update::Service service(nullptr, settingsFor(server));
        QSignalSpy checked(&service, &Update::Service::checked);
        service.check(QStringLiteral("1.0.1"));
        QVERIFY(checked.wait(5000));
        QCOMPARE(checked.constFirst().at(0).toBool(), hasUpdate);
        const auto info = checked.constFirst().at(1).value<Update::Info>();
        QCOMPARE(info.version, version);
        QCOMPARE(info.verified, verified);
        QCOMPARE(checked.constFirst().at(2).toString(), error);
        if (!version.isEmpty())
            QCOMPARE(info.url, server.url(QStringLiteral("/updates/brinmark/linux/b.pkg")));
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests.constFirst().startsWith("GET " + manifestPath.toLatin1() + " HTTP/1.1"));
        QVERIFY(server.requests.constFirst().contains("User-Agent: brinmark/1.0.1"));
    }

    void checkTimesOutOrFindsNoServer()
    {
        LoopbackHttp server;
        server.serve(manifestPath, HttpAnswer{200, QByteArray("version = 1"), true, 0});
        Update::Service service(nullptr, settingsFor(server, 300));
        QSignalSpy checked(&service, &Update::Service::checked);
        service.check(QStringLiteral("1.0.1"));
        QVERIFY(checked.wait(5000));
        QCOMPARE(checked.constFirst().at(2).toString(), noConnection);

        Update::Settings closed = settingsFor(server);
        closed.base = QUrl(QStringLiteral("http://127.0.0.1:1/updates/brinmark"));
        Update::Service nowhere(nullptr, closed);
        QSignalSpy refused(&nowhere, &Update::Service::checked);
        nowhere.check(QStringLiteral("1.0.1"));
        QVERIFY(refused.wait(5000));
        QCOMPARE(refused.constFirst().at(2).toString(), noConnection);
    }

    // A good installer arrives whole and verified; with or without its size.
    void download_data()
    {
        QTest::addColumn<bool>("sendLength");
        QTest::newRow("with length") << true;
        QTest::newRow("without length") << false;
    }
    void download()
    {
        QFETCH(bool, sendLength);
        const QByteArray data = installerBytes();
        LoopbackHttp server;
        // Two parts apart in time: the client reports progress at most every
        // 100 ms, and the second part shows what it reports while running.
        server.serve(QStringLiteral("/dl/Brinmark%201.0.2.pkg"), HttpAnswer{200, data, sendLength, 1000, 300});
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("new/updates"));
        Update::Service service(nullptr, settingsFor(server));
        QSignalSpy progress(&service, &Update::Service::progress);
        QSignalSpy downloaded(&service, &Update::Service::downloaded);
        service.download(infoFor(server, QStringLiteral("/dl/Brinmark%201.0.2.pkg"), data), folder);
        QVERIFY(downloaded.wait(5000));
        const QString expected = QDir(folder).filePath(QStringLiteral("Brinmark 1.0.2.pkg"));
        QCOMPARE(downloaded.constFirst().at(0).toBool(), true);
        QCOMPARE(downloaded.constFirst().at(1).toString(), expected);
        QCOMPARE(downloaded.constFirst().at(2).toString(), QString());
        QCOMPARE(Update::fileSha256(expected), QString::fromLatin1(sha256Hex(data)));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.constFirst().at(1).toLongLong(), sendLength ? qint64(data.size()) : qint64(-1));
    }

    void downloadFails_data()
    {
        const QByteArray data = installerBytes();
        QTest::addColumn<HttpAnswer>("answer");
        QTest::addColumn<bool>("corruptDigest");
        QTest::addColumn<QString>("error");
        QTest::newRow("digest differs") << HttpAnswer{200, data, true, -1} << true << corrupt;
        QTest::newRow("short body") << HttpAnswer{200, data.left(1000), false, -1} << false << corrupt;
        QTest::newRow("404") << HttpAnswer{404, QByteArray("Not Found"), true, -1} << false << downloadFailed;
        QTest::newRow("stalls half-way") << HttpAnswer{200, data, true, data.size() / 2} << false << downloadFailed;
    }
    void downloadFails()
    {
        QFETCH(HttpAnswer, answer);
        QFETCH(bool, corruptDigest);
        QFETCH(QString, error);
        const QByteArray data = installerBytes();
        LoopbackHttp server;
        server.serve(QStringLiteral("/dl/a.pkg"), answer);
        QTemporaryDir dir;
        Update::Service service(nullptr, settingsFor(server, 1000));
        QSignalSpy downloaded(&service, &Update::Service::downloaded);
        Update::Info info = infoFor(server, QStringLiteral("/dl/a.pkg"), data);
        if (corruptDigest)
            info.sha256 = QString::fromLatin1(sha256Hex("something else"));
        service.download(info, dir.path());
        QVERIFY(downloaded.wait(5000));
        QCOMPARE(downloaded.constFirst().at(0).toBool(), false);
        QCOMPARE(downloaded.constFirst().at(1).toString(), QString());
        QCOMPARE(downloaded.constFirst().at(2).toString(), error);
        QCOMPARE(filesIn(dir.path()), QStringList());
    }

    // A full disk: the writes fail part-way. The download must fail and leave
    // nothing, although every byte arrived and the digest of the received
    // data matches.
    void downloadWriteErrorFails()
    {
        const QByteArray data = installerBytes(512 * 1024);
        LoopbackHttp server;
        server.serve(QStringLiteral("/dl/a.pkg"), HttpAnswer{200, data, true, -1});
        QTemporaryDir dir;
        Update::Service service(nullptr, settingsFor(server));
        QSignalSpy downloaded(&service, &Update::Service::downloaded);
        {
            FileSizeLimit limit(64 * 1024);
            QVERIFY(limit.ok());
            service.download(infoFor(server, QStringLiteral("/dl/a.pkg"), data), dir.path());
            QVERIFY(downloaded.wait(5000));
        }
        QCOMPARE(downloaded.constFirst().at(0).toBool(), false);
        QCOMPARE(downloaded.constFirst().at(1).toString(), QString());
        QCOMPARE(downloaded.constFirst().at(2).toString(),
                 QStringLiteral("Файлът не може да се запише: ") + dir.filePath(QStringLiteral("a.pkg")));
        QCOMPARE(filesIn(dir.path()), QStringList());
    }

    void downloadOfUnsignedManifestSendsNothing()
    {
        const QByteArray data = installerBytes();
        LoopbackHttp server;
        server.serve(QStringLiteral("/dl/a.pkg"), HttpAnswer{200, data, true, -1});
        QTemporaryDir dir;
        Update::Service service(nullptr, settingsFor(server));
        QSignalSpy downloaded(&service, &Update::Service::downloaded);
        Update::Info info = infoFor(server, QStringLiteral("/dl/a.pkg"), data);
        info.verified = false;
        service.download(info, dir.path());
        QCOMPARE(downloaded.size(), 1);
        QCOMPARE(downloaded.constFirst().at(0).toBool(), false);
        QCOMPARE(downloaded.constFirst().at(2).toString(), Update::notSignedText());
        QTest::qWait(100);
        QCOMPARE(server.requests.size(), 0);
        QCOMPARE(filesIn(dir.path()), QStringList());
    }

    void downloadTargetCannotBeWritten()
    {
        QTemporaryDir dir;
        const QString notAFolder = dir.filePath(QStringLiteral("file"));
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        LoopbackHttp server;
        Update::Service service(nullptr, settingsFor(server));
        QSignalSpy downloaded(&service, &Update::Service::downloaded);
        service.download(infoFor(server, QStringLiteral("/dl/a.pkg"), "x"), notAFolder);
        QCOMPARE(downloaded.size(), 1);
        QCOMPARE(downloaded.constFirst().at(2).toString(),
                 QStringLiteral("Файлът не може да се запише: ") + notAFolder + QStringLiteral("/a.pkg"));
        QCOMPARE(server.requests.size(), 0);
    }

    void installerAddressEndingWithSlash()
    {
        const QByteArray data = installerBytes(1000);
        LoopbackHttp server;
        server.serve(QStringLiteral("/dl/"), HttpAnswer{200, data, true, -1});
        QTemporaryDir dir;
        Update::Service service(nullptr, settingsFor(server));
        QSignalSpy downloaded(&service, &Update::Service::downloaded);
        service.download(infoFor(server, QStringLiteral("/dl/"), data), dir.path());
        QVERIFY(downloaded.wait(5000));
        QCOMPARE(downloaded.constFirst().at(1).toString(), dir.filePath(QStringLiteral("Brinmark-update")));
    }

    void cancelHalfWayLeavesNothing()
    {
        const QByteArray data = installerBytes();
        LoopbackHttp server;
        server.serve(QStringLiteral("/dl/a.pkg"), HttpAnswer{200, data, true, data.size() / 2});
        QTemporaryDir dir;
        Update::Service service(nullptr, settingsFor(server));
        QSignalSpy downloaded(&service, &Update::Service::downloaded);
        service.download(infoFor(server, QStringLiteral("/dl/a.pkg"), data), dir.path());
        // A download goes under a name of its own until it is whole.
        const QString partial = dir.filePath(QStringLiteral("a.pkg.part"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, 5000);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("a.pkg"))));
        service.cancel();
        QCOMPARE(filesIn(dir.path()), QStringList());
        QTest::qWait(200);
        QCOMPARE(downloaded.size(), 0);
    }
};

} // namespace

BRINMARK_TEST(TestUpdateManifest)
#include "tst_update_manifest.moc"
