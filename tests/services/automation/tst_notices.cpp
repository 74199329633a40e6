// The notices of a day from every source: tax deadlines, receivables and
// payables, an open period with its month-end work, payroll declarations,
// and their order.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "ViewsFixture.h"

#include "data/Database.h"
#include "services/automation/NotificationService.h"
#include "services/sales/ReceivablesService.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

QStringList noticeLines(const QList<Notice> &list, const QString &kind = QString())
{
    QStringList out;
    for (const Notice &n : list) {
        if (kind.isEmpty() || n.kind == kind)
            out << QStringList{n.kind, n.title, n.text, n.date.toString(QStringLiteral("dd.MM.yyyy")), n.level, n.page}
                       .join(QLatin1Char('|'));
    }
    return out;
}

class TestNotices : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    QList<Notice> on(const QDate &day, int horizon = 10) const
    {
        return NotificationService(*db, chief).notices(day, horizon);
    }

    void openItem(const char *account, const QString &due, qint64 cents) const
    {
        db->exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, "
                                "amount_cents) VALUES (?, ?, ?, '2026-01-10', ?, ?)"),
                 {partnerId(*db, QStringLiteral("Контрагент ООД")), QString::fromLatin1(account),
                  QStringLiteral("N-") + due, due, cents});
    }

