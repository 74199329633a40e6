// The window's QML module is a static plugin: the test program imports it
// once for every test of tests/app.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TolmoPlugin)
