// Statements of fresh companies as an accountant meets them: batches with
// charges and strangers in them, money instructed in another currency,
// transfers between the company's own accounts a day apart, an advance to an
// employee, a currency invoice paid in parts, and files of several accounts
// one of which came in before.
#include "BrinmarkTest.h"
#include "BankFixture.h"

#include "services/currency/CurrencyService.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/PeriodService.h"
#include "services/sales/ReceivablesService.h"

#include <QRegularExpression>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::test::bank;

const QString savingsIban = QStringLiteral("BG72UNCR70001522734456");

// A statement of one account on one day as its bank writes it, with both
// balances: one entry per movement, each with its transaction's details.
QByteArray accountStatement(const QString &id, const QString &accountIban, const QDate &day, qint64 openingCents,
                            const QList<CamtBooking> &entries)
{
    QByteArray file = schemaCamt(id, day, openingCents, entries);
    return file.replace(("<Acct><Id><IBAN>" + ownIban).toUtf8(), ("<Acct><Id><IBAN>" + accountIban).toUtf8());
}

Money balanceOf(const BankCompany &c, const QString &account, const QDate &day)
{
    return Ledger(*c.db).balance(account, day);
}

class TestStatementImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Invoices 1 (400,00, Клиент Юг) and 2 (600,00, Клиент Запад); an entry
    // of 997,50 whose batch holds 400,00 from Юг and 597,50 from Запад, who
    // sent 600,00 of which the bank kept 2,50 (SHAR). Each pays its invoice:
    // Дт 503 400,00 / Кт 411 Юг; Дт 503 597,50, Дт 629 2,50 / Кт 411 Запад
    // 600,00. 503 = 997,50, 629 = 2,50, both clients at 0.
    void batchWhoseTransactionsCarryCharges()
    {
        BankCompany c;
        const qint64 south = partnerId(*c.db, QStringLiteral("Клиент Юг ООД"));
        const qint64 west = partnerId(*c.db, QStringLiteral("Клиент Запад ЕООД"));
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {otherIban, south});
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {savingsIban, west});
        const qint64 first = c.invoice(QStringLiteral("ФА"), south, QStringLiteral("0000000001"), 33333, 6667, QDate(2026, 3, 2));
        const qint64 second = c.invoice(QStringLiteral("ФА"), west, QStringLiteral("0000000002"), 50000, 10000, QDate(2026, 3, 2));
        const QByteArray file = schemaCamt(
            QStringLiteral("STMT-0320"), QDate(2026, 3, 20), 0,
            {{QStringLiteral("997.50"), true,
              {{QStringLiteral("400.00"), QStringLiteral("Клиент Юг ООД"), otherIban, QStringLiteral("ф-ра 1")},
               {QStringLiteral("597.50"), QStringLiteral("Клиент Запад ЕООД"), savingsIban, QStringLiteral("ф-ра 2"),
                QStringLiteral("600.00"), QStringLiteral("2.50"), QStringLiteral("SHAR")}},
              2}});
        QCOMPARE(camtSchemaErrors(file), QString());
        const IdResult result = c.bank().importStatement(file, QStringLiteral("batch.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), (QStringList{"503/411 40000 Постъпление от Клиент Юг ООД по ф-ра 0000000001 p+",
                                                  "503/411 59750 Постъпление от Клиент Запад ЕООД по ф-ра 0000000002 p+",
                                                  "629/411 250 Банкова такса p+"}));
        c.postDrafts();
        QCOMPARE(c.stillOwed(first), 0);
        QCOMPARE(c.stillOwed(second), 0);
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), south), 0);
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), west), 0);
        QCOMPARE(balanceOf(c, QStringLiteral("503"), QDate(2026, 3, 31)).cents, 99750);
        QCOMPARE(balanceOf(c, QStringLiteral("629"), QDate(2026, 3, 31)).cents, 250);
    }

    // A batch of 700,00: 400,00 from Клиент Юг for invoice 1 and 300,00 from
    // a payer the company does not know. The client's part pays the invoice;
    // the stranger's waits on 411 without a partner, named, and the rest of
    // the batch is not held up by it.
    void batchWithAnUnknownPayer()
    {
        BankCompany c;
        const qint64 south = partnerId(*c.db, QStringLiteral("Клиент Юг ООД"));
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {otherIban, south});
        const qint64 first = c.invoice(QStringLiteral("ФА"), south, QStringLiteral("0000000001"), 33333, 6667, QDate(2026, 3, 2));
        const QByteArray file = schemaCamt(
            QStringLiteral("STMT-0320"), QDate(2026, 3, 20), 0,
            {{QStringLiteral("700.00"), true,
              {{QStringLiteral("400.00"), QStringLiteral("Клиент Юг ООД"), otherIban, QStringLiteral("ф-ра 1")},
               {QStringLiteral("300.00"), QStringLiteral("Иван Иванов"), QStringLiteral("BG32UNCR70001522734400"),
                QStringLiteral("за стоки")}},
              2}});
        QCOMPARE(camtSchemaErrors(file), QString());
        const IdResult result = c.bank().importStatement(file, QStringLiteral("batch.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), (QStringList{"503/411 40000 Постъпление от Клиент Юг ООД по ф-ра 0000000001 p+",
                                                  "503/411 30000 Постъпление от Иван Иванов p-"}));
        c.postDrafts();
        QCOMPARE(c.stillOwed(first), 0);
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), south), 0);
        QCOMPARE(balanceOf(c, QStringLiteral("411"), QDate(2026, 3, 31)).cents, -30000);
        QCOMPARE(balanceOf(c, QStringLiteral("503"), QDate(2026, 3, 31)).cents, 70000);
    }

    // A client abroad instructed dollars which the bank converted into the
    // euro the company's account is kept in. A euro invoice of 1 030,00 is
    // paid by the euro it brings (1 200,00 USD instructed, 1 025,00 EUR in,
    // 5,00 EUR kept by the bank): Дт 503 1 025,00, Дт 629 5,00 / Кт 411
    // 1 030,00. A dollar invoice of 1 000,00 USD at 1,16 (862,07 EUR) paid
    // by the client's 1 000,00 USD, 845,00 EUR in after 5,00 EUR charges, is
    // paid whole: 850,00 EUR paid for it, a loss of 12,07 on 624 and the fee
    // on 629.
    void dollarsInstructedForAEuroAccount_data()
    {
        QTest::addColumn<QString>("currency"); // of the invoice
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("fee");
        QTest::addColumn<qint64>("loss");
        QTest::newRow("a euro invoice") << "EUR"
                                        << QStringList{"503/411 102500 Постъпление от Client Inc. по ф-ра 0000000021 p+",
                                                       "629/411 500 Банкова такса p+"}
                                        << 500ll << 0ll;
        QTest::newRow("a dollar invoice")
            << "USD"
            << QStringList{"503/411 85000 Постъпление от Client Inc. по ф-ра 0000000021: 1\u00A0000,00 USD p+",
                           "624/411 1207 Курсова разлика по ФА 21 p+", "629/503 500 Банкова такса p-"}
            << 500ll << 1207ll;
    }
    void dollarsInstructedForAEuroAccount()
    {
        QFETCH(QString, currency);
        QFETCH(QStringList, lines);
        BankCompany c;
        CurrencyService currencies(*c.db, QStringLiteral("Иван"));
        QCOMPARE(currencies.setRate(QStringLiteral("USD"), QDate(2026, 3, 5), Decimal{1160000}).error, QString());
        QCOMPARE(currencies.setRate(QStringLiteral("USD"), QDate(2026, 3, 20), Decimal{1160000}).error, QString());
        const qint64 abroad = partnerId(*c.db, QStringLiteral("Client Inc."), QStringLiteral("US"));
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {savingsIban, abroad});
        const bool dollars = currency == QLatin1String("USD");
        const qint64 sale = dollars ? c.invoice(QStringLiteral("ФА"), abroad, QStringLiteral("0000000021"), 71839, 14368,
                                                QDate(2026, 3, 5), QStringLiteral("USD"), 83333, 16667)
                                    : c.invoice(QStringLiteral("ФА"), abroad, QStringLiteral("0000000021"), 85833, 17167,
                                                QDate(2026, 3, 5));
        CamtTx tx{dollars ? QStringLiteral("845.00") : QStringLiteral("1025.00"), QStringLiteral("Client Inc."), savingsIban,
                  QStringLiteral("Invoice 0000000021"), dollars ? QStringLiteral("1000.00") : QStringLiteral("1200.00"),
                  QStringLiteral("5.00"), QStringLiteral("SHAR")};
        tx.instructedCurrency = QStringLiteral("USD");
        const QByteArray file = schemaCamt(QStringLiteral("STMT-0320"), QDate(2026, 3, 20), 0, {{tx.amount, true, {tx}}});
        QCOMPARE(camtSchemaErrors(file), QString());
        const IdResult result = c.bank().importStatement(file, QStringLiteral("usd.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), lines);
        c.postDrafts();
        QCOMPARE(c.stillOwed(sale), 0);
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), abroad), 0);
        QTEST(balanceOf(c, QStringLiteral("629"), QDate(2026, 3, 31)).cents, "fee");
        QTEST(balanceOf(c, QStringLiteral("624"), QDate(2026, 3, 31)).cents, "loss");
        QCOMPARE(balanceOf(c, QStringLiteral("503"), QDate(2026, 3, 31)), Money::parse(tx.amount).value());
    }

    // A dollar invoice of 500,00 USD (1,16: 431,03 EUR) paid with 434,78 EUR
    // on 20.03 (1,15); on 25.03 the payee's bank sends back 429,78 EUR. The
    // return of a currency payment is tied by hand: the line waits, naming
    // that payment, not saying there is none.
    void returnOfACurrencyPaymentWaitsForTheUser()
    {
        BankCompany c;
        CurrencyService currencies(*c.db, QStringLiteral("Иван"));
        QCOMPARE(currencies.setRate(QStringLiteral("USD"), QDate(2026, 3, 5), Decimal{1160000}).error, QString());
        QCOMPARE(currencies.setRate(QStringLiteral("USD"), QDate(2026, 3, 20), Decimal{1150000}).error, QString());
        QCOMPARE(currencies.setRate(QStringLiteral("USD"), QDate(2026, 3, 25), Decimal{1150000}).error, QString());
        const qint64 abroad = partnerId(*c.db, QStringLiteral("Supplier Inc."), QStringLiteral("US"));
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {savingsIban, abroad});
        const qint64 purchase = c.invoice(QStringLiteral("ФП"), abroad, QStringLiteral("0000000006"), 43103, 0, QDate(2026, 3, 5),
                                          QStringLiteral("USD"), 50000, 0);
        loadLedger(*c.db, QStringLiteral("2026-01-02 МО 503/101 5 000,00"));
        const QByteArray paid = schemaCamt(
            QStringLiteral("503-0320"), QDate(2026, 3, 20), 500000,
            {{QStringLiteral("434.78"), false,
              {{QStringLiteral("434.78"), QStringLiteral("Supplier Inc."), savingsIban, QStringLiteral("Invoice 0000000006")}}}});
        QCOMPARE(c.bank().importStatement(paid, QStringLiteral("paid.xml"), 0).error, QString());
        c.postDrafts();
        QCOMPARE(c.stillOwed(purchase), 0);
        CamtTx back{QStringLiteral("429.78"), QStringLiteral("Supplier Inc."), savingsIban, QStringLiteral("RETURN AC04")};
        back.returnReason = QStringLiteral("AC04");
        const QByteArray file =
            schemaCamt(QStringLiteral("503-0325"), QDate(2026, 3, 25), 500000 - 43478, {{back.amount, true, {back}}});
        QCOMPARE(camtSchemaErrors(file), QString());
        const IdResult result = c.bank().importStatement(file, QStringLiteral("back.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id),
                 QStringList{QStringLiteral("503/401 42978 Неразпознато плащане: върнато плащане към Supplier Inc. от 429,78 EUR, "
                                            "за плащане от 434,78 EUR (500,00 USD) по ф-ра 0000000006, което е във валута и се "
                                            "свързва с връщането ръчно p-")});
    }

    // 503 holds 5 000,00. Its statement of 08.06 pays 2 000,00 to the
    // company's account 5032; 5032's statement of 09.06 brings them. The
    // transfer is booked once, Дт 5032 / Кт 503 2 000,00, and each account's
    // statement agrees with its books on its own day: 503 3 000,00 at 08.06,
    // 5032 2 000,00 at 09.06, the night between on 509 (money on its way).
    // Entered by hand first on 08.06, the transfer is what both statements
    // tie to.
    void ownTransferArrivingADayLater_data()
    {
        QTest::addColumn<QString>("first"); // "503", "5032" or "hand"
        QTest::newRow("the paying account's statement first") << "503";
        QTest::newRow("the receiving account's statement first") << "5032";
        QTest::newRow("entered by hand first") << "hand";
    }
    void ownTransferArrivingADayLater()
    {
        QFETCH(QString, first);
        BankCompany c;
        c.bankAccount(QStringLiteral("5032"), savingsIban, QStringLiteral("Спестовна"));
        loadLedger(*c.db, QStringLiteral("2026-01-02 МО 503/101 5 000,00"));
        const QByteArray paying = accountStatement(
            QStringLiteral("503-0608"), ownIban, QDate(2026, 6, 8), 500000,
            {{QStringLiteral("2000.00"), false,
              {{QStringLiteral("2000.00"), QStringLiteral("Фирма „Пример“ ЕООД"), savingsIban, QStringLiteral("Захранване")}}}});
        const QByteArray receiving = accountStatement(
            QStringLiteral("5032-0609"), savingsIban, QDate(2026, 6, 9), 0,
            {{QStringLiteral("2000.00"), true,
              {{QStringLiteral("2000.00"), QStringLiteral("Фирма „Пример“ ЕООД"), ownIban, QStringLiteral("Захранване")}}}});
        QCOMPARE(camtSchemaErrors(paying), QString());
        if (first == QLatin1String("hand"))
            loadLedger(*c.db, QStringLiteral("2026-06-08 МО 5032/503 2 000,00"));
        const QList<QByteArray> order = first == QLatin1String("5032") ? QList<QByteArray>{receiving, paying}
                                                                        : QList<QByteArray>{paying, receiving};
        for (const QByteArray &file : order)
            QCOMPARE(c.bank().importStatement(file, QStringLiteral("s.xml"), 0).error, QString());
        for (const QString &account : {QStringLiteral("503"), QStringLiteral("5032")}) {
            const BankReconciliation r = c.bank().reconcile(account);
            QCOMPARE((r.bookBalance + r.draftMovement).cents, r.closing.cents);
        }
        c.postDrafts();
        for (const QString &account : {QStringLiteral("503"), QStringLiteral("5032")}) {
            const BankReconciliation r = c.bank().reconcile(account);
            QCOMPARE(r.bookBalance.cents, r.closing.cents);
        }
        // On the night between, the money is on its way: 2 000,00 on 509.
        QCOMPARE(balanceOf(c, QStringLiteral("503"), QDate(2026, 6, 8)).cents, 300000);
        QCOMPARE(balanceOf(c, QStringLiteral("5032"), QDate(2026, 6, 8)).cents, 0);
        QCOMPARE(balanceOf(c, QStringLiteral("509"), QDate(2026, 6, 8)).cents, 200000);
        QCOMPARE(balanceOf(c, QStringLiteral("503"), QDate(2026, 6, 9)).cents, 300000);
        QCOMPARE(balanceOf(c, QStringLiteral("5032"), QDate(2026, 6, 9)).cents, 200000);
        QCOMPARE(balanceOf(c, QStringLiteral("509"), QDate(2026, 6, 9)).cents, 0);
        QCOMPARE(balanceOf(c, QStringLiteral("401"), QDate(2026, 6, 30)).cents, 0);
        QCOMPARE(balanceOf(c, QStringLiteral("411"), QDate(2026, 6, 30)).cents, 0);
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries e JOIN documents d ON d.id = e.document_id "
                                             "WHERE d.status = 'posted' AND debit_code = '5032' AND credit_code = '503'"))
                     .toInt(),
                 1);
    }

    // 862,07 sent from 503 to the company's own dollar account 5042 (1 000,00
    // USD at 1,16) is a transfer between its own accounts: Дт 5042 862,07
    // (1 000,00 USD) / Кт 503, nothing on 401. With no rate of the day and
    // no dollars in the file, the money waits on 509 for the user.
    void transferToTheCompanysOwnCurrencyAccount_data()
    {
        QTest::addColumn<QString>("instructed");
        QTest::addColumn<bool>("rate");
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("dollars"); // on 5042
        QTest::newRow("dollars instructed") << "1000.00" << false
                                            << "5042/503 86207 Превод към собствена сметка „Доларова“: 1\u00A0000,00 USD p-"
                                            << qint64(100000);
        QTest::newRow("at the day's rate") << "" << true
                                           << "5042/503 86207 Превод към собствена сметка „Доларова“: 1\u00A0000,00 USD p-"
                                           << qint64(100000);
        QTest::newRow("no rate of the day")
            << "" << false
            << "509/503 86207 Превод към собствена сметка в път: сметка „Доларова“ е в USD и няма курс за 05.03.2026; "
               "въведете сумата в USD (Захранване) p-"
            << qint64(0);
    }
    void transferToTheCompanysOwnCurrencyAccount()
    {
        QFETCH(QString, instructed);
        QFETCH(bool, rate);
        QFETCH(QString, line);
        QFETCH(qint64, dollars);
        BankCompany c;
        CurrencyService currencies(*c.db, QStringLiteral("Иван"));
        if (rate)
            QCOMPARE(currencies.setRate(QStringLiteral("USD"), QDate(2026, 3, 5), Decimal{1160000}).error, QString());
        ensureAccount(*c.db, QStringLiteral("5042"));
        CashAccount usd;
        usd.kind = QStringLiteral("bank");
        usd.name = QStringLiteral("Доларова");
        usd.accountCode = QStringLiteral("5042");
        usd.currency = QStringLiteral("USD");
        usd.iban = savingsIban;
        QCOMPARE(c.cash().save(usd).error, QString());
        loadLedger(*c.db, QStringLiteral("2026-01-02 МО 503/101 5 000,00"));
        CamtTx sent{QStringLiteral("862.07"), QStringLiteral("Фирма „Пример“ ЕООД"), savingsIban, QStringLiteral("Захранване")};
        if (!instructed.isEmpty()) {
            sent.instructed = instructed;
            sent.instructedCurrency = QStringLiteral("USD");
        }
        const QByteArray file = schemaCamt(QStringLiteral("503-0305"), QDate(2026, 3, 5), 500000,
                                           {{QStringLiteral("862.07"), false, {sent}}});
        QCOMPARE(camtSchemaErrors(file), QString());
        const IdResult result = c.bank().importStatement(file, QStringLiteral("s.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), QStringList{line});
        c.postDrafts();
        QCOMPARE(balanceOf(c, QStringLiteral("401"), QDate(2026, 3, 31)).cents, 0);
        QCOMPARE(balanceOf(c, QStringLiteral("503"), QDate(2026, 3, 31)).cents, 500000 - 86207);
        QCOMPARE(balanceOf(c, QStringLiteral("5042"), QDate(2026, 3, 31)).cents, dollars ? 86207 : 0);
        QCOMPARE(currencies.fxBalance(QStringLiteral("5042"), QStringLiteral("USD"), QDate(2026, 3, 31)).cents, dollars);
    }

    // A statement line "Теглене в брой за каса" whose payee is the company
    // itself takes the money to its cash desk: Дт 501 / Кт 503 300,00. One
    // that names no cash waits on 509 for the user; neither goes to 401.
    void moneyToTheCompanyItself_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("line");
        QTest::newRow("cash withdrawal")
            << "05.03.2026;-300,00;ФИРМА „ПРИМЕР“ ЕООД;;Теглене в брой за каса"
            << "501/503 30000 Изтеглено в брой за каса „Каса“ p-";
        QTest::newRow("its own IBAN")
            << QStringLiteral("05.03.2026;-300,00;;%1;Превод").arg(ownIban)
            << "509/503 30000 Превод към собствена сметка в път: изберете сметката, по която е (Превод) p-";
        // camt names the company as the payer of cash it paid in itself.
        QTest::newRow("cash paid in, camt") << "camt" << "503/501 30000 Внесено от каса „Каса“ p-";
    }
    void moneyToTheCompanyItself()
    {
        QFETCH(QString, row);
        QFETCH(QString, line);
        BankCompany c;
        loadLedger(*c.db, QStringLiteral("2026-03-01 МО 501/101 1 000,00"));
        const QByteArray file =
            row == QLatin1String("camt")
                ? schemaCamt(QStringLiteral("503-0305"), QDate(2026, 3, 5), 0,
                             {{QStringLiteral("300.00"), true,
                               {{QStringLiteral("300.00"), QStringLiteral("Фирма „Пример“ ЕООД"), ownIban,
                                 QStringLiteral("Внасяне на каса")}}}})
                : (QStringLiteral("Дата;Сума;Контрагент;Сметка на контрагента;Основание\n") + row).toUtf8();
        const IdResult result = c.bank().importStatement(file, QStringLiteral("s.") + (row == QLatin1String("camt") ? "xml" : "csv"), 0);
        QCOMPARE(result.error, QString());
        QString shown = c.lines(result.id).value(0);
        shown.replace(QRegularExpression(QStringLiteral("„[^“]*“")), QStringLiteral("„Каса“"));
        QCOMPARE(shown, line);
        c.postDrafts();
        QCOMPARE(balanceOf(c, QStringLiteral("401"), QDate(2026, 3, 31)).cents, 0);
    }

    // Our payment of 420,00 for the supplier's invoice 0000000007 comes back
    // (AC04) in a batch beside a client's 900,00 for invoice 1. The client's
    // part pays his invoice; the return reopens the supplier's: Дт 503 /
    // Кт 401 420,00 in his name, his invoice asks 420,00 again and his 401
    // shows 420,00 owed, whichever way round the bank names the parties. A
    // return from a party the books do not know waits for the user and
    // cannot be posted before. A return comes back whole, less what the
    // banks kept: 415,00 back still reopens the 420,00 and the 5,00 is the
    // bank's fee on 629, whether the bank states it or not; when the
    // supplier was also paid 430,00 for invoice 8 and the text names
    // neither, or when no payment of his is as large, the money is the
    // user's to place.
    void paymentReturnedInsideABatch_data()
    {
        QTest::addColumn<QString>("payee");
        QTest::addColumn<QString>("iban");
        QTest::addColumn<bool>("returnedByPayee");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("charges");  // what the bank states it kept
        QTest::addColumn<bool>("alsoPaid");    // 430,00 paid for invoice 8 the same day
        QTest::addColumn<QStringList>("lines"); // of the return
        const QString returned = QStringLiteral("503/401 42000 Върнато плащане към Доставчик ООД по ф-ра 0000000007 p+");
        const QStringList short5{QStringLiteral("503/401 41500 Върнато плащане към Доставчик ООД по ф-ра 0000000007 p+"),
                                 QStringLiteral("629/401 500 Банкова такса при връщане на плащане от 420,00 EUR към Доставчик "
                                                "ООД p+")};
        QTest::newRow("the parties of our payment")
            << "Доставчик ООД" << supplierIban << false << "ф-ра 0000000007" << "420.00" << QString() << false
            << QStringList{returned};
        QTest::newRow("the payee sending it back")
            << "Доставчик ООД" << supplierIban << true << "ф-ра 0000000007" << "420.00" << QString() << false
            << QStringList{returned};
        // The bank's return names no invoice: it undoes the payment it
        // returns, found by the payee and the amount.
        QTest::newRow("a return that names no invoice")
            << "Доставчик ООД" << supplierIban << false << "RETURN AC04" << "420.00" << QString() << false
            << QStringList{returned};
        QTest::newRow("a payee the books do not know")
            << "Непознат ЕООД" << "BG32UNCR70001522734400" << false << "ф-ра 0000000007" << "420.00" << QString() << false
            << QStringList{"503/401 42000 Неразпознато плащане: върнато плащане към Непознат ЕООД p-"};
        QTest::newRow("5,00 kept, the text naming the invoice")
            << "Доставчик ООД" << supplierIban << false << "ф-ра 0000000007" << "415.00" << QString() << false << short5;
        QTest::newRow("5,00 kept, the text naming nothing")
            << "Доставчик ООД" << supplierIban << false << "RETURN AC04" << "415.00" << QString() << false << short5;
        QTest::newRow("5,00 kept and stated by the bank")
            << "Доставчик ООД" << supplierIban << false << "RETURN AC04" << "415.00" << "5.00" << true << short5;
        QTest::newRow("5,00 kept, the text naming it among two payments")
            << "Доставчик ООД" << supplierIban << false << "ф-ра 7" << "415.00" << QString() << true << short5;
        QTest::newRow("5,00 kept, two payments it may be")
            << "Доставчик ООД" << supplierIban << false << "RETURN AC04" << "415.00" << QString() << true
            << QStringList{"503/401 41500 Неразпознато плащане: върнато плащане към Доставчик ООД от 415,00 EUR, по-малко от "
                           "плащанията към него, без да е ясно кое от тях връща банката p-"};
        // Unstated, the banks keep at most 50,00 of a return: 370,00 back is
        // the payment less 50,00; 369,99, or 100,00 of it with the invoice
        // named, is no fee, and the user says what came back.
        QTest::newRow("50,00 kept")
            << "Доставчик ООД" << supplierIban << false << "RETURN AC04" << "370.00" << QString() << false
            << QStringList{"503/401 37000 Върнато плащане към Доставчик ООД по ф-ра 0000000007 p+",
                           "629/401 5000 Банкова такса при връщане на плащане от 420,00 EUR към Доставчик ООД p+"};
        QTest::newRow("50,01 kept")
            << "Доставчик ООД" << supplierIban << false << "RETURN AC04" << "369.99" << QString() << false
            << QStringList{"503/401 36999 Неразпознато плащане: върнато плащане към Доставчик ООД от 369,99 EUR, с 50,01 EUR "
                           "по-малко от плащането от 420,00 EUR по ф-ра 0000000007, без банката да посочва такси за разликата p-"};
        QTest::newRow("100,00 back of 420,00, the invoice named")
            << "Доставчик ООД" << supplierIban << false << "ф-ра 0000000007" << "100.00" << QString() << false
            << QStringList{"503/401 10000 Неразпознато плащане: върнато плащане към Доставчик ООД от 100,00 EUR, с 320,00 EUR "
                           "по-малко от плащането от 420,00 EUR по ф-ра 0000000007, без банката да посочва такси за разликата p-"};
        QTest::newRow("100,00 back of 420,00 beside 20,00 the bank states")
            << "Доставчик ООД" << supplierIban << false << "RETURN AC04" << "300.00" << "20.00" << false
            << QStringList{"503/401 30000 Неразпознато плащане: върнато плащане към Доставчик ООД от 300,00 EUR, с 120,00 EUR "
                           "по-малко от плащането от 420,00 EUR по ф-ра 0000000007, от които банката посочва за такси 20,00 EUR p-"};
        QTest::newRow("more back than was paid")
            << "Доставчик ООД" << supplierIban << false << "RETURN AC04" << "430.00" << QString() << false
            << QStringList{"503/401 43000 Неразпознато плащане: върнато плащане към Доставчик ООД от 430,00 EUR, без осчетоводено "
                           "плащане към него, което банката да връща p-"};
    }
    void paymentReturnedInsideABatch()
    {
        QFETCH(QString, payee);
        QFETCH(QString, iban);
        QFETCH(bool, returnedByPayee);
        QFETCH(QString, text);
        QFETCH(QString, back);
        QFETCH(QString, charges);
        QFETCH(bool, alsoPaid);
        QFETCH(QStringList, lines);
        BankCompany c;
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {otherIban, c.client});
        const qint64 purchase = c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("0000000007"), 35000, 7000, QDate(2026, 3, 2));
        const qint64 other = c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("0000000008"), 35833, 7167, QDate(2026, 3, 2));
        const qint64 sale = c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000001"), 75000, 15000, QDate(2026, 3, 2));
        loadLedger(*c.db, QStringLiteral("2026-01-02 МО 503/101 5 000,00"));
        CamtBooking payments{QStringLiteral("420.00"), false,
                             {{QStringLiteral("420.00"), QStringLiteral("Доставчик ООД"), supplierIban, QStringLiteral("ф-ра 0000000007")}}};
        if (alsoPaid)
            payments.transactions.append(
                {QStringLiteral("430.00"), QStringLiteral("Доставчик ООД"), supplierIban, QStringLiteral("ф-ра 0000000008")});
        if (alsoPaid) {
            payments.amount = QStringLiteral("850.00");
            payments.batch = 2;
        }
        QCOMPARE(c.bank().importStatement(schemaCamt(QStringLiteral("503-0310"), QDate(2026, 3, 10), 500000, {payments}),
                                          QStringLiteral("paid.xml"), 0)
                     .error,
                 QString());
        c.postDrafts();
        QCOMPARE(c.stillOwed(purchase), 0);
        const qint64 paidOut = alsoPaid ? 85000 : 42000;
        CamtTx returnedTx{back, payee, iban, text};
        returnedTx.returnReason = QStringLiteral("AC04");
        returnedTx.returnedByPayee = returnedByPayee;
        if (!charges.isEmpty()) {
            returnedTx.charges = charges;
            returnedTx.bearer = QStringLiteral("SHAR");
            // The file agrees with itself: what was instructed is what
            // came back and what the banks kept.
            const qint64 instructed = Money::parse(back)->cents + Money::parse(charges)->cents;
            returnedTx.instructed = QStringLiteral("%1.%2").arg(instructed / 100).arg(instructed % 100, 2, 10, QLatin1Char('0'));
        }
        const qint64 backCents = Money::parse(back)->cents;
        const QByteArray file = schemaCamt(
            QStringLiteral("503-0320"), QDate(2026, 3, 20), 500000 - paidOut,
            {{Money{90000 + backCents}.toPlainString(), true,
              {{QStringLiteral("900.00"), QStringLiteral("Клиент ООД"), otherIban, QStringLiteral("ф-ра 1")}, returnedTx},
              2}});
        QCOMPARE(camtSchemaErrors(file), QString());
        const IdResult result = c.bank().importStatement(file, QStringLiteral("batch.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), QStringList{QStringLiteral("503/411 90000 Постъпление от Клиент ООД по ф-ра 0000000001 p+")} + lines);
        if (lines.constFirst().contains(QStringLiteral("Неразпознато"))) {
            const IdResult posted = DocumentService(*c.db, QStringLiteral("Иван"), PostingAccounts::standard()).post(result.id);
            QCOMPARE(posted.error, QStringLiteral("Върнато плащане за %1 EUR: изберете контрагента, чието плащане е върнато, "
                                                  "преди да осчетоводите.")
                                       .arg(Money{backCents}.toString()));
            QCOMPARE(c.stillOwed(purchase), 0);
            QCOMPARE(c.stillOwed(other), alsoPaid ? 0 : 43000);
            return;
        }
        c.postDrafts();
        QCOMPARE(c.stillOwed(sale), 0);
        QCOMPARE(c.stillOwed(purchase), 42000);
        QCOMPARE(c.stillOwed(other), alsoPaid ? 0 : 43000);
        QCOMPARE(c.partnerBalance(QStringLiteral("401"), c.supplier), alsoPaid ? -42000 : -42000 - 43000);
        QCOMPARE(balanceOf(c, QStringLiteral("503"), QDate(2026, 3, 31)).cents, 500000 - paidOut + 90000 + backCents);
        QCOMPARE(balanceOf(c, QStringLiteral("629"), QDate(2026, 3, 31)).cents, 42000 - backCents);
    }

    // One payment of 960,00 on 20.03 paid the supplier's invoices 3 and 5
    // (480,00 each); March is closed. On 02.04 the bank returns it (AC04)
    // with 955,00: both invoices ask 480,00 again from April, the 5,00 is
    // April's bank fee, and March still shows them paid. The return
    // reversed by a storno, they stand paid again and the fee is gone.
    void returnOfTwoInvoicesAfterTheMonthIsClosed()
    {
        BankCompany c;
        loadLedger(*c.db, QStringLiteral("2026-01-02 МО 503/101 5 000,00"));
        const QList<qint64> invoices{
            c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("0000000003"), 40000, 8000, QDate(2026, 3, 2)),
            c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("0000000005"), 40000, 8000, QDate(2026, 3, 3))};
        DocumentService documents(*c.db, QStringLiteral("Иван"), PostingAccounts::standard());
        DocumentInput in;
        in.typeCode = QStringLiteral("БИ");
        in.date = QDate(2026, 3, 20);
        in.basis = QStringLiteral("Плащане");
        for (const qint64 id : invoices)
            in.settlements.append(SettlementInput{1, QStringLiteral("doc:%1").arg(id), Money{48000}, Money{}});
        EntryLine paid = entryLine(QStringLiteral("401"), QStringLiteral("503"), 96000);
        paid.partnerId = c.supplier;
        QCOMPARE(documents.saveLines(in, {paid}, true).error, QString());
        for (int month = 1; month <= 3; ++month)
            QCOMPARE(PeriodService(*c.db, QStringLiteral("Иван")).close(2026, month).error, QString());

        CamtTx back{QStringLiteral("955.00"), QStringLiteral("Доставчик ООД"), supplierIban, QStringLiteral("RETURN AC04")};
        back.returnReason = QStringLiteral("AC04");
        const QByteArray file = schemaCamt(QStringLiteral("503-0402"), QDate(2026, 4, 2), 404000,
                                           {{QStringLiteral("955.00"), true, {back}}});
        QCOMPARE(camtSchemaErrors(file), QString());
        const IdResult result = c.bank().importStatement(file, QStringLiteral("back.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id),
                 (QStringList{"503/401 95500 Върнато плащане към Доставчик ООД по ф-ри 0000000003, 0000000005 p+",
                              "629/401 500 Банкова такса при връщане на плащане от 960,00 EUR към Доставчик ООД p+"}));
        c.postDrafts();
        const ReceivablesService receivables(*c.db, QString());
        auto owedOn = [&](const QDate &day) {
            QStringList out;
            for (const OpenItem &item : receivables.itemsAsOf(SettlementSide::Payable, day))
                out << QStringLiteral("%1 %2").arg(item.number).arg((item.amount - item.paid).cents);
            out.sort();
            return out;
        };
        QCOMPARE(owedOn(QDate(2026, 3, 31)), QStringList());
        QCOMPARE(owedOn(QDate(2026, 4, 2)), (QStringList{"0000000003 48000", "0000000005 48000"}));
        QCOMPARE(c.partnerBalance(QStringLiteral("401"), c.supplier), -96000);
        QCOMPARE(balanceOf(c, QStringLiteral("629"), QDate(2026, 4, 30)).cents, 500);

        QCOMPARE(documents.storno(result.id, QDate(2026, 4, 3)).error, QString());
        QCOMPARE(owedOn(QDate(2026, 4, 3)), QStringList());
        QCOMPARE(c.partnerBalance(QStringLiteral("401"), c.supplier), 0);
        QCOMPARE(balanceOf(c, QStringLiteral("629"), QDate(2026, 4, 30)).cents, 0);
        QCOMPARE(balanceOf(c, QStringLiteral("503"), QDate(2026, 4, 30)).cents, 404000);
    }

    // An employee on 2 000,00 is owed 200,00 of February on 421. On 10.03
    // the company sends him 300,00 "Аванс": an advance on his pay (КТ чл.
    // 270, ал. 2), Дт 421 300,00, which pays the 200,00 and leaves 100,00
    // for March's payroll to take off; 422 stays 0. An advance that names a
    // trip is an accountable sum: 422 300,00 and the 200,00 still owed.
    void advanceToAnEmployeeOwedLess_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("pay");         // 421 of the employee, debit less credit
        QTest::addColumn<qint64>("accountable"); // 422 of the employee
        QTest::newRow("an advance") << "Аванс" << "421/503 30000 Изплатено на Петър Петров: Аванс" << 10000ll << 0ll;
        QTest::newRow("an advance for March")
            << "Аванс 03.2026" << "421/503 30000 Изплатено на Петър Петров: Аванс 03.2026" << 10000ll << 0ll;
        QTest::newRow("an advance for a trip") << "Аванс за командировка"
                                               << "422/503 30000 Подотчетна сума на Петър Петров: Аванс за командировка"
                                               << -20000ll << 30000ll;
    }
    void advanceToAnEmployeeOwedLess()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        BankCompany c;
        ensureAccount(*c.db, QStringLiteral("421"));
        ensureAccount(*c.db, QStringLiteral("6020"));
        c.db->exec(QStringLiteral("INSERT INTO employees (name, hired_on, salary_cents, iban) VALUES ('Петър Петров', '2026-01-05', "
                                  "200000, ?)"),
                   {savingsIban});
        const qint64 employee = c.db->scalar(QStringLiteral("SELECT MAX(id) FROM employees")).toLongLong();
        EntryLine owed = entryLine(QStringLiteral("6020"), QStringLiteral("421"), 20000);
        owed.employeeId = employee;
        DocumentInput in;
        in.typeCode = QStringLiteral("МО");
        in.date = QDate(2026, 2, 28);
        QCOMPARE(c.service().saveLines(in, {owed}, true).error, QString());
        const IdResult result = c.bank().importStatement(
            camt(QStringLiteral("S-0310"), {{QStringLiteral("-300.00"), QStringLiteral("Петър Петров"), savingsIban, text,
                                             QStringLiteral("2026-03-10")}})
                .replace("2026-02-05T", "2026-03-10T"),
            QStringLiteral("0310.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT debit_code || '/' || credit_code || ' ' || amount_cents || ' ' || note FROM entries "
                                             "WHERE document_id = ? AND employee_id = ?"),
                              {result.id, employee})
                     .toString(),
                 line);
        c.postDrafts();
        for (const auto &[account, column] : {std::pair{"421", "pay"}, std::pair{"422", "accountable"}}) {
            const qint64 balance =
                c.db->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = ? THEN e.amount_cents ELSE -e.amount_cents END), 0) "
                                            "FROM entries e JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted' "
                                            "AND e.employee_id = ? AND ? IN (e.debit_code, e.credit_code)"),
                             {QString::fromLatin1(account), employee, QString::fromLatin1(account)})
                    .toLongLong();
            QTEST(balance, column);
        }
    }

    // The bank's file of four accounts' statements of 08.06 (503: 9 265,12
    // → 2 666,37 after 6 598,75 paid; 5035: −12,00 → 238,00 after 250,00 of
    // interest; the two others without movements), when 503's statement came
    // in the day before from a file of its own: the file brings 5035's
    // 250,00 and leaves 503's out, named, so 503 pays out 6 598,75 once.
    // Under the same number with another closing balance, 503's statement is
    // no repeat: the file is refused, naming it, and keeps nothing.
    void severalAccountsOneImportedBefore_data()
    {
        QTest::addColumn<QString>("earlier"); // 503's statement as imported the day before
        QTest::addColumn<QString>("error");
        QTest::newRow("the same statement") << ":61:2606080608D6598,75NTRFNONREF\n:86:Доставчик ООД ф-ра 5\n:62F:C260608EUR2666,37\n"
                                            << QString();
        QTest::newRow("another under the same number")
            << ":61:2606080608D6598,74NTRFNONREF\n:86:Доставчик ООД ф-ра 5\n:62F:C260608EUR2666,38\n"
            << QStringLiteral("Извлечение 00004/00001 2026-06-08 на сметка „Разплащателна сметка в евро“ вече е импортирано с "
                              "крайно салдо 2\u00A0666,38 EUR, а файлът го дава с 2\u00A0666,37 EUR.");
    }
    void severalAccountsOneImportedBefore()
    {
        QFETCH(QString, earlier);
        QFETCH(QString, error);
        BankCompany c;
        c.bankAccount(QStringLiteral("5032"), savingsIban);
        c.bankAccount(QStringLiteral("5034"), QStringLiteral("BG05BNBG96611020345670"));
        c.bankAccount(QStringLiteral("5035"), QStringLiteral("BG32UNCR70001522734400"));
        const QByteArray alone = (QStringLiteral(":20:A1\n:25:BNBG/96611020345678\n:28C:00004/00001\n:60F:C260608EUR9265,12\n")
                                  + earlier)
                                     .toUtf8();
        QCOMPARE(c.bank().importStatement(alone, QStringLiteral("503.sta"), 0).error, QString());
        const qint64 documents = c.count(QStringLiteral("documents"));
        const QByteArray file = ":20:A1\n:25:BNBG/96611020345678\n:28C:00004/00001\n:60F:C260608EUR9265,12\n"
                                ":61:2606080608D6598,75NTRFNONREF\n:86:Доставчик ООД ф-ра 5\n:62F:C260608EUR2666,37\n-\n"
                                ":20:A2\n:25:UNCR/70001522734456\n:28C:00004/00001\n:60F:C260608EUR352,84\n:62F:C260608EUR352,84\n-\n"
                                ":20:A3\n:25:BNBG/96611020345670\n:28C:00004/00001\n:60F:C260608EUR5000,00\n:62F:C260608EUR5000,00\n-\n"
                                ":20:A4\n:25:UNCR/70001522734400\n:28C:00004/00001\n:60F:D260608EUR12,00\n"
                                ":61:2606080608C250,00NTRFNONREF\n:86:Лихва\n:62F:C260608EUR238,00\n-\n";
        QStringList skipped;
        QCOMPARE(c.bank().importStatement(file, QStringLiteral("accounts.sta"), 0, &skipped).error, error);
        if (!error.isEmpty()) {
            QCOMPARE(c.count(QStringLiteral("documents")), documents);
            QCOMPARE(c.count(QStringLiteral("bank_statements")), 1);
            return;
        }
        QCOMPARE(skipped, QStringList{QStringLiteral("00004/00001 2026-06-08 на сметка „Разплащателна сметка в евро“")});
        QCOMPARE(c.draftMovement(QStringLiteral("503")), (QPair<qint64, qint64>{0, 659875}));
        QCOMPARE(c.draftMovement(QStringLiteral("5035")), (QPair<qint64, qint64>{25000, 0}));
        QCOMPARE(c.count(QStringLiteral("bank_statements")), 2);
    }

    // 5033 holds 1 500,00 of a card sale of 30.06. A credit with the
    // acquirer's words is taken off the card account; a client whose name
    // only begins like a word of cards ("Картинг", "Картон") is a receipt
    // waiting for its client on 411, and 5033 keeps what the acquirer owes.
    void cardCreditsByTheirWords_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("card"); // 5033 once posted
        const QString card = QStringLiteral("503/5033 30000 Постъпление от плащания с карти · ПОС терминал p-");
        QTest::newRow("the acquirer") << "BORICA AD" << "POS SETTLEMENT 30.06.2026" << card << 120000ll;
        QTest::newRow("payments by card") << QString() << "Плащания с карти 30.06.2026" << card << 120000ll;
        QTest::newRow("card payments") << QString() << "КАРТОВИ ПЛАЩАНИЯ ЗА 30.06" << card << 120000ll;
        QTest::newRow("a karting club") << "Картинг Клуб ЕООД" << "за наем на писта" << "503/411 30000 Постъпление от Картинг Клуб ЕООД p-"
                                        << 150000ll;
        QTest::newRow("a cardboard maker") << "Картонпак ООД" << "плащане" << "503/411 30000 Постъпление от Картонпак ООД p-"
                                           << 150000ll;
    }
    void cardCreditsByTheirWords()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, line);
        BankCompany c;
        QCOMPARE(c.cardAccount(QStringLiteral("5033")).error, QString());
        loadLedger(*c.db, QStringLiteral("2026-06-30 МО 5033/411 1 500,00 Клиент ООД"));
        const IdResult result = c.bank().importStatement(
            camt(QStringLiteral("S-0703"), {{QStringLiteral("300.00"), name, QString(), text, QStringLiteral("2026-07-03")}})
                .replace("2026-02-05T", "2026-07-03T"),
            QStringLiteral("0703.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), QStringList{line});
        c.postDrafts();
        QTEST(balanceOf(c, QStringLiteral("5033"), QDate(2026, 7, 31)).cents, "card");
    }

    // A sale of 05.03 for 1 000,00 USD at 1,16 (862,07 EUR), paid "Invoice
    // 0000000005" in two euro payments of 500,00 USD each: 434,78 EUR on
    // 20.03 at 1,15 and 423,73 EUR on 20.04 at 1,18. The first settles
    // 500,00 USD of book value 431,04 at a gain of 3,74, the second the rest,
    // 431,03, at a loss of 7,30: the invoice is paid, the client at 0, 724
    // 3,74 and 624 7,30 (858,51 paid for 862,07 booked).
    void currencyInvoicePaidInTwoEuroPayments()
    {
        BankCompany c;
        CurrencyService currencies(*c.db, QStringLiteral("Иван"));
        QCOMPARE(currencies.setRate(QStringLiteral("USD"), QDate(2026, 3, 5), Decimal{1160000}).error, QString());
        QCOMPARE(currencies.setRate(QStringLiteral("USD"), QDate(2026, 3, 20), Decimal{1150000}).error, QString());
        QCOMPARE(currencies.setRate(QStringLiteral("USD"), QDate(2026, 4, 20), Decimal{1180000}).error, QString());
        const qint64 abroad = partnerId(*c.db, QStringLiteral("Client Inc."), QStringLiteral("US"));
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {savingsIban, abroad});
        const qint64 sale = c.invoice(QStringLiteral("ФА"), abroad, QStringLiteral("0000000005"), 71839, 14368, QDate(2026, 3, 5),
                                      QStringLiteral("USD"), 83333, 16667);
        const QList<QPair<QDate, QString>> payments{{QDate(2026, 3, 20), QStringLiteral("434.78")},
                                                    {QDate(2026, 4, 20), QStringLiteral("423.73")}};
        qint64 opening = 0;
        for (const auto &[day, amount] : payments) {
            const QByteArray file = schemaCamt(QStringLiteral("STMT-") + day.toString(QStringLiteral("MMdd")), day, opening,
                                               {{amount, true,
                                                 {{amount, QStringLiteral("Client Inc."), savingsIban,
                                                   QStringLiteral("Invoice 0000000005")}}}});
            const IdResult result = c.bank().importStatement(file, QStringLiteral("usd.xml"), 0);
            QCOMPARE(result.error, QString());
            QCOMPARE(c.lines(result.id).value(0),
                     QStringLiteral("503/411 %1 Постъпление от Client Inc. по ф-ра 0000000005: 500,00 USD p+")
                         .arg(Money::parse(amount)->cents));
            c.postDrafts();
            opening += Money::parse(amount)->cents;
        }
        const OpenItem item = *SettlementService(*c.db).item(QStringLiteral("doc:%1").arg(sale));
        QCOMPARE((item.fxAmount - item.fxPaid).cents, 0);
        QCOMPARE(c.stillOwed(sale), 0);
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), abroad), 0);
        QCOMPARE(balanceOf(c, QStringLiteral("724"), QDate(2026, 4, 30)).cents, -374);
        QCOMPARE(balanceOf(c, QStringLiteral("624"), QDate(2026, 4, 30)).cents, 730);
    }
};

} // namespace

BRINMARK_TEST(TestStatementImport)
#include "tst_statement_import.moc"
