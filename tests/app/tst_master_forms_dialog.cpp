#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "Startup.h"
#include "TableModel.h"
#include "WindowAgent.h"

#include "data/Database.h"
#include "services/documents/DocumentService.h"
#include "QuickItems.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <functional>

namespace {

using namespace tolmo;
using test::buttonOf;
using test::findItem;
using test::inputOf;
using test::isA;
using test::shown;

// The master-data and ledger set-up forms in the real window, offscreen:
// each opened from its table with "Промени", changed by keys, saved, and
// seen in the table; a refused save keeps the dialog open with the
// service's sentence. "Нов" opens the new-record form of the sub-view.
class TestMasterFormsDialog : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    std::unique_ptr<AppController> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    QString companiesDir() const { return fixture.dir.filePath(QStringLiteral("companies")); }
    Database &db() const { return *app->database(); }

    void openWindow()
    {
        app = std::make_unique<AppController>(nullptr);
        app->companiesDir = companiesDir();
        QVERIFY(app->openCompany(fixture.copy(companiesDir()), false));
        engine = std::make_unique<QQmlApplicationEngine>();
        window = test::loadMainWindow(*engine, {{QStringLiteral("initialTab"), QStringLiteral("nom.ch")}});
        QVERIFY(window);
    }

    QObject *dialog() const { return window->findChild<QObject *>(QStringLiteral("formDialog")); }
    QQuickItem *content() const { return dialog()->property("contentItem").value<QQuickItem *>(); }
    TableModel *table() const { return window->property("contentModel").value<TableModel *>(); }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    void typeText(const QString &text) { test::typeText(window, text); }

    void typeInto(const QString &label, const QString &text)
    {
        QQuickItem *input = inputOf(content(), label);
        QVERIFY2(input, qPrintable(label));
        click(input);
        QTRY_VERIFY(input->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Delete);
        typeText(text);
    }

    void runAction(const QString &action)
    {
        QMetaObject::invokeMethod(window, "runAction", Q_ARG(QVariant, action));
    }

    int rowOf(const QString &key) const
    {
        for (int row = 0; row < table()->rowCount(); ++row) {
            if (table()->data(table()->index(row), TableModel::RowKeyRole).toString() == key)
                return row;
        }
        return -1;
    }

    QString rowText(const QString &key) const
    {
        const int row = rowOf(key);
        QStringList texts;
        for (const QVariant &cell : table()->data(table()->index(row), TableModel::CellsRole).toList())
            texts.append(cell.toMap().value(QStringLiteral("text")).toString());
        return texts.join(QLatin1Char('|'));
    }

