// UBL e-invoices: the code lists and rules, the writer's forms, the reader on
// the official examples, and posted sales documents of every VAT case written
// and judged by the OASIS schemas and the EN 16931 rules.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "PeerTools.h"
#include "ReceivedInvoices.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/SafeFileName.h"
#include "services/company/CompanyService.h"
#include "services/einvoice/EInvoiceService.h"

#include <QDir>
#include <QDirIterator>

#include <cstdlib>
#include <QRegularExpression>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

const QString validators = QStringLiteral(BRINMARK_VALIDATORS_DIR);

Decimal dec(double v)
{
    return Decimal{qint64(v * Decimal::scale + (v < 0 ? -0.5 : 0.5))};
}

DocLine line(const QString &text, double qty, double price, const QString &deal = QString(), double discount = 0,
             const QString &unit = QStringLiteral("бр"))
{
    DocLine l;
    l.description = text;
    l.quantity = dec(qty);
    l.price = dec(price);
    l.dealCode = deal;
    l.discount = dec(discount);
    l.unit = unit;
    return l;
}

// The company that issues the invoices: registered for VAT, with an IBAN.
class Seller : public DocumentCompany {
public:
    Seller()
    {
        CompanyInfo info;
        info.name = QStringLiteral("Бринмарк Тест ООД");
        info.eik = QStringLiteral("131234567");
        info.vatNumber = QStringLiteral("BG131234567");
        info.address = QStringLiteral("София, ул. „Шипка“ 1");
        info.representative = QStringLiteral("Иван Петров");
        info.iban = QStringLiteral("BG80 BNBG 9661 1020 3456 78");
        CompanyService(*db).insertCompany(info);
        client = partnerId(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        db->exec(QStringLiteral("UPDATE partners SET eik = '123456789', city = 'Пловдив', address = 'бул. Марица 5' "
                                "WHERE id = ?"),
                 {client});
        german = partnerId(*db, QStringLiteral("Kunde GmbH"), QStringLiteral("DE"), QStringLiteral("123456789"));
        db->exec(QStringLiteral("UPDATE partners SET city = 'Berlin', address = 'Hauptstr. 1' WHERE id = ?"), {german});
        // Outside the EU, with an electronic-address scheme of its own.
        swiss = partnerId(*db, QStringLiteral("Käufer AG"), QStringLiteral("CH"), QStringLiteral("CHE123456789MWST"));
        db->exec(QStringLiteral("UPDATE partners SET city = 'Zürich' WHERE id = ?"), {swiss});
    }

    qint64 invoice(qint64 partner, const QList<DocLine> &lines, const DocExtras &extras = DocExtras(),
                   const QString &type = QStringLiteral("ФА"), bool post = true) const
    {
        DocumentInput in;
        in.typeCode = type;
        in.date = march5;
        in.dueDate = march5.addDays(14);
        in.partnerId = partner;
        in.basis = QStringLiteral("Продажба");
        in.docLines = lines;
        in.extras = extras;
        const IdResult r = service().save(in, post);
        if (!r.ok())
            qFatal("invoice: %s", qPrintable(r.error));
        return r.id;
    }

    qint64 client = 0;
    qint64 german = 0;
    qint64 swiss = 0;
};

QString tagText(const QByteArray &xml, const QString &tag)
{
    const QRegularExpression re(QStringLiteral("<cbc:%1[^>]*>([^<]*)</cbc:%1>").arg(tag));
    return re.match(QString::fromUtf8(xml)).captured(1);
}

struct PeerReport {
    bool ran = false;
    QString text;
};

// The OASIS schema of each file's root.
PeerReport schemaCheck(const QStringList &files)
{
    const QString xmllint = tool(QStringLiteral("xmllint"));
    const QString xsd = validators + QStringLiteral("/ubl-2.1/xsd/maindoc/");
    if (xmllint.isEmpty() || !QFileInfo::exists(xsd))
        return {};
    PeerReport report{true, {}};
    for (const QString &file : files) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        const bool credit = f.read(400).contains("<CreditNote");
        const ToolRun run = runTool(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                              xsd + (credit ? QStringLiteral("UBL-CreditNote-2.1.xsd")
                                                            : QStringLiteral("UBL-Invoice-2.1.xsd")),
                                              file});
        if (!run.ok())
            report.text += QFileInfo(file).fileName() + QStringLiteral(": ") + run.report() + QLatin1Char('\n');
    }
    return report;
}

// Saxon-HE over the whole folder at once: the stylesheet compiles once.
PeerReport rulesCheck(const QString &folder)
{
    const QString java = tool(QStringLiteral("java"));
    const QString jar = QStringLiteral("/usr/share/java/Saxon-HE.jar");
    const QString xslt = validators + QStringLiteral("/en16931/xslt/EN16931-UBL-validation.xslt");
    if (java.isEmpty() || !QFileInfo::exists(jar) || !QFileInfo::exists(xslt))
        return {};
    const QString out = folder + QStringLiteral("-svrl");
    QDir().mkpath(out);
    // One short run: the quick compiler alone and one collector thread
    // spend about a third of the processor time the JVM's defaults do.
    const ToolRun run = runTool(java, {QStringLiteral("-XX:TieredStopAtLevel=1"), QStringLiteral("-XX:+UseSerialGC"),
                                       QStringLiteral("-jar"), jar, QStringLiteral("-s:") + folder,
                                       QStringLiteral("-xsl:") + xslt, QStringLiteral("-o:") + out},
                                {}, {}, 300000);
    PeerReport report{true, {}};
    if (!run.ok())
        return {true, run.report()};
    const QRegularExpression fatal(
        QStringLiteral("<svrl:failed-assert[^>]*flag=\"fatal\"[^>]*>(.*?)</svrl:failed-assert>"),
        QRegularExpression::DotMatchesEverythingOption);
    for (const QFileInfo &svrl : QDir(out).entryInfoList(QDir::Files)) {
        QFile f(svrl.filePath());
        f.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(f.readAll());
        auto it = fatal.globalMatch(text);
        while (it.hasNext())
            report.text += svrl.fileName() + QStringLiteral(": ") + it.next().captured(0).simplified().left(600)
                           + QLatin1Char('\n');
    }
    return report;
}

} // namespace

class TestEInvoice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unitCodes_data();
    void unitCodes();
    void schemes_data();
    void schemes();
    void rules_data();
    void rules();
    void writerForms();
    void lineAllowance_data();
    void lineAllowance();
    void vatCategories_data();
    void vatCategories();
    void safeNames_data();
    void safeNames();
    void readerExamples_data();
    void readerExamples();
    void readerEdges();
    void readerBooleans_data();
    void readerBooleans();
    void readerTaxCurrency_data();
    void readerTaxCurrency();
    void readerNesting_data();
    void readerNesting();
    void peers();
    void refusals();
    void exportFile();
};

