/*
 * Checks how a company file is set up from a JSON chart of accounts and what is left behind when
 * that setup is refused. The database tests open their own database, in memory or as a file in a
 * temporary folder, call create with a company, a chart path, a year and a user name, then read
 * the tables back with SQL. One test goes on to post a loan and a deferral on the accounts the new
 * file starts with. Another looks only at how a chart file is parsed, without a database. The
 * refusals run from a table of bad inputs and expect an error text and no rows.
 */
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "PeerTools.h"
#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/deferrals/DeferralService.h"
#include "services/deferrals/LoanService.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

// The ":/" prefix makes this a path into the Qt resources built into the program, so the tests
// using it depend on that resource being linked in and on no file on disk.
const QString prototype = QStringLiteral(":/seed/chart_prototype.json");

// Leaves the accounting basis, currency and VAT period unset on purpose of the checks: the values
// НСС, EUR and monthly expected later must then come from the defaults, not from the test. Tests
// that need another case change single fields of the returned copy.
CompanyInfo sampleCompany()
{
    CompanyInfo info;
    info.name = QStringLiteral("Тест ООД");
    info.eik = QStringLiteral("123456786");
    info.vatNumber = QStringLiteral("BG123456786");
    info.address = QStringLiteral("София, ул. Тест 1");
    info.representative = QStringLiteral("Мария Иванова");
    info.vatRegisteredOn = QDate(2020, 3, 1);
    info.iban = QStringLiteral("BG80BNBG96611020345678");
    return info;
}

