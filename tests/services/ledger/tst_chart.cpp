/*
 * Checks how a ledger's chart of accounts is edited, one account at a time through
 * ChartService::save and in bulk through importCsv, on a fresh in-memory database built from the
 * prototype chart. The data-driven tests feed in one input per row, then compare the returned
 * error text or counts with what is left in the accounts and audit_log tables, so a refusal must
 * also leave no trace. Accounts are read back by plain SQL as one joined string. QtTest calls init
 * and cleanup around every data row, so no row sees the changes of another.
 */
#include "BrinmarkTest.h"
#include "ChiefFixture.h"
#include "data/AuditCapture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/ledger/ChartService.h"
#include "services/company/CompanyService.h"

#include <QSqlQuery>
#include <QTest>

namespace {

using namespace tolmo;

// The database is the only state the tests share. chief() and the readers below dereference it, so
// they work only between init and cleanup.
class TestChart : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // A new service on each call, acting under the same name that init passes to
    // CompanyService::create. What it may do depends on that name: rightsChecked builds its own
    // service for the auditor and is refused.
    ChartService chief() const { return ChartService(*db, QStringLiteral("Главна")); }
    // code|parent|name|kind|analytics|active, "-" for NULL; empty when missing.
    QString row(const QString &code) const
    {
        // In SQL, || gives NULL as soon as one operand is NULL. Without COALESCE a stored section
        // such as 8, which has no parent, would come back as an empty string and look missing.
        return db
            ->scalar(QStringLiteral("SELECT code || '|' || COALESCE(parent_code, '-') || '|' || name || '|' || kind || '|' "
                                    "|| COALESCE(analytics, '-') || '|' || active FROM accounts WHERE code = ?"),
                     {code})
            .toString();
    }
    QString features(const QString &code) const
    {
        QStringList out;
        // Sorted, so that the joined text does not depend on insert order: "item,quantity". An
        // account without features and a code that is not stored both give an empty string.
        QSqlQuery q = db->exec(QStringLiteral("SELECT feature FROM account_features WHERE account_code = ? ORDER BY feature"),
                               {code});
        while (q.next())
            out << q.value(0).toString();
        return out.join(QLatin1Char(','));
    }
    int accounts() const { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM accounts")).toInt(); }
    QString lastAudit() const { return test::lastAuditRow(*db); }
    // The chart as the import reads it: code;name;kind;analytics.
    QString exportChart() const
    {
        QStringList lines{QStringLiteral("сметка;наименование;вид;аналитичност")};
        // Descending text order puts a longer code before its own prefix, 4531 before 453, so the
        // import meets sub-accounts ahead of their groups.
        QSqlQuery q = db->exec(QStringLiteral("SELECT code, name, kind, COALESCE(analytics, '') FROM accounts ORDER BY code DESC"));
        // Kinds are written as titles, not as the stored keys. Values are joined without quotes,
        // so a name with a semicolon would be read as two columns. The four-argument arg() fills
        // all markers in one pass, so a "%1" inside a name would stay plain text.
        while (q.next())
            lines << QStringLiteral("%1;%2;%3;%4").arg(q.value(0).toString(), q.value(1).toString(),
                                                      ChartService::kindName(q.value(2).toString()),
                                                      q.value(3).toString());
        return lines.join(QStringLiteral("\r\n"));
    }

private Q_SLOTS:
    void init()
    {
        db = Database::openInMemory();
        CompanyInfo info;
        info.name = QStringLiteral("Тест");
        const IdResult r = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026,
                                                      QStringLiteral("Главна"));
        // A failed check in init makes QtTest skip the test function, so no test runs on a
        // half-built company.
        QVERIFY2(r.ok(), qPrintable(r.error));
        // Services are given the full_name, "Одит" in rightsChecked, and not the login.
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('audit', 'Одит', 'auditor')"));
        audit::takePending(*db, 20);
    }
    void cleanup() { db.reset(); }

