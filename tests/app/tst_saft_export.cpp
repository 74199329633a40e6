// The monthly SAF-T file written from the window's folder dialog.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentActions.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "services/exchange/SaftService.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using namespace tolmo;

class TestSaftExport : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    QTemporaryDir scratch;

private Q_SLOTS:
    void initTestCase() { fixture.create(true); }

    // A partner's name with a control character, from an import: the file
    // is written without it, and the message says whose name it was.
    void unwritableCharactersAreNamedWhenWritten()
    {
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false));
        const Database &db = *app.database();
        const int year = QDate::currentDate().year();
        db.exec(QStringLiteral("UPDATE company SET eik = '204000123', iban = 'BG80BNBG96611020345678'"));
        const SaftService saft(db, test::chief);
        SaftSettings settings;
        settings.city = QStringLiteral("София");
        QVERIFY(saft.saveSettings(settings).ok());
        QVERIFY(saft.mapAccount(QStringLiteral("601"), QStringLiteral("60105")).ok());
        QVERIFY(saft.mapAccount(QStringLiteral("602"), QStringLiteral("60202")).ok());
        test::loadLedger(db, QStringLiteral("%1-03-02 ФА 411/702 100,00 Клиент ООД\n"
                                            "%1-03-03 ФП 602/401 30,00 Наемодател ЕООД\n"
                                            "%1-03-10 БИ 503/411 100,00 Клиент ООД")
                                 .arg(year));
        db.exec(QStringLiteral("UPDATE partners SET city = 'София', eik = '121212123'"));
        db.exec(QStringLiteral("UPDATE partners SET name = 'Клиент' || char(1) || ' ООД' WHERE name = 'Клиент ООД'"));

        DocumentActions actions;
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QTemporaryDir folder;
        QVERIFY2(actions.exportDeclaration(QStringLiteral("saft:%1-3").arg(year), QUrl::fromLocalFile(folder.path())),
                 qPrintable(test::lastToast(toasts).first));
        const QString file = QDir(folder.path()).filePath(QStringLiteral("204000123_03_%1.xml").arg(year));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Файлът SAF-T е записан: %1 · 3 документа. Пропуснати са знаци, които файлът не "
                                          "може да носи: контрагент „Клиент ООД“ (име)")
                               .arg(QDir::toNativeSeparators(file)),
                           false));
        QVERIFY(QFileInfo(file).size() > 0);
    }
};

} // namespace

BRINMARK_GUI_TEST(TestSaftExport)
#include "tst_saft_export.moc"
