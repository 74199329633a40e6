#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "Forms.h"
#include "VatFixture.h"

#include "data/Database.h"
#include "services/taxes/ProfitTaxService.h"
#include "services/vat/CashVatService.h"
#include "services/vat/PartialCreditService.h"
#include "services/vat/VatService.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using namespace tolmo;

// The forms of the VAT area and of the company taxes: what each descriptor
// shows for the company's data, and what each submission refuses before any
// service is called and hands on to it.
class TestTaxForms : public QObject {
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

    static QVariantMap field(const QVariantMap &form, const QString &key)
    {
        for (const QVariant &f : form.value(QStringLiteral("fields")).toList()) {
            if (f.toMap().value(QStringLiteral("key")).toString() == key)
                return f.toMap();
        }
        return {};
    }

    static QStringList optionValues(const QVariantMap &field)
    {
        QStringList values;
        for (const QVariant &o : field.value(QStringLiteral("options")).toList())
            values << o.toMap().value(QStringLiteral("value")).toString();
        return values;
    }

private Q_SLOTS:
    void initTestCase() { fixture.create(true); }
    void cleanupTestCase() { QSettings().clear(); }

    // The change of deal offers the active deals of the entry's own ledger
    // side in the table's order, whatever their rate.
    void vatDealOptions_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("deal");
        QTest::addColumn<qint64>("vat");
        QTest::addColumn<QString>("side");
        QTest::newRow("sale at 20 %") << "ФА" << "20" << qint64(2000) << "sale";
        QTest::newRow("purchase with credit") << "ФП" << "ПДК" << qint64(2000) << "purchase";
        QTest::newRow("acquisition") << "ПР" << "ВОП" << qint64(2000) << "both";
    }

    void vatDealOptions()
    {
        QFETCH(QString, type);
        QFETCH(QString, deal);
        QFETCH(qint64, vat);
        QFETCH(QString, side);
        auto app = openApp();
        const Database &db = *app->database();
        test::vatPartner(db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        db.exec(QStringLiteral("UPDATE vat_deals SET active = 0 WHERE code IN ('ИЗН', 'ТРП')"));
        const qint64 id = test::addVatDocument(
            db, {"2026-03-02", type, "0000000101", "Клиент ООД", "Стоки", deal, 10000, vat, test::pct20});
        const QVariantMap form = Forms().form(QStringLiteral("vatdeal:%1").arg(id));
        QCOMPARE(form.value("title").toString(), QStringLiteral("Вид сделка на %1 101").arg(type));
        QCOMPARE(form.value("ok").toString(), QStringLiteral("Запиши"));
        QCOMPARE(form.value("fields").toList().size(), 1);
        const QVariantMap box = field(form, QStringLiteral("deal"));
        QCOMPARE(box.value("type").toString(), QStringLiteral("combo"));
        QCOMPARE(box.value("value").toString(), deal);
        QStringList expected;
        QStringList texts;
        for (const VatDeal &d : VatService(db).deals(QString(), true)) {
            if (d.side == side) {
                expected << d.code;
                texts << d.name + QStringLiteral(" · ") + d.reporting;
            }
        }
        QVERIFY(!expected.contains(QStringLiteral("ИЗН")) && !expected.contains(QStringLiteral("ТРП")));
        QCOMPARE(optionValues(box), expected);
        QCOMPARE(box.value("options").toList().constFirst().toMap().value("text").toString(), texts.constFirst());
    }

    // Only a document with exactly one VAT entry can change its deal here.
    void vatDealOnlyForOneEntry()
    {
        auto app = openApp();
        const Database &db = *app->database();
        Forms forms;
        QVERIFY(forms.form(QStringLiteral("vatdeal:999999")).isEmpty());
        QVERIFY(forms.form(QStringLiteral("vatdeal:abc")).isEmpty());
        test::VatDoc draft{"2026-03-02", "ФА", "7", "", "Стоки", "20", 10000, 2000, test::pct20};
        draft.status = QStringLiteral("draft");
        const qint64 two = test::addVatDocument(db, draft);
        QVERIFY(!forms.form(QStringLiteral("vatdeal:%1").arg(two)).isEmpty());
        VatEntry a = VatService(db).entries(two).constFirst();
        VatEntry b = a;
        b.dealCode = QStringLiteral("09");
        b.rate = Decimal{test::pct9};
        VatService(db).setEntries(two, {a, b});
        QVERIFY(forms.form(QStringLiteral("vatdeal:%1").arg(two)).isEmpty());
        VatService(db).setEntries(two, {});
        QVERIFY(forms.form(QStringLiteral("vatdeal:%1").arg(two)).isEmpty());
    }

    // The submission changes the deal through the service, and a refusal of
    // the service stays on the form without a toast.
    void vatDealSubmitted()
    {
        auto app = openApp();
        const Database &db = *app->database();
        const qint64 id =
            test::addVatDocument(db, {"2026-03-02", "ФА", "8", "", "Обучение", "ОСВ", 10000, 0, 0});
        Forms forms;
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        QVariantMap result = forms.submit(QStringLiteral("vatdeal:%1").arg(id), {{"deal", "ПДК"}});
        QCOMPARE(result.value("ok"), QVariant(false));
        QVERIFY(!result.value("error").toString().isEmpty());
        QVERIFY(toasts.isEmpty());
        result = forms.submit(QStringLiteral("vatdeal:%1").arg(id), {{"deal", "Д69"}});
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(result.value("message").toString(), QStringLiteral("Видът на сделката е сменен."));
        QCOMPARE(test::lastToast(toasts).first, QStringLiteral("Видът на сделката е сменен."));
        QCOMPARE(VatService(db).entries(id).constFirst().dealCode, QStringLiteral("Д69"));
    }

    // Values that do not parse are refused before any service is called.
    void refusedBeforeTheService_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("error");
        const QString sum = QStringLiteral("Невалидна сума.");
        const QString k = QStringLiteral("Въведете коефициента като число от 0 до 1.");
        QTest::newRow("adjustment without amount") << "taxadj:2026" << QVariantMap{{"title", "Глоби"}} << sum;
        QTest::newRow("forecast with letters") << "taxforecast:2026" << QVariantMap{{"forecast", "1"}, {"sales", "abc"}}
                                               << sum;
        QTest::newRow("withholding without gross")
            << "withhold" << QVariantMap{{"gross", ""}}
            << "Въведете брутната сума и, ако е различна от тази по закона, ставката.";
        QTest::newRow("coefficient of letters") << "vatcoef:2026" << QVariantMap{{"k", "x"}} << k;
        QTest::newRow("annual of letters") << "vatannual:2026" << QVariantMap{{"k", "abc"}} << k;
        QTest::newRow("customs of three decimals") << "customs" << QVariantMap{{"vat", "1,005"}} << sum;
        QTest::newRow("oss without base") << "oss" << QVariantMap{{"rate", "DE:19"}, {"base", ""}}
                                          << "Въведете данъчната основа.";
        QTest::newRow("rate of letters") << "ossrate" << QVariantMap{{"country", "DE"}, {"rate", "x"}}
                                         << "Невалидна ставка.";
        QTest::newRow("cash from 31.6") << "vatcash" << QVariantMap{{"from", "31.6.2026"}}
                                        << "Датите са във вида дд.мм.гггг.";
    }

    void refusedBeforeTheService()
    {
        QFETCH(QString, key);
        QFETCH(QVariantMap, values);
        QFETCH(QString, error);
        auto app = openApp();
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        const QVariantMap result = Forms().submit(key, values);
        QCOMPARE(result.value("ok"), QVariant(false));
        QCOMPARE(result.value("error").toString(), error);
        QVERIFY(toasts.isEmpty());
    }

    // The corporate-tax forms hand their values to the service and open
    // their screen.
    void corporateTaxSubmissions()
    {
        auto app = openApp();
        const Database &db = *app->database();
        Forms forms;
        QCOMPARE(forms.form(QStringLiteral("taxadj:abc")).value("title").toString(),
                 QStringLiteral("Преобразуване на резултата за abc г."));
        QVariantMap result = forms.submit(QStringLiteral("taxadj:2026"),
                                          {{"title", "Глоби"}, {"direction", "sideways"}, {"kind", "permanent"},
                                           {"amount", "150,00"}});
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(result.value("go").toString(), QStringLiteral("fs.tx"));
        result = forms.submit(QStringLiteral("taxadj:2026"), {{"title", "Провизии"}, {"direction", "down"},
                                                               {"kind", "temporary"}, {"amount", "50"}});
        QVERIFY(result.value("ok").toBool());
        const QList<TaxAdjustment> list = ProfitTaxService(db, QString()).adjustments(2026);
        QCOMPARE(list.size(), 2);
        QVERIFY(list.at(0).increase && !list.at(1).increase);

        result = forms.submit(QStringLiteral("taxforecast:2026"), {{"forecast", ""}, {"sales", ""}, {"kind", "auto"}});
        QCOMPARE(result.value("message").toString(), QStringLiteral("Авансовите вноски за 2026 г. са преизчислени."));
        QCOMPARE(result.value("go").toString(), QStringLiteral("fs.ta"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT prior_sales_cents IS NULL FROM tax_advances WHERE year = 2026")).toBool(),
                 true);
        const QVariantMap forecast = forms.form(QStringLiteral("taxforecast:2026"));
        QCOMPARE(field(forecast, "kind").value("value").toString(), QStringLiteral("auto"));
        QCOMPARE(field(forecast, "forecast").value("value").toString(), QString());
        QCOMPARE(field(forecast, "sales").value("label").toString(),
                 QStringLiteral("Нетни приходи от продажби за 2024 г., EUR"));

        // with the profit of the year ahead, the accrual as a draft
        db.exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, basis, status) VALUES "
                               "('МО', 'order', '1', ?, 'Продажби', 'draft')"),
                {QStringLiteral("%1-03-01").arg(QDate::currentDate().year())});
        const qint64 sale = db.scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
        db.exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                               "VALUES (?, 1, '411', '702', 100000)"),
                {sale});
        db.exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {sale});
        const QString year = QString::number(QDate::currentDate().year());
        const QVariantMap accrual = forms.form(QStringLiteral("taxaccrue:") + year);
        // profit 1 000,00, adjustments +150,00 and −50,00 when the year is 2026
        const Money tax{QDate::currentDate().year() == 2026 ? 11000 : 10000};
        QVERIFY2(accrual.value("subtitle").toString().contains(QStringLiteral("за %1:").arg(tax.toString())),
                 qPrintable(accrual.value("subtitle").toString()));
        result = forms.submit(QStringLiteral("taxaccrue:") + year, {{"expense", "629"}, {"payable", "454"}});
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(result.value("message").toString(), QStringLiteral("Мемориалният ордер за данъка е чернова в „Операции“."));
        QCOMPARE(result.value("go").toString(), QStringLiteral("fs.tx"));
        const QVariantMap again = forms.form(QStringLiteral("taxaccrue:") + year);
        QCOMPARE(field(again, "expense").value("value").toString(), QStringLiteral("629"));
        QCOMPARE(field(again, "payable").value("value").toString(), QStringLiteral("454"));
        // The tax on expenses is charged to an expense of taxes, other
        // expenses in this chart; never to the profit tax's 691, even where
        // an earlier accrual of the tax was booked there.
        QCOMPARE(field(forms.form(QStringLiteral("taxexpaccrue:") + year), "expense").value("value").toString(),
                 QStringLiteral("609"));
        db.exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, kind) VALUES ('691', 'Разходи за данъци "
                               "от печалбата', 'expense'), ('456', 'Данък върху разходите', 'passive')"));
        db.exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, basis, status) VALUES "
                               "('МО', 'order', '2', ?, 'Данък върху разходите', 'draft')"),
                {QStringLiteral("%1-12-31").arg(year)});
        const qint64 earlier = db.scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
        db.exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                               "VALUES (?, 1, '691', '456', 1000)"),
                {earlier});
        db.exec(QStringLiteral("INSERT INTO expense_tax_accruals (document_id, year, expense_account) VALUES (?, ?, "
                               "'691')"),
                {earlier, year.toInt()});
        const QVariantMap expenseTax = forms.form(QStringLiteral("taxexpaccrue:") + year);
        QCOMPARE(field(expenseTax, "expense").value("value").toString(), QStringLiteral("609"));
        QCOMPARE(field(expenseTax, "payable").value("value").toString(), QStringLiteral("456"));
        db.exec(QStringLiteral("DELETE FROM documents WHERE id = ?"), {earlier});

        result = forms.submit(QStringLiteral("taxexp"), {{"account", "629"}, {"kind", "representative"}});
        QCOMPARE(result.value("message").toString(), QStringLiteral("Сметка 629 се облага с данък върху разходите."));
        QCOMPARE(result.value("go").toString(), QStringLiteral("fs.te"));
    }

    void withholdingSubmitted()
    {
        auto app = openApp();
        Forms forms;
        const QVariantMap form = forms.form(QStringLiteral("withhold"));
        QCOMPARE(field(form, "kind").value("value").toString(), QStringLiteral("dividend"));
        QCOMPARE(field(form, "rate").value("placeholder").toString(), QStringLiteral("по закона"));
        const QVariantMap result = forms.submit(
            QStringLiteral("withhold"),
            {{"date", QDate::currentDate().toString("d.M.yyyy")}, {"kind", "dividend"}, {"gross", "1000"},
             {"rate", ""}, {"expense", "123"}, {"payable", "401"}, {"tax", "454"}, {"post", true}});
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(result.value("message").toString(), QStringLiteral("Доходът е начислен и данъкът е удържан."));
        QCOMPARE(ProfitTaxService(*app->database(), QString()).withholdings(QDate::currentDate().year(), 0)
                     .constFirst()
                     .tax,
                 Money{5000});
    }

    void customsAndOss()
    {
        auto app = openApp();
        const Database &db = *app->database();
        Forms forms;
        db.exec(QStringLiteral("INSERT INTO partners (id, name) VALUES (7, 'Агенция Митници'), (3, 'митница Русе')"));
        QCOMPARE(field(forms.form(QStringLiteral("customs:new")), "partner").value("value").toString(), QStringLiteral("3"));

        QVariantMap notice = forms.form(QStringLiteral("oss:new"));
        QCOMPARE(notice.value("ok").toString(), QStringLiteral("Затвори"));
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        QVariantMap result = forms.submit(QStringLiteral("oss:new"), {{"rate", ""}});
        QVERIFY(result.value("ok").toBool());
        QVERIFY(toasts.isEmpty());

        result = forms.submit(QStringLiteral("ossrate:new"), {{"country", "de"}, {"rate", "19"}, {"name", "стандартна"}});
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(result.value("go").toString(), QStringLiteral("vat.oss"));
        QVERIFY(forms.submit(QStringLiteral("ossrate:new"), {{"country", "DE"}, {"rate", "7"}}).value("ok").toBool());
        QVERIFY(forms.submit(QStringLiteral("ossrate:new"), {{"country", "AT"}, {"rate", "20"}}).value("ok").toBool());
        const QVariantMap sale = forms.form(QStringLiteral("oss:new"));
        const QVariantMap rate = field(sale, "rate");
        QCOMPARE(optionValues(rate), QStringList({"AT:20", "DE:19", "DE:7"}));
        QCOMPARE(rate.value("value").toString(), QStringLiteral("AT:20"));
        const QVariantList options = rate.value("options").toList();
        QCOMPARE(options.at(1).toMap().value("text").toString(), QStringLiteral("DE · 19 % · стандартна"));
        QCOMPARE(options.at(2).toMap().value("text").toString(), QStringLiteral("DE · 7 %"));

        const QString client = QString::number(
            db.scalar(QStringLiteral("SELECT id FROM partners WHERE name = 'Агенция Митници'")).toLongLong());
        result = forms.submit(QStringLiteral("oss:new"),
                              {{"rate", "DE:19"}, {"kind", "goods"}, {"partner", client},
                               {"date", QStringLiteral("4.5.%1").arg(QDate::currentDate().year())}, {"base", "100"},
                               {"account", "702"}});
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(result.value("message").toString(), QStringLiteral("Фактурата е чернова в „Операции“."));
        QCOMPARE(db.scalar(QStringLiteral("SELECT oss_country FROM documents WHERE oss_country IS NOT NULL")).toString(),
                 QStringLiteral("DE"));

        test::ensureAccount(db, QStringLiteral("304"));
        result = forms.submit(QStringLiteral("customs:new"),
                              {{"number", "MRN1"}, {"date", QStringLiteral("16.3.%1").arg(QDate::currentDate().year())},
                               {"duty", ""}, {"base", "1100"}, {"vat", "220"}, {"cost", "304"}, {"payable", "401"},
                               {"partner", "3"}});
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(result.value("message").toString(), QStringLiteral("Митническата декларация е чернова в „Операции“."));
        QVERIFY(result.value("id").toLongLong() > 0);
    }

    void vatRegimeSubmissions()
    {
        auto app = openApp();
        const Database &db = *app->database();
        Forms forms;
        const QVariantMap cashForm = forms.form(QStringLiteral("vatcash"));
        QCOMPARE(field(cashForm, "from").value("value").toString(), QString());
        QCOMPARE(field(cashForm, "output").value("value").toString(), QStringLiteral("4539"));
        QCOMPARE(field(cashForm, "input").value("value").toString(), QStringLiteral("4538"));
        QVariantMap result = forms.submit(QStringLiteral("vatcash"),
                                          {{"from", "1.7.2026"}, {"until", ""}, {"output", "4539"}, {"input", "4538"}});
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(result.value("message").toString(), QStringLiteral("Режимът за касова отчетност се прилага от 1.7.2026."));
        QCOMPARE(result.value("go").toString(), QStringLiteral("vat.ca"));
        QCOMPARE(CashVatService(db, QString()).regime().from, QDate(2026, 7, 1));
        result = forms.submit(QStringLiteral("vatcash"), {{"from", ""}, {"output", "4539"}, {"input", "4538"}});
        QCOMPARE(result.value("message").toString(), QStringLiteral("Режимът за касова отчетност е изключен."));

        // the coefficient: the saved one, else the one of last year's ledgers
        QVariantMap coef = forms.form(QStringLiteral("vatcoef:2027"));
        QCOMPARE(field(coef, "k").value("value").toString(), QString());
        QVERIFY(coef.value("subtitle").toString().contains(QStringLiteral("2026 г. програмата смята —;")));
        test::vatPartner(db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        test::addVatDocument(db, {"2026-03-02", "ФА", "0000000101", "Клиент ООД", "Стоки", "20", 65000, 13000, test::pct20});
        test::addVatDocument(db, {"2026-03-02", "ФА", "0000000102", "Клиент ООД", "Обучение", "ОСВ", 35000, 0, 0});
        coef = forms.form(QStringLiteral("vatcoef:2027"));
        QCOMPARE(field(coef, "k").value("value").toString(), QStringLiteral("0,65"));
        result = forms.submit(QStringLiteral("vatcoef:2027"), {{"k", "0,5"}, {"note", ""}});
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(result.value("message").toString(), QStringLiteral("Коефициентът за 2027 г. е 0,5."));
        QCOMPARE(result.value("go").toString(), QStringLiteral("vat.pc"));
        QCOMPARE(field(forms.form(QStringLiteral("vatcoef:2027")), "k").value("value").toString(), QStringLiteral("0,5"));
        QCOMPARE(forms.form(QStringLiteral("vatcoef:abc")).value("title").toString(),
                 QStringLiteral("Коефициент за частичен данъчен кредит за 0 г."));

        // the annual adjustment: a notice while there is nothing to adjust
        const QVariantMap annual = forms.form(QStringLiteral("vatannual:2026"));
        QCOMPARE(annual.value("ok").toString(), QStringLiteral("Затвори"));
        QVERIFY(annual.value("fields").toList().isEmpty());
        QCOMPARE(annual.value("subtitle").toString(),
                 QStringLiteral("през годината няма покупки с право на частичен данъчен кредит или няма коефициент"));
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        result = forms.submit(QStringLiteral("vatannual:2026"), {{"k", ""}});
        QVERIFY(result.value("ok").toBool());
        QVERIFY(toasts.isEmpty());
    }
};

} // namespace

BRINMARK_GUI_TEST(TestTaxForms)
#include "tst_tax_forms.moc"
