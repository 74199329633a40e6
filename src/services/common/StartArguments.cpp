#include "services/common/StartArguments.h"

#include <QCommandLineParser>
#include <QDir>

namespace tolmo {

namespace {

// The options QGuiApplication takes for itself.
constexpr const char *qtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                               "qwindowgeometry", "qwindowtitle", "qwindowicon", "qwindowgroup",
                                               "style", "stylesheet", "session", "display", "name", "title",
                                               "geometry", "qmljsdebugger", "font", "fn", "bg", "background",
                                               "fg", "foreground", "btn", "button", "im", "visual", "cmap"};
constexpr const char *qtSwitches[] = {"reverse", "nograb", "dograb", "sync"};
// The options that take no value: "--smoke-test=1" is refused for them.
constexpr const char *startSwitches[] = {"h", "help", "v", "version", "smoke-test", "reverse", "nograb", "dograb", "sync"};

// The switch a "--name=value" argument wrongly gives a value, if any.
QString switchGivenAValue(const QStringList &rawArguments)
{
    for (qsizetype i = 1; i < rawArguments.size(); ++i) {
        const QString &argument = rawArguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (!argument.startsWith(QLatin1Char('-')))
            continue;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString name = argument.left(equals);
        const QString bare = name.startsWith(QLatin1String("--")) ? name.mid(2) : name.mid(1);
        for (const char *known : startSwitches) {
            if (bare == QLatin1String(known))
                return name;
        }
    }
    return {};
}

} // namespace

void configureStartParser(QCommandLineParser &parser)
{
    // "-platform offscreen" is Qt's one-dash form: read as a long option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("Brinmark — счетоводен софтуер"));
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Показва тази помощ.")});
    parser.addOption({{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Показва версията.")});
    parser.addOption({QStringLiteral("smoke-test"),
                      QStringLiteral("Зарежда прозореца и излиза; код 3, ако QML е дал предупреждение.")});
    parser.addOption({QStringLiteral("screenshot"), QStringLiteral("Записва изображение на прозореца във файла и излиза."),
                      QStringLiteral("файл")});
    parser.addOption({QStringLiteral("tab"),
                      QStringLiteral("Отваря раздела и изгледа (например ops, vat, sales.rec, file)."),
                      QStringLiteral("раздел")});
    parser.addOption({QStringLiteral("data-dir"),
                      QStringLiteral("Папката с фирмите (по подразбиране папката с данни на потребителя; "
                                     "задава се и с TOLMO_DATA_DIR)."),
                      QStringLiteral("папка")});
    parser.addOption({QStringLiteral("action"),
                      QStringLiteral("Отваря програмата в дадено състояние: new:<вид>, preview, taccount, storno."),
                      QStringLiteral("действие")});
    for (const char *name : qtOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : qtSwitches) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

StartOptions readStartOptions(const QCommandLineParser &parser)
{
    StartOptions options;
    options.smokeTest = parser.isSet(QStringLiteral("smoke-test"));
    options.screenshot = parser.value(QStringLiteral("screenshot"));
    options.tab = parser.value(QStringLiteral("tab"));
    options.dataDir = parser.value(QStringLiteral("data-dir"));
    options.action = parser.value(QStringLiteral("action"));
    return options;
}

StartArguments readStartArguments(QCommandLineParser &parser, const QStringList &rawArguments)
{
    StartArguments read;
    if (!parser.parse(rawArguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        const QString switchWithValue = switchGivenAValue(rawArguments);
        // Otherwise an option that takes a value came last.
        const QString last = rawArguments.size() > 1 ? rawArguments.constLast() : QString();
        if (!unknown.isEmpty())
            read.error = QStringLiteral("Непознат параметър: %1\n").arg(unknown.join(QStringLiteral(", ")));
        else if (!switchWithValue.isEmpty())
            read.error = QStringLiteral("Параметърът %1 не приема стойност.\n").arg(switchWithValue);
        else
            read.error = QStringLiteral("Параметърът %1 иска стойност.\n").arg(last);
        read.error += QStringLiteral("Параметрите на програмата показва: brinmark --help\n");
        return read;
    }
    read.help = parser.isSet(QStringLiteral("help"));
    read.version = parser.isSet(QStringLiteral("version"));
    read.namesPlatform = parser.isSet(QStringLiteral("platform"));
    read.options = readStartOptions(parser);
    return read;
}

bool isAutomaticRun(const QStringList &rawArguments)
{
    return rawArguments.contains(QStringLiteral("--smoke-test")) || rawArguments.contains(QStringLiteral("--screenshot"));
}

int acceptedZoom(int percent)
{
    return percent == 115 || percent == 130 || percent == 150 ? percent : 100;
}

int zoomFromSetting(const QVariant &stored)
{
    bool ok = false;
    const int percent = stored.toInt(&ok);
    return ok ? acceptedZoom(percent) : 100;
}

QString scaleFactorForZoom(int zoomPercent)
{
    const int zoom = acceptedZoom(zoomPercent);
    return zoom == 100 ? QString() : QString::number(zoom / 100.0, 'f', 2);
}

QString chooseDataFolder(const QString &option, const QString &environment, const QString &standard)
{
    if (!option.isEmpty())
        return option;
    if (!environment.isEmpty())
        return environment;
    return standard;
}

QString companiesFolderIn(const QString &dataFolder)
{
    return QDir(dataFolder).absoluteFilePath(QStringLiteral("companies"));
}

} // namespace tolmo
