#include "AppController.h"
#include "AppFixture.h"
#include "Forms.h"
#include "VatFixture.h"

#include "data/Database.h"
#include "services/vat/VatService.h"

#include <QSignalSpy>
#include <QTest>

using namespace tolmo;

// The forms of the VAT area: what each descriptor shows for the company's
// data, and what each submission hands on to its service.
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

};

QTEST_MAIN(TestTaxForms)
#include "tst_tax_forms.moc"
