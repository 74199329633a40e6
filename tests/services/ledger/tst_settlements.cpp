#include "BrinmarkTest.h"
#include "data/Database.h"
#include "services/ledger/SettlementService.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;

namespace {

struct Pay {
    QString key;
    qint64 cents;
    qint64 fxCents = 0;
};

class SettlementCompany {
public:
    SettlementCompany() : db(Database::openInMemory())
    {
        const char *const accounts[][2] = {{"401", "passive"}, {"411", "active"},  {"4532", "passive"},
                                           {"4531", "active"}, {"503", "active"},  {"702", "income"},
                                           {"602", "expense"}, {"624", "expense"}, {"724", "income"}};
        for (const auto &a : accounts)
            db->exec(QStringLiteral("INSERT INTO accounts (code, name, kind) VALUES (?, ?, ?)"),
                     {QString::fromLatin1(a[0]), QStringLiteral("Сметка %1").arg(QString::fromLatin1(a[0])),
                      QString::fromLatin1(a[1])});
        db->exec(QStringLiteral("INSERT INTO partners (id, name, iban) VALUES (1, 'Алфа', 'BG80BNBG96611020345678'), "
                                "(2, 'Бета', NULL)"));
    }

    qint64 draft(const QString &type, const QString &kind, const QDate &date, qint64 partner = 1, qint64 stornoOf = 0)
    {
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date, partner_id, storno_of) VALUES (?, ?, ?, ?, ?)"),
                 {type, kind, isoDate(date), partner ? QVariant(partner) : QVariant(),
                  stornoOf ? QVariant(stornoOf) : QVariant()});
        const qint64 id = db->scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
        db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                                "VALUES (?, 1, '411', '702', 100), (?, 2, '411', '702', 100)"),
                 {id, id});
        return id;
    }

    void post(qint64 id, const QString &number = QString())
    {
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = ? WHERE id = ?"),
                 {number.isEmpty() ? QString::number(id).rightJustified(10, QLatin1Char('0')) : number, id});
    }

    // A posted invoice-like document with its VAT base and VAT.
    qint64 invoice(qint64 base, qint64 vat, const QDate &date = QDate(2026, 1, 10), const QDate &due = QDate(),
                   const QString &type = QStringLiteral("ФА"), const QString &kind = QStringLiteral("sell"),
                   qint64 related = 0, qint64 partner = 1, const QString &currencyCode = QString(),
                   qint64 fxBase = 0, qint64 fxVat = 0)
    {
        const qint64 id = draft(type, kind, date, partner);
        if (!currencyCode.isEmpty())
            currency(id, currencyCode, fxBase, fxVat);
        db->exec(QStringLiteral("UPDATE documents SET vat_base_cents = ?, vat_amount_cents = ?, due_date = ?, "
                                "related_doc_id = ? WHERE id = ?"),
                 {base, vat, due.isValid() ? QVariant(isoDate(due)) : QVariant(), related ? QVariant(related) : QVariant(),
                  id});
        post(id);
        return id;
    }

    void currency(qint64 id, const QString &code, qint64 fxBase, qint64 fxVat)
    {
        // Written on the draft: a posted document's currency is frozen.
        db->exec(QStringLiteral("UPDATE documents SET currency = ?, fx_base_cents = ?, fx_vat_cents = ? WHERE id = ?"),
                 {code, fxBase, fxVat, id});
    }

    // A bank payment with one line per settlement, stored as a draft and
    // posted when asked.
    qint64 payment(const QList<Pay> &pays, bool posted)
    {
        const qint64 id = draft(QStringLiteral("БИ"), QStringLiteral("bank"), QDate(2026, 2, 1), 0);
        QList<SettlementInput> inputs;
        int line = 0;
        for (const Pay &p : pays)
            inputs.append(SettlementInput{++line, p.key, Money{p.cents}, Money{p.fxCents}});
        settlements().replaceForDraft(id, inputs);
        if (posted)
            post(id);
        return id;
    }

    qint64 storno(qint64 of)
    {
        const qint64 id = draft(QStringLiteral("СТ"), QStringLiteral("order"), QDate(2026, 2, 15), 0, of);
        post(id);
        return id;
    }

    // The refusal of replaceForDraft inside a transaction that then rolls back.
    QString refusal(qint64 paymentId, const QList<SettlementInput> &inputs)
    {
        try {
            Transaction tx(*db);
            settlements().replaceForDraft(paymentId, inputs);
            tx.commit();
        } catch (const DbError &e) {
            return e.message;
        }
        return QString();
    }

    QString checkRefusal(qint64 paymentId)
    {
        try {
            settlements().checkRemainders(paymentId);
        } catch (const DbError &e) {
            return e.message;
        }
        return QString();
    }

    SettlementService settlements() const { return SettlementService(*db); }
    OpenItem item(qint64 documentId) const { return *settlements().item(QStringLiteral("doc:%1").arg(documentId)); }
    qint64 count(const QString &sql, const QVariantList &values = {}) const { return db->scalar(sql, values).toLongLong(); }

    std::unique_ptr<Database> db;
};

QString doc(qint64 id) { return QStringLiteral("doc:%1").arg(id); }

// What the notices of a day counted before the read by due date: every item
// read, and those open with a due date by `until` summed.
DueTotals totalsOfFullRead(const QList<OpenItem> &items, const QDate &before, const QDate &until)
{
    DueTotals totals;
    for (const OpenItem &item : items) {
        const bool settled = item.currency.isEmpty() ? item.paid >= item.amount : item.fxPaid >= item.fxAmount;
        if (item.reversed || settled || !item.dueDate.isValid() || item.paid >= item.amount || item.dueDate > until)
            continue;
        const bool late = item.dueDate < before;
        DueTotal &total = item.side == SettlementSide::Receivable ? (late ? totals.receivableBefore : totals.receivableFrom)
                                                                   : (late ? totals.payableBefore : totals.payableFrom);
        ++total.count;
        total.rest += item.amount - item.paid;
    }
    return totals;
}

