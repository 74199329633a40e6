// Paying open items in their currency with the exchange difference, the
// open positions in currencies, and their revaluation at a period's end.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"

#include "services/currency/CurrencyService.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/OpeningBalanceService.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/PeriodService.h"
#include "services/ledger/SettlementService.h"
#include "services/statements/ClosingService.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

const QDate march31(2026, 3, 31);

class FxCompany : public DocumentCompany {
public:
    FxCompany()
    {
        client = vatClient();
        supplier = partnerId(*db, QStringLiteral("Supplier Inc."), QStringLiteral("US"));
        usdBank = cashAccount(QStringLiteral("bank"), QStringLiteral("Сметка в долари"), QStringLiteral("5041"), QStringLiteral("USD"));
        eurBank = cashAccount(QStringLiteral("bank"), QStringLiteral("Сметка в евро"), QStringLiteral("503"), QStringLiteral("EUR"));
        eurCash = cashAccount(QStringLiteral("cash"), QStringLiteral("Каса"), QStringLiteral("501"), QStringLiteral("EUR"));
    }

    qint64 cashAccount(const QString &kind, const QString &name, const QString &code, const QString &currency) const
    {
        ensureAccount(*db, code);
        db->exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, currency) VALUES (?, ?, ?, ?)"),
                 {kind, name, code, currency});
        return db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }

    // A posted sales invoice of 1 000,00 USD (833,33 and VAT 166,67) at the
    // given rate.
    QString usdInvoice(const QDate &date, qint64 rateMicros) const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = date;
        in.partnerId = client;
        in.basis = QStringLiteral("Продажба");
        in.docLines = {itemLine(QStringLiteral("Услуга"), Decimal::scale, 833330000)};
        in.extras.currency = QStringLiteral("USD");
        in.extras.fxRate = Decimal{rateMicros};
        DocumentService documents = service();
        const IdResult saved = documents.save(in, true);
        if (!saved.ok())
            qFatal("invoice: %s", qPrintable(saved.error));
        return QStringLiteral("doc:%1").arg(saved.id);
    }

    // An opening item carried from before the first period.
    QString openingItem(qint64 partner, const QString &account, const QString &currency, qint64 eurCents, qint64 fxCents,
                        const QDate &date = QDate(2026, 1, 1)) const
    {
        ensureAccount(*db, account);
        db->exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, amount_cents, currency, "
                                "fx_amount_cents) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {partner, account, QStringLiteral("INV-%1").arg(fxCents), isoDate(date), eurCents,
                  currency.isEmpty() ? QVariant() : QVariant(currency), currency.isEmpty() ? QVariant() : QVariant(fxCents)});
        return QStringLiteral("item:%1").arg(db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong());
    }

    CurrencyService currency() const { return CurrencyService(*db, QStringLiteral("Иван")); }

    void usdRate(const QDate &date, qint64 micros) const
    {
        db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES (?, 'USD', ?)"),
                 {isoDate(date), micros});
    }

    Money balance(const QString &account, const QDate &date) const { return Ledger(*db).balance(account, date); }

    // The exchange differences booked up to a date: gains less losses.
    Money differences(const QDate &date) const { return -(balance(QStringLiteral("724"), date) + balance(QStringLiteral("624"), date)); }

    qint64 linesOn(const QString &account, const QDate &date) const
    {
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM ledger_lines WHERE doc_date = ? AND (debit_code = ? OR credit_code = ?)"),
                          {isoDate(date), account, account})
            .toLongLong();
    }

    QStringList linesOf(qint64 documentId) const
    {
        QStringList out;
        QSqlQuery q = db->exec(QStringLiteral("SELECT debit_code, credit_code, amount_cents FROM entries WHERE document_id = ? "
                                              "ORDER BY line_no"),
                               {documentId});
        while (q.next())
            out << QStringLiteral("%1/%2 %3").arg(q.value(0).toString(), q.value(1).toString()).arg(q.value(2).toLongLong());
        return out;
    }

    qint64 client = 0;
    qint64 supplier = 0;
    qint64 usdBank = 0;
    qint64 eurBank = 0;
    qint64 eurCash = 0;
};