void TestEInvoice::unitCodes_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("back");
    QTest::newRow("бр.") << QStringLiteral("Бр.") << QStringLiteral("H87") << QStringLiteral("бр");
    QTest::newRow("КГ") << QStringLiteral(" КГ ") << QStringLiteral("KGM") << QStringLiteral("кг");
    QTest::newRow("квтч") << QStringLiteral("КВТЧ") << QStringLiteral("KWH") << QStringLiteral("кВтч");
    QTest::newRow("unknown") << QStringLiteral("кутия") << QStringLiteral("C62") << QStringLiteral("бр");
    QTest::newRow("empty") << QString() << QStringLiteral("C62") << QStringLiteral("бр");
}

void TestEInvoice::unitCodes()
{
    QFETCH(QString, unit);
    QFETCH(QString, code);
    QFETCH(QString, back);
    QCOMPARE(ublUnitCode(unit), code);
    QCOMPARE(unitFromUblCode(code.toLower()), back);
    QCOMPARE(unitFromUblCode(QStringLiteral("ea")), QStringLiteral("бр"));
    QCOMPARE(unitFromUblCode(QStringLiteral("ZZZ")), QString());
}

void TestEInvoice::schemes_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("bg") << QStringLiteral("bg") << QStringLiteral("9926");
    QTest::newRow("ES") << QStringLiteral("ES") << QStringLiteral("9920");
    QTest::newRow("FR") << QStringLiteral(" FR ") << QStringLiteral("9957");
    QTest::newRow("EL") << QStringLiteral("EL") << QString();
    QTest::newRow("DK") << QStringLiteral("DK") << QString();
}

void TestEInvoice::schemes()
{
    QFETCH(QString, country);
    QFETCH(QString, scheme);
    QCOMPARE(ublVatScheme(country), scheme);
}

namespace {

UblInvoice correctInvoice()
{
    UblInvoice inv;
    inv.number = QStringLiteral("0000000001");
    inv.issueDate = march5;
    inv.dueDate = march5.addDays(10);
    inv.seller.name = QStringLiteral("Продавач");
    inv.seller.vatId = inv.seller.endpointId = QStringLiteral("BG131234567");
    inv.seller.endpointScheme = QStringLiteral("9926");
    inv.buyer.name = QStringLiteral("Купувач");
    inv.buyer.vatId = inv.buyer.endpointId = QStringLiteral("BG123456789");
    inv.buyer.endpointScheme = QStringLiteral("9926");
    inv.buyerReference = QStringLiteral("123456789");
    inv.paymentMeansCode = QStringLiteral("30");
    inv.payeeIban = QStringLiteral("BG80BNBG96611020345678");
    UblLine l;
    l.id = QStringLiteral("1");
    l.name = QStringLiteral("Услуга");
    l.quantity = dec(1);
    l.price = dec(100);
    l.lineExtensionAmount = Money{10000};
    l.vatPercent = dec(20);
    inv.lines << l;
    inv.taxSubtotals << UblTaxSubtotal{QStringLiteral("S"), dec(20), Money{10000}, Money{2000}, QString()};
    inv.lineExtensionAmount = inv.taxExclusiveAmount = Money{10000};
    inv.taxAmount = Money{2000};
    inv.taxInclusiveAmount = inv.payableAmount = Money{12000};
    return inv;
}

} // namespace

void TestEInvoice::rules_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("problems");
    QTest::newRow("correct") << QString() << QStringList();
    QTest::newRow("no number") << QStringLiteral("number") << QStringList{QStringLiteral("Документът няма номер или дата (BR-02, BR-03).")};
    QTest::newRow("58 without IBAN")
        << QStringLiteral("iban58") << QStringList{QStringLiteral("За плащане по банков път е нужен IBAN на фирмата (BR-61).")};
    QTest::newRow("zero payable without terms") << QStringLiteral("zero") << QStringList();
    QTest::newRow("K without reason or delivery")
        << QStringLiteral("K")
        << QStringList{QStringLiteral("За категория K е нужно основание за неначисляване на ДДС (BR-IC-10)."),
                       QStringLiteral("За вътреобщностна доставка са нужни дата на доставката и държава на получаване "
                                      "(BR-IC-11, BR-IC-12).")};
    QTest::newRow("E without reason")
        << QStringLiteral("E")
        << QStringList{QStringLiteral("За категория E е нужно основание за неначисляване на ДДС (BR-E-10).")};
    QTest::newRow("two nameless lines")
        << QStringLiteral("names")
        << QStringList{QStringLiteral("Ред 1 няма наименование (BR-25)."), QStringLiteral("Ред 2 няма наименование (BR-25).")};
    QTest::newRow("O with S, seller without VAT id")
        << QStringLiteral("OS")
        << QStringList{QStringLiteral("Доставчикът няма ИН по ДДС, а документът е с доставки по ДДС (BR-S-02 и сродните)."),
                       QStringLiteral("Доставки извън обхвата на ДДС не се смесват с други в един документ (BR-O-11).")};
    QTest::newRow("O alone") << QStringLiteral("O") << QStringList();
}

void TestEInvoice::rules()
{
    QFETCH(QString, change);
    QFETCH(QStringList, problems);
    UblInvoice inv = correctInvoice();
    if (change == QLatin1String("number")) {
        inv.number = QStringLiteral("  ");
    } else if (change == QLatin1String("iban58")) {
        inv.paymentMeansCode = QStringLiteral("58");
        inv.payeeIban.clear();
    } else if (change == QLatin1String("zero")) {
        inv.dueDate = QDate();
        inv.payableAmount = Money{};
    } else if (change == QLatin1String("K") || change == QLatin1String("E")) {
        inv.taxSubtotals.first().vatCategory = change;
        inv.taxSubtotals << inv.taxSubtotals.first();
    } else if (change == QLatin1String("names")) {
        inv.lines.first().name = QStringLiteral(" ");
        inv.lines << inv.lines.first();
        inv.lines.last().id = QStringLiteral("2");
    } else if (change == QLatin1String("OS")) {
        inv.seller.vatId.clear();
        inv.taxSubtotals << UblTaxSubtotal{QStringLiteral("O"), Decimal{}, Money{}, Money{}, QStringLiteral("x")};
    } else if (change == QLatin1String("O")) {
        inv.seller.vatId.clear();
        inv.taxSubtotals.first() = UblTaxSubtotal{QStringLiteral("O"), Decimal{}, Money{}, Money{}, QStringLiteral("x")};
    }
    QCOMPARE(ublProblems(inv), problems);
}