QString dueText(const DueTotals &t)
{
    QStringList parts;
    for (const DueTotal *total : {&t.receivableBefore, &t.receivableFrom, &t.payableBefore, &t.payableFrom})
        parts << QStringLiteral("%1 за %2").arg(total->count).arg(total->rest.toString());
    return parts.join(QStringLiteral(" | "));
}

// Every figure of the items, one line each.
QStringList itemTexts(const QList<OpenItem> &items)
{
    QStringList out;
    for (const OpenItem &it : items)
        out << QStringLiteral("%1 %2 %3 due %4 owes %5 paid %6 pending %7 fx %8/%9 reval %10%11%12")
                   .arg(it.key, it.side == SettlementSide::Receivable ? QStringLiteral("R") : QStringLiteral("P"),
                        it.reference(), isoDate(it.dueDate))
                   .arg(it.amount.cents)
                   .arg(it.paid.cents)
                   .arg(it.pending.cents)
                   .arg(it.fxPaid.cents)
                   .arg(it.fxAmount.cents)
                   .arg(it.fxRevaluation.cents)
                   .arg(it.reversed ? QStringLiteral(" reversed") : QString(), it.currency);
    return out;
}

// What the kept balances give beside what the documents and settlements
// give worked out afresh: every item now and on each day, and what falls due.
QString keptApart(const Database &db)
{
    const SettlementService kept(db);
    const SettlementService worked(db, ItemSource::Worked);
    if (const QStringList differ = kept.keptDifferences(); !differ.isEmpty())
        return QStringLiteral("kept rows differ: ") + differ.join(QStringLiteral(", "));
    if (itemTexts(kept.load(std::nullopt, QString())) != itemTexts(worked.load(std::nullopt, QString())))
        return QStringLiteral("now: ") + itemTexts(kept.load(std::nullopt, QString())).join(QStringLiteral("; "));
    for (const QDate &day : {QDate(2025, 12, 31), QDate(2026, 1, 31), QDate(2026, 2, 14), QDate(2026, 2, 15),
                             QDate(2026, 3, 31), QDate(2026, 12, 31)}) {
        for (const bool open : {false, true}) {
            const QStringList a = itemTexts(kept.itemsAt(std::nullopt, day, open));
            if (a != itemTexts(worked.itemsAt(std::nullopt, day, open)))
                return QStringLiteral("on %1: %2").arg(isoDate(day), a.join(QStringLiteral("; ")));
        }
        const QStringList fx = itemTexts(kept.foreignItemsAt(SettlementSide::Receivable, day));
        if (fx != itemTexts(worked.foreignItemsAt(SettlementSide::Receivable, day)))
            return QStringLiteral("in a currency on %1: %2").arg(isoDate(day), fx.join(QStringLiteral("; ")));
        const QString due = dueText(kept.dueTotals(day, day.addDays(7)));
        if (due != dueText(worked.dueTotals(day, day.addDays(7))))
            return QStringLiteral("due by %1: %2").arg(isoDate(day), due);
    }
    return QString();
}

} // namespace

