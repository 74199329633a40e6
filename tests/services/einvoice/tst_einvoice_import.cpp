// Received e-invoices taken in as purchase drafts: the supplier found or
// added, lines, rates and currency filled in, the file attached, and every
// refusal keeping nothing; the official examples imported or refused.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "ReceivedInvoices.h"
#include "PeerTools.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/attachments/AttachmentService.h"
#include "services/common/Access.h"
#include "services/company/CompanyService.h"
#include "services/einvoice/EInvoiceService.h"
#include "services/masterdata/PartnerService.h"
#include "services/ledger/SettlementService.h"
#include "services/vat/VatService.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

const QString validatorsDir = QStringLiteral(BRINMARK_VALIDATORS_DIR);

Decimal decimalOf(qint64 micros)
{
    return Decimal{micros};
}

constexpr qint64 unit = Decimal::scale;

UblLine ublLine(const QString &name, qint64 quantity, qint64 price, qint64 amountCents,
                const QString &category = QStringLiteral("S"), int rate = 20)
{
    UblLine l;
    l.id = QStringLiteral("1");
    l.name = name;
    l.quantity = decimalOf(quantity);
    l.price = decimalOf(price);
    l.lineExtensionAmount = Money{amountCents};
    l.vatCategory = category;
    l.vatPercent = decimalOf(rate * unit);
    return l;
}

// A Bulgarian supplier's invoice of one line of 100.00 + 20 % VAT to the
// test company.
UblInvoice bgInvoice(const QString &number = QStringLiteral("0000000123"))
{
    UblInvoice inv;
    inv.number = number;
    inv.issueDate = march5;
    inv.seller.name = QStringLiteral("Доставчик ЕООД");
    inv.seller.vatId = QStringLiteral("BG123456786");
    inv.seller.companyId = QStringLiteral("123456786");
    inv.seller.city = QStringLiteral("Варна");
    inv.buyer.name = QStringLiteral("Бринмарк Тест ООД");
    inv.buyer.vatId = QStringLiteral("BG131234567");
    inv.lines = {ublLine(QStringLiteral("Хартия"), 2 * unit, 50 * unit, 10000)};
    inv.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(20 * unit), Money{10000}, Money{2000}, QString()}};
    inv.lineExtensionAmount = inv.taxExclusiveAmount = Money{10000};
    inv.taxAmount = Money{2000};
    inv.taxInclusiveAmount = inv.payableAmount = Money{12000};
    return inv;
}

// A Bulgarian supplier's invoice of one service of the base given at 20 %,
// the payable left to the test.
UblInvoice bgServiceInvoice(const QString &number, qint64 baseCents)
{
    UblInvoice inv = bgInvoice(number);
    const Money base{baseCents};
    const Money vat = base.percent(decimalOf(20 * unit));
    inv.lines = {ublLine(QStringLiteral("Услуга"), 1 * unit, baseCents * 10000, baseCents)};
    inv.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(20 * unit), base, vat, QString()}};
    inv.lineExtensionAmount = inv.taxExclusiveAmount = base;
    inv.taxAmount = vat;
    inv.taxInclusiveAmount = base + vat;
    return inv;
}

// A German supplier: with 19 % of its own VAT, or reverse charge ("AE").
UblInvoice deInvoice(bool reverseCharge)
{
    UblInvoice inv = bgInvoice(QStringLiteral("DE-77"));
    inv.seller.name = QStringLiteral("Lieferant GmbH");
    inv.seller.vatId = QStringLiteral("DE123456789");
    inv.seller.companyId = QStringLiteral("HRB 1");
    inv.seller.country = QStringLiteral("DE");
    const QString category = reverseCharge ? QStringLiteral("AE") : QStringLiteral("S");
    const int rate = reverseCharge ? 0 : 19;
    inv.lines = {ublLine(QStringLiteral("Teile"), 1 * unit, 100 * unit, 10000, category, rate)};
    inv.taxSubtotals = {UblTaxSubtotal{category, decimalOf(rate * unit), Money{10000}, Money{reverseCharge ? 0 : 1900}, QString()}};
    inv.taxAmount = Money{reverseCharge ? 0 : 1900};
    inv.taxInclusiveAmount = inv.payableAmount = Money{reverseCharge ? 10000 : 11900};
    return inv;
}

// A supplier's invoice of the lines 2 800,00 and −1 500,00 and a
// document-level charge of 25,00, net 1 325,00, each of the category and
// rate given, with the VAT the category carries.
UblInvoice mixedInvoice(const QString &category, int rate, const QString &country, const QString &vatId)
{
    UblInvoice inv = bgInvoice(QStringLiteral("0000000401"));
    inv.seller.name = QStringLiteral("Seller %1").arg(country);
    inv.seller.vatId = vatId;
    inv.seller.companyId = country == QLatin1String("BG") ? vatId.mid(2) : QString();
    inv.seller.country = country;
    inv.lines = {ublLine(QStringLiteral("Консултация"), 1 * unit, 2800 * unit, 280000, category, rate),
                 ublLine(QStringLiteral("Отстъпка по договор"), -1 * unit, 1500 * unit, -150000, category, rate)};
    UblAllowance charge;
    charge.charge = true;
    charge.reason = QStringLiteral("Пътни");
    charge.amount = Money{2500};
    charge.vatCategory = category;
    charge.vatPercent = decimalOf(rate * unit);
    inv.allowances = {charge};
    const Money vat = Money{132500}.percent(decimalOf(rate * unit));
    inv.taxSubtotals = {UblTaxSubtotal{category, decimalOf(rate * unit), Money{132500}, vat, QString()}};
    inv.lineExtensionAmount = Money{130000};
    inv.chargeTotalAmount = Money{2500};
    inv.taxExclusiveAmount = Money{132500};
    inv.taxAmount = vat;
    inv.taxInclusiveAmount = inv.payableAmount = Money{132500} + vat;
    return inv;
}

class Buyer : public DocumentCompany {
public:
    Buyer()
    {
        CompanyInfo info;
        info.name = QStringLiteral("Бринмарк Тест ООД");
        info.eik = QStringLiteral("131234567");
        info.vatNumber = QStringLiteral("BG131234567");
        CompanyService(*db).insertCompany(info);
    }

    EInvoiceImportResult import(const UblInvoice &inv, const QString &file = QStringLiteral("f.xml")) const
    {
        return EInvoiceService(*db, QStringLiteral("Иван")).import(writeUbl(inv), file);
    }

    Document draft(qint64 id) const { return DocumentRepository(*db).load(id).value(); }

    // Posts the draft; empty on success, else the refusal.
    QString post(qint64 id) const
    {
        ensureAccount(*db, QStringLiteral("602"));
        return service().post(id).error;
    }

    // The month's ledgers and return as an accountant reads them: each row
    // "code | k14 1325.00 | k15 265.00", and the return's cells.
    QStringList rows(int monthNumber, bool sales) const
    {
        const VatService::Month m = VatService(*db).month(2026, monthNumber);
        QStringList out;
        for (const VatLedgerRow &row : sales ? m.sales.rows : m.purchases.rows) {
            QStringList cells{row.docCode};
            for (auto it = row.columns.cbegin(); it != row.columns.cend(); ++it) {
                if (it.value().cents != 0)
                    cells << QStringLiteral("k%1 %2").arg(it.key()).arg(it.value().cents);
            }
            out << cells.join(QStringLiteral(" | "));
        }
        return out;
    }

    qint64 cell(int monthNumber, const char *name) const
    {
        return VatService(*db).month(2026, monthNumber).vatReturn.cells.value(QLatin1String(name)).cents;
    }

    // What the company owes on 401, in cents.
    qint64 owed() const { return -postedBalance(*db, QStringLiteral("401")).cents; }

    QString partnerName(qint64 id) const
    {
        return db->scalar(QStringLiteral("SELECT name FROM partners WHERE id = ?"), {id}).toString();
    }

    // Rows of the tables an import writes, to show a refusal kept nothing.
    QString snapshot() const
    {
        QStringList out;
        for (const char *table : {"partners", "documents", "document_lines", "entries", "attachments", "attachment_links", "audit_log"})
            out << QString::number(count(QLatin1String(table)));
        return out.join(QLatin1Char('/'));
    }
};

} // namespace

class TestEInvoiceImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newSupplier();
    void supplierMatching_data();
    void supplierMatching();
    void sameNameOtherNumbers_data();
    void sameNameOtherNumbers();
    void euSuppliers();
    void buyerNotYetRegistered();
    void lineAmounts();
    void reverseCharge_data();
    void reverseCharge();
    void noteToAReverseChargeProtocol_data();
    void noteToAReverseChargeProtocol();
    void outsideScope();
    void currencyRate();
    void sameTaxCurrency();
    void chargeIndicatorOne();
    void keptIdentifiers();
    void otherVatCountry_data();
    void otherVatCountry();
    void prepaidAndRounding();
    void refusalsKeepNothing_data();
    void refusalsKeepNothing();
    void notes();
    void duplicate();
    void suppliersCreditNote();
    void embeddedFiles();
    void manyEmbeddedFilesWaitForTheirText();
    void oneImportReadsTextWithinOneBudget();
    void negativeCorrectingInvoice();
    void subLinesKeepTheirLine();
    void prepaidAboveTheTotal();
    void taxNumberUnderAnotherScheme();
    void payableAgainstTheTotals();
    void invoiceOfNothing();
    void freeLine();
    void allowanceInTheExtensions();
    void thirdCountrySuppliers_data();
    void thirdCountrySuppliers();
    void sumsThatDisagree();
    void linesOfFourPlaces();
    void examples_data();
    void examples();
};

// A new supplier is added from the seller, the draft is a purchase invoice
// of the file's lines with the file attached and the import in the audit log.
void TestEInvoiceImport::newSupplier()
{
    Buyer c;
    const UblInvoice inv = bgInvoice();
    const EInvoiceImportResult r = c.import(inv, QStringLiteral("supplier.xml"));
    QCOMPARE(r.error, QString());
    QVERIFY(r.id > 0);
    QCOMPARE(r.note, QStringLiteral("Добавен е нов контрагент „Доставчик ЕООД“: проверете данните му."));
    const Document d = c.draft(r.id);
    QCOMPARE(d.typeCode, QStringLiteral("ФП"));
    QVERIFY(!d.posted);
    QCOMPARE(d.number, inv.number);
    QCOMPARE(d.date, march5);
    QCOMPARE(d.basis, QStringLiteral("Електронна фактура 0000000123"));
    QCOMPARE(d.dueDate, march5.addDays(30));
    QCOMPARE(d.total(), Money{12000});
    QCOMPARE(d.docLines.size(), 1);
    QCOMPARE(d.docLines[0].description, QStringLiteral("Хартия"));
    QCOMPARE(d.docLines[0].vatRate, decimalOf(20 * unit));
    QSqlQuery p = c.db->exec(QStringLiteral("SELECT name, role, eik, vat_number, city, country FROM partners WHERE id = ?"),
                             {d.partnerId});
    QVERIFY(p.next());
    QCOMPARE(p.value(0).toString(), QStringLiteral("Доставчик ЕООД"));
    QCOMPARE(p.value(1).toString(), QStringLiteral("Доставчик"));
    QCOMPARE(p.value(2).toString(), QStringLiteral("123456786"));
    QCOMPARE(p.value(3).toString(), QStringLiteral("BG123456786"));
    QCOMPARE(p.value(4).toString(), QStringLiteral("Варна"));
    QCOMPARE(p.value(5).toString(), QStringLiteral("BG"));
    QSqlQuery a = c.db->exec(QStringLiteral("SELECT a.file_name, a.source, a.size FROM attachments a JOIN attachment_links l "
                                            "ON l.attachment_id = a.id WHERE l.entity = 'document' AND l.entity_id = ?"),
                             {r.id});
    QVERIFY(a.next());
    QCOMPARE(a.value(0).toString(), QStringLiteral("supplier.xml"));
    QCOMPARE(a.value(1).toString(), QStringLiteral("е-фактура"));
    QCOMPARE(a.value(2).toLongLong(), qint64(writeUbl(inv).size()));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action = ? AND entity_id = ?"),
                          {QStringLiteral("Внесена електронна фактура 0000000123 от Доставчик ЕООД"), r.id})
                 .toInt(),
             1);

    // Without a file name the attachment is named after the invoice.
    const EInvoiceImportResult second = c.import(bgInvoice(QStringLiteral("124")), QString());
    QCOMPARE(second.error, QString());
    QCOMPARE(second.note, QString());
    QCOMPARE(c.draft(second.id).partnerId, d.partnerId);
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT a.file_name FROM attachments a JOIN attachment_links l ON "
                                         "l.attachment_id = a.id WHERE l.entity_id = ?"),
                          {second.id})
                 .toString(),
             QStringLiteral("124.xml"));
}