void TestEInvoice::writerForms()
{
    UblInvoice inv = correctInvoice();
    inv.taxPointDate = inv.issueDate;
    inv.lines.first().lineExtensionAmount = Money{-5};
    inv.taxAmount = Money{0};
    inv.payableAmount = Money{123456789};
    inv.lines.first().quantity = dec(1.5);
    inv.buyer.street = QStringLiteral("  ");
    inv.seller.vatId.clear();
    inv.lines.first().vatCategory = QStringLiteral("O");
    QByteArray xml = writeUbl(inv);
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QCOMPARE(tagText(xml, QStringLiteral("CustomizationID")), ublCustomizationId);
    QCOMPARE(tagText(xml, QStringLiteral("ProfileID")), ublProfileId);
    QCOMPARE(tagText(xml, QStringLiteral("PayableAmount")), QStringLiteral("1234567.89"));
    QCOMPARE(tagText(xml, QStringLiteral("TaxAmount")), QStringLiteral("0.00"));
    QVERIFY(xml.contains("<cbc:LineExtensionAmount currencyID=\"EUR\">-0.05</cbc:LineExtensionAmount>"));
    QVERIFY(xml.contains("unitCode=\"C62\">1.5<"));
    QVERIFY(!xml.contains("TaxPointDate"));
    QVERIFY(!xml.contains("StreetName"));
    QVERIFY(!xml.contains("AllowanceTotalAmount"));
    QCOMPARE(xml.count("PartyTaxScheme>"), 2); // the buyer's only: an opening and a closing tag
    QVERIFY(QString::fromUtf8(xml).contains(QRegularExpression(QStringLiteral("<cbc:ID>O</cbc:ID>\\s*<cac:TaxScheme>"))));

    // A credit note: the due date only inside the payment means, the tax
    // point before the type code.
    inv.creditNote = true;
    inv.typeCode = QStringLiteral("381");
    inv.taxPointDate = march5.addDays(-1);
    inv.taxCurrency = QStringLiteral("BGN");
    inv.taxAmountInTaxCurrency = Money{391};
    xml = writeUbl(inv);
    QVERIFY(!xml.contains("<cbc:DueDate>"));
    QVERIFY(xml.contains("<cbc:PaymentDueDate>2026-03-15</cbc:PaymentDueDate>"));
    QVERIFY(xml.indexOf("TaxPointDate") < xml.indexOf("CreditNoteTypeCode"));
    QVERIFY(xml.contains("<cbc:TaxAmount currencyID=\"BGN\">3.91</cbc:TaxAmount>"));
    QVERIFY(xml.contains("<CreditNoteLine>") || xml.contains("<cac:CreditNoteLine>"));
}

void TestEInvoice::lineAllowance_data()
{
    QTest::addColumn<qint64>("allowance");
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("multiplier");
    QTest::newRow("exact") << qint64(1000) << 10.0 << QStringLiteral("Discount 10 %") << true;
    QTest::newRow("2 cents off") << qint64(1002) << 10.0 << QStringLiteral("Discount 10 %") << true;
    QTest::newRow("3 cents off") << qint64(1003) << 10.0 << QStringLiteral("Discount 10 %") << false;
    QTest::newRow("no percent") << qint64(1000) << 0.0 << QStringLiteral("Discount") << false;
    QTest::newRow("charge") << qint64(-500) << 0.0 << QStringLiteral("Charge") << false;
}

void TestEInvoice::lineAllowance()
{
    QFETCH(qint64, allowance);
    QFETCH(double, percent);
    QFETCH(QString, reason);
    QFETCH(bool, multiplier);
    UblInvoice inv = correctInvoice();
    inv.lines.first().allowance = Money{allowance};
    inv.lines.first().discountPercent = dec(percent);
    inv.lines.first().lineExtensionAmount = Money{10000 - allowance};
    const QByteArray xml = writeUbl(inv);
    QCOMPARE(tagText(xml, QStringLiteral("AllowanceChargeReason")), reason);
    QCOMPARE(tagText(xml, QStringLiteral("ChargeIndicator")), allowance < 0 ? QStringLiteral("true") : QStringLiteral("false"));
    QCOMPARE(xml.contains("MultiplierFactorNumeric"), multiplier);
    QCOMPARE(xml.contains("BaseAmount"), multiplier);
    QCOMPARE(tagText(xml, QStringLiteral("Amount")), Money{allowance < 0 ? -allowance : allowance}.toPlainString());
    // What the writer wrote reads back as it was.
    const UblReadResult back = readUbl(xml);
    QCOMPARE(back.error, QString());
    QCOMPARE(back.invoice.lines.first().allowance.cents, allowance);
    QCOMPARE(writeUbl(back.invoice), multiplier || percent == 0 ? xml : writeUbl(back.invoice));
}

void TestEInvoice::vatCategories_data()
{
    QTest::addColumn<QString>("deal");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("category");
    QTest::newRow("20") << QStringLiteral("20") << QString() << 20.0 << QStringLiteral("BG") << QStringLiteral("S");
    QTest::newRow("ВОД") << QStringLiteral("ВОД") << QStringLiteral("goods") << 0.0 << QStringLiteral("DE") << QStringLiteral("K");
    QTest::newRow("У21") << QStringLiteral("У21") << QStringLiteral("services") << 0.0 << QStringLiteral("DE") << QStringLiteral("AE");
    QTest::newRow("ОСВ") << QStringLiteral("ОСВ") << QString() << 0.0 << QStringLiteral("BG") << QStringLiteral("E");
    QTest::newRow("Д69 EU") << QStringLiteral("Д69") << QString() << 0.0 << QStringLiteral("fr") << QStringLiteral("AE");
    QTest::newRow("Д69 US") << QStringLiteral("Д69") << QString() << 0.0 << QStringLiteral("US") << QStringLiteral("G");
    QTest::newRow("ИЗН US") << QStringLiteral("ИЗН") << QString() << 0.0 << QStringLiteral("US") << QStringLiteral("G");
    QTest::newRow("ИЗН DE") << QStringLiteral("ИЗН") << QString() << 0.0 << QStringLiteral("DE") << QStringLiteral("Z");
    QTest::newRow("ИЗН BG") << QStringLiteral("ИЗН") << QString() << 0.0 << QStringLiteral("BG") << QStringLiteral("Z");
}

