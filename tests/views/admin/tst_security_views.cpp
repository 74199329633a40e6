/*
 * Checks the disk security, personal data, processing register and integrity screens by building
 * their tables and forms over a company database and comparing texts, styles and keys literally. A
 * typical test builds a view, takes the key from a row, passes it to runAction or submitForm, and
 * builds the view again, because a table is a snapshot that does not follow later changes. The
 * tests share the database opened before each of them and the replaceable disk probe, which must
 * be set before the security view is built and is cleared afterwards.
 */
#include "BrinmarkTest.h"
#include "ViewsFixture.h"
#include "services/admin/GdprService.h"
#include "services/admin/SecurityService.h"
#include "views/Actions.h"
#include "views/Routing.h"
#include "views/admin/SecurityViews.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using tolmo::views::Row;
using tolmo::views::Table;

// The line of the table whose first cell is the label.
// A row pointer into a temporary table would dangle: keep the table in a local.
const Row *lineOf(Table &&, const QString &label) = delete;
// Returns the first matching row, or null when no first cell equals the label. The pointer leads
// into table.rows, so it is good only while that table lives and is not assigned again.
const Row *lineOf(const Table &table, const QString &label)
{
    for (const Row &row : table.rows) {
        // The emptiness test has to come first: first() on an empty list is undefined.
        if (!row.cells.isEmpty() && row.cells.first().text == label)
            return &row;
    }
    return nullptr;
}

// Qt Test runs each private slot as a test, with init() and cleanup() around every one; a slot
// named like a test plus _data supplies its rows. Q_OBJECT in a .cpp is why the .moc file is
// included at the end, after the class is complete.
class TestSecurityViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // Built anew on each call from the current db, so it follows a test that replaces the
    // database; db must not be null. The date is fixed, which keeps retention results independent
    // of the day the tests run.
    views::Context context() const { return contextFor(*db, chief, QDate(2026, 3, 1)); }
    forms::FormContext formContext() const
    {
        // The values are matched by position. The two dates have the same type, so swapping them
        // would still compile.
        return forms::FormContext{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 20), false, 100};
    }

