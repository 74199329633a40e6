#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "LoopbackHttp.h"
#include "MakerKey.h"
#include "Updater.h"

#include "services/updates/UpdateManifest.h"
#include "services/updates/UpdateService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>


#include <memory>

namespace {

using namespace tolmo::test;

namespace {

const QString manifestPath = QStringLiteral("/updates/brinmark/linux/manifest.txt");
const QString installerPath = QStringLiteral("/updates/brinmark/linux/Brinmark-1.0.2.pkg");
const QString corrupt =
    QStringLiteral("Изтегленият файл е повреден и няма да бъде инсталиран. Опитайте отново по-късно.");

QByteArray installerBytes()
{
    QByteArray data(200 * 1024, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 17 + i / 5) & 0xff);
    return data;
}

QByteArray manifestFor(const QByteArray &version, const QByteArray &installer)
{
    return "version = " + version + "\nfile = Brinmark-1.0.2.pkg\nsha256 = "
           + QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()
           + "\nnotes:\nНови справки.\n";
}

// One updater against its own loopback server, key and download folder; the
// installer is "opened" by recording its path.
struct Bench {
    LoopbackHttp server;
    MakerKey key = MakerKey::generate();
    QTemporaryDir folder;
    std::unique_ptr<Updater> updater;
    QStringList opened;
    bool openerWorks = true;

    // `ownFolder`: the test's folder for the installers, else the
    // program's own in the system's temporary folder.
    explicit Bench(bool ownFolder = true)
    {
        Update::Settings settings;
        settings.base = server.url(QStringLiteral("/updates/brinmark"));
        settings.publicKey = key.publicKey;
        settings.manifestTimeoutMs = 2000;
        settings.installerTimeoutMs = 2000;
        updater = std::make_unique<Updater>(nullptr, settings);
        if (ownFolder)
            updater->setDownloadFolder(folder.path());
        updater->setOpener([this](const QString &path) {
            opened.append(path);
            return openerWorks;
        });
    }

    void publish(const QByteArray &version, bool sign = true, const HttpAnswer &installer = {})
    {
        const QByteArray data = installer.body.isEmpty() ? installerBytes() : installer.body;
        const QByteArray manifest = manifestFor(version, data);
        server.serve(manifestPath, HttpAnswer{200, sign ? key.sign(manifest) : manifest, true, -1, -1});
        HttpAnswer answer = installer;
        answer.body = data;
        server.serve(installerPath, answer);
    }

    // Runs a check to its end.
    bool check(bool manual)
    {
        updater->check(manual);
        return QTest::qWaitFor([this] { return updater->state() != QLatin1String("checking"); }, 5000);
    }