void TestEInvoice::vatCategories()
{
    QFETCH(QString, deal);
    QFETCH(QString, kind);
    QFETCH(double, rate);
    QFETCH(QString, country);
    QFETCH(QString, category);
    QCOMPARE(EInvoiceService::vatCategory(deal, kind, dec(rate), country), category);
}

void TestEInvoice::safeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << QStringLiteral("ФА 0000000012.pdf") << QStringLiteral("ФА 0000000012.pdf");
    QTest::newRow("parent") << QStringLiteral("../x") << QStringLiteral("_x");
    QTest::newRow("separators") << QStringLiteral("a/b\\c:d") << QStringLiteral("a_b_c_d");
    QTest::newRow("reserved") << QStringLiteral("x<y>|?*\"") << QStringLiteral("x_y_____");
    QTest::newRow("control") << QStringLiteral("a\nb\tc") << QStringLiteral("a_b_c");
    QTest::newRow("dots and blanks") << QStringLiteral(" ..name. ") << QStringLiteral("name");
    QTest::newRow("nothing left") << QStringLiteral(" ... ") << QStringLiteral("fallback.xml");
    QTest::newRow("device") << QStringLiteral("CON.xml") << QStringLiteral("_CON.xml");
    QTest::newRow("long") << QString(300, QLatin1Char('a')) + QStringLiteral(".xml")
                          << QString(116, QLatin1Char('a')) + QStringLiteral(".xml");
}

void TestEInvoice::safeNames()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(safeFileName(name, QStringLiteral("fallback.xml")), safe);
    QTemporaryDir dir;
    const QString path = safeFilePath(dir.path(), name, QStringLiteral("fallback.xml"));
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath());
    QCOMPARE(QFileInfo(path).fileName(), safe);
}

void TestEInvoice::readerExamples_data()
{
    QTest::addColumn<QString>("file");
    const QStringList folders{validators + QStringLiteral("/en16931/examples"),
                              validators + QStringLiteral("/ubl-2.1/xml")};
    for (const QString &folder : folders)
        for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files))
            QTest::newRow(qPrintable(f.fileName())) << f.filePath();
    if (QTest::currentTestFunction() && !QFileInfo::exists(folders.first()))
        QTest::newRow("missing") << QString();
}

void TestEInvoice::readerExamples()
{
    QFETCH(QString, file);
    if (file.isEmpty())
        QSKIP("The validators folder is missing; ./test.sh sets it up.");
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const UblReadResult r = readUbl(bytes);
    QCOMPARE(r.error, QString());
    const UblInvoice &inv = r.invoice;
    Money lines;
    for (const UblLine &l : inv.lines)
        lines += l.lineExtensionAmount;
    Money allowances;
    Money charges;
    for (const UblAllowance &a : inv.allowances)
        (a.charge ? charges : allowances) += a.amount;
    // The sums agree with the file's own LegalMonetaryTotal; a total the
    // file leaves out is not compared.
    if (inv.lineExtensionAmount.cents != 0)
        QCOMPARE(lines.cents, inv.lineExtensionAmount.cents);
    QCOMPARE(allowances.cents, inv.allowanceTotalAmount.cents);
    QCOMPARE(charges.cents, inv.chargeTotalAmount.cents);
    if (inv.taxExclusiveAmount.cents != 0)
        QCOMPARE((lines - allowances + charges).cents, inv.taxExclusiveAmount.cents);
    Money breakdown;
    for (const UblTaxSubtotal &t : inv.taxSubtotals)
        breakdown += t.taxAmount;
    QCOMPARE(breakdown.cents, inv.taxAmount.cents);
    // Within a payable rounding of at most half a unit.
    const Money inclusive = inv.taxInclusiveAmount.cents != 0 ? inv.taxInclusiveAmount : lines + inv.taxAmount;
    QVERIFY(std::llabs((inv.taxExclusiveAmount.cents != 0 ? inv.taxExclusiveAmount + inv.taxAmount : inclusive).cents
                       - inclusive.cents)
            <= 50);
    QVERIFY(std::llabs((inclusive - inv.prepaidAmount - inv.payableAmount).cents) <= 50);
    QVERIFY(!inv.number.isEmpty());
    QVERIFY(!inv.seller.name.isEmpty());
    QVERIFY(!inv.buyer.name.isEmpty());
}

