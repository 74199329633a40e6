#include "Startup.h"

#include "AppController.h"

#include <QAtomicInt>
#include <QCommandLineParser>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

namespace startup {

namespace {

QAtomicInt warnings;
QtMessageHandler previousHandler = nullptr;

void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt may report from any thread: the count is atomic.
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        warnings.fetchAndAddOrdered(1);
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

QString scaleFactorForZoom(int zoomPercent)
{
    const int zoom = AppController::acceptedZoom(zoomPercent);
    return zoom == 100 ? QString() : QString::number(zoom / 100.0, 'f', 2);
}

QString applyZoom(const QStringList &rawArguments)
{
    if (rawArguments.contains(QStringLiteral("--smoke-test")) || rawArguments.contains(QStringLiteral("--screenshot")))
        return {};
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        return {};
    // The application does not exist yet: the store is named explicitly.
    const QSettings settings(QStringLiteral("BM"), QStringLiteral("Brinmark"));
    const QString factor = scaleFactorForZoom(settings.value(QStringLiteral("ui/zoom"), 100).toInt());
    if (!factor.isEmpty())
        qputenv("QT_SCALE_FACTOR", factor.toLatin1());
    return factor;
}

void configureParser(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Brinmark — счетоводен софтуер"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("smoke-test"), QStringLiteral("Load the UI, fail on any QML warning, then quit.")});
    parser.addOption({QStringLiteral("screenshot"), QStringLiteral("Render the window to <file> and quit."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("tab"), QStringLiteral("Open with tab <key> selected (e.g. ops, vat, file)."),
                      QStringLiteral("key")});
    parser.addOption({QStringLiteral("data-dir"),
                      QStringLiteral("Folder with company files (default: the user's application data folder; can "
                                     "also be set with TOLMO_DATA_DIR)."),
                      QStringLiteral("dir")});
    parser.addOption({QStringLiteral("action"),
                      QStringLiteral("Open in a given state for screenshots: new:<kind>, preview, taccount, storno."),
                      QStringLiteral("action")});
}

StartOptions readOptions(const QCommandLineParser &parser)
{
    StartOptions options;
    options.smokeTest = parser.isSet(QStringLiteral("smoke-test"));
    options.screenshot = parser.value(QStringLiteral("screenshot"));
    options.tab = parser.value(QStringLiteral("tab"));
    options.dataDir = parser.value(QStringLiteral("data-dir"));
    options.action = parser.value(QStringLiteral("action"));
    return options;
}

void installWarningCounter()
{
    previousHandler = qInstallMessageHandler(countingHandler);
}

int warningCount()
{
    return warnings.loadAcquire();
}

bool registerFonts()
{
    const QStringList files = QDir(QStringLiteral(":/fonts")).entryList({QStringLiteral("*.ttf")}, QDir::Files);
    bool all = !files.isEmpty();
    for (const QString &file : files) {
        if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + file) < 0) {
            qWarning("Cannot load font %s", qUtf8Printable(file));
            all = false;
        }
    }
    if (!all) {
        qWarning("Application fonts are missing from the resources");
        return false;
    }
    QGuiApplication::setFont(QFont(QStringLiteral("Golos Text")));
    return true;
}

QString dataFolder(const QString &option)
{
    if (!option.isEmpty())
        return option;
    const QString env = qEnvironmentVariable("TOLMO_DATA_DIR");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString companiesFolder(const QString &dataFolder)
{
    return QDir(dataFolder).absoluteFilePath(QStringLiteral("companies"));
}

QString startCompanyFileName()
{
    return QStringLiteral("zizedar-trade-demo.bmk");
}

void openStartCompany(AppController &app, const QString &companiesDir)
{
    const QString last = AppController::lastCompanyFile(companiesDir);
    if (!last.isEmpty() && app.openCompany(last, false))
        return;
    app.openCompany(QDir(companiesDir).absoluteFilePath(startCompanyFileName()), true);
}

} // namespace startup
