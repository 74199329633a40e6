/*
 * Checks how a package of legal parameters is previewed and applied against a real database. The
 * helpers build package JSON, which then goes through preview(), reporting a status per value, and
 * apply(), writing the pending values, a package record and an audit entry. Each test gets a fresh
 * database from init(), so it starts from the seeded parameters and no test sees another's writes.
 * The failure tests take a text snapshot before apply() and compare it afterwards, so a
 * half-written package shows up as a difference.
 */
#include "BrinmarkTest.h"
#include "ChiefFixture.h"
#include "data/Database.h"
#include "services/common/LegalPackages.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

// The value is a QJsonValue rather than a string so that a test can also pass a bare number, which
// a package must not contain.
QJsonObject row(const QString &key, const QString &validFrom, const QJsonValue &value,
                const QString &basis = QStringLiteral("основание"))
{
    return QJsonObject{{"key", key}, {"valid_from", validFrom}, {"value", value}, {"basis", basis}};
}

// Without arguments this is a complete, valid package that carries no values. Tests start from it
// and spoil or drop one field at a time, so the error they get can only come from that field.
QJsonObject header(const QJsonArray &params = {})
{
    return QJsonObject{{"format", "bmk-legal-params"},
                       {"version", "2027.1"},
                       {"issued_on", "2026-12-15"},
                       {"note", "Проба."},
                       {"params", params}};
}

// The hash of a package is taken over these exact bytes, so two objects that differ in a single
// field give different hashes.
QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

} // namespace

// Qt Test calls init() and cleanup() around every test function, and around every data row of
// broken(), so db is valid inside a test and never shared between two of them.
class TestLegalPackages : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // Every service built here works on the same db, so values written through one are visible
    // through another. The statuses test depends on this: it applies as one user and reads the
    // result through a service opened for a different one.
    LegalParamService service(const QString &user = QStringLiteral("chief")) const
    {
        return LegalParamService(*db, user);
    }
    // Everything a package could touch, to prove that a failure changed nothing.
    QString snapshot() const
    {
        // In SQLite, joining text with NULL gives NULL, and group_concat skips NULLs. Without
        // COALESCE a row with no changed_by would vanish from the snapshot and a change to it
        // would go unnoticed. Packages and audit entries are only counted, which is enough to
        // catch an added row but not an edited one.
        return db->scalar(QStringLiteral("SELECT (SELECT group_concat(key || valid_from || value || source || note || "
                                         "COALESCE(changed_by, ''), ';') FROM legal_params) || '#' || "
                                         "(SELECT COUNT(*) FROM legal_packages) || '#' || "
                                         "(SELECT COUNT(*) FROM audit_log)"))
            .toString();
    }
    // Returns the entry with the highest id, so call it straight after the action under test,
    // before anything else can write to the log.
    QString lastAudit() const
    {
        return db->scalar(QStringLiteral("SELECT action || ' | ' || user_name || ' | ' || entity "
                                         "FROM audit_log ORDER BY id DESC LIMIT 1"))
            .toString();
    }

