// The printed face of documents: which boxes, sums and labels each kind of
// document gets, in euro and in a foreign currency, in Bulgarian and
// bilingual, and the HTML the PDF is laid out from.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"

#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/documents/DocumentService.h"
#include "views/documents/DocumentPreview.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

const QChar minus(0x2212);

Decimal dec(double v)
{
    return Decimal{qint64(v * Decimal::scale + (v < 0 ? -0.5 : 0.5))};
}

DocLine line(const QString &text, double qty, double price, const QString &deal = QString())
{
    DocLine l;
    l.description = text;
    l.quantity = dec(qty);
    l.price = dec(price);
    l.dealCode = deal;
    l.unit = QStringLiteral("бр");
    return l;
}

QString plain(QString text)
{
    return text.replace(QChar(0x00A0), QLatin1Char(' '));
}

QStringList labels(const QVariantMap &pv)
{
    QStringList out;
    for (const QVariant &s : pv.value(QStringLiteral("sums")).toList()) {
        const QVariantMap m = s.toMap();
        out << plain(m.value(QStringLiteral("label")).toString() + QStringLiteral(" = ")
                     + m.value(QStringLiteral("value")).toString());
    }
    return out;
}

class Company : public DocumentCompany {
public:
    Company()
    {
        CompanyInfo info;
        info.name = QStringLiteral("Бринмарк Тест ООД");
        info.eik = QStringLiteral("131234567");
        info.vatNumber = QStringLiteral("BG131234567");
        info.address = QStringLiteral("София");
        CompanyService(*db).insertCompany(info);
        client = vatClient();
        german = partnerId(*db, QStringLiteral("Kunde GmbH"), QStringLiteral("DE"), QStringLiteral("DE123456789"));
        db->exec(QStringLiteral("UPDATE partners SET language = 'en' WHERE id = ?"), {german});
    }

    qint64 document(const QString &type, qint64 partner, const QList<DocLine> &lines, const DocExtras &extras = {}) const
    {
        DocumentInput in;
        in.typeCode = type;
        in.date = march5;
        in.partnerId = partner;
        in.basis = QStringLiteral("Продажба");
        // A purchase invoice keeps the supplier's own number.
        if (type == QStringLiteral("ФП"))
            in.number = QStringLiteral("0000004711");
        in.docLines = lines;
        in.extras = extras;
        const IdResult r = service().save(in, true);
        if (!r.ok())
            qFatal("document: %s", qPrintable(r.error));
        return r.id;
    }

    qint64 client = 0;
    qint64 german = 0;
};

} // namespace

class TestDocumentPreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void foreignCurrency()
    {
        Company c;
        DocExtras usd;
        usd.currency = QStringLiteral("USD");
        usd.fxRate = dec(1.0856);
        const qint64 id = c.document(QStringLiteral("ФА"), c.client, {line(QStringLiteral("Software"), 1, 100)}, usd);
        const QVariantMap pv = views::documentPreview(*c.db, QString(), id);
        QCOMPARE(pv.value(QStringLiteral("currency")).toString(), QStringLiteral("USD"));
        QCOMPARE(pv.value(QStringLiteral("lines")).toList().first().toMap().value(QStringLiteral("value")).toString(),
                 QStringLiteral("100,00"));
        const QStringList sums = labels(pv);
        QCOMPARE(sums.at(2), QStringLiteral("Сума за плащане, USD = 120,00"));
        QCOMPARE(sums.at(3), QStringLiteral("Курс: 1 EUR = 1,0856 USD = "));
        QCOMPARE(sums.at(4), QStringLiteral("Данъчна основа в евро = 92,11"));
        QVERIFY(sums.at(5).startsWith(QStringLiteral("ДДС в евро = ")));
        const QString html = views::documentPdfHtml(pv, 0);
        QVERIFY(html.contains(QStringLiteral("ДАНЪЧНА ОСНОВА, USD")));
        QVERIFY(!html.contains(QStringLiteral("tolmo-logo")));
    }

    // A credit note of the whole invoice is printed in the invoice's currency.
    void wholeCreditNoteInTheInvoiceCurrency()
    {
        Company c;
        DocExtras usd;
        usd.currency = QStringLiteral("USD");
        usd.fxRate = dec(1.0856);
        const qint64 invoice = c.document(QStringLiteral("ФА"), c.client, {line(QStringLiteral("Software"), 1, 100)}, usd);
        const IdResult note = c.service().creditNote(invoice, march5.addDays(2));
        QVERIFY2(note.ok(), qPrintable(note.error));
        const QVariantMap pv = views::documentPreview(*c.db, QString(), note.id);
        QCOMPARE(pv.value(QStringLiteral("currency")).toString(), QStringLiteral("USD"));
        QVERIFY2(labels(pv).contains(QStringLiteral("Сума за плащане, USD = ") + minus + QStringLiteral("120,00")),
                 qPrintable(labels(pv).join(QLatin1Char('|'))));
        QVERIFY(views::documentPdfHtml(pv, 0).contains(QStringLiteral("ДАНЪЧНА ОСНОВА, USD")));
    }

    // An English-speaking partner: bilingual labels, no entries in the PDF.
    void bilingualZeroRate()
    {
        Company c;
        const qint64 id = c.document(QStringLiteral("ФА"), c.german, {line(QStringLiteral("Machine"), 1, 1000, QStringLiteral("ВОД"))});
        const QVariantMap pv = views::documentPreview(*c.db, QString(), id);
        QVERIFY(pv.value(QStringLiteral("english")).toBool());
        QCOMPARE(pv.value(QStringLiteral("title")).toString(), QStringLiteral("ФАКТУРА / INVOICE"));
        QCOMPARE(pv.value(QStringLiteral("tag")).toString(), QStringLiteral("ОРИГИНАЛ / ORIGINAL"));
        const QStringList sums = labels(pv);
        QCOMPARE(sums.at(0), QStringLiteral("Данъчна основа / Taxable amount · вътреобщностна доставка на стоки = 1 000,00"));
        QCOMPARE(sums.at(1), QStringLiteral("Основание / Legal basis: ЗДДС, чл. 53 = "));
        QCOMPARE(sums.at(2), QStringLiteral("Сума за плащане / Total due, EUR = 1 000,00"));
        const QString foot = pv.value(QStringLiteral("foot")).toString();
        QVERIFY(foot.contains(QStringLiteral("Плащане / Payment: по банков път / bank transfer")));
        QVERIFY(foot.contains(QStringLiteral("Съставил / Issued by: ")));
        const QVariantMap company = pv.value(QStringLiteral("boxes")).toList().first().toMap();
        QCOMPARE(company.value(QStringLiteral("l1")).toString(),
                 QStringLiteral("ЕИК / UIC 131234567 · ИН по ДДС / VAT ID BG131234567"));
        QCOMPARE(company.value(QStringLiteral("l2")).toString(), QStringLiteral("София · МОЛ "));
        const QString html = views::documentPdfHtml(pv, 40);
        QVERIFY(!html.contains(QStringLiteral("СЧЕТОВОДНА СТАТИЯ")));
        QVERIFY(html.contains(QStringLiteral("К-ВО<br/>QTY")));
        QVERIFY(html.contains(QStringLiteral("<img src=\"tolmo-logo\" height=\"40\"/>")));
    }

    // A company registered for VAT from April: its March sale shows no VAT,
    // no VAT number of its own and why; its purchase still shows the VAT the
    // supplier charged.
    void saleBeforeTheRegistration()
    {
        Company c;
        c.db->exec(QStringLiteral("UPDATE company SET vat_registered_on = '2026-04-01'"));
        DocLine noVat = line(QStringLiteral("Консултация"), 2, 50);
        noVat.vatRate = Decimal{};
        const QVariantMap pv = views::documentPreview(*c.db, QString(), c.document(QStringLiteral("ФА"), c.client, {noVat}));
        QCOMPARE(pv.value(QStringLiteral("boxes")).toList().first().toMap().value(QStringLiteral("l1")).toString(),
                 QStringLiteral("ЕИК 131234567"));
        QCOMPARE(pv.value(QStringLiteral("lines")).toList().first().toMap().value(QStringLiteral("rate")).toString(),
                 QStringLiteral("без ДДС"));
        QCOMPARE(labels(pv), (QStringList{"Не се начислява ДДС: доставчикът не е регистриран по ЗДДС = ",
                                          "Сума за плащане, EUR = 100,00"}));

        DocumentInput oneAmount;
        oneAmount.typeCode = QStringLiteral("ФА");
        oneAmount.date = march5;
        oneAmount.partnerId = c.client;
        oneAmount.basis = QStringLiteral("Консултация");
        oneAmount.posting.account = QStringLiteral("703");
        oneAmount.posting.base = eur(100);
        oneAmount.posting.vatRate = Decimal{};
        const IdResult saved = c.service().save(oneAmount, true);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        QCOMPARE(labels(views::documentPreview(*c.db, QString(), saved.id)),
                 (QStringList{"Не се начислява ДДС: доставчикът не е регистриран по ЗДДС = ",
                              "Сума за плащане, EUR = 100,00"}));
        QVERIFY(pv.value(QStringLiteral("entries")).toList().isEmpty());
        QVERIFY(views::documentPreview(*c.db, QString(), saved.id).value(QStringLiteral("entries")).toList().isEmpty());

        const QVariantMap purchase =
            views::documentPreview(*c.db, QString(), c.document(QStringLiteral("ФП"), c.client, {line("Хартия", 1, 50)}));
        QCOMPARE(purchase.value(QStringLiteral("lines")).toList().first().toMap().value(QStringLiteral("rate")).toString(),
                 QStringLiteral("20 %"));
    }

    // An invoice of one amount names its VAT rate as one by lines does:
    // 100,00 at 9 % reads "ДДС 9 % = 9,00", in the preview and the PDF.
    void oneAmountInvoiceNamesItsRate_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<QString>("vat");
        QTest::newRow("20 %") << qint64(20) << QStringLiteral("ДДС 20 % = 20,00");
        QTest::newRow("9 %") << qint64(9) << QStringLiteral("ДДС 9 % = 9,00");
    }

    void oneAmountInvoiceNamesItsRate()
    {
        QFETCH(qint64, rate);
        QFETCH(QString, vat);
        Company c;
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = march5;
        in.partnerId = c.client;
        in.basis = QStringLiteral("Нощувки");
        in.posting.account = QStringLiteral("703");
        in.posting.base = eur(100);
        in.posting.vatRate = Decimal{rate * Decimal::scale};
        const IdResult saved = c.service().save(in, true);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const QVariantMap pv = views::documentPreview(*c.db, QString(), saved.id);
        QVERIFY2(labels(pv).contains(vat), qPrintable(labels(pv).join(QLatin1Char('|'))));
        QVERIFY(plain(views::documentPdfHtml(pv, 0)).contains(vat.left(vat.indexOf(QLatin1String(" =")))));
    }

    // What goes to the customer holds no entry of the seller's books, in
    // the preview as in the PDF, and its lines carry quantity, unit and
    // price; a purchase invoice stays in the books and keeps its entries.
    void aCustomersInvoiceCarriesNoEntries()
    {
        Company c;
        const qint64 id = c.document(QStringLiteral("ФА"), c.client, {line(QStringLiteral("Хартия А4"), 3, 12.5)});
        const QVariantMap pv = views::documentPreview(*c.db, QString(), id);
        QVERIFY(pv.value(QStringLiteral("entries")).toList().isEmpty());
        QVERIFY(pv.value(QStringLiteral("detailed")).toBool());
        const QVariantMap first = pv.value(QStringLiteral("lines")).toList().first().toMap();
        QCOMPARE(first.value(QStringLiteral("qty")).toString(), QStringLiteral("3"));
        QCOMPARE(first.value(QStringLiteral("unit")).toString(), QStringLiteral("бр"));
        QCOMPARE(first.value(QStringLiteral("price")).toString(), QStringLiteral("12,50"));
        QCOMPARE(first.value(QStringLiteral("value")).toString(), QStringLiteral("37,50"));
        const QString html = views::documentPdfHtml(pv, 0);
        QVERIFY(!html.contains(QStringLiteral("СЧЕТОВОДНА СТАТИЯ")));
        QVERIFY(!html.contains(QStringLiteral("411")));
        QVERIFY(html.contains(QStringLiteral("К-ВО")));
        const IdResult note = c.service().creditNote(id, march5.addDays(2));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QVERIFY(views::documentPreview(*c.db, QString(), note.id).value(QStringLiteral("entries")).toList().isEmpty());

        const qint64 purchase = c.document(QStringLiteral("ФП"), c.client, {line(QStringLiteral("Услуга"), 1, 50)});
        const QVariantMap bought = views::documentPreview(*c.db, QString(), purchase);
        QVERIFY(!bought.value(QStringLiteral("entries")).toList().isEmpty());
        QVERIFY(views::documentPdfHtml(bought, 0).contains(QStringLiteral("СЧЕТОВОДНА СТАТИЯ")));
    }

    // A purchase invoice: the supplier first; Bulgarian whatever the
    // partner's language.
    void purchaseInvoice()
    {
        Company c;
        const qint64 id = c.document(QStringLiteral("ФП"), c.german, {line(QStringLiteral("Услуга"), 1, 50)});
        const QVariantMap pv = views::documentPreview(*c.db, QString(), id);
        QVERIFY(!pv.value(QStringLiteral("english")).toBool());
        const QVariantList boxes = pv.value(QStringLiteral("boxes")).toList();
        QCOMPARE(boxes.at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("ДОСТАВЧИК"));
        QCOMPARE(boxes.at(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Kunde GmbH"));
        QCOMPARE(boxes.at(1).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("ПОЛУЧАТЕЛ"));
    }

    // A storno shows its red amounts with the minus sign; an order without
    // a VAT base has no item table in the PDF but keeps its total.
    void stornoAndOrder()
    {
        Company c;
        const QList<qint64> ids = loadLedger(*c.db, QStringLiteral("2026-03-05 МО 503/411 100,00\n"));
        const IdResult storno = c.service().storno(ids.first(), march5.addDays(1));
        QVERIFY2(storno.ok(), qPrintable(storno.error));
        const QVariantMap pv = views::documentPreview(*c.db, QString(), storno.id);
        const QVariantMap entry = pv.value(QStringLiteral("entries")).toList().first().toMap();
        QCOMPARE(plain(entry.value(QStringLiteral("amount")).toString()), minus + QStringLiteral("100,00"));
        QVERIFY(!pv.value(QStringLiteral("hasLines")).toBool());
        const QString html = views::documentPdfHtml(pv, 0);
        QVERIFY(!html.contains(QStringLiteral("ДАНЪЧНА ОСНОВА")));
        QVERIFY(html.contains(QStringLiteral("Сума на статиите, EUR")));
        QVERIFY(html.contains(QStringLiteral("<tr style=\"font-weight:700; color:#1d5c45\">")));
        QCOMPARE(views::documentPdfTitle(pv), pv.value(QStringLiteral("title")).toString() + QLatin1Char(' ')
                                                  + pv.value(QStringLiteral("number")).toString());
        QVERIFY(views::documentPreview(*c.db, QString(), 999999).isEmpty());
    }
};

} // namespace

BRINMARK_TEST(TestDocumentPreview)
#include "tst_document_preview.moc"
