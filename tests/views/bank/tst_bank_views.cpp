// The bank and cash screens as data: the books, the reconciliation, the
// accounts and the payments to the budget, and their forms.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/bank/CashAccountService.h"
#include "services/bank/BankService.h"
#include "services/documents/DocumentService.h"
#include "views/Actions.h"
#include "views/Routing.h"
#include "views/bank/BankViews.h"
#include "views/forms/FormCatalogue.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

namespace {

QStringList texts(const Row &row)
{
    QStringList out;
    for (const Cell &c : row.cells)
        out << c.text;
    return out;
}

QStringList buttonKeys(const Table &t)
{
    QStringList out;
    for (const Button &b : t.buttons)
        out << b.key;
    return out;
}

QStringList fieldKeys(const QVariantMap &form)
{
    QStringList out;
    for (const QVariant &f : form.value(QStringLiteral("fields")).toList())
        out << f.toMap().value(QStringLiteral("key")).toString();
    return out;
}

} // namespace

class TstBankViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    Context view(const QString &arg = QString()) const
    {
        Context c = contextFor(*db, chief, QDate(2026, 3, 1));
        c.arg = arg;
        return c;
    }
    Table build(const QString &sub, const QString &arg = QString()) const { return bankBuilder(sub)(view(arg)); }
    qint64 bankId() const { return CashAccountService(*db, chief).defaultOf(QStringLiteral("bank"))->id; }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        db->exec(QStringLiteral("UPDATE cash_accounts SET iban = 'BG80BNBG96611020345678', bic = 'BNBGBGSD' WHERE kind = 'bank'"));
    }

    void routing()
    {
        for (const char *sub : {"b", "c", "r", "a", "bp"})
            QVERIFY2(bool(bankBuilder(QLatin1String(sub))), sub);
        QVERIFY(!bankBuilder(QStringLiteral("x")));
        QVERIFY(!bankBuilder(QStringLiteral("B")));
        // The loans of the bank tab are the screen of the deferrals area.
        QVERIFY(bool(builderFor(QStringLiteral("bank.ln"))));
        QVERIFY(!builderFor(QStringLiteral("bank.x")));
        QCOMPARE(builderFor(QStringLiteral("bank.ln"))(view()).title, QStringLiteral("Кредити, лизинги и депозити"));
    }

    void bankBook()
    {
        loadLedger(*db, QStringLiteral("2026-01-10 МО 503/411 250,00 Клиент ООД\n"
                                       "2026-03-05 МО 401/503 100,00 Доставчик ООД\n"
                                       "2026-03-06 МО 503/411 -20,00 Клиент ООД\n"));
        const Table t = build(QStringLiteral("b"), QStringLiteral("abc"));
        QCOMPARE(t.subtitle, QStringLiteral("IBAN BG80 BNBG 9661 1020 3456 78 · сметка 503 · EUR"));
        QCOMPARE(t.columns.size(), 7);
        QCOMPARE(t.rows.size(), 4);
        QCOMPARE(texts(t.rows[0]).at(6), QStringLiteral("250,00 Дт"));
        QCOMPARE(texts(t.rows[1]).mid(4), (QStringList{QString(), QStringLiteral("100,00"), QStringLiteral("150,00 Дт")}));
        QCOMPARE(texts(t.rows[2]).mid(4), (QStringList{QStringLiteral("\u221220,00"), QString(), QStringLiteral("130,00 Дт")}));
        QVERIFY(t.rows[1].docId > 0);
        QCOMPARE(t.rows[3].kind, QStringLiteral("total"));
        QCOMPARE(t.chips.first().text, QStringLiteral("Салдо 130,00 Дт"));
        QCOMPARE(buttonKeys(t), QStringList{QStringLiteral("go:bank.a")});
        // The id of a cash desk falls back to the default bank account.
        const qint64 desk = CashAccountService(*db, chief).defaultOf(QStringLiteral("cash"))->id;
        QCOMPARE(build(QStringLiteral("b"), QString::number(desk)).title, t.title);
    }

    void cashBookOverLimit()
    {
        db->exec(QStringLiteral("UPDATE cash_accounts SET cash_limit_cents = 100000 WHERE kind = 'cash'"));
        loadLedger(*db, QStringLiteral("2026-03-02 МО 501/503 1000,01\n"));
        const Table t = build(QStringLiteral("c"));
        QVERIFY(t.title.startsWith(QStringLiteral("Касова книга · ")));
        QVERIFY(t.subtitle.endsWith(QStringLiteral(" · лимит на наличността 1\u00A0000,00")));
        QCOMPARE(t.chips.size(), 2);
        QCOMPARE(t.chips[1].text, QStringLiteral("Над лимита с 0,01"));
        QVERIFY(t.chips[1].warn);
    }

    // The cash book of 2027 opens with what 2026 carried, 1 000,00; a
    // receipt of 200,00 dated 28.12.2026 entered after the carry leaves that
    // opening behind the year's closing, and the book says so.
    void cashBookNamesAnOpeningBehindTheYearBefore()
    {
        loadLedger(*db, QStringLiteral("2026-12-20 МО 501/411 1000,00 Клиент ООД\n"));
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES ('501', 2027, 100000)"));
        Context january = contextFor(*db, chief, QDate(2027, 1, 1));
        const auto chips = [&] {
            QStringList out;
            for (const Chip &c : bankBuilder(QStringLiteral("c"))(january).chips)
                out << (c.warn ? QStringLiteral("!") : QString()) + c.text;
            return out;
        };
        QCOMPARE(chips(), QStringList{QStringLiteral("Наличност 1\u00A0000,00 Дт")});
        loadLedger(*db, QStringLiteral("2026-12-28 МО 501/411 200,00 Клиент ООД\n"));
        QCOMPARE(chips(), (QStringList{QStringLiteral("Наличност 1\u00A0000,00 Дт"),
                                       QStringLiteral("!Началното салдо 1\u00A0000,00 Дт не е салдото към 31.12.2026 "
                                                      "(1\u00A0200,00 Дт): прехвърлете салдата на 2026 г. отново")}));
    }

    void noAccount()
    {
        db->exec(QStringLiteral("UPDATE cash_accounts SET active = 0, is_default = 0 WHERE kind = 'bank'"));
        const Table t = build(QStringLiteral("r"));
        QCOMPARE(t.title, QStringLiteral("Банково равнение"));
        QCOMPARE(t.emptyText, QStringLiteral("Няма банкова сметка. Добавете я от „Сметки и каси“."));
        QVERIFY(t.buttons.first().primary);
    }

    void reconciliation()
    {
        Table t = build(QStringLiteral("r"));
        QCOMPARE(t.subtitle, QStringLiteral("сметка 503"));
        QVERIFY(t.rows.isEmpty());
        QVERIFY(t.emptyText.startsWith(QStringLiteral("Няма импортирано банково извлечение")));
        const QByteArray statement = ":20:R1\n:25:BG80BNBG96611020345678\n:60F:C260301EUR0,\n"
                                     ":61:260305C150,00NTRFX\n:86:от клиент\n:62F:C260305EUR150,00\n";
        const IdResult imported = BankService(*db, chief).importStatement(statement, QStringLiteral("march.sta"), 0);
        QCOMPARE(imported.error, QString());
        t = build(QStringLiteral("r"));
        QCOMPARE(t.rows.size(), 4);
        QCOMPARE(texts(t.rows[0]).at(2), QStringLiteral("извлечение R1 2026-03-05 · march.sta"));
        QCOMPARE(texts(t.rows[2]).mid(1), (QStringList{QStringLiteral("150,00"), QStringLiteral("черновата чака осчетоводяване")}));
        QCOMPARE(texts(t.rows[3]).mid(1), (QStringList{QStringLiteral("0,00"), QStringLiteral("Осчетоводете черновата")}));
        QVERIFY(DocumentService(*db, chief, PostingAccounts::standard()).post(imported.id).ok());
        t = build(QStringLiteral("r"));
        QCOMPARE(texts(t.rows[3]).at(2), QStringLiteral("Равнено ✓"));
        QCOMPARE(t.rows[3].cells[2].style, QStringLiteral("ok"));
    }

    void accounts()
    {
        const Table t = build(QStringLiteral("a"));
        QCOMPARE(buttonKeys(t), (QStringList{"form:cashctl", "form:cashacc:new:cash", "form:cashacc:new:pos", "form:cashacc:new:bank"}));
        QCOMPARE(t.rows.size(), 2);
        QVERIFY(texts(t.rows[0]).at(1).endsWith(QStringLiteral(" · по подразбиране")));
        QCOMPARE(texts(t.rows[0]).at(3), QStringLiteral("BG80 BNBG 9661 1020 3456 78 · BNBGBGSD"));
        QCOMPARE(t.rows[0].key, QStringLiteral("go:bank.b:%1").arg(bankId()));
        QCOMPARE(t.rows[0].rowKey, QStringLiteral("cashacc:%1").arg(bankId()));
        QCOMPARE(texts(t.rows[1]).at(3), QStringLiteral("без лимит на наличността"));
    }

    void budgetPayments()
    {
        Table t = build(QStringLiteral("bp"));
        QCOMPARE(t.rows.size(), 7);
        QCOMPARE(t.rows[0].kind, QStringLiteral("section"));
        QCOMPARE(t.rows[1].rowKey, QStringLiteral("budgetacc:tax"));
        QCOMPARE(texts(t.rows[1]).at(2), QStringLiteral("BG88 BNBG 9661 8000 1950 01"));
        QCOMPARE(texts(t.rows[6]).at(1), QStringLiteral("Няма наредени плащания към бюджета."));
        const IdResult ordered = CashAccountService(*db, chief).orderBudgetPayment(QStringLiteral("tax"), Money{123456},
                                                                                   QStringLiteral("ДДС за 02.2026"));
        QCOMPARE(ordered.error, QString());
        t = build(QStringLiteral("bp"));
        const Row &payment = t.rows.last();
        QCOMPARE(texts(payment).mid(2), (QStringList{"ДДС за 02.2026", "1\u00A0234,56", "чака файл"}));
        QCOMPARE(payment.key, QStringLiteral("budgetpay:delete:%1").arg(ordered.id));
        QCOMPARE(payment.confirmText, QStringLiteral("Плащането от 1\u00A0234,56 EUR към бюджета няма да влезе във файла за банката."));
        // With approval switched on the payment waits for it first.
        db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('payments.approval_levels', '1') "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
        t = build(QStringLiteral("bp"));
        QCOMPARE(t.rows.last().key, QStringLiteral("budgetpay:approve:%1").arg(ordered.id));
        QCOMPARE(texts(t.rows.last()).at(4), QStringLiteral("чака файл · чака одобрение · НАП, BG88 BNBG 9661 8000 1950 01"));
    }

    // The row buttons of the bank screens and of the payables reach the bank.
    void actions()
    {
        db->exec(QStringLiteral("UPDATE partners SET iban = 'BG18RZBB91550123456789' WHERE id = ?"),
                 {partnerId(*db, QStringLiteral("Доставчик ООД"))});
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date, partner_id, vat_base_cents, vat_amount_cents, "
                                "status, number) VALUES ('ФП', 'buy', '2026-03-02', ?, 100000, 20000, 'posted', '77')"),
                 {partnerId(*db, QStringLiteral("Доставчик ООД"))});
        const qint64 invoice = db->scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
        bool ok = false;
        QCOMPARE(runAction(view(), QStringLiteral("order:doc:%1").arg(invoice), &ok),
                 QStringLiteral("Платежно нареждане към Доставчик ООД за 1\u00A0200,00 EUR"));
        QVERIFY(ok);
        QCOMPARE(runAction(view(), QStringLiteral("order:doc:%1").arg(invoice), &ok), QStringLiteral("Плащането вече е наредено."));
        QVERIFY(!ok);
        const IdResult ordered = CashAccountService(*db, accountant).orderBudgetPayment(QStringLiteral("doo"), Money{100},
                                                                                        QStringLiteral("ДОО за 02.2026"));
        QCOMPARE(ordered.error, QString());
        db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('payments.approval_levels', '1') "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
        QCOMPARE(runAction(view(), QStringLiteral("budgetpay:approve:%1").arg(ordered.id), &ok),
                 QStringLiteral("Плащането е одобрено и ще влезе в следващия SEPA файл."));
        QCOMPARE(runAction(view(), QStringLiteral("budgetpay:delete:%1").arg(ordered.id), &ok), QStringLiteral("Плащането е отказано."));
    }

    void forms()
    {
        const forms::FormContext ctx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 17), false, 100};
        QVariantMap form = forms::formFor(ctx, QStringLiteral("cashacc:new:bank"));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Нова банкова сметка"));
        QCOMPARE(fieldKeys(form), (QStringList{"name", "account", "currency", "iban", "bic", "bank", "default", "active"}));
        form = forms::formFor(ctx, QStringLiteral("cashacc:new:pos"));
        QCOMPARE(fieldKeys(form), (QStringList{"name", "account", "currency", "settle", "fee", "default", "active"}));
        form = forms::formFor(ctx, QStringLiteral("budgetpay:new:tax:1\u00A0160,00:ДДС за 03.2026: корекция"));
        const QVariantList fields = form.value(QStringLiteral("fields")).toList();
        QCOMPARE(fields[1].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("1\u00A0160,00"));
        QCOMPARE(fields[2].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("ДДС за 03.2026: корекция"));
        form = forms::formFor(ctx, QStringLiteral("possettle"));
        QCOMPARE(form.value(QStringLiteral("ok")).toString(), QStringLiteral("Затвори"));
        form = forms::formFor(ctx, QStringLiteral("budgetacc:doo"));
        QCOMPARE(fieldKeys(form), QStringList{QStringLiteral("iban")});
        QVERIFY(forms::formKindBuilt(QStringLiteral("cashctl")));
    }
};

} // namespace

BRINMARK_TEST(TstBankViews)
#include "tst_bank_views.moc"
