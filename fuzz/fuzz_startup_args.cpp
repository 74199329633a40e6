// What the program reads before its window exists: the command line (one
// argument a line), the data folder from the option or TOLMO_DATA_DIR, and
// the stored zoom setting. Any input gives options or a Bulgarian message
// naming the faulty argument, a zoom the window offers and an absolute
// companies folder; never a crash.
#include "services/common/StartArguments.h"

#include <QCommandLineParser>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const QStringList lines = text.split(QLatin1Char('\n'));

    QCommandLineParser parser;
    tolmo::configureStartParser(parser);
    const tolmo::StartArguments read = tolmo::readStartArguments(parser, QStringList{QStringLiteral("brinmark")} + lines);
    if (!read.error.isEmpty()) {
        if (!read.error.endsWith(QStringLiteral("brinmark --help\n")) || read.error.contains(QStringLiteral("Параметърът  "))
            || read.help || read.version || read.options.smokeTest || !read.options.tab.isEmpty())
            __builtin_trap();
    }

    for (const QVariant &stored : {QVariant(text), QVariant(bytes), QVariant(text.toInt())}) {
        const int zoom = tolmo::zoomFromSetting(stored);
        if (zoom != 100 && zoom != 115 && zoom != 130 && zoom != 150)
            __builtin_trap();
        const QString factor = tolmo::scaleFactorForZoom(zoom);
        if (factor.isEmpty() != (zoom == 100))
            __builtin_trap();
        if (!factor.isEmpty() && qRound(factor.toDouble() * 100) != zoom)
            __builtin_trap();
    }

    const QString option = lines.value(0);
    const QString environment = lines.value(1);
    // Neither an argument nor the environment can hold a NUL.
    if (option.contains(QChar(0)) || environment.contains(QChar(0)))
        return 0;
    const QString folder = tolmo::chooseDataFolder(option, environment, QStringLiteral("/standard"));
    if (folder != (!option.isEmpty() ? option : !environment.isEmpty() ? environment : QStringLiteral("/standard")))
        __builtin_trap();
    const QString companies = tolmo::companiesFolderIn(folder);
    if (!QDir::isAbsolutePath(companies) || !companies.endsWith(QStringLiteral("/companies")))
        __builtin_trap();
    return 0;
}