// Which stored partner a seller lands on; "new" = a partner is added. A
// number too short for its prefix and a number without letters in front
// never reach another partner; a file without numbers finds its partner by
// name, letter case aside, and one with numbers never does.
void TestEInvoiceImport::supplierMatching_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("storedVat");
    QTest::addColumn<QString>("storedEik");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("fileVat");
    QTest::addColumn<QString>("fileEik");
    QTest::addColumn<bool>("found");

    QTest::newRow("prefix in the file only") << "Стар запис" << "123456786" << "" << "Доставчик ЕООД"
                                             << "BG 123 456 786" << "" << true;
    QTest::newRow("prefix stored only") << "Стар запис" << "BG123456786" << "" << "Доставчик ЕООД" << "123456786"
                                        << "" << false;
    QTest::newRow("lower case in the file") << "Стар запис" << "BG123456786" << "" << "Доставчик ЕООД"
                                            << "bg123456786" << "" << true;
    QTest::newRow("by EIK") << "Стар запис" << "" << "123456786" << "Доставчик ЕООД" << "" << "123456786" << true;
    QTest::newRow("by name") << "Доставчик ЕООД" << "" << "" << "Доставчик  ЕООД" << "" << "" << true;
    QTest::newRow("Cyrillic case aside") << "доставчик еоод" << "" << "" << "ДОСТАВЧИК ЕООД" << "" << "" << true;
    QTest::newRow("Latin case aside") << "acme ltd" << "" << "" << "ACME Ltd" << "" << "" << true;
    QTest::newRow("name, other VAT number") << "Доставчик ЕООД" << "BG999999999" << "" << "Доставчик ЕООД"
                                            << "BG123456786" << "" << false;
    QTest::newRow("name, other EIK") << "Доставчик ЕООД" << "" << "999999999" << "доставчик еоод" << ""
                                     << "123456786" << false;
    QTest::newRow("bare prefix vs empty number") << "Празен номер" << "" << "" << "Доставчик ЕООД" << "BG" << ""
                                                 << false;
    QTest::newRow("digits are no prefix") << "Съвпадение в края" << "3456786" << "" << "Доставчик ЕООД"
                                          << "123456786" << "" << false;
}

void TestEInvoiceImport::supplierMatching()
{
    QFETCH(QString, storedName);
    QFETCH(QString, storedVat);
    QFETCH(QString, storedEik);
    QFETCH(QString, fileName);
    QFETCH(QString, fileVat);
    QFETCH(QString, fileEik);
    QFETCH(bool, found);
    Buyer c;
    c.db->exec(QStringLiteral("INSERT INTO partners (name, vat_number, eik, country) VALUES (?, ?, ?, 'BG')"),
               {storedName, storedVat, storedEik.isEmpty() ? QVariant() : QVariant(storedEik)});
    const qint64 stored = c.db->scalar(QStringLiteral("SELECT id FROM partners WHERE name = ?"), {storedName}).toLongLong();
    UblInvoice inv = bgInvoice();
    inv.seller.name = fileName;
    inv.seller.vatId = fileVat;
    inv.seller.companyId = fileEik;
    const EInvoiceImportResult r = c.import(inv);
    if (r.error.isEmpty()) {
        QCOMPARE(c.draft(r.id).partnerId == stored, found);
    } else {
        // A seller that cannot be added is refused, never put on another partner.
        QVERIFY(!found);
        QVERIFY2(r.error.startsWith(QStringLiteral("Доставчикът „")), qPrintable(r.error));
    }
}

// A file whose numbers match nobody but whose seller is named like a
// partner (a forged invoice, or a second company of the name) gets a new
// partner that carries its number in its name, and the draft says so.
void TestEInvoiceImport::sameNameOtherNumbers_data()
{
    QTest::addColumn<QString>("storedVat");
    QTest::addColumn<QString>("storedEik");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("fileVat");
    QTest::addColumn<QString>("fileEik");
    QTest::addColumn<QString>("newName");
    QTest::newRow("other VAT number") << "BG999999999" << "999999999" << "Доставчик ЕООД" << "BG123456786"
                                      << "123456786" << "Доставчик ЕООД (BG123456786)";
    QTest::newRow("other case, EIK only") << "BG999999999" << "999999999" << "ДОСТАВЧИК  ЕООД" << ""
                                          << "123456786" << "ДОСТАВЧИК ЕООД (123456786)";
    QTest::newRow("stored without numbers") << "" << "" << "Доставчик ЕООД" << "BG123456786" << ""
                                            << "Доставчик ЕООД (BG123456786)";
}

void TestEInvoiceImport::sameNameOtherNumbers()
{
    QFETCH(QString, storedVat);
    QFETCH(QString, storedEik);
    QFETCH(QString, fileName);
    QFETCH(QString, fileVat);
    QFETCH(QString, fileEik);
    QFETCH(QString, newName);
    Buyer c;
    c.db->exec(QStringLiteral("INSERT INTO partners (name, vat_number, eik, country) VALUES ('Доставчик ЕООД', ?, ?, 'BG')"),
               {storedVat, storedEik.isEmpty() ? QVariant() : QVariant(storedEik)});
    const qint64 stored = c.db->scalar(QStringLiteral("SELECT id FROM partners WHERE name = 'Доставчик ЕООД'")).toLongLong();
    UblInvoice inv = bgInvoice();
    inv.seller.name = fileName;
    inv.seller.vatId = fileVat;
    inv.seller.companyId = fileEik;
    const EInvoiceImportResult r = c.import(inv);
    QCOMPARE(r.error, QString());
    const qint64 partner = c.draft(r.id).partnerId;
    QVERIFY(partner != stored);
    QCOMPARE(c.partnerName(partner), newName);
    QCOMPARE(r.note, QStringLiteral("Внимание: съществува контрагент „Доставчик ЕООД“ с други номера. "
                                    "Добавен е нов контрагент „%1“: проверете данните му.")
                         .arg(newName));
    // The next invoice of the same numbers finds the partner made now.
    inv.number = QStringLiteral("0000000124");
    const EInvoiceImportResult again = c.import(inv);
    QCOMPARE(again.error, QString());
    QCOMPARE(c.draft(again.id).partnerId, partner);
    QCOMPARE(again.note, QString());
}

void TestEInvoiceImport::euSuppliers()
{
    {
        Buyer c;
        const EInvoiceImportResult r = c.import(deInvoice(true));
        QCOMPARE(r.error, QString());
        const Document d = c.draft(r.id);
        QCOMPARE(d.typeCode, QStringLiteral("ПР"));
        for (const DocLine &l : d.docLines)
            QCOMPARE(l.vatRate, decimalOf(20 * unit));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT role FROM partners WHERE id = ?"), {d.partnerId}).toString(),
                 QStringLiteral("Доставчик от ЕС"));
        QVERIFY(c.db->scalar(QStringLiteral("SELECT COALESCE(eik, '') FROM partners WHERE id = ?"), {d.partnerId})
                    .toString()
                    .isEmpty());
        // The protocol's own VAT is not the supplier's: the base is compared.
        QVERIFY2(!r.note.contains(QStringLiteral("Сумата по файла")), qPrintable(r.note));
    }
    {
        Buyer c;
        const EInvoiceImportResult r = c.import(deInvoice(false));
        QCOMPARE(r.error, QString());
        const Document d = c.draft(r.id);
        QCOMPARE(d.typeCode, QStringLiteral("ФП"));
        QCOMPARE(d.docLines.size(), 2);
        for (const DocLine &l : d.docLines)
            QCOMPARE(l.vatRate, Decimal{});
        QCOMPARE(d.docLines[1].description, QStringLiteral("ДДС на държавата на доставчика (DE)"));
        QCOMPARE(d.docLines[1].price, decimalOf(19 * unit));
        QVERIFY2(r.note.contains(QStringLiteral("Във фактурата има 19.00 EUR ДДС на DE: записан е като част от "
                                                "разхода, без данъчен кредит."))
                     || r.note.contains(QStringLiteral("Във фактурата има 19,00 EUR ДДС на DE")),
                 qPrintable(r.note));
        QCOMPARE(d.total(), Money{11900});
    }
}

// A buyer registered for VAT only from April: a March invoice is a purchase
// whose VAT is part of the cost, and a reverse-charge one a purchase without
// VAT, never a protocol.
void TestEInvoiceImport::buyerNotYetRegistered()
{
    Buyer c;
    c.db->exec(QStringLiteral("UPDATE company SET vat_registered_on = '2026-04-01'"));
    const QString note = QStringLiteral("Към 05.03.2026 фирмата не е регистрирана по ЗДДС (регистрирана е от "
                                        "01.04.2026): ДДС по фактурата е част от разхода, без данъчен кредит, и тя не "
                                        "влиза в дневника за покупките.");
    const EInvoiceImportResult bg = c.import(bgInvoice());
    QCOMPARE(bg.error, QString());
    QVERIFY2(bg.note.contains(note), qPrintable(bg.note));
    const Document purchase = c.draft(bg.id);
    QCOMPARE(purchase.typeCode, QStringLiteral("ФП"));
    QCOMPARE(describe(purchase.lines), QStringList{"602/401 12000"});
    QCOMPARE(purchase.total(), Money{12000});
    QCOMPARE(c.count(QStringLiteral("vat_entries")), 0);

    const EInvoiceImportResult de = c.import(deInvoice(true));
    QCOMPARE(de.error, QString());
    const Document received = c.draft(de.id);
    QCOMPARE(received.typeCode, QStringLiteral("ФП"));
    QCOMPARE(describe(received.lines), QStringList{"602/401 10000"});
    QCOMPARE(c.count(QStringLiteral("vat_entries")), 0);
}

