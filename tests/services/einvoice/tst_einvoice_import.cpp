// Received e-invoices taken in as purchase drafts: the supplier found or
// added, lines, rates and currency filled in, the file attached, and every
// refusal keeping nothing; the official examples imported or refused.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/company/CompanyService.h"
#include "services/einvoice/EInvoiceService.h"
#include "services/vat/VatService.h"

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
    void refusalsKeepNothing_data();
    void refusalsKeepNothing();
    void notes();
    void duplicate();
    void suppliersCreditNote();
    void negativeCorrectingInvoice();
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
    // 29.99 + 50 − 10 + 5 = 74.99, VAT 15.00: not the file's 120.00.
    QCOMPARE(d.total(), Money{8999});
    QVERIFY2(r.note.contains(QStringLiteral("Сумата по файла е ")), qPrintable(r.note));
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
    credit.taxInclusiveAmount = credit.payableAmount = Money{7200};
    const QString before = c.snapshot();
    QCOMPARE(c.import(credit).error, QStringLiteral("Известието е за %1 EUR, а от фактурата остават %2 EUR.")
                                         .arg(Money{7200}.toString(), Money{6000}.toString()));
    QCOMPARE(c.snapshot(), before);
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
    if (total != read.invoice.taxInclusiveAmount)
        QVERIFY2(r.note.contains(QStringLiteral("Сумата по файла е ")), qPrintable(r.note));
    else
        QVERIFY2(!r.note.contains(QStringLiteral("Сумата по файла е ")), qPrintable(r.note));
}

} // namespace

BRINMARK_TEST(TestEInvoiceImport)
#include "tst_einvoice_import.moc"
