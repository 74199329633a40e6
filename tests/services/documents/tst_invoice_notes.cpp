// Credit and debit notes with item lines against posted sales invoices: what
// the invoice still allows, returned goods, VAT entries and open items.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/SettlementService.h"
#include "services/vat/VatService.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {


DocLine line(qint64 quantity, qint64 price, qint64 itemId = 0, const QString &text = QStringLiteral("Услуга"))
{
    DocLine l;
    l.description = itemId >= 1 ? QString() : text;
    l.quantity = Decimal{quantity * Decimal::scale};
    l.price = Decimal{price * Decimal::scale};
    l.itemId = itemId;
    return l;
}

class NotesCompany : public DocumentCompany {
public:
    NotesCompany()
    {
        client = vatClient();
    }

    // A posted sales invoice with item lines, due 14 days after its date.
    qint64 invoice(const QList<DocLine> &lines, bool post = true) const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = march5;
        in.dueDate = march5.addDays(14);
        in.partnerId = client;
        in.basis = QStringLiteral("Продажба");
        in.docLines = lines;
        const IdResult r = service().save(in, post);
        if (!r.ok())
            qFatal("invoice: %s", qPrintable(r.error));
        return r.id;
    }

    // Goods at 25,00 with ten units in stock worth 10,00 each.
    qint64 goods() const
    {
        const QSqlQuery q = db->exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, account_code, kind, "
                                                    "sale_price_micros) VALUES ('A1', 'Стока А', 'бр', '304', "
                                                    "'goods', ?)"),
                                     {25 * Decimal::scale});
        const qint64 id = q.lastInsertId().toLongLong();
        db->exec(QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents) "
                                "VALUES (?, '2026-01-01', 10000, 10000)"),
                 {id});
        return id;
    }

    qint64 client = 0;
};

} // namespace

class TestInvoiceNotes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void creditWithinWhatRemains_data();
    void creditWithinWhatRemains();
    void noteVatAndOpenItem_data();
    void noteVatAndOpenItem();
    void returnedGoods_data();
    void returnedGoods();
    void refusals_data();
    void refusals();
    void invoiceWithoutItemLines();
    void reversedNoteGivesBack();
    void noteTakesTheInvoiceRate();
};

void TestInvoiceNotes::creditWithinWhatRemains_data()
{
    QTest::addColumn<qint64>("earlierCredit"); // price of an earlier credit note, 0 = none
    QTest::addColumn<qint64>("earlierDebit");  // price of an earlier debit note, 0 = none
    QTest::addColumn<QString>("type");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<QString>("error");

    const QString credit = QStringLiteral("КИ");
    // The invoice: 100,00 and 20 % VAT = 120,00.
    QTest::newRow("part of the invoice") << 0LL << 0LL << credit << 50LL << QString();
    QTest::newRow("the whole invoice") << 0LL << 0LL << credit << 100LL << QString();
    QTest::newRow("more than the invoice")
        << 0LL << 0LL << credit << 101LL << QStringLiteral("Известието е за 121,20 EUR, а от фактурата остават 120,00 EUR.");
    QTest::newRow("exactly what an earlier note left") << 40LL << 0LL << credit << 60LL << QString();
    QTest::newRow("beyond what an earlier note left")
        << 40LL << 0LL << credit << 61LL << QStringLiteral("Известието е за 73,20 EUR, а от фактурата остават 72,00 EUR.");
    QTest::newRow("a debit note raises what remains") << 0LL << 10LL << credit << 110LL << QString();
    QTest::newRow("a debit note has no limit") << 40LL << 0LL << QStringLiteral("ДИ") << 500LL << QString();
}