// Line amounts that the file's quantity and price do not give, and
// document-level allowances.
void TestEInvoiceImport::lineAmounts()
{
    Buyer c;
    UblInvoice inv = bgInvoice();
    inv.lines = {ublLine(QStringLiteral("Винтове"), 3 * unit, 10 * unit, 2999),
                 ublLine(QStringLiteral("  Абонамент \n месец "), 0, 7 * unit, 5000)};
    UblAllowance discount;
    discount.amount = Money{1000};
    discount.vatCategory = QStringLiteral("S");
    discount.vatPercent = decimalOf(20 * unit);
    UblAllowance charge;
    charge.charge = true;
    charge.reason = QStringLiteral("Транспорт");
    charge.amount = Money{500};
    charge.vatCategory = QStringLiteral("S");
    charge.vatPercent = decimalOf(20 * unit);
    inv.allowances = {discount, charge};
    inv.lineExtensionAmount = Money{7999};
    inv.allowanceTotalAmount = Money{1000};
    inv.chargeTotalAmount = Money{500};
    inv.taxExclusiveAmount = Money{7499};
    inv.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(20 * unit), Money{7499}, Money{1500}, QString()}};
    inv.taxAmount = Money{1500};
    inv.taxInclusiveAmount = inv.payableAmount = Money{8999};
    inv.note = QStringLiteral("  Доставка   по договор ");
    inv.dueDate = march5.addDays(10);
    inv.deliveryDate = march5.addDays(-2);
    // The writer names every allowance; a received file may not.
    const QByteArray bytes = writeUbl(inv).replace("<cbc:AllowanceChargeReason>Discount</cbc:AllowanceChargeReason>", "");
    QCOMPARE(readUbl(bytes).invoice.allowances.value(0).reason, QString());
    const EInvoiceImportResult r = EInvoiceService(*c.db, QStringLiteral("Иван")).import(bytes, QStringLiteral("f.xml"));
    QCOMPARE(r.error, QString());
    const Document d = c.draft(r.id);
    QCOMPARE(d.basis, QStringLiteral("Доставка по договор"));
    QCOMPARE(d.dueDate, march5.addDays(10));
    QCOMPARE(d.extras.taxEventDate, march5.addDays(-2));
    QCOMPARE(d.docLines.size(), 4);
    QCOMPARE(d.docLines[0].quantity, decimalOf(3 * unit));
    QCOMPARE(d.docLines[0].price, decimalOf(9996667));
    QCOMPARE(d.docLines[0].discount, Decimal{});
    QCOMPARE(d.docLines[1].quantity, decimalOf(unit));
    QCOMPARE(d.docLines[1].price, decimalOf(50 * unit));
    QCOMPARE(d.docLines[1].unit, QString());
    QCOMPARE(d.docLines[1].description, QStringLiteral("Абонамент месец (%1 × %2)").arg(Decimal{}.toString(), decimalOf(7 * unit).toString()));
    QCOMPARE(d.docLines[2].description, QStringLiteral("Отстъпка"));
    QCOMPARE(d.docLines[2].quantity, decimalOf(-unit));
    QCOMPARE(d.docLines[2].price, decimalOf(10 * unit));
    QCOMPARE(d.docLines[3].description, QStringLiteral("Транспорт"));
    QCOMPARE(d.docLines[3].quantity, decimalOf(unit));
    // 29.99 + 50 − 10 + 5 = 74.99, VAT 15.00: the file's own 89.99.
    QCOMPARE(d.total(), Money{8999});
    QVERIFY2(!r.note.contains(QStringLiteral("Сумата по файла е ")), qPrintable(r.note));
}

// Category AE or K without tax self-charges whoever the seller is: a
// Norwegian service (чл. 82 ал. 2), a Bulgarian supplier under чл. 163а and
// a German service are supplies received under чл. 82 in sales column 14;
// German goods (K) are an intra-Community acquisition in column 13. The
// protocol goes into both ledgers and the supplier is owed the base alone.
void TestEInvoiceImport::reverseCharge_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("vatId");
    QTest::addColumn<QString>("deal");
    QTest::addColumn<QString>("salesRow");
    QTest::newRow("Norwegian service") << "AE" << "NO" << "NO923456783MVA" << "ОН" << "09 | k9 132500 | k10 26500 | k14 132500 | k15 26500";
    QTest::newRow("Bulgarian seller, чл. 163а") << "AE" << "BG" << "BG831234564" << "ОН" << "09 | k9 132500 | k10 26500 | k14 132500 | k15 26500";
    QTest::newRow("German service") << "AE" << "DE" << "DE123456789" << "ОН" << "09 | k9 132500 | k10 26500 | k14 132500 | k15 26500";
    QTest::newRow("German goods") << "K" << "DE" << "DE123456789" << "ВОП" << "09 | k9 132500 | k10 26500 | k13 132500 | k15 26500";
}

void TestEInvoiceImport::reverseCharge()
{
    QFETCH(QString, category);
    QFETCH(QString, country);
    QFETCH(QString, vatId);
    QFETCH(QString, deal);
    QFETCH(QString, salesRow);
    Buyer c;
    const EInvoiceImportResult r = c.import(mixedInvoice(category, 0, country, vatId));
    QCOMPARE(r.error, QString());
    QVERIFY2(!r.note.contains(QStringLiteral("Сумата по файла")), qPrintable(r.note));
    const Document d = c.draft(r.id);
    QCOMPARE(d.typeCode, QStringLiteral("ПР"));
    QCOMPARE(d.docLines.size(), 3);
    for (const DocLine &l : d.docLines) {
        QCOMPARE(l.vatRate, decimalOf(20 * unit));
        QCOMPARE(l.dealCode, deal);
    }
    QCOMPARE(c.post(r.id), QString());
    QCOMPARE(c.rows(3, true), QStringList{salesRow});
    QCOMPARE(c.rows(3, false), QStringList{"09 | k10 132500 | k11 26500"});
    QCOMPARE(c.cell(3, "12"), qint64(132500));
    QCOMPARE(c.cell(3, "22"), qint64(26500));
    QCOMPARE(c.cell(3, "31"), qint64(132500));
    QCOMPARE(c.cell(3, "41"), qint64(26500));
    QCOMPARE(c.cell(3, "30"), qint64(0));
    QCOMPARE(postedBalance(*c.db, QStringLiteral("4531")).cents, qint64(26500));
    QCOMPARE(postedBalance(*c.db, QStringLiteral("4532")).cents, qint64(-26500));
    QCOMPARE(c.owed(), qint64(132500));
}

// A Norwegian adviser's invoice under reverse charge, then its credit note:
// the company corrects the tax it charged itself by a negative protocol in
// the note's month, for both ledgers, from the file or by hand alike.
void TestEInvoiceImport::noteToAReverseChargeProtocol_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("UBL credit note") << true;
    QTest::newRow("by hand") << false;
}

void TestEInvoiceImport::noteToAReverseChargeProtocol()
{
    QFETCH(bool, fromFile);
    Buyer c;
    UblInvoice invoice = mixedInvoice(QStringLiteral("AE"), 0, QStringLiteral("NO"), QStringLiteral("NO923456783MVA"));
    invoice.number = QStringLiteral("NO-4410");
    invoice.issueDate = QDate(2026, 4, 14);
    invoice.seller.name = QStringLiteral("Nordlys Radgivning AS");
    invoice.lines = {ublLine(QStringLiteral("Rådgivning"), 1 * unit, 2400 * unit, 240000, QStringLiteral("AE"), 0)};
    invoice.allowances.clear();
    invoice.taxSubtotals = {UblTaxSubtotal{QStringLiteral("AE"), decimalOf(0), Money{240000}, Money{0}, QString()}};
    invoice.lineExtensionAmount = invoice.taxExclusiveAmount = Money{240000};
    invoice.chargeTotalAmount = Money{};
    invoice.taxAmount = Money{};
    invoice.taxInclusiveAmount = invoice.payableAmount = Money{240000};
    const EInvoiceImportResult protocol = c.import(invoice);
    QCOMPARE(protocol.error, QString());
    QCOMPARE(c.post(protocol.id), QString());
    QCOMPARE(c.cell(4, "12"), qint64(240000));
    QCOMPARE(c.cell(4, "41"), qint64(48000));

    qint64 noteId = 0;
    if (fromFile) {
        UblInvoice note = invoice;
        note.number = QStringLiteral("NO-4410-1");
        note.issueDate = QDate(2026, 5, 12);
        note.creditNote = true;
        note.typeCode = QStringLiteral("381");
        note.billingReference = QStringLiteral("NO-4410");
        note.lines = {ublLine(QStringLiteral("Rådgivning"), 1 * unit, 600 * unit, 60000, QStringLiteral("AE"), 0)};
        note.taxSubtotals = {UblTaxSubtotal{QStringLiteral("AE"), decimalOf(0), Money{60000}, Money{0}, QString()}};
        note.lineExtensionAmount = note.taxExclusiveAmount = Money{60000};
        note.taxInclusiveAmount = note.payableAmount = Money{60000};
        const EInvoiceImportResult r = c.import(note);
        QCOMPARE(r.error, QString());
        noteId = r.id;
    } else {
        DocLine line;
        line.description = QStringLiteral("Намаление на хонорара");
        line.price = Decimal{600 * unit};
        const IdResult r = c.service().supplierNoteLines(true, protocol.id, QStringLiteral("NO-4410-1"),
                                                         QDate(2026, 5, 12), {line}, QStringLiteral("Намаление"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        noteId = r.id;
        // The same note twice is refused.
        QCOMPARE(c.service()
                     .supplierNoteLines(true, protocol.id, QStringLiteral("NO-4410-1"), QDate(2026, 5, 12), {line},
                                        QStringLiteral("Намаление"))
                     .error,
                 QStringLiteral("Вече има известие с този номер от същия доставчик."));
    }
    const Document corrected = c.draft(noteId);
    QCOMPARE(corrected.typeCode, QStringLiteral("ПР"));
    QVERIFY(corrected.posted);
    QCOMPARE(c.rows(5, true), QStringList{"09 | k9 -60000 | k10 -12000 | k14 -60000 | k15 -12000"});
    QCOMPARE(c.rows(5, false), QStringList{"09 | k10 -60000 | k11 -12000"});
    QCOMPARE(c.cell(5, "12"), qint64(-60000));
    QCOMPARE(c.cell(5, "31"), qint64(-60000));
    QCOMPARE(c.cell(5, "22"), qint64(-12000));
    QCOMPARE(c.cell(5, "41"), qint64(-12000));
    QCOMPARE(c.owed(), qint64(180000));
    const std::optional<OpenItem> item = SettlementService(*c.db).item(QStringLiteral("doc:%1").arg(protocol.id));
    QVERIFY(item);
    QCOMPARE(item->amount, Money{180000});
    QVERIFY(!SettlementService(*c.db).item(QStringLiteral("doc:%1").arg(noteId)));
    // A note to the correcting protocol names the protocol to use.
    QCOMPARE(c.service().supplierNoteLines(true, noteId, QStringLiteral("NO-4410-2"), QDate(2026, 5, 20),
                                           corrected.docLines, QStringLiteral("Намаление")).error,
             QStringLiteral("%1 е корекция на %2. Въведете известието към %2.")
                 .arg(corrected.reference(), c.draft(protocol.id).reference()));
}

// A hotel abroad charges its own country's VAT: the supply is outside the
// act, so the import proposes the deal that keeps it out of both ledgers and
// the return; the German VAT is part of the cost. The user picks the same
// deal for an invoice entered by hand, and the default of a purchase
// without VAT stays the deal of column 9.
void TestEInvoiceImport::outsideScope()
{
    Buyer c;
    UblInvoice hotel = bgInvoice(QStringLiteral("H-2026-118"));
    hotel.issueDate = QDate(2026, 4, 18);
    hotel.seller.name = QStringLiteral("Hotel München GmbH");
    hotel.seller.vatId = QStringLiteral("DE811234567");
    hotel.seller.companyId.clear();
    hotel.seller.country = QStringLiteral("DE");
    hotel.lines = {ublLine(QStringLiteral("Übernachtung"), 2 * unit, 100 * unit, 20000, QStringLiteral("S"), 7),
                   ublLine(QStringLiteral("Frühstück"), 2 * unit, 20 * unit, 4000, QStringLiteral("S"), 19)};
    hotel.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(7 * unit), Money{20000}, Money{1400}, QString()},
                          UblTaxSubtotal{QStringLiteral("S"), decimalOf(19 * unit), Money{4000}, Money{760}, QString()}};
    hotel.lineExtensionAmount = hotel.taxExclusiveAmount = Money{24000};
    hotel.taxAmount = Money{2160};
    hotel.taxInclusiveAmount = hotel.payableAmount = Money{26160};
    const EInvoiceImportResult r = c.import(hotel);
    QCOMPARE(r.error, QString());
    QVERIFY2(r.note.contains(QStringLiteral("Видът сделка е „Покупка извън обхвата на ЗДДС“ и фактурата не влиза в "
                                            "дневника за покупките")),
             qPrintable(r.note));
    const Document d = c.draft(r.id);
    QCOMPARE(d.typeCode, QStringLiteral("ФП"));
    QCOMPARE(d.total(), Money{26160});
    for (const DocLine &l : d.docLines)
        QCOMPARE(l.dealCode, QStringLiteral("ИЗВ"));
    QCOMPARE(c.post(r.id), QString());

    // The second night's invoice, entered by hand with the deal picked.
    DocumentInput byHand;
    byHand.typeCode = QStringLiteral("ФП");
    byHand.date = QDate(2026, 4, 20);
    byHand.number = QStringLiteral("H-2026-131");
    byHand.partnerId = d.partnerId;
    byHand.basis = QStringLiteral("Нощувка в Мюнхен");
    byHand.dealCode = QStringLiteral("ИЗВ");
    byHand.posting.account = QStringLiteral("602");
    byHand.posting.base = Money{26160};
    byHand.posting.vatRate = Decimal{};
    const IdResult manual = c.service().save(byHand, true);
    QCOMPARE(manual.error, QString());

    QCOMPARE(c.rows(4, false), QStringList());
    QCOMPARE(c.cell(4, "30"), qint64(0));
    QCOMPARE(c.cell(4, "31"), qint64(0));
    QCOMPARE(c.owed(), qint64(52320));
    QCOMPARE(postedBalance(*c.db, QStringLiteral("602")).cents, qint64(52320));

    QStringList buy;
    for (const VatDeal &deal : VatService(*c.db).deals(QStringLiteral("buy"), true))
        buy << deal.code;
    QVERIFY2(buy.contains(QStringLiteral("ИЗВ")), qPrintable(buy.join(QLatin1Char(' '))));
    QCOMPARE(VatService::defaultDeal(QStringLiteral("buy"), 0, false, QStringLiteral("CN")), QStringLiteral("БДК"));
}