// Rows of a query, cells joined by "|", read by the sqlite3 program when it
// is installed (an outside reader of the file), else by a plain query.
QStringList sqlRows(const QString &path, const QString &sql)
{
    // Both ways must give the same text, since the expected rows are written once. The sqlite3
    // program separates cells with "|" by default and prints NULL as nothing, just as toString
    // gives an empty string for NULL in the fallback.
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (!sqlite.isEmpty()) {
        const test::ToolRun run = test::runTool(sqlite, {QStringLiteral("-readonly"), path, sql});
        // qFatal ends the whole test program. The QtTest macros can't be used here, because on
        // failure they return without a value and this function has to return a list.
        if (!run.ok())
            qFatal("sqlite3 failed: %s", qPrintable(run.report()));
        // Skipping empty parts removes the piece after the last newline. It would also drop a row
        // whose only cell is empty, and a newline inside a cell would split the row, so queries
        // passed here should avoid both.
        return QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    auto db = Database::openReadOnly(path);
    QSqlQuery q = db->exec(sql);
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Returns the full path of the file inside dir. The QFile is closed, and its buffer flushed, when
// the function returns, so the caller can read the file at once. A short write counts as a failure
// just like a failed open.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

// The temporary folder belongs to the test object and is shared by its tests, so file names must
// differ between them: a database name used twice would open a file that already holds a company,
// and create would refuse it.
class TestCompanyService : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // The table name is pasted into the statement because SQL can't bind a name as a parameter.
    // Pass only fixed table names.
    int count(const Database &db, const QString &table) const
    {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }

private Q_SLOTS:
    // A company made from the chart it starts with does its first year's
    // own work without a new account: a loan of 12 000,00 received on 152
    // with its interest on 621, and a premium of 1 200,00 waiting on 490
    // that becomes the expense of its months.
    void newCompanyKeepsItsFirstYear()
    {
        const QString path = dir.filePath(QStringLiteral("first-year.bmk"));
        auto db = Database::open(path);
        const QString user = QStringLiteral("Мария Иванова");
        QVERIFY(CompanyService(*db).create(sampleCompany(), prototype, 2026, user).ok());
        // Taken after create and compared again at the end. If the loan or the deferral added an
        // account of its own, the two counts would differ.
        const int accounts = count(*db, QStringLiteral("accounts"));
        // Debits minus credits in cents, so a credit balance is negative. The account is bound
        // twice, once for each side. Only posted documents count, so the checks below also prove
        // that the steps posted their documents. COALESCE turns the NULL sum of no entries into 0.
        const auto balance = [&](const QString &account) {
            return db->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = ? THEN e.amount_cents ELSE 0 END) - "
                                             "SUM(CASE WHEN e.credit_code = ? THEN e.amount_cents ELSE 0 END), 0) "
                                             "FROM entries e JOIN documents d ON d.id = e.document_id "
                                             "WHERE d.status = 'posted'"),
                              {account, account})
                .toLongLong();
        };

        Loan l;
        l.name = QStringLiteral("Банка АД договор 7");
        l.partnerId = test::partnerId(*db, QStringLiteral("Банка АД"));
        l.principal = Money{1200000};
        l.rate = Decimal{6000000};
        l.start = QDate(2026, 8, 1);
        l.firstDue = QDate(2026, 9, 1);
        l.instalments = 12;
        l.method = QStringLiteral("linear");
        l.principalAccount = QStringLiteral("152");
        l.interestAccount = QStringLiteral("621");
        const LoanService loans(*db, user);
        const IdResult loan = loans.save(l);
        QVERIFY2(loan.ok(), qPrintable(loan.error));
        // The order matters: the loan must be saved to get an id, and the drawdown puts the 12
        // 000,00 on the credit of 152 before the first instalment takes its share off.
        const IdResult drawn = loans.drawdown(loan.id, QDate(), true);
        QVERIFY2(drawn.ok(), qPrintable(drawn.error));
        // pay takes the id of a row of the schedule, not the id of the loan.
        const IdResult paid = loans.pay(loans.schedule(loan.id).constFirst().id, QDate(), std::nullopt, true);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        // The drawdown credits 1200000 cents. The linear method splits them into 12 equal parts of
        // 100000, and the first payment debits one, which leaves -1200000 + 100000 = -1100000.
        QCOMPARE(balance(QStringLiteral("152")), -1100000);
        // The first interest is 60,00, which is half a percent of the 12 000,00 still owed in full
        // before the first instalment.
        QCOMPARE(balance(QStringLiteral("621")), 6000);

        Deferral d;
        d.name = QStringLiteral("Застраховка имущество");
        // 1 200,00 over 1 August 2026 to 31 July 2027, which is twelve whole calendar months. The
        // payment of the premium itself isn't posted in this test.
        d.total = Money{120000};
        d.start = QDate(2026, 8, 1);
        d.end = QDate(2027, 7, 31);
        d.balanceAccount = QStringLiteral("490");
        d.resultAccount = QStringLiteral("602");
        const DeferralService deferrals(*db, user);
        const IdResult deferral = deferrals.save(d);
        QVERIFY2(deferral.ok(), qPrintable(deferral.error));
        const IdResult august = deferrals.run(2026, 8, true);
        QVERIFY2(august.ok(), qPrintable(august.error));
        // The share of August is read from the service's own plan instead of being written as a
        // number, so the test holds for whatever way the total is divided among the months. It
        // must be above zero, or the two balance checks after it would pass with nothing posted.
        const qint64 part = deferrals.months(*deferrals.load(deferral.id)).constFirst().amount.cents;
        QVERIFY(part > 0);
        // With no premium debited to 490 beforehand, the account shows just the credit of August,
        // and 602 shows the same amount as a debit.
        QCOMPARE(balance(QStringLiteral("490")), -part);
        QCOMPARE(balance(QStringLiteral("602")), part);
        QCOMPARE(count(*db, QStringLiteral("accounts")), accounts);
    }

    void newCompanyReadBack()
    {
        const QString path = dir.filePath(QStringLiteral("new.bmk"));
        {
            // The inner block ends the life of db before sqlRows opens the file, so the rows below
            // are read from what was left on disk and not through the connection that wrote them.
            auto db = Database::open(path);
            QVERIFY(!CompanyService(*db).isInitialized());
            const IdResult r = CompanyService(*db).create(sampleCompany(), prototype, 2026, QStringLiteral("Мария Иванова"));
            QVERIFY2(r.ok(), qPrintable(r.error));
            // The id stays 0 on success too, as it does for the refusals, so callers must use ok()
            // to tell the two apart.
            QCOMPARE(r.id, qint64(0));
            QVERIFY(CompanyService(*db).isInitialized());
        }

        QCOMPARE(sqlRows(path, QStringLiteral("SELECT id, name, eik, vat_number, accounting_basis, currency, vat_period, "
                                              "vat_registered_on, iban FROM company")),
                 QStringList{QStringLiteral("1|Тест ООД|123456786|BG123456786|НСС|EUR|monthly|2020-03-01|"
                                            "BG80BNBG96611020345678")});

        // Ordering by rowid gives the order in which the accounts were inserted, not the numeric
        // order of the codes: 724 comes last although 4531 is in the table. The "-" makes a NULL
        // parent or analytics visible, which would otherwise look like an empty text.
        const QStringList accounts = sqlRows(
            path, QStringLiteral("SELECT code, COALESCE(parent_code, '-'), kind, COALESCE(analytics, '-'), active "
                                 "FROM accounts ORDER BY rowid"));
        QCOMPARE(accounts.size(), 48);
        const QStringList expectedSome = {
            QStringLiteral("1|-|group|-|1"),
            QStringLiteral("101|1|passive|-|1"),
            QStringLiteral("123|1|active_passive|-|1"),
            QStringLiteral("204|2|active|по инвентарен номер|1"),
            QStringLiteral("304|3|active|по стоки, количествено|1"),
            QStringLiteral("401|4|passive|по контрагенти|1"),
            QStringLiteral("421|4|passive|по служители|1"),
            QStringLiteral("453|4|group|-|1"),
            QStringLiteral("4531|453|active|-|1"),
            QStringLiteral("4532|453|passive|-|1"),
            QStringLiteral("503|5|active|по банкови сметки|1"),
            QStringLiteral("629|6|expense|-|1"),
            QStringLiteral("703|7|income|-|1"),
            // The accounts the program's own forms propose: the dividend,
            // the corporate tax, the shortages and surpluses of a count.
            QStringLiteral("122|1|passive|-|1"),
            QStringLiteral("425|4|passive|по контрагенти|1"),
            QStringLiteral("452|4|passive|-|1"),
            QStringLiteral("609|6|expense|-|1"),
            QStringLiteral("709|7|income|-|1"),
        };
        for (const QString &row : expectedSome)
            QVERIFY2(accounts.contains(row), qPrintable(row));
        QCOMPARE(accounts.first(), QStringLiteral("1|-|group|-|1"));
        QCOMPARE(accounts.last(), QStringLiteral("724|7|income|-|1"));
        QCOMPARE(sqlRows(path, QStringLiteral("SELECT COUNT(*) FROM accounts WHERE kind = 'group'")),
                 QStringList{QStringLiteral("8")});

        // Only some analytics become features. 304, kept by goods and quantity, gives two rows,
        // while 204 by inventory number and 503 by bank account have an analytics text but no row
        // here.
        QCOMPARE(sqlRows(path, QStringLiteral("SELECT account_code, feature, required FROM account_features "
                                              "ORDER BY account_code, feature")),
                 (QStringList{QStringLiteral("304|item|0"), QStringLiteral("304|quantity|0"),
                              QStringLiteral("401|partner|0"), QStringLiteral("402|partner|0"),
                              QStringLiteral("411|partner|0"), QStringLiteral("412|partner|0"),
                              QStringLiteral("421|employee|0"), QStringLiteral("425|partner|0")}));

        // A comparison is 0 or 1 in SQLite, so the SUM counts open periods. The row reads: year
        // 2026, 12 periods, from month 1 to month 12, 12 of them open.
        QCOMPARE(sqlRows(path, QStringLiteral("SELECT year, COUNT(*), MIN(month), MAX(month), "
                                              "SUM(status = 'open') FROM periods GROUP BY year")),
                 QStringList{QStringLiteral("2026|12|1|12|12")});

        // "лихв" stands twice, once with only the debit 621 and once with only the credit 721, so
        // one word covers interest paid and interest received. A "-" marks a credit that is NULL.
        QCOMPARE(sqlRows(path, QStringLiteral("SELECT kind, match, debit, COALESCE(credit, '-'), note, active "
                                              "FROM posting_rules ORDER BY id")),
                 (QStringList{QStringLiteral("bank_text|такс|629|-|Банкови такси|1"),
                              QStringLiteral("bank_text|комис|629|-|Банкови комисиони|1"),
                              QStringLiteral("bank_text|лихв|621|-||1"), QStringLiteral("bank_text|лихв||721||1")}));

        // The bank account takes its IBAN from the company data. The cash account has none, and
        // each is the default of its kind.
        QCOMPARE(sqlRows(path, QStringLiteral("SELECT kind, name, account_code, COALESCE(iban, '-'), is_default "
                                              "FROM cash_accounts ORDER BY kind")),
                 (QStringList{QStringLiteral("bank|Разплащателна сметка в евро|503|BG80BNBG96611020345678|1"),
                              QStringLiteral("cash|Каса в евро|501|-|1")}));

        // The login is derived from the full name: Latin letters, lower case, a dot between the
        // parts. The last 1 means that the password hash is NULL, so the user starts without a
        // password.
        QCOMPARE(sqlRows(path, QStringLiteral("SELECT login, full_name, role, password_hash IS NULL FROM users")),
                 QStringList{QStringLiteral("mariya.ivanova|Мария Иванова|chief_accountant|1")});

        QCOMPARE(sqlRows(path, QStringLiteral("SELECT user_name, action, entity, entity_id IS NULL FROM audit_log "
                                              "WHERE action LIKE 'Създадена фирма%'")),
                 QStringList{QStringLiteral("Мария Иванова|Създадена фирма Тест ООД|company|1")});
    }

    void infoRoundTrip()
    {
        auto db = Database::openInMemory();
        // Asking for the company in a database that has none is allowed: info answers with an
        // empty name and the default basis, currency and VAT period.
        const CompanyInfo empty = CompanyService(*db).info();
        QVERIFY(empty.name.isEmpty());
        QCOMPARE(empty.accountingBasis, QStringLiteral("НСС"));
        QCOMPARE(empty.currency, QStringLiteral("EUR"));
        QCOMPARE(empty.vatPeriod, QStringLiteral("monthly"));
        QVERIFY(!empty.vatRegisteredOn.isValid());
        QVERIFY(empty.iban.isEmpty());

        CompanyInfo info = sampleCompany();
        info.name = QStringLiteral("  Пример ЕООД ");
        info.iban.clear();
        info.vatRegisteredOn = QDate();
        info.legalForm = QStringLiteral("ЕООД");
        info.sizeCategory = QStringLiteral("micro");
        QVERIFY(CompanyService(*db).create(info, prototype, 2025, QString()).ok());
        const CompanyInfo back = CompanyService(*db).info();
        QCOMPARE(back.legalForm, QStringLiteral("ЕООД"));
        QCOMPARE(back.sizeCategory, QStringLiteral("micro"));
        QCOMPARE(back.name, QStringLiteral("  Пример ЕООД ")); // stored with its blanks
        QVERIFY(back.iban.isEmpty());
        // The empty IBAN and the invalid date must be stored as NULL, not as empty texts, and
        // reading them back must give an empty string and an invalid date again.
        QVERIFY(db->scalar(QStringLiteral("SELECT iban IS NULL AND vat_registered_on IS NULL FROM company")).toBool());
        QVERIFY(!back.vatRegisteredOn.isValid());
        QCOMPARE(back.eik, info.eik);
        // Without a valid IBAN the default bank account still comes, without one.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM cash_accounts WHERE iban IS NULL")).toInt(), 2);
    }

    // A name of blanks only makes no user, yet creation succeeds and the audit log keeps the name
    // exactly as it was passed.
    void blankUserCreatesNoUser()
    {
        auto db = Database::openInMemory();
        QVERIFY(CompanyService(*db).create(sampleCompany(), prototype, 2026, QStringLiteral("   ")).ok());
        QCOMPARE(count(*db, QStringLiteral("users")), 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT user_name FROM audit_log WHERE entity = 'company'")).toString(),
                 QStringLiteral("   "));
    }

    void loadChartDerivesParents()
    {
        // The entries cover a section without a parent, a missing parent, an empty one, a given
        // one, and values of the wrong JSON type.
        const QString path = writeFile(dir, QStringLiteral("derive.json"), R"({"accounts": [
            {"code": "1", "name": "Раздел", "kind": "group"},
            {"code": "101", "name": "Капитал", "kind": "passive", "analytics": ""},
            {"code": "45", "name": "Група", "kind": "group", "parent": ""},
            {"code": "4531", "name": "ДДС", "kind": "active", "parent": "45", "analytics": "по банкови сметки"},
            {"code": 7, "name": ["x"], "kind": null}
        ]})");
        const QList<AccountTemplate> chart = CompanyService::loadChart(path);
        QCOMPARE(chart.size(), 5);
        QCOMPARE(chart.at(0).parent, QString());
        QCOMPARE(chart.at(1).parent, QStringLiteral("1"));
        // An empty parent counts as a missing one, so 45 gets its first digit, 4. No account 4
        // exists in this chart: loadChart doesn't check that a derived parent is there, and that
        // is left to the foreign key when the accounts are inserted.
        QCOMPARE(chart.at(2).parent, QStringLiteral("4"));
        QCOMPARE(chart.at(3).parent, QStringLiteral("45"));
        QCOMPARE(chart.at(3).analytics, QStringLiteral("по банкови сметки"));
        // A number, an array and null are read as empty strings. The entry isn't dropped, which is
        // why the size above is 5.
        QVERIFY(chart.at(4).code.isEmpty() && chart.at(4).name.isEmpty() && chart.at(4).kind.isEmpty());

        // An array at the top is read as an object without accounts.
        QVERIFY(CompanyService::loadChart(writeFile(dir, QStringLiteral("array.json"), "[1, 2]")).isEmpty());
    }

    void analyticsWithoutFeatures()
    {
        auto db = Database::openInMemory();
        const QString path = writeFile(dir, QStringLiteral("plain.json"), R"({"accounts": [
            {"code": "2", "name": "Активи", "kind": "group"},
            {"code": "204", "name": "Техника", "kind": "active", "analytics": "по инвентарен номер"},
            {"code": "205", "name": "Коли", "kind": "active"}
        ]})");
        QVERIFY(CompanyService(*db).create(sampleCompany(), path, 2026, QString()).ok());
        QCOMPARE(db->scalar(QStringLiteral("SELECT analytics FROM accounts WHERE code = '204'")).toString(),
                 QStringLiteral("по инвентарен номер"));
        // An account without analytics holds NULL in that column, unlike 204, whose text is kept
        // even though it brings no feature row.
        QVERIFY(db->scalar(QStringLiteral("SELECT analytics IS NULL FROM accounts WHERE code = '205'")).toBool());
        QCOMPARE(count(*db, QStringLiteral("account_features")), 0);
    }

    // A chart without an "accounts" key is not an error. The company, its 12 periods and the user
    // are still made, but no cash accounts or posting rules, whose account codes would have
    // nothing to point to.
    void emptyChartStillCreates()
    {
        auto db = Database::openInMemory();
        const QString path = writeFile(dir, QStringLiteral("empty.json"), R"({"name": "Празен"})");
        QVERIFY(CompanyService(*db).create(sampleCompany(), path, 2026, QStringLiteral("Иван")).ok());
        QCOMPARE(count(*db, QStringLiteral("company")), 1);
        QCOMPARE(count(*db, QStringLiteral("accounts")), 0);
        QCOMPARE(count(*db, QStringLiteral("cash_accounts")), 0);
        QCOMPARE(count(*db, QStringLiteral("posting_rules")), 0);
        QCOMPARE(count(*db, QStringLiteral("periods")), 12);
        QCOMPARE(db->scalar(QStringLiteral("SELECT login FROM users")).toString(), QStringLiteral("ivan"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("chart"); // file content; "-" = the prototype, "missing" = no file
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("message"); // the error starts with it

        QTest::newRow("blank name") << "-" << "  \t" << "НСС" << "Въведете наименование на фирмата.";
        QTest::newRow("missing chart") << "missing" << "Фирма" << "НСС" << "Липсва ресурс ";
        QTest::newRow("not json") << "{\"accounts\": [" << "Фирма" << "НСС" << "Грешка в ";
        // Accounts are inserted in the order of the file and the parent is checked at each insert,
        // so 101 fails even though its parent 1 follows. A chart must list parents first.
        QTest::newRow("child before parent")
            << R"({"accounts": [{"code": "101", "name": "К", "kind": "passive"}, {"code": "1", "name": "Р", "kind": "group"}]})"
            << "Фирма" << "НСС" << "FOREIGN KEY";
        // This row and the one with the basis rely on CHECK constraints of the tables, so the
        // error is the database's own text and not a message of the service.
        QTest::newRow("unknown kind") << R"({"accounts": [{"code": "1", "name": "Р", "kind": "other"}]})"
                                      << "Фирма" << "НСС" << "CHECK";
        QTest::newRow("duplicate code")
            << R"({"accounts": [{"code": "1", "name": "Р", "kind": "group"}, {"code": "1", "name": "Р", "kind": "group"}]})"
            << "Фирма" << "НСС" << "UNIQUE";
        QTest::newRow("basis") << "-" << "Фирма" << "IFRS" << "CHECK";
    }
    void refusals()
    {
        QFETCH(QString, chart);
        QFETCH(QString, name);
        QFETCH(QString, basis);
        QFETCH(QString, message);
        QString path = prototype;
        // Only a name is built for the missing chart and nothing is written. For other content the
        // row's tag names the file, with blanks replaced: "not json" becomes chart-not-json.json,
        // so the rows don't overwrite each other's charts.
        if (chart == QLatin1String("missing"))
            path = dir.filePath(QStringLiteral("no-such-chart.json"));
        else if (chart != QLatin1String("-"))
            path = writeFile(dir, QStringLiteral("chart-%1.json").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
                             chart.toUtf8());
        auto db = Database::openInMemory();
        CompanyInfo info = sampleCompany();
        info.name = name;
        info.accountingBasis = basis;
        // A real user name is given so that the empty users table below means something: with a
        // blank name no user would be made even on success.
        const IdResult r = CompanyService(*db).create(info, path, 2026, QStringLiteral("Иван"));
        QVERIFY(!r.ok());
        QCOMPARE(r.id, qint64(0));
        // The text may stand anywhere in the error and in either case, which lets short words such
        // as CHECK match the longer message of the driver.
        QVERIFY2(r.error.contains(message, Qt::CaseInsensitive), qPrintable(r.error));
        // Nothing of the company stays.
        QVERIFY(!CompanyService(*db).isInitialized());
        // Some rows fail only while accounts are being inserted, after other rows may have been
        // written, so empty tables here show that create undoes its work as a whole.
        for (const char *table : {"accounts", "periods", "users", "cash_accounts", "posting_rules", "account_features"})
            QCOMPARE(count(*db, QString::fromLatin1(table)), 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE entity = 'company'")).toInt(), 0);
    }

    void secondCreateRefused()
    {
        auto db = Database::openInMemory();
        QVERIFY(CompanyService(*db).create(sampleCompany(), prototype, 2026, QString()).ok());
        CompanyInfo other = sampleCompany();
        other.name = QStringLiteral("Друга");
        // The second call differs in name, year and user, so each trace it could leave would show:
        // the name would change, the periods would be 24 instead of 12, and there would be one
        // user.
        const IdResult r = CompanyService(*db).create(other, prototype, 2027, QStringLiteral("Петър"));
        QCOMPARE(r.error, QStringLiteral("Файлът вече съдържа фирма."));
        QCOMPARE(CompanyService(*db).info().name, QStringLiteral("Тест ООД"));
        QCOMPARE(count(*db, QStringLiteral("periods")), 12);
        QCOMPARE(count(*db, QStringLiteral("users")), 0);
    }

    void unreadableFileIsAMessage()
    {
        // The very first look at the file fails: create answers with the
        // driver's message instead of throwing through its caller.
        auto db = Database::openInMemory();
        // With foreign keys on, SQLite deletes a table's rows before dropping it and checks what
        // refers to them. Switching them off lets the table go regardless of references.
        db->exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        db->exec(QStringLiteral("DROP TABLE company"));
        // isInitialized lets the DbError through, while create, given the same broken file, must
        // turn it into a result.
        QVERIFY_THROWS_EXCEPTION(DbError, CompanyService(*db).isInitialized());
        IdResult r;
        // Without the try block a thrown exception would be reported as a general error of the
        // test. Here it becomes a plain failure that says what went wrong.
        try {
            r = CompanyService(*db).create(sampleCompany(), prototype, 2026, QString());
        } catch (...) {
            QFAIL("create threw");
        }
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(QStringLiteral("company")), qPrintable(r.error));
        QCOMPARE(count(*db, QStringLiteral("accounts")), 0);
    }
};

} // namespace

// The class sits in an unnamed namespace and is visible only in this source file, so this line and
// the moc output included after it must stay here, below the class.
BRINMARK_TEST(TestCompanyService)
#include "tst_companyservice.moc"