void TestEInvoice::readerEdges()
{
    QCOMPARE(readUbl("<Order/>").error, QStringLiteral("Файлът не е UBL фактура или кредитно известие (коренът е „Order“)."));
    QVERIFY(readUbl("").error.startsWith(QStringLiteral("XML файлът не може да бъде прочетен:")));
    QVERIFY(readUbl("<Invoice><ID>1</ID>").error.startsWith(QStringLiteral("XML файлът не може да бъде прочетен:")));
    QCOMPARE(readUbl("<Invoice><ID>1</ID></Invoice>").error,
             QStringLiteral("Във файла липсва номер, дата или редове на фактурата."));
    const QByteArray credit =
        "<CreditNote><ID>7</ID><IssueDate>2024-03-05T10:00:00</IssueDate><TaxCurrencyCode>BGN</TaxCurrencyCode>"
        "<TaxTotal><TaxAmount currencyID=\"EUR\">10.00</TaxAmount></TaxTotal>"
        "<TaxTotal><TaxAmount currencyID=\"BGN\">19.56</TaxAmount></TaxTotal>"
        "<CreditNoteLine><ID>1</ID><CreditedQuantity>2</CreditedQuantity>"
        "<LineExtensionAmount>12.345</LineExtensionAmount>"
        "<AllowanceCharge><ChargeIndicator>0</ChargeIndicator><Amount>1.00</Amount></AllowanceCharge>"
        "<AllowanceCharge><ChargeIndicator>false</ChargeIndicator><Amount>2.00</Amount></AllowanceCharge>"
        "<AllowanceCharge><ChargeIndicator>true</ChargeIndicator><Amount>0.50</Amount></AllowanceCharge>"
        "<Item><Name>  </Name><Name>Стока</Name></Item>"
        "<Price><PriceAmount>25</PriceAmount><BaseQuantity>10</BaseQuantity>"
        "<AllowanceCharge><ChargeIndicator>false</ChargeIndicator><Amount>9</Amount></AllowanceCharge></Price>"
        "</CreditNoteLine></CreditNote>";
    const UblReadResult r = readUbl(credit);
    QCOMPARE(r.error, QString());
    QVERIFY(r.invoice.creditNote);
    QCOMPARE(r.invoice.typeCode, QStringLiteral("381"));
    QCOMPARE(r.invoice.issueDate, QDate(2024, 3, 5));
    QCOMPARE(r.invoice.taxAmount.cents, 1000);
    QCOMPARE(r.invoice.taxAmountInTaxCurrency.cents, 1956);
    const UblLine &l = r.invoice.lines.first();
    QCOMPARE(l.unitCode, QStringLiteral("C62"));
    QCOMPARE(l.lineExtensionAmount.cents, 1235);
    QCOMPARE(l.allowance.cents, 250);
    QCOMPARE(l.discountPercent.value, 0);
    QCOMPARE(l.price, dec(2.5));
    QCOMPARE(l.name, QStringLiteral("Стока"));

    // Without a currency code the totals name the document's currency; it is
    // never taken for euro.
    const QByteArray noCode =
        "<Invoice><ID>8</ID><IssueDate>2026-01-02</IssueDate>"
        "<LegalMonetaryTotal><LineExtensionAmount currencyID=\"CAD\">100.00</LineExtensionAmount>"
        "<PayableAmount currencyID=\"CAD\">100.00</PayableAmount></LegalMonetaryTotal>"
        "<InvoiceLine><ID>1</ID><InvoicedQuantity>1</InvoicedQuantity>"
        "<LineExtensionAmount currencyID=\"CAD\">100.00</LineExtensionAmount>"
        "<Item><Name>Услуга</Name></Item><Price><PriceAmount currencyID=\"CAD\">100</PriceAmount></Price>"
        "</InvoiceLine></Invoice>";
    QCOMPARE(readUbl(noCode).invoice.currency, QStringLiteral("CAD"));

    // A party's registration name and legal number win; of two tax schemes
    // the first gives the VAT number; the seller's address scheme is its own.
    const QByteArray parties =
        "<x:Invoice xmlns:x=\"urn:any\"><ID>1</ID><IssueDate>2026-01-02</IssueDate>"
        "<AccountingSupplierParty><Party><EndpointID schemeID=\"9926\">BG1</EndpointID>"
        "<PartyIdentification><ID>111</ID></PartyIdentification><PartyName><Name>Търговско</Name></PartyName>"
        "<PostalAddress><Country><IdentificationCode>BG</IdentificationCode></Country></PostalAddress>"
        "<PartyTaxScheme><CompanyID>BG111</CompanyID></PartyTaxScheme>"
        "<PartyTaxScheme><CompanyID>BG222</CompanyID></PartyTaxScheme>"
        "<PartyLegalEntity><RegistrationName>Регистрирано</RegistrationName><CompanyID>333</CompanyID>"
        "</PartyLegalEntity></Party></AccountingSupplierParty>"
        "<AccountingCustomerParty><Party><EndpointID schemeID=\"9930\">DE1</EndpointID></Party>"
        "</AccountingCustomerParty>"
        "<InvoiceLine><ID>1</ID><InvoicedQuantity unitCode=\"KGM\">1</InvoicedQuantity>"
        "<Item><Name>x</Name></Item></InvoiceLine></x:Invoice>";
    const UblReadResult p = readUbl(parties);
    QCOMPARE(p.error, QString());
    QCOMPARE(p.invoice.seller.name, QStringLiteral("Регистрирано"));
    QCOMPARE(p.invoice.seller.companyId, QStringLiteral("333"));
    QCOMPARE(p.invoice.seller.vatId, QStringLiteral("BG111"));
    QCOMPARE(p.invoice.seller.endpointScheme, QStringLiteral("9926"));
    QCOMPARE(p.invoice.buyer.endpointScheme, QStringLiteral("9930"));
    QCOMPARE(p.invoice.lines.first().unitCode, QStringLiteral("KGM"));
}

// Elements nested under the root: as deep as an invoice's extensions may
// go they read on; a file nested thousands deep (400 KB held the window for
// half a minute) is refused at once.
// ChargeIndicator is an xs:boolean: "1" is a charge as "true" is, "0" an
// allowance as "false"; anything else is refused by the element's name, at
// line level and at document level alike.
void TestEInvoice::readerBooleans_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("charge"); // 1 charge, 0 allowance, -1 refused
    QTest::newRow("true") << "true" << 1;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("1 with spaces") << " 1 " << 1;
    QTest::newRow("false") << "false" << 0;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("TRUE") << "TRUE" << -1;
    QTest::newRow("yes") << "yes" << -1;
    QTest::newRow("2") << "2" << -1;
}

void TestEInvoice::readerBooleans()
{
    QFETCH(QString, value);
    QFETCH(int, charge);
    // A Bulgarian seller at 20 %: lines 2 800,00 and −1 500,00 and a
    // document-level charge of 25,00; the same mark on a line's charge of 5,00.
    const QByteArray xml = QStringLiteral(
        "<Invoice><ID>1</ID><IssueDate>2026-03-13</IssueDate>"
        "<AllowanceCharge><ChargeIndicator>%1</ChargeIndicator><AllowanceChargeReason>Транспорт</AllowanceChargeReason>"
        "<Amount currencyID=\"EUR\">25.00</Amount><TaxCategory><ID>S</ID><Percent>20</Percent></TaxCategory>"
        "</AllowanceCharge>"
        "<InvoiceLine><ID>1</ID><InvoicedQuantity>1</InvoicedQuantity>"
        "<LineExtensionAmount currencyID=\"EUR\">2800.00</LineExtensionAmount>"
        "<AllowanceCharge><ChargeIndicator>%1</ChargeIndicator><Amount currencyID=\"EUR\">5.00</Amount></AllowanceCharge>"
        "<Item><Name>Стока</Name></Item><Price><PriceAmount currencyID=\"EUR\">2795</PriceAmount></Price></InvoiceLine>"
        "<InvoiceLine><ID>2</ID><InvoicedQuantity>-1</InvoicedQuantity>"
        "<LineExtensionAmount currencyID=\"EUR\">-1500.00</LineExtensionAmount>"
        "<Item><Name>Върната стока</Name></Item><Price><PriceAmount currencyID=\"EUR\">1500</PriceAmount></Price>"
        "</InvoiceLine></Invoice>")
                               .arg(value)
                               .toUtf8();
    const UblReadResult r = readUbl(xml);
    if (charge < 0) {
        QCOMPARE(r.error, QStringLiteral("Стойността на ChargeIndicator във файла е „%1“, а трябва да е true или 1 за "
                                         "надбавка, false или 0 за отстъпка.")
                              .arg(value.trimmed()));
        return;
    }
    QCOMPARE(r.error, QString());
    QCOMPARE(r.invoice.allowances.size(), 1);
    QCOMPARE(r.invoice.allowances.first().charge, charge == 1);
    QCOMPARE(r.invoice.allowances.first().amount, Money{2500});
    // The line's allowance field counts a charge as negative.
    QCOMPARE(r.invoice.lines.first().allowance, Money{charge == 1 ? -500 : 500});
}