// A Bulgarian supplier's USD invoice of 13.03 for a delivery of 02.03:
// the base is converted at the rate of the tax event, 1,08, not of the
// issue date, 1,10; its euro VAT is the invoice's 245,37 and the supplier is
// owed 1 590,00 USD.
void TestEInvoiceImport::currencyRate()
{
    Buyer c;
    c.db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES "
                              "('2026-03-02', 'USD', 1080000), ('2026-03-10', 'USD', 1100000)"));
    UblInvoice inv = mixedInvoice(QStringLiteral("S"), 20, QStringLiteral("BG"), QStringLiteral("BG831234564"));
    inv.issueDate = QDate(2026, 3, 13);
    inv.deliveryDate = QDate(2026, 3, 2);
    inv.currency = QStringLiteral("USD");
    inv.taxCurrency = QStringLiteral("EUR");
    inv.taxAmountInTaxCurrency = Money{24537};
    const EInvoiceImportResult r = c.import(inv);
    QCOMPARE(r.error, QString());
    QVERIFY2(r.note.contains(QStringLiteral("Курс 1.08 USD за 1 EUR от 02.03.2026"))
                 || r.note.contains(QStringLiteral("USD за 1 EUR от 02.03.2026")),
             qPrintable(r.note));
    const Document d = c.draft(r.id);
    QCOMPARE(d.extras.fxRate, decimalOf(1080000));
    QCOMPARE(d.extras.taxEventDate, QDate(2026, 3, 2));
    QCOMPARE(d.fxTotal(), Money{159000});
    QCOMPARE(d.vatBase.value_or(Money{}), Money{122685});
    QCOMPARE(d.vatAmount.value_or(Money{}), Money{24537});
    QCOMPARE(c.post(r.id), QString());
    QCOMPARE(c.rows(3, false), QStringList{"01 | k10 122685 | k11 24537"});
    QCOMPARE(c.cell(3, "41"), qint64(24537));

    // A supplier who states 245,40 EUR of VAT: that is the credit, the base
    // stays the converted one and the supplier is still owed 1 590,00 USD.
    inv.number = QStringLiteral("0000000402");
    inv.taxAmountInTaxCurrency = Money{24540};
    const EInvoiceImportResult stated = c.import(inv);
    QCOMPARE(stated.error, QString());
    const Document s = c.draft(stated.id);
    QCOMPARE(s.extras.statedVat, Money{24540});
    QCOMPARE(s.vatBase.value_or(Money{}), Money{122685});
    QCOMPARE(s.vatAmount.value_or(Money{}), Money{24540});
    QCOMPARE(s.fxTotal(), Money{159000});
    QVERIFY2(!stated.note.contains(QStringLiteral("ДДС по фактурата е")), qPrintable(stated.note));
    QCOMPARE(c.post(stated.id), QString());
    QCOMPARE(c.rows(3, false), (QStringList{"01 | k10 122685 | k11 24537", "01 | k10 122685 | k11 24540"}));
    QCOMPARE(postedBalance(*c.db, QStringLiteral("4531")).cents, qint64(24537 + 24540));
}

// A TaxCurrencyCode equal to the document's currency is one VAT amount,
// the document's: the German seller's 25 % stays in the cost and the
// supplier is owed 250,00.
void TestEInvoiceImport::sameTaxCurrency()
{
    Buyer c;
    UblInvoice inv = deInvoice(false);
    inv.lines = {ublLine(QStringLiteral("Teile"), 1 * unit, 200 * unit, 20000, QStringLiteral("S"), 25)};
    inv.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(25 * unit), Money{20000}, Money{5000}, QString()}};
    inv.lineExtensionAmount = inv.taxExclusiveAmount = Money{20000};
    inv.taxAmount = Money{5000};
    inv.taxInclusiveAmount = inv.payableAmount = Money{25000};
    QByteArray bytes = writeUbl(inv);
    QCOMPARE(bytes.count("</cbc:DocumentCurrencyCode>"), 1);
    bytes.replace("</cbc:DocumentCurrencyCode>", "</cbc:DocumentCurrencyCode><cbc:TaxCurrencyCode>EUR</cbc:TaxCurrencyCode>");
    QCOMPARE(readUbl(bytes).invoice.taxCurrency, QStringLiteral("EUR"));
    const EInvoiceImportResult r = EInvoiceService(*c.db, QStringLiteral("Иван")).import(bytes, QStringLiteral("f.xml"));
    QCOMPARE(r.error, QString());
    QVERIFY2(!r.note.contains(QStringLiteral("Сумата по файла")), qPrintable(r.note));
    const Document d = c.draft(r.id);
    QCOMPARE(d.docLines.size(), 2);
    QCOMPARE(d.docLines[1].price, decimalOf(50 * unit));
    QCOMPARE(d.total(), Money{25000});
    QCOMPARE(c.post(r.id), QString());
    QCOMPARE(c.owed(), qint64(25000));
}

// A document-level charge written "1", as xs:boolean allows, is a charge:
// 1 325,00 + 265,00 = 1 590,00, and the credit is 265,00.
void TestEInvoiceImport::chargeIndicatorOne()
{
    Buyer c;
    const UblInvoice inv = mixedInvoice(QStringLiteral("S"), 20, QStringLiteral("BG"), QStringLiteral("BG831234564"));
    QByteArray bytes = writeUbl(inv);
    QCOMPARE(bytes.count("<cbc:ChargeIndicator>true</cbc:ChargeIndicator>"), 1);
    bytes.replace("<cbc:ChargeIndicator>true</cbc:ChargeIndicator>", "<cbc:ChargeIndicator>1</cbc:ChargeIndicator>");
    const EInvoiceImportResult r = EInvoiceService(*c.db, QStringLiteral("Иван")).import(bytes, QStringLiteral("f.xml"));
    QCOMPARE(r.error, QString());
    const Document d = c.draft(r.id);
    QCOMPARE(d.vatBase.value_or(Money{}), Money{132500});
    QCOMPARE(d.total(), Money{159000});
    QVERIFY2(!r.note.contains(QStringLiteral("Сумата по файла")), qPrintable(r.note));
    QCOMPARE(c.post(r.id), QString());
    QCOMPARE(c.rows(3, false), QStringList{"01 | k10 132500 | k11 26500"});

    // Any other mark is refused by its element's name, and nothing is kept.
    bytes.replace("<cbc:ChargeIndicator>1</cbc:ChargeIndicator>", "<cbc:ChargeIndicator>yes</cbc:ChargeIndicator>");
    const QString before = c.snapshot();
    const EInvoiceImportResult refused = EInvoiceService(*c.db, QStringLiteral("Иван")).import(bytes, QStringLiteral("g.xml"));
    QVERIFY2(refused.error.contains(QStringLiteral("ChargeIndicator")), qPrintable(refused.error));
    QCOMPARE(c.snapshot(), before);
}

// A new Bulgarian supplier keeps its valid EIK when the file's IBAN fails
// its check: only the IBAN is left out, and the note names it.
void TestEInvoiceImport::keptIdentifiers()
{
    Buyer c;
    UblInvoice inv = bgInvoice();
    inv.seller.vatId = QStringLiteral("BG831234564");
    inv.seller.companyId = QStringLiteral("831234564");
    inv.seller.email = QStringLiteral("office@dostavchik.bg");
    inv.paymentMeansCode = QStringLiteral("30");
    inv.payeeIban = QStringLiteral("BG80BNBG96611020345679");
    const EInvoiceImportResult r = c.import(inv);
    QCOMPARE(r.error, QString());
    QVERIFY2(r.note.contains(QStringLiteral("IBAN BG80BNBG96611020345679 от файла е невалиден и не е записан при "
                                            "контрагента.")),
             qPrintable(r.note));
    QSqlQuery p = c.db->exec(QStringLiteral("SELECT eik, COALESCE(iban, ''), COALESCE(email, '') FROM partners WHERE id = ?"),
                             {c.draft(r.id).partnerId});
    QVERIFY(p.next());
    QCOMPARE(p.value(0).toString(), QStringLiteral("831234564"));
    QCOMPARE(p.value(1).toString(), QString());
    QCOMPARE(p.value(2).toString(), QStringLiteral("office@dostavchik.bg"));
}

// A supplier registered for VAT in another country than its address is
// taken in with the country of its VAT number, the address as written and
// a note; the draft carries the file's total.
void TestEInvoiceImport::otherVatCountry_data()
{
    QTest::addColumn<QString>("vatId");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("country");
    QTest::newRow("Norwegian number, British address") << "NO923456783MVA" << "GB" << "NO";
    QTest::newRow("Swedish number, Norwegian address") << "SE556677889901" << "NO" << "SE";
    QTest::newRow("Greek number") << "EL094259216" << "CY" << "GR";
}

void TestEInvoiceImport::otherVatCountry()
{
    QFETCH(QString, vatId);
    QFETCH(QString, address);
    QFETCH(QString, country);
    Buyer c;
    UblInvoice inv = deInvoice(false);
    inv.seller.name = QStringLiteral("Nordic Supply AS");
    inv.seller.vatId = vatId;
    inv.seller.country = address;
    inv.seller.city = QStringLiteral("London");
    inv.seller.street = QStringLiteral("1 King Street");
    const EInvoiceImportResult r = c.import(inv);
    QCOMPARE(r.error, QString());
    QVERIFY2(r.note.contains(QStringLiteral("ИН по ДДС %1 е от %2, а адресът на доставчика е в %3: контрагентът е "
                                            "записан с държава %2.")
                                 .arg(vatId, country, address)),
             qPrintable(r.note));
    const Document d = c.draft(r.id);
    QCOMPARE(d.total(), inv.taxInclusiveAmount);
    QSqlQuery p = c.db->exec(QStringLiteral("SELECT vat_number, country, city, address FROM partners WHERE id = ?"),
                             {d.partnerId});
    QVERIFY(p.next());
    QCOMPARE(p.value(0).toString(), vatId);
    QCOMPARE(p.value(1).toString(), country);
    QCOMPARE(p.value(2).toString(), QStringLiteral("London"));
    QCOMPARE(p.value(3).toString(), QStringLiteral("1 King Street"));
}