private Q_SLOTS:
    void init() { db = openCompany(); }
    void cleanup() { db.reset(); }

    // The VAT return of February is due on Monday 16.03.2026 (the 14th is a
    // Saturday): three days ahead it warns, four days ahead it informs, and
    // the day after it is gone.
    void taxDeadlines_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("level");
        QTest::newRow("three days ahead") << QDate(2026, 3, 13) << "warn";
        QTest::newRow("four days ahead") << QDate(2026, 3, 12) << "info";
        QTest::newRow("the day after") << QDate(2026, 3, 17) << "";
    }
    void taxDeadlines()
    {
        QFETCH(QDate, day);
        QFETCH(QString, level);
        QStringList vat;
        for (const Notice &n : on(day)) {
            if (n.kind == QLatin1String("tax") && n.date == QDate(2026, 3, 16))
                vat << n.level + QLatin1Char('|') + n.text + QLatin1Char('|') + n.page;
        }
        QCOMPARE(vat, level.isEmpty() ? QStringList() : QStringList{level + QStringLiteral("|02.2026|vat.c")});
    }

    // Payables: one overdue, one due today and one in exactly a week fall
    // due within the week, one in eight days nowhere; receivables overdue.
    void receivablesAndPayables()
    {
        const QDate today(2026, 3, 20);
        openItem("401", QStringLiteral("2026-03-19"), 10000);
        openItem("401", QStringLiteral("2026-03-20"), 20000);
        openItem("401", QStringLiteral("2026-03-27"), 30000);
        openItem("401", QStringLiteral("2026-03-28"), 40000);
        openItem("411", QStringLiteral("2026-03-01"), 50000);
        openItem("411", QStringLiteral("2026-03-20"), 60000);
        QCOMPARE(noticeLines(on(today), QStringLiteral("payable")),
                 (QStringList{QStringLiteral("payable|Просрочени задължения|1 фактура за 100,00 EUR||warn|buy.pay"),
                              QStringLiteral("payable|Задължения с падеж до седем дни|2 фактури за 500,00 "
                                             "EUR|27.03.2026|info|buy.pay")}));
        QCOMPARE(noticeLines(on(today), QStringLiteral("receivable")),
                 QStringList{QStringLiteral("receivable|Просрочени вземания|1 фактура за 500,00 EUR||warn|sales.rec")});
    }

    // The customer pays the older invoice of 500,00 by a bank line that
    // names no invoice: the notice no longer counts it, as the ageing does
    // not; paid in full, nothing is late.
    void receivablesPaidByALineNamingNoInvoice()
    {
        const QDate today(2026, 4, 20);
        openItem("411", QStringLiteral("2026-03-01"), 50000);
        openItem("411", QStringLiteral("2026-03-10"), 60000);
        const auto late = [](const QString &text) {
            return QStringList{QStringLiteral("receivable|Просрочени вземания|%1||warn|sales.rec").arg(text)};
        };
        QCOMPARE(noticeLines(on(today), QStringLiteral("receivable")),
                 late(QStringLiteral("2 фактури за %1 EUR").arg(Money{110000}.toString())));
        loadLedger(*db, QStringLiteral("2026-04-10 БИ 503/411 500,00 Контрагент ООД"));
        QCOMPARE(noticeLines(on(today), QStringLiteral("receivable")), late(QStringLiteral("1 фактура за 600,00 EUR")));
        loadLedger(*db, QStringLiteral("2026-04-15 БИ 503/411 600,00 Контрагент ООД"));
        QCOMPARE(noticeLines(on(today), QStringLiteral("receivable")), QStringList());
    }

    // The books begin on 01.01.2026 with 411 of the customer at 1 300,00, of
    // which an invoice of 500,00 due 01.03 is detailed and 800,00 has no
    // invoice behind it: on 20.04 the ageing shows both late ("Начално салдо
    // 411" due 31.12.2025), and so does the notice, 1 300,00, naming the
    // invoice and the opening balance for what each is. 300,00 paid
    // naming neither pays the opening balance first (ЗЗД, чл. 76): 1 000,00
    // late in both.
    void openingBalanceLateAsTheAgeingShowsIt()
    {
        const QDate today(2026, 4, 20);
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) "
                                "VALUES ('411', 2026, ?, 130000)"),
                 {partnerId(*db, QStringLiteral("Контрагент ООД"))});
        openItem("411", QStringLiteral("2026-03-01"), 50000);
        const auto lateInAgeing = [this, today] {
            Money total;
            for (const AgeingRow &row : ReceivablesService(*db, chief).ageing(SettlementSide::Receivable, today))
                total += row.due1to30 + row.due31to60 + row.due61to90 + row.dueOver90;
            return total;
        };
        const auto late = [](const QString &text) {
            return QStringList{QStringLiteral("receivable|Просрочени вземания|%1||warn|sales.rec").arg(text)};
        };
        QCOMPARE(lateInAgeing(), Money{130000});
        QCOMPARE(noticeLines(on(today), QStringLiteral("receivable")),
                 late(QStringLiteral("1 фактура и 1 начално салдо за %1 EUR").arg(Money{130000}.toString())));
        loadLedger(*db, QStringLiteral("2026-04-10 БИ 503/411 300,00 Контрагент ООД"));
        QCOMPARE(lateInAgeing(), Money{100000});
        QCOMPARE(noticeLines(on(today), QStringLiteral("receivable")),
                 late(QStringLiteral("1 фактура и 1 начално салдо за %1 EUR").arg(Money{100000}.toString())));
        // A supplier's opening balance of 400,00 that no invoice details is
        // a late payable of its own name.
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) "
                                "VALUES ('401', 2026, ?, -40000)"),
                 {partnerId(*db, QStringLiteral("Доставчик ООД"))});
        QCOMPARE(noticeLines(on(today), QStringLiteral("payable")),
                 QStringList{QStringLiteral("payable|Просрочени задължения|1 начално салдо за 400,00 EUR||warn|buy.pay")});
    }

    // A supplier's invoices of 300,00 due 10.04 and 400,00 due 24.04; on
    // 15.04 the company pays 300,00 by a line that names neither, which
    // pays the older (ЗЗД, чл. 76): nothing is late on 20.04 and 400,00 falls
    // due within the week; 100,00 more leaves 300,00 of it.
    void payablesPaidByALineNamingNoInvoice()
    {
        const QDate today(2026, 4, 20);
        openItem("401", QStringLiteral("2026-04-10"), 30000);
        openItem("401", QStringLiteral("2026-04-24"), 40000);
        const auto payable = [](const QString &late, const QString &week) {
            QStringList out;
            if (!late.isEmpty())
                out << QStringLiteral("payable|Просрочени задължения|%1||warn|buy.pay").arg(late);
            out << QStringLiteral("payable|Задължения с падеж до седем дни|%1|27.04.2026|info|buy.pay").arg(week);
            return out;
        };
        QCOMPARE(noticeLines(on(today), QStringLiteral("payable")),
                 payable(QStringLiteral("1 фактура за 300,00 EUR"), QStringLiteral("1 фактура за 400,00 EUR")));
        loadLedger(*db, QStringLiteral("2026-04-15 БИ 401/503 300,00 Контрагент ООД"));
        QCOMPARE(noticeLines(on(today), QStringLiteral("payable")),
                 payable(QString(), QStringLiteral("1 фактура за 400,00 EUR")));
        loadLedger(*db, QStringLiteral("2026-04-16 РКО 401/501 100,00 Контрагент ООД"));
        QCOMPARE(noticeLines(on(today), QStringLiteral("payable")),
                 payable(QString(), QStringLiteral("1 фактура за 300,00 EUR")));
    }

    // Opening items of 500,00 due 01.03 and 600,00 due 10.03; 200,00 paid
    // on 10.04 by a line naming neither goes to the older (300,00 left).
    // An allowance of 100,00 on 419 for the younger lowers only what the
    // books carry: 900,00 is late. Written down by 50,00 on 411 itself, the
    // customer owes 850,00.
    void receivablesImpairedAndPaidInPart()
    {
        const QDate today(2026, 4, 20);
        openItem("411", QStringLiteral("2026-03-01"), 50000);
        openItem("411", QStringLiteral("2026-03-10"), 60000);
        const QString younger =
            QStringLiteral("item:%1").arg(db->scalar(QStringLiteral("SELECT MAX(id) FROM open_items")).toLongLong());
        loadLedger(*db, QStringLiteral("2026-04-10 БИ 503/411 200,00 Контрагент ООД"));
        ensureAccount(*db, QStringLiteral("695"));
        ensureAccount(*db, QStringLiteral("419"));
        const ReceivablesService receivables(*db, chief);
        QVERIFY(receivables.impair(younger, Money{10000}, QDate(2026, 4, 15), QStringLiteral("695"),
                                   QStringLiteral("419"), true)
                    .ok());
        const auto late = [](const QString &text) {
            return QStringList{QStringLiteral("receivable|Просрочени вземания|%1||warn|sales.rec").arg(text)};
        };
        QCOMPARE(noticeLines(on(today), QStringLiteral("receivable")), late(QStringLiteral("2 фактури за 900,00 EUR")));
        const IdResult direct = receivables.impair(younger, Money{5000}, QDate(2026, 4, 16), QStringLiteral("695"),
                                                   QStringLiteral("411"), true);
        QVERIFY2(direct.ok(), qPrintable(direct.error));
        QCOMPARE(noticeLines(on(today), QStringLiteral("receivable")), late(QStringLiteral("2 фактури за 850,00 EUR")));
    }

    // An opening item of 500,00 impaired by 100,00 on 419 and then paid
    // whole: the allowance it no longer needs is offered for release until
    // it is released.
    void paidImpairedReceivableAsksForTheRelease()
    {
        openItem("411", QStringLiteral("2026-03-01"), 50000);
        const QString key =
            QStringLiteral("item:%1").arg(db->scalar(QStringLiteral("SELECT MAX(id) FROM open_items")).toLongLong());
        for (const char *code : {"419", "695", "709"})
            ensureAccount(*db, QString::fromLatin1(code));
        const ReceivablesService receivables(*db, chief);
        QVERIFY(receivables.impair(key, Money{10000}, QDate(2026, 3, 31), QStringLiteral("695"), QStringLiteral("419"),
                                   true)
                    .ok());
        const QDate today(2026, 4, 20);
        QCOMPARE(noticeLines(on(today), QStringLiteral("impairment")), QStringList());
        payReceivable(*db, key, QDate(2026, 4, 10), Money{50000}, partnerId(*db, QStringLiteral("Контрагент ООД")));
        QCOMPARE(noticeLines(on(today), QStringLiteral("impairment")),
                 QStringList{QStringLiteral("impairment|Платени обезценени вземания|1 фактура с обезценка 100,00 EUR за "
                                            "възстановяване||warn|sales.rec")});
        const IdResult released = receivables.releaseImpairment(key, QDate(2026, 4, 20), QStringLiteral("709"), true);
        QVERIFY2(released.ok(), qPrintable(released.error));
        QCOMPARE(postedBalance(*db, QStringLiteral("419")), Money{});
        QCOMPARE(noticeLines(on(today), QStringLiteral("impairment")), QStringList());
    }

    // January still open in March: the period notice, and the month-end
    // work of January that waits.
    void openPeriodAndItsMonthEnd()
    {
        const qint64 rent = loadLedger(*db, QStringLiteral("2026-01-05 МО 602/401 120,00 Наемодател ООД")).constFirst();
        db->exec(QStringLiteral("INSERT INTO doc_templates (name, document_id, monthly, day, last_period) "
                                "VALUES ('Наем', ?, 1, 5, '2025-12')"),
                 {rent});
        const QList<Notice> list = on(QDate(2026, 3, 10));
        QCOMPARE(noticeLines(list, QStringLiteral("period")),
                 QStringList{QStringLiteral("period|Период 01.2026 не е приключен|контролен списък преди "
                                            "заключване||warn|fs.c")});
        QCOMPARE(noticeLines(list, QStringLiteral("month")),
                 QStringList{QStringLiteral("month|Месечни процедури за 01.2026|1 чакат изпълнение||warn|fs.me")});
    }

    // Posted payroll of February without its declaration files, or with
    // files whose records were taken back since: due on the 25th, a warning
    // from five days before.
    void payrollDeclarations_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("filed");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("text");
        const QString none = QStringLiteral("файловете за НАП още не са създадени");
        QTest::newRow("on the 19th") << QDate(2026, 3, 19) << "" << "info" << none;
        QTest::newRow("on the 20th") << QDate(2026, 3, 20) << "" << "warn" << none;
        QTest::newRow("files made") << QDate(2026, 3, 20) << "NULL" << "" << "";
        QTest::newRow("records taken back") << QDate(2026, 3, 20) << "''" << "warn"
                                            << "ведомостта е променена след подаването им";
    }
    void payrollDeclarations()
    {
        QFETCH(QDate, day);
        QFETCH(QString, filed);
        QFETCH(QString, level);
        QFETCH(QString, text);
        loadLedger(*db, QStringLiteral("2026-02-28 ВЗ 604/421 1000,00"));
        if (!filed.isEmpty())
            db->exec(QStringLiteral("INSERT INTO declaration_log (kind, year, month, file_name, declared) "
                                    "VALUES ('D1', 2026, 2, 'EMPL2021.TXT', %1)")
                         .arg(filed));
        const QStringList expected =
            level.isEmpty() ? QStringList()
                            : QStringList{QStringLiteral("payroll|Декларации образец № 1 и № 6 за 02.2026|%1|25.03.2026|%2|hr.d")
                                              .arg(text, level)};
        QCOMPARE(noticeLines(on(day), QStringLiteral("payroll")), expected);
    }

    // Danger first, then warnings, then information; within a level the
    // dated ones first, by date, then the rest in the order of their sources.
    void sortedByLevelAndDate()
    {
        db->exec(QStringLiteral("INSERT INTO reminders (due_on, text) VALUES ('2026-03-19', 'Вчера'), "
                                "('2026-03-25', 'След пет дни')"));
        openItem("401", QStringLiteral("2026-03-10"), 10000);
        const QList<Notice> list = on(QDate(2026, 3, 20));
        const auto rank = [](const QString &level) {
            return level == QLatin1String("danger") ? 0 : level == QLatin1String("warn") ? 1 : 2;
        };
        for (qsizetype i = 1; i < list.size(); ++i) {
            const Notice &a = list.at(i - 1);
            const Notice &b = list.at(i);
            QVERIFY(rank(a.level) <= rank(b.level));
            if (rank(a.level) == rank(b.level))
                QVERIFY2(a.date.isValid() || !b.date.isValid(), qPrintable(a.title + QStringLiteral(" / ") + b.title));
        }
        QStringList titles;
        for (const Notice &n : list)
            titles << n.title;
        QVERIFY(titles.indexOf(QStringLiteral("Вчера")) < titles.indexOf(QStringLiteral("Просрочени задължения")));
        QVERIFY(titles.indexOf(QStringLiteral("Просрочени задължения")) < titles.indexOf(QStringLiteral("След пет дни")));
    }
};

} // namespace

BRINMARK_TEST(TestNotices)
#include "tst_notices.moc"