class TestCurrencyPayments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ensuresDifferenceAccounts()
    {
        FxCompany c;
        QVERIFY(!accountExists(*c.db, QStringLiteral("724")));
        QVERIFY(c.currency().ensureDifferenceAccounts().ok());
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT kind FROM accounts WHERE code = '724'")).toString(), QStringLiteral("income"));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT kind FROM accounts WHERE code = '624'")).toString(), QStringLiteral("expense"));
        QVERIFY(c.currency().ensureDifferenceAccounts().ok());

        // A configured account that the chart cannot take stops at the first.
        FxCompany other;
        other.db->exec(QStringLiteral("UPDATE settings SET value = '9' WHERE key = 'fx.gain_account'"));
        QVERIFY(!other.currency().ensureDifferenceAccounts().ok());
        QVERIFY(!accountExists(*other.db, QStringLiteral("624")));
    }

    // A receivable of 1 000,00 USD booked at 1 000,00 EUR, paid in one or
    // two parts; a euro amount from the statement fixes the rate.
    void paysReceivable_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("eur");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("settled");
        QTest::newRow("whole at 1,05") << qint64(100000) << qint64(1050000) << qint64(0)
                                       << QStringList{QStringLiteral("5041/411 95238"), QStringLiteral("624/411 4762")}
                                       << qint64(100000);
        QTest::newRow("whole at 1") << qint64(100000) << qint64(1000000) << qint64(0)
                                    << QStringList{QStringLiteral("5041/411 100000")} << qint64(100000);
        QTest::newRow("a part at 0,8") << qint64(40000) << qint64(800000) << qint64(0)
                                       << QStringList{QStringLiteral("5041/411 50000"), QStringLiteral("411/724 10000")}
                                       << qint64(40000);
        QTest::newRow("euro of the statement") << qint64(100000) << qint64(0) << qint64(90000)
                                               << QStringList{QStringLiteral("5041/411 90000"), QStringLiteral("624/411 10000")}
                                               << qint64(100000);
    }
    void paysReceivable()
    {
        QFETCH(qint64, first);
        QFETCH(qint64, rate);
        QFETCH(qint64, eur);
        QFETCH(QStringList, lines);
        QFETCH(qint64, settled);
        FxCompany c;
        const QString key = c.usdInvoice(march5, Decimal::scale);
        const std::optional<Money> eurAmount = eur > 0 ? std::optional<Money>(Money{eur}) : std::nullopt;
        const IdResult paid = c.currency().pay(key, march31, c.usdBank, Money{first}, Decimal{rate}, true, eurAmount);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QCOMPARE(c.linesOf(paid.id), lines);
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT type_code FROM documents WHERE id = ?"), {paid.id}).toString(),
                 QStringLiteral("БИ"));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT amount_cents FROM settlements WHERE payment_doc_id = ?"), {paid.id}).toLongLong(),
                 settled);
        if (eur > 0)
            QCOMPARE(c.db->scalar(QStringLiteral("SELECT fx_rate_micros FROM entries WHERE document_id = ? AND line_no = 1"),
                                  {paid.id})
                         .toLongLong(),
                     qint64(1111111));
        // The rest is paid at another rate and takes the whole remaining book
        // value: the item and 411 close to the cent.
        if (first < 100000)
            QVERIFY(c.currency().pay(key, march31, c.usdBank, Money{100000 - first}, Decimal{1300000}, true, std::nullopt).ok());
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("411"), march31), Money{0});
        QCOMPARE(c.currency().fxBalance(QStringLiteral("5041"), QStringLiteral("USD"), march31), Money{100000});
        QVERIFY(!SettlementService(*c.db).items(SettlementSide::Receivable, true).size());
    }

    void refusesPayments_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("error");
        QTest::newRow("above the remainder") << "over" << "Сумата е до остатъка по ФА 1: 1\u00a0000,00 USD.";
        QTest::newRow("in euro") << "euro" << "INV-0 е в евро и се плаща с обикновен банков или касов документ.";
        QTest::newRow("card account") << "pos" << "Изберете банкова сметка или каса.";
        QTest::newRow("third currency") << "gbp"
                                        << "„Сметка в паунди“ е в GBP, а ФА 1 е в USD. Изберете сметка в същата валута "
                                           "или в евро.";
        QTest::newRow("draft payment") << "draft" << "По ФА 1 има плащане в чернова. Осчетоводете го или го изтрийте.";
        QTest::newRow("no rate") << "norate" << "Въведете курса на плащането: колко USD са 1 EUR.";
        QTest::newRow("paid") << "paid" << "Изберете неплатена фактура.";
        QTest::newRow("below a cent of book value") << "tiny" << "Частта от INV-100000 е под 1 цент по счетоводство. Платете по-голяма сума.";
    }
    void refusesPayments()
    {
        QFETCH(QString, what);
        QFETCH(QString, error);
        FxCompany c;
        QString key = c.usdInvoice(march5, Decimal::scale);
        qint64 account = c.usdBank;
        Money amount{50000};
        Decimal rate{Decimal::scale};
        if (what == QLatin1String("over"))
            amount = Money{110000};
        if (what == QLatin1String("euro"))
            key = c.openingItem(c.client, QStringLiteral("411"), QString(), 5000, 0);
        if (what == QLatin1String("pos"))
            account = c.cashAccount(QStringLiteral("pos"), QStringLiteral("ПОС"), QStringLiteral("5042"), QStringLiteral("USD"));
        if (what == QLatin1String("gbp"))
            account = c.cashAccount(QStringLiteral("bank"), QStringLiteral("Сметка в паунди"), QStringLiteral("5043"),
                                    QStringLiteral("GBP"));
        if (what == QLatin1String("draft"))
            QVERIFY(c.currency().pay(key, march31, c.usdBank, Money{100}, rate, false, std::nullopt).ok());
        if (what == QLatin1String("norate"))
            rate = Decimal{0};
        if (what == QLatin1String("tiny")) {
            key = c.openingItem(c.client, QStringLiteral("411"), QStringLiteral("USD"), 100, 100000);
            amount = Money{1};
        }
        if (what == QLatin1String("paid"))
            QVERIFY(c.currency().pay(key, march31, c.usdBank, Money{100000}, rate, true, std::nullopt).ok());
        const qint64 documents = c.count(QStringLiteral("documents"));
        QCOMPARE(c.currency().pay(key, march31, account, amount, rate, true, std::nullopt).error, error);
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
    }

    // A payable on a supplier's own sub-account, paid from a euro cash desk
    // for fewer euro than it is booked at: a gain, on the sub-account.
    void paysPayableOnItsOwnAccount()
    {
        FxCompany c;
        const QString key = c.openingItem(c.supplier, QStringLiteral("4011"), QStringLiteral("USD"), 50000, 55000);
        DocumentInput in;
        in.typeCode = QStringLiteral("МО");
        in.date = march5;
        in.partnerLabel = QStringLiteral("Вътрешен документ");
        in.basis = QStringLiteral("Внесен капитал");
        EntryLine capital;
        capital.debit = QStringLiteral("501");
        capital.credit = QStringLiteral("101");
        capital.amount = Money{100000};
        capital.note = in.basis;
        DocumentService documents = c.service();
        QVERIFY(documents.saveLines(in, {capital}, true).ok());
        const IdResult paid = c.currency().pay(key, march31, c.eurCash, Money{55000}, Decimal{1200000}, true, std::nullopt);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QCOMPARE(c.linesOf(paid.id), (QStringList{QStringLiteral("4011/501 45833"), QStringLiteral("4011/724 4167")}));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT type_code FROM documents WHERE id = ?"), {paid.id}).toString(),
                 QStringLiteral("РКО"));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT fx_amount_cents FROM settlements WHERE payment_doc_id = ?"), {paid.id})
                     .toLongLong(),
                 qint64(55000));
    }

    void listsPositions()
    {
        FxCompany c;
        const QString early = c.usdInvoice(march5, Decimal::scale);
        c.usdInvoice(QDate(2026, 4, 2), Decimal::scale);
        c.openingItem(c.supplier, QStringLiteral("401"), QStringLiteral("CHF"), 20000, 19000);
        c.cashAccount(QStringLiteral("cash"), QStringLiteral("Каса в лева"), QStringLiteral("5011"), QStringLiteral("BGN"));
        c.db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES ('2026-03-31', 'USD', 1250000)"));
        // 195,58 BGN brought to the cash desk, booked at 100,00 EUR.
        DocumentInput in;
        in.typeCode = QStringLiteral("МО");
        in.date = march5;
        in.partnerLabel = QStringLiteral("Вътрешен документ");
        in.basis = QStringLiteral("Внасяне");
        EntryLine line;
        line.debit = QStringLiteral("5011");
        line.credit = QStringLiteral("503");
        line.amount = Money{10000};
        line.note = in.basis;
        line.currency = QStringLiteral("BGN");
        line.fxAmount = Money{19558};
        line.fxRate = Decimal{1955830};
        DocumentService documents = c.service();
        QVERIFY(documents.saveLines(in, {line}, true).ok());

        const QList<FxPosition> list = c.currency().positions(march31);
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].key, early);
        QCOMPARE(list[0].kind, QStringLiteral("receivable"));
        QCOMPARE(list[0].account, QStringLiteral("411"));
        QCOMPARE(list[0].label, QStringLiteral("Клиент ООД · ФА 1"));
        QCOMPARE(list[0].amount, Money{100000});
        QCOMPARE(list[0].book, Money{100000});
        QCOMPARE(list[0].value, Money{80000});
        QCOMPARE(list[1].kind, QStringLiteral("payable"));
        QVERIFY(!list[1].rate);
        QCOMPARE(list[1].value, Money{0});
        QCOMPARE(list[2].kind, QStringLiteral("cash"));
        QCOMPARE(list[2].label, QStringLiteral("Каса в лева"));
        QCOMPARE(list[2].amount, Money{19558});
        QCOMPARE(list[2].book, Money{10000});
        QCOMPARE(list[2].rate->source, QStringLiteral("фиксиран"));
        QCOMPARE(list[2].value, Money{10000});
    }

    // The receivable of the edge case: 1 000,00 USD on the books at 952,38
    // and worth 1 000,00 at the date; the USD account keeps 0,37 EUR with
    // nothing left in dollars.
    void revaluesPositions()
    {
        FxCompany c;
        const QString key = c.openingItem(c.client, QStringLiteral("4111"), QStringLiteral("USD"), 95238, 100000);
        DocumentInput in;
        in.typeCode = QStringLiteral("МО");
        in.date = march5;
        in.partnerLabel = QStringLiteral("Вътрешен документ");
        in.basis = QStringLiteral("Остатък");
        EntryLine rest;
        rest.debit = QStringLiteral("5041");
        rest.credit = QStringLiteral("503");
        rest.amount = Money{37};
        rest.note = in.basis;
        rest.currency = QStringLiteral("USD");
        rest.fxAmount = Money{0};
        rest.fxRate = Decimal{Decimal::scale};
        DocumentService documents = c.service();
        QVERIFY(documents.saveLines(in, {rest}, true).ok());
        c.db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES ('2026-03-31', 'USD', 1000000)"));

        const IdResult draft = c.currency().revalue(march31, false);
        QVERIFY2(draft.ok(), qPrintable(draft.error));
        // The item's own sub-account, not 411.
        QCOMPARE(c.linesOf(draft.id), (QStringList{QStringLiteral("4111/724 4762"), QStringLiteral("624/5041 37")}));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT note FROM entries WHERE document_id = ? AND line_no = 1"), {draft.id}).toString(),
                 QStringLiteral("Клиент ООД · INV-100000: 1\u00a0000,00 USD по курс 1"));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT amount_cents FROM fx_revaluations WHERE document_id = ?"), {draft.id}).toLongLong(),
                 qint64(4762));
        QCOMPARE(SettlementService(*c.db).item(key)->amount, Money{95238});
        QCOMPARE(c.currency().revalue(QDate(2026, 4, 30), true).error,
                 QStringLiteral("Има преоценка в чернова. Осчетоводете я или я изтрийте от „Операции“."));

        QVERIFY(c.service().post(draft.id).ok());
        QCOMPARE(SettlementService(*c.db).item(key)->amount, Money{100000});
        QCOMPARE(c.currency().revalue(QDate(2026, 4, 30), true).error,
                 QStringLiteral("Няма курсови разлики към 30.04.2026: валутните позиции са по същия курс."));
        // An earlier date would restate items that already carry the later rate.
        c.db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES ('2026-02-27', 'USD', 1100000)"));
        const qint64 documentsBefore = c.count(QStringLiteral("documents"));
        QCOMPARE(c.currency().revalue(QDate(2026, 3, 30), true).error,
                 QStringLiteral("Валутните позиции са преоценени към 31.03.2026. Преоценка към по-ранна дата не се прави; "
                                "сторнирайте първо по-късната."));
        QCOMPARE(c.count(QStringLiteral("documents")), documentsBefore);
        // Reversed, the revaluation no longer counts and the earlier date is open again.
        QVERIFY(c.service().storno(draft.id, march31).ok());
        QCOMPARE(SettlementService(*c.db).item(key)->amount, Money{95238});
        QVERIFY(c.currency().revalue(QDate(2026, 3, 30), true).ok());
    }

    // The invoice of 1 000,00 USD at 1,10 is 757,57 + 151,51 = 909,08 EUR;
    // its dollars converted back at the same rate would be 909,09.
    void paysAtTheInvoicesOwnRateWithoutDifference()
    {
        FxCompany c;
        const QString key = c.usdInvoice(march5, 1100000);
        const IdResult paid = c.currency().pay(key, march31, c.usdBank, Money{100000}, Decimal{1100000}, true, std::nullopt);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QCOMPARE(c.linesOf(paid.id), QStringList{QStringLiteral("5041/411 90908")});
        QCOMPARE(c.balance(QStringLiteral("411"), march31), Money{0});
        QCOMPARE(c.differences(march31), Money{0});
    }

    // 1 000 USD invoiced on 15.01 at 1,10 (909,08), 500 USD received on
    // 05.02 at 1,05 (476,19), January revalued at 1,08 and February at
    // 1,06, in either order of entry: on 31.01 the whole invoice was open.
    void revaluesWhatWasOpenAtTheDate_data()
    {
        QTest::addColumn<bool>("paymentFirst");
        QTest::newRow("February's payment entered first") << true;
        QTest::newRow("January revalued first") << false;
    }
    void revaluesWhatWasOpenAtTheDate()
    {
        QFETCH(bool, paymentFirst);
        FxCompany c;
        const QDate jan31(2026, 1, 31);
        const QDate feb28(2026, 2, 28);
        const QString key = c.usdInvoice(QDate(2026, 1, 15), 1100000);
        c.usdRate(jan31, 1080000);
        c.usdRate(feb28, 1060000);
        const auto payment = [&] {
            const IdResult paid = c.currency().pay(key, QDate(2026, 2, 5), c.eurBank, Money{50000}, Decimal{1050000}, true,
                                                   std::nullopt);
            QVERIFY2(paid.ok(), qPrintable(paid.error));
            QCOMPARE(c.balance(QStringLiteral("503"), feb28), Money{47619});
        };
        if (paymentFirst)
            payment();
        const IdResult january = c.currency().revalue(jan31, true);
        QVERIFY2(january.ok(), qPrintable(january.error));
        QCOMPARE(c.linesOf(january.id), QStringList{QStringLiteral("411/724 1685")});
        QCOMPARE(c.balance(QStringLiteral("411"), jan31), Money{92593});
        if (!paymentFirst)
            payment();
        const IdResult february = c.currency().revalue(feb28, true);
        QVERIFY2(february.ok(), qPrintable(february.error));
        QCOMPARE(c.balance(QStringLiteral("411"), feb28), Money{47170});
        // 476,19 received and 471,70 still owed for 909,08 invoiced.
        QCOMPARE(c.differences(feb28).cents, qint64(3881));
        QVERIFY(trialBalanceProblem(*c.db).isEmpty());
    }

    // 1 000 USD invoiced on 15.01, paid in full on 25.01, the payment
    // reversed on 10.02: on 31.01 nothing was owed, so January restates
    // nothing; on 28.02 the whole 1 000 USD is owed again.
    void restatesWhatWasPaidOnTheDateThoughReversedSince()
    {
        FxCompany c;
        const QDate jan31(2026, 1, 31);
        const QDate feb28(2026, 2, 28);
        const QString key = c.usdInvoice(QDate(2026, 1, 15), 1100000);
        c.usdRate(jan31, 1080000);
        c.usdRate(feb28, 1060000);
        const IdResult paid = c.currency().pay(key, QDate(2026, 1, 25), c.eurBank, Money{100000}, Decimal{1090000}, true,
                                               std::nullopt);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QVERIFY(c.service().storno(paid.id, QDate(2026, 2, 10)).ok());
        const auto owed = [&](const QDate &day) {
            Money usd;
            for (const FxPosition &p : c.currency().positions(day))
                if (p.key == key)
                    usd += p.amount;
            return usd;
        };
        QCOMPARE(owed(jan31), Money{});
        QCOMPARE(owed(feb28), Money{100000});
    }

    // 1 000 USD received on 5041 on 20.11.2026 at 1,10 (909,09), revalued
    // on 30.11 at 1,05 and on 31.12 at 1,08 to 925,93; January 2027 at the
    // unchanged 1,08, before or after 2026 is carried forward.
    void restatesACurrencyAccountAcrossTheYearEnd_data()
    {
        QTest::addColumn<bool>("carriedFirst");
        QTest::newRow("2026 not carried forward yet") << false;
        QTest::newRow("2026 carried forward first") << true;
    }
    void restatesACurrencyAccountAcrossTheYearEnd()
    {
        QFETCH(bool, carriedFirst);
        FxCompany c;
        PeriodService(*c.db, QStringLiteral("Иван")).ensureYear(2027);
        const QDate dec31(2026, 12, 31);
        const QDate jan31(2027, 1, 31);
        const QString key = c.usdInvoice(QDate(2026, 11, 10), Decimal::scale);
        QVERIFY(c.currency().pay(key, QDate(2026, 11, 20), c.usdBank, Money{100000}, Decimal{1100000}, true, std::nullopt).ok());
        QCOMPARE(c.balance(QStringLiteral("5041"), QDate(2026, 11, 20)), Money{90909});
        c.usdRate(QDate(2026, 11, 30), 1050000);
        c.usdRate(dec31, 1080000);
        c.usdRate(jan31, 1080000);
        QVERIFY(c.currency().revalue(QDate(2026, 11, 30), true).ok());
        QCOMPARE(c.balance(QStringLiteral("5041"), QDate(2026, 11, 30)), Money{95238});
        QVERIFY(c.currency().revalue(dec31, true).ok());
        QCOMPARE(c.balance(QStringLiteral("5041"), dec31), Money{92593});

        ensureAccount(*c.db, QStringLiteral("123"));
        const ClosingService closing(*c.db, QStringLiteral("Иван"));
        if (carriedFirst) {
            const IdResult carried = closing.carryForward(2026, true);
            QVERIFY2(carried.ok(), qPrintable(carried.error));
        }
        const QList<FxPosition> list = c.currency().positions(jan31);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].amount, Money{100000});
        QCOMPARE(list[0].book, Money{92593});
        QCOMPARE(list[0].value, Money{92593});
        QCOMPARE(c.currency().revalue(jan31, true).error,
                 QStringLiteral("Няма курсови разлики към 31.01.2027: валутните позиции са по същия курс."));
        QCOMPARE(c.linesOn(QStringLiteral("5041"), jan31), qint64(0));
        if (!carriedFirst) {
            const IdResult carried = closing.carryForward(2026, true);
            QVERIFY2(carried.ok(), qPrintable(carried.error));
        }
        QCOMPARE(c.balance(QStringLiteral("5041"), jan31), Money{92593});
    }

    // 1 000 USD invoiced at 1,10 (909,08), restated on 31.03 at 1,08
    // (+16,85) and received at 1,05 (952,38): the gain is 43,30 whether the
    // revaluation is reversed before the payment or refused after it.
    void reversesARevaluationOnlyBeforeItsItemIsPaid_data()
    {
        QTest::addColumn<bool>("paidFirst");
        QTest::newRow("paid on 10.04, reversed on 15.04") << true;
        QTest::newRow("reversed on 15.04, paid on 20.04") << false;
    }
    void reversesARevaluationOnlyBeforeItsItemIsPaid()
    {
        QFETCH(bool, paidFirst);
        FxCompany c;
        const QString key = c.usdInvoice(march5, 1100000);
        c.usdRate(march31, 1080000);
        const IdResult revaluation = c.currency().revalue(march31, true);
        QVERIFY2(revaluation.ok(), qPrintable(revaluation.error));
        QCOMPARE(c.linesOf(revaluation.id), QStringList{QStringLiteral("411/724 1685")});
        const QDate reversedOn(2026, 4, 15);
        const QDate paidOn = paidFirst ? QDate(2026, 4, 10) : QDate(2026, 4, 20);
        const auto pay = [&] { return c.currency().pay(key, paidOn, c.eurBank, Money{100000}, Decimal{1050000}, true, std::nullopt); };
        if (paidFirst) {
            const IdResult paid = pay();
            QVERIFY2(paid.ok(), qPrintable(paid.error));
            const qint64 payment = paid.id;
            QCOMPARE(c.linesOf(payment), (QStringList{QStringLiteral("503/411 95238"), QStringLiteral("411/724 2645")}));
            Document doc;
            doc.typeCode = QStringLiteral("БИ");
            doc.number = c.db->scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {payment}).toString();
            const qint64 documents = c.count(QStringLiteral("documents"));
            QCOMPARE(c.service().storno(revaluation.id, reversedOn).error,
                     QStringLiteral("%1 от 10.04.2026 плаща по преоценената стойност. Сторнирайте първо него, после "
                                    "преоценката.")
                         .arg(doc.reference()));
            QCOMPARE(c.count(QStringLiteral("documents")), documents);
        } else {
            QVERIFY(c.service().storno(revaluation.id, reversedOn).ok());
            const IdResult paid = pay();
            QVERIFY2(paid.ok(), qPrintable(paid.error));
            QCOMPARE(c.linesOf(paid.id), (QStringList{QStringLiteral("503/411 95238"), QStringLiteral("411/724 4330")}));
        }
        const QDate april30(2026, 4, 30);
        QCOMPARE(c.balance(QStringLiteral("411"), april30), Money{0});
        QCOMPARE(c.differences(april30).cents, qint64(4330));
    }

    // Money on the USD account restated at the rate it was booked at, 1,10:
    // 11 000 USD opened at 10 000,00, or an advance of 1 000 USD received
    // at 909,09. Without its dollars the euro would be written off.
    void keepsMoneyWithoutItsCurrencyAmountFromBeingWrittenOff_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("error");
        const QString none = QStringLiteral("Няма курсови разлики към 31.01.2026: валутните позиции са по същия курс.");
        QTest::newRow("opening with its dollars") << "opening" << none;
        QTest::newRow("opening imported with its dollars") << "csv" << none;
        QTest::newRow("advance with its dollars") << "advance" << none;
        QTest::newRow("opening in euro alone")
            << "openingEuro"
            << "Началното салдо на сметка 5041 за 2026 г. е без сумата в USD. Въведете я в „Начални салда“; без нея "
               "преоценката ще отпише парите по сметката.";
        QTest::newRow("advance in euro alone")
            << "advanceEuro"
            << "МО 1 от 20.01.2026 е осчетоводен по сметка 5041 без сумата в USD; преоценката ще отпише парите му. "
               "Сторнирайте го и го въведете отново със сумата в USD.";
    }
    void keepsMoneyWithoutItsCurrencyAmountFromBeingWrittenOff()
    {
        QFETCH(QString, what);
        QFETCH(QString, error);
        FxCompany c;
        ensureAccount(*c.db, QStringLiteral("101"));
        ensureAccount(*c.db, QStringLiteral("412"));
        const QDate jan31(2026, 1, 31);
        c.usdRate(jan31, 1100000);
        const OpeningBalanceService openings(*c.db, QStringLiteral("Иван"));
        Money expected{0};
        if (what == QLatin1String("opening") || what == QLatin1String("openingEuro")) {
            const bool dollars = what == QLatin1String("opening");
            const IdResult set = dollars ? openings.set(2026, QStringLiteral("5041"), 0, Money{1000000}, QStringLiteral("USD"),
                                                        Money{1100000})
                                         : openings.set(2026, QStringLiteral("5041"), 0, Money{1000000});
            QVERIFY2(set.ok(), qPrintable(set.error));
            QVERIFY(openings.set(2026, QStringLiteral("101"), 0, Money{-1000000}).ok());
            expected = Money{1000000};
        } else if (what == QLatin1String("csv")) {
            const IdResult imported = openings.importCsv(
                2026, QStringLiteral("сметка;контрагент;дебит;кредит;валута;сума във валута\n5041;;10 000,00;;USD;11 000,00\n"
                                     "101;;;10 000,00\n"),
                false);
            QVERIFY2(imported.ok(), qPrintable(imported.error));
            expected = Money{1000000};
        } else {
            DocumentInput in;
            in.typeCode = QStringLiteral("МО");
            in.date = QDate(2026, 1, 20);
            in.partnerId = c.client;
            in.partnerLabel = QStringLiteral("Клиент ООД");
            in.basis = QStringLiteral("Аванс");
            EntryLine advance = entryLine(QStringLiteral("5041"), QStringLiteral("412"), 90909, in.basis);
            if (what == QLatin1String("advance")) {
                advance.currency = QStringLiteral("USD");
                advance.fxAmount = Money{100000};
                advance.fxRate = Decimal{1100000};
            }
            const IdResult saved = c.service().saveLines(in, {advance}, true);
            QVERIFY2(saved.ok(), qPrintable(saved.error));
            expected = Money{90909};
        }
        const qint64 documents = c.count(QStringLiteral("documents"));
        QCOMPARE(c.currency().revalue(jan31, true).error, error);
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(c.balance(QStringLiteral("5041"), jan31), expected);
    }

    void refusesRevaluation_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("error");
        QTest::newRow("no rate") << "norate"
                                 << "Няма курс на USD към 31.03.2026. Изтеглете курсовете или въведете курса в „Номенклатури › "
                                    "Валутни курсове“.";
        QTest::newRow("draft payment") << "draftpay"
                                       << "Има плащане във валута в чернова. Осчетоводете го или го изтрийте преди преоценката.";
        QTest::newRow("invalid date") << "nodate" << "Въведете датата на преоценката.";
    }
    void refusesRevaluation()
    {
        QFETCH(QString, what);
        QFETCH(QString, error);
        FxCompany c;
        const QString key = c.usdInvoice(march5, Decimal::scale);
        if (what != QLatin1String("norate"))
            c.db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES ('2026-03-30', 'USD', 1100000)"));
        if (what == QLatin1String("draftpay"))
            QVERIFY(c.currency().pay(key, march31, c.usdBank, Money{100}, Decimal{Decimal::scale}, false, std::nullopt).ok());
        const qint64 documents = c.count(QStringLiteral("documents"));
        QCOMPARE(c.currency().revalue(what == QLatin1String("nodate") ? QDate() : march31, true).error, error);
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
    }

    // The accountant's month: a USD 1 000 invoice at 1,0, revalued at the
    // month's end with the ECB's rate of 31.03.2025 (1,0811), then paid at
    // 1,0734: the differences on 624 and 724 together are the euro received
    // less the invoice's euro value, and the customer's 411 ends at zero.
    // A payment dated before a revaluation that already restates its invoice
    // would settle at the later value and book March's difference in April:
    // it waits until the revaluations after it are reversed.
    void paymentDatedBeforeAPostedRevaluation()
    {
        FxCompany c;
        const QString key = c.usdInvoice(QDate(2026, 3, 10), 1120000);
        c.usdRate(march31, 1100000);
        c.usdRate(QDate(2026, 4, 30), 1080000);
        QVERIFY(c.currency().revalue(march31, true).ok());
        QVERIFY(c.currency().revalue(QDate(2026, 4, 30), true).ok());
        const QString reference = SettlementService(*c.db).item(key)->reference();
        const qint64 documents = c.count(QStringLiteral("documents"));
        QCOMPARE(c.currency().pay(key, QDate(2026, 3, 30), c.eurBank, Money{100000}, Decimal{1110000}, true, std::nullopt).error,
                 QStringLiteral("%1 е преоценена към 31.03.2026, след датата на плащането 30.03.2026, и плащането би я закрило "
                                "по преоценената стойност. Сторнирайте първо преоценките от 30.04.2026, 31.03.2026.")
                     .arg(reference));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        // On the day of the last revaluation it is paid at that value.
        const IdResult paid =
            c.currency().pay(key, QDate(2026, 4, 30), c.eurBank, Money{100000}, Decimal{1080000}, true, std::nullopt);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QCOMPARE(c.balance(QStringLiteral("411"), QDate(2026, 4, 30)), Money{0});
    }

    // 1 000 USD invoiced at 1,12 (892,86), 500 USD paid on 20.03, restated
    // on 31.03 at 1,10: reversed on 25.03, the payment would reopen 500 USD
    // the revaluation saw paid, and 411 would show 900,98 on 31.03 for the
    // 909,09 the whole 1 000 USD is worth. Dated after the revaluation, the
    // storno reopens it from then, for the next revaluation to restate.
    void stornoOfAPaymentBeforeAPostedRevaluation()
    {
        FxCompany c;
        const QString key = c.usdInvoice(QDate(2026, 3, 10), 1120000);
        c.usdRate(march31, 1100000);
        const IdResult paid =
            c.currency().pay(key, QDate(2026, 3, 20), c.eurBank, Money{50000}, Decimal{1110000}, true, std::nullopt);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QVERIFY(c.currency().revalue(march31, true).ok());
        const qint64 documents = c.count(QStringLiteral("documents"));
        QCOMPARE(c.service().storno(paid.id, QDate(2026, 3, 25)).error,
                 QStringLiteral("Валутните позиции са преоценени към 31.03.2026, след датата на сторното 25.03.2026, и "
                                "сторното би открило плащането по стойността отпреди преоценката. Датирайте сторното след "
                                "31.03.2026 или сторнирайте първо преоценката от 31.03.2026."));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QVERIFY(c.service().storno(paid.id, QDate(2026, 4, 2)).ok());
        c.usdRate(QDate(2026, 4, 30), 1080000);
        QVERIFY(c.currency().revalue(QDate(2026, 4, 30), true).ok());
        QCOMPARE(c.balance(QStringLiteral("411"), QDate(2026, 4, 30)), Money{92593});
    }

    // 1 000 USD invoiced on 15.12.2026 at 1,10 (757,57 + 151,51 = 909,08),
    // restated on 31.12.2026 at 1,05 to 952,38 (+43,30 in 2026), then paid
    // in January 2027: 400 USD on 05.01 at 1,04 (384,62 for 380,95 of book
    // value, +3,67) and 600 USD on 11.01 at 1,02 (588,24 for 571,43,
    // +16,81). 2027 gains 20,48 and nothing of 2026 moves.
    void paysInTheNewYearFromTheYearEndValue()
    {
        FxCompany c;
        const QString key = c.usdInvoice(QDate(2026, 12, 15), 1100000);
        const QDate yearEnd(2026, 12, 31);
        c.usdRate(yearEnd, 1050000);
        QVERIFY(c.currency().revalue(yearEnd, true).ok());
        QCOMPARE(c.balance(QStringLiteral("411"), yearEnd), Money{95238});
        QCOMPARE(c.differences(yearEnd), Money{4330});
        // A payment dated in December after the year end's revaluation waits for it.
        QVERIFY(!c.currency().pay(key, QDate(2026, 12, 28), c.eurBank, Money{40000}, Decimal{1060000}, true, std::nullopt).ok());
        const IdResult first = c.currency().pay(key, QDate(2027, 1, 5), c.eurBank, Money{40000}, Decimal{1040000}, true, std::nullopt);
        QVERIFY2(first.ok(), qPrintable(first.error));
        const IdResult second = c.currency().pay(key, QDate(2027, 1, 11), c.eurBank, Money{60000}, Decimal{1020000}, true, std::nullopt);
        QVERIFY2(second.ok(), qPrintable(second.error));
        QCOMPARE(c.balance(QStringLiteral("503"), QDate(2027, 1, 11)), Money{38462 + 58824});
        // 2026 is not carried forward: 2027 runs on from 31.12.2026's 952,38.
        QCOMPARE(c.balance(QStringLiteral("411"), yearEnd) + c.balance(QStringLiteral("411"), QDate(2027, 1, 11)), Money{0});
        QCOMPARE(c.differences(yearEnd), Money{4330});
        QCOMPARE(c.differences(QDate(2027, 1, 11)), Money{367 + 1681});
        QCOMPARE(c.balance(QStringLiteral("624"), QDate(2027, 1, 11)), Money{0});
        QVERIFY(trialBalanceProblem(*c.db).isEmpty());
    }

    void invoiceRevaluedThenPaid()
    {
        FxCompany c;
        const QString key = c.usdInvoice(march5, Decimal::scale);
        c.db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES ('2026-03-31', 'USD', 1081100)"));
        const IdResult revaluation = c.currency().revalue(march31, true);
        QVERIFY2(revaluation.ok(), qPrintable(revaluation.error));
        QCOMPARE(c.linesOf(revaluation.id), QStringList{QStringLiteral("624/411 7502")});
        const QDate paidOn(2026, 4, 8);
        const IdResult paid = c.currency().pay(key, paidOn, c.usdBank, Money{100000}, Decimal{1073400}, true, std::nullopt);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        const Ledger ledger(*c.db);
        QCOMPARE(ledger.balance(QStringLiteral("411"), paidOn), Money{0});
        const Money received = ledger.balance(QStringLiteral("5041"), paidOn);
        QCOMPARE(received, Money{93162});
        // 724 is credited (negative balance), 624 debited.
        const Money differences = -(ledger.balance(QStringLiteral("724"), paidOn) + ledger.balance(QStringLiteral("624"), paidOn));
        QCOMPARE(differences, received - Money{100000});
        QVERIFY(trialBalanceProblem(*c.db).isEmpty());
    }
};

} // namespace

BRINMARK_TEST(TestCurrencyPayments)
#include "tst_currency_payments.moc"