// The supplier is owed the file's payable: a NOK invoice of 2 400,37 with
// 1 000,00 paid before and a rounding of 0,63 asks 1 401,00 NOK, and a euro
// invoice of 3 000,00 with 500,00 paid asks 2 500,00. The invoices keep
// their whole amounts in the accounts and the ledger.
void TestEInvoiceImport::prepaidAndRounding()
{
    Buyer c;
    c.db->exec(QStringLiteral("INSERT OR IGNORE INTO currencies (code, name) VALUES ('NOK', 'Норвежка крона')"));
    c.db->exec(QStringLiteral("UPDATE currencies SET active = 1 WHERE code = 'NOK'"));
    c.db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES ('2026-03-02', 'NOK', 11500000)"));
    UblInvoice nok = bgInvoice(QStringLiteral("NO-2026-9"));
    nok.seller.name = QStringLiteral("Nordic Consult AS");
    nok.seller.vatId = QStringLiteral("NO923456783MVA");
    nok.seller.companyId.clear();
    nok.seller.country = QStringLiteral("NO");
    nok.currency = QStringLiteral("NOK");
    nok.lines = {ublLine(QStringLiteral("Rådgivning"), 1 * unit, 192030 * 10000, 192030, QStringLiteral("S"), 25)};
    nok.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(25 * unit), Money{192030}, Money{48007}, QString()}};
    nok.lineExtensionAmount = nok.taxExclusiveAmount = Money{192030};
    nok.taxAmount = Money{48007};
    nok.taxInclusiveAmount = Money{240037};
    nok.prepaidAmount = Money{100000};
    nok.payableRoundingAmount = Money{63};
    nok.payableAmount = Money{140100};
    const QByteArray bytes = writeUbl(nok);
    QVERIFY(bytes.contains("<cbc:PayableRoundingAmount currencyID=\"NOK\">0.63</cbc:PayableRoundingAmount>"));
    QCOMPARE(readUbl(bytes).invoice.payableRoundingAmount, Money{63});
    const EInvoiceImportResult r = c.import(nok);
    QCOMPARE(r.error, QString());
    QVERIFY2(!r.note.contains(QStringLiteral("Сумата по файла")), qPrintable(r.note));
    QVERIFY2(r.note.contains(QStringLiteral("По файла вече са платени %1 NOK: на доставчика се дължат %2 NOK.")
                                 .arg(Money{100000}.toString(), Money{140100}.toString())),
             qPrintable(r.note));
    const Document d = c.draft(r.id);
    QCOMPARE(d.fxTotal(), Money{240100});
    QCOMPARE(d.docLines.constLast().description, QStringLiteral("Закръгляване на сумата за плащане"));
    QCOMPARE(d.extras.fxPrepaid, Money{100000});
    QCOMPARE(c.post(r.id), QString());
    const std::optional<OpenItem> owedNok = SettlementService(*c.db).item(QStringLiteral("doc:%1").arg(r.id));
    QVERIFY(owedNok);
    QCOMPARE(owedNok->currency, QStringLiteral("NOK"));
    QCOMPARE(owedNok->fxAmount, Money{140100});
    QCOMPARE(c.rows(3, false), QStringList());

    UblInvoice eur = bgInvoice(QStringLiteral("0000000900"));
    eur.lines = {ublLine(QStringLiteral("Машина"), 1 * unit, 2500 * unit, 250000)};
    eur.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(20 * unit), Money{250000}, Money{50000}, QString()}};
    eur.lineExtensionAmount = eur.taxExclusiveAmount = Money{250000};
    eur.taxAmount = Money{50000};
    eur.taxInclusiveAmount = Money{300000};
    eur.prepaidAmount = Money{50000};
    eur.payableAmount = Money{250000};
    const EInvoiceImportResult e = c.import(eur);
    QCOMPARE(e.error, QString());
    QCOMPARE(c.post(e.id), QString());
    const std::optional<OpenItem> owedEur = SettlementService(*c.db).item(QStringLiteral("doc:%1").arg(e.id));
    QVERIFY(owedEur);
    QCOMPARE(owedEur->amount, Money{250000});
    QCOMPARE(c.draft(e.id).total(), Money{300000});
    QCOMPARE(c.rows(3, false), QStringList{"01 | k10 250000 | k11 50000"});
}

void TestEInvoiceImport::refusalsKeepNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    UblInvoice credit = bgInvoice(QStringLiteral("0000000105"));
    credit.creditNote = true;
    credit.typeCode = QStringLiteral("381");
    credit.billingReference = QStringLiteral("0000000100");
    QTest::newRow("credit note of an invoice not entered")
        << writeUbl(credit)
        << "Кредитното известие 0000000105 е от доставчика „Доставчик ЕООД“. Сред осчетоводените фактури за покупка "
           "от „Доставчик ЕООД“ няма фактура 0000000100. Осчетоводете фактурата и внесете файла отново.";
    credit.billingReference.clear();
    QTest::newRow("credit note without its invoice")
        << writeUbl(credit)
        << "Кредитното известие 0000000105 е от доставчика „Доставчик ЕООД“. Във файла не е посочена фактурата, към "
           "която е. Въведете го от фактурата за покупка („Покупки › Известие от доставчика“).";
    UblInvoice usd = bgInvoice();
    usd.currency = QStringLiteral("USD");
    QTest::newRow("no rate") << writeUbl(usd)
                             << "Фактурата е в USD, а няма курс към 05.03.2026. Изтеглете курсовете или въведете курса и внесете файла отново.";
    UblInvoice nameless = bgInvoice();
    nameless.seller = UblParty();
    QTest::newRow("seller without anything")
        << writeUbl(nameless) << "Доставчикът „“ не е в контрагентите и не може да бъде добавен: Въведете наименование "
                                 "на контрагента. Добавете го и внесете файла отново.";
    UblInvoice huge = bgInvoice();
    huge.lines = {ublLine(QStringLiteral("Много"), 1, 9000000000000 * unit, 900000000000000000)};
    QTest::newRow("amount beyond range") << writeUbl(huge) << "*";
    // Mend: an entity of 4 000 letters used 3 000 times in an embedded file
    // once grew inside the XML reader to 12 MB; 300 000 uses to gigabytes.
    QByteArray expanding = writeUbl(bgInvoice());
    expanding.insert(expanding.indexOf("?>") + 2,
                     "\n<!DOCTYPE Invoice [<!ENTITY a \"" + QByteArray(4000, 'A') + "\">]>");
    QByteArray uses;
    for (int n = 0; n < 3000; ++n)
        uses += "&a;";
    expanding.insert(expanding.indexOf("<cac:AccountingSupplierParty>"),
                     "<cac:AdditionalDocumentReference><cbc:ID>Scan</cbc:ID><cac:Attachment>"
                     "<cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\" filename=\"a.pdf\">"
                         + uses + "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>");
    QTest::newRow("entities declared in a DTD") << expanding << "Файлът съдържа DTD и не е внесен.";
    QByteArray declaring = writeUbl(bgInvoice());
    declaring.insert(declaring.indexOf("?>") + 2, "\n<!DOCTYPE Invoice>");
    QTest::newRow("a DTD declaring nothing") << declaring << "Файлът съдържа DTD и не е внесен.";
    QTest::newRow("not UBL") << QByteArray("<Order><ID>1</ID></Order>") << "*";
    QTest::newRow("broken XML") << QByteArray("<Invoice><ID>1</") << "*";
}

// Every refusal leaves the company as it was, a supplier added on the way too.
void TestEInvoiceImport::refusalsKeepNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    Buyer c;
    const QString before = c.snapshot();
    const EInvoiceImportResult r = EInvoiceService(*c.db, QStringLiteral("Иван")).import(bytes, QStringLiteral("x.xml"));
    if (error == QLatin1String("*"))
        QVERIFY(!r.error.isEmpty());
    else
        QCOMPARE(r.error, error);
    QCOMPARE(r.id, qint64(0));
    QCOMPARE(r.note, QString());
    QCOMPARE(c.snapshot(), before);
}

void TestEInvoiceImport::notes()
{
    Buyer c;
    c.db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES ('2026-03-02', 'USD', 1085000)"));
    c.db->exec(QStringLiteral("INSERT OR IGNORE INTO partners (name, vat_number, country) VALUES ('Доставчик ЕООД', 'BG123456786', 'BG')"));
    UblInvoice inv = bgInvoice();
    inv.buyer.name = QStringLiteral("Друга ООД");
    inv.buyer.vatId = QStringLiteral("BG999999999");
    inv.prepaidAmount = Money{5000};
    const EInvoiceImportResult r = c.import(inv);
    QCOMPARE(r.error, QString());
    QVERIFY2(r.note.contains(QStringLiteral("Получателят във файла е Друга ООД (BG999999999), а не тази фирма.")),
             qPrintable(r.note));
    QVERIFY2(r.note.contains(QStringLiteral("По файла вече са платени ")), qPrintable(r.note));

    // The company's number without its prefix in the file is this company.
    inv = bgInvoice(QStringLiteral("125"));
    inv.buyer.vatId = QStringLiteral("131234567");
    QCOMPARE(c.import(inv).note, QString());

    inv = bgInvoice(QStringLiteral("126"));
    inv.currency = QStringLiteral("USD");
    const EInvoiceImportResult usd = c.import(inv);
    if (usd.error.isEmpty()) {
        QVERIFY2(usd.note.startsWith(QStringLiteral("Курс 1.085 USD за 1 EUR от 02.03.2026"))
                     || usd.note.contains(QStringLiteral("USD за 1 EUR от 02.03.2026")),
                 qPrintable(usd.note));
        const Document d = c.draft(usd.id);
        QCOMPARE(d.extras.currency, QStringLiteral("USD"));
        QCOMPARE(d.extras.fxRate, decimalOf(1085000));
        QCOMPARE(d.fxTotal(), Money{12000});
    } else {
        // A currency the company has not made active is the document service's refusal.
        QVERIFY2(!usd.error.contains(QStringLiteral("няма курс")), qPrintable(usd.error));
    }
}

// The same supplier's number twice is the document service's refusal while
// the company checks duplicates; a reverse-charge protocol is numbered apart.
void TestEInvoiceImport::duplicate()
{
    Buyer c;
    QCOMPARE(c.import(bgInvoice()).error, QString());
    const QString before = c.snapshot();
    QCOMPARE(c.import(bgInvoice()).error, QStringLiteral("Вече има фактура с този номер от същия доставчик."));
    QCOMPARE(c.snapshot(), before);
    QCOMPARE(c.import(deInvoice(true)).error, QString());
    QCOMPARE(c.import(deInvoice(true)).error, QString());
}