    void screenshot(const QString &name)
    {
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, QStringLiteral("master-%1.png").arg(name)));
    }

    qint64 insert(const QString &sql, const QVariantList &binds = {}) const
    {
        return db().exec(sql, binds).lastInsertId().toLongLong();
    }

    // The records the rows of the test need, and the row key of each.
    QString prepare(const QString &kind)
    {
        if (kind == QLatin1String("partner"))
            return QStringLiteral("partner:%1").arg(insert(QStringLiteral("INSERT INTO partners (name, role) VALUES "
                                                                          "('Клиент ООД', 'Клиент')")));
        if (kind == QLatin1String("object"))
            return QStringLiteral("object:%1").arg(insert(QStringLiteral("INSERT INTO objects (code, name, kind) "
                                                                         "VALUES ('С1', 'Склад', 'warehouse')")));
        if (kind == QLatin1String("opening")) {
            db().exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) "
                                     "VALUES ('501', ?, 10000)"),
                      {app->periodStart.year()});
            return QStringLiteral("opening:%1").arg(db().scalar(QStringLiteral("SELECT MAX(rowid) FROM opening_balances")).toLongLong());
        }
        if (kind == QLatin1String("template")) {
            DocumentInput in;
            in.typeCode = QStringLiteral("МО");
            in.date = app->periodStart;
            in.basis = QStringLiteral("Наем");
            in.posting.debit = QStringLiteral("602");
            in.posting.credit = QStringLiteral("101");
            in.posting.amount = Money{10000};
            const IdResult doc = DocumentService(db(), test::chief, PostingAccounts::standard()).save(in, true);
            if (!doc.ok())
                qFatal("document: %s", qPrintable(doc.error));
            return QStringLiteral("template:%1").arg(insert(
                QStringLiteral("INSERT INTO doc_templates (name, document_id) VALUES ('Наем', ?)"), {doc.id}));
        }
        if (kind == QLatin1String("rule"))
            return QStringLiteral("rule:%1").arg(db().scalar(QStringLiteral("SELECT MIN(id) FROM posting_rules")).toLongLong());
        if (kind == QLatin1String("dimension"))
            return QStringLiteral("dimension:%1").arg(insert(QStringLiteral("INSERT INTO dimensions (code, name, sort) "
                                                                            "VALUES ('РЦ', 'Център', 10)")));
        if (kind == QLatin1String("dimvalue")) {
            const qint64 dim = insert(QStringLiteral("INSERT INTO dimensions (code, name, sort) VALUES ('ПР', 'Проект', 10)"));
            return QStringLiteral("dimvalue:%1").arg(insert(
                QStringLiteral("INSERT INTO dimension_values (dimension_id, code, name) VALUES (?, 'А', 'Алфа')"), {dim}));
        }
        return QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
        startup::registerFonts();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerWindowAgent();
    }

    void cleanup()
    {
        engine.reset();
        app.reset();
        window = nullptr;
        // The next function starts from an empty companies folder: the
        // window lists every company there as it opens one.
        QDir(companiesDir()).removeRecursively();
    }

    void cleanupTestCase() { QSettings().clear(); }

    void editFromTheTable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("key"); // empty: made by prepare()
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("good");
        QTest::newRow("account") << "account" << "nom.ch" << "account:501" << "Наименование" << ""
                                 << "Въведете наименование на сметката." << "Каса в евро";
        QTest::newRow("partner") << "partner" << "nom.p" << "" << "Наименование" << ""
                                 << "Въведете наименование на контрагента." << "Клиент Нов ЕООД";
        QTest::newRow("unit") << "unit" << "nom.u" << "unit:бр" << "Наименование" << ""
                              << "Въведете наименование на мярката." << "брой бройки";
        QTest::newRow("object") << "object" << "nom.ob" << "" << "Наименование" << ""
                                << "Въведете код и наименование на обекта." << "Склад Север";
        QTest::newRow("opening") << "opening" << "nom.o" << "" << "Дебит" << "-5" << "Невалидна сума." << "250,00";
        QTest::newRow("template") << "template" << "nom.t" << "" << "Име" << "" << "Въведете име на шаблона."
                                  << "Наем на офис";
        QTest::newRow("rule") << "rule" << "nom.r" << "" << "Текст или име на доставчика" << ""
                              << "Въведете условие." << "превод";
        QTest::newRow("series") << "series" << "nom.d" << "series:ФА" << "Следващ номер" << "сто"
                                << "Въведете цяло число." << "77";
        QTest::newRow("dimension") << "dimension" << "nom.an" << "" << "Наименование" << ""
                                   << "Въведете наименование на признака." << "Разходен център";
        QTest::newRow("dimvalue") << "dimvalue" << "nom.an" << "" << "Наименование" << ""
                                  << "Въведете наименование." << "Алфа Бета";
    }

    void editFromTheTable()
    {
        QFETCH(QString, kind);
        QFETCH(QString, view);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(QString, bad);
        QFETCH(QString, error);
        QFETCH(QString, good);
        openWindow();
        if (key.isEmpty())
            key = prepare(kind);
        if (kind == QLatin1String("dimvalue"))
            view += QStringLiteral(":") + db().scalar(QStringLiteral("SELECT dimension_id FROM dimension_values "
                                                                     "WHERE id = ?"),
                                                      {key.mid(9).toLongLong()})
                                              .toString();
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, view));
        table()->reload();
        QTRY_VERIFY2(rowOf(key) >= 0, qPrintable(key));
        table()->select(rowOf(key));
        QCOMPARE(table()->selectedKey(), key);
        runAction(QStringLiteral("editSelected"));
        QObject *form = dialog();
        QTRY_VERIFY(form->property("opened").toBool());
        QCOMPARE(form->property("formKey").toString(), key);
        screenshot(kind);

        const QString ok = buttonOf(content(), QStringLiteral("Запиши")) ? QStringLiteral("Запиши") : QString();
        QVERIFY(!ok.isEmpty());
        typeInto(label, bad);
        click(buttonOf(content(), ok));
        QTRY_COMPARE(form->property("error").toString(), error);
        QVERIFY(form->property("opened").toBool());
        screenshot(kind + QStringLiteral("-refused"));

        typeInto(label, good);
        click(buttonOf(content(), ok));
        QTRY_VERIFY2(!form->property("opened").toBool(), qPrintable(form->property("error").toString()));
        QTRY_VERIFY2(rowText(key).contains(good), qPrintable(rowText(key)));
    }

    // "Нов" opens the new-record form of the sub-view.
    void newFromTheRibbon_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("title");
        QTest::newRow("chart") << "nom.ch" << "Нова сметка";
        QTest::newRow("partners") << "nom.p" << "Нов контрагент";
        QTest::newRow("opening") << "nom.o" << "Начално салдо към 01.01.%1";
        QTest::newRow("rules") << "nom.r" << "Ново правило за контиране";
    }

    void newFromTheRibbon()
    {
        QFETCH(QString, view);
        QFETCH(QString, title);
        openWindow();
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, view));
        runAction(QStringLiteral("nomNew"));
        QTRY_VERIFY(dialog()->property("opened").toBool());
        QCOMPARE(dialog()->property("formKey").toString().section(QLatin1Char(':'), 1), QStringLiteral("new"));
        const QString expected = title.contains(QLatin1String("%1")) ? title.arg(app->periodStart.year()) : title;
        QVERIFY(findItem(content(), [&](QQuickItem *item) {
            return item->property("text").toString() == expected && shown(item);
        }));
    }

    // A sub-view without a form of its own opens nothing.
    void newWithoutAForm()
    {
        openWindow();
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, QStringLiteral("nom.v")));
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        runAction(QStringLiteral("nomNew"));
        QTRY_COMPARE(toasts.count(), 1);
        QCOMPARE(toasts.constLast().at(0).toString(), QStringLiteral("Формата не е налична."));
        QVERIFY(!dialog()->property("opened").toBool());
    }

    // A new partner typed into the dialog lands in the table.
    void newPartnerThroughTheDialog()
    {
        openWindow();
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, QStringLiteral("nom.p")));
        runAction(QStringLiteral("nomNew"));
        QTRY_VERIFY(dialog()->property("opened").toBool());
        typeInto(QStringLiteral("Наименование"), QStringLiteral("Зора ЕООД"));
        typeInto(QStringLiteral("Кредитен лимит, EUR"), QStringLiteral("1 000,00"));
        screenshot(QStringLiteral("partner-new"));
        click(buttonOf(content(), QStringLiteral("Запиши")));
        QTRY_VERIFY2(!dialog()->property("opened").toBool(), qPrintable(dialog()->property("error").toString()));
        const qint64 id = db().scalar(QStringLiteral("SELECT id FROM partners WHERE name = 'Зора ЕООД'")).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(db().scalar(QStringLiteral("SELECT credit_limit_cents FROM partners WHERE id = ?"), {id}).toLongLong(),
                 100000);
        table()->reload();
        QTRY_VERIFY(rowOf(QStringLiteral("partner:%1").arg(id)) >= 0);
    }

    // A credit note against a sales invoice: more than the invoice
    // has left is refused with the service's sentence, the rest is issued.
    void creditNoteFromTheInvoices()
    {
        openWindow();
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = app->periodStart;
        in.partnerId = insert(QStringLiteral("INSERT INTO partners (name, role) VALUES ('Купувач ООД', 'Клиент')"));
        in.basis = QStringLiteral("Продажба");
        DocLine line;
        line.description = QStringLiteral("Услуга");
        line.price = Decimal{100 * Decimal::scale};
        in.docLines = {line};
        const IdResult invoice = DocumentService(db(), test::chief, PostingAccounts::standard()).save(in, true);
        QVERIFY2(invoice.ok(), qPrintable(invoice.error));
        // The invoices' table comes with the sales views; the window starts
        // the form as that table's command will.
        QMetaObject::invokeMethod(dialog(), "start", Q_ARG(QVariant, QStringLiteral("note:credit:%1").arg(invoice.id)));
        QObject *form = dialog();
        QTRY_VERIFY(form->property("opened").toBool());
        QCOMPARE(form->property("formKey").toString(), QStringLiteral("note:credit:%1").arg(invoice.id));
        typeInto(QStringLiteral("Основание за известието"), QStringLiteral("Отстъпка"));
        typeInto(QStringLiteral("Описание на реда"), QStringLiteral("Отстъпка"));
        typeInto(QStringLiteral("Единична цена без ДДС"), QStringLiteral("101"));
        click(buttonOf(content(), QStringLiteral("Издай")));
        QTRY_COMPARE(form->property("error").toString(),
                     QStringLiteral("Известието е за 121,20 EUR, а от фактурата остават 120,00 EUR."));
        QVERIFY(form->property("opened").toBool());
        screenshot(QStringLiteral("note-refused"));
        typeInto(QStringLiteral("Единична цена без ДДС"), QStringLiteral("10"));
        click(buttonOf(content(), QStringLiteral("Издай")));
        QTRY_VERIFY2(!form->property("opened").toBool(), qPrintable(form->property("error").toString()));
        QCOMPARE(db().scalar(QStringLiteral("SELECT vat_base_cents FROM documents WHERE related_doc_id = ? "
                                            "AND type_code = 'КИ'"),
                             {invoice.id})
                     .toLongLong(),
                 -1000);
    }

    // The forms without a table of their own refuse what they cannot read
    // and keep the dialog open.
    void refusedFormsStayOpen_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("policy") << "policy:edit" << "Праг на същественост за дълготраен актив, EUR (0 = няма)"
                                << "много" << "Запиши" << "Прагът е сума в евро, например 500,00.";
        QTest::newRow("range") << "range:new" << "Първи номер" << "едно" << "Създай"
                               << "Първият и последният номер са цели числа.";
        QTest::newRow("correction") << "correction:new" << "Сума, EUR" << "сто" << "Създай чернова"
                                    << "Невалидна сума.";
        QTest::newRow("maptransfer") << "maptransfer" << "Към дата" << "" << "Създай ордера"
                                     << "Въведете дата.";
    }

    void refusedFormsStayOpen()
    {
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(QString, ok);
        openWindow();
        runAction(QStringLiteral("form:") + key);
        QObject *form = dialog();
        QTRY_VERIFY(form->property("opened").toBool());
        typeInto(label, text);
        click(buttonOf(content(), ok));
        QTRY_VERIFY(!form->property("error").toString().isEmpty());
        QTEST(form->property("error").toString(), "error");
        QVERIFY(form->property("opened").toBool());
        screenshot(key.section(QLatin1Char(':'), 0, 0));
    }
};

} // namespace

BRINMARK_GUI_TEST(TestMasterFormsDialog)
#include "tst_master_forms_dialog.moc"
