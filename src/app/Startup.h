#pragma once

#include "services/common/StartArguments.h"

#include <QString>
#include <QStringList>

class AppController;
class QCommandLineParser;

namespace startup {

// The zoom of the user settings as QT_SCALE_FACTOR ("1.15", "1.30",
// "1.50"); empty for 100 % and every other value.
QString scaleFactorForZoom(int zoomPercent);
// Before the application exists: applies the stored zoom unless the run is
// automatic (an argument exactly "--smoke-test" or "--screenshot") or the
// caller set QT_SCALE_FACTOR. Returns the factor applied, empty for none.
QString applyZoom(const QStringList &rawArguments);

// The help and version options, the five options, and Qt's own options of
// the window system ("-platform offscreen"), which the parser lets through
// without naming them in the help.
void configureParser(QCommandLineParser &parser);
StartOptions readOptions(const QCommandLineParser &parser);

// The help text, in Bulgarian.
QString helpText();

// What a run decides before the application object exists, so that the
// help, a wrong option and a missing screen are answered on any terminal,
// without a window system: the exit code and the text for standard output
// or standard error; code -1 means go on and start. An automatic run (smoke
// test or screenshot) without a screen goes on offscreen.
struct EarlyAnswer {
    int code = -1;
    QString out;
    QString err;
};
EarlyAnswer answerEarly(QCommandLineParser &parser, const QStringList &rawArguments);

// Counts every warning, critical and fatal message from here on and passes
// each message on to the handler that was installed before.
void installWarningCounter();
int warningCount();

// Registers every ".ttf" of ":/fonts"; "Golos Text" becomes the
// application font only when every file registered. Returns that.
bool registerFonts();

// Qt's own texts (the file dialogs' buttons, columns and dates, the standard
// buttons) in Bulgarian: the "qtbase_bg" and "qtdeclarative_bg" catalogues of
// Qt's translations folder, installed on the application. Before the window
// loads, as QML reads them when it creates its items; the few texts of the
// file dialogs that the catalogues lack come from the program itself.
// Returns the catalogues that loaded; a missing one leaves its texts in
// English.
QStringList installTranslations();

// The option, else TOLMO_DATA_DIR, else the application-data folder.
QString dataFolder(const QString &option);
QString companiesFolder(const QString &dataFolder);

// The first company of a run: the last one when it is usable, else the
// company file of the companies folder that a first start creates.
void openStartCompany(AppController &app, const QString &companiesDir);
QString startCompanyFileName();

} // namespace startup