// A supplier's UBL credit note is posted against the purchase invoice its
// billing reference names: the row 03 under the note's number and date in
// the note's month, never more than the invoice has left.
void TestEInvoiceImport::suppliersCreditNote()
{
    Buyer c;
    const EInvoiceImportResult bought = c.import(bgInvoice(QStringLiteral("0000000100")));
    QCOMPARE(bought.error, QString());
    QVERIFY(!bought.posted);
    QVERIFY(c.service().post(bought.id).ok());

    UblInvoice credit = bgInvoice(QStringLiteral("0000000105"));
    credit.creditNote = true;
    credit.typeCode = QStringLiteral("381");
    credit.issueDate = QDate(2026, 4, 20);
    credit.billingReference = QStringLiteral("0000000100");
    credit.lines = {ublLine(QStringLiteral("Отстъпка"), 1 * unit, 50 * unit, 5000)};
    credit.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(20 * unit), Money{5000}, Money{1000}, QString()}};
    credit.lineExtensionAmount = credit.taxExclusiveAmount = Money{5000};
    credit.taxAmount = Money{1000};
    credit.taxInclusiveAmount = credit.payableAmount = Money{6000};
    const EInvoiceImportResult r = c.import(credit, QStringLiteral("ki.xml"));
    QCOMPARE(r.error, QString());
    QCOMPARE(r.note, QString());
    QVERIFY(r.posted);
    const Document note = c.draft(r.id);
    QCOMPARE(note.typeCode, QStringLiteral("КИП"));
    QCOMPARE(note.number, QStringLiteral("0000000105"));
    QVERIFY(note.posted);
    QCOMPARE(note.extras.relatedDocId, bought.id);
    QCOMPARE(describe(note.lines), (QStringList{"602/401 -5000", "4531/401 -1000"}));
    QCOMPARE(c.count(QStringLiteral("attachment_links")), 2);

    const VatService::Month april = VatService(*c.db).month(2026, 4);
    QCOMPARE(april.purchases.rows.size(), 1);
    QCOMPARE(april.purchases.rows.at(0).docCode, QStringLiteral("03"));
    QCOMPARE(april.purchases.rows.at(0).number, QStringLiteral("0000000105"));
    QCOMPARE(april.purchases.rows.at(0).date, QDate(2026, 4, 20));
    QCOMPARE(april.purchases.rows.at(0).columns, (QMap<int, Money>{{10, Money{-5000}}, {11, Money{-1000}}}));
    QCOMPARE(april.vatReturn.cells.value(QStringLiteral("41")), Money{-1000});
    QCOMPARE(VatService(*c.db).month(2026, 3).vatReturn.cells.value(QStringLiteral("41")), Money{2000});

    // What is left of the invoice bounds the next note, and a refusal keeps nothing.
    credit.number = QStringLiteral("0000000106");
    credit.lines = {ublLine(QStringLiteral("Отстъпка"), 1 * unit, 60 * unit, 6000)};
    credit.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(20 * unit), Money{6000}, Money{1200}, QString()}};
    credit.lineExtensionAmount = credit.taxExclusiveAmount = Money{6000};
    credit.taxAmount = Money{1200};
    credit.taxInclusiveAmount = credit.payableAmount = Money{7200};
    const QString before = c.snapshot();
    QCOMPARE(c.import(credit).error, QStringLiteral("Известието е за %1 EUR, а от фактурата остават %2 EUR.")
                                         .arg(Money{7200}.toString(), Money{6000}.toString()));
    QCOMPARE(c.snapshot(), before);
}

// The files embedded in the XML are attached one by one beside it; one that
// is no base64 is named in the note and stays in the XML.
void TestEInvoiceImport::embeddedFiles()
{
    Buyer c;
    QByteArray bytes = writeUbl(bgInvoice());
    const QByteArray references =
        "<cac:AdditionalDocumentReference><cbc:ID>Timesheet-1</cbc:ID><cac:Attachment>"
        "<cbc:EmbeddedDocumentBinaryObject mimeCode=\"text/csv\" filename=\"../hours.csv\">"
        + QByteArray("ден;часове\n01.03;8\n").toBase64().insert(8, "\n  ")
        + "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>"
          "<cac:AdditionalDocumentReference><cbc:ID>Scan</cbc:ID><cac:Attachment>"
          "<cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\">%%%не е base64"
          "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>";
    const qsizetype at = bytes.indexOf("<cac:AccountingSupplierParty>");
    QVERIFY(at > 0);
    bytes.insert(at, references);
    const UblReadResult read = readUbl(bytes);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.invoice.embeddedFiles.size(), 2);
    QCOMPARE(read.invoice.number, QStringLiteral("0000000123"));

    const EInvoiceImportResult r = EInvoiceService(*c.db, QStringLiteral("Иван")).import(bytes, QStringLiteral("f.xml"));
    QCOMPARE(r.error, QString());
    QCOMPARE(r.note, QStringLiteral("Добавен е нов контрагент „Доставчик ЕООД“: проверете данните му. Приложението "
                                    "„Scan“ от файла не е прикачено отделно: Съдържанието му не може да бъде "
                                    "прочетено. То остава в прикачения XML."));
    QSqlQuery q = c.db->exec(QStringLiteral("SELECT a.file_name, a.size FROM attachments a JOIN attachment_links l ON "
                                            "l.attachment_id = a.id WHERE l.entity = 'document' AND l.entity_id = ? "
                                            "ORDER BY a.id"),
                             {r.id});
    QStringList files;
    while (q.next())
        files << QStringLiteral("%1 %2").arg(q.value(0).toString()).arg(q.value(1).toLongLong());
    QCOMPARE(files, (QStringList{QStringLiteral("f.xml %1").arg(bytes.size()),
                                 QStringLiteral("hours.csv %1").arg(QByteArray("ден;часове\n01.03;8\n").size())}));
}

// Mend: an invoice carrying 52 files attaches the first 50 and names the
// rest, which stay in the XML; with the texts left for a reading beside the
// window the import reads none of them and hands them over.
void TestEInvoiceImport::manyEmbeddedFilesWaitForTheirText()
{
    Buyer c;
    QByteArray bytes = writeUbl(bgInvoice());
    QByteArray references;
    for (int n = 1; n <= 52; ++n)
        references += "<cac:AdditionalDocumentReference><cbc:ID>Doc-" + QByteArray::number(n)
                      + "</cbc:ID><cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"text/plain\" "
                        "filename=\"file" + QByteArray::number(n) + ".txt\">"
                      + ("ключова дума " + QByteArray::number(n)).toBase64()
                      + "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>";
    bytes.insert(bytes.indexOf("<cac:AccountingSupplierParty>"), references);
    const EInvoiceImportResult r =
        EInvoiceService(*c.db, QStringLiteral("Иван")).import(bytes, QStringLiteral("f.xml"), true);
    QCOMPARE(r.error, QString());
    QVERIFY2(r.note.contains(QStringLiteral("Файлът носи 52 приложения; отделно са прикачени първите 50, а "
                                            "„file51.txt“, „file52.txt“ остават в прикачения XML.")),
             qPrintable(r.note));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM attachment_links WHERE entity = 'document' "
                                         "AND entity_id = ?"),
                          {r.id})
                 .toInt(),
             51);
    QCOMPARE(r.textsToRead.size(), 51);
    QCOMPARE(r.textsToRead.constFirst().second, QStringLiteral("f.xml"));
    QCOMPARE(r.textsToRead.constLast().second, QStringLiteral("file50.txt"));
    // Nothing of their text is read yet.
    const AttachmentService attachments(*c.db, access::System);
    QCOMPARE(attachments.list(QString(), 0, QString(), false).size(), 51);
    QVERIFY(attachments.list(QString(), 0, QStringLiteral("ключова"), false).isEmpty());
}

// Mend: the texts of one import share one budget. An invoice of five
// embedded files of a million letters each, behind the XML's own 2 097 152,
// keeps the text of the first two; the other three are attached without
// text, named in the note, and found by their names alone.
void TestEInvoiceImport::oneImportReadsTextWithinOneBudget()
{
    Buyer c;
    QByteArray bytes = writeUbl(bgInvoice());
    QByteArray references;
    for (int n = 1; n <= 5; ++n) {
        QByteArray text = "keyword" + QByteArray::number(n) + " ";
        while (text.size() < 1000000)
            text += "filler" + QByteArray::number(text.size() % 97) + " ";
        references += "<cac:AdditionalDocumentReference><cbc:ID>Doc-" + QByteArray::number(n)
                      + "</cbc:ID><cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"text/plain\" "
                        "filename=\"file" + QByteArray::number(n) + ".txt\">"
                      + text.left(1000000).toBase64()
                      + "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>";
    }
    bytes.insert(bytes.indexOf("<cac:AccountingSupplierParty>"), references);
    const EInvoiceImportResult r = EInvoiceService(*c.db, QStringLiteral("Иван")).import(bytes, QStringLiteral("f.xml"));
    QCOMPARE(r.error, QString());
    QVERIFY2(r.note.contains(QStringLiteral("Текстът на „file3.txt“, „file4.txt“, „file5.txt“ не е прочетен за търсене: "
                                            "файлът носи повече текст, отколкото един внос чете.")),
             qPrintable(r.note));
    const AttachmentService attachments(*c.db, access::System);
    QCOMPARE(attachments.list(QString(), 0, QString(), false).size(), 6);
    QCOMPARE(attachments.list(QString(), 0, QStringLiteral("keyword1"), false).size(), 1);
    QCOMPARE(attachments.list(QString(), 0, QStringLiteral("keyword2"), false).size(), 1);
    QVERIFY(attachments.list(QString(), 0, QStringLiteral("keyword5"), false).isEmpty());
    QCOMPARE(attachments.list(QString(), 0, QStringLiteral("file5"), false).size(), 1);
    const qint64 kept = c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM attachments")).toLongLong();
    QCOMPARE(kept, 6);
}

// An invoice below zero is the supplier's credit note to the invoice it
// names: −7 × 40,00 and 3 × 50,00 with a charge of −2,50 at 20 % take
// 132,50 + 26,50 off invoice 0000000300 in July.
void TestEInvoiceImport::negativeCorrectingInvoice()
{
    Buyer c;
    UblInvoice first = bgInvoice(QStringLiteral("0000000300"));
    first.issueDate = QDate(2026, 7, 3);
    first.lines = {ublLine(QStringLiteral("Стоки"), 10 * unit, 40 * unit, 40000)};
    first.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(20 * unit), Money{40000}, Money{8000}, QString()}};
    first.lineExtensionAmount = first.taxExclusiveAmount = Money{40000};
    first.taxAmount = Money{8000};
    first.taxInclusiveAmount = first.payableAmount = Money{48000};
    const EInvoiceImportResult bought = c.import(first);
    QCOMPARE(bought.error, QString());
    QVERIFY(c.service().post(bought.id).ok());

    UblInvoice fix = bgInvoice(QStringLiteral("0000000310"));
    fix.issueDate = QDate(2026, 7, 20);
    fix.billingReference = QStringLiteral("0000000300");
    fix.lines = {ublLine(QStringLiteral("Върнати"), -7 * unit, 40 * unit, -28000),
                 ublLine(QStringLiteral("Допълнително"), 3 * unit, 50 * unit, 15000)};
    UblAllowance charge;
    charge.charge = true;
    charge.reason = QStringLiteral("Корекция");
    charge.amount = Money{-250};
    charge.vatCategory = QStringLiteral("S");
    charge.vatPercent = decimalOf(20 * unit);
    fix.allowances = {charge};
    fix.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(20 * unit), Money{-13250}, Money{-2650}, QString()}};
    fix.lineExtensionAmount = Money{-13000};
    fix.chargeTotalAmount = Money{-250};
    fix.taxExclusiveAmount = Money{-13250};
    fix.taxAmount = Money{-2650};
    fix.taxInclusiveAmount = fix.payableAmount = Money{-15900};

    // Without the invoice it corrects, the refusal names the negative
    // invoice and no line the file does not have.
    UblInvoice alone = fix;
    alone.billingReference.clear();
    const EInvoiceImportResult refused = c.import(alone);
    QCOMPARE(refused.error,
             QStringLiteral("Фактурата 0000000310 е с отрицателна сума (%1 EUR): намалението се въвежда като кредитно "
                            "известие към фактурата, която коригира. Във файла не е посочена фактурата, към която е. "
                            "Въведете го от фактурата за покупка („Покупки › Известие от доставчика“).")
                 .arg(Money{-15900}.toString()));
    QVERIFY2(!refused.error.contains(QStringLiteral("Ред 3")), qPrintable(refused.error));

    const EInvoiceImportResult r = c.import(fix);
    QCOMPARE(r.error, QString());
    QVERIFY(r.posted);
    QCOMPARE(r.note, QString());
    const Document note = c.draft(r.id);
    QCOMPARE(note.typeCode, QStringLiteral("КИП"));
    QCOMPARE(note.vatBase, std::optional<Money>(Money{-13250}));
    QCOMPARE(note.vatAmount, std::optional<Money>(Money{-2650}));
    const VatService::Month july = VatService(*c.db).month(2026, 7);
    QCOMPARE(july.purchases.rows.size(), 2);
    QCOMPARE(july.purchases.rows.at(1).docCode, QStringLiteral("03"));
    QCOMPARE(july.purchases.rows.at(1).number, QStringLiteral("0000000310"));
    QCOMPARE(july.purchases.rows.at(1).columns, (QMap<int, Money>{{10, Money{-13250}}, {11, Money{-2650}}}));
    QCOMPARE(july.vatReturn.cells.value(QStringLiteral("31")), Money{26750});
    QCOMPARE(july.vatReturn.cells.value(QStringLiteral("41")), Money{5350});
}