private Q_SLOTS:
    // Runs before each data row too: the three rows of diskStates get three fresh companies.
    void init() { db = openCompany(); }
    void cleanup()
    {
        // Qt Test calls this even after a failed check, which leaves the test function early.
        // Clearing the probe here, not at the end of a test, keeps a fake disk state from reaching
        // the next one.
        db.reset();
        SecurityService::setProbeForTests({});
    }

    void routedFromTheFileTab()
    {
        for (const QString &key : {QStringLiteral("file.sec"), QStringLiteral("file.gdpr"), QStringLiteral("file.gdr"),
                                   QStringLiteral("file.chk")}) {
            // A key without a route gives an empty builder. The check stops the test before that
            // builder is called, and prints the key, since a plain loop has no row name to show
            // which one failed.
            const views::Builder builder = views::builderFor(key);
            QVERIFY2(builder, qPrintable(key));
            QVERIFY(!builder(context()).placeholder);
        }
    }

    void diskStates_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("warn");
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("advice");
        // Values are streamed in the order of the columns above. An empty chip text stands for "no
        // chip at all", so "unknown" expects zero chips, yet still expects the advice row, as
        // "off" does.
        QTest::newRow("on") << "on" << QStringLiteral("Дискът е шифрован ✓") << false << "ok" << false;
        QTest::newRow("off") << "off" << QStringLiteral("Дискът не е шифрован") << true << "danger bold" << true;
        QTest::newRow("unknown") << "unknown" << QString() << false << "muted" << true;
    }
    void diskStates()
    {
        QFETCH(QString, state);
        QFETCH(QString, chip);
        QFETCH(bool, warn);
        QFETCH(QString, style);
        QFETCH(bool, advice);
        // Captures state by value because the probe stays installed until cleanup(), when the
        // locals of this function are already gone.
        SecurityService::setProbeForTests([state] { return DiskEncryption{state, QStringLiteral("фраза")}; });
        const Table table = views::securityView(context());
        // The count is checked before first() is touched: for "unknown" the list must be empty and
        // the block below is skipped.
        QCOMPARE(table.chips.size(), chip.isEmpty() ? 0 : 1);
        if (!chip.isEmpty()) {
            QCOMPARE(table.chips.first().text, chip);
            QCOMPARE(table.chips.first().warn, warn);
        }
        const Row *system = lineOf(table, QStringLiteral("Шифроване от системата"));
        QVERIFY(system);
        QCOMPARE(system->cells.at(1).style, style);
        const Row *what = lineOf(table, QStringLiteral("Какво да направите"));
        // Compares presence with the expectation, so a row that is there for "on" fails just as a
        // missing one does for "off".
        QCOMPARE(what != nullptr, advice);
        if (what)
            QCOMPARE(what->cells.at(1).text, QStringLiteral("включете шифроването на диска (LUKS) от инсталацията на системата"));
        QCOMPARE(lineOf(table, QStringLiteral("Как се шифрова архивът"))->cells.at(1).text,
                 QStringLiteral("ключ Argon2id · поток XChaCha20-Poly1305 (libsodium)"));
    }

    void noticeSwitch()
    {
        SecurityService::setProbeForTests([] { return DiskEncryption{QStringLiteral("off"), QStringLiteral("не")}; });
        const Table before = views::securityView(context());
        const Row *on = lineOf(before, QStringLiteral("Напомняне в известията"));
        // The number at the end of the key is the state to switch to, not the current one: while
        // the reminder is on the key ends in 0, and after running it the new row offers "Включи"
        // with a key ending in 1.
        QCOMPARE(on->key, QStringLiteral("security:diskNotice:0"));
        bool ok = false;
        QCOMPARE(views::runAction(context(), on->key, &ok), QStringLiteral("Напомнянето е изключено."));
        QVERIFY(ok);
        // A second table is needed: before still shows the reminder as on, and the pointer taken
        // from it keeps pointing there.
        const Table table = views::securityView(context());
        const Row *off = lineOf(table, QStringLiteral("Напомняне в известията"));
        QCOMPARE(off->cells.at(1).text, QStringLiteral("изключено"));
        QCOMPARE(off->cells.at(1).style, QStringLiteral("muted"));
        QCOMPARE(off->action, QStringLiteral("Включи"));
        QCOMPARE(off->key, QStringLiteral("security:diskNotice:1"));
        // Four active users of whom none uses app codes.
        QCOMPARE(lineOf(table, QStringLiteral("Код от приложение"))->cells.at(1).text,
                 QStringLiteral("0 от 4 потребители"));
        QCOMPARE(lineOf(table, QStringLiteral("Архиви на този компютър"))->cells.at(1).style, QStringLiteral("warn"));
    }

    void personsWithTheirRetention()
    {
        // Both people are written straight to the tables with fixed ids, because the ids come back
        // in what is checked later: 17 gives the key partner-17 and the name "Заличено лице П17".
        db->exec(QStringLiteral("INSERT INTO partners (id, name, eik) VALUES (17, 'Петя Лицева', '8001011234')"));
        db->exec(QStringLiteral("INSERT INTO employees (id, name, egn, hired_on, salary_cents) VALUES (3, 'Иван Работещ', "
                                "'7001011234', '2020-01-01', 150000)"));
        Table table = views::personalDataView(context());
        QCOMPARE(table.subtitle, QStringLiteral("срокът за пазене не е зададен"));
        QVERIFY(table.chips.isEmpty());
        QCOMPARE(table.rows.size(), 2);
        QCOMPARE(table.rows.at(1).cells.at(4).text, QStringLiteral("Не е зададен срок за пазене."));

        // The period alone changes the verdict. With 5 years set, partner 17, for whom no document
        // was inserted, counts as expired at once, while employee 3, who has no leaving date, is
        // shown as still working.
        QVERIFY(GdprService(*db, chief).setKeepYears(5).ok());
        table = views::personalDataView(context());
        QCOMPARE(table.rows.at(0).cells.at(4).text, QStringLiteral("Работи във фирмата."));
        QCOMPARE(table.rows.at(1).cells.at(4).text, QStringLiteral("срокът изтече"));
        QCOMPARE(table.rows.at(1).cells.at(4).style, QStringLiteral("warn bold"));
        QCOMPARE(table.rows.at(1).key, QStringLiteral("ui:declFile:subject:partner-17"));
        QCOMPARE(table.chips.size(), 1);
        QCOMPARE(table.chips.first().text, QStringLiteral("1 с изтекъл срок"));

        // The erase form offers her and says what stays: the trail, the
        // posted documents and the copies.
        QVariantMap form = forms::formFor(formContext(), QStringLiteral("gdprerase:0"));
        // The button text tells whether there is anyone to erase: "Заличи" here, "Затвори" once
        // the partner is gone.
        QCOMPARE(form.value(QStringLiteral("ok")).toString(), QStringLiteral("Заличи"));
        const QString promise = form.value(QStringLiteral("subtitle")).toString();
        QVERIFY(promise.contains(QStringLiteral("Архивите")));
        QVERIFY(promise.contains(QStringLiteral("Одитната следа и осчетоводените документи не се променят")));
        // contains() is case sensitive, so the sentence required just above, with its capital
        // letter and no preposition, does not trip this check.
        QVERIFY(!promise.contains(QStringLiteral("в одитната следа")));
        // The first field comes already filled with the expired partner, although the employee
        // stands before her in the table.
        const QVariantMap person = form.value(QStringLiteral("fields")).toList().first().toMap();
        QCOMPARE(person.value(QStringLiteral("value")).toString(), QStringLiteral("partner-17"));

        QString password;
        forms::SubmitContext submit{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        // The refusal is tried first, on the same map. The later submission still finds partner-17
        // to erase, and insert() then overwrites the value of "sure" instead of adding a second
        // one.
        QVariantMap values{{QStringLiteral("person"), QStringLiteral("partner-17")}, {QStringLiteral("sure"), false}};
        QCOMPARE(forms::submitForm(submit, forms::FormKey::split(QStringLiteral("gdprerase:0")), values)
                     .value(QStringLiteral("error"))
                     .toString(),
                 QStringLiteral("Отбележете, че данните на лицето не трябва да се пазят повече."));
        values.insert(QStringLiteral("sure"), true);
        const QVariantMap done = forms::submitForm(submit, forms::FormKey::split(QStringLiteral("gdprerase:0")), values);
        // A missing "error" key reads as an empty string, so this passes both when the key is
        // absent and when it is blank.
        QVERIFY2(done.value(QStringLiteral("error")).toString().isEmpty(),
                 qPrintable(done.value(QStringLiteral("error")).toString()));

        table = views::personalDataView(context());
        // Refers into table.rows, so it is taken after the table is rebuilt; assigning to table
        // again below would leave it dangling.
        const Row &erased = table.rows.at(1); // partners come after the employees
        QCOMPARE(erased.cells.at(0).text, QStringLiteral("Заличено лице П17"));
        QCOMPARE(erased.cells.at(0).style, QStringLiteral("muted"));
        QCOMPARE(erased.cells.at(4).text, QStringLiteral("Данните са заличени."));
        QVERIFY(erased.action.isEmpty());
        form = forms::formFor(formContext(), QStringLiteral("gdprerase:0"));
        QCOMPARE(form.value(QStringLiteral("ok")).toString(), QStringLiteral("Затвори"));
    }

    // An erasure that is done while another program reads the file closes
    // its form on the changed data; the window says that the old values
    // leave the file only once that reader has closed it.
    void erasureBesideAnotherReaderIsShown()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("lica.bmk"));
        // Replaces the company opened by init(). The test needs a file with a known path, since a
        // second connection has to open the same one.
        db = Database::open(path);
        CompanyInfo info;
        info.name = QStringLiteral("Тест ООД");
        QVERIFY(CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, chief).ok());
        db->exec(QStringLiteral("INSERT INTO partners (id, name, eik) VALUES (17, 'Петя Лицева', '8001011234')"));
        QVERIFY(GdprService(*db, chief).setKeepYears(5).ok());
        // SQLite counts this in milliseconds and per connection, so it is set on db after opening:
        // a statement blocked by the reader gives up after 50 ms.
        db->exec(QStringLiteral("PRAGMA busy_timeout = 50"));

        const QString other = QStringLiteral("another-program");
        {
            // The handle lives in its own block so that no copy of it is left when
            // removeDatabase() is called. The connect options must be set before open() to take
            // effect.
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
            conn.setDatabaseName(path);
            conn.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(conn.open());
        }
        QVariantMap done;
        QStringList toasts;
        {
            QSqlQuery reading(QSqlDatabase::database(other, false));
            // Fetching a single row leaves the SELECT unfinished, and an unfinished SELECT in
            // SQLite holds its read lock. That keeps the file in use during the whole submission;
            // reading to the last row would release it.
            QVERIFY(reading.exec(QStringLiteral("SELECT name FROM accounts")) && reading.next());
            QString password;
            bool refreshed = false;
            forms::SubmitContext submit{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
            submit.report = [&](const QString &text, bool error) {
                // The "!" mark folds the error flag into the text, so one list comparison later
                // covers the wording, the flag and the number of messages.
                toasts << (error ? QStringLiteral("!") : QString()) + text;
            };
            submit.refresh = [&] { refreshed = true; };
            done = forms::submitForm(submit, forms::FormKey::split(QStringLiteral("gdprerase:0")),
                                     {{QStringLiteral("person"), QStringLiteral("partner-17")},
                                      {QStringLiteral("sure"), true}});
            QVERIFY(refreshed);
        }
        // The query ended with the block above. Qt wants queries and handles gone before the
        // connection is removed, hence this order: query, close, remove.
        QSqlDatabase::database(other, false).close();
        QSqlDatabase::removeDatabase(other);

        // The form reports success even though the message is flagged as an error: the erasure
        // itself went through, as the name read back below confirms.
        QVERIFY(done.value(QStringLiteral("ok")).toBool());
        QCOMPARE(toasts, QStringList{QStringLiteral("!Личните данни на лицето са заличени, но фирменият файл се чете и "
                                                    "от друго място (друга програма или четене във фона): старите им "
                                                    "стойности излизат от файла, след като то го затвори, при "
                                                    "следващия запис или при затварянето на фирмата.")});
        QCOMPARE(db->scalar(QStringLiteral("SELECT name FROM partners WHERE id = 17")).toString(),
                 QStringLiteral("Заличено лице П17"));
        // Closes the file before folder goes out of scope and deletes its directory; cleanup()
        // would come too late for that.
        db.reset();
    }

    void keepYearsForm()
    {
        QVariantMap form = forms::formFor(formContext(), QStringLiteral("gdprkeep:0"));
        QVariantMap years = form.value(QStringLiteral("fields")).toList().first().toMap();
        // A period never set shows as an empty value with a placeholder, not as 0.
        QCOMPARE(years.value(QStringLiteral("value")).toString(), QString());
        QCOMPARE(years.value(QStringLiteral("placeholder")).toString(), QStringLiteral("не е зададен"));
        QCOMPARE(forms::formFor(formContext(), QStringLiteral("gdprerase:0")).value(QStringLiteral("subtitle")).toString(),
                 QStringLiteral("първо задайте срока за пазене на лични данни: без него нищо не се заличава."));
        QString password;
        forms::SubmitContext submit{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        // A decimal comma is refused with a message instead of being cut to 2. The next submission
        // with "5" is judged by opening the form again, which shows what was stored.
        QCOMPARE(forms::submitForm(submit, forms::FormKey::split(QStringLiteral("gdprkeep:0")),
                                   {{QStringLiteral("years"), QStringLiteral("2,5")}})
                     .value(QStringLiteral("error"))
                     .toString(),
                 QStringLiteral("Срокът е цяло число години."));
        forms::submitForm(submit, forms::FormKey::split(QStringLiteral("gdprkeep:0")), {{QStringLiteral("years"), "5"}});
        years = forms::formFor(formContext(), QStringLiteral("gdprkeep:0")).value(QStringLiteral("fields")).toList().first().toMap();
        QCOMPARE(years.value(QStringLiteral("value")).toString(), QStringLiteral("5"));
    }

    // The keeping period reads as a count wherever it is written: on the
    // two screens, in the form's answer and in the audit trail.
    void keepingPeriodInWords_data()
    {
        QTest::addColumn<QString>("years");
        QTest::addColumn<QString>("period");
        // One and five cover the singular and the plural form of the word.
        QTest::newRow("one") << "1" << "1 година";
        QTest::newRow("five") << "5" << "5 години";
    }
    void keepingPeriodInWords()
    {
        QFETCH(QString, years);
        QFETCH(QString, period);
        QString password;
        forms::SubmitContext submit{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        const QVariantMap answer =
            forms::submitForm(submit, forms::FormKey::split(QStringLiteral("gdprkeep:0")), {{QStringLiteral("years"), years}});
        QCOMPARE(answer.value(QStringLiteral("message")).toString(), QStringLiteral("Срокът за пазене е %1.").arg(period));
        // Takes the newest entry by id, so it must run before anything else writes to the audit
        // trail.
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Срок за пазене на лични данни: ") + period);
        QCOMPARE(views::personalDataView(context()).subtitle, QStringLiteral("срок за пазене: ") + period);
        SecurityService::setProbeForTests([] { return DiskEncryption{QStringLiteral("on"), QStringLiteral("да")}; });
        const Table security = views::securityView(context());
        const Row *line = lineOf(security, QStringLiteral("Срок за пазене на лични данни"));
        QVERIFY(line);
        QCOMPARE(line->cells.at(1).text, period + QStringLiteral(" след напускането или последния документ"));
    }

    void processingRegister()
    {
        Table table = views::processingRegisterView(context());
        QCOMPARE(table.rows.size(), 3);
        // Stays valid to the end because table is not assigned again; the later count uses a
        // separate, temporary table.
        const Row &first = table.rows.first();
        QCOMPARE(first.cells.at(2).text, QStringLiteral("не е попълнено"));
        QCOMPARE(first.cells.at(3).style, QStringLiteral("warn"));
        // A row carries two keys: rowKey opens the edit form, while key runs the deletion. Putting
        // "new" in place of the number opens the form for a new activity.
        QCOMPARE(first.rowKey, QStringLiteral("gdprreg:%1").arg(1));
        QCOMPARE(first.confirmText, QStringLiteral("„Заплати и осигуровки“ ще бъде изтрита от регистъра на обработванията."));
        QCOMPARE(forms::formFor(formContext(), first.rowKey).value(QStringLiteral("title")).toString(),
                 QStringLiteral("Дейност по обработване"));
        QCOMPARE(forms::formFor(formContext(), QStringLiteral("gdprreg:new")).value(QStringLiteral("title")).toString(),
                 QStringLiteral("Нова дейност по обработване"));
        bool ok = false;
        // runAction deletes without asking. The confirmation is just text on the row, which the
        // caller has to show beforehand.
        QCOMPARE(views::runAction(context(), first.key, &ok), QStringLiteral("Дейността е изтрита от регистъра."));
        QVERIFY(ok);
        QCOMPARE(views::processingRegisterView(context()).rows.size(), 2);
    }

    void integrityWithARepair()
    {
        // The fixture adds its users without an audit entry: their rows wait.
        const Table table = views::integrityView(context());
        QCOMPARE(table.rows.size(), 17);
        QCOMPARE(table.chips.first().text, QStringLiteral("Има проблеми"));
        // Found by position, so adding or moving a check ahead of the seventh breaks this line.
        // The count of 4 comes from the fixture's four users.
        const Row &pending = table.rows.at(6);
        QCOMPARE(pending.cells.at(1).text, QStringLiteral("4 промени без запис"));
        QCOMPARE(pending.cells.size(), 2);
        QCOMPARE(pending.cells.at(1).style, QStringLiteral("danger"));
        QCOMPARE(pending.key, QStringLiteral("repair:pending"));
        QCOMPARE(pending.confirmOk, QStringLiteral("Поправи"));
        QVERIFY(table.chips.first().warn);
        bool ok = false;
        QCOMPARE(views::runAction(context(), pending.key, &ok), QStringLiteral("Поправено. Проверката е пусната отново."));
        QVERIFY(ok);
        const Table repaired = views::integrityView(context());
        // The repair must leave every row in order, not just the pending one; the message joins
        // label and result to name the row that failed.
        for (const Row &row : repaired.rows)
            QVERIFY2(row.cells.at(1).style == QLatin1String("ok"), qPrintable(row.cells.at(0).text + row.cells.at(1).text));
        QCOMPARE(repaired.chips.first().text, QStringLiteral("Без проблеми ✓"));
        // ok is still true from the repair above, so finding it false afterwards proves that
        // runAction writes it on refusal as well.
        QCOMPARE(views::runAction(context(), QStringLiteral("repair:links"), &ok),
                 QStringLiteral("За тази проверка няма автоматична поправка."));
        QVERIFY(!ok);
    }
};

} // namespace

BRINMARK_TEST(TestSecurityViews)
#include "tst_security_views.moc"