void TestInvoiceNotes::creditWithinWhatRemains()
{
    QFETCH(qint64, earlierCredit);
    QFETCH(qint64, earlierDebit);
    QFETCH(QString, type);
    QFETCH(qint64, price);
    QFETCH(QString, error);

    NotesCompany c;
    DocumentService svc = c.service();
    const qint64 invoice = c.invoice({line(1, 100)});
    QCOMPARE(svc.invoiceBalance(invoice), Money{12000});
    if (earlierCredit > 0)
        QVERIFY(svc.creditNoteLines(invoice, march15, {line(1, earlierCredit)}, QStringLiteral("Отстъпка")).ok());
    if (earlierDebit > 0)
        QVERIFY(svc.debitNoteLines(invoice, march15, {line(1, earlierDebit)}, QStringLiteral("Доплащане")).ok());
    const Money before = svc.invoiceBalance(invoice);
    const qint64 documents = c.count(QStringLiteral("documents"));

    const IdResult note = svc.noteLines(type, invoice, march15, {line(1, price)}, QStringLiteral("Отстъпка"));
    QCOMPARE(note.error, error);
    if (!error.isEmpty()) {
        QCOMPARE(note.id, 0);
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(svc.invoiceBalance(invoice), before);
        return;
    }
    const qint64 signedTotal = (type == QStringLiteral("КИ") ? -1 : 1) * price * 120;
    QCOMPARE(svc.invoiceBalance(invoice), Money{before.cents + signedTotal});
    QVERIFY(svc.invoiceBalance(invoice).cents >= 0);
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestInvoiceNotes::noteVatAndOpenItem_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("credit note") << QStringLiteral("КИ");
    QTest::newRow("debit note") << QStringLiteral("ДИ");
}