// A line made of parts (sub-lines 28 × 0,44 = 12,32 and 35 × 0,44 = 15,40)
// keeps its own 1 × 27,72 at 19 %: the supplier is owed 32,99, not the last
// part's 15,40 + 5,27 = 20,67.
void TestEInvoiceImport::subLinesKeepTheirLine()
{
    Buyer c;
    UblInvoice inv = deInvoice(false);
    inv.lines = {ublLine(QStringLiteral("PDD"), 1 * unit, 2772 * 10000, 2772, QStringLiteral("S"), 19)};
    inv.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(19 * unit), Money{2772}, Money{527}, QString()}};
    inv.lineExtensionAmount = inv.taxExclusiveAmount = Money{2772};
    inv.taxAmount = Money{527};
    inv.taxInclusiveAmount = inv.payableAmount = Money{3299};
    QByteArray bytes = writeUbl(inv);
    const auto subLine = [](int id, const char *quantity, const char *amount) {
        return QByteArray("<cac:SubInvoiceLine><cbc:ID>1.") + QByteArray::number(id)
               + "</cbc:ID><cbc:InvoicedQuantity unitCode=\"KWH\">" + quantity
               + "</cbc:InvoicedQuantity><cbc:LineExtensionAmount currencyID=\"EUR\">" + amount
               + "</cbc:LineExtensionAmount><cac:Item><cbc:Name>Teil</cbc:Name><cac:ClassifiedTaxCategory>"
                 "<cbc:ID>S</cbc:ID><cbc:Percent>7</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>"
                 "</cac:ClassifiedTaxCategory></cac:Item><cac:Price><cbc:PriceAmount currencyID=\"EUR\">0.44"
                 "</cbc:PriceAmount></cac:Price></cac:SubInvoiceLine>";
    };
    const qsizetype end = bytes.lastIndexOf("</cac:InvoiceLine>");
    QVERIFY(end > 0);
    bytes.insert(end, subLine(1, "28", "12.32") + subLine(2, "35", "15.40"));

    const UblReadResult read = readUbl(bytes);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.invoice.lines.size(), 1);
    const UblLine &line = read.invoice.lines.constFirst();
    QCOMPARE(line.quantity, decimalOf(1 * unit));
    QCOMPARE(line.price, decimalOf(2772 * 10000));
    QCOMPARE(line.lineExtensionAmount, Money{2772});
    QCOMPARE(line.name, QStringLiteral("PDD"));
    QCOMPARE(line.vatPercent, decimalOf(19 * unit));
    QCOMPARE(line.unitCode, QStringLiteral("C62"));
    QCOMPARE(line.subLines, 2);

    const EInvoiceImportResult r = EInvoiceService(*c.db, QStringLiteral("Иван")).import(bytes, QStringLiteral("pdd.xml"));
    QCOMPARE(r.error, QString());
    QVERIFY2(r.note.contains(QStringLiteral("Ред 1 „PDD“ има подредове (2): взети са количеството, цената и сумата на "
                                            "самия ред.")),
             qPrintable(r.note));
    QVERIFY2(!r.note.contains(QStringLiteral("Сумата по файла")), qPrintable(r.note));
    const Document d = c.draft(r.id);
    QCOMPARE(d.total(), Money{3299});
    QCOMPARE(c.post(r.id), QString());
    QCOMPARE(c.owed(), qint64(3299));
}

// An advance of 1 030,00 on an invoice of 804,86 leaves the supplier owing
// 225,14 back: the item asks −225,14.
void TestEInvoiceImport::prepaidAboveTheTotal()
{
    Buyer c;
    UblInvoice inv = bgServiceInvoice(QStringLiteral("0000004400"), 67072);
    inv.prepaidAmount = Money{103000};
    inv.payableAmount = Money{-22514};
    const EInvoiceImportResult r = c.import(inv);
    QCOMPARE(r.error, QString());
    QVERIFY2(r.note.contains(QStringLiteral("По файла вече са платени %1 EUR, повече от сумата на фактурата %2 EUR: "
                                            "доставчикът дължи връщане на %3 EUR.")
                                 .arg(Money{103000}.toString(), Money{80486}.toString(), Money{22514}.toString())),
             qPrintable(r.note));
    QVERIFY2(!r.note.contains(QStringLiteral("Сумата за плащане по файла")), qPrintable(r.note));
    QCOMPARE(c.draft(r.id).extras.prepaid, Money{103000});
    QCOMPARE(c.post(r.id), QString());
    const std::optional<OpenItem> item = SettlementService(*c.db).item(QStringLiteral("doc:%1").arg(r.id));
    QVERIFY(item);
    QCOMPARE(item->amount, Money{-22514});
    QCOMPARE(c.rows(3, false), QStringList{"01 | k10 67072 | k11 13414"});
}

// A German tax number under the scheme "FC" is no VAT number: the seller is
// taken without one and the number is named, where it was refused as an
// invalid VAT number.
void TestEInvoiceImport::taxNumberUnderAnotherScheme()
{
    Buyer c;
    UblInvoice inv = deInvoice(false);
    inv.seller.vatId = QStringLiteral("12/345/67890");
    inv.seller.companyId.clear();
    QString text = QString::fromUtf8(writeUbl(inv));
    const QRegularExpression vatScheme(
        QStringLiteral("(<cbc:CompanyID>12/345/67890</cbc:CompanyID>\\s*<cac:TaxScheme>\\s*<cbc:ID>)VAT(</cbc:ID>)"));
    QVERIFY(text.contains(vatScheme));
    text.replace(vatScheme, QStringLiteral("\\1FC\\2"));
    const QByteArray bytes = text.toUtf8();

    const UblReadResult read = readUbl(bytes);
    QCOMPARE(read.invoice.seller.vatId, QString());
    QCOMPARE(read.invoice.seller.otherTaxIds, QStringList{QStringLiteral("12/345/67890 (FC)")});
    QCOMPARE(read.invoice.buyer.vatId, QStringLiteral("BG131234567"));

    const EInvoiceImportResult r = EInvoiceService(*c.db, QStringLiteral("Иван")).import(bytes, QStringLiteral("de.xml"));
    QCOMPARE(r.error, QString());
    QVERIFY2(r.note.contains(QStringLiteral("Номерът 12/345/67890 (FC) на доставчика е по друга данъчна схема и не е ИН "
                                            "по ДДС: доставчикът е взет без него.")),
             qPrintable(r.note));
    const Document d = c.draft(r.id);
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COALESCE(vat_number, '') || '|' || country FROM partners WHERE id = ?"),
                          {d.partnerId})
                 .toString(),
             QStringLiteral("|DE"));
    QCOMPARE(d.total(), Money{11900});

    // Both schemes in one party: the VAT one is the VAT number, wherever it stands.
    inv.seller.vatId = QStringLiteral("DE123456789");
    QString both = QString::fromUtf8(writeUbl(inv));
    const qsizetype at = both.indexOf(QStringLiteral("<cac:PartyTaxScheme>"));
    QVERIFY(at > 0);
    both.insert(at, QStringLiteral("<cac:PartyTaxScheme><cbc:CompanyID>12/345/67890</cbc:CompanyID><cac:TaxScheme>"
                                   "<cbc:ID>FC</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>"));
    const UblInvoice twoSchemes = readUbl(both.toUtf8()).invoice;
    QCOMPARE(twoSchemes.seller.vatId, QStringLiteral("DE123456789"));
    QCOMPARE(twoSchemes.seller.otherTaxIds, QStringList{QStringLiteral("12/345/67890 (FC)")});
}

// A payable of 366,86 against a total of 336,90 with nothing prepaid is
// posted at the totals and the difference is named.
void TestEInvoiceImport::payableAgainstTheTotals()
{
    Buyer c;
    UblInvoice inv = bgServiceInvoice(QStringLiteral("0000004500"), 28075);
    inv.payableAmount = Money{36686};
    const EInvoiceImportResult r = c.import(inv);
    QCOMPARE(r.error, QString());
    QVERIFY2(r.note.contains(QStringLiteral("Сумата за плащане по файла е %1 EUR, а от сумите му следват %2 EUR "
                                            "(разлика %3 EUR): документът е по сумите на редовете, проверете го с "
                                            "доставчика.")
                                 .arg(Money{36686}.toString(), Money{33690}.toString(), Money{2996}.toString())),
             qPrintable(r.note));
    QCOMPARE(c.draft(r.id).total(), Money{33690});
    // A file whose payable agrees says nothing of it.
    QVERIFY(!c.import(bgInvoice(QStringLiteral("0000004501"))).note.contains(QStringLiteral("Сумата за плащане")));
}

// An invoice of 0,00 is refused as such, keeping nothing, with no advice
// about credit notes.
void TestEInvoiceImport::invoiceOfNothing()
{
    Buyer c;
    UblInvoice inv = bgInvoice(QStringLiteral("0000004600"));
    inv.lines = {ublLine(QStringLiteral("Безплатна мостра"), 1 * unit, 0, 0)};
    inv.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(20 * unit), Money{}, Money{}, QString()}};
    inv.lineExtensionAmount = inv.taxExclusiveAmount = inv.taxAmount = Money{};
    inv.taxInclusiveAmount = inv.payableAmount = Money{};
    const QString before = c.snapshot();
    const EInvoiceImportResult r = c.import(inv);
    QCOMPARE(r.error, QStringLiteral("Фактурата 0000004600 от „Доставчик ЕООД“ е на стойност 0,00 EUR: няма какво да се "
                                     "осчетоводи."));
    QCOMPARE(r.id, qint64(0));
    QCOMPARE(c.snapshot(), before);
}

// A free line (net price 0,00, BR-27 allows it) keeps its 20 pieces at
// 0,00, also as the seller's program writes them with eight places; the
// Italian VAT of 198,00 is a cost of the supply outside the country, and the
// supplier is owed 1 098,00 less 298,00 prepaid: 800,00.
void TestEInvoiceImport::freeLine()
{
    Buyer c;
    const EInvoiceImportResult r =
        EInvoiceService(*c.db, QStringLiteral("Иван")).import(receivedInvoice("free_line_eight_places.xml"), QStringLiteral("IT-2026-118.xml"));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    const Document d = c.draft(r.id);
    QCOMPARE(d.docLines.size(), 3);
    QCOMPARE(d.docLines.at(0).quantity, Decimal{20 * unit});
    QCOMPARE(d.docLines.at(0).price, Decimal{});
    QCOMPARE(d.docLines.at(0).base, Money{});
    QCOMPARE(d.total(), Money{109800});
    QCOMPARE(c.post(r.id), QString());
    const std::optional<OpenItem> owed = SettlementService(*c.db).item(QStringLiteral("doc:%1").arg(r.id));
    QVERIFY(owed);
    QCOMPARE(owed->amount, Money{80000});
    QCOMPARE(c.rows(3, false), QStringList());
}

