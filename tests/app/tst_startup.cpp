#include "BrinmarkTest.h"
#include "AppController.h"
#include "Startup.h"
#include "WindowAgent.h"

#include "data/Database.h"

#include <QCommandLineParser>
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

struct Run {
    int code = -1;
    QString out;
    QString err;
};

// The built program, offscreen, with a settings store of its own.
Run runProgram(const QStringList &arguments, const QString &configHome, const QString &dataEnv = QString(),
               bool screen = true)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!screen) {
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    if (dataEnv.isEmpty())
        env.remove(QStringLiteral("TOLMO_DATA_DIR"));
    else
        env.insert(QStringLiteral("TOLMO_DATA_DIR"), dataEnv);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(BRINMARK_PROGRAM), arguments);
    Run run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QString companyName(const QString &path)
{
    auto db = Database::open(path);
    return db->scalar(QStringLiteral("SELECT name FROM company WHERE id = 1")).toString();
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("BM"));
        QCoreApplication::setApplicationName(QStringLiteral("Brinmark"));
        QSettings().clear();
    }

    // A first start in an empty data folder creates the company and passes
    // the smoke test; the second start opens that same file again.
    void smokeTestCreatesThenReopens()
    {
        QTemporaryDir data;
        QTemporaryDir config;
        const QString file = data.filePath(QStringLiteral("companies/zizedar-trade-demo.bmk"));

        const Run first = runProgram({QStringLiteral("--smoke-test"), QStringLiteral("--data-dir"), data.path()},
                                     config.path());
        QCOMPARE(first.code, 0);
        QVERIFY2(first.out.contains(QStringLiteral("Smoke test: 0 warning(s)")), qPrintable(first.out + first.err));
        QVERIFY(QFile::exists(file));
        QCOMPARE(companyName(file), QStringLiteral("Зизедар Трейд ЕООД"));
        {
            auto db = Database::open(file);
            QCOMPARE(db->scalar(QStringLiteral("SELECT role FROM users")).toString(), QStringLiteral("chief_accountant"));
            QVERIFY(db->scalar(QStringLiteral("SELECT password_hash IS NULL OR password_hash = '' FROM users")).toBool());
            // Marked so that a reopened file can be told from a recreated one.
            db->exec(QStringLiteral("UPDATE company SET name = 'Отворена отново ООД' WHERE id = 1"));
        }
        const QString stored = QSettings(config.filePath(QStringLiteral("BM/Brinmark.conf")), QSettings::IniFormat)
                                   .value(QStringLiteral("lastCompany"))
                                   .toString();
        QCOMPARE(stored, QFileInfo(file).absoluteFilePath());

        const Run second = runProgram({QStringLiteral("--smoke-test"), QStringLiteral("--data-dir"), data.path()},
                                      config.path());
        QCOMPARE(second.code, 0);
        QCOMPARE(companyName(file), QStringLiteral("Отворена отново ООД"));
        QCOMPARE(QDir(data.filePath(QStringLiteral("companies"))).entryList({QStringLiteral("*.bmk")}).size(), 1);
    }

    // A last company that does not open is left as it is, and stays the last
    // company; no demo company is made in its place.
    void damagedLastCompany_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("zero bytes") << QByteArray();
        QTest::newRow("not a database") << QByteArray(8192, 'x');
        QTest::newRow("truncated") << QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\0');
    }

    void damagedLastCompany()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir data;
        QTemporaryDir config;
        QCOMPARE(runProgram({QStringLiteral("--smoke-test"), QStringLiteral("--data-dir"), data.path()}, config.path())
                     .code,
                 0);
        const QString file = data.filePath(QStringLiteral("companies/zizedar-trade-demo.bmk"));
        const QString conf = config.filePath(QStringLiteral("BM/Brinmark.conf"));
        const QString stored = QSettings(conf, QSettings::IniFormat).value(QStringLiteral("lastCompany")).toString();
        {
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(content);
        }
        const Run run = runProgram({QStringLiteral("--smoke-test"), QStringLiteral("--data-dir"), data.path()},
                                   config.path());
        QVERIFY2(run.code >= 0, qPrintable(run.err));
        QFile after(file);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), content);
        QCOMPARE(QDir(data.filePath(QStringLiteral("companies"))).entryList({QStringLiteral("*.bmk")}).size(), 1);
        QCOMPARE(QSettings(conf, QSettings::IniFormat).value(QStringLiteral("lastCompany")).toString(), stored);
    }

    // The data folder comes from the environment when the option is absent.
    void dataFolderFromEnvironment()
    {
        QTemporaryDir data;
        QTemporaryDir config;
        const Run run = runProgram({QStringLiteral("--smoke-test")}, config.path(), data.path());
        QCOMPARE(run.code, 0);
        QVERIFY(QFile::exists(data.filePath(QStringLiteral("companies/zizedar-trade-demo.bmk"))));
    }

    // A picture is saved once the window stands still; one that no file
    // could take is refused at once.
    void screenshot_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("png") << "window.png" << 0 << "Screenshot saved to";
        QTest::newRow("jpg") << "window.jpg" << 0 << "Screenshot saved to";
        QTest::newRow("unknown suffix") << "window.xyz" << 2 << "Cannot save screenshot to";
        QTest::newRow("missing folder") << "no/such/folder/window.png" << 2 << "Cannot save screenshot to";
    }

    void screenshot()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir data;
        QTemporaryDir config;
        const QString image = data.filePath(name);
        const Run run = runProgram({QStringLiteral("--screenshot"), image, QStringLiteral("--data-dir"), data.path()},
                                   config.path());
        QCOMPARE(run.code, code);
        QVERIFY2((code == 0 ? run.out : run.err).contains(message + QLatin1Char(' ') + image), qPrintable(run.out + run.err));
        if (code == 0) {
            const QImage saved(image);
            QVERIFY(!saved.isNull());
            QVERIFY(saved.width() >= 800 && saved.height() >= 500);
        } else {
            QVERIFY(!QFile::exists(image));
            // Refused before the window loads: no company was made for it.
            QVERIFY(!QFileInfo::exists(data.filePath(QStringLiteral("companies"))));
        }
    }

    // Without any screen, as on a server or in a plain terminal: the help, a
    // wrong option and the missing screen are answered in Bulgarian instead
    // of an abort in Qt's plugin loader; automatic runs go on offscreen.
    void withoutScreen_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Употреба: brinmark [параметри]" << "";
        QTest::newRow("short help") << QStringList{"-h"} << 0 << "--data-dir <папка>" << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "Brinmark 1.0.1" << "";
        QTest::newRow("unknown option") << QStringList{"--no-such-option"} << 1 << ""
                                        << "Непознат параметър: no-such-option";
        QTest::newRow("value missing") << QStringList{"--tab"} << 1 << "" << "Параметърът --tab иска стойност.";
        QTest::newRow("no screen") << QStringList() << 1 << "" << "Няма графичен екран";
        QTest::newRow("smoke test") << QStringList{"--smoke-test"} << 0 << "Smoke test: 0 warning(s)" << "";
    }

    void withoutScreen()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir data;
        QTemporaryDir config;
        const Run run = runProgram(QStringList{QStringLiteral("--data-dir"), data.path()} + arguments, config.path(),
                                   QString(), false);
        QVERIFY2(run.code >= 0, "the program did not end by itself");
        QTEST(run.code, "code");
        QVERIFY2(run.out.contains(out), qPrintable(run.out));
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
        QVERIFY(!run.err.contains(QStringLiteral("qt.qpa")));
    }

    // Automatic runs leave the company as they found it: a company set to
    // back up on close gets no copy from a smoke test or a screenshot.
    void automaticRunsMakeNoBackup()
    {
        QTemporaryDir data;
        QTemporaryDir config;
        QCOMPARE(runProgram({QStringLiteral("--smoke-test"), QStringLiteral("--data-dir"), data.path()}, config.path())
                     .code,
                 0);
        const QString file = data.filePath(QStringLiteral("companies/zizedar-trade-demo.bmk"));
        {
            auto db = Database::open(file);
            db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('backup_on_close', '1') "
                                    "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
        }
        const auto files = [&data] {
            QStringList names;
            QDirIterator it(data.path(), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                names.append(QFileInfo(it.next()).fileName());
            names.removeIf([](const QString &name) { return name.contains(QLatin1String(".bmk-")); });
            names.sort();
            return names;
        };
        const QStringList before = files();
        QCOMPARE(runProgram({QStringLiteral("--smoke-test"), QStringLiteral("--data-dir"), data.path()}, config.path())
                     .code,
                 0);
        QTemporaryDir shots;
        QCOMPARE(runProgram({QStringLiteral("--screenshot"), shots.filePath(QStringLiteral("shot.png")),
                             QStringLiteral("--data-dir"), data.path()},
                            config.path())
                     .code,
                 0);
        QCOMPARE(files(), before);
    }

    // Qt's own one-dash options of the window system pass the parser.
    void qtOptionsPass()
    {
        QCommandLineParser parser;
        startup::configureParser(parser);
        QVERIFY(parser.parse({QStringLiteral("brinmark"), QStringLiteral("-platform"), QStringLiteral("offscreen"),
                              QStringLiteral("--tab"), QStringLiteral("rep.gl:411.1"), QStringLiteral("-reverse")}));
        QCOMPARE(startup::readOptions(parser).tab, QStringLiteral("rep.gl:411.1"));
        QVERIFY(!startup::helpText().contains(QStringLiteral("platform")));
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("smoke");
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dataDir");
        QTest::newRow("none") << QStringList() << false << "" << "" << "" << "";
        QTest::newRow("tab and sub-view") << QStringList{"--tab", "sales.rec"} << false << "" << "sales.rec" << "" << "";
        QTest::newRow("action new") << QStringList{"--action", "new:sell"} << false << "" << "" << "new:sell" << "";
        QTest::newRow("equals form") << QStringList{"--tab=vat", "--action=storno", "--screenshot=a.png"} << false
                                     << "a.png" << "vat" << "storno" << "";
        QTest::newRow("smoke with data") << QStringList{"--smoke-test", "--data-dir", "/x/y"} << true << "" << ""
                                         << "" << "/x/y";
        QTest::newRow("empty data dir") << QStringList{"--data-dir", ""} << false << "" << "" << "" << "";
    }

    void options()
    {
        QFETCH(QStringList, arguments);
        QCommandLineParser parser;
        startup::configureParser(parser);
        QVERIFY(parser.parse(QStringList{QStringLiteral("brinmark")} + arguments));
        const StartOptions options = startup::readOptions(parser);
        QTEST(options.smokeTest, "smoke");
        QTEST(options.screenshot, "screenshot");
        QTEST(options.tab, "tab");
        QTEST(options.action, "action");
        QTEST(options.dataDir, "dataDir");
    }

    void unknownOptionIsRefused()
    {
        QCommandLineParser parser;
        startup::configureParser(parser);
        QVERIFY(!parser.parse({QStringLiteral("brinmark"), QStringLiteral("--no-such-option")}));
    }

    // The window receives the command line's tab and action as its initial
    // properties, empty when not given.
    void windowInitialProperties_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("action");
        QTest::newRow("given") << "sales.rec" << "preview";
        QTest::newRow("empty") << "" << "";
    }

    void windowInitialProperties()
    {
        QFETCH(QString, tab);
        QFETCH(QString, action);
        AppController app(nullptr);
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QQmlApplicationEngine engine;
        registerWindowAgent();
        engine.setInitialProperties({{QStringLiteral("initialTab"), tab}, {QStringLiteral("initialAction"), action}});
        engine.load(QUrl(QStringLiteral("qrc:/Tolmo/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        QObject *root = engine.rootObjects().constFirst();
        QVERIFY(qobject_cast<QQuickWindow *>(root));
        QCOMPARE(root->property("initialTab").toString(), tab);
        QCOMPARE(root->property("initialAction").toString(), action);
    }

    void zoomFactor_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QString>("factor");
        QTest::newRow("100") << 100 << "";
        QTest::newRow("115") << 115 << "1.15";
        QTest::newRow("120") << 120 << "";
        QTest::newRow("130") << 130 << "1.30";
        QTest::newRow("150") << 150 << "1.50";
        QTest::newRow("200") << 200 << "";
    }

    void zoomFactor()
    {
        QFETCH(int, zoom);
        QTEST(startup::scaleFactorForZoom(zoom), "factor");
    }

    // The zoom is applied only to ordinary runs and never over the caller's
    // own QT_SCALE_FACTOR.
    void zoomApplied_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("callerFactor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ordinary run") << QStringList{"brinmark"} << "" << "1.30";
        QTest::newRow("smoke test") << QStringList{"brinmark", "--smoke-test"} << "" << "";
        QTest::newRow("screenshot") << QStringList{"brinmark", "--screenshot", "a.png"} << "" << "";
        QTest::newRow("screenshot with equals") << QStringList{"brinmark", "--screenshot=a.png"} << "" << "1.30";
        QTest::newRow("caller's factor") << QStringList{"brinmark"} << "2" << "2";
    }

    void zoomApplied()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, callerFactor);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("QT_SCALE_FACTOR");
        QSettings(QStringLiteral("BM"), QStringLiteral("Brinmark")).setValue(QStringLiteral("ui/zoom"), 130);
        qputenv("QT_SCALE_FACTOR", callerFactor.toLatin1());
        startup::applyZoom(arguments);
        const QString result = qEnvironmentVariable("QT_SCALE_FACTOR");
        qputenv("QT_SCALE_FACTOR", saved);
        QSettings(QStringLiteral("BM"), QStringLiteral("Brinmark")).remove(QStringLiteral("ui/zoom"));
        QCOMPARE(result, expected);
    }

    void dataFolder()
    {
        const QByteArray saved = qgetenv("TOLMO_DATA_DIR");
        qputenv("TOLMO_DATA_DIR", "/from/env");
        QCOMPARE(startup::dataFolder(QStringLiteral("/from/option")), QStringLiteral("/from/option"));
        QCOMPARE(startup::dataFolder(QString()), QStringLiteral("/from/env"));
        qunsetenv("TOLMO_DATA_DIR");
        QCOMPARE(startup::dataFolder(QString()), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        if (!saved.isEmpty())
            qputenv("TOLMO_DATA_DIR", saved);
        QCOMPARE(startup::companiesFolder(QStringLiteral("/d")), QStringLiteral("/d/companies"));
    }

    void fontsRegister()
    {
        QVERIFY(startup::registerFonts());
        QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Golos Text"));
    }

    // Qt's own texts (the dialogs' buttons) speak Bulgarian from the start,
    // and the dialogs' labels that Qt's catalogues lack come from the program.
    void translationsInstalled()
    {
        const QStringList loaded = startup::installTranslations();
        QCOMPARE(QCoreApplication::translate("FileDialog", "File name"), QStringLiteral("Име на файла"));
        QCOMPARE(QCoreApplication::translate("FileDialog", "Filter"), QStringLiteral("Филтър"));
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("qtbase_bg.qm"))))
            QSKIP("Qt's Bulgarian translations (qt6-translations-l10n) are not installed.");
        QVERIFY(loaded.contains(QStringLiteral("qtbase_bg")));
        QVERIFY(loaded.contains(QStringLiteral("qtdeclarative_bg")));
        const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        QVERIFY2(cancel != QLatin1String("Cancel") && cancel.contains(QRegularExpression(QStringLiteral("\\p{Cyrillic}"))),
                 qPrintable(cancel));
    }

    // Every file dialog of the window: a save dialog saves, an open dialog
    // opens, each says so in Bulgarian and starts in a folder that exists.
    void fileDialogs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        for (const char *name : {"salaryDialog", "backupDialog", "exportDialog", "ublDialog", "labelsDialog", "sepaDialog"})
            QTest::newRow(name) << name << "save";
        for (const char *name : {"entriesDialog", "dataDialog", "chartDialog", "logoDialog", "legalDialog", "importDialog",
                                 "ublImportDialog", "camtDialog"})
            QTest::newRow(name) << name << "open";
        for (const char *name : {"napDialog", "declDialog"})
            QTest::newRow(name) << name << "folder";
    }
    void fileDialogs()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        AppController app(nullptr);
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QQmlApplicationEngine engine;
        registerWindowAgent();
        engine.load(QUrl(QStringLiteral("qrc:/Tolmo/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        QObject *root = engine.rootObjects().constFirst();
        QObject *dialog = root->findChild<QObject *>(name);
        QVERIFY(dialog);
        QVERIFY(root->property("fileDialogs").toList().contains(QVariant::fromValue(dialog)));
        // QtQuick.Dialogs: FileDialog.OpenFile is 0, FileDialog.SaveFile 2.
        if (kind != QLatin1String("folder"))
            QCOMPARE(dialog->property("fileMode").toInt(), kind == QLatin1String("save") ? 2 : 0);
        const QString accept = kind == QLatin1String("save") ? QStringLiteral("Запиши")
            : kind == QLatin1String("open")                  ? QStringLiteral("Отвори")
                                                             : QStringLiteral("Избери папката");
        QCOMPARE(dialog->property("acceptLabel").toString(), accept);
        QCOMPARE(dialog->property("rejectLabel").toString(), QStringLiteral("Отказ"));
        const QUrl folder = dialog->property("currentFolder").toUrl();
        QVERIFY2(QFileInfo(folder.toLocalFile()).isDir(), qPrintable(folder.toString()));
    }

    // A press on the bare title strip moves the window; the buttons and the
    // items marked hit-test visible keep their presses.
    void dragArea_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("drag");
        QTest::newRow("strip") << QPointF(20, 10) << true;
        QTest::newRow("system button") << QPointF(180, 10) << false;
        QTest::newRow("search field") << QPointF(90, 10) << false;
        QTest::newRow("below the strip") << QPointF(20, 80) << false;
    }

    void dragArea()
    {
        QFETCH(QPointF, point);
        QQuickWindow window;
        window.resize(300, 200);
        QQuickItem strip(window.contentItem());
        strip.setSize(QSizeF(200, 40));
        QQuickItem close(&strip);
        close.setPosition(QPointF(160, 0));
        close.setSize(QSizeF(40, 40));
        QQuickItem search(&strip);
        search.setPosition(QPointF(60, 0));
        search.setSize(QSizeF(60, 40));
        WindowAgent agent;
        agent.setTitleBar(&strip);
        agent.setSystemButton(WindowAgent::Close, &close);
        agent.setHitTestVisible(&search, true);
        QTEST(agent.isDragArea(point), "drag");
    }

    void resizeEdges_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("edges");
        QTest::newRow("inside") << QPointF(150, 100) << 0;
        QTest::newRow("left") << QPointF(2, 100) << int(Qt::LeftEdge);
        QTest::newRow("bottom right") << QPointF(298, 198) << int(Qt::RightEdge | Qt::BottomEdge);
        QTest::newRow("top") << QPointF(150, 0) << int(Qt::TopEdge);
    }

    void resizeEdges()
    {
        QFETCH(QPointF, point);
        QQuickWindow window;
        window.resize(300, 200);
        WindowAgent agent;
        QCOMPARE(int(agent.resizeEdges(point)), 0); // not set up: no window
        agent.setup(&window);
        QVERIFY(window.flags().testFlag(Qt::FramelessWindowHint));
        QTEST(int(agent.resizeEdges(point)), "edges");
    }
};

} // namespace

BRINMARK_GUI_TEST(TestStartup)
#include "tst_startup.moc"