    int installerRequests() const
    {
        int count = 0;
        for (const QByteArray &head : server.requests)
            count += head.startsWith("GET " + installerPath.toLatin1() + ' ') ? 1 : 0;
        return count;
    }
};

QQuickItem *buttonReading(QObject *root, const QString &text)
{
    const QList<QQuickItem *> items = root->findChildren<QQuickItem *>();
    for (QQuickItem *item : items) {
        if (item->inherits("ActionButton_QMLTYPE_0") || item->property("variant").isValid()) {
            if (item->property("text").toString() == text && item->isVisible())
                return item;
        }
    }
    return nullptr;
}

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        prepareAppTests();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.1"));
    }

    void check_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("sign");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("offers");
        QTest::addColumn<QString>("finished");
        QTest::addColumn<QString>("notes");
        const QString none;
        QTest::newRow("newer, manual") << QByteArray("1.0.2") << true << true << "available" << none << 1 << none
                                       << "Нови справки.";
        QTest::newRow("same, manual") << QByteArray("1.0.1") << true << true << "idle" << none << 0
                                      << "Използвате най-новата версия (1.0.1)." << none;
        QTest::newRow("same, automatic") << QByteArray("1.0.1") << true << false << "idle" << none << 0 << none
                                         << none;
        QTest::newRow("none published, manual") << QByteArray() << true << true << "idle" << none << 0
                                                << "Още няма публикувана версия" << none;
        QTest::newRow("none published, automatic") << QByteArray() << true << false << "idle" << none << 0 << none
                                                   << none;
        QTest::newRow("newer, unsigned") << QByteArray("1.0.2") << false << false << "error"
                                         << Update::notSignedText() << 1 << none << none;
    }
    void check()
    {
        QFETCH(QByteArray, version);
        QFETCH(bool, sign);
        QFETCH(bool, manual);
        QFETCH(QString, state);
        QFETCH(QString, message);
        QFETCH(int, offers);
        QFETCH(QString, finished);
        QFETCH(QString, notes);
        Bench bench;
        if (!version.isEmpty())
            bench.publish(version, sign);
        QSignalSpy available(bench.updater.get(), &Updater::updateAvailable);
        QSignalSpy checkFinished(bench.updater.get(), &Updater::checkFinished);
        QVERIFY(bench.check(manual));
        QCOMPARE(bench.updater->state(), state);
        QCOMPARE(bench.updater->message(), message);
        QCOMPARE(available.size(), offers);
        QCOMPARE(checkFinished.size(), finished.isEmpty() ? 0 : 1);
        if (!finished.isEmpty())
            QCOMPARE(checkFinished.constFirst().at(0).toString(), finished);
        // A check that could not learn the newest version is a failure.
        if (!finished.isEmpty())
            QCOMPARE(bench.updater->lastCheckFailed(), !finished.startsWith(QStringLiteral("Използвате")));
        QCOMPARE(bench.updater->notes(), notes);
    }

    void secondCheckWhileCheckingIsIgnored()
    {
        Bench bench;
        bench.publish("1.0.1");
        QSignalSpy checkFinished(bench.updater.get(), &Updater::checkFinished);
        bench.updater->check(true);
        bench.updater->check(true);
        QTRY_COMPARE_WITH_TIMEOUT(bench.updater->state(), QStringLiteral("idle"), 5000);
        QTest::qWait(100);
        QCOMPARE(checkFinished.size(), 1);
        QCOMPARE(bench.server.requests.size(), 1);
    }

    void installOpensTheVerifiedInstaller()
    {
        Bench bench;
        bench.publish("1.0.2");
        QVERIFY(bench.check(false));
        QSignalSpy progress(bench.updater.get(), &Updater::progressChanged);
        bench.updater->install();
        QCOMPARE(bench.updater->state(), QStringLiteral("downloading"));
        QCOMPARE(progress.size(), 1);
        QCOMPARE(bench.updater->progressText(), QStringLiteral("Свързване…"));
        QTRY_COMPARE_WITH_TIMEOUT(bench.opened.size(), 1, 5000);
        const QString path = QDir(bench.folder.path()).filePath(QStringLiteral("Brinmark-1.0.2.pkg"));
        QCOMPARE(bench.opened.constFirst(), path);
        QCOMPARE(Update::fileSha256(path),
                 QString::fromLatin1(QCryptographicHash::hash(installerBytes(), QCryptographicHash::Sha256).toHex()));
        QCOMPARE(bench.updater->progressText(), QStringLiteral("Стартиране на инсталатора…"));
        QCOMPARE(bench.updater->state(), QStringLiteral("downloading"));
    }

    void unsignedUpdateOpensNothing()
    {
        Bench bench;
        bench.publish("1.0.2", false);
        QVERIFY(bench.check(true));
        bench.updater->install();
        QCOMPARE(bench.updater->state(), QStringLiteral("error"));
        QCOMPARE(bench.updater->message(), Update::notSignedText());
        QTest::qWait(200);
        QCOMPARE(bench.installerRequests(), 0);
        QCOMPARE(bench.opened, QStringList());
        QCOMPARE(QDir(bench.folder.path()).entryList(QDir::Files), QStringList());
        bench.updater->later();
        QCOMPARE(bench.updater->state(), QStringLiteral("idle"));
    }

    // The file is digested again right before it is opened: one changed on
    // the disk after the download is deleted, not opened.
    void installerChangedOnDiskIsNotOpened()
    {
        Bench bench;
        bench.publish("1.0.2");
        QVERIFY(bench.check(false));
        const QString path = bench.folder.filePath(QStringLiteral("Brinmark-1.0.2.pkg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(installerBytes().left(1000));
        file.close();
        bench.updater->launch(path);
        QCOMPARE(bench.updater->state(), QStringLiteral("error"));
        QCOMPARE(bench.updater->message(), corrupt);
        QCOMPARE(bench.opened, QStringList());
        QVERIFY(!QFileInfo::exists(path));
    }

    void installerThatDoesNotOpen()
    {
        Bench bench;
        bench.openerWorks = false;
        bench.publish("1.0.2");
        QVERIFY(bench.check(false));
        bench.updater->install();
        QTRY_COMPARE_WITH_TIMEOUT(bench.updater->state(), QStringLiteral("error"), 5000);
        QCOMPARE(bench.updater->message(), QStringLiteral("Инсталаторът не се стартира: ")
                                               + bench.folder.filePath(QStringLiteral("Brinmark-1.0.2.pkg")));
    }

    void failedDownloadCanBeRetried()
    {
        Bench bench;
        bench.publish("1.0.2", true, HttpAnswer{500, QByteArray(), true, -1, -1});
        QVERIFY(bench.check(false));
        bench.updater->install();
        QTRY_COMPARE_WITH_TIMEOUT(bench.updater->state(), QStringLiteral("error"), 5000);
        QCOMPARE(bench.updater->message(), QStringLiteral("Изтеглянето не успя. Проверете връзката с интернет и "
                                                          "опитайте отново по-късно."));
        bench.updater->install();
        QCOMPARE(bench.updater->state(), QStringLiteral("downloading"));
        QCOMPARE(bench.updater->progressText(), QStringLiteral("Свързване…"));
        QTRY_COMPARE_WITH_TIMEOUT(bench.updater->state(), QStringLiteral("error"), 5000);
        QCOMPARE(bench.installerRequests(), 2);
    }

    void stopDuringDownloadDeletesThePartialFile()
    {
        Bench bench;
        const QByteArray data = installerBytes();
        bench.publish("1.0.2", true, HttpAnswer{200, data, true, data.size() / 2, -1});
        QVERIFY(bench.check(false));
        bench.updater->install();
        const QString path = bench.folder.filePath(QStringLiteral("Brinmark-1.0.2.pkg"));
        // Under a name of its own until it is whole and checked.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path + QStringLiteral(".part")).size() > 0, 5000);
        QVERIFY(!QFileInfo::exists(path));
        bench.updater->check(true); // ignored during a download
        QCOMPARE(bench.updater->state(), QStringLiteral("downloading"));
        bench.updater->later();
        QCOMPARE(bench.updater->state(), QStringLiteral("available"));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".part")));
        QTest::qWait(200);
        QCOMPARE(bench.opened, QStringList());
    }

    // The installer is opened as the program quits and reads its file after
    // that: it goes into "Brinmark-update" of the system's temporary folder,
    // which outlives the program, not into the program's own folder, which
    // goes with it. The next start cleans it, a half download a kill left
    // among it too.
    void theInstallerOutlivesTheProgram()
    {
        QTemporaryDir temp;
        const QByteArray before = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        const auto back = qScopeGuard([&] { qputenv("TMPDIR", before); });
        const QString folder = QDir(temp.path()).filePath(QStringLiteral("Brinmark-update"));
        const QString path = QDir(folder).filePath(QStringLiteral("Brinmark-1.0.2.pkg"));
        {
            Bench bench(false);
            bench.publish("1.0.2");
            QVERIFY(bench.check(false));
            bench.updater->install();
            QTRY_COMPARE_WITH_TIMEOUT(bench.opened.size(), 1, 5000);
            QCOMPARE(bench.opened.constFirst(), path);
        }
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther
                                                    | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup),
                 QFile::Permissions());
        QFile half(QDir(folder).filePath(QStringLiteral("Brinmark-1.0.3.pkg.part")));
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.write("half");
        half.close();
        Update::settleDownloads();
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // The name is anybody's to take first in a shared temporary folder: a
    // link there, or a folder of another's (another user of the computer
    // who updated first), is not written into. Such a user was refused every
    // update, told to delete a folder he may not delete; the installer now
    // goes into the user's own cache folder, which the next start cleans
    // too. A folder of the user's that others may enter is closed to them
    // first.
    void aFolderOfSomebodysIsNotUsed()
    {
        QTemporaryDir temp;
        QTemporaryDir elsewhere;
        const QByteArray before = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        const auto back = qScopeGuard([&] { qputenv("TMPDIR", before); });
        const QString folder = QDir(temp.path()).filePath(QStringLiteral("Brinmark-update"));
        const QString own = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                                .filePath(QStringLiteral("Brinmark-update"));
        QDir(own).removeRecursively();
        QVERIFY(QFile::link(elsewhere.path(), folder));
        {
            Bench bench(false);
            bench.publish("1.0.2");
            QVERIFY(bench.check(false));
            bench.updater->install();
            QTRY_COMPARE_WITH_TIMEOUT(bench.opened.size(), 1, 5000);
            QCOMPARE(bench.opened.constFirst(), QDir(own).filePath(QStringLiteral("Brinmark-1.0.2.pkg")));
        }
        QCOMPARE(QFileInfo(own).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther
                                                 | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup),
                 QFile::Permissions());
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        Update::settleDownloads();
        QCOMPARE(QDir(own).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7777)));
        QString problem;
        QCOMPARE(Update::downloadFolder(&problem), folder);
        QCOMPARE(problem, QString());
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther
                                                    | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup),
                 QFile::Permissions());
    }

    void failedCheckKeepsTheOffer()
    {
        Bench bench;
        bench.publish("1.0.2");
        QVERIFY(bench.check(false));
        bench.server.serve(manifestPath, HttpAnswer{500, QByteArray(), true, -1, -1});
        QSignalSpy checkFinished(bench.updater.get(), &Updater::checkFinished);
        QVERIFY(bench.check(true));
        QCOMPARE(bench.updater->state(), QStringLiteral("idle"));
        QCOMPARE(checkFinished.constFirst().at(0).toString(), QStringLiteral("Няма връзка със сървъра за обновления"));
        QCOMPARE(bench.updater->newVersion(), QStringLiteral("1.0.2"));
        bench.updater->later();
        QCOMPARE(bench.updater->state(), QStringLiteral("available"));
    }

    // The manifest is read only when it is small and arrives whole in time:
    // a server that sends too much, or a byte now and then, is cut off.
    void manifestIsCappedInSizeAndTime_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<QString>("finished");
        QTest::newRow("too large") << 200 * 1024 << -1 << "Манифестът на сървъра е твърде голям";
        QTest::newRow("trickling") << 0 << 50 << "Сървърът за обновления не отговори навреме";
    }
    void manifestIsCappedInSizeAndTime()
    {
        QFETCH(int, size);
        QFETCH(int, trickleMs);
        QFETCH(QString, finished);
        Bench bench;
        QByteArray manifest = bench.key.sign(manifestFor("1.0.2", installerBytes()));
        if (size > 0)
            manifest += QByteArray(size, '#');
        HttpAnswer answer{200, manifest, true, -1, -1};
        answer.trickleMs = trickleMs;
        bench.server.serve(manifestPath, answer);
        QSignalSpy checkFinished(bench.updater.get(), &Updater::checkFinished);
        QElapsedTimer clock;
        clock.start();
        bench.updater->check(true);
        QTRY_COMPARE_WITH_TIMEOUT(checkFinished.size(), 1, 10000);
        QVERIFY(clock.elapsed() < 8000);
        QCOMPARE(checkFinished.constFirst().at(0).toString(), finished);
        QCOMPARE(bench.updater->state(), QStringLiteral("idle"));
        QCOMPARE(bench.updater->newVersion(), QString());
    }

    // A redirect of the installer's address is followed within its origin
    // only; nothing is asked of another server.
    void installerRedirects_data()
    {
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("same origin") << true;
        QTest::newRow("another origin") << false;
    }
    void installerRedirects()
    {
        QFETCH(bool, sameOrigin);
        Bench bench;
        LoopbackHttp elsewhere;
        const QString mirrorPath = QStringLiteral("/mirror/Brinmark-1.0.2.pkg");
        const QUrl target = sameOrigin ? bench.server.url(mirrorPath) : elsewhere.url(mirrorPath);
        HttpAnswer redirect{302, QByteArray(), true, -1, -1};
        redirect.location = target.toEncoded();
        bench.publish("1.0.2");
        bench.server.serve(installerPath, redirect);
        bench.server.serve(mirrorPath, HttpAnswer{200, installerBytes(), true, -1, -1});
        elsewhere.serve(mirrorPath, HttpAnswer{200, installerBytes(), true, -1, -1});
        QVERIFY(bench.check(false));
        bench.updater->install();
        if (sameOrigin) {
            QTRY_COMPARE_WITH_TIMEOUT(bench.opened.size(), 1, 5000);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(bench.updater->state(), QStringLiteral("error"), 5000);
        QCOMPARE(bench.updater->message(), QStringLiteral("Изтеглянето не успя. Проверете връзката с интернет и "
                                                          "опитайте отново по-късно."));
        QCOMPARE(elsewhere.requests.size(), 0);
        QCOMPARE(bench.opened, QStringList());
        QCOMPARE(QDir(bench.folder.path()).entryList(QDir::Files), QStringList());
    }

    // The window's dialog follows the one updater of the program; this test
    // only sets its states and never lets it reach the network.
    void dialogFollowsTheState()
    {
        AppController app(nullptr);
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QList<QQmlError> warnings;
        connect(&engine, &QQmlEngine::warnings, this, [&warnings](const QList<QQmlError> &list) { warnings += list; });
        engine.loadData("import QtQuick\nimport QtQuick.Controls\nimport Tolmo\n"
                        "ApplicationWindow { width: 800; height: 600; visible: true\n"
                        "    property alias dialog: dialog\n    UpdateDialog { id: dialog } }");
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *dialog = engine.rootObjects().constFirst()->property("dialog").value<QObject *>();
        QVERIFY(dialog);
        Updater *updater = Updater::instance();

        updater->setState(QStringLiteral("downloading"), QString());
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(buttonReading(window->contentItem()->parent(), QStringLiteral("Спри")));
        QQuickItem *install = buttonReading(window->contentItem()->parent(), QStringLiteral("Инсталирай"));
        QVERIFY(install);
        QVERIFY(!install->property("enabledAction").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::qWait(50);
        QVERIFY(dialog->property("visible").toBool());

        updater->setState(QStringLiteral("error"), QStringLiteral("Проба"));
        QVERIFY(buttonReading(window->contentItem()->parent(), QStringLiteral("По-късно")));
        QVERIFY(install->property("enabledAction").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // Closing postpones: with nothing offered the updater is idle again.
        QCOMPARE(updater->state(), QStringLiteral("idle"));
        QCOMPARE(warnings.size(), 0);
    }

    void progressLine_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("share");
        QTest::addColumn<QString>("text");
        QTest::newRow("quarter") << qint64(5242880) << qint64(20971520) << 0.25
                                 << "Изтегляне: 25% (5,0 MB от 20,0 MB)";
        QTest::newRow("cut, not rounded") << qint64(1048575) << qint64(1048576) << 1048575.0 / 1048576.0
                                          << "Изтегляне: 99% (1024 KB от 1,0 MB)";
        QTest::newRow("size unknown") << qint64(4096) << qint64(-1) << 0.0 << "Изтегляне…";
    }
    void progressLine()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(double, share);
        QFETCH(QString, text);
        Bench bench;
        auto *service = bench.updater->findChild<Update::Service *>();
        QVERIFY(service);
        QSignalSpy progress(bench.updater.get(), &Updater::progressChanged);
        Q_EMIT service->progress(received, total);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(bench.updater->progress(), share);
        QCOMPARE(bench.updater->progressText(), text);
    }
};

} // namespace

BRINMARK_GUI_TEST(TestUpdater)
#include "tst_updater.moc"