// The same Italian invoice whose seller's program keeps an allowance of
// 100,00 inside its extensions: that is no allowance of the invoice, which
// stays 1 098,00 with 800,00 owed after the 298,00 prepaid.
void TestEInvoiceImport::allowanceInTheExtensions()
{
    Buyer c;
    const EInvoiceImportResult r = EInvoiceService(*c.db, QStringLiteral("Иван"))
                                       .import(receivedInvoice("allowance_in_extensions.xml"), QStringLiteral("IT-2026-119.xml"));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    const Document d = c.draft(r.id);
    QCOMPARE(d.total(), Money{109800});
    QVERIFY2(r.note.contains(QStringLiteral("на доставчика се дължат %1 EUR").arg(Money{80000}.toString())), qPrintable(r.note));
    QCOMPARE(c.post(r.id), QString());
    QCOMPARE(c.owed(), qint64(109800));
    QCOMPARE(SettlementService(*c.db).item(QStringLiteral("doc:%1").arg(r.id))->amount, Money{80000});
}

// A supplier outside the Union invoices under its own tax number, which
// carries no prefix: a Saudi seller's fifteen digits, a Norwegian one's
// digits and MVA as EHF 2.0 writes them. The number is kept as the
// supplier's, the supplier is found by it (also one entered with its
// country's letters before the file came), and the invoice of 1 000,00 and
// the seller's VAT is taken in; that VAT is no tax of this country and
// gives no credit (ЗДДС, чл. 68, ал. 1): no row in the purchase ledger.
void TestEInvoiceImport::thirdCountrySuppliers_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("taxNumber");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("entered"); // on the partner form before the file; empty: none
    QTest::addColumn<QString>("kept");    // the supplier's number as kept
    QTest::newRow("Saudi Arabia in SAR") << "SA" << "399999999900003" << "SAR" << 15 << "" << "399999999900003";
    QTest::newRow("Saudi Arabia in USD, entered with SA") << "SA" << "399999999900003" << "USD" << 15
                                                          << "SA399999999900003" << "SA399999999900003";
    QTest::newRow("Saudi Arabia, entered bare") << "SA" << "399999999900003" << "USD" << 15 << "399999999900003"
                                                << "399999999900003";
    QTest::newRow("Norway, EHF 2.0") << "NO" << "923456783MVA" << "NOK" << 25 << "" << "923456783MVA";
    // Kept without its separators, as every number is, and the seller's
    // next file finds it so.
    QTest::newRow("Switzerland, its UID with MWST") << "CH" << "CHE-123.456.788 MWST" << "CHF" << 8 << ""
                                                    << "CHE123456788MWST";
    QTest::newRow("Turkey, its ten-digit number") << "TR" << "1234567890" << "TRY" << 20 << "" << "1234567890";
}

void TestEInvoiceImport::thirdCountrySuppliers()
{
    QFETCH(QString, country);
    QFETCH(QString, taxNumber);
    QFETCH(QString, currency);
    QFETCH(int, rate);
    QFETCH(QString, entered);
    QFETCH(QString, kept);
    Buyer c;
    // The riyal is added to the currencies as a user adds it.
    c.db->exec(QStringLiteral("INSERT OR IGNORE INTO currencies (code, name) VALUES (?, ?)"), {currency, currency});
    c.db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES ('2026-03-02', ?, "
                              "4000000)"),
               {currency});
    qint64 partner = 0;
    if (!entered.isEmpty()) {
        PartnerInput p;
        p.name = QStringLiteral("Al Noor Trading Co.");
        p.country = country;
        p.vatNumber = entered;
        const IdResult saved = PartnerService(*c.db, QStringLiteral("Иван")).save(p);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        partner = saved.id;
    }
    UblInvoice inv = deInvoice(false);
    inv.number = QStringLiteral("INV-2026-0042");
    inv.seller.name = QStringLiteral("Foreign Seller %1").arg(country);
    inv.seller.vatId = taxNumber;
    inv.seller.companyId.clear();
    inv.seller.country = country;
    inv.currency = currency;
    const Money base{100000};
    const Money vat = base.percent(decimalOf(rate * unit));
    inv.lines = {ublLine(QStringLiteral("Equipment"), 1 * unit, 1000 * unit, base.cents, QStringLiteral("S"), rate)};
    inv.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), decimalOf(rate * unit), base, vat, QString()}};
    inv.lineExtensionAmount = inv.taxExclusiveAmount = base;
    inv.taxAmount = vat;
    inv.taxInclusiveAmount = inv.payableAmount = base + vat;
    const EInvoiceImportResult r = c.import(inv);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    const Document d = c.draft(r.id);
    if (partner > 0)
        QCOMPARE(d.partnerId, partner);
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT vat_number || '|' || country FROM partners WHERE id = ?"), {d.partnerId})
                 .toString(),
             QStringLiteral("%1|%2").arg(kept, country));
    QCOMPARE(d.fxTotal(), base + vat);
    QCOMPARE(c.post(r.id), QString());
    QCOMPARE(c.rows(3, false), QStringList());
    QCOMPARE(postedBalance(*c.db, QStringLiteral("4531")).cents, qint64(0));
    // The next invoice of the seller goes to the same supplier.
    inv.number = QStringLiteral("INV-2026-0043");
    const EInvoiceImportResult next = c.import(inv);
    QVERIFY2(next.error.isEmpty(), qPrintable(next.error));
    QCOMPARE(c.draft(next.id).partnerId, d.partnerId);
}

// Lines of 2 000,00 against the file's own totals of 200,00 without VAT,
// 250,00 after its charges and 205,00 with VAT: which amount the supplier
// meant the file cannot say, so it is refused, naming each sum, and nothing
// is kept.
void TestEInvoiceImport::sumsThatDisagree()
{
    Buyer c;
    UblInvoice inv = bgInvoice(QStringLiteral("0000004700"));
    inv.lines = {ublLine(QStringLiteral("Хартия"), 20 * unit, 100 * unit, 200000)};
    inv.lineExtensionAmount = Money{20000};
    inv.taxExclusiveAmount = Money{25000};
    inv.taxAmount = Money{4000};
    inv.taxInclusiveAmount = inv.payableAmount = Money{20500};
    const QString before = c.snapshot();
    const EInvoiceImportResult r = c.import(inv);
    QCOMPARE(r.error,
             QStringLiteral("Сумите във файла 0000004700 от „Доставчик ЕООД“ не си съответстват (EN 16931): редовете "
                            "дават %1 EUR, а сборът им във файла е %2 EUR (BR-CO-10); сборът на редовете с отстъпките и "
                            "надбавките е %2 EUR, а сумата без ДДС е %3 EUR (BR-CO-13); сумата без ДДС и ДДС дават %4 "
                            "EUR, а сумата с ДДС е %5 EUR (BR-CO-15). Файлът не е внесен: поискайте от доставчика "
                            "поправен.")
                 .arg(Money{200000}.toString(), Money{20000}.toString(), Money{25000}.toString(),
                      Money{29000}.toString(), Money{20500}.toString()));
    QCOMPARE(r.id, qint64(0));
    QCOMPARE(c.snapshot(), before);

    // A file that leaves out the total of its charges adds them up itself:
    // 1 300,00 of lines and a charge of 25,00 are its 1 325,00.
    QString text = QString::fromUtf8(writeUbl(mixedInvoice(QStringLiteral("S"), 20, QStringLiteral("BG"),
                                                           QStringLiteral("BG831234564"))));
    const QRegularExpression chargeTotal(QStringLiteral("<cbc:ChargeTotalAmount[^>]*>[^<]*</cbc:ChargeTotalAmount>"));
    QVERIFY(text.contains(chargeTotal));
    text.remove(chargeTotal);
    const EInvoiceImportResult taken =
        EInvoiceService(*c.db, QStringLiteral("Иван")).import(text.toUtf8(), QStringLiteral("charges.xml"));
    QVERIFY2(taken.error.isEmpty(), qPrintable(taken.error));
    QCOMPARE(c.draft(taken.id).vatBase, std::optional<Money>(Money{132500}));
}

// Line amounts of four places rounded one by one give 73,52; the file's
// total of 73,51 + 15,44 = 88,95 is owed, the cent on a line of its own.
void TestEInvoiceImport::linesOfFourPlaces()
{
    Buyer c;
    const EInvoiceImportResult r =
        EInvoiceService(*c.db, QStringLiteral("Иван")).import(receivedInvoice("line_amounts_four_places.xml"), QStringLiteral("NL-2026-0412.xml"));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QVERIFY2(!r.note.contains(QStringLiteral("Сумата по файла")), qPrintable(r.note));
    QVERIFY2(r.note.contains(QStringLiteral("BR-DEC-23")), qPrintable(r.note));
    const Document d = c.draft(r.id);
    QStringList lines;
    for (const DocLine &l : d.docLines)
        lines << QStringLiteral("%1 %2").arg(l.description, l.base.toPlainString());
    QCOMPARE(lines, (QStringList{"Kabel 3 m 12.40", "Kabel 3 m 12.40", "Schakelaar 55.33", "Korting -6.61",
                                 "Закръгляване на редовете -0.01", "ДДС на държавата на доставчика (NL) 15.44"}));
    QCOMPARE(d.total(), Money{8895});
    QCOMPARE(c.post(r.id), QString());
    QCOMPARE(c.owed(), 8895);
    QCOMPARE(SettlementService(*c.db).item(QStringLiteral("doc:%1").arg(r.id))->amount, Money{8895});
}

void TestEInvoiceImport::examples_data()
{
    QTest::addColumn<QString>("file");
    const QStringList folders{validatorsDir + QStringLiteral("/en16931/examples"),
                              validatorsDir + QStringLiteral("/ubl-2.1/xml")};
    for (const QString &folder : folders)
        for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files))
            QTest::newRow(qPrintable(f.fileName())) << f.filePath();
    if (QTest::currentTestFunction() && !QFileInfo::exists(folders.first()))
        QTest::newRow("missing") << QString();
}

// Each official example is a draft whose total is the file's, or a
// sentence of the import: a credit note, a currency without a rate, a
// total that the draft's rates give apart (said in the note).
void TestEInvoiceImport::examples()
{
    QFETCH(QString, file);
    if (file.isEmpty())
        QSKIP("The validators folder is missing; ./test.sh sets it up.");
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const UblReadResult read = readUbl(bytes);
    QCOMPARE(read.error, QString());
    Buyer c;
    const QString before = c.snapshot();
    const EInvoiceImportResult r = EInvoiceService(*c.db, QStringLiteral("Иван")).import(bytes, QFileInfo(file).fileName());
    qInfo("%s: %s | %s", qPrintable(QFileInfo(file).fileName()), qPrintable(r.error), qPrintable(r.note));
    if (!r.error.isEmpty()) {
        QCOMPARE(c.snapshot(), before);
        const bool known = r.error.startsWith(QStringLiteral("Кредитното известие "))
                           || r.error.startsWith(QStringLiteral("Дебитното известие "))
                           || r.error.startsWith(QStringLiteral("Фактурата е в "))
                           || r.error.startsWith(QStringLiteral("Доставчикът „"));
        QVERIFY2(known, qPrintable(r.error));
        return;
    }
    const Document d = c.draft(r.id);
    QVERIFY(!d.posted);
    QCOMPARE(d.docLines.size() >= read.invoice.lines.size(), true);
    const Money total = d.extras.currency.isEmpty() || d.extras.currency == QLatin1String("EUR") ? d.total() : d.fxTotal();
    // The payable's rounding is a line of a purchase invoice, owed beside
    // the total with VAT; a protocol owes its base alone.
    const Money owed = read.invoice.taxInclusiveAmount
                       + (d.typeCode == QStringLiteral("ФП") ? read.invoice.payableRoundingAmount : Money{});
    if (total != owed)
        QVERIFY2(r.note.contains(QStringLiteral("Сумата по файла е ")), qPrintable(r.note));
    else
        QVERIFY2(!r.note.contains(QStringLiteral("Сумата по файла е ")), qPrintable(r.note));
}

} // namespace

BRINMARK_TEST(TestEInvoiceImport)
#include "tst_einvoice_import.moc"
