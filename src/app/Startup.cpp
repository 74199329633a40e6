#include "Startup.h"

#include "AppController.h"

#include <QAtomicInt>
#include <QCommandLineParser>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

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
    return tolmo::scaleFactorForZoom(zoomPercent);
}

QString applyZoom(const QStringList &rawArguments)
{
    if (tolmo::isAutomaticRun(rawArguments))
        return {};
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        return {};
    // The application does not exist yet: the store is named explicitly.
    const QSettings settings(QStringLiteral("BM"), QStringLiteral("Brinmark"));
    const QString factor = tolmo::scaleFactorForZoom(tolmo::zoomFromSetting(settings.value(QStringLiteral("ui/zoom"), 100)));
    if (!factor.isEmpty())
        qputenv("QT_SCALE_FACTOR", factor.toLatin1());
    return factor;
}

void configureParser(QCommandLineParser &parser)
{
    tolmo::configureStartParser(parser);
}

QString helpText()
{
    return QStringLiteral(
        "Употреба: brinmark [параметри]\n"
        "Brinmark — счетоводен софтуер\n"
        "\n"
        "Параметри:\n"
        "  -h, --help             Показва тази помощ.\n"
        "  -v, --version          Показва версията.\n"
        "  --smoke-test           Зарежда прозореца и излиза; код 3, ако QML е дал предупреждение.\n"
        "  --screenshot <файл>    Записва изображение на прозореца във файла и излиза.\n"
        "  --tab <раздел>         Отваря раздела и изгледа (например ops, vat, sales.rec, file).\n"
        "  --data-dir <папка>     Папката с фирмите (по подразбиране папката с данни на потребителя;\n"
        "                         задава се и с TOLMO_DATA_DIR).\n"
        "  --action <действие>    Отваря програмата в дадено състояние: new:<вид>, preview, taccount,\n"
        "                         storno.\n"
        "\n"
        "Без екран (например на сървър) програмата работи само за проверки:\n"
        "  QT_QPA_PLATFORM=offscreen ./run.sh --smoke-test\n"
        "  QT_QPA_PLATFORM=offscreen ./run.sh --screenshot прозорец.png\n");
}

namespace {

// A window system is named (QT_QPA_PLATFORM, "-platform") or reachable (X11,
// Wayland). Elsewhere than on Linux and the BSDs the desktop always is.
bool screenAvailable(bool platformNamed)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || platformNamed)
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    Q_UNUSED(platformNamed)
    return true;
#endif
}

} // namespace

EarlyAnswer answerEarly(QCommandLineParser &parser, const QStringList &rawArguments)
{
    EarlyAnswer answer;
    const tolmo::StartArguments read = tolmo::readStartArguments(parser, rawArguments);
    if (!read.error.isEmpty()) {
        answer.code = 1;
        answer.err = read.error;
        return answer;
    }
    if (read.help) {
        answer.code = 0;
        answer.out = helpText();
        return answer;
    }
    if (read.version) {
        answer.code = 0;
        answer.out = QStringLiteral("Brinmark 1.0.1\n");
        return answer;
    }
    if (!screenAvailable(read.namesPlatform)) {
        if (read.options.smokeTest || parser.isSet(QStringLiteral("screenshot"))) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            return answer;
        }
        answer.code = 1;
        answer.err = QStringLiteral(
            "Няма графичен екран (DISPLAY и WAYLAND_DISPLAY не са зададени), затова прозорецът на Brinmark не може "
            "да се отвори: стартирайте програмата в графична среда или проверете я без екран с "
            "„QT_QPA_PLATFORM=offscreen ./run.sh --smoke-test“ или „./run.sh --screenshot прозорец.png“.\n");
    }
    return answer;
}

StartOptions readOptions(const QCommandLineParser &parser)
{
    return tolmo::readStartOptions(parser);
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

namespace {

// The texts of Qt's file dialogs that Qt's Bulgarian catalogues lack. Asked
// last: a catalogue that has a text gives its own.
class DialogTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        static const struct {
            const char *context;
            const char *source;
            const char *text;
        } texts[] = {
            {"FileDialog", "File name", "Име на файла"},
            {"FileDialog", "Filter", "Филтър"},
        };
        for (const auto &t : texts) {
            if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.text);
        }
        return QString();
    }
};

} // namespace

QStringList installTranslations()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QStringList loaded;
    QCoreApplication::installTranslator(new DialogTexts(QCoreApplication::instance()));
    for (const QString &catalogue : {QStringLiteral("qtbase_bg"), QStringLiteral("qtdeclarative_bg")}) {
        // Owned by the application: QML asks for the texts as long as it runs.
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(catalogue, folder) && QCoreApplication::installTranslator(translator)) {
            loaded.append(catalogue);
        } else {
            qInfo("Qt's Bulgarian texts %s are not in %s", qUtf8Printable(catalogue), qUtf8Printable(folder));
            delete translator;
        }
    }
    // Dates, sizes and numbers of Qt's own dialogs follow the language too.
    QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    return loaded;
}

QString dataFolder(const QString &option)
{
    return tolmo::chooseDataFolder(option, qEnvironmentVariable("TOLMO_DATA_DIR"),
                                   QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString companiesFolder(const QString &dataFolder)
{
    return tolmo::companiesFolderIn(dataFolder);
}

QString startCompanyFileName()
{
    return QStringLiteral("zizedar-trade-demo.bmk");
}

void openStartCompany(AppController &app, const QString &companiesDir)
{
    // The last company, when one was open before, is the only candidate: if
    // it does not open, the window says why and offers the others, and the
    // demo company never takes its place unnoticed.
    const QString last = AppController::lastCompanyFile(companiesDir);
    if (!last.isEmpty()) {
        app.openCompany(last, false);
        return;
    }
    const QString stored = AppController::storedLastCompany(companiesDir);
    if (!stored.isEmpty()) {
        app.openCompany(stored, false);
        return;
    }
    app.openCompany(QDir(companiesDir).absoluteFilePath(startCompanyFileName()), true);
}

} // namespace startup
