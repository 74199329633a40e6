// The exchange file and the BI files written from the window's folder
// dialog, and an exchange file read through the window's file command.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentActions.h"
#include "Forms.h"
#include "data/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using namespace tolmo;

class TestExchangeWindow : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    QTemporaryDir scratch;

private Q_SLOTS:
    void initTestCase() { fixture.create(true); }

    void filesFromWindow()
    {
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false));
        Database &db = *app.database();
        db.exec(QStringLiteral("INSERT INTO partners (name, country) VALUES ('Партньор за обмен', 'BG')"));
        DocumentActions actions;
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QTemporaryDir folder;

        QVERIFY(actions.exportDeclaration(QStringLiteral("exchange:2026"), QUrl::fromLocalFile(folder.path())));
        const QString file = QDir(folder.path()).filePath(QStringLiteral("bmk-obmen-2026.json"));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Данните за 2026 г. са записани: %1").arg(QDir::toNativeSeparators(file)), false));
        QVERIFY(QFileInfo(file).size() > 0);

        QVERIFY(actions.exportDeclaration(QStringLiteral("bi:0"), QUrl::fromLocalFile(folder.path())));
        const QString bi = QDir(folder.path()).filePath(QStringLiteral("Brinmark BI"));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Записани са 5 таблици в %1").arg(QDir::toNativeSeparators(bi)), false));
        QCOMPARE(QDir(bi).entryList(QDir::Files).size(), 5);

        // Read back into the company it came from: everything is there.
        Forms forms;
        QVERIFY(forms.importData(QStringLiteral("exchange"), QUrl::fromLocalFile(file)));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Добавени са 0 сметки, 0 контрагента, 0 стоки и услуги и 0 документа като чернови."),
                           false));
    }
};

} // namespace

BRINMARK_GUI_TEST(TestExchangeWindow)
#include "tst_exchange_window.moc"