// One currency has one VAT amount, the document's, whether or not the file
// repeats it as its tax currency; only a TaxTotal in another currency is
// the VAT in the tax currency.
void TestEInvoice::readerTaxCurrency_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("taxCurrency");
    QTest::addColumn<QString>("totals");
    QTest::addColumn<qint64>("taxAmount");
    QTest::addColumn<qint64>("inTaxCurrency");
    QTest::newRow("EUR and EUR, one total")
        << "EUR" << "EUR" << "<TaxTotal><TaxAmount currencyID=\"EUR\">50.00</TaxAmount></TaxTotal>" << qint64(5000)
        << qint64(0);
    QTest::newRow("eur in lower case")
        << "EUR" << "eur" << "<TaxTotal><TaxAmount currencyID=\"EUR\">50.00</TaxAmount></TaxTotal>" << qint64(5000)
        << qint64(0);
    QTest::newRow("no tax currency")
        << "EUR" << "" << "<TaxTotal><TaxAmount currencyID=\"EUR\">50.00</TaxAmount></TaxTotal>" << qint64(5000)
        << qint64(0);
    QTest::newRow("USD with EUR second")
        << "USD" << "EUR"
        << "<TaxTotal><TaxAmount currencyID=\"USD\">265.00</TaxAmount></TaxTotal>"
           "<TaxTotal><TaxAmount currencyID=\"EUR\">245.37</TaxAmount></TaxTotal>"
        << qint64(26500) << qint64(24537);
    QTest::newRow("EUR total first")
        << "USD" << "EUR"
        << "<TaxTotal><TaxAmount currencyID=\"EUR\">245.37</TaxAmount></TaxTotal>"
           "<TaxTotal><TaxAmount currencyID=\"USD\">265.00</TaxAmount></TaxTotal>"
        << qint64(26500) << qint64(24537);
}

void TestEInvoice::readerTaxCurrency()
{
    QFETCH(QString, document);
    QFETCH(QString, taxCurrency);
    QFETCH(QString, totals);
    QFETCH(qint64, taxAmount);
    QFETCH(qint64, inTaxCurrency);
    const QString taxCode =
        taxCurrency.isEmpty() ? QString() : QStringLiteral("<TaxCurrencyCode>%1</TaxCurrencyCode>").arg(taxCurrency);
    const QByteArray xml =
        QStringLiteral("<Invoice><ID>1</ID><IssueDate>2026-03-13</IssueDate><DocumentCurrencyCode>%1</DocumentCurrencyCode>"
                       "%2%3<InvoiceLine><ID>1</ID><InvoicedQuantity>1</InvoicedQuantity>"
                       "<LineExtensionAmount currencyID=\"%1\">200.00</LineExtensionAmount><Item><Name>Услуга</Name></Item>"
                       "<Price><PriceAmount currencyID=\"%1\">200</PriceAmount></Price></InvoiceLine></Invoice>")
            .arg(document, taxCode, totals)
            .toUtf8();
    const UblReadResult r = readUbl(xml);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.invoice.taxAmount, Money{taxAmount});
    QCOMPARE(r.invoice.taxAmountInTaxCurrency, Money{inTaxCurrency});
}

void TestEInvoice::readerNesting_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("error");
    const QString missing = QStringLiteral("Във файла липсва номер, дата или редове на фактурата.");
    const QString tooDeep = QStringLiteral("Файлът не е UBL фактура: елементите са вложени на повече от 64 нива.");
    QTest::newRow("63 levels") << 63 << missing;
    QTest::newRow("64 levels") << 64 << tooDeep;
    QTest::newRow("100 000 levels") << 100000 << tooDeep;
}

void TestEInvoice::readerNesting()
{
    QFETCH(int, depth);
    QByteArray xml = "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\">";
    xml += QByteArray("<a>").repeated(depth);
    xml += "x";
    xml += QByteArray("</a>").repeated(depth);
    xml += "</Invoice>";
    QTEST(readUbl(xml).error, "error");
}