private Q_SLOTS:
    void init()
    {
        // Besides the chief, the company gets bob with the accountant role, whom applyNeedsRight
        // uses as the user without the right to apply.
        db = test::companyWithChief(QStringLiteral("bob"), QStringLiteral("Боб"), QStringLiteral("accountant"));
    }
    void cleanup() { db.reset(); }

    void bundledPackageMatchesTheSeeds()
    {
        const QByteArray data = LegalParamService::bundledPackage();
        // The exact size pins the bundled data: any edit to it, even to whitespace, fails here and
        // calls for a fresh look at the expectations below.
        QCOMPARE(data.size(), 1977);
        const LegalPackage package = service().preview(data);
        QCOMPARE(package.error, QString());
        QCOMPARE(package.version, QStringLiteral("2026.11.22"));
        QCOMPARE(package.issued, QDate(2026, 11, 22));
        QVERIFY(package.note.contains(QStringLiteral("22.11.2026")));
        QCOMPARE(package.sha256,
                 QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(package.sha256.size(), 64);
        QVERIFY(!package.applied);
        QCOMPARE(package.rows.size(), 13);
        QCOMPARE(package.pending(), 0);
        for (const LegalPackageRow &r : package.rows) {
            QCOMPARE(r.status, QStringLiteral("same"));
            // Stricter than the status, which also treats 20 and 20.0 as the same: here the seeded
            // text and the package text must match character for character.
            QCOMPARE(r.current, r.value);
        }
        // Rows are looked up by position, so this also fixes that preview() keeps the thirteen
        // rows in a stable order.
        QCOMPARE(package.rows.at(8).key, QStringLiteral("payroll.max_insurable"));
        QCOMPARE(package.rows.at(8).validFrom, QDate(2026, 8, 1));
        QCOMPARE(package.rows.at(8).value, QStringLiteral("2300.00"));
        QCOMPARE(package.rows.at(2).basis, QStringLiteral("Таблица на НАП за 2026 г., ред 1.2"));
    }

    void applyBundledTwice()
    {
        const QByteArray data = LegalParamService::bundledPackage();
        const QString values = db->scalar(QStringLiteral("SELECT group_concat(key || value || source) FROM legal_params")).toString();
        IdResult r = service().apply(data);
        QCOMPARE(r.error, QString());
        // On success id holds the number of values written, not a database key. Zero is therefore
        // a valid result when the package matches what is stored.
        QCOMPARE(r.id, 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(key || value || source) FROM legal_params")).toString(), values);
        // Applying is logged even when it writes no value.
        QCOMPARE(lastAudit(), QStringLiteral("Приложен пакет със законови параметри 2026.11.22: 0 стойности | chief | legal_param"));
        QSqlQuery q = db->exec(QStringLiteral("SELECT version, issued_on, applied_by, sha256, note FROM legal_packages"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2026.11.22"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("2026-11-22"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("chief"));
        QCOMPARE(q.value(3).toString(), service().preview(data).sha256);
        QVERIFY(q.value(4).toString().contains(QStringLiteral("22.11.2026")));
        QVERIFY(!q.next());
        QVERIFY(service().preview(data).applied);

        // Backdating the stamp makes the second application visible; otherwise both could fall in
        // the same moment and look alike. ISO dates sort as text, so any current stamp compares
        // greater than "2020" and the backdated one does not.
        db->exec(QStringLiteral("UPDATE legal_packages SET applied_at = '2000-01-01T00:00:00'"));
        r = service(QStringLiteral("Главна")).apply(data);
        QVERIFY(r.ok());
        // Applying a version again updates its existing record instead of adding a second one, and
        // the record then names the latest user.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM legal_packages")).toInt(), 1);
        QVERIFY(db->scalar(QStringLiteral("SELECT applied_at FROM legal_packages")).toString() > QStringLiteral("2020"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT applied_by FROM legal_packages")).toString(), QStringLiteral("Главна"));
    }

    void statuses()
    {
        const LegalParamService s = service();
        // Puts a value entered by hand on the same key and date as a package row below. The
        // package brings 9.5 against this 9, and the hand-entered one has to win.
        QVERIFY(s.set(QStringLiteral("payroll.income_tax"), QDate(2026, 1, 1), QStringLiteral("9"), QString()).ok());
        const QJsonArray params{
            row("vat.rate.standard", "2007-01-01", "20.0"),   // same as '20'
            row("payroll.tzpb_min", "2026-01-01", "0,400000"), // same as '0.4'
            row("vat.rate.reduced", "2020-07-01", "9.5", "ЗДДС, чл. 66, нова"), // seeded 9: changed
            row("payroll.income_tax", "2026-01-01", "9.5"),   // entered by hand: kept
            row("vat.rate.reduced", "2027-01-01", "10"),      // not stored: new
            row("calendar.vat_day", "2007-01-01", "14"),      // same text
        };
        const QByteArray data = bytes(header(params));
        const LegalPackage package = s.preview(data);
        QCOMPARE(package.error, QString());
        QStringList statuses;
        for (const LegalPackageRow &r : package.rows)
            statuses << r.status;
        QCOMPARE(statuses, (QStringList{"same", "same", "changed", "kept", "new", "same"}));
        QCOMPARE(package.rows.at(2).current, QStringLiteral("9"));
        QCOMPARE(package.rows.at(3).current, QStringLiteral("9"));
        QCOMPARE(package.rows.at(4).current, QString());
        // Only "changed" and "new" count as pending, which gives 2 of the 6 rows; "same" and
        // "kept" are never written.
        QCOMPARE(package.pending(), 2);

        const IdResult r = service(QStringLiteral("Главна")).apply(data);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.id, 2);
        QCOMPARE(lastAudit(), QStringLiteral("Приложен пакет със законови параметри 2027.1: 2 стойности | Главна | legal_param"));
        // History comes newest start date first: 10 from 2027, then 9.5 from 2020. A size of 2
        // shows that the seeded 9 was overwritten in place rather than kept beside the new value.
        const QList<LegalParam> reduced = s.history(QStringLiteral("vat.rate.reduced"));
        QCOMPARE(reduced.size(), 2);
        QCOMPARE(reduced.at(0).value, QStringLiteral("10"));
        QCOMPARE(reduced.at(0).source, QStringLiteral("пакет 2027.1"));
        QCOMPARE(reduced.at(0).note, QStringLiteral("основание"));
        QCOMPARE(reduced.at(1).value, QStringLiteral("9.5"));
        QCOMPARE(reduced.at(1).note, QStringLiteral("ЗДДС, чл. 66, нова"));
        QCOMPARE(reduced.at(1).changedBy, QStringLiteral("Главна"));
        // The value entered by hand survives, and the untouched rows keep their origin.
        QCOMPARE(legal::value(*db, QStringLiteral("payroll.income_tax"), QDate(2026, 5, 1)), QStringLiteral("9"));
        // The package wrote 20.0, but an equal number leaves the stored text as 20 and its source
        // as built in.
        QCOMPARE(s.history(QStringLiteral("vat.rate.standard")).first().value, QStringLiteral("20"));
        QCOMPARE(s.history(QStringLiteral("vat.rate.standard")).first().source, QStringLiteral("вграден"));
        // A package value is not removed by hand.
        QVERIFY(s.remove(QStringLiteral("vat.rate.reduced"), QDate(2027, 1, 1)).error.startsWith(QStringLiteral("Стойностите")));
        // Applied again it has nothing left to write.
        QCOMPARE(s.preview(data).pending(), 0);
    }

    void emptyParams()
    {
        const QByteArray data = bytes(header());
        const LegalPackage package = service().preview(data);
        QCOMPARE(package.error, QString());
        QCOMPARE(package.pending(), 0);
        const IdResult r = service().apply(data);
        QVERIFY(r.ok());
        // ok() must not depend on a non-zero id, since a package without values is still applied
        // and recorded.
        QCOMPARE(r.id, 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT note FROM legal_packages WHERE version = '2027.1'")).toString(),
                 QStringLiteral("Проба."));
        QCOMPARE(lastAudit(), QStringLiteral("Приложен пакет със законови параметри 2027.1: 0 стойности | chief | legal_param"));
        // Without a note and without params at all.
        QJsonObject bare = header();
        bare.remove(QStringLiteral("note"));
        bare.remove(QStringLiteral("params"));
        bare.insert(QStringLiteral("version"), QStringLiteral("2027.2"));
        QVERIFY(service().apply(bytes(bare)).ok());
        // QString comparison treats null and empty as equal, so this accepts a missing note stored
        // either way.
        QCOMPARE(db->scalar(QStringLiteral("SELECT note FROM legal_packages WHERE version = '2027.2'")).toString(), QString());
    }

    void broken_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");
        const QString notPackage = QStringLiteral("Файлът не е пакет със законови параметри на Brinmark.");
        const QString noVersion = QStringLiteral("Пакетът няма версия или дата на издаване.");
        const QString badRow = QStringLiteral("Пакетът съдържа невалиден ред за %1.");
        const QJsonObject good = header({row("vat.rate.reduced", "2027-01-01", "10")});

        QTest::newRow("empty bytes") << QByteArray() << notPackage;
        QTest::newRow("not JSON") << QByteArray("format: bmk-legal-params") << notPackage;
        // Sixty bytes end inside the object, before its closing brace, so the parser rejects the
        // text as a whole.
        QTest::newRow("cut short") << bytes(good).left(60) << notPackage;
        QTest::newRow("array") << QJsonDocument(QJsonArray{good}).toJson() << notPackage;
        // The same object is altered step by step through the next cases, and reset from good
        // before each new group.
        QJsonObject o = good;
        o.insert(QStringLiteral("format"), QStringLiteral("bmk-exchange"));
        QTest::newRow("other format") << bytes(o) << notPackage;
        o.insert(QStringLiteral("format"), 1);
        QTest::newRow("format not a string") << bytes(o) << notPackage;
        o.remove(QStringLiteral("format"));
        QTest::newRow("no format") << bytes(o) << notPackage;

        o = good;
        o.remove(QStringLiteral("version"));
        QTest::newRow("no version") << bytes(o) << noVersion;
        o.insert(QStringLiteral("version"), QString());
        QTest::newRow("empty version") << bytes(o) << noVersion;
        o.insert(QStringLiteral("version"), 2027);
        QTest::newRow("numeric version") << bytes(o) << noVersion;
        o = good;
        o.insert(QStringLiteral("issued_on"), QStringLiteral("22.11.2026"));
        QTest::newRow("issued dotted") << bytes(o) << noVersion;
        o.remove(QStringLiteral("issued_on"));
        QTest::newRow("no issue date") << bytes(o) << noVersion;

        // A valid row accompanies most of the bad ones, sometimes before and sometimes after. The
        // message must name the faulty row, and the valid one must not be applied on its own.
        const QJsonObject first = row("vat.rate.reduced", "2027-01-01", "10");
        QTest::newRow("unknown key") << bytes(header({first, row("foo.bar", "2027-01-01", "1")})) << badRow.arg("foo.bar");
        QTest::newRow("impossible date") << bytes(header({first, row("vat.rate.standard", "2026-02-30", "20")}))
                                         << badRow.arg("vat.rate.standard");
        QTest::newRow("percent 120") << bytes(header({row("vat.rate.standard", "2027-01-01", "120"), first}))
                                     << badRow.arg("vat.rate.standard");
        QTest::newRow("number not string") << bytes(header({first, row("vat.rate.standard", "2027-01-01", 20)}))
                                           << badRow.arg("vat.rate.standard");
        QTest::newRow("amount three decimals")
            << bytes(header({first, row("cash.payment_limit", "2027-01-01", "5112.925")})) << badRow.arg("cash.payment_limit");
        QTest::newRow("day 32") << bytes(header({first, row("calendar.vat_day", "2027-01-01", "32")}))
                                << badRow.arg("calendar.vat_day");
        QTest::newRow("bad monthday") << bytes(header({first, row("calendar.corporate_return", "2027-01-01", "02-30")}))
                                      << badRow.arg("calendar.corporate_return");
        // A row that is no object has no key to report, so the place for the key in the message
        // stays empty.
        QTest::newRow("row not an object") << bytes(header({first, QJsonValue(QStringLiteral("vat.rate.standard"))}))
                                           << badRow.arg(QString());
        // The two conflicting rows are not neighbours: 10 comes first and 11 third, with another
        // key between them, so comparing adjacent rows would not be enough.
        QTest::newRow("one value twice, differently")
            << bytes(header({first, row("vat.rate.standard", "2027-01-01", "20"), row("vat.rate.reduced", "2027-01-01", "11")}))
            << QStringLiteral("Пакетът съдържа две различни стойности за vat.rate.reduced от 01.01.2027.");
    }

    void oneValueTwiceAlike()
    {
        // The same value written twice is harmless: applied once, then seen as applied.
        const QByteArray data = bytes(header({row("vat.rate.reduced", "2027-01-01", "10"),
                                              row("vat.rate.reduced", "2027-01-01", "10,00")}));
        const IdResult r = service().apply(data);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(service().preview(data).pending(), 0);
    }
    // Runs once for each row of broken_data, which Qt Test pairs with it by name. Preview and
    // apply must report the identical error.
    void broken()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        const LegalPackage package = service().preview(data);
        QCOMPARE(package.error, error);
        QVERIFY(package.rows.isEmpty());
        QCOMPARE(package.pending(), 0);
        // Taken after the preview, so the comparison covers apply() alone.
        const QString before = snapshot();
        const IdResult r = service().apply(data);
        QCOMPARE(r.error, error);
        QCOMPARE(r.id, 0);
        QCOMPARE(snapshot(), before);
        // A refused package must leave depth at 0, as it was before, or later work on the same
        // connection would start from the wrong level.
        QCOMPARE(db->depth, 0);
    }

    void applyNeedsRight()
    {
        const QByteArray data = bytes(header({row("vat.rate.reduced", "2027-01-01", "10")}));
        const QString before = snapshot();
        const IdResult r = service(QStringLiteral("bob")).apply(data);
        QCOMPARE(r.error, QStringLiteral("Нямате право за това действие: Администрация · настройки и политика за вход "
                                         "(роля Оперативен счетоводител)."));
        // The snapshot counts audit entries too, so a refused attempt leaves no trace in the log
        // either.
        QCOMPARE(snapshot(), before);
        // The preview only reads and needs no right.
        QCOMPARE(service(QStringLiteral("bob")).preview(data).pending(), 1);
    }

    void failedStatementWritesNothing()
    {
        // The trigger makes the insert of the package record fail while the values themselves are
        // valid. Values and record must stand or fall together, whichever is written first.
        db->exec(QStringLiteral("CREATE TRIGGER refuse_packages BEFORE INSERT ON legal_packages "
                                "BEGIN SELECT RAISE(ABORT, 'Отказано от базата.'); END"));
        const QByteArray data = bytes(header({row("vat.rate.reduced", "2027-01-01", "10"),
                                              row("vat.rate.reduced", "2020-07-01", "9.5")}));
        // One row is new and the other changes the seeded 9 to 9.5, so both kinds of write are at
        // stake when the statement fails.
        QCOMPARE(service().preview(data).pending(), 2);
        const QString before = snapshot();
        const IdResult r = service().apply(data);
        // The text raised by the trigger reaches the caller unchanged as the error.
        QCOMPARE(r.error, QStringLiteral("Отказано от базата."));
        QCOMPARE(r.id, 0);
        QCOMPARE(snapshot(), before);
        QCOMPARE(db->depth, 0);
    }

    void reapplyKeepsFirstIssueAndNote()
    {
        QVERIFY(service().apply(bytes(header())).ok());
        // Same version as the package just applied, with a different issue date and note. The
        // record keeps the first date and note but takes the hash of the latest bytes.
        QJsonObject again = header();
        again.insert(QStringLiteral("issued_on"), QStringLiteral("2027-02-01"));
        again.insert(QStringLiteral("note"), QStringLiteral("Друго."));
        const QByteArray data = bytes(again);
        QVERIFY(service().apply(data).ok());
        QSqlQuery q = db->exec(QStringLiteral("SELECT issued_on, note, sha256 FROM legal_packages"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2026-12-15"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Проба."));
        QCOMPARE(q.value(2).toString(), service().preview(data).sha256);
        QVERIFY(!q.next());
    }
};

} // namespace

// The class is declared in a .cpp file, so its generated meta-object code has to be included
// below; without it the Q_OBJECT members would be undefined at link time.
BRINMARK_TEST(TestLegalPackages)
#include "tst_legal_packages.moc"
