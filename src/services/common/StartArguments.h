#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class QCommandLineParser;

// What the command line asks of one run.
struct StartOptions {
    bool smokeTest = false;
    QString screenshot; // the image file of a screenshot run
    QString tab;        // initialTab of the window
    QString dataDir;
    QString action;     // initialAction of the window
};

namespace tolmo {

// The help and version options, the five options, and Qt's own options of
// the window system ("-platform offscreen"), which the parser lets through
// without naming them in the help.
void configureStartParser(QCommandLineParser &parser);
StartOptions readStartOptions(const QCommandLineParser &parser);

// The command line as read before the application object exists. When it
// cannot be read, `error` says why in Bulgarian and the rest is empty.
struct StartArguments {
    QString error;
    bool help = false;
    bool version = false;
    bool namesPlatform = false; // "-platform" was given
    StartOptions options;
};
StartArguments readStartArguments(QCommandLineParser &parser, const QStringList &rawArguments);

// An automatic run (an argument exactly "--smoke-test" or "--screenshot")
// keeps the stored zoom out of its pictures.
bool isAutomaticRun(const QStringList &rawArguments);

// The zooms the window offers: 115, 130 or 150; 100 for every other value.
int acceptedZoom(int percent);
// The stored zoom setting, whatever the settings file holds.
int zoomFromSetting(const QVariant &stored);
// The zoom as QT_SCALE_FACTOR ("1.15", "1.30", "1.50"); empty for 100 %.
QString scaleFactorForZoom(int zoomPercent);

// The folder of the company data: the command line's, else the
// environment's (TOLMO_DATA_DIR), else the standard one.
QString chooseDataFolder(const QString &option, const QString &environment, const QString &standard);
// The company files' folder inside it, absolute.
QString companiesFolderIn(const QString &dataFolder);

} // namespace tolmo
