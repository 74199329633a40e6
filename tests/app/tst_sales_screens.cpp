#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "QuickItems.h"
#include "Startup.h"
#include "TableModel.h"
#include "WindowAgent.h"

#include "LedgerFixture.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/sales/PricingService.h"
#include "services/sales/ReceivablesService.h"
#include "services/sales/TradeService.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

QStringList warnings;
QtMessageHandler previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        warnings << message;
    if (previous)
        previous(type, context, message);
}

} // namespace

// Every screen of sales and purchases in the real window, offscreen: it
// opens with its rows and without a QML warning.
class TestSalesScreens : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;

    static void fill(Database &db)
    {
        db.exec(QStringLiteral("INSERT INTO partners (name, vat_number, country) VALUES ('Клиент ООД', 'BG123456789', 'BG')"));
        const qint64 client = db.scalar(QStringLiteral("SELECT MAX(id) FROM partners")).toLongLong();
        const QDate day = QDate::currentDate().addDays(-40);
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = day;
        in.partnerId = client;
        in.basis = QStringLiteral("Продажба");
        in.dueDate = day.addDays(10);
        DocLine line;
        line.description = QStringLiteral("Услуга");
        line.price = Decimal{250 * Decimal::scale};
        in.docLines = {line};
        DocumentService svc(db, access::System, PostingAccounts::standard());
        if (!svc.save(in, true).ok())
            qFatal("sale");
        TradeDoc quote;
        quote.kind = QStringLiteral("quote");
        quote.date = day;
        quote.partnerId = client;
        quote.lines = {line};
        if (!TradeService(db, access::System).save(quote).ok())
            qFatal("quote");
        PriceList list;
        list.name = QStringLiteral("Едро");
        PricingService(db, access::System).saveList(list);
        // A receivable impaired and paid since: the receivables offer the
        // release of its allowance.
        for (const char *code : {"419", "695"})
            test::ensureAccount(db, QString::fromLatin1(code));
        db.exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, "
                               "amount_cents) VALUES (?, '411', 'Н-7', ?, ?, 50000)"),
                {client, isoDate(day), isoDate(day.addDays(10))});
        const QString impaired =
            QStringLiteral("item:%1").arg(db.scalar(QStringLiteral("SELECT MAX(id) FROM open_items")).toLongLong());
        if (!ReceivablesService(db, access::System)
                 .impair(impaired, Money{10000}, day.addDays(20), QStringLiteral("695"), QStringLiteral("419"), true)
                 .ok())
            qFatal("impairment");
        test::payReceivable(db, impaired, day.addDays(30), Money{50000}, client);
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
        startup::registerFonts();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerWindowAgent();
    }

    void everyScreenOpens()
    {
        const QString dir = fixture.dir.filePath(QStringLiteral("companies"));
        const QString path = fixture.copy(dir);
        {
            auto db = Database::open(path);
            fill(*db);
        }
        AppController app(nullptr);
        app.companiesDir = dir;
        QVERIFY(app.openCompany(path, false));
        QQmlApplicationEngine engine;
        engine.setInitialProperties({{QStringLiteral("initialTab"), QStringLiteral("sales.inv")}});
        previous = qInstallMessageHandler(collect);
        engine.load(QUrl(QStringLiteral("qrc:/Tolmo/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QStringList keys{QStringLiteral("sales.inv"), QStringLiteral("sales.rec"), QStringLiteral("sales.age"),
                               QStringLiteral("sales.int"), QStringLiteral("sales.q"),   QStringLiteral("sales.o"),
                               QStringLiteral("sales.td:1"), QStringLiteral("sales.pl"), QStringLiteral("sales.sub"),
                               QStringLiteral("buy.inv"),   QStringLiteral("buy.pay"),   QStringLiteral("buy.age"),
                               QStringLiteral("buy.o"),     QStringLiteral("nom.pt")};
        for (const QString &key : keys) {
            QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, key));
            QVERIFY2(test::viewShown(window, key), qPrintable(key));
            auto *table = window->property("contentModel").value<TableModel *>();
            QVERIFY2(table, qPrintable(key));
            QVERIFY(test::keepShot(window, QStringLiteral("sales-%1.png").arg(QString(key).replace(QLatin1Char(':'), QLatin1Char('-')))));
        }

        // The invoices by keys alone: Ctrl+N opens a sales invoice here,
        // Tab reaches the table, the arrows select a row and Enter opens it.
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, QStringLiteral("sales.inv")));
        QVERIFY(test::viewShown(window, QStringLiteral("sales.inv")));
        auto *invoices = window->property("contentModel").value<TableModel *>();
        QVERIFY(invoices);
        window->contentItem()->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        QObject *newDialog = window->findChild<QObject *>(QStringLiteral("newDocumentDialog"));
        QTRY_VERIFY(newDialog && newDialog->property("opened").toBool());
        QCOMPARE(newDialog->property("documentForm").value<QObject *>()->property("kind").toString(), QStringLiteral("sell"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!newDialog->property("visible").toBool());
        QQuickItem *rows = nullptr;
        for (int i = 0; i < 80 && !rows; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *focus = window->activeFocusItem();
            QQuickItem *list = window->findChild<QQuickItem *>(QStringLiteral("dataRows"));
            if (focus && list && (focus == list || list->isAncestorOf(focus)))
                rows = list;
        }
        QVERIFY2(rows, "Tab never reaches the table");
        QTRY_VERIFY(invoices->hasSelection());
        const qint64 first = invoices->selectedId();
        QVERIFY(first > 0);
        QTest::keyClick(window, Qt::Key_End);
        QTest::keyClick(window, Qt::Key_Home);
        QCOMPARE(invoices->selectedId(), first);
        QTest::keyClick(window, Qt::Key_Return);
        QObject *preview = window->findChild<QObject *>(QStringLiteral("documentPreview"));
        QTRY_VERIFY(preview && preview->property("opened").toBool());
        QCOMPARE(qint64(preview->property("docId").toDouble()), first);
        QVERIFY(test::keepShot(window, QStringLiteral("sales-by-keys.png")));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!preview->property("visible").toBool());

        // From the search field Down goes on to the rows it found (Tab
        // goes on in reading order, to the tabs and the ribbon).
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->objectName() == QStringLiteral("searchInput"));
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_VERIFY(window->activeFocusItem() && rows->isAncestorOf(window->activeFocusItem()));

        // The button inside a row by keys: Space on the price list presses
        // its "Цени", which opens the list's prices.
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, QStringLiteral("sales.pl")));
        QVERIFY(test::viewShown(window, QStringLiteral("sales.pl")));
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_VERIFY(window->activeFocusItem() && rows->isAncestorOf(window->activeFocusItem()));
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY2(window->property("contentModel").value<TableModel *>()->view().startsWith(QStringLiteral("sales.pl:")),
                     qPrintable(window->property("contentModel").value<TableModel *>()->view()));

        qInstallMessageHandler(previous);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }
};

} // namespace

BRINMARK_GUI_TEST(TestSalesScreens)
#include "tst_sales_screens.moc"