    void staticLists()
    {
        QCOMPARE(ChartService::kinds(), (QStringList{"active", "passive", "active_passive", "expense", "income",
                                                     "off_balance", "group"}));
        QCOMPARE(ChartService::kindName(QStringLiteral("active")), QStringLiteral("Активна"));
        QCOMPARE(ChartService::kindName(QStringLiteral("off_balance")), QStringLiteral("Задбалансова"));
        // A text that is not a key comes back unchanged, so a title may be passed through again.
        QCOMPARE(ChartService::kindName(QStringLiteral("Активна")), QStringLiteral("Активна"));
        QCOMPARE(ChartService::analyticsOptions().size(), 6);
        // The first choice is the empty one, for an account without analytics.
        QVERIFY(ChartService::analyticsOptions().first().isEmpty());
        QVERIFY(accountExists(*db, QStringLiteral("453")));
        // With true as the third argument a group does not count: 453 fails, its sub-account 4531
        // passes. The whole code must match, so 45 is not found although 453 begins with it.
        QVERIFY(!accountExists(*db, QStringLiteral("453"), true));
        QVERIFY(accountExists(*db, QStringLiteral("4531"), true));
        QVERIFY(!accountExists(*db, QStringLiteral("45"), false));
    }

    // An empty error means that the save must succeed. An empty stored row means that the account
    // must be absent afterwards, so a refused change of a stored account expects its old row in
    // full.
    void save_data()
    {
        QTest::addColumn<QString>("setup"); // SQL run first, may be empty
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("analytics");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stored"); // the row of `code` afterwards (trimmed)

        const QString none;
        QTest::newRow("trimmed code") << none << " 607 " << " Разни " << "expense" << "" << "" << true << ""
                                      << "607|6|Разни|expense|-|1";
        QTest::newRow("leading zero") << none << "0601" << "Х" << "expense" << "" << "" << true
                                      << "Номерът на сметката е от 1 до 12 цифри и не започва с 0." << "";
        QTest::newRow("letter") << none << "60a" << "Х" << "expense" << "" << "" << true
                                << "Номерът на сметката е от 1 до 12 цифри и не започва с 0." << "";
        // The upper limit from both sides: 13 digits are refused, the 12 of the next row are
        // accepted.
        QTest::newRow("13 digits") << none << "6071234567890" << "Х" << "expense" << "" << "" << true
                                   << "Номерът на сметката е от 1 до 12 цифри и не започва с 0." << "";
        QTest::newRow("12 digits") << none << "607123456789" << "Х" << "expense" << "" << "" << true << ""
                                   << "607123456789|6|Х|expense|-|1";
        QTest::newRow("blank name") << none << "607" << "  " << "expense" << "" << "" << true
                                    << "Въведете наименование на сметката." << "";
        // save takes only the stored keys, spelled exactly. The import is wider and also accepts
        // titles in any letter case.
        QTest::newRow("kind as title") << none << "607" << "Х" << "Разходна" << "" << "" << true
                                       << "Изберете вид на сметката." << "";
        QTest::newRow("kind in capitals") << none << "607" << "Х" << "Expense" << "" << "" << true
                                          << "Изберете вид на сметката." << "";
        QTest::newRow("code taken") << none << "601" << "Х" << "expense" << "" << "" << true
                                    << "Сметка 601 вече съществува." << "601|6|Разходи за материали|expense|-|1";
        QTest::newRow("change of missing") << none << "608" << "Х" << "expense" << "6" << "" << false
                                           << "Няма сметка 608." << "";
        QTest::newRow("section must be group") << none << "8" << "Задбалансови" << "off_balance" << "" << "" << true
                                               << "Едноцифрените сметки са раздели (групови)." << "";
        QTest::newRow("section") << none << "8" << "Задбалансови" << "group" << "" << "" << true << ""
                                 << "8|-|Задбалансови|group|-|1";
        // The only shorter prefix of a two-digit code is its section, so there is no other group
        // to fall back on. When 7 is not a group, 71 is refused; the missing 9 in the next row
        // gives the same message.
        QTest::newRow("two digits under non-group")
            << "UPDATE accounts SET kind = 'active' WHERE code = '7'" << "71" << "Х" << "income" << "" << "" << true
            << "Сметка 7 трябва да е групова, за да има подсметки." << "";
        QTest::newRow("two digits under missing section") << none << "91" << "Х" << "off_balance" << "" << "" << true
                                                           << "Сметка 9 трябва да е групова, за да има подсметки." << "";
        // A given parent must be a shorter beginning of the code. 607 is the code itself, and 5 in
        // the next row does not begin it.
        QTest::newRow("parent is the code") << none << "607" << "Х" << "expense" << "607" << "" << true
                                            << "Сметка 607 не може да е подсметка на 607." << "";
        QTest::newRow("parent not a prefix") << none << "607" << "Х" << "expense" << "5" << "" << true
                                             << "Сметка 607 не може да е подсметка на 5." << "";
        // A parent named by the caller is checked as it stands, so the posting account 601 is
        // refused. With the parent left empty, the same 6011 passes over 601 and is stored under
        // 6, as "skips non-group prefix" shows.
        QTest::newRow("given parent not a group") << none << "6011" << "Х" << "expense" << "601" << "" << true
                                                  << "Сметка 601 трябва да е групова, за да има подсметки." << "";
        // The longest prefix that is a stored group wins. For 6071 the prefix 607 does not exist
        // and 60 is a group, so 6 is never chosen.
        QTest::newRow("nearest group")
            << "INSERT INTO accounts (code, parent_code, name, kind) VALUES ('60', '6', 'Разходи', 'group')"
            << "6071" << "Х" << "expense" << "" << "" << true << "" << "6071|60|Х|expense|-|1";
        QTest::newRow("skips non-group prefix") << none << "6011" << "Х" << "expense" << "" << "" << true << ""
                                                << "6011|6|Х|expense|-|1";
        // The parent passed with a change is not stored: 60 is a group and a prefix of 601, yet
        // the account stays under 6.
        QTest::newRow("stored parent kept")
            << "INSERT INTO accounts (code, parent_code, name, kind) VALUES ('60', '6', 'Разходи', 'group')"
            << "601" << "Материали" << "expense" << "60" << "" << false << "" << "601|6|Материали|expense|-|1";
        QTest::newRow("group with sub-accounts") << none << "453" << "ДДС" << "active" << "4" << "" << false
                                                 << "Сметка 453 има подсметки и трябва да остане групова."
                                                 << "453|4|Разчети за данък върху добавената стойност|group|-|1";
        // A longer code alone does not make a sub-account. 601 begins with 60 but is stored under
        // 6, so 60 counts as empty and may become a posting account.
        QTest::newRow("empty group becomes posting")
            << "INSERT INTO accounts (code, parent_code, name, kind) VALUES ('60', '6', 'Разходи', 'group')"
            << "60" << "Разходи" << "expense" << "6" << "" << false << "" << "60|6|Разходи|expense|-|1";
        // An opening balance is a movement even without any document. It blocks only the change to
        // a group: in the next row 411 goes from active to passive with the same balance.
        QTest::newRow("opening balance forbids group")
            << "INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES ('421', 2026, 100)"
            << "421" << "Персонал" << "group" << "4" << "" << false
            << "Сметка 421 има движения и не може да стане групова." << "421|4|Персонал|passive|по служители|1";
        QTest::newRow("other kind despite movements")
            << "INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES ('411', 2026, 100)"
            << "411" << "Клиенти" << "passive" << "4" << "по контрагенти" << false << ""
            << "411|4|Клиенти|passive|по контрагенти|1";
        // Blank analytics are stored as NULL and here clear the old value. In the import a blank
        // or a dash keeps it.
        QTest::newRow("analytics cleared") << none << "401" << "Доставчици" << "passive" << "4" << " " << false << ""
                                           << "401|4|Доставчици|passive|-|1";
    }
    void save()
    {
        QFETCH(QString, setup);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        QFETCH(QString, analytics);
        QFETCH(bool, isNew);
        QFETCH(QString, error);
        QFETCH(QString, stored);
        if (!setup.isEmpty())
            db->exec(setup);
        // Counted after the setup SQL, so that an account inserted there is not taken for the work
        // of save.
        const int before = accounts();
        const int audits = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt();
        const IdResult r = chief().save(AccountInput{code, name, kind, parent, analytics, true}, isNew);
        QCOMPARE(r.error, error);
        // The id stays 0 on success too, so success shows in ok() or in an empty error, never in
        // the id.
        QCOMPARE(r.id, qint64(0));
        QCOMPARE(row(code.trimmed()), stored);
        // Only a successful save with isNew adds an account. The audit log grows by one row on
        // every success, new or changed, and by none on a refusal.
        QCOMPARE(accounts(), before + (error.isEmpty() && isNew ? 1 : 0));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt(), audits + (error.isEmpty() ? 1 : 0));
    }

    void draftLineCountsAsMovement()
    {
        Document doc;
        doc.typeCode = QStringLiteral("МО");
        doc.date = QDate(2026, 2, 10);
        EntryLine line;
        line.debit = QStringLiteral("302");
        line.credit = QStringLiteral("501");
        line.amount = Money{1250};
        doc.lines = {line};
        // The document stays a draft, yet its line of 12.50 already counts as a movement, for the
        // debited 302 and the credited 501 alike.
        DocumentRepository(*db).insertDraft(doc);
        QVERIFY(chief().hasMovements(QStringLiteral("302")));
        QVERIFY(chief().hasMovements(QStringLiteral("501")));
        QVERIFY(!chief().hasMovements(QStringLiteral("304")));
        QCOMPARE(chief().save(AccountInput{"302", "Материали", "group", "3", "", true}, false).error,
                 QStringLiteral("Сметка 302 има движения и не може да стане групова."));
        QVERIFY(chief().save(AccountInput{"302", "Материали", "active_passive", "3", "", true}, false).ok());
        // Switching off is not restricted by movements.
        QVERIFY(chief().save(AccountInput{"302", "Материали", "active_passive", "3", "", false}, false).ok());
        // Only the latest audit row is read, so this must follow directly after the save that
        // switched the account off. The suffix "(неактивна)" reflects the flag.
        QCOMPARE(lastAudit(), QStringLiteral("Променена сметка 302 Материали (неактивна)|account|-"));
        QCOMPARE(row(QStringLiteral("302")), QStringLiteral("302|3|Материали|active_passive|-|0"));
    }

    void featuresOfNewAccounts()
    {
        // The analytics text is turned into feature keys, one for each part between commas, and
        // these go to account_features with the new account.
        QVERIFY(chief().save(AccountInput{"305", "Продукти", "active", "", "по стоки, количествено", true}, true).ok());
        QCOMPARE(features(QStringLiteral("305")), QStringLiteral("item,quantity"));
        QCOMPARE(lastAudit(), QStringLiteral("Добавена сметка 305 Продукти|account|-"));
        // The same analytics text gives a group no features.
        QVERIFY(chief().save(AccountInput{"30", "Запаси", "group", "", "по стоки, количествено", true}, true).ok());
        QCOMPARE(features(QStringLiteral("30")), QString());
        QVERIFY(chief().save(AccountInput{"413", "Клиенти 2", "active", "", "по контрагенти", true}, true).ok());
        QCOMPARE(features(QStringLiteral("413")), QStringLiteral("partner"));
        // A change of analytics gives no features: they are kept by their own form.
        QVERIFY(chief().save(AccountInput{"302", "Материали", "active", "3", "по служители", true}, false).ok());
        QCOMPARE(features(QStringLiteral("302")), QString());
    }

    void rightsChecked()
    {
        const ChartService auditor(*db, QStringLiteral("Одит"));
        const IdResult r = auditor.save(AccountInput{"607", "Разни", "expense", "", "", true}, true);
        QVERIFY(r.error.startsWith(QStringLiteral("Нямате право за това действие")));
        // The refusal is reported once, in the same words as from save and without the "Ред"
        // prefix that faulty lines get.
        const ChartImportResult imported = auditor.importCsv(QStringLiteral("607;Разни;expense"));
        QCOMPARE(imported.errors, QStringList{r.error});
        QVERIFY(row(QStringLiteral("607")).isEmpty());
    }

    // Wherever errors are expected, added and updated are 0, even if other lines of the text were
    // valid.
    void importCases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("updated");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("rows"); // code=row afterwards ("" = missing)

        // The header is recognised with spaces after its separators and is not taken for an
        // account. A text with nothing else is an error, not an import of zero accounts.
        QTest::newRow("header only") << "сметка; наименование; вид; аналитичност\n" << 0 << 0
                                     << QStringList{"Във файла няма сметки. Очакват се колони: сметка; наименование; "
                                                    "вид; аналитичност."}
                                     << QStringList{};
        QTest::newRow("kinds in any case")
            << "607;А;active\n6071;Б;АКТИВНА\n6072;В;активна\n6073;Г;Активна" << 4 << 0 << QStringList{}
            << QStringList{"607=607|6|А|active|-|1", "6071=6071|6|Б|active|-|1", "6073=6073|6|Г|active|-|1"};
        // The byte order mark must not hide the quoted header behind it. Tabs separate the
        // columns, the two spaces inside the quotes are trimmed, and the dash stands for no
        // analytics.
        QTest::newRow("bom crlf tabs quotes")
            << QString(QChar(0xFEFF)) + "\"сметка\"\t\"наименование\"\r\n\"607\"\t\"Разни  \"\t\"Разходна\"\t\"—\"\r\n"
            << 1 << 0 << QStringList{} << QStringList{"607=607|6|Разни|expense|-|1"};
        // Missing columns mean "as stored", so a known code alone is neither an error nor an
        // update. A new code has nothing to fall back on, and the next row is refused for its
        // name.
        QTest::newRow("code only of a stored account") << "601" << 0 << 0 << QStringList{}
                                                       << QStringList{"601=601|6|Разходи за материали|expense|-|1"};
        QTest::newRow("code only of a new account")
            << "\n608" << 0 << 0 << QStringList{"Ред 2 (сметка 608): Въведете наименование на сметката."}
            << QStringList{"608="};
        QTest::newRow("section without kind") << "8;Задбалансови сметки" << 1 << 0 << QStringList{}
                                              << QStringList{"8=8|-|Задбалансови сметки|group|-|1"};
        // Parents do not depend on the order of lines: 6071 ends up under 607 although that group
        // comes only on the next line.
        QTest::newRow("child before its group")
            << "6071;Подсметка;expense\n607;Група;group" << 2 << 0 << QStringList{}
            << QStringList{"607=607|6|Група|group|-|1", "6071=6071|607|Подсметка|expense|-|1"};
        // The first line adds the account and the second updates it, hence 1 and 1, and the later
        // name stays.
        QTest::newRow("same code twice") << "607;Първо;expense\n607;Второ;expense" << 1 << 1 << QStringList{}
                                         << QStringList{"607=607|6|Второ|expense|-|1"};
        QTest::newRow("line numbers count blanks and headers")
            << "сметка;наименование;вид\n\n607;Разни;expense\n610;Х;нещо\n611;Х;expense;по нещо"
            << 0 << 0 << QStringList{"Ред 4: непознат вид „нещо“.", "Ред 5: непозната аналитичност „по нещо“."}
            << QStringList{"607="};
        // Errors from the rules of save also name the account, unlike the unknown words above. The
        // import is all or nothing: 607 is valid and still does not stay.
        QTest::newRow("refused row keeps nothing")
            << "607;Разни;expense\n0601;Грешна;expense\n453;ДДС;active"
            << 0 << 0
            << QStringList{"Ред 2 (сметка 0601): Номерът на сметката е от 1 до 12 цифри и не започва с 0.",
                           "Ред 3 (сметка 453): Сметка 453 има подсметки и трябва да остане групова."}
            << QStringList{"607=", "453=453|4|Разчети за данък върху добавената стойност|group|-|1"};
        // 411 brings its stored name and blanks, so nothing differs and it is not counted. Only
        // the new name of 401 makes an update.
        QTest::newRow("stored account keeps parent, flag and analytics")
            << "401;Доставчици и кредитори;passive;—\n411;Клиенти;;" << 0 << 1 << QStringList{}
            << QStringList{"401=401|4|Доставчици и кредитори|passive|по контрагенти|1",
                           "411=411|4|Клиенти|active|по контрагенти|1"};
        // Quoted as a spreadsheet writes it, the separator is part of the name.
        QTest::newRow("separator inside quotes")
            << "607;\"Разни; други\";expense\n\"608\";\"Наем \"\"Офис\"\"\";\"expense\"" << 2 << 0 << QStringList{}
            << QStringList{"607=607|6|Разни; други|expense|-|1", "608=608|6|Наем \"Офис\"|expense|-|1"};
    }
    void importCases()
    {
        QFETCH(QString, text);
        QFETCH(int, added);
        QFETCH(int, updated);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, rows);
        const int audits = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt();
        const ChartImportResult r = chief().importCsv(text);
        QCOMPARE(r.errors, errors);
        QCOMPARE(r.added, added);
        QCOMPARE(r.updated, updated);
        for (const QString &expected : rows) {
            const QString code = expected.section(QLatin1Char('='), 0, 0);
            // Taking everything after the first "=" leaves the row whole even if it held another
            // one. For "608=" the result is empty, which is what row() gives for a missing
            // account.
            QCOMPARE(row(code), expected.section(QLatin1Char('='), 1));
        }
        // One audit row for each added or updated account, so the code given twice writes two.
        // After errors nothing of the attempt remains in the log.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt(),
                 audits + (errors.isEmpty() ? added + updated : 0));
    }

    void importOneBadLineOfHundred()
    {
        QStringList lines;
        for (int i = 0; i < 100; ++i)
            lines << QStringLiteral("60%1;Сметка %1;%2").arg(100 + i).arg(i == 57 ? QStringLiteral("разна") : QStringLiteral("Разходна"));
        const int before = accounts();
        const ChartImportResult r = chief().importCsv(lines.join(QLatin1Char('\n')));
        QCOMPARE(r.errors, QStringList{QStringLiteral("Ред 58: непознат вид „разна“.")});
        QCOMPARE(r.added, 0);
        QCOMPARE(accounts(), before);
    }

    void importOwnChartChangesNothing()
    {
        // The text differs from the stored chart in form only: titles for kinds, blanks for NULL,
        // sub-accounts first. Zero updates show that an account counts as changed only when its
        // stored values would differ.
        const ChartImportResult r = chief().importCsv(exportChart());
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(QLatin1Char('\n'))));
        QCOMPARE(r.added, 0);
        QCOMPARE(r.updated, 0);
    }

    void importInactiveStaysInactive()
    {
        QVERIFY(chief().save(AccountInput{"602", "Услуги", "expense", "6", "", false}, false).ok());
        // The import has no column for the active flag, so 602 takes the new name and keeps the 0
        // from the save above.
        const ChartImportResult r = chief().importCsv(QStringLiteral("602;Външни услуги;expense"));
        QVERIFY(r.errors.isEmpty());
        QCOMPARE(r.updated, 1);
        QCOMPARE(row(QStringLiteral("602")), QStringLiteral("602|6|Външни услуги|expense|-|0"));
    }
};

} // namespace

// The class with Q_OBJECT is defined in a .cpp file, so its generated meta-object code has to be
// included below, after the class.
BRINMARK_TEST(TestChart)
#include "tst_chart.moc"
