// The bank and cash forms submitted through the window's form object, and
// the bank files exchanged from the window.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "Forms.h"

#include "data/Database.h"
#include "services/bank/CashAccountService.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/Ledger.h"
#include "LedgerFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {

using namespace tolmo;

// A statement file the bank sent, written into the folder.
QUrl statementFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
    file.close();
    return QUrl::fromLocalFile(file.fileName());
}

class TestBankSubmit : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;

    std::unique_ptr<AppController> openApp()
    {
        auto app = std::make_unique<AppController>(nullptr);
        app->companiesDir = fixture.dir.filePath(QStringLiteral("companies"));
        if (!app->openCompany(fixture.copy(app->companiesDir), false))
            qFatal("cannot open the company");
        return app;
    }

private Q_SLOTS:
    void initTestCase() { fixture.create(true); }
    void cleanupTestCase() { QSettings().clear(); }

    void cashAccounts()
    {
        auto app = openApp();
        Forms forms;
        QVariantMap result = forms.submit(QStringLiteral("cashacc:new:cash"),
                                          {{"name", "Каса 2"}, {"account", "502"}, {"currency", ""}, {"limit", "abc"}});
        QCOMPARE(result.value("error").toString(), QStringLiteral("Невалиден лимит."));
        app->database()->exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, kind) VALUES ('5019', 'Каса 2', 'active')"));
        result = forms.submit(QStringLiteral("cashacc:new:cash"),
                              {{"name", "Каса 2"}, {"account", "5019"}, {"currency", ""}, {"limit", "5 000,00"}, {"active", true}});
        QCOMPARE(result.value("error").toString(), QString());
        QCOMPARE(result.value("message").toString(), QStringLiteral("„Каса 2“ е записана."));
        const auto desk = CashAccountService(*app->database(), QString()).byLedger(QStringLiteral("5019"));
        QVERIFY(desk);
        QCOMPARE(desk->cashLimit->cents, 500000);
        QCOMPARE(desk->currency, QStringLiteral("EUR"));
        result = forms.submit(QStringLiteral("cashctl"), {{"negative", false}, {"limit", true}});
        QCOMPARE(result.value("message").toString(), QStringLiteral("Контролът на касата е записан."));
        QVERIFY(!CashAccountService(*app->database(), QString()).blocksNegative());
    }

    void budgetPayment()
    {
        auto app = openApp();
        app->database()->exec(QStringLiteral("UPDATE company SET eik = '123456786'"));
        Forms forms;
        QCOMPARE(forms.submit(QStringLiteral("budgetpay"), {{"account", "tax"}, {"amount", ""}}).value("error").toString(),
                 QStringLiteral("Невалидна сума."));
        const QVariantMap result =
            forms.submit(QStringLiteral("budgetpay"), {{"account", "tax"}, {"amount", "100,00"}, {"basis", "ДДС за 02.2026"}});
        QCOMPARE(result.value("error").toString(), QString());
        QCOMPARE(result.value("go").toString(), QStringLiteral("bank.bp"));
        QCOMPARE(forms.submit(QStringLiteral("possettle"), {{"pos", ""}}).value("ok"), QVariant(true));
    }

    void bankFiles()
    {
        auto app = openApp();
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        app->database()->exec(QStringLiteral("UPDATE cash_accounts SET iban = 'BG80BNBG96611020345678' WHERE kind = 'bank'"));
        QTemporaryDir dir;
        const QString statement = dir.filePath(QStringLiteral("feb.sta"));
        QFile file(statement);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(":20:R1\n:25:BG80BNBG96611020345678\n:61:260205C15,00NTRFX\n:61:260206D5,00NTRFX\n:62F:C260206EUR10,00\n");
        file.close();
        const qint64 id = app->importCamt(QUrl::fromLocalFile(statement));
        QVERIFY(id > 0);
        QCOMPARE(test::lastToast(toasts).first, QStringLiteral("Импортирано извлечение — 2 движения, записани като чернова"));
        QCOMPARE(app->importCamt(QUrl::fromLocalFile(statement)), 0);
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Файлът „feb.sta“ не е внесен. Извлечение R1 2026-02-06 вече е импортирано."), true));
        // A file of two days' statements says both and counts every movement.
        const QString days = dir.filePath(QStringLiteral("days.sta"));
        QFile both(days);
        QVERIFY(both.open(QIODevice::WriteOnly));
        both.write(":20:D1\n:25:BG80BNBG96611020345678\n:60F:C260208EUR10,00\n:61:260209C1,00NTRFX\n:62F:C260209EUR11,00\n"
                   ":20:D2\n:25:BG80BNBG96611020345678\n:60F:C260209EUR11,00\n:61:260210D2,00NTRFX\n:61:260210D3,00NTRFX\n"
                   ":62F:C260210EUR6,00\n");
        both.close();
        QVERIFY(app->importCamt(QUrl::fromLocalFile(days)) > 0);
        QCOMPARE(test::lastToast(toasts).first, QStringLiteral("Импортирани 2 извлечения — 3 движения, записани като чернова"));
        // An export overlapping what came in before brings the rest and
        // says which statement it left out.
        QVERIFY(app->importCamt(statementFile(dir, QStringLiteral("overlap.sta"),
                                              ":20:R1\n:25:BG80BNBG96611020345678\n:61:260205C15,00NTRFX\n:61:260206D5,00NTRFX\n"
                                              ":62F:C260206EUR10,00\n:20:R3\n:25:BG80BNBG96611020345678\n:60F:C260210EUR6,00\n"
                                              ":61:260211C4,00NTRFX\n:62F:C260211EUR10,00\n"))
                > 0);
        QCOMPARE(test::lastToast(toasts).first, QStringLiteral("Импортирано извлечение — 1 движение, записано като чернова; "
                                                               "извлечение R1 2026-02-06 вече е импортирано и е пропуснато"));
        QCOMPARE(app->importCamt(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.sta")))), 0);
        QCOMPARE(test::lastToast(toasts), qMakePair(QStringLiteral("Файлът „none.sta“ не е намерен."), true));
        QCOMPARE(app->importCamt(QUrl::fromLocalFile(dir.path())), 0);
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("„%1“ е папка, а не файл.").arg(QFileInfo(dir.path()).fileName()), true));
        QCOMPARE(app->pendingPaymentOrders(), 0);
        QVERIFY(!app->exportSepa(QUrl::fromLocalFile(dir.filePath(QStringLiteral("p.xml")))));
        QVERIFY(test::lastToast(toasts).second);
        QVERIFY(app->suggestedSepaUrl().toLocalFile().endsWith(
            QStringLiteral("SEPA-%1.xml").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
    }

    // The accountant's steps in the window: a card account 5033 settled to
    // the bank with its fees on 629; a sale of 30.06 of 1 500,00 paid by
    // card; the statement of 03.07 with the acquirer's 1 473,75 imported
    // from its file and posted as proposed; then the card settlement of
    // 03.07 (1 500,00, fee 26,25) entered on its form. The money is in the
    // bank once: 503 = 1 473,75, 5033 = 0, 629 = 26,25.
    void cardSettlementAfterTheStatementFromTheWindow()
    {
        auto app = openApp();
        Database &db = *app->database();
        db.exec(QStringLiteral("UPDATE cash_accounts SET iban = 'BG80BNBG96611020345678' WHERE kind = 'bank'"));
        db.exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, kind) VALUES ('5033', 'Плащания с карти', 'active')"));
        const qint64 bank = CashAccountService(db, QString()).defaultOf(QStringLiteral("bank"))->id;
        Forms forms;
        QVariantMap result = forms.submit(QStringLiteral("cashacc:new:pos"),
                                          {{"name", "ПОС терминал"}, {"account", "5033"}, {"currency", ""}, {"fee", "629"},
                                           {"settle", QString::number(bank)}, {"active", true}});
        QCOMPARE(result.value("error").toString(), QString());
        const qint64 card = CashAccountService(db, QString()).byLedger(QStringLiteral("5033"))->id;
        test::loadLedger(db, QStringLiteral("2026-06-30 МО 5033/411 1 500,00 Клиент ООД"));
        QTemporaryDir dir;
        const qint64 draft = app->importCamt(statementFile(dir, QStringLiteral("0703.sta"),
                                                           ":20:S0703\n:25:BG80BNBG96611020345678\n:28C:00126/00001\n"
                                                           ":60F:C260702EUR0,00\n:61:2607030703C1473,75NTRFNONREF\n"
                                                           ":86:BORICA AD, POS SETTLEMENT 30.06.2026\n:62F:C260703EUR1473,75\n"));
        QVERIFY(draft > 0);
        QCOMPARE(DocumentService(db, test::chief, PostingAccounts::standard()).post(draft).error, QString());
        result = forms.submit(QStringLiteral("possettle"), {{"pos", QString::number(card)}, {"date", "03.07.2026"},
                                                            {"gross", "1 500,00"}, {"fee", "26,25"}, {"post", true}});
        QCOMPARE(result.value("error").toString(), QString());
        const Ledger ledger(db);
        QCOMPARE(ledger.balance(QStringLiteral("503"), QDate(2026, 7, 31)).cents, 147375);
        QCOMPARE(ledger.balance(QStringLiteral("5033"), QDate(2026, 7, 31)).cents, 0);
        QCOMPARE(ledger.balance(QStringLiteral("629"), QDate(2026, 7, 31)).cents, 2625);
    }
};

} // namespace

BRINMARK_GUI_TEST(TestBankSubmit)
#include "tst_bank_submit.moc"
