#include "AppController.h"
#include "JournalModel.h"
#include "Startup.h"
#include "Updater.h"
#include "services/updates/UpdateService.h"
#include "WindowAgent.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QQmlApplicationEngine>
#include <QQmlIncubationController>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(TolmoPlugin)

namespace {

// Nothing of the window is on its way: the day's notices and what waited
// for the first frame are in (the journal's first page among them; it reads
// its further rows as it shows them, nothing beside the window), no item is still being made (the rows a list
// makes ahead of its view) and no card or popup is still coming in; with
// `moving`, no transition runs either (a toast fading, a scroll bar going).
bool standsStill(QQuickWindow *window, const AppController &controller, bool moving)
{
    if (controller.noticesCounting() || controller.heldUntilFirstFrame())
        return false;
    for (const JournalModel *journal : window->findChildren<JournalModel *>())
        if (journal->active() && journal->waiting())
            return false;
    if (const QQmlEngine *engine = qmlEngine(window);
        engine && engine->incubationController() && engine->incubationController()->incubatingObjectCount() > 0)
        return false;
    const QList<QObject *> objects = window->findChildren<QObject *>();
    for (const QObject *object : objects) {
        if (moving && object->inherits("QQuickTransition") && object->property("running").toBool())
            return false;
        if (object->inherits("QQuickPopup") && object->property("visible").toBool() && !object->property("opened").toBool())
            return false;
    }
    return true;
}

// A smoke test or a screenshot looks at the window as soon as it stands
// still (drawn once, then nothing on its way; for a picture, nothing moving
// either), drawn once more; a window that never settles is looked at after
// ten seconds all the same.
void whenSettled(QQuickWindow *window, const AppController &controller, bool moving, const std::function<void()> &look)
{
    auto drawn = std::make_shared<bool>(false);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [drawn] { *drawn = true; }, Qt::SingleShotConnection);
    auto *poll = new QTimer(window);
    poll->setInterval(10);
    QElapsedTimer since;
    since.start();
    QObject::connect(poll, &QTimer::timeout, window, [=, &controller] {
        if (since.elapsed() < 10000 && !(*drawn && standsStill(window, controller, moving)))
            return;
        poll->stop();
        poll->deleteLater();
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, look] {
            QMetaObject::invokeMethod(window, look, Qt::QueuedConnection);
        }, Qt::SingleShotConnection);
        window->update();
    });
    poll->start();
}

} // namespace