void TestInvoiceNotes::noteVatAndOpenItem()
{
    QFETCH(QString, type);
    const bool credit = type == QStringLiteral("КИ");
    const qint64 sign = credit ? -1 : 1;

    NotesCompany c;
    DocumentService svc = c.service();
    const qint64 invoiceId = c.invoice({line(1, 100)});
    const Document invoice = *svc.repository.load(invoiceId);

    const IdResult r = svc.noteLines(type, invoiceId, march15, {line(1, 30)}, QStringLiteral("  Намаление   на цената "));
    QVERIFY2(r.ok(), qPrintable(r.error));
    const Document note = *svc.repository.load(r.id);

    QCOMPARE(note.typeCode, type);
    QVERIFY(note.posted);
    QCOMPARE(note.kind, DocKind::sell);
    QCOMPARE(note.partnerId, c.client);
    QCOMPARE(note.stornoOf, 0);
    QCOMPARE(note.extras.relatedDocId, invoiceId);
    QCOMPARE(note.extras.noteReason, QStringLiteral("Намаление на цената"));
    QCOMPARE(note.basis, QStringLiteral("%1 към ф-ра %2 от 05.03.2026")
                             .arg(credit ? QStringLiteral("Кредитно известие") : QStringLiteral("Дебитно известие"),
                                  invoice.number));
    // Notes continue the numbers of the invoices.
    QCOMPARE(note.number.toLongLong(), invoice.number.toLongLong() + 1);
    QCOMPARE(note.dueDate, credit ? QDate() : march15.addDays(14));
    QCOMPARE(note.vatBase, std::optional<Money>(Money{sign * 3000}));
    QCOMPARE(note.vatAmount, std::optional<Money>(Money{sign * 600}));
    QCOMPARE(describe(note.lines), (QStringList{QStringLiteral("411/702 %1").arg(sign * 3000),
                                                QStringLiteral("411/4532 %1").arg(sign * 600)}));

    const QList<VatEntry> vat = VatService(*c.db).entries(r.id);
    QCOMPARE(vat.size(), 1);
    QCOMPARE(vat.first().dealCode, VatService(*c.db).entries(invoiceId).first().dealCode);
    QCOMPARE(vat.first().base, Money{sign * 3000});
    QCOMPARE(vat.first().vat, Money{sign * 600});
    QCOMPARE(vat.first().period, QStringLiteral("2026-03"));

    // A credit note lowers what the invoice asks; a debit note is an item of
    // its own, due as long after its date as the invoice was.
    const SettlementService settlements(*c.db);
    const OpenItem item = *settlements.item(QStringLiteral("doc:%1").arg(invoiceId));
    QCOMPARE(item.amount, Money{credit ? 8400 : 12000});
    const std::optional<OpenItem> own = settlements.item(QStringLiteral("doc:%1").arg(r.id));
    QCOMPARE(own.has_value(), !credit);
    if (own) {
        QCOMPARE(own->amount, Money{3600});
        QCOMPARE(own->dueDate, march15.addDays(14));
    }

    const QString audit = c.db->scalar(QStringLiteral("SELECT action FROM audit_log WHERE entity = 'document' AND "
                                                      "entity_id = ? ORDER BY id DESC LIMIT 1"),
                                       {r.id})
                              .toString();
    QCOMPARE(audit, QStringLiteral("Издадено %1 към %2 за %3 EUR: Намаление на цената")
                        .arg(note.reference(), invoice.reference(), Money{sign * 3600}.toString()));
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestInvoiceNotes::returnedGoods_data()
{
    QTest::addColumn<bool>("issue");        // sales issue from stock
    QTest::addColumn<QList<qint64>>("first");  // quantities of the lines of the first note
    QTest::addColumn<QList<qint64>>("second"); // of a later note; empty = none
    QTest::addColumn<QString>("error");        // of the last note
    QTest::addColumn<qint64>("back");          // units back in stock in the end
    QTest::addColumn<qint64>("value");         // their value in cents

    // The invoice issued 5 units worth 50,00.
    QTest::newRow("two back, then four more")
        << true << QList<qint64>{2} << QList<qint64>{4}
        << QStringLiteral("Връщат се 4 бр Стока А, а с фактурата са изписани 3.") << 2LL << 2000LL;
    QTest::newRow("two back, then the other three") << true << QList<qint64>{2} << QList<qint64>{3} << QString() << 5LL
                                                     << 5000LL;
    QTest::newRow("two lines of one note above the sale")
        << true << QList<qint64>{3, 3} << QList<qint64>{}
        << QStringLiteral("Връщат се 3 бр Стока А, а с фактурата са изписани 2.") << 0LL << 0LL;
    QTest::newRow("sale issued nothing") << false << QList<qint64>{2} << QList<qint64>{} << QString() << 0LL << 0LL;
}

void TestInvoiceNotes::returnedGoods()
{
    QFETCH(bool, issue);
    QFETCH(QList<qint64>, first);
    QFETCH(QList<qint64>, second);
    QFETCH(QString, error);
    QFETCH(qint64, back);
    QFETCH(qint64, value);

    NotesCompany c;
    if (!issue)
        c.db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('stock.sale_issue', '0')"));
    DocumentService svc = c.service();
    const qint64 item = c.goods();
    const qint64 invoice = c.invoice({line(5, 0, item)});

    // The notes lower the price to 10,00 a unit so that the amount stays
    // within the invoice and only the quantity decides.
    const auto noteOf = [&](const QList<qint64> &quantities) {
        QList<DocLine> lines;
        for (qint64 q : quantities)
            lines << line(q, 10, item);
        return svc.creditNoteLines(invoice, march15, lines, QStringLiteral("Върната стока"));
    };
    IdResult last = noteOf(first);
    if (!second.isEmpty()) {
        QVERIFY2(last.ok(), qPrintable(last.error));
        const Document note = *svc.repository.load(last.id);
        // Two units of five come back at two fifths of their value.
        QCOMPARE(describe(note.lines), (QStringList{QStringLiteral("411/702 -2000"), QStringLiteral("411/4532 -400"),
                                                    QStringLiteral("702/304 -2000")}));
        QCOMPARE(note.lines.last().note, QStringLiteral("Отчетна стойност на върнатите: 2 бр Стока А"));
        QCOMPARE(note.lines.last().quantity, Decimal{-2 * Decimal::scale});
        last = noteOf(second);
    }
    QCOMPARE(last.error, error);

    QSqlQuery q = c.db->exec(QStringLiteral("SELECT COALESCE(SUM(qty_milli), 0), COALESCE(SUM(value_cents), 0), "
                                            "COUNT(*) FROM stock_moves WHERE note = 'Върната стока'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), back * 1000);
    QCOMPARE(q.value(1).toLongLong(), value);
    if (!issue) {
        QCOMPARE(q.value(2).toLongLong(), 0);
        QCOMPARE(svc.repository.load(last.id)->lines.size(), 2); // no cost correction
    }
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestInvoiceNotes::refusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("error");

    const QString credit = QStringLiteral("КИ");
    const QString debit = QStringLiteral("ДИ");
    QTest::newRow("no invoice") << "missing" << credit << QStringLiteral("Кредитно известие се издава към фактура за продажба.");
    // A note against a purchase invoice is the supplier's, under its number.
    QTest::newRow("purchase invoice")
        << "purchase" << debit << QStringLiteral("Въведете номера на известието от доставчика.");
    QTest::newRow("draft invoice") << "draft" << credit << QStringLiteral("Фактурата не е осчетоводена.");
    QTest::newRow("reversed invoice") << "reversed" << debit << QStringLiteral("Фактурата е сторнирана изцяло.");
    QTest::newRow("before the invoice")
        << "early" << credit << QStringLiteral("Известието не може да е с дата преди фактурата.");
    QTest::newRow("blank reason") << "blank" << debit << QStringLiteral("Въведете основанието за издаване на известието.");
    QTest::newRow("VAT filed")
        << "filed" << credit
        << QStringLiteral("ДДС за 03.2026 е подаден в НАП. Издайте известието с дата в неподаден период.");
    QTest::newRow("negative quantities") << "negative" << credit
                                         << QStringLiteral("Стойността на документа трябва да е по-голяма от нула.");
}

void TestInvoiceNotes::refusals()
{
    QFETCH(QString, situation);
    QFETCH(QString, type);
    QFETCH(QString, error);

    NotesCompany c;
    DocumentService svc = c.service();
    qint64 invoice = c.invoice({line(1, 100)}, situation != QLatin1String("draft"));
    QDate date = march15;
    QString reason = QStringLiteral("Отстъпка");
    QList<DocLine> lines{line(1, 10)};
    if (situation == QLatin1String("missing")) {
        invoice = 9999;
    } else if (situation == QLatin1String("purchase")) {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФП");
        in.number = QStringLiteral("77");
        in.date = march5;
        in.partnerId = c.client;
        in.docLines = {line(1, 100)};
        const IdResult r = svc.save(in, true);
        QVERIFY2(r.ok(), qPrintable(r.error));
        invoice = r.id;
    } else if (situation == QLatin1String("reversed")) {
        QVERIFY(svc.storno(invoice, march5).ok());
    } else if (situation == QLatin1String("early")) {
        date = march5.addDays(-1);
    } else if (situation == QLatin1String("blank")) {
        reason = QStringLiteral(" \t ");
    } else if (situation == QLatin1String("filed")) {
        c.db->exec(QStringLiteral("INSERT INTO vat_periods (year, month, filed_at, filed_by) VALUES (2026, 3, "
                                  "'2026-04-10', 'Иван')"));
    } else if (situation == QLatin1String("negative")) {
        lines = {line(-1, 10)};
    }
    const qint64 documents = c.count(QStringLiteral("documents"));
    const qint64 audits = c.count(QStringLiteral("audit_log"));

    const IdResult r = svc.noteLines(type, invoice, date, lines, reason);
    QCOMPARE(r.error, error);
    QCOMPARE(r.id, 0);
    QCOMPARE(c.count(QStringLiteral("documents")), documents);
    QCOMPARE(c.count(QStringLiteral("audit_log")), audits);
}

void TestInvoiceNotes::invoiceWithoutItemLines()
{
    NotesCompany c;
    DocumentService svc = c.service();
    DocumentInput in;
    in.typeCode = QStringLiteral("ФА");
    in.date = march5;
    in.partnerId = c.client;
    in.dealCode = QStringLiteral("09");
    in.posting.base = Money{10000};
    in.posting.account = QStringLiteral("703");
    const IdResult invoice = svc.save(in, true);
    QVERIFY2(invoice.ok(), qPrintable(invoice.error));
    QCOMPARE(svc.invoiceBalance(invoice.id), Money{10900});

    const IdResult r = svc.creditNoteLines(invoice.id, march15, {line(1, 40)}, QStringLiteral("Отстъпка"));
    QVERIFY2(r.ok(), qPrintable(r.error));
    const Document note = *svc.repository.load(r.id);
    QCOMPARE(note.docLines.first().dealCode, QStringLiteral("09"));
    QCOMPARE(note.docLines.first().accountCode, QStringLiteral("703"));
    QCOMPARE(describe(note.lines), (QStringList{QStringLiteral("411/703 -4000"), QStringLiteral("411/4532 -360")}));
    const QList<VatEntry> vat = VatService(*c.db).entries(r.id);
    QCOMPARE(vat.size(), 1);
    QCOMPARE(vat.first().dealCode, QStringLiteral("09"));
    QVERIFY(vat.first().userChosen);
    QCOMPARE(svc.invoiceBalance(invoice.id), Money{10900 - 4360});
}

} // namespace

BRINMARK_TEST(TestInvoiceNotes)
// A note cancelled by storno no longer counts against the invoice: its
// amount, its returned goods and its lowering of the open item come back.
void TestInvoiceNotes::reversedNoteGivesBack()
{
    NotesCompany c;
    DocumentService svc = c.service();
    const qint64 item = c.goods();
    const qint64 invoice = c.invoice({line(5, 20, item)}); // 100,00 and 20 % VAT
    const SettlementService settlements(*c.db);
    const QString key = QStringLiteral("doc:%1").arg(invoice);

    const IdResult wrong = svc.creditNoteLines(invoice, march15, {line(2, 20, item)}, QStringLiteral("Грешно"));
    QVERIFY2(wrong.ok(), qPrintable(wrong.error));
    QCOMPARE(svc.invoiceBalance(invoice), Money{7200});
    QCOMPARE(settlements.item(key)->amount, Money{7200});
    const IdResult storno = svc.storno(wrong.id, march15);
    QVERIFY2(storno.ok(), qPrintable(storno.error));
    QCOMPARE(svc.invoiceBalance(invoice), Money{12000});
    QCOMPARE(settlements.item(key)->amount, Money{12000});

    // All five units may come back again, and not one more.
    QCOMPARE(svc.creditNoteLines(invoice, march15, {line(6, 1, item)}, QStringLiteral("Върната стока")).error,
             QStringLiteral("Връщат се 6 бр Стока А, а с фактурата са изписани 5."));
    const IdResult whole = svc.creditNoteLines(invoice, march15, {line(5, 20, item)}, QStringLiteral("Върната стока"));
    QVERIFY2(whole.ok(), qPrintable(whole.error));
    QCOMPARE(svc.invoiceBalance(invoice), Money{0});
    QCOMPARE(settlements.item(key)->amount, Money{0});
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

DocLine ratedLine(qint64 price, qint64 ratePercent, const QString &account = QString())
{
    DocLine l = line(1, price);
    l.vatRate = Decimal{ratePercent * Decimal::scale};
    l.accountCode = account;
    return l;
}

// A note changes the base and the tax of its own invoice: a line at 20 % to
// an invoice taxed at 9 % is taken at 9 %, for a sale and for a supplier's
// note alike, and the filed month of the invoice stays as it was.
void TestInvoiceNotes::noteTakesTheInvoiceRate()
{
    NotesCompany c;
    DocumentService svc = c.service();
    const VatService vat(*c.db);
    const qint64 hotel =
        partnerId(*c.db, QStringLiteral("Хотел Пирин Изток ЕООД"), QStringLiteral("BG"), QStringLiteral("BG201554321"));

    DocumentInput sale;
    sale.typeCode = QStringLiteral("ФА");
    sale.date = QDate(2026, 2, 14);
    sale.partnerId = c.client;
    sale.docLines = {ratedLine(1200, 9)};
    const IdResult invoice = svc.save(sale, true);
    QVERIFY2(invoice.ok(), qPrintable(invoice.error));
    DocumentInput purchase;
    purchase.typeCode = QStringLiteral("ФП");
    purchase.number = QStringLiteral("0000004711");
    purchase.date = QDate(2026, 2, 12);
    purchase.partnerId = hotel;
    purchase.docLines = {ratedLine(850, 9, QStringLiteral("602"))};
    const IdResult bought = svc.save(purchase, true);
    QVERIFY2(bought.ok(), qPrintable(bought.error));
    QCOMPARE(vat.vatReturn(2026, 2).cells.value("41"), Money{7650});
    QVERIFY(vat.setFiled(2026, 2, true, QStringLiteral("Иван")).ok());

    QVERIFY(svc.supplierNoteLines(true, bought.id, QStringLiteral("0000004790"), QDate(2026, 3, 3),
                                  {ratedLine(150, 9)}, QStringLiteral("Намаление"))
                .ok());
    const IdResult second = svc.supplierNoteLines(true, bought.id, QStringLiteral("0000004791"), QDate(2026, 3, 5),
                                                  {ratedLine(100, 20)}, QStringLiteral("Намаление"));
    QVERIFY2(second.ok(), qPrintable(second.error));
    QCOMPARE(vat.entries(second.id).first().vat, Money{-900});
    QCOMPARE(vat.vatReturn(2026, 3).cells.value("41"), Money{-2250});

    QVERIFY(svc.creditNoteLines(invoice.id, QDate(2026, 4, 6), {ratedLine(300, 9)}, QStringLiteral("Отстъпка")).ok());
    QVERIFY(svc.creditNoteLines(invoice.id, QDate(2026, 4, 8), {ratedLine(100, 20)}, QStringLiteral("Отстъпка")).ok());
    const VatReturn april = vat.vatReturn(2026, 4);
    QCOMPARE(april.cells.value("13"), Money{-40000});
    QCOMPARE(april.cells.value("24"), Money{-3600});
    QCOMPARE(april.cells.value("11"), Money{0});
    QCOMPARE(april.cells.value("21"), Money{0});

    // An invoice of two rates takes a note at either, and no other.
    DocumentInput mixed = sale;
    mixed.date = QDate(2026, 4, 10);
    mixed.docLines = {ratedLine(100, 9), ratedLine(200, 20)};
    const IdResult two = svc.save(mixed, true);
    QVERIFY2(two.ok(), qPrintable(two.error));
    const qint64 documents = c.count(QStringLiteral("documents"));
    QCOMPARE(svc.creditNoteLines(two.id, QDate(2026, 4, 12), {ratedLine(10, 0)}, QStringLiteral("Отстъпка")).error,
             QStringLiteral("Фактурата е с ДДС 9 % и 20 %: известието към нея не може да е с 0 %."));
    QCOMPARE(c.count(QStringLiteral("documents")), documents);
    const IdResult at20 = svc.creditNoteLines(two.id, QDate(2026, 4, 12), {ratedLine(10, 20)}, QStringLiteral("Отстъпка"));
    QVERIFY2(at20.ok(), qPrintable(at20.error));
    QCOMPARE(vat.entries(at20.id).first().vat, Money{-200});
    QCOMPARE(svc.invoiceRates(two.id), (QList<Decimal>{Decimal{9 * Decimal::scale}, Decimal{20 * Decimal::scale}}));

    // The invoice's 9 % part is 100,00: a note cannot take 150,00 off it,
    // though the whole invoice is larger; 100,00 leaves the part at nothing.
    const qint64 before = c.count(QStringLiteral("documents"));
    QCOMPARE(svc.creditNoteLines(two.id, QDate(2026, 4, 13), {ratedLine(150, 9)}, QStringLiteral("Отстъпка")).error,
             QStringLiteral("Известието е за основа 150,00 EUR с ДДС 9 %, а от фактурата с тази ставка остават 100,00 EUR."));
    QCOMPARE(c.count(QStringLiteral("documents")), before);
    QVERIFY(svc.creditNoteLines(two.id, QDate(2026, 4, 13), {ratedLine(100, 9)}, QStringLiteral("Отстъпка")).ok());
    QCOMPARE(svc.creditNoteLines(two.id, QDate(2026, 4, 14), {ratedLine(1, 9)}, QStringLiteral("Отстъпка")).error,
             QStringLiteral("Известието е за основа 1,00 EUR с ДДС 9 %, а от фактурата с тази ставка остават 0,00 EUR."));
}

#include "tst_invoice_notes.moc"