class TestSettlements : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sideOfAccount_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("side");
        QTest::newRow("411") << "411" << int(SettlementSide::Receivable);
        QTest::newRow("4111") << "4111" << int(SettlementSide::Receivable);
        QTest::newRow("401") << "401" << int(SettlementSide::Payable);
        QTest::newRow("4") << "4" << int(SettlementSide::Payable);
        QTest::newRow("empty") << "" << int(SettlementSide::Payable);
    }
    void sideOfAccount()
    {
        QFETCH(QString, account);
        QFETCH(int, side);
        QCOMPARE(int(SettlementService::sideOfAccount(account)), side);
    }

    // An invoice of 120,00 with a credit note of −20,00 is one item of
    // 100,00; a debit note of 10,00 is an item of its own.
    void notesAndKinds()
    {
        SettlementCompany c;
        const qint64 invoice = c.invoice(10000, 2000, QDate(2026, 1, 10), QDate(2026, 2, 10));
        c.invoice(-1667, -333, QDate(2026, 1, 12), QDate(), QStringLiteral("КИ"), QStringLiteral("sell"), invoice);
        const qint64 debit =
            c.invoice(833, 167, QDate(2026, 1, 13), QDate(), QStringLiteral("ДИ"), QStringLiteral("sell"), invoice);
        const qint64 purchase = c.invoice(5000, 1000, QDate(2026, 1, 5), QDate(), QStringLiteral("ФП"),
                                          QStringLiteral("buy"), 0, 2);
        const qint64 protocol = c.invoice(3000, 600, QDate(2026, 1, 6), QDate(), QStringLiteral("ПР"), QStringLiteral("vop"));
        c.invoice(7000, 1400, QDate(2026, 1, 7), QDate(), QStringLiteral("МО"), QStringLiteral("order"));
        // A draft invoice and one without a VAT base are not items.
        c.draft(QStringLiteral("ФА"), QStringLiteral("sell"), QDate(2026, 1, 8));

        const QList<OpenItem> all = c.settlements().load(std::nullopt, QString());
        QCOMPARE(all.size(), 4);
        const OpenItem inv = c.item(invoice);
        QCOMPARE(inv.amount.cents, qint64(10000));
        QCOMPARE(inv.side, SettlementSide::Receivable);
        QCOMPARE(inv.partnerName, QStringLiteral("Алфа"));
        QCOMPARE(inv.partnerIban, QStringLiteral("BG80BNBG96611020345678"));
        QCOMPARE(inv.typeCode, QStringLiteral("ФА"));
        QCOMPARE(inv.reference(), QStringLiteral("ФА %1").arg(invoice));
        QCOMPARE(inv.dueDate, QDate(2026, 2, 10));
        QCOMPARE(inv.documentId, invoice);
        QCOMPARE(inv.itemId, qint64(0));
        QCOMPARE(c.item(debit).amount.cents, qint64(1000));
        QCOMPARE(c.item(purchase).side, SettlementSide::Payable);
        QCOMPARE(c.item(purchase).partnerIban, QString());
        QCOMPARE(c.item(protocol).amount.cents, qint64(3000));
        QCOMPARE(c.item(protocol).side, SettlementSide::Payable);
        QCOMPARE(c.settlements().items(SettlementSide::Receivable, false).size(), 2);
        QCOMPARE(c.settlements().items(SettlementSide::Payable, false).size(), 2);
        QCOMPARE(c.settlements().invoiceItems().size(), 4);
        QCOMPARE(c.settlements().invoiceItems().value(debit).key, doc(debit));
        QVERIFY(!c.settlements().item(QStringLiteral("doc:999")));
    }

    void openingItems()
    {
        SettlementCompany c;
        c.db->exec(QStringLiteral("INSERT INTO open_items (id, partner_id, account_code, number, doc_date, due_date, "
                                  "amount_cents) VALUES (1, 1, '411', '0000000777', '2025-11-30', '2025-12-30', 50000), "
                                  "(2, 2, '401', 'F-15', '2025-12-01', NULL, 30000)"));
        const std::optional<OpenItem> receivable = c.settlements().item(QStringLiteral("item:1"));
        QVERIFY(receivable);
        QCOMPARE(receivable->side, SettlementSide::Receivable);
        QCOMPARE(receivable->reference(), QStringLiteral("0000000777"));
        QCOMPARE(receivable->itemId, qint64(1));
        QCOMPARE(receivable->documentId, qint64(0));
        QCOMPARE(receivable->typeCode, QString());
        QCOMPARE(c.settlements().item(QStringLiteral("item:2"))->side, SettlementSide::Payable);
        QVERIFY(c.settlements().invoiceItems().isEmpty());

        const qint64 pay = c.payment({{QStringLiteral("item:1"), 20000}}, true);
        QCOMPARE(c.settlements().item(QStringLiteral("item:1"))->paid.cents, qint64(20000));
        const QList<SettlementInput> stored = c.settlements().forDocument(pay);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].key, QStringLiteral("item:1"));
        QVERIFY(c.db->scalar(QStringLiteral("SELECT invoice_doc_id FROM settlements")).isNull());
    }

    // Items come by due date, an item without one by its date among them.
    void order()
    {
        SettlementCompany c;
        const qint64 a = c.invoice(100, 0, QDate(2026, 1, 1), QDate(2026, 3, 1));
        const qint64 b = c.invoice(100, 0, QDate(2026, 2, 1));
        const qint64 d = c.invoice(100, 0, QDate(2026, 1, 15), QDate(2026, 1, 20));
        const qint64 e = c.invoice(100, 0, QDate(2026, 1, 5), QDate(2026, 2, 1));
        QStringList keys;
        for (const OpenItem &it : c.settlements().items(SettlementSide::Receivable, false))
            keys.append(it.key);
        QCOMPARE(keys, QStringList({doc(d), doc(e), doc(b), doc(a)}));
    }

    // A payment settles part of an invoice, a second one the rest.
    void partialAndFullSettlementByBank()
    {
        SettlementCompany c;
        const qint64 invoice = c.invoice(10000, 2000, QDate(2026, 1, 10), QDate(2026, 3, 31));
        const qint64 other = c.invoice(5000, 1000, QDate(2026, 1, 11));
        QCOMPARE(paymentStatusText(c.item(invoice), true, false), QStringLiteral("Неплатена · до 31.03.2026"));

        const qint64 first = c.payment({{doc(invoice), 7000}}, true);
        OpenItem it = c.item(invoice);
        QCOMPARE(it.paid.cents, qint64(7000));
        QCOMPARE(it.pending.cents, qint64(0));
        QCOMPARE(paymentStatusText(it, true, false), QStringLiteral("Частично · остават 50,00"));
        QCOMPARE(c.settlements().items(SettlementSide::Receivable, true).size(), 2);

        c.payment({{doc(invoice), 5000}, {doc(other), 2000}}, true);
        it = c.item(invoice);
        QCOMPARE(it.paid.cents, qint64(12000));
        QCOMPARE(paymentStatusText(it, true, false), QStringLiteral("Платена"));
        const QList<OpenItem> open = c.settlements().items(SettlementSide::Receivable, true);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open[0].key, doc(other));
        QCOMPARE(open[0].amount.cents - open[0].paid.cents, qint64(4000));
        // Nothing is left to pay on the invoice.
        const qint64 third = c.draft(QStringLiteral("БИ"), QStringLiteral("bank"), QDate(2026, 2, 2), 0);
        QCOMPARE(c.refusal(third, {{1, doc(invoice), Money{1}, Money{}}}),
                 QStringLiteral("Сумата 0,01 е по-голяма от остатъка по ФА %1 (0,00).").arg(invoice));

        // The storno of the first payment makes 70,00 unpaid again.
        c.storno(first);
        it = c.item(invoice);
        QCOMPARE(it.paid.cents, qint64(5000));
        QCOMPARE(c.settlements().items(SettlementSide::Receivable, true).size(), 2);
    }

    // Paid 50,00 by a posted payment and 30,00 by a draft: 60,00 more is
    // refused, 50,00 is accepted.
    void draftsDoNotReduceTheRemainder()
    {
        SettlementCompany c;
        const qint64 invoice = c.invoice(8333, 1667);
        c.payment({{doc(invoice), 5000}}, true);
        const qint64 draft = c.payment({{doc(invoice), 3000}}, false);
        const OpenItem it = c.item(invoice);
        QCOMPARE(it.paid.cents, qint64(5000));
        QCOMPARE(it.pending.cents, qint64(3000));
        QCOMPARE(paymentStatusText(it, true, false), QStringLiteral("Частично · остават 50,00"));
        QCOMPARE(c.settlements().items(SettlementSide::Receivable, true).size(), 1);

        const qint64 next = c.draft(QStringLiteral("БИ"), QStringLiteral("bank"), QDate(2026, 2, 2), 0);
        QCOMPARE(c.refusal(next, {{1, doc(invoice), Money{6000}, Money{}}}),
                 QStringLiteral("Сумата 60,00 е по-голяма от остатъка по ФА %1 (50,00).").arg(invoice));
        QCOMPARE(c.refusal(next, {{1, doc(invoice), Money{5000}, Money{}}}), QString());
        QCOMPARE(c.item(invoice).pending.cents, qint64(8000));
        // Saving the draft again replaces its settlements.
        QCOMPARE(c.refusal(draft, {{2, doc(invoice), Money{1000}, Money{}}}), QString());
        QCOMPARE(c.item(invoice).pending.cents, qint64(6000));
        const QList<SettlementInput> stored = c.settlements().forDocument(draft);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].lineNo, 2);
        QCOMPARE(stored[0].amount.cents, qint64(1000));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("error"); // %1 = invoice id
        QTest::newRow("unknown document") << "doc:999" << qint64(100) << "Фактурата за плащане не е намерена.";
        QTest::newRow("unknown opening item") << "item:5" << qint64(100) << "Фактурата за плащане не е намерена.";
        QTest::newRow("nonsense key") << "abc" << qint64(100) << "Фактурата за плащане не е намерена.";
        QTest::newRow("zero") << "invoice" << qint64(0) << "Сумата на плащането трябва да е положителна.";
        // A negative settlement is a returned payment: it reopens only what was paid.
        QTest::newRow("negative") << "invoice" << qint64(-100) << "Възстановената сума 1,00 е по-голяма от платеното по ФА %1 (0,00).";
        QTest::newRow("whole amount") << "invoice" << qint64(12000) << "";
        QTest::newRow("a cent more") << "invoice" << qint64(12001)
                                     << "Сумата 120,01 е по-голяма от остатъка по ФА %1 (120,00).";
    }
    void refusals()
    {
        QFETCH(QString, key);
        QFETCH(qint64, cents);
        QFETCH(QString, error);
        SettlementCompany c;
        const qint64 invoice = c.invoice(10000, 2000);
        const qint64 pay = c.draft(QStringLiteral("БИ"), QStringLiteral("bank"), QDate(2026, 2, 2), 0);
        c.payment({{doc(invoice), 500}}, false);
        const QString k = key == QLatin1String("invoice") ? doc(invoice) : key;
        QCOMPARE(c.refusal(pay, {{1, k, Money{cents}, Money{}}}), error.contains(QLatin1String("%1")) ? error.arg(invoice) : error);
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM settlements WHERE payment_doc_id = ?"), {pay}),
                 qint64(error.isEmpty() ? 1 : 0));
    }

    // Two lines of one payment against one invoice are added together: they
    // may not pay more than the remainder between them.
    void linesOfOnePaymentAddUp()
    {
        SettlementCompany c;
        const qint64 invoice = c.invoice(8333, 1667);
        c.payment({{doc(invoice), 5000}}, true);
        const qint64 pay = c.draft(QStringLiteral("БИ"), QStringLiteral("bank"), QDate(2026, 2, 2), 0);
        // A stored settlement of the draft survives a refused save.
        QCOMPARE(c.refusal(pay, {{1, doc(invoice), Money{100}, Money{}}}), QString());
        QCOMPARE(c.refusal(pay, {{1, doc(invoice), Money{3000}, Money{}}, {2, doc(invoice), Money{3000}, Money{}}}),
                 QStringLiteral("Сумата 60,00 е по-голяма от остатъка по ФА %1 (50,00).").arg(invoice));
        QCOMPARE(c.count(QStringLiteral("SELECT SUM(amount_cents) FROM settlements WHERE payment_doc_id = ?"), {pay}),
                 qint64(100));
        QCOMPARE(c.refusal(pay, {{1, doc(invoice), Money{2500}, Money{}}, {2, doc(invoice), Money{2500}, Money{}}}),
                 QString());
        c.post(pay);
        QCOMPARE(c.item(invoice).paid, c.item(invoice).amount);
    }

    // Two drafts may each fit the remainder; posting checks again against
    // what other payments have been posted since.
    void postingChecksAgain()
    {
        SettlementCompany c;
        const qint64 invoice = c.invoice(10000, 2000);
        const qint64 a = c.payment({{doc(invoice), 8000}}, false);
        const qint64 b = c.payment({{doc(invoice), 5000}, {doc(invoice), 3000}}, false);
        QCOMPARE(c.checkRefusal(a), QString());
        c.post(a);
        // Called again once the payment is posted, it does not count itself twice.
        QCOMPARE(c.checkRefusal(a), QString());
        const QString refusal = QStringLiteral("Сумата 80,00 е по-голяма от остатъка по ФА %1 (40,00).").arg(invoice);
        QCOMPARE(c.checkRefusal(b), refusal);
        c.post(b); // as if the check had not run
        QCOMPARE(c.checkRefusal(b), refusal);
        // A payment without settlements has nothing to check.
        QCOMPARE(c.checkRefusal(c.draft(QStringLiteral("БИ"), QStringLiteral("bank"), QDate(2026, 2, 2), 0)), QString());
    }

    void postingAfterTheInvoiceWasReversed()
    {
        SettlementCompany c;
        const qint64 invoice = c.invoice(10000, 2000);
        const qint64 pay = c.payment({{doc(invoice), 1000}}, false);
        c.storno(invoice);
        QCOMPARE(c.checkRefusal(pay), QStringLiteral("Сумата 10,00 е по-голяма от остатъка по ФА %1 (0,00).").arg(invoice));
        const OpenItem it = c.item(invoice);
        QVERIFY(it.reversed);
        QCOMPARE(paymentStatusText(it, true, false), QStringLiteral("Сторнирана"));
        QVERIFY(c.settlements().items(SettlementSide::Receivable, true).isEmpty());
        QCOMPARE(c.settlements().items(SettlementSide::Receivable, false).size(), 1);
    }

    void postedSettlementsAreFrozen()
    {
        SettlementCompany c;
        const qint64 invoice = c.invoice(10000, 2000);
        const qint64 pay = c.payment({{doc(invoice), 1000}}, true);
        QCOMPARE(c.refusal(pay, {}), QStringLiteral("Разплащанията на осчетоводен документ не могат да се променят."));
        QString error;
        try {
            c.db->exec(QStringLiteral("UPDATE settlements SET amount_cents = 1"));
        } catch (const DbError &e) {
            error = e.message;
        }
        QCOMPARE(error, QStringLiteral("Разплащанията не се редактират; изтрийте черновата и я въведете отново."));
    }

    // 110,00 USD booked at 100,00 EUR and revalued by +2,00 EUR.
    void currencyItems()
    {
        SettlementCompany c;
        const qint64 invoice = c.invoice(8333, 1667, QDate(2026, 1, 10), QDate(), QStringLiteral("ФА"),
                                         QStringLiteral("sell"), 0, 1, QStringLiteral("USD"), 9167, 1833);
        c.invoice(-833, -167, QDate(2026, 1, 12), QDate(), QStringLiteral("КИ"),
              QStringLiteral("sell"), invoice, 1, QStringLiteral("USD"), -917, -183);
        const qint64 reval = c.draft(QStringLiteral("МО"), QStringLiteral("order"), QDate(2026, 1, 31), 0);
        c.db->exec(QStringLiteral("INSERT INTO fx_revaluations (document_id, item_key, as_of, rate_micros, amount_cents) "
                                  "VALUES (?, ?, '2026-01-31', 1080000, 200)"),
                   {reval, doc(invoice)});
        QCOMPARE(c.item(invoice).amount.cents, qint64(9000)); // the draft revaluation does not count
        c.post(reval);
        OpenItem it = c.item(invoice);
        QCOMPARE(it.currency, QStringLiteral("USD"));
        QCOMPARE(it.fxAmount.cents, qint64(9900));
        QCOMPARE(it.fxRevaluation.cents, qint64(200));
        QCOMPARE(it.amount.cents, qint64(9200));

        const qint64 pay = c.draft(QStringLiteral("БИ"), QStringLiteral("bank"), QDate(2026, 2, 2), 0);
        QCOMPARE(c.refusal(pay, {{1, doc(invoice), Money{5000}, Money{}}}),
                 QStringLiteral("ФА %1 е във валута (USD). Платете я с „Плащане във валута“ от списъка на вземанията "
                                "или задълженията.")
                     .arg(invoice));
        QCOMPARE(c.refusal(pay, {{1, doc(invoice), Money{5000}, Money{6000}}, {2, doc(invoice), Money{100}, Money{4000}}}),
                 QStringLiteral("Сумата 100,00 USD е по-голяма от остатъка по ФА %1 (99,00 USD).").arg(invoice));
        QCOMPARE(c.refusal(pay, {{1, doc(invoice), Money{5000}, Money{5500}}}), QString());
        QCOMPARE(c.count(QStringLiteral("SELECT fx_amount_cents FROM settlements WHERE payment_doc_id = ?"), {pay}),
                 qint64(5500));
        c.post(pay);
        it = c.item(invoice);
        QCOMPARE(it.fxPaid.cents, qint64(5500));
        QCOMPARE(paymentStatusText(it, true, false), QStringLiteral("Частично · остават 44,00 USD"));
        QCOMPARE(c.settlements().forDocument(pay).first().fxAmount.cents, qint64(5500));

        // A later payment that would pay beyond the currency amount is caught at posting.
        const qint64 late = c.payment({{doc(invoice), 100, 4400}}, false);
        QCOMPARE(c.checkRefusal(late), QString());
        const qint64 racing = c.draft(QStringLiteral("БИ"), QStringLiteral("bank"), QDate(2026, 2, 3), 0);
        c.db->exec(QStringLiteral("INSERT INTO settlements (payment_doc_id, line_no, invoice_doc_id, amount_cents, "
                                  "fx_amount_cents) VALUES (?, 1, ?, 100, 100)"),
                   {racing, invoice});
        c.post(late);
        QCOMPARE(c.checkRefusal(racing),
                 QStringLiteral("Сумата 1,00 USD е по-голяма от остатъка по ФА %1 (0,00 USD).").arg(invoice));
        // A euro item keeps no currency amounts.
        const qint64 euro = c.invoice(100, 20);
        QCOMPARE(c.item(euro).fxAmount.cents, qint64(0));
        // Read apart, the items in a currency are those the whole read has:
        // the invoice is paid in full in dollars now.
        QCOMPARE(c.settlements().foreignItems(SettlementSide::Receivable).size(), 0);
        const qint64 second = c.invoice(1000, 200, QDate(2026, 1, 20), QDate(), QStringLiteral("ФА"),
                                        QStringLiteral("sell"), 0, 1, QStringLiteral("USD"), 1100, 220);
        const QList<OpenItem> foreign = c.settlements().foreignItems(SettlementSide::Receivable);
        QCOMPARE(foreign.size(), 1);
        QCOMPARE(foreign.first().key, doc(second));
        QCOMPARE(foreign.first().fxAmount.cents, qint64(1320));
        QVERIFY(c.settlements().foreignItems(SettlementSide::Payable).isEmpty());
    }

    // The items at the end of a day are those the ledger holds on it: an
    // August invoice paid in September is open in full at 31.08; a credit
    // note, a storno or a document dated later does not count yet, and a
    // payment reversed later still pays.
    void itemsAtTheEndOfADay_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QStringList>("receivable");
        QTest::addColumn<QStringList>("payable");
        QTest::newRow("31.08") << QDate(2026, 8, 31)
                               << QStringList{"A 120000 of 120000", "B 60000 of 60000", "C 36000 of 36000"}
                               << QStringList{"F 48000 of 48000"};
        QTest::newRow("30.09") << QDate(2026, 9, 30) << QStringList{"B 48000 of 48000", "D 24000 of 24000"}
                               << QStringList{};
        QTest::newRow("31.10") << QDate(2026, 10, 31)
                               << QStringList{"E 24000 of 24000", "B 48000 of 48000", "D 24000 of 24000"}
                               << QStringList{};
        QTest::newRow("before all") << QDate(2026, 6, 30) << QStringList{} << QStringList{};
    }
    void itemsAtTheEndOfADay()
    {
        QFETCH(QDate, day);
        QFETCH(QStringList, receivable);
        QFETCH(QStringList, payable);
        SettlementCompany c;
        const auto paidOn = [&c](const QDate &date, const QString &key, qint64 cents) {
            const qint64 id = c.draft(QStringLiteral("БИ"), QStringLiteral("bank"), date, 0);
            c.settlements().replaceForDraft(id, {SettlementInput{1, key, Money{cents}, Money{}}});
            c.post(id);
            return id;
        };
        const auto reversedOn = [&c](const QDate &date, qint64 of) {
            c.post(c.draft(QStringLiteral("СТ"), QStringLiteral("order"), date, 0, of));
        };
        QHash<QString, QString> names;
        const qint64 a = c.invoice(100000, 20000, QDate(2026, 8, 10), QDate(2026, 8, 20));
        paidOn(QDate(2026, 9, 15), doc(a), 120000);
        const qint64 b = c.invoice(50000, 10000, QDate(2026, 8, 12), QDate(2026, 8, 22));
        c.invoice(-10000, -2000, QDate(2026, 9, 5), QDate(), QStringLiteral("КИ"), QStringLiteral("sell"), b);
        const qint64 cc = c.invoice(30000, 6000, QDate(2026, 8, 20), QDate(2026, 8, 30));
        reversedOn(QDate(2026, 9, 10), cc);
        const qint64 d = c.invoice(20000, 4000, QDate(2026, 9, 1), QDate(2026, 9, 11));
        const qint64 e = c.invoice(20000, 4000, QDate(2026, 7, 1), QDate(2026, 7, 11));
        reversedOn(QDate(2026, 10, 2), paidOn(QDate(2026, 8, 5), doc(e), 24000));
        const qint64 f = c.invoice(40000, 8000, QDate(2026, 8, 15), QDate(2026, 8, 25), QStringLiteral("ФП"),
                                   QStringLiteral("buy"), 0, 2);
        paidOn(QDate(2026, 9, 20), doc(f), 48000);
        for (const auto &[id, name] : {std::pair{a, "A"}, {b, "B"}, {cc, "C"}, {d, "D"}, {e, "E"}, {f, "F"}})
            names.insert(doc(id), QString::fromLatin1(name));
        const auto texts = [&](SettlementSide side) {
            QStringList out;
            for (const OpenItem &it : c.settlements().itemsAt(side, day, true))
                out << QStringLiteral("%1 %2 of %3").arg(names.value(it.key)).arg((it.amount - it.paid).cents).arg(it.amount.cents);
            return out;
        };
        QCOMPARE(texts(SettlementSide::Receivable), receivable);
        QCOMPARE(texts(SettlementSide::Payable), payable);
        // Today's read is the read of a day after every document.
        QStringList now;
        for (const OpenItem &it : c.settlements().items(SettlementSide::Receivable, true))
            now << names.value(it.key);
        QCOMPARE(now, QStringList({"E", "B", "D"}));
    }

    // Items on both sides of every day the notices ask about: due today, 90
    // days ago, within and just beyond a week; paid, partly paid, paid by a
    // reversed payment or a draft; reversed, credited, in a currency, an
    // opening item, an impossible due date. The read by due date gives what
    // the full read gives.
    void dueTotalsAsTheFullRead_data()
    {
        QTest::addColumn<QDate>("before");
        QTest::addColumn<QDate>("until");
        QTest::addColumn<QString>("expected");
        const QDate today(2026, 3, 20);
        QTest::newRow("late today, due within a week")
            << today << today.addDays(7)
            << QStringLiteral("8 за 983,00 | 3 за 360,00 | 3 за 410,00 | 4 за 470,00");
        QTest::newRow("ninety days ago") << today.addDays(-90) << today << QString();
        QTest::newRow("ninety-one days ago") << today.addDays(-91) << today.addDays(-1) << QString();
        QTest::newRow("a week on") << today.addDays(7) << today.addDays(8) << QString();
        QTest::newRow("before every due date") << QDate(2025, 1, 1) << QDate(2025, 1, 1)
                                               << QStringLiteral("0 за 0,00 | 0 за 0,00 | 0 за 0,00 | 0 за 0,00");
        QTest::newRow("no first day") << QDate() << today.addDays(365) << QString();
    }
    void dueTotalsAsTheFullRead()
    {
        QFETCH(QDate, before);
        QFETCH(QDate, until);
        QFETCH(QString, expected);
        SettlementCompany c;
        const QDate today(2026, 3, 20);
        const auto sale = [&](int due, qint64 base = 10000) {
            return c.invoice(base, base / 5, QDate(2025, 12, 1), today.addDays(due));
        };
        const auto purchase = [&](int due, const QString &kind = QStringLiteral("buy")) {
            return c.invoice(5000, kind == QLatin1String("vop") ? 0 : 1000, QDate(2025, 12, 1), today.addDays(due),
                             QStringLiteral("ФП"), kind, 0, 2);
        };
        sale(0);                                                          // due today
        sale(-90);                                                        // overdue 90 days
        c.payment({{doc(sale(-1)), 5000}}, true);                         // partly paid
        c.payment({{doc(sale(-5)), 12000}}, true);                        // paid
        c.storno(c.payment({{doc(sale(-10)), 12000}}, true));             // paid, the payment reversed
        c.payment({{doc(sale(-3)), 12000}}, false);                       // a draft payment only
        sale(3);
        sale(7);
        sale(8);
        c.storno(sale(-2));                                               // reversed
        c.invoice(-2500, -500, QDate(2025, 12, 5), QDate(), QStringLiteral("КИ"), QStringLiteral("sell"), sale(-4));
        c.invoice(-10000, -2000, QDate(2025, 12, 5), QDate(), QStringLiteral("КИ"), QStringLiteral("sell"), sale(-6));
        c.invoice(10000, 2000, QDate(2025, 12, 1));                       // no due date
        const qint64 impossible = c.draft(QStringLiteral("ФА"), QStringLiteral("sell"), QDate(2025, 12, 1));
        c.db->exec(QStringLiteral("UPDATE documents SET vat_base_cents = 10000, vat_amount_cents = 2000, "
                                  "due_date = '2026-02-30' WHERE id = ?"),
                   {impossible});
        c.post(impossible);
        // Invoices with nothing but their own amount, which the read sums
        // by due day: one partly paid in advance, one in full, a credit note
        // of no invoice, and a due date of year 0.
        const auto prepaid = [&](qint64 base, qint64 vat, qint64 advance, const QString &due,
                                 const QString &type = QStringLiteral("ФА")) {
            const qint64 id = c.draft(type, QStringLiteral("sell"), QDate(2025, 12, 1));
            c.db->exec(QStringLiteral("UPDATE documents SET vat_base_cents = ?, vat_amount_cents = ?, "
                                      "prepaid_cents = ?, due_date = ? WHERE id = ?"),
                       {base, vat, advance, due, id});
            c.post(id);
        };
        prepaid(10000, 2000, 2000, isoDate(today.addDays(-12)));
        prepaid(10000, 2000, 12000, isoDate(today.addDays(-11)));
        prepaid(-5000, -1000, 0, isoDate(today.addDays(-9)), QStringLiteral("КИ"));
        prepaid(10000, 2000, 0, QStringLiteral("0000-03-01"));

        // In a currency: one revalued and partly paid, one paid in full in
        // the currency for less than its euro amount.
        const qint64 usd = c.invoice(10000, 2000, QDate(2025, 12, 1), today.addDays(-7), QStringLiteral("ФА"),
                                     QStringLiteral("sell"), 0, 1, QStringLiteral("USD"), 11000, 2200);
        const qint64 revaluation = c.draft(QStringLiteral("МО"), QStringLiteral("order"), QDate(2026, 1, 31), 0);
        c.db->exec(QStringLiteral("INSERT INTO fx_revaluations (document_id, item_key, as_of, rate_micros, amount_cents) "
                                  "VALUES (?, ?, '2026-01-31', 1080000, 300)"),
                   {revaluation, doc(usd)});
        c.post(revaluation);
        c.payment({{doc(usd), 6000, 6600}}, true);
        c.payment({{doc(c.invoice(10000, 2000, QDate(2025, 12, 1), today.addDays(-8), QStringLiteral("ФА"),
                                  QStringLiteral("sell"), 0, 1, QStringLiteral("USD"), 11000, 2200)),
                    11000, 13200}},
                  true);

        purchase(-1);
        purchase(0);
        purchase(7);
        purchase(8);
        purchase(-30, QStringLiteral("vop"));
        c.payment({{doc(purchase(2)), 1000}}, true);
        c.db->exec(QStringLiteral("INSERT INTO open_items (id, partner_id, account_code, number, doc_date, due_date, "
                                  "amount_cents, currency, fx_amount_cents) VALUES "
                                  "(1, 1, '411', 'N-1', '2025-11-30', ?, 50000, NULL, NULL), "
                                  "(2, 2, '401', 'N-2', '2025-11-30', ?, 30000, NULL, NULL), "
                                  "(3, 2, '401', 'N-3', '2025-11-30', ?, 40000, 'USD', 44000)"),
                   {isoDate(today.addDays(-90)), isoDate(today.addDays(1)), isoDate(today.addDays(-1))});
        c.payment({{QStringLiteral("item:1"), 20000}}, true);
        c.payment({{QStringLiteral("item:3"), 10000, 11000}}, true);

        const DueTotals filtered = c.settlements().dueTotals(before, until);
        QCOMPARE(dueText(filtered), dueText(totalsOfFullRead(c.settlements().load(std::nullopt, QString()), before, until)));
        if (!expected.isEmpty())
            QCOMPARE(dueText(filtered), expected);
    }

    // What each item asks is kept by every change that moves it: the
    // invoice posted, a draft payment saved, changed and deleted, the payment
    // posted, a storno of it in draft, dropped and posted, a credit note and
    // its storno, an advance stated on the invoice, an item in a currency
    // revalued and the revaluation reversed, and an opening item entered,
    // corrected, paid and taken out again. After each step the kept rows,
    // the items now and as they stood on each day, and what falls due are
    // those worked out afresh.
    void keptThroughEveryChange()
    {
        SettlementCompany c;
        const auto same = [&c](const char *step) {
            const QString apart = keptApart(*c.db);
            if (!apart.isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1: %2").arg(QString::fromUtf8(step), apart)));
        };
        const qint64 a = c.invoice(100000, 20000, QDate(2026, 1, 10), QDate(2026, 1, 25));
        const qint64 b = c.invoice(50000, 10000, QDate(2026, 1, 12), QDate(2026, 2, 12), QStringLiteral("ФП"),
                                   QStringLiteral("buy"), 0, 2);
        same("invoices posted");
        const qint64 draft = c.payment({{doc(a), 30000}, {doc(b), 10000}}, false);
        same("a draft payment");
        c.settlements().replaceForDraft(draft, {SettlementInput{1, doc(a), Money{40000}, Money{}}});
        QCOMPARE(c.item(a).pending, Money{40000});
        QCOMPARE(c.item(b).pending, Money{});
        same("the draft changed");
        c.db->exec(QStringLiteral("DELETE FROM documents WHERE id = ?"), {draft});
        QCOMPARE(c.item(a).pending, Money{});
        same("the draft deleted");
        const qint64 paid = c.payment({{doc(a), 50000}}, true);
        QCOMPARE(c.item(a).paid, Money{50000});
        same("the payment posted");
        const qint64 undo = c.draft(QStringLiteral("СТ"), QStringLiteral("order"), QDate(2026, 2, 15), 0, paid);
        QCOMPARE(c.item(a).paid, Money{});
        same("a storno of the payment in draft");
        c.db->exec(QStringLiteral("DELETE FROM documents WHERE id = ?"), {undo});
        QCOMPARE(c.item(a).paid, Money{50000});
        same("the storno in draft deleted");
        c.storno(paid);
        same("the payment reversed");
        c.payment({{doc(a), 120000}}, true);
        same("paid again in full");
        const qint64 note = c.invoice(-10000, -2000, QDate(2026, 2, 15), QDate(), QStringLiteral("КИ"),
                                      QStringLiteral("sell"), a);
        QCOMPARE(c.item(a).amount, Money{108000});
        same("a credit note");
        c.storno(note);
        QCOMPARE(c.item(a).amount, Money{120000});
        same("the credit note reversed");
        c.db->exec(QStringLiteral("UPDATE documents SET prepaid_cents = 6000 WHERE id = ?"), {b});
        QCOMPARE(c.item(b).amount, Money{54000});
        same("an advance stated on the purchase");

        const qint64 usd = c.invoice(10000, 2000, QDate(2026, 1, 20), QDate(2026, 2, 20), QStringLiteral("ФА"),
                                     QStringLiteral("sell"), 0, 1, QStringLiteral("USD"), 11000, 2200);
        const qint64 revaluation = c.draft(QStringLiteral("МО"), QStringLiteral("order"), QDate(2026, 1, 31), 0);
        const QString revalue = QStringLiteral("INSERT INTO fx_revaluations (document_id, item_key, as_of, rate_micros, "
                                               "amount_cents) VALUES (?, ?, '2026-01-31', 1080000, 300)");
        c.db->exec(revalue, {revaluation, doc(usd)});
        same("a revaluation in draft");
        c.db->exec(QStringLiteral("DELETE FROM fx_revaluations WHERE document_id = ?"), {revaluation});
        c.db->exec(revalue, {revaluation, doc(usd)});
        c.post(revaluation);
        QCOMPARE(c.item(usd).amount, Money{12300});
        QCOMPARE(c.item(usd).fxRevaluation, Money{300});
        same("the revaluation posted");
        c.payment({{doc(usd), 6000, 6600}}, true);
        same("paid in part in the currency");
        c.storno(revaluation);
        QCOMPARE(c.item(usd).amount, Money{12000});
        same("the revaluation reversed");

        c.db->exec(QStringLiteral("INSERT INTO open_items (id, partner_id, account_code, number, doc_date, due_date, "
                                  "amount_cents) VALUES (7, 1, '411', 'N-7', '2025-12-20', '2026-01-20', 50000)"));
        same("an opening item");
        c.db->exec(QStringLiteral("UPDATE open_items SET amount_cents = 40000, due_date = '2026-02-10' WHERE id = 7"));
        same("the opening item corrected");
        const qint64 item = c.payment({{QStringLiteral("item:7"), 15000}}, true);
        QCOMPARE(c.settlements().item(QStringLiteral("item:7"))->paid, Money{15000});
        same("the opening item paid in part");
        const qint64 back = c.draft(QStringLiteral("СТ"), QStringLiteral("order"), QDate(2026, 2, 15), 0, item);
        QCOMPARE(c.settlements().item(QStringLiteral("item:7"))->paid, Money{});
        same("a storno of the opening item's payment in draft");
        c.post(back);
        same("the opening item's payment reversed");
        c.db->exec(QStringLiteral("INSERT INTO open_items (id, partner_id, account_code, number, doc_date, amount_cents) "
                                  "VALUES (8, 2, '401', 'N-8', '2025-12-20', 9000)"));
        c.db->exec(QStringLiteral("DELETE FROM open_items WHERE id = 8"));
        QVERIFY(!c.settlements().item(QStringLiteral("item:8")));
        same("an opening item taken out");
    }

    void orderFlags()
    {
        SettlementCompany c;
        const qint64 a = c.invoice(100, 20);
        const qint64 b = c.invoice(100, 20);
        const qint64 d = c.invoice(100, 20);
        c.db->exec(QStringLiteral("INSERT INTO payment_orders (invoice_doc_id, amount_cents, exported_at) VALUES "
                                  "(?, 120, NULL), (?, 60, '2026-02-01T10:00:00'), (?, 60, NULL)"),
                   {a, b, b});
        QVERIFY(c.item(a).ordered);
        QVERIFY(!c.item(a).exported);
        QVERIFY(c.item(b).ordered);
        QVERIFY(c.item(b).exported);
        QVERIFY(!c.item(d).ordered);
        QVERIFY(!c.item(d).exported);
    }

    void statusTexts_data()
    {
        QTest::addColumn<bool>("posted");
        QTest::addColumn<bool>("storno");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<qint64>("paid");
        QTest::addColumn<qint64>("fxPaid");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QString>("text");
        const QDate due(2026, 3, 31);
        QTest::newRow("draft") << false << true << true << "" << qint64(0) << qint64(0) << due << "Чернова";
        QTest::newRow("storno") << true << true << true << "" << qint64(0) << qint64(0) << due << "Сторно";
        QTest::newRow("reversed") << true << false << true << "" << qint64(10000) << qint64(0) << due << "Сторнирана";
        QTest::newRow("paid") << true << false << false << "" << qint64(10000) << qint64(0) << due << "Платена";
        QTest::newRow("overpaid") << true << false << false << "" << qint64(10001) << qint64(0) << due << "Платена";
        QTest::newRow("unpaid, no due date") << true << false << false << "" << qint64(0) << qint64(0) << QDate() << "Неплатена";
        QTest::newRow("unpaid") << true << false << false << "" << qint64(0) << qint64(0) << due << "Неплатена · до 31.03.2026";
        QTest::newRow("partly") << true << false << false << "" << qint64(4000) << qint64(0) << due << "Частично · остават 60,00";
        QTest::newRow("currency paid") << true << false << false << "USD" << qint64(0) << qint64(11000) << due << "Платена";
        QTest::newRow("currency partly") << true << false << false << "USD" << qint64(5000) << qint64(5500) << due
                                         << "Частично · остават 55,00 USD";
        QTest::newRow("large remainder") << true << false << false << "" << qint64(-123456700) << qint64(0) << due
                                         << "Неплатена · до 31.03.2026";
    }
    void statusTexts()
    {
        QFETCH(bool, posted);
        QFETCH(bool, storno);
        QFETCH(bool, reversed);
        QFETCH(QString, currency);
        QFETCH(qint64, paid);
        QFETCH(qint64, fxPaid);
        QFETCH(QDate, due);
        QFETCH(QString, text);
        OpenItem it;
        it.amount = Money{10000};
        it.fxAmount = Money{11000};
        it.currency = currency;
        it.paid = Money{paid};
        it.fxPaid = Money{fxPaid};
        it.reversed = reversed;
        it.dueDate = due;
        QCOMPARE(paymentStatusText(it, posted, storno), text);
    }
};

} // namespace

BRINMARK_TEST(TestSettlements)
#include "tst_settlements.moc"
