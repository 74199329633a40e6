#include "BrinmarkTest.h"
#include "services/common/StartArguments.h"

#include <QCommandLineParser>
#include <QTest>

namespace {

using namespace tolmo;

class TestStartArguments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A command line that cannot be read says which argument is wrong and
    // how; the message names it exactly as typed.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown") << QStringList{"--no-such-option"} << "Непознат параметър: no-such-option\n";
        QTest::newRow("value missing") << QStringList{"--smoke-test", "--tab"} << "Параметърът --tab иска стойност.\n";
        QTest::newRow("switch given a value") << QStringList{"--smoke-test=1"}
                                              << "Параметърът --smoke-test не приема стойност.\n";
        QTest::newRow("one-dash switch given a value") << QStringList{"--tab", "ops", "-reverse=yes"}
                                                       << "Параметърът -reverse не приема стойност.\n";
        QTest::newRow("accepted") << QStringList{"--tab=ops", "--", "--smoke-test=1"} << "";
    }

    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QCommandLineParser parser;
        configureStartParser(parser);
        const StartArguments read = readStartArguments(parser, QStringList{QStringLiteral("brinmark")} + arguments);
        if (error.isEmpty()) {
            QCOMPARE(read.error, QString());
            QCOMPARE(read.options.tab, QStringLiteral("ops"));
            QVERIFY(!read.options.smokeTest);
        } else {
            QCOMPARE(read.error, error + QStringLiteral("Параметрите на програмата показва: brinmark --help\n"));
        }
    }

    // The settings file is the user's to edit: whatever it holds becomes
    // one of the zooms the window offers.
    void zoomFromTheSettings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("zoom");
        QTest::newRow("number") << QVariant(130) << 130;
        QTest::newRow("text") << QVariant(QStringLiteral("150")) << 150;
        QTest::newRow("not offered") << QVariant(120) << 100;
        QTest::newRow("text after the number") << QVariant(QStringLiteral("115%")) << 100;
        QTest::newRow("fraction") << QVariant(QStringLiteral("1.3")) << 100;
        QTest::newRow("huge") << QVariant(QStringLiteral("99999999999999999999")) << 100;
        QTest::newRow("nothing") << QVariant() << 100;
    }

    void zoomFromTheSettings()
    {
        QFETCH(QVariant, stored);
        QTEST(zoomFromSetting(stored), "zoom");
    }

    void dataFolderChoice_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("folder");
        QTest::newRow("option first") << "/from/option" << "/from/env" << "/from/option";
        QTest::newRow("then the environment") << "" << "/from/env" << "/from/env";
        QTest::newRow("else the standard folder") << "" << "" << "/standard";
    }

    void dataFolderChoice()
    {
        QFETCH(QString, option);
        QFETCH(QString, environment);
        QTEST(chooseDataFolder(option, environment, QStringLiteral("/standard")), "folder");
    }
};

} // namespace

BRINMARK_TEST(TestStartArguments)
#include "tst_start_arguments.moc"