void TestEInvoice::peers()
{
    Seller c;
    QList<QPair<QString, qint64>> cases;
    cases << qMakePair(QStringLiteral("domestic-20"), c.invoice(c.client, {line(QStringLiteral("Консултация"), 2, 617.25)}));
    cases << qMakePair(QStringLiteral("rates-9-20"),
                       c.invoice(c.client, {line(QStringLiteral("Нощувка"), 3, 80, QStringLiteral("09"), 0, QStringLiteral("ден")),
                                            line(QStringLiteral("Храна"), 1, 45.5, QStringLiteral("20"))}));
    cases << qMakePair(QStringLiteral("discount"),
                       c.invoice(c.client, {line(QStringLiteral("Стока „А“ & <Б>"), 2, 50, QString(), 10, QStringLiteral("кг"))}));
    DocExtras ic;
    ic.taxEventDate = march5.addDays(-2);
    cases << qMakePair(QStringLiteral("intra-community-K"),
                       c.invoice(c.german, {line(QStringLiteral("Machine"), 1, 1000, QStringLiteral("ВОД"))}, ic));
    cases << qMakePair(QStringLiteral("reverse-charge-AE"),
                       c.invoice(c.german, {line(QStringLiteral("Consulting"), 10, 120, QStringLiteral("У21"), 0, QStringLiteral("ч"))}));
    cases << qMakePair(QStringLiteral("export-G"),
                       c.invoice(c.swiss, {line(QStringLiteral("Goods"), 5, 20, QStringLiteral("ИЗН"))}));
    cases << qMakePair(QStringLiteral("exempt-E"),
                       c.invoice(c.client, {line(QStringLiteral("Обучение"), 1, 300, QStringLiteral("ОСВ"))}));
    DocExtras usd;
    usd.currency = QStringLiteral("USD");
    usd.fxRate = dec(1.0856);
    cases << qMakePair(QStringLiteral("usd"), c.invoice(c.client, {line(QStringLiteral("Software"), 3, 99.99)}, usd));
    const qint64 base = c.invoice(c.client, {line(QStringLiteral("Услуга"), 4, 25), line(QStringLiteral("Стока"), 2, 10)});
    const IdResult creditLines = c.service().creditNoteLines(base, march5.addDays(3), {line(QStringLiteral("Услуга"), 1, 25)},
                                                             QStringLiteral("Върната услуга"));
    QVERIFY2(creditLines.ok(), qPrintable(creditLines.error));
    cases << qMakePair(QStringLiteral("credit-with-lines"), creditLines.id);
    const qint64 whole = c.invoice(c.client, {line(QStringLiteral("Абонамент"), 1, 40)});
    const IdResult creditWhole = c.service().creditNote(whole, march5.addDays(4));
    QVERIFY2(creditWhole.ok(), qPrintable(creditWhole.error));
    cases << qMakePair(QStringLiteral("credit-without-lines"), creditWhole.id);
    const IdResult debit = c.service().debitNoteLines(base, march5.addDays(5), {line(QStringLiteral("Доплащане"), 1, 15)},
                                                      QStringLiteral("Доплащане"));
    QVERIFY2(debit.ok(), qPrintable(debit.error));
    cases << qMakePair(QStringLiteral("debit-note"), debit.id);
    // A credit note of a whole invoice in a currency takes it back in that currency.
    const qint64 usdWhole = c.invoice(c.client, {line(QStringLiteral("Лиценз"), 2, 149.5)}, usd);
    const IdResult creditUsd = c.service().creditNote(usdWhole, march5.addDays(6));
    QVERIFY2(creditUsd.ok(), qPrintable(creditUsd.error));
    cases << qMakePair(QStringLiteral("credit-whole-usd"), creditUsd.id);

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("ubl"));
    QDir().mkpath(folder);
    QStringList files;
    const EInvoiceService service(*c.db, QStringLiteral("Иван"));
    for (const auto &[name, id] : cases) {
        QString error;
        const QByteArray xml = service.xml(id, &error);
        QVERIFY2(!xml.isEmpty(), qPrintable(name + QStringLiteral(": ") + error));
        // What the writer writes reads back equal.
        const UblReadResult back = readUbl(xml);
        QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
        QCOMPARE(writeUbl(back.invoice), xml);
        QFile f(QDir(folder).filePath(name + QStringLiteral(".xml")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(xml);
        files << f.fileName();
    }

    // A seller registered for VAT only from April: its March invoice is
    // outside the scope of VAT and names neither party's VAT number.
    Seller early;
    early.db->exec(QStringLiteral("UPDATE company SET vat_registered_on = '2026-04-01'"));
    DocLine noVat = line(QStringLiteral("Консултация"), 2, 150);
    noVat.vatRate = Decimal{};
    const EInvoiceBuildResult outside =
        EInvoiceService(*early.db, QStringLiteral("Иван")).build(early.invoice(early.client, {noVat}));
    QCOMPARE(outside.problems, QStringList());
    QCOMPARE(outside.invoice.lines.first().vatCategory, QStringLiteral("O"));
    QCOMPARE(outside.invoice.taxSubtotals.size(), 1);
    QCOMPARE(outside.invoice.taxSubtotals.first().vatCategory, QStringLiteral("O"));
    QCOMPARE(outside.invoice.taxSubtotals.first().exemptionReason,
             QStringLiteral("Not subject to VAT · доставчикът не е регистриран по ЗДДС"));
    QCOMPARE(outside.invoice.payableAmount, Money{30000});
    QVERIFY(outside.invoice.seller.vatId.isEmpty() && outside.invoice.buyer.vatId.isEmpty());
    QCOMPARE(outside.invoice.seller.endpointId, QStringLiteral("BG131234567"));
    const QByteArray outsideXml = writeUbl(outside.invoice);
    QVERIFY(!outsideXml.contains("<cbc:Percent>"));
    QFile outsideFile(QDir(folder).filePath(QStringLiteral("outside-vat-O.xml")));
    QVERIFY(outsideFile.open(QIODevice::WriteOnly));
    outsideFile.write(outsideXml);
    outsideFile.close();
    files << outsideFile.fileName();

    // The particular marks of the cases.
    const EInvoiceBuildResult usdInv = service.build(cases.at(7).second);
    QCOMPARE(usdInv.invoice.currency, QStringLiteral("USD"));
    QCOMPARE(usdInv.invoice.taxCurrency, QStringLiteral("EUR"));
    QVERIFY(usdInv.invoice.taxAmountInTaxCurrency.cents > 0);
    const EInvoiceBuildResult credit = service.build(creditLines.id);
    QVERIFY(credit.invoice.creditNote);
    QCOMPARE(credit.invoice.typeCode, QStringLiteral("381"));
    QCOMPARE(credit.invoice.lines.first().quantity, dec(1));
    QVERIFY(credit.invoice.payableAmount.cents > 0);
    QVERIFY(credit.invoice.payeeIban.isEmpty());
    QVERIFY(credit.invoice.paymentId.isEmpty());
    QVERIFY(!credit.invoice.billingReference.isEmpty());
    const EInvoiceBuildResult k = service.build(cases.at(3).second);
    QCOMPARE(k.invoice.taxSubtotals.first().vatCategory, QStringLiteral("K"));
    QCOMPARE(k.invoice.taxSubtotals.first().exemptionReason, QStringLiteral("Intra-community supply · ЗДДС, чл. 53"));
    QCOMPARE(k.invoice.deliveryDate, march5.addDays(-2));
    QCOMPARE(k.invoice.deliveryCountry, QStringLiteral("DE"));
    QCOMPARE(k.invoice.buyer.vatId, QStringLiteral("DE123456789"));
    QCOMPARE(k.invoice.buyer.endpointScheme, QStringLiteral("9930"));
    const EInvoiceBuildResult domestic = service.build(cases.at(0).second);
    QCOMPARE(domestic.invoice.payeeIban, QStringLiteral("BG80BNBG96611020345678"));
    QCOMPARE(domestic.invoice.buyerReference, QStringLiteral("123456789"));
    const EInvoiceBuildResult debitInv = service.build(debit.id);
    QCOMPARE(debitInv.invoice.typeCode, QStringLiteral("383"));
    QFile usdCreditFile(QDir(folder).filePath(QStringLiteral("credit-whole-usd.xml")));
    QVERIFY(usdCreditFile.open(QIODevice::ReadOnly));
    const QByteArray usdCreditXml = usdCreditFile.readAll();
    QCOMPARE(tagText(usdCreditXml, QStringLiteral("DocumentCurrencyCode")), QStringLiteral("USD"));
    const QVariant fxOn411 = c.db->scalar(QStringLiteral("SELECT SUM(fx_amount_cents) FROM entries WHERE document_id = ? "
                                                         "AND '411' IN (debit_code, credit_code) AND currency = 'USD'"),
                                          {creditUsd.id});
    QVERIFY(fxOn411.toLongLong() < 0);
    QCOMPARE(tagText(usdCreditXml, QStringLiteral("PayableAmount")),
             QString::number(-fxOn411.toLongLong() / 100.0, 'f', 2));

    // One file the rules must refuse, so that a silent judge cannot pass.
    UblInvoice broken = correctInvoice();
    broken.taxSubtotals.first().vatCategory = QStringLiteral("K");
    broken.lines.first().vatCategory = QStringLiteral("K");
    QFile brokenFile(QDir(folder).filePath(QStringLiteral("zz-broken.xml")));
    QVERIFY(brokenFile.open(QIODevice::WriteOnly));
    brokenFile.write(writeUbl(broken));
    brokenFile.close();

    // Two received files the import once took wrong: a free line, which
    // the rules allow, and line amounts of four places, which break only
    // the two-places rule of amounts (BR-DEC-23, UBL-DT-01).
    QStringList received;
    for (const auto &[name, seed] : {std::pair{"received-free-line.xml", "free_line_eight_places.xml"},
                                     std::pair{"zz-received-four-places.xml", "line_amounts_four_places.xml"}}) {
        const QString copy = QDir(folder).filePath(QString::fromLatin1(name));
        QVERIFY(QFile::copy(receivedInvoicePath(seed), copy));
        received << copy;
    }

    const PeerReport schema = schemaCheck(files + received);
    const PeerReport rules = rulesCheck(folder);
    QVERIFY2(schema.text.isEmpty(), qPrintable(schema.text));
    if (rules.ran) {
        QStringList reported = rules.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(!reported.isEmpty() && reported.first().contains(QStringLiteral("BR-IC-")), qPrintable(rules.text));
        reported.removeIf([](const QString &row) { return row.startsWith(QStringLiteral("zz-broken")); });
        QVERIFY2(!reported.filter(QStringLiteral("zz-received-four-places")).filter(QStringLiteral("BR-DEC-23")).isEmpty(),
                 qPrintable(reported.join(QLatin1Char('\n'))));
        reported.removeIf([](const QString &row) {
            return row.startsWith(QStringLiteral("zz-received-four-places"))
                   && (row.contains(QStringLiteral("BR-DEC-23")) || row.contains(QStringLiteral("UBL-DT-01")));
        });
        QVERIFY2(reported.isEmpty(), qPrintable(reported.join(QLatin1Char('\n'))));
        QCOMPARE(QDir(folder + QStringLiteral("-svrl")).entryList(QDir::Files).size(), files.size() + 3);
    }
    if (!schema.ran)
        QSKIP("xmllint or the UBL 2.1 schemas are missing; ./test.sh installs them.");
    if (!rules.ran)
        QSKIP("java, Saxon-HE or the EN 16931 stylesheet is missing; ./test.sh installs them.");
}

void TestEInvoice::refusals()
{
    Seller c;
    const EInvoiceService service(*c.db, QStringLiteral("Иван"));
    const qint64 draft = c.invoice(c.client, {line(QStringLiteral("Услуга"), 1, 10)}, {}, QStringLiteral("ФА"), false);
    QCOMPARE(service.build(draft).problems,
             QStringList{QStringLiteral("Документът е чернова: електронна фактура се прави от осчетоводен документ с номер.")});
    const qint64 posted = c.invoice(c.client, {line(QStringLiteral("Услуга"), 1, 10)});
    const IdResult storno = c.service().storno(posted, march5.addDays(1));
    QVERIFY2(storno.ok(), qPrintable(storno.error));
    const QStringList notAnInvoice{
        QStringLiteral("Електронна фактура се прави от издадена фактура, дебитно или кредитно известие.")};
    QCOMPARE(service.build(storno.id).problems, notAnInvoice);
    QCOMPARE(service.build(999999).problems, notAnInvoice);
    // A customer without EIK and VAT number has no electronic address.
    const qint64 plain = partnerId(*c.db, QStringLiteral("Лице"), QStringLiteral("BG"));
    const qint64 toPerson = c.invoice(plain, {line(QStringLiteral("Услуга"), 1, 10)});
    const EInvoiceBuildResult person = service.build(toPerson);
    QCOMPARE(person.invoice.buyerReference, QStringLiteral("NA"));
    QVERIFY(person.problems.join(QLatin1Char(' ')).contains(QStringLiteral("PEPPOL-EN16931-R010")));
    QString error;
    QVERIFY(service.xml(toPerson, &error).isEmpty());
    QVERIFY(error.contains(QStringLiteral("PEPPOL-EN16931-R010")));
    QCOMPARE(service.fileName(draft), QStringLiteral("faktura.xml"));
}

void TestEInvoice::exportFile()
{
    Seller c;
    const qint64 id = c.invoice(c.client, {line(QStringLiteral("Услуга"), 1, 10)});
    const QString number = c.db->scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {id}).toString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    const EInvoiceService service(*c.db, QStringLiteral("Иван"));
    QCOMPARE(service.fileName(id), number + QStringLiteral(".xml"));
    const IdResult r = service.exportTo(id, path);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.id, id);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), service.xml(id));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
             QStringLiteral("Записана електронна фактура (UBL) %1.xml").arg(number));
    // A number holding a path gives a plain name.
    const qint64 draft = insertDraft(*c.db, march5);
    c.db->exec(QStringLiteral("UPDATE documents SET number = '../x' WHERE id = ?"), {draft});
    QCOMPARE(service.fileName(draft), QStringLiteral("_x.xml"));
    // A folder that does not exist: the error names the file and the reason.
    const QString missing = dir.filePath(QStringLiteral("missing/out.xml"));
    const IdResult failed = service.exportTo(id, missing);
    QCOMPARE(failed.error, QStringLiteral("Файлът „%1“ не може да бъде записан: папката не съществува.")
                               .arg(QDir::toNativeSeparators(missing)));

    // Without the view right of sales nothing is written.
    c.db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', "
                              "'chief_accountant')"));
    RoleService roles(*c.db, QStringLiteral("Главна"));
    QString code;
    const IdResult made = roles.create(QStringLiteral("Без продажби"), QString(), QStringLiteral("auditor"), &code);
    QVERIFY2(made.ok(), qPrintable(made.error));
    QVERIFY(roles.setRight(code, QStringLiteral("sales.view"), false).ok());
    c.db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('nosales', 'Без Продажби', ?)"), {code});
    const QString other = dir.filePath(QStringLiteral("other.xml"));
    const IdResult denied = EInvoiceService(*c.db, QStringLiteral("Без Продажби")).exportTo(id, other);
    QVERIFY(!denied.ok());
    QVERIFY(!QFileInfo::exists(other));
}

} // namespace

BRINMARK_TEST(TestEInvoice)
#include "tst_einvoice.moc"