int main(int argc, char *argv[])
{
    // Fractional scale factors (1.15, 1.3, 1.5 and the system's) as they are.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments.append(QString::fromLocal8Bit(argv[i]));
    // Help, a wrong option and a missing screen are answered before Qt looks
    // for a window system, which would abort without one.
    QCommandLineParser parser;
    startup::configureParser(parser);
    const startup::EarlyAnswer early = startup::answerEarly(parser, rawArguments);
    if (early.code >= 0) {
        std::fputs(early.out.toLocal8Bit().constData(), stdout);
        std::fputs(early.err.toLocal8Bit().constData(), stderr);
        return early.code;
    }
    startup::applyZoom(rawArguments);

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("BM"));
    QGuiApplication::setApplicationName(QStringLiteral("Brinmark"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.0.1"));

    const StartOptions options = startup::readOptions(parser);
    // A picture that no file could take (a folder that is not there, a
    // suffix of no image format) is refused before the window loads.
    if (!options.screenshot.isEmpty()) {
        const QFileInfo target(options.screenshot);
        if (!target.absoluteDir().exists()
            || !QImageWriter::supportedImageFormats().contains(target.suffix().toLower().toLatin1())) {
            std::fprintf(stderr, "%s %s\n", "Cannot save screenshot to", options.screenshot.toLocal8Bit().constData());
            return 2;
        }
    }

    if (options.smokeTest)
        startup::installWarningCounter();
    startup::registerFonts();
    startup::installTranslations();
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    const QString companiesDir = startup::companiesFolder(startup::dataFolder(options.dataDir));
    // The installer a past run downloaded and opened has had its run, and a
    // half download a kill cut off is of no use.
    Update::settleDownloads();

    // On the stack of main: it outlives the engine, which is destroyed first.
    AppController controller(nullptr);
    controller.companiesDir = companiesDir;
    // Nothing whose reading grows with the year comes before the first frame.
    controller.holdUntilFirstFrame();
    startup::openStartCompany(controller, companiesDir);
    // A smoke test, a screenshot or the start-up figure of the benchmark
    // leaves the company as it found it: no backup on close, no question to
    // the update server.
    const bool reportFirstFrame = qEnvironmentVariableIsSet("BRINMARK_REPORT_FIRST_FRAME");
    const bool automatic = options.smokeTest || !options.screenshot.isEmpty() || reportFirstFrame;
    if (!automatic)
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, &AppController::backupOnClose);
    Updater::instance()->setStartCheckAllowed(!automatic);

    auto engine = std::make_unique<QQmlApplicationEngine>();
    registerWindowAgent();
    engine->setInitialProperties({{QStringLiteral("initialTab"), options.tab},
                                  {QStringLiteral("initialAction"), options.action}});
    QObject::connect(
        engine.get(), &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine->load(QUrl(QStringLiteral("qrc:/Tolmo/Main.qml")));
    if (engine->rootObjects().isEmpty())
        return 1;

    QQuickWindow *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    // Queued: read once the frame is out, not on the way to it.
    if (window)
        QObject::connect(window, &QQuickWindow::frameSwapped, &controller, &AppController::releaseAfterFirstFrame,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // A window that never gets to draw (minimised at start) holds nothing back for long.
    QTimer::singleShot(2000, &controller, &AppController::releaseAfterFirstFrame);
    // The start-up figures of the benchmark: the first frame on the screen,
    // then the process's peak memory so far; and, when the notices of the
    // day are being counted, the first frame that shows their count. Then out.
    if (window && reportFirstFrame) {
        static std::atomic<bool> frameReported{false};
        static std::atomic<bool> noticesWaited{controller.noticesCounting()};
        static std::atomic<int> noticesCounted{-1};
        QObject::connect(&controller, &AppController::noticesCounted, window, [window](int count) {
            noticesCounted = count;
            window->update();
        });
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [] {
                if (!frameReported.exchange(true)) {
                    QByteArray peak;
                    QFile status(QStringLiteral("/proc/self/status"));
                    if (status.open(QIODevice::ReadOnly)) {
                        for (const QByteArray &line : status.readAll().split('\n')) {
                            if (line.startsWith("VmHWM:"))
                                peak = line.mid(6).simplified();
                        }
                    }
                    std::fprintf(stdout, "first frame, peak memory %s\n", peak.isEmpty() ? "?" : peak.constData());
                }
                const int notices = noticesCounted;
                if (noticesWaited && notices >= 0 && noticesWaited.exchange(false))
                    std::fprintf(stdout, "notices shown, %d counted\n", notices);
                std::fflush(stdout);
                if (!noticesWaited)
                    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    if (!options.screenshot.isEmpty()) {
        const QString file = options.screenshot;
        const auto shoot = [window, file] {
            if (window && window->grabWindow().save(file)) {
                std::fprintf(stdout, "%s %s\n", "Screenshot saved to", file.toLocal8Bit().constData());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            } else {
                std::fprintf(stderr, "%s %s\n", "Cannot save screenshot to", file.toLocal8Bit().constData());
                QCoreApplication::exit(2);
            }
        };
        if (window)
            whenSettled(window, controller, true, shoot);
        else
            QTimer::singleShot(0, &app, shoot);
    } else if (options.smokeTest) {
        const auto report = [] {
            const int n = startup::warningCount();
            std::fprintf(n != 0 ? stderr : stdout, "Smoke test: %d warning(s)\n", n);
            std::fflush(stdout);
            QCoreApplication::exit(n != 0 ? 3 : 0);
        };
        if (window)
            whenSettled(window, controller, false, report);
        else
            QTimer::singleShot(0, &app, report);
    }

    const int code = QCoreApplication::exec();
    engine.reset();
    return code;
}
