#include "BrinmarkTest.h"
#include "data/AuditCapture.h"
#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/OpeningBalanceService.h"

#include <QSqlQuery>
#include <QTest>

#include <limits>

namespace {

using namespace tolmo;

class TestOpeningBalances : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    qint64 alpha = 0; // "Алфа ООД", EIK 123456786
    qint64 beta = 0;  // "Бета ЕООД", EIK 831642181

    OpeningBalanceService chief() const { return OpeningBalanceService(*db, QStringLiteral("Главна")); }
    // "account|partner name or -|cents" of the year, in the service's order.
    QStringList rows(int year) const
    {
        QStringList out;
        for (const OpeningBalance &b : chief().balances(year))
            out << QStringLiteral("%1|%2|%3").arg(b.accountCode, b.partnerName.isEmpty() ? QStringLiteral("-") : b.partnerName)
                           .arg(b.amount.cents)
                       + (b.currency.isEmpty() ? QString() : QStringLiteral("|%1 %2").arg(b.currency).arg(b.fxAmount.cents));
        return out;
    }
    QString lastAudit() const
    {
        return db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString();
    }
    int audits() const { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt(); }
    qint64 addPartner(const QString &name, const QString &eik, const QString &country = QStringLiteral("BG"))
    {
        return db->exec(QStringLiteral("INSERT INTO partners (name, eik, country) VALUES (?, ?, ?)"), {name, eik, country})
            .lastInsertId()
            .toLongLong();
    }

private Q_SLOTS:
    void init()
    {
        db = Database::openInMemory();
        CompanyInfo info;
        info.name = QStringLiteral("Тест");
        QVERIFY(CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026,
                                           QStringLiteral("Главна"))
                    .ok());
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('audit', 'Одит', 'auditor')"));
        alpha = addPartner(QStringLiteral("Алфа ООД"), QStringLiteral("123456786"));
        beta = addPartner(QStringLiteral("Бета ЕООД"), QStringLiteral("831642181"));
        audit::takePending(*db, 20);
    }
    void cleanup() { db.reset(); }

    void emptyYear()
    {
        QVERIFY(chief().balances(2026).isEmpty());
        QCOMPARE(chief().difference(2026), Money{});
        QVERIFY(!chief().locked(2026));
        QCOMPARE(chief().checkYear(2026), QString());
    }

    void listingAndDifference()
    {
        QVERIFY(chief().set(2026, QStringLiteral("411"), beta, Money{30000}).ok());
        QVERIFY(chief().set(2026, QStringLiteral("411"), alpha, Money{20000}).ok());
        QVERIFY(chief().set(2026, QStringLiteral("411"), 0, Money{5000}).ok());
        QVERIFY(chief().set(2026, QStringLiteral("101"), 0, Money{-55000}).ok());
        QVERIFY(chief().set(2025, QStringLiteral("501"), 0, Money{777}).ok());
        QCOMPARE(rows(2026), (QStringList{"101|-|-55000", "411|-|5000", "411|Алфа ООД|20000", "411|Бета ЕООД|30000"}));
        QCOMPARE(chief().difference(2026), Money{});
        QCOMPARE(chief().difference(2025), Money{777});
        const OpeningBalance first = chief().balances(2026).first();
        QCOMPARE(first.accountName, QStringLiteral("Основен капитал"));
        QCOMPARE(first.partnerId, qint64(0));
    }

    void debitThenCredit()
    {
        QVERIFY(chief().set(2026, QStringLiteral("501"), 0, Money{15000}).ok());
        QCOMPARE(lastAudit(), QStringLiteral("Начално салдо 2026 г. по сметка 501: 150,00 Дт"));
        QVERIFY(chief().set(2026, QStringLiteral("501"), 0, Money{-15000}).ok());
        QCOMPARE(lastAudit(), QStringLiteral("Начално салдо 2026 г. по сметка 501: 150,00 Кт"));
        QCOMPARE(rows(2026), QStringList{"501|-|-15000"});
        QVERIFY(chief().set(2026, QStringLiteral("501"), 0, Money{123456789}).ok());
        QCOMPARE(lastAudit(), QStringLiteral("Начално салдо 2026 г. по сметка 501: 1\u00A0234\u00A0567,89 Дт"));
    }

    void zeroWithoutRowStillAudited()
    {
        const int before = audits();
        QVERIFY(chief().set(2026, QStringLiteral("501"), 0, Money{}).ok());
        QVERIFY(rows(2026).isEmpty());
        QCOMPARE(audits(), before + 1);
        QCOMPARE(lastAudit(), QStringLiteral("Начално салдо 2026 г. по сметка 501: изтрито"));
    }

    void setRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("account");
        QTest::addColumn<qint64>("partner");
        QTest::addColumn<QString>("error");

        QTest::newRow("expense") << "" << "Главна" << "601" << qint64(0)
                                 << "Сметките за разходи и приходи нямат начално салдо.";
        QTest::newRow("income") << "" << "Главна" << "702" << qint64(0)
                                << "Сметките за разходи и приходи нямат начално салдо.";
        QTest::newRow("group") << "" << "Главна" << "453" << qint64(0) << "Няма активна аналитична сметка 453.";
        QTest::newRow("missing") << "" << "Главна" << "999" << qint64(0) << "Няма активна аналитична сметка 999.";
        QTest::newRow("inactive") << "UPDATE accounts SET active = 0 WHERE code = '501'" << "Главна" << "501"
                                  << qint64(0) << "Няма активна аналитична сметка 501.";
        QTest::newRow("partner") << "" << "Главна" << "411" << qint64(999) << "Няма такъв контрагент.";
        QTest::newRow("closed month") << "INSERT INTO periods (year, month, status) VALUES (2026, 13, 'open')" << "Главна"
                                      << "501" << qint64(0) << "";
        QTest::newRow("right") << "" << "Одит" << "501" << qint64(0) << "Нямате право";
    }
    void setRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, user);
        QFETCH(QString, account);
        QFETCH(qint64, partner);
        QFETCH(QString, error);
        if (QByteArray(QTest::currentDataTag()) == "closed month") {
            db->exec(QStringLiteral("UPDATE periods SET status = 'closed', closed_by = 'Главна' WHERE year = 2026 AND month = 1"));
            error = QStringLiteral("В 2026 г. има приключени периоди; началните салда не могат да се променят.");
        } else if (!setup.isEmpty()) {
            db->exec(setup);
        }
        const int before = audits();
        const IdResult r = OpeningBalanceService(*db, user).set(2026, account, partner, Money{100});
        QVERIFY2(r.error.startsWith(error) && !r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.id, qint64(0));
        QVERIFY(rows(2026).isEmpty());
        QCOMPARE(audits(), before);
    }

    void lockedYear()
    {
        QVERIFY(chief().set(2026, QStringLiteral("501"), 0, Money{100}).ok());
        const qint64 id = chief().balances(2026).first().id;
        db->exec(QStringLiteral("UPDATE periods SET status = 'closed', closed_by = 'Главна' WHERE year = 2026 AND month = 3"));
        const QString locked = QStringLiteral("В 2026 г. има приключени периоди; началните салда не могат да се променят.");
        QVERIFY(chief().locked(2026));
        QVERIFY(!chief().locked(2027));
        QCOMPARE(chief().checkYear(2026), locked);
        QCOMPARE(chief().set(2026, QStringLiteral("501"), 0, Money{200}).error, locked);
        QCOMPARE(chief().remove(id).error, locked);
        QCOMPARE(chief().importCsv(2026, QStringLiteral("501;;1;"), false).error, locked);
        QCOMPARE(rows(2026), QStringList{"501|-|100"});
        QCOMPARE(chief().difference(2026), Money{100});
        QVERIFY(chief().set(2027, QStringLiteral("501"), 0, Money{200}).ok());
    }

    void removal()
    {
        QCOMPARE(chief().remove(12345).error, QStringLiteral("Записът не съществува."));
        QVERIFY(chief().set(2026, QStringLiteral("411"), alpha, Money{100}).ok());
        QVERIFY(chief().set(2026, QStringLiteral("503"), 0, Money{100}).ok());
        const QList<OpeningBalance> list = chief().balances(2026);
        QVERIFY(chief().remove(list.at(0).id).ok());
        QCOMPARE(lastAudit(), QStringLiteral("Начално салдо 2026 г. по сметка 411: изтрито"));
        db->exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE code = '503'"));
        QCOMPARE(chief().remove(list.at(1).id).error, QStringLiteral("Няма активна аналитична сметка 503."));
        QCOMPARE(rows(2026), QStringList{"503|-|100"});
    }

    void import_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("leva");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("accepted");
        QTest::addColumn<QStringList>("after");

        const QStringList kept{"501|-|999"}; // what the year held before
        QTest::newRow("header, leva, grouped amount")
            << "сметка;контрагент;дебит;кредит\n503;;1 955,83;\n101;;;1955,83" << true << "" << qint64(2)
            << QStringList{"101|-|-100000", "503|-|100000"};
        QTest::newRow("bom crlf tabs")
            << QString(QChar(0xFEFF)) + "сметка\tконтрагент\tдебит\tкредит\r\n\r\n\"503\"\t\t10.50\t\r\n" << false << ""
            << qint64(1) << QStringList{"503|-|1050"};
        QTest::newRow("tab line with empty credit")
            << "411\tАлфа ООД\t12,00\t\n411\t\t\t3\t\n" << false << "" << qint64(2)
            << QStringList{"411|-|-300", "411|Алфа ООД|1200"};
        QTest::newRow("lines of one key add up")
            << "411;Алфа ООД;100;\n411;алфа оод;50,25;\n411;831642181;;20\n411;;1;" << false << "" << qint64(4)
            << QStringList{"411|-|100", "411|Алфа ООД|15025", "411|Бета ЕООД|-2000"};
        QTest::newRow("cancelling lines leave no row")
            << "501;;10;\n501;;;10\n503;;1;" << false << "" << qint64(3) << QStringList{"503|-|100"};
        QTest::newRow("text after the first balance")
            << "501;;10;\nИтого;;10;" << false << "Ред 2: сметка Итого не може да има начално салдо." << qint64(0) << kept;
        QTest::newRow("three fields") << "501;;10" << false
                                      << "Ред 1: очакват се 4 полета: сметка;контрагент;дебит;кредит." << qint64(0) << kept;
        QTest::newRow("expense account") << "\n\n601;;10;" << false << "Ред 3: сметка 601 не може да има начално салдо."
                                         << qint64(0) << kept;
        QTest::newRow("group account") << "453;;10;" << false << "Ред 1: сметка 453 не може да има начално салдо."
                                       << qint64(0) << kept;
        QTest::newRow("unknown partner") << "411;Гама;10;" << false << "Ред 1: няма контрагент „Гама“ (име или ЕИК)."
                                         << qint64(0) << kept;
        QTest::newRow("negative debit") << "501;;-10;" << false << "Ред 1: невалидна сума." << qint64(0) << kept;
        QTest::newRow("three decimals") << "501;;10,123;" << false << "Ред 1: невалидна сума." << qint64(0) << kept;
        // Every cell quoted, as some programs write text: a quoted amount is
        // the amount, a quoted name with the separator the name.
        QTest::newRow("quoted cells")
            << "\"501\";\"\";\"10\";\"\"\n\"411\";\"Алфа ООД\";\"1 200,00\";\"\"" << false << "" << qint64(2)
            << QStringList{"411|Алфа ООД|120000", "501|-|1000"};
        QTest::newRow("quoted amount of three decimals") << "501;;\"10,123\";" << false << "Ред 1: невалидна сума."
                                                         << qint64(0) << kept;
        QTest::newRow("bad third line") << "501;;1;\n503;;2;\n503;;x;" << false << "Ред 3: невалидна сума." << qint64(0)
                                        << kept;
        const QString tooLarge =
            QStringLiteral("Ред 2: сумата е твърде голяма; общо началните салда надхвърлят допустимия размер.");
        QTest::newRow("overflowing sum")
            << "501;;50000000000000000;\n501;;50000000000000000;" << false << tooLarge << qint64(0) << kept;
        QTest::newRow("year total beyond range")
            << "501;;50000000000000000;\n503;;50000000000000000;" << false << tooLarge << qint64(0) << kept;
        QTest::newRow("debit and credit columns beyond range")
            << "501;;50000000000000000;\n101;;;50000000000000000" << false << tooLarge << qint64(0) << kept;
        QTest::newRow("money in dollars")
            << "сметка;контрагент;дебит;кредит;валута;сума във валута\n503;;10 000,00;;usd;11 000,00\n101;;;10 000,00;;\n"
               "401;Алфа ООД;;500;USD;550\n401;Алфа ООД;;100;USD;110"
            << false << "" << qint64(4) << QStringList{"101|-|-1000000", "401|Алфа ООД|-60000|USD -66000", "503|-|1000000|USD 1100000"};
        QTest::newRow("currency without its amount")
            << "503;;10;;USD" << false << "Ред 1: след кредита се очакват валута и сума във валута, например USD;11000,00."
            << qint64(0) << kept;
        QTest::newRow("currency not kept")
            << "503;;10;;XYZ;11" << false << "Ред 1: Валута XYZ не е в номенклатурата на валутите." << qint64(0) << kept;
        QTest::newRow("two currencies on one account")
            << "503;;10;;USD;11\n503;;10;;GBP;9" << false << "Ред 2: сметка 503 е с друга валута на по-горен ред." << qint64(0)
            << kept;
        QTest::newRow("headers only") << "сметка;контрагент;дебит;кредит\n\n" << false
                                      << "Файлът няма редове с начални салда." << qint64(0) << kept;
    }
    void import()
    {
        QFETCH(QString, text);
        QFETCH(bool, leva);
        QFETCH(QString, error);
        QFETCH(qint64, accepted);
        QFETCH(QStringList, after);
        QVERIFY(chief().set(2026, QStringLiteral("501"), 0, Money{999}).ok());
        QVERIFY(chief().set(2025, QStringLiteral("501"), 0, Money{111}).ok());
        const int before = audits();
        const IdResult r = chief().importCsv(2026, text, leva);
        QCOMPARE(r.error, error);
        QCOMPARE(r.id, accepted);
        QCOMPARE(rows(2026), after);
        QCOMPARE(rows(2025), QStringList{"501|-|111"});
        QCOMPARE(audits(), before + (error.isEmpty() ? 1 : 0));
        if (error.isEmpty())
            QCOMPARE(lastAudit(), QStringLiteral("Импортирани начални салда за 2026 г. (%1 %2)%3")
                                      .arg(accepted)
                                      .arg(accepted == 1 ? QStringLiteral("ред") : QStringLiteral("реда"))
                                      .arg(leva ? QStringLiteral(", суми от лева по 1,95583") : QString()));
    }

    // 11 000 USD held on 503 at 10 000,00 EUR; the dollars follow the side
    // of the euro.
    void setsAnAmountInACurrency()
    {
        QVERIFY(chief().set(2026, QStringLiteral("503"), 0, Money{1000000}, QStringLiteral("usd"), Money{1100000}).ok());
        QCOMPARE(rows(2026), QStringList{"503|-|1000000|USD 1100000"});
        QCOMPARE(lastAudit(), QStringLiteral("Начално салдо 2026 г. по сметка 503: 10\u00a0000,00 Дт (11\u00a0000,00 USD)"));
        QCOMPARE(chief().set(2026, QStringLiteral("503"), 0, Money{1000000}, QStringLiteral("USD"), Money{-1100000}).error,
                 QStringLiteral("Въведете сумата в USD от същата страна като сумата в евро."));
        QCOMPARE(chief().set(2026, QStringLiteral("503"), 0, Money{1000000}, QString(), Money{1100000}).error,
                 QStringLiteral("Изберете валутата на сумата във валута."));
        QCOMPARE(rows(2026), QStringList{"503|-|1000000|USD 1100000"});
        // Set again in euro alone, the balance keeps no dollars.
        QVERIFY(chief().set(2026, QStringLiteral("503"), 0, Money{1000000}).ok());
        QCOMPARE(rows(2026), QStringList{"503|-|1000000"});
    }

    void levaBecomeEuro()
    {
        const IdResult r = chief().importCsv(2026, QStringLiteral("503;;1 955,83;"), true);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(chief().balances(2026).first().amount.toString(), QStringLiteral("1\u00A0000,00"));
    }

    void ambiguousPartnerKey_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("names equal but for case") << "гама";
        QTest::newRow("one EIK in two countries") << "ATU1234";
    }
    void ambiguousPartnerKey()
    {
        QFETCH(QString, field);
        addPartner(QStringLiteral("Гама"), QString());
        addPartner(QStringLiteral("ГАМА"), QString());
        addPartner(QStringLiteral("Делта"), QStringLiteral("ATU1234"), QStringLiteral("AT"));
        addPartner(QStringLiteral("Епсилон"), QStringLiteral("ATU1234"), QStringLiteral("DE"));
        const IdResult r = chief().importCsv(2026, QStringLiteral("501;;1;\n411;%1;10;").arg(field), false);
        QCOMPARE(r.error, QStringLiteral("Ред 2: „%1“ отговаря на повече от един контрагент; посочете ЕИК или точното "
                                         "наименование.")
                              .arg(field));
        QVERIFY(rows(2026).isEmpty());
        // A name that fits one partner still finds it.
        QVERIFY(chief().importCsv(2026, QStringLiteral("411;делта;10;"), false).ok());
    }

    void exactNameTellsCaseApart()
    {
        // The advice of the refusal above can be followed: the exact spelling
        // names one of two partners whose names differ only in letter case.
        const qint64 lower = addPartner(QStringLiteral("Гама"), QString());
        const qint64 upper = addPartner(QStringLiteral("ГАМА"), QString());
        const IdResult r = chief().importCsv(2026, QStringLiteral("411;Гама;10;\n411;ГАМА;;4"), false);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QList<qint64> partners;
        QList<qint64> amounts;
        for (const OpeningBalance &b : chief().balances(2026)) {
            partners << b.partnerId;
            amounts << b.amount.cents;
        }
        QCOMPARE(partners, (QList<qint64>{upper, lower}));
        QCOMPARE(amounts, (QList<qint64>{-400, 1000}));
    }

    void setKeepsTheYearInRange()
    {
        const qint64 big = 5'000'000'000'000'000'000;
        QVERIFY(chief().set(2026, QStringLiteral("501"), 0, Money{big}).ok());
        // Replacing the same balance is fine; a second one of that size is not.
        QVERIFY(chief().set(2026, QStringLiteral("501"), 0, Money{-big}).ok());
        const int before = audits();
        QCOMPARE(chief().set(2026, QStringLiteral("503"), 0, Money{-big}).error,
                 QStringLiteral("Сумата е твърде голяма: общо началните салда за годината надхвърлят допустимия размер."));
        QCOMPARE(chief().set(2026, QStringLiteral("503"), 0, Money{std::numeric_limits<qint64>::min()}).error.isEmpty(),
                 false);
        QCOMPARE(rows(2026), QStringList{"501|-|-5000000000000000000"});
        QCOMPARE(audits(), before);
        QCOMPARE(chief().difference(2026), Money{-big});
    }

    void sumsBeyondRangeInAnOlderFile()
    {
        // Balances that an earlier version let in: the ledger's sums tell it
        // in words instead of SQLite's "integer overflow" or a wrapped figure.
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES "
                                "('501', 2026, 5000000000000000000), ('503', 2026, 5000000000000000000)"));
        const QString words = QStringLiteral("Сумите по сметките надхвърлят допустимия размер; проверете началните "
                                             "салда и записите с необичайно големи суми.");
        try {
            chief().difference(2026);
            QFAIL("the sum did not stop");
        } catch (const DbError &e) {
            QCOMPARE(e.message, words);
        }
        QCOMPARE(Ledger(*db).yearOpening(QStringLiteral("501"), 2026).cents, qint64(5'000'000'000'000'000'000));
    }

    void importRights()
    {
        const IdResult r = OpeningBalanceService(*db, QStringLiteral("Одит")).importCsv(2026, QStringLiteral("501;;1;"), false);
        QVERIFY(r.error.startsWith(QStringLiteral("Нямате право")));
        QVERIFY(rows(2026).isEmpty());
    }
};

} // namespace

BRINMARK_TEST(TestOpeningBalances)
#include "tst_openingbalances.moc"
