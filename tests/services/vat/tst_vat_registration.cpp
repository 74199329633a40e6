// A company that registers for VAT on 01.07.2026: its invoices of June carry
// no VAT of its own, and June has no ledgers and no return; from July on it
// charges, deducts and reports as every registered company does.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "VatFixture.h"
#include "ViewsFixture.h"

#include "data/DocumentRepository.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyService.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/OpeningBalanceService.h"
#include "services/stock/ProductionService.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"
#include "services/vat/DeregistrationService.h"
#include "services/vat/ImportService.h"
#include "services/vat/NapExport.h"
#include "services/vat/VatRegistration.h"
#include "services/vat/VatService.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

const QDate june15(2026, 6, 15);
const QDate july15(2026, 7, 15);

const QString juneSale = QStringLiteral(
    "Към 15.06.2026 фирмата не е регистрирана по ЗДДС (регистрирана е от 01.07.2026) и не начислява ДДС по "
    "фактурите си (чл. 113, ал. 9 от ЗДДС): изберете ставка „без ДДС“.");
const QString juneNote = QStringLiteral("Фирмата не е регистрирана по ЗДДС през 06.2026 (регистрирана е от "
                                        "01.07.2026): за месеца няма дневници по ДДС и справка-декларация.");

class TstVatRegistration : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    qint64 client = 0;
    qint64 supplier = 0;

    DocumentService documents() const { return DocumentService(*db, chief, PostingAccounts::standard()); }

    // A sale ("ФА") or purchase ("ФП") of 100,00 at the rate, in one amount
    // or as one item line.
    DocumentInput invoice(const QString &type, const QDate &date, int rate, bool byLines) const
    {
        const bool sale = type == QStringLiteral("ФА");
        DocumentInput input;
        input.typeCode = type;
        input.date = date;
        input.number = sale ? QString() : QStringLiteral("%1").arg(date.month() * 100 + rate);
        input.partnerId = sale ? client : supplier;
        input.basis = sale ? QStringLiteral("Стоки") : QStringLiteral("Услуги");
        if (byLines) {
            DocLine line = itemLine(input.basis, Decimal::scale, 100 * Decimal::scale);
            line.vatRate = percent(rate);
            line.accountCode = sale ? QStringLiteral("702") : QStringLiteral("602");
            input.docLines = {line};
        } else {
            input.posting.account = sale ? QStringLiteral("702") : QStringLiteral("602");
            input.posting.base = eur(100);
            input.posting.vatRate = percent(rate);
        }
        return input;
    }

    // Registered since 2020, with goods of 10 000,00 + 2 000,00 bought on
    // 01.07.2026 with full credit.
    void stockHeldFromJuly(const QString &number) const
    {
        db->exec(QStringLiteral("UPDATE company SET vat_registered_on = '2020-01-01'"));
        buyStock(number, QDate(2026, 7, 1), supplier, QStringLiteral("ПДК"), eur(10000), 20);
    }

    // A posted purchase of goods onto 304 in one amount.
    void buyStock(const QString &number, const QDate &date, qint64 partner, const QString &deal, Money base,
                  int rate) const
    {
        DocumentInput stock;
        stock.typeCode = QStringLiteral("ФП");
        stock.date = date;
        stock.number = number;
        stock.partnerId = partner;
        stock.basis = QStringLiteral("Стоки");
        stock.dealCode = deal;
        stock.posting.account = QStringLiteral("304");
        stock.posting.base = base;
        stock.posting.vatRate = percent(rate);
        post(stock);
    }

    // A catalogue item of goods at its VAT rate, on the account, valued at
    // the average or first in, first out.
    qint64 goodsItem(const QString &name, int rate, const QString &valuation, const QString &account) const
    {
        StockItem item;
        item.code = name;
        item.name = name;
        item.account = account;
        item.vatRate = percent(rate);
        const IdResult saved = StockService(*db, chief).saveItem(item);
        if (!saved.ok())
            qFatal("cannot save the item: %s", qPrintable(saved.error));
        if (valuation != QLatin1String("average")) {
            ItemDetails details;
            details.valuation = valuation;
            if (!Warehousing(*db, chief).setItemDetails(saved.id, details).ok())
                qFatal("cannot set the valuation");
        }
        return saved.id;
    }

    // A posted purchase ("ФП") or protocol ("ПР") of whole units of an item
    // at a price in euro, of the deal given (the default when empty).
    void buyItem(const QString &type, const QString &number, const QDate &date, qint64 partner, qint64 item,
                 qint64 units, qint64 euros, int rate, const QString &deal) const
    {
        DocLine line = itemLine(QString(), units * Decimal::scale, euros * Decimal::scale, item);
        line.vatRate = percent(rate);
        line.dealCode = deal;
        DocumentInput in;
        in.typeCode = type;
        in.date = date;
        in.number = number;
        in.partnerId = partner;
        in.dealCode = deal;
        in.docLines = {line};
        post(in);
    }

    void sellItem(const QDate &date, qint64 item, qint64 units) const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = date;
        in.partnerId = client;
        in.docLines = {itemLine(QString(), units * Decimal::scale, 500 * Decimal::scale, item)};
        post(in);
    }

    // The company's registration ends on that day.
    void endRegistration(const QDate &lastDay) const
    {
        CompanyInfo info = CompanyService(*db).info();
        info.vatRegisteredUntil = lastDay;
        QVERIFY(CompanyAdmin(*db, chief).update(info).ok());
    }

    // "account name base rate %" of each row of the list.
    static QStringList heldRows(const Deregistration &held)
    {
        QStringList rows;
        for (const DeregistrationItem &item : held.items)
            rows << QStringLiteral("%1 %2 %3 %4 %").arg(item.account, item.name, item.base.toPlainString(),
                                                        item.rate.toString());
        return rows;
    }

    qint64 post(const DocumentInput &input) const
    {
        const IdResult saved = documents().save(input, true);
        if (!saved.ok())
            qFatal("cannot post the invoice: %s", qPrintable(saved.error));
        return saved.id;
    }

    QStringList journal(qint64 id) const { return describe(DocumentRepository(*db).load(id)->lines); }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        db->exec(QStringLiteral("UPDATE company SET vat_registered_on = '2026-07-01'"));
        client = vatPartner(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        supplier = vatPartner(*db, QStringLiteral("Доставчик АД"), QStringLiteral("BG"), QStringLiteral("BG111111110"));
    }

    void registeredOn_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("registered");
        const QString noRecord = QStringLiteral("DELETE FROM company");
        const QString noNumber = QStringLiteral("UPDATE company SET vat_number = NULL, vat_registered_on = NULL");
        const QString noDate = QStringLiteral("UPDATE company SET vat_registered_on = NULL");
        QTest::newRow("a file without its company record") << noRecord << june15 << true;
        QTest::newRow("no VAT number") << noNumber << july15 << false;
        QTest::newRow("a VAT number without a date") << noDate << QDate(2000, 1, 1) << true;
        QTest::newRow("the day before the registration") << QString() << QDate(2026, 6, 30) << false;
        QTest::newRow("the day of the registration") << QString() << QDate(2026, 7, 1) << true;
    }

    void registeredOn()
    {
        QFETCH(QString, setup);
        QFETCH(QDate, day);
        QFETCH(bool, registered);
        if (!setup.isEmpty())
            db->exec(setup);
        QCOMPARE(VatRegistration(*db).covers(day), registered);
    }

    void salesBeforeAndAfter_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("byLines");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("vatEntries");
        const QStringList withoutVat{"411/702 10000"};
        const QStringList withVat{"411/702 10000", "411/4532 2000"};
        QTest::newRow("June, без ДДС") << june15 << 0 << false << QString() << withoutVat << qint64(10000) << 0;
        QTest::newRow("June, без ДДС, item lines") << june15 << 0 << true << QString() << withoutVat << qint64(10000) << 0;
        QTest::newRow("June, 20 %") << june15 << 20 << false << juneSale << QStringList() << qint64(0) << 0;
        QTest::newRow("June, 20 %, item lines")
            << june15 << 20 << true << QStringLiteral("Ред 1: ДДС 20 %. ") + juneSale << QStringList() << qint64(0) << 0;
        QTest::newRow("July, 20 %") << july15 << 20 << false << QString() << withVat << qint64(12000) << 1;
        QTest::newRow("July, 20 %, item lines") << july15 << 20 << true << QString() << withVat << qint64(12000) << 1;
    }

    void salesBeforeAndAfter()
    {
        QFETCH(QDate, date);
        QFETCH(int, rate);
        QFETCH(bool, byLines);
        QFETCH(QString, refusal);
        QFETCH(QStringList, lines);
        QFETCH(qint64, total);
        QFETCH(int, vatEntries);
        const IdResult saved = documents().save(invoice(QStringLiteral("ФА"), date, rate, byLines), true);
        QCOMPARE(saved.error, refusal);
        if (!refusal.isEmpty()) {
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong(), 0);
            return;
        }
        const std::optional<Document> doc = DocumentRepository(*db).load(saved.id);
        QCOMPARE(describe(doc->lines), lines);
        QCOMPARE(doc->total().cents, total);
        QCOMPARE(VatService(*db).entries(saved.id).size(), vatEntries);
    }

    // Without registration the supplier's VAT is part of the cost.
    void purchasesBeforeAndAfter_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("byLines");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("vatEntries");
        QTest::newRow("June") << june15 << false << QStringList{"602/401 10000", "602/401 2000"} << 0;
        QTest::newRow("June, item lines") << june15 << true << QStringList{"602/401 12000"} << 0;
        QTest::newRow("July") << july15 << false << QStringList{"602/401 10000", "4531/401 2000"} << 1;
        QTest::newRow("July, item lines") << july15 << true << QStringList{"602/401 10000", "4531/401 2000"} << 1;
    }

    void purchasesBeforeAndAfter()
    {
        QFETCH(QDate, date);
        QFETCH(bool, byLines);
        QFETCH(QStringList, lines);
        QFETCH(int, vatEntries);
        const qint64 id = post(invoice(QStringLiteral("ФП"), date, 20, byLines));
        QCOMPARE(journal(id), lines);
        QCOMPARE(DocumentRepository(*db).load(id)->total(), eur(120));
        QCOMPARE(VatService(*db).entries(id).size(), vatEntries);
    }

    // Goods take the VAT the company cannot deduct into their stock value,
    // as the ledger takes it into 304.
    void goodsBoughtBeforeTheRegistrationCostTheirVat()
    {
        db->exec(QStringLiteral("INSERT INTO stock_items (code, name) VALUES ('B2', 'Болт')"));
        const qint64 item = db->scalar(QStringLiteral("SELECT id FROM stock_items WHERE code = 'B2'")).toLongLong();
        DocumentInput input = invoice(QStringLiteral("ФП"), june15, 20, true);
        input.docLines.first() = itemLine(QStringLiteral("Болт"), 2 * Decimal::scale, 50 * Decimal::scale, item);
        input.docLines.first().vatRate = percent(20);
        const qint64 id = post(input);
        QCOMPARE(journal(id), QStringList{"304/401 12000"});
        QCOMPARE(db->scalar(QStringLiteral("SELECT SUM(value_cents) FROM stock_moves WHERE item_id = ?"), {item})
                     .toLongLong(),
                 12000);
        QCOMPARE(postedBalance(*db, QStringLiteral("304")), eur(120));
    }

    void protocolWithoutRegistrationIsRefused()
    {
        const qint64 eu = vatPartner(*db, QStringLiteral("Lieferant GmbH"), QStringLiteral("DE"),
                                     QStringLiteral("DE987654321"));
        DocumentInput input = invoice(QStringLiteral("ПР"), june15, 20, false);
        input.partnerId = eu;
        input.posting.account = QStringLiteral("304");
        QCOMPARE(documents().save(input, true).error,
                 QStringLiteral("Към 15.06.2026 фирмата не е регистрирана по ЗДДС (регистрирана е от 01.07.2026) и "
                                "не съставя протоколи по чл. 117 от ЗДДС: въведете доставката като фактура за "
                                "покупка."));
        input.date = july15;
        QVERIFY(documents().save(input, true).ok());
    }

    // June and July each with a sale and a purchase: June reports nothing,
    // July as any registered month.
    void ledgersAndReturnOfJuneAreEmpty()
    {
        const qint64 juneSaleId = post(invoice(QStringLiteral("ФА"), june15, 0, true));
        post(invoice(QStringLiteral("ФП"), june15, 20, true));
        const qint64 julySale = post(invoice(QStringLiteral("ФА"), july15, 20, true));
        DocumentInput purchase = invoice(QStringLiteral("ФП"), july15, 20, false);
        purchase.posting.base = eur(50);
        const qint64 julyPurchase = post(purchase);
        QCOMPARE(postedBalance(*db, QStringLiteral("4532")), Money{} - eur(20));
        QCOMPARE(postedBalance(*db, QStringLiteral("4531")), eur(10));
        QCOMPARE(postedBalance(*db, QStringLiteral("602")), eur(120 + 50));
        QCOMPARE(postedBalance(*db, QStringLiteral("411")), eur(100 + 120));

        const VatService vat(*db, chief);
        const VatService::Month june = vat.month(2026, 6);
        QVERIFY(june.sales.rows.isEmpty());
        QVERIFY(june.purchases.rows.isEmpty());
        QVERIFY(june.vies.isEmpty());
        QCOMPARE(june.sales.note, juneNote);
        QCOMPARE(june.purchases.note, juneNote);
        QCOMPARE(june.vatReturn.note, juneNote);
        QCOMPARE(june.vatReturn.cells.value(QStringLiteral("20")), Money{});
        QCOMPARE(june.vatReturn.cells.value(QStringLiteral("01")), Money{});
        QCOMPARE(vat.setFiled(2026, 6, true, chief).error, juneNote);
        QTemporaryDir folder;
        QCOMPARE(NapExport(*db, chief).write(2026, 6, folder.path()).error, juneNote);
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        // The VAT the company did not charge is not asked of it either.
        QCOMPARE(vat.check(2026, 6).message(),
                 QStringLiteral("Дневниците съответстват на оборотите по сметки 4531 и 4532."));
        QVERIFY(vat.entries(juneSaleId).isEmpty());

        const VatService::Month july = vat.month(2026, 7);
        QVERIFY(july.sales.note.isEmpty());
        QCOMPARE(july.sales.rows.size(), 1);
        const VatLedgerRow &sale = july.sales.rows.constFirst();
        QCOMPARE(sale.documentId, julySale);
        QCOMPARE(sale.docCode, QStringLiteral("01"));
        QCOMPARE(sale.partnerId, QStringLiteral("BG123456789"));
        QCOMPARE(sale.columns, (QMap<int, Money>{{9, eur(100)}, {10, eur(20)}, {11, eur(100)}, {12, eur(20)}}));
        QCOMPARE(july.purchases.rows.size(), 1);
        QCOMPARE(july.purchases.rows.constFirst().documentId, julyPurchase);
        QCOMPARE(july.purchases.rows.constFirst().columns, (QMap<int, Money>{{10, eur(50)}, {11, eur(10)}}));
        QCOMPARE(july.vatReturn.cells.value(QStringLiteral("20")), eur(20));
        QCOMPARE(july.vatReturn.cells.value(QStringLiteral("40")), eur(10));
        QCOMPARE(july.vatReturn.cells.value(QStringLiteral("50")), eur(10));
        QVERIFY(vat.setFiled(2026, 7, true, chief).ok());
    }

    // A note corrects its invoice: one issued without VAT stays without VAT
    // after the registration.
    void creditNoteOfAnInvoiceBeforeTheRegistration()
    {
        const qint64 june = post(invoice(QStringLiteral("ФА"), june15, 0, true));
        DocLine back = itemLine(QStringLiteral("Стоки"), Decimal::scale, 40 * Decimal::scale);
        back.vatRate = percent(20);
        QCOMPARE(documents().creditNoteLines(june, july15, {back}, QStringLiteral("Върнати стоки")).error,
                 QStringLiteral("Към 15.06.2026 фирмата не е регистрирана по ЗДДС (регистрирана е от 01.07.2026) и "
                                "не начислява ДДС по фактурите си (чл. 113, ал. 9 от ЗДДС): изберете ставка „без "
                                "ДДС“."));
        back.vatRate = Decimal{};
        const IdResult note = documents().creditNoteLines(june, july15, {back}, QStringLiteral("Върнати стоки"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(journal(note.id), QStringList{"411/702 -4000"});
        QVERIFY(VatService(*db).entries(note.id).isEmpty());
        QVERIFY(VatService(*db).month(2026, 7).sales.rows.isEmpty());
    }

    // A draft that reached the company with output VAT by another road.
    void postingRefusesVatOfADayBeforeTheRegistration()
    {
        DocumentInput input;
        input.typeCode = QStringLiteral("ФА");
        input.date = june15;
        input.partnerId = client;
        input.basis = QStringLiteral("Стоки");
        const QList<EntryLine> lines{entryLine("411", "702", 10000), entryLine("411", "4532", 2000)};
        QCOMPARE(documents().saveLines(input, lines, true).error, juneSale);
        QCOMPARE(postedBalance(*db, QStringLiteral("4532")), Money{});
    }

    void customsImportVatIsACost()
    {
        CustomsDeclaration d;
        d.number = QStringLiteral("26BG002000012345R1");
        d.date = june15;
        d.duty = eur(30);
        d.base = eur(1030);
        d.vat = eur(206);
        d.costAccount = QStringLiteral("304");
        d.payableAccount = QStringLiteral("401");
        const IdResult r = ImportService(*db, chief).declare(d, true);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(journal(r.id), (QStringList{"304/401 3000", "304/401 20600"}));
        QVERIFY(VatService(*db).entries(r.id).isEmpty());
    }

    void noReturnDeadlineBeforeTheRegistration()
    {
        QStringList periods;
        for (const TaxDeadline &d : VatService(*db).calendar(QDate(2026, 6, 1), 2)) {
            if (d.title.startsWith(QStringLiteral("Справка-декларация по ЗДДС")))
                periods << d.period;
        }
        QCOMPARE(periods, QStringList{"07.2026"});
    }

    // A registration ends on its last day. Clearing the VAT number would take
    // the ledgers and returns of the registered months away, a filed one
    // included, so it is refused; the end date keeps June's and July's files
    // byte for byte, June stays filed, and a sale of 10.09.2026 carries no VAT.
    void endingTheRegistrationKeepsTheMonthsBefore()
    {
        db->exec(QStringLiteral("UPDATE company SET vat_registered_on = '2026-06-15'"));
        const auto amount = [this](const QString &type, const QDate &date, qint64 euros, const QString &number) {
            DocumentInput input;
            input.typeCode = type;
            input.date = date;
            input.number = number;
            input.partnerId = type == QStringLiteral("ФА") ? client : supplier;
            input.basis = QStringLiteral("Стоки");
            input.posting.account = type == QStringLiteral("ФА") ? QStringLiteral("702") : QStringLiteral("304");
            input.posting.base = eur(euros);
            input.posting.vatRate = percent(20);
            return input;
        };
        post(amount(QStringLiteral("ФА"), QDate(2026, 6, 20), 1000, QString()));
        post(amount(QStringLiteral("ФП"), QDate(2026, 6, 25), 400, QStringLiteral("0000000301")));
        post(amount(QStringLiteral("ФА"), QDate(2026, 7, 10), 500, QString()));
        const VatService vat(*db);
        const auto files = [&](int month) {
            const VatService::Month m = vat.month(2026, month);
            const NapFiles f = buildNapFiles(NapExport(*db, chief).header(2026, month), m.vatReturn, m.sales,
                                             m.purchases, m.vies);
            return QList<QByteArray>{f.declaration, f.sales, f.purchases};
        };
        const QList<QByteArray> june = files(6);
        const QList<QByteArray> july = files(7);
        QVERIFY(vat.setFiled(2026, 6, true, chief).ok());

        CompanyInfo info = CompanyService(*db).info();
        info.vatNumber.clear();
        QCOMPARE(CompanyAdmin(*db, chief).update(info).error,
                 QStringLiteral("Фирмата има месеци с ДДС (последният документ е от 10.07.2026). ИН по ДДС остава за "
                                "тях: краят на регистрацията се въвежда в „Регистрация по ЗДДС до“ като последния ден "
                                "на регистрацията."));
        info = CompanyService(*db).info();
        info.vatRegisteredUntil = QDate(2026, 7, 5);
        QCOMPARE(CompanyAdmin(*db, chief).update(info).error,
                 QStringLiteral("След 05.07.2026 има документи с ДДС (последният е от 10.07.2026): сторнирайте ги или "
                                "въведете по-късна дата на края на регистрацията."));
        info.vatRegisteredUntil = QDate(2026, 8, 20);
        const IdResult ended = CompanyAdmin(*db, chief).update(info);
        QVERIFY2(ended.ok(), qPrintable(ended.error));
        QCOMPARE(CompanyService(*db).info().vatRegisteredUntil, QDate(2026, 8, 20));

        QCOMPARE(files(6), june);
        QCOMPARE(files(7), july);
        QVERIFY(vat.isFiled(2026, 6));
        const VatReturn juneReturn = vat.month(2026, 6).vatReturn;
        QCOMPARE(juneReturn.cells.value(QStringLiteral("01")), eur(1000));
        QCOMPARE(juneReturn.cells.value(QStringLiteral("20")), eur(200));
        QCOMPARE(juneReturn.cells.value(QStringLiteral("31")), eur(400));
        QCOMPARE(juneReturn.cells.value(QStringLiteral("41")), eur(80));
        QCOMPARE(juneReturn.cells.value(QStringLiteral("50")), eur(120));
        QCOMPARE(vat.check(2026, 6).message(),
                 QStringLiteral("Дневниците съответстват на оборотите по сметки 4531 и 4532."));
        QVERIFY(vat.month(2026, 8).vatReturn.note.isEmpty());
        QCOMPARE(vat.month(2026, 9).vatReturn.note,
                 QStringLiteral("Фирмата не е регистрирана по ЗДДС през 09.2026 (регистрацията е прекратена, "
                                "последният ѝ ден е 20.08.2026): за месеца няма дневници по ДДС и справка-декларация."));

        QVERIFY(VatRegistration(*db).covers(QDate(2026, 8, 20)));
        QVERIFY(!VatRegistration(*db).covers(QDate(2026, 8, 21)));
        QCOMPARE(documents().save(amount(QStringLiteral("ФА"), QDate(2026, 9, 10), 100, QString()), true).error,
                 QStringLiteral("Към 10.09.2026 фирмата не е регистрирана по ЗДДС (регистрацията е прекратена, "
                                "последният ѝ ден е 20.08.2026) и не начислява ДДС по фактурите си (чл. 113, ал. 9 от "
                                "ЗДДС): изберете ставка „без ДДС“."));
    }

    // A registration that starts later than a filed month would empty it:
    // the later start date is refused and March's files stay as filed.
    void movingTheStartPastFiledDocumentsIsRefused()
    {
        db->exec(QStringLiteral("UPDATE company SET vat_registered_on = '2020-01-01'"));
        const auto amount = [this](const QString &type, const QDate &date, qint64 euros, const QString &number) {
            DocumentInput input;
            input.typeCode = type;
            input.date = date;
            input.number = number;
            input.partnerId = type == QStringLiteral("ФА") ? client : supplier;
            input.basis = QStringLiteral("Стоки");
            input.posting.account = type == QStringLiteral("ФА") ? QStringLiteral("702") : QStringLiteral("304");
            input.posting.base = eur(euros);
            input.posting.vatRate = percent(20);
            return input;
        };
        post(amount(QStringLiteral("ФА"), QDate(2026, 3, 2), 1000, QString()));
        post(amount(QStringLiteral("ФП"), QDate(2026, 3, 9), 500, QStringLiteral("0000000401")));
        const VatService vat(*db);
        const auto files = [&] {
            const VatService::Month m = vat.month(2026, 3);
            const NapFiles f = buildNapFiles(NapExport(*db, chief).header(2026, 3), m.vatReturn, m.sales,
                                             m.purchases, m.vies);
            return QList<QByteArray>{f.declaration, f.sales, f.purchases};
        };
        const QList<QByteArray> march = files();
        QVERIFY(vat.setFiled(2026, 3, true, chief).ok());

        CompanyInfo info = CompanyService(*db).info();
        info.vatRegisteredOn = QDate(2026, 4, 1);
        QCOMPARE(CompanyAdmin(*db, chief).update(info).error,
                 QStringLiteral("Преди 01.04.2026 има документи с ДДС (първият е от 02.03.2026): сторнирайте ги или "
                                "въведете по-ранна дата на регистрация по ЗДДС."));
        QCOMPARE(CompanyService(*db).info().vatRegisteredOn, QDate(2020, 1, 1));
        QCOMPARE(files(), march);
        QVERIFY(vat.isFiled(2026, 3));
        QCOMPARE(vat.vatReturn(2026, 3).cells.value(QStringLiteral("50")), eur(100));
        // An earlier start stays open.
        info.vatRegisteredOn = QDate(2019, 6, 1);
        QVERIFY(CompanyAdmin(*db, chief).update(info).ok());
    }

    // Goods bought in July with full credit are still held when the
    // registration ends on 31.08.2026: the tax on them is owed by a protocol
    // in August's sales ledger and return, and until it is issued the
    // closing of August names it.
    void endingTheRegistrationTaxesWhatIsHeld()
    {
        stockHeldFromJuly(QStringLiteral("0000007001"));
        endRegistration(QDate(2026, 8, 31));

        const DeregistrationService deregistration(*db, chief);
        const Deregistration held = deregistration.list();
        QCOMPARE(held.items.size(), 1);
        QCOMPARE(held.items.first().account, QStringLiteral("304"));
        QCOMPARE(held.base, eur(10000));
        QCOMPARE(held.tax, eur(2000));
        QVERIFY(deregistration.openWork(2026, 8).contains(QStringLiteral("чл. 111")));
        QVERIFY(deregistration.openWork(2026, 7).isEmpty());

        ensureAccount(*db, QStringLiteral("609"));
        const IdResult protocol = deregistration.issue(QStringLiteral("609"), std::nullopt, true);
        QVERIFY2(protocol.ok(), qPrintable(protocol.error));
        const VatService::Month august = VatService(*db).month(2026, 8);
        QCOMPARE(august.sales.rows.size(), 1);
        QCOMPARE(august.sales.rows.first().docCode, QStringLiteral("09"));
        QCOMPARE(august.sales.rows.first().date, QDate(2026, 8, 31));
        QCOMPARE(august.vatReturn.cells.value(QStringLiteral("11")), eur(10000));
        QCOMPARE(august.vatReturn.cells.value(QStringLiteral("21")), eur(2000));
        QCOMPARE(august.vatReturn.cells.value(QStringLiteral("50")), eur(2000));
        QCOMPARE(VatService(*db).check(2026, 8).message(),
                 QStringLiteral("Дневниците съответстват на оборотите по сметки 4531 и 4532."));
        QVERIFY(deregistration.openWork(2026, 8).isEmpty());
        QCOMPARE(deregistration.issue(QStringLiteral("609"), std::nullopt, true).error,
                 QStringLiteral("Протоколът по чл. 111 ЗДДС вече е издаден."));
    }

    // Goods on 304 of 10 000,00 + 2 000,00 with full credit (05.07.2026) and
    // of 3 000,00 from a supplier not registered for VAT, deal БДК
    // (08.07.2026); the registration ends on 30.09.2026. Tax is owed only on
    // what credit was used for (ЗДДС, чл. 111, ал. 1): base 10 000,00, tax
    // 2 000,00 in September's cells 11 and 21, not 13 000,00 / 2 600,00. A
    // book bought for 1 000,00 + 90,00 is taxed at its own 9 %: cells 13 and
    // 24 take 1 000,00 and 90,00.
    void endingTheRegistrationTaxesOnlyGoodsBoughtWithCredit_data()
    {
        QTest::addColumn<bool>("books");
        QTest::newRow("goods at 20 %") << false;
        QTest::newRow("and books at 9 %") << true;
    }

    void endingTheRegistrationTaxesOnlyGoodsBoughtWithCredit()
    {
        QFETCH(bool, books);
        db->exec(QStringLiteral("UPDATE company SET vat_registered_on = '2020-01-01'"));
        const qint64 unregistered = partnerId(*db, QStringLiteral("Занаятчия ЕТ"), QStringLiteral("BG"));
        buyStock(QStringLiteral("0000008001"), QDate(2026, 7, 5), supplier, QStringLiteral("ПДК"), eur(10000), 20);
        buyStock(QStringLiteral("17"), QDate(2026, 7, 8), unregistered, QStringLiteral("БДК"), eur(3000), 0);
        if (books)
            buyStock(QStringLiteral("0000008002"), QDate(2026, 7, 9), supplier, QStringLiteral("ПДК"), eur(1000), 9);
        endRegistration(QDate(2026, 9, 30));

        const DeregistrationService deregistration(*db, chief);
        const Deregistration held = deregistration.list();
        QStringList expected{QStringLiteral("304 Стоки 10000.00 20 %")};
        if (books)
            expected.prepend(QStringLiteral("304 Стоки 1000.00 9 %"));
        QCOMPARE(heldRows(held), expected);
        QCOMPARE(held.base, books ? eur(11000) : eur(10000));
        QCOMPARE(held.tax, books ? eur(2090) : eur(2000));

        ensureAccount(*db, QStringLiteral("609"));
        const IdResult protocol = deregistration.issue(QStringLiteral("609"), held.base, true);
        QVERIFY2(protocol.ok(), qPrintable(protocol.error));
        const VatReturn september = VatService(*db).vatReturn(2026, 9);
        QCOMPARE(september.cells.value(QStringLiteral("11")), eur(10000));
        QCOMPARE(september.cells.value(QStringLiteral("21")), eur(2000));
        QCOMPARE(september.cells.value(QStringLiteral("13")), books ? eur(1000) : Money{});
        QCOMPARE(september.cells.value(QStringLiteral("24")), books ? eur(90) : Money{});
        QCOMPARE(postedBalance(*db, QStringLiteral("609")), books ? eur(2090) : eur(2000));
    }

    // Registered since 2020, the registration ends on 30.09.2026; each item
    // is taxed on what is left of the deliveries bought with credit, at its
    // purchase's rate (ЗДДС, чл. 111, ал. 1):
    // - A, at the average: 100 × 100,00 with credit (05.07), of which 50
    //   sold: 5 000,00 at 20 %; B, 30 × 100,00 from a supplier not
    //   registered (БДК, 08.07), all sold: nothing;
    // - F, first in, first out: 10 × 20,00 with credit (06.07), then 10 ×
    //   20,00 without (09.07), 10 sold: the 200,00 held is the second
    //   delivery, bought without credit: nothing;
    // - books, first in, first out: 10 × 50,00 + 9 % (10.07), 4 sold:
    //   300,00 at 9 %;
    // - D, 20 × 10,00 acquired from Germany on a protocol (11.07): 200,00
    //   at 20 %;
    // - E, an opening of 10 × 80,00 bought in an earlier year with credit,
    //   5 sold: 400,00 at 20 %;
    // - an anthology at 9 % made on 14.07 from 100 kg of paper bought with
    //   credit at 2,00 (12.07): 200,00 on 303 at 9 %.
    // Base 5 600,00 at 20 % (tax 1 120,00) and 500,00 at 9 % (45,00):
    // September's cells 11 = 5 600,00, 21 = 1 120,00, 13 = 500,00, 24 =
    // 45,00, tax 1 165,00. Shared out by account, the balance of 304 was
    // taxed as 4 585,23 at 20 % and 204,70 at 9 %, and 303's 200,00 at 20 %
    // (tax 975,47).
    void endingTheRegistrationTaxesEachItemByItsDeliveries()
    {
        db->exec(QStringLiteral("UPDATE company SET vat_registered_on = '2020-01-01'"));
        for (const char *code : {"302", "303", "306", "609"})
            ensureAccount(*db, QString::fromLatin1(code));
        const qint64 unregistered = partnerId(*db, QStringLiteral("Занаятчия ЕТ"), QStringLiteral("BG"));
        const qint64 german =
            vatPartner(*db, QStringLiteral("Lieferant GmbH"), QStringLiteral("DE"), QStringLiteral("DE123456789"));
        const QString goods = QStringLiteral("304");
        const qint64 a = goodsItem(QStringLiteral("A"), 20, QStringLiteral("average"), goods);
        const qint64 b = goodsItem(QStringLiteral("B"), 20, QStringLiteral("average"), goods);
        const qint64 f = goodsItem(QStringLiteral("F"), 20, QStringLiteral("fifo"), goods);
        const qint64 books = goodsItem(QStringLiteral("Книги"), 9, QStringLiteral("fifo"), goods);
        const qint64 d = goodsItem(QStringLiteral("D"), 20, QStringLiteral("average"), goods);
        const qint64 e = goodsItem(QStringLiteral("E"), 20, QStringLiteral("average"), goods);
        const qint64 paper = goodsItem(QStringLiteral("Хартия"), 20, QStringLiteral("average"), QStringLiteral("302"));
        const qint64 anthology = goodsItem(QStringLiteral("Сборник"), 9, QStringLiteral("average"), QStringLiteral("303"));
        QVERIFY(OpeningBalanceService(*db, chief).set(2026, goods, 0, eur(800)).ok());
        db->exec(QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, note) VALUES "
                                "(?, '2026-01-01', 10000, 80000, 'Начална наличност')"),
                 {e});
        buyItem(QStringLiteral("ФП"), QStringLiteral("1001"), QDate(2026, 7, 5), supplier, a, 100, 100, 20, QString());
        buyItem(QStringLiteral("ФП"), QStringLiteral("1002"), QDate(2026, 7, 6), supplier, f, 10, 20, 20, QString());
        buyItem(QStringLiteral("ФП"), QStringLiteral("17"), QDate(2026, 7, 8), unregistered, b, 30, 100, 0,
                QStringLiteral("БДК"));
        buyItem(QStringLiteral("ФП"), QStringLiteral("18"), QDate(2026, 7, 9), unregistered, f, 10, 20, 0,
                QStringLiteral("БДК"));
        buyItem(QStringLiteral("ФП"), QStringLiteral("1003"), QDate(2026, 7, 10), supplier, books, 10, 50, 9, QString());
        buyItem(QStringLiteral("ПР"), QString(), QDate(2026, 7, 11), german, d, 20, 10, 20, QStringLiteral("ВОП"));
        buyItem(QStringLiteral("ФП"), QStringLiteral("1004"), QDate(2026, 7, 12), supplier, paper, 100, 2, 20, QString());
        const ProductionService production(*db, chief);
        Recipe recipe;
        recipe.itemId = anthology;
        recipe.name = QStringLiteral("Сборник");
        recipe.outputQty = 1000;
        const IdResult saved = production.saveRecipe(recipe);
        QVERIFY(production.saveLine(saved.id, paper, 10000, Decimal{}).ok());
        const IdResult order = production.start(saved.id, QDate(2026, 7, 13), 10000, 1, QStringLiteral("306"), QString());
        QVERIFY2(order.ok(), qPrintable(order.error));
        QVERIFY(production.issueMaterials(order.id, QDate(2026, 7, 13), {}).ok());
        const IdResult made = production.complete(order.id, QDate(2026, 7, 14), 10000, true, QString(), QDate());
        QVERIFY2(made.ok(), qPrintable(made.error));
        sellItem(QDate(2026, 7, 20), b, 30);
        sellItem(QDate(2026, 7, 21), a, 50);
        sellItem(QDate(2026, 7, 22), books, 4);
        sellItem(QDate(2026, 7, 23), f, 10);
        sellItem(QDate(2026, 7, 24), e, 5);
        endRegistration(QDate(2026, 9, 30));

        const DeregistrationService deregistration(*db, chief);
        const Deregistration held = deregistration.list();
        QCOMPARE(heldRows(held), (QStringList{"303 Сметка 303 200.00 9 %", "304 Стоки 300.00 9 %", "304 Стоки 5600.00 20 %"}));
        QCOMPARE(held.base, eur(6100));
        QCOMPARE(held.tax, eur(1165));
        const IdResult protocol = deregistration.issue(QStringLiteral("609"), std::nullopt, true);
        QVERIFY2(protocol.ok(), qPrintable(protocol.error));
        const VatReturn september = VatService(*db).vatReturn(2026, 9);
        QCOMPARE(september.cells.value(QStringLiteral("11")), eur(5600));
        QCOMPARE(september.cells.value(QStringLiteral("21")), eur(1120));
        QCOMPARE(september.cells.value(QStringLiteral("13")), eur(500));
        QCOMPARE(september.cells.value(QStringLiteral("24")), eur(45));
    }

    // Tax is owed only on what credit was used for (ЗДДС, чл. 111, ал. 1):
    // with the July stock of 10 000,00 the machine bought with 2 400,00 of
    // credit is taxed at its carrying amount, the car bought without credit
    // is not.
    void endingTheRegistrationLeavesAssetsBoughtWithoutCredit()
    {
        stockHeldFromJuly(QStringLiteral("0000007002"));
        const auto asset = [this](const char *no, const char *name, Money cost, Money credit) {
            FixedAsset a;
            a.inventoryNo = QString::fromUtf8(no);
            a.name = QString::fromUtf8(name);
            a.commissionedOn = QDate(2026, 7, 1);
            a.cost = cost;
            a.rate = percent(20);
            a.taxRate = percent(15);
            const IdResult saved = AssetService(*db, chief).save(a);
            QVERIFY2(saved.ok(), qPrintable(saved.error));
            QVERIFY(AssetLife(*db, chief).setVatCredit(saved.id, credit).ok());
        };
        asset("М-1", "Машина", eur(12000), eur(2400));
        asset("А-1", "Лек автомобил", eur(36000), eur(0));
        endRegistration(QDate(2026, 8, 31));

        const Deregistration held = DeregistrationService(*db, chief).list();
        QStringList names;
        Money machine;
        for (const DeregistrationItem &item : held.items) {
            names << item.name;
            if (item.name == QStringLiteral("Машина"))
                machine = item.base;
        }
        QCOMPARE(names.size(), 2);
        QVERIFY(!names.contains(QStringLiteral("Лек автомобил")));
        QVERIFY(machine.cents > 0 && machine <= eur(12000));
        QCOMPARE(held.base, eur(10000) + machine);
    }
};

} // namespace

BRINMARK_TEST(TstVatRegistration)
#include "tst_vat_registration.moc"
