/*
 * Exercises AnalyticsService against an in-memory database: the dimensions and their values, which
 * features an account keeps or requires, copying header analytics to entry lines, and reporting
 * what a document still lacks. Company supplies the database and short helpers, while line and
 * document build the entries handed to apply and missing. State passes between calls through the
 * database, and tests read it back through the service or by direct SQL. Changes are also judged
 * by their audit trail, so a test notes the number of audit rows after its setup and compares it
 * after the call. Expected messages are matched word for word.
 */
#include "BrinmarkTest.h"
#include "data/AuditCapture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/ledger/AnalyticsService.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;

namespace {

// Equals the full_name of the chief accountant inserted by Company, not the login. It is the user
// a service gets when a test names none.
const QString chief = QStringLiteral("Главна");

// A small set of books with two users, eight accounts and one partner. The test slots that need
// data construct their own Company, so dimensions, values and audit rows from one test or data row
// cannot reach another.
class Company {
public:
    Company() : db(Database::openInMemory())
    {
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', 'chief_accountant'), "
                                "('aud', 'Одитор', 'auditor')"));
        // Two accounts are special on purpose: 6 is a group and 499 is inactive.
        // setAccountFeatures refuses the first and accepts the second.
        db->exec(QStringLiteral("INSERT INTO accounts (code, name, kind, active) VALUES ('6', 'Разходи', 'group', 1), "
                                "('602', 'Външни услуги', 'expense', 1), ('411', 'Клиенти', 'active', 1), "
                                "('401', 'Доставчици', 'passive', 1), ('304', 'Стоки', 'active', 1), "
                                "('503', 'Банка', 'active', 1), ('499', 'Стара', 'passive', 0), "
                                "('421', 'Персонал', 'passive', 1)"));
        db->exec(QStringLiteral("INSERT INTO partners (id, name) VALUES (1, 'Алфа')"));
        audit::takePending(*db, 20);
    }

    // Makes a new service for each call, bound to the same database. A result seen through a later
    // call has therefore been stored and not just remembered by an object.
    AnalyticsService service(const QString &user = chief) const { return AnalyticsService(*db, user); }
    qint64 audits() const { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong(); }
    QString lastAudit() const
    {
        // COALESCE is needed because joining NULL with || gives NULL in SQL. An account change has
        // no entity id and would otherwise come back as an empty string instead of text ending in
        // "|-".
        return db->scalar(QStringLiteral("SELECT action || '|' || entity || '|' || COALESCE(entity_id, '-') "
                                         "FROM audit_log ORDER BY id DESC LIMIT 1"))
            .toString();
    }
    // Joins the feature keys in the order the service lists them and marks a required one with
    // "!". Thus "item!,partner" means that item is required and partner is optional.
    QString features(const QString &account) const
    {
        QStringList list;
        for (const AccountFeature &f : service().accountFeatures(account))
            list.append(f.feature + (f.required ? QStringLiteral("!") : QString()));
        return list.join(QLatin1Char(','));
    }
    // Writes the row by SQL and so bypasses the service's checks. That allows states the service
    // refuses to create, such as an account that requires an inactive dimension.
    void require(const QString &account, const QString &feature, bool required = true)
    {
        db->exec(QStringLiteral("INSERT OR REPLACE INTO account_features (account_code, feature, required) VALUES (?, ?, ?)"),
                 {account, feature, required ? 1 : 0});
    }
    // Passing id 0 asks for a new dimension. The error text is dropped here, so a refused save
    // shows itself as a returned id of 0.
    qint64 dimension(const QString &code, const QString &name, bool active = true)
    {
        return service().saveDimension(0, code, name, active).id;
    }
    qint64 value(qint64 dimension, const QString &code, const QString &name)
    {
        return service().saveValue(0, dimension, code, name, true).id;
    }

    // Public so that tests can prepare or inspect rows with SQL where the service offers no way to
    // do it.
    std::unique_ptr<Database> db;
};

// Amounts are in cents, so the default of 10000 is 100.00.
EntryLine line(const QString &debit, const QString &credit, qint64 cents = 10000)
{
    EntryLine l;
    l.debit = debit;
    l.credit = credit;
    l.amount = Money{cents};
    return l;
}

Document document(const QList<EntryLine> &lines, qint64 partner = 0, const QString &type = QStringLiteral("МО"))
{
    Document d;
    d.typeCode = type;
    d.partnerId = partner;
    d.lines = lines;
    return d;
}

// The first placeholder takes the account code and the second the missing thing: a plain word for
// a fixed feature, the name in „ “ quotes for a dimension.
const QString sentence = QStringLiteral("Сметка %1 изисква %2 във всяка статия. Попълнете го в „Аналитичност“ на документа.");

} // namespace

class TestAnalytics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void featureKeys()
    {
        Company c;
        QCOMPARE(AnalyticsService::fixedFeatures(),
                 QStringList({"partner", "quantity", "currency", "item", "employee"}));
        // B is created before A so that the expected list can tell creation order from order by
        // code. The inactive C must not appear in it.
        const qint64 b = c.dimension(QStringLiteral("B"), QStringLiteral("Проект"));
        const qint64 a = c.dimension(QStringLiteral("A"), QStringLiteral("Център"));
        c.dimension(QStringLiteral("C"), QStringLiteral("Стар"), false);
        QCOMPARE(c.service().allFeatures(),
                 QStringList({"partner", "quantity", "currency", "item", "employee", QStringLiteral("dim:%1").arg(b),
                              QStringLiteral("dim:%1").arg(a)}));
        QCOMPARE(c.service().featureName(QStringLiteral("partner")), QStringLiteral("Контрагент"));
        QCOMPARE(c.service().featureName(QStringLiteral("currency")), QStringLiteral("Валута"));
        QCOMPARE(c.service().featureName(QStringLiteral("dim:%1").arg(a)), QStringLiteral("Център"));
        // A well-formed key whose dimension does not exist gives an empty name. A key that cannot
        // be read as a dimension or a fixed feature, like the two below, comes back unchanged.
        QCOMPARE(c.service().featureName(QStringLiteral("dim:999")), QString());
        QCOMPARE(c.service().featureName(QStringLiteral("dim:x")), QStringLiteral("dim:x"));
        QCOMPARE(c.service().featureName(QStringLiteral("color")), QStringLiteral("color"));
        // The number after the prefix is taken as it stands, sign included. Zero stands for "no
        // dimension", so a prefix without a number and a fixed feature give the same answer.
        QCOMPARE(AnalyticsService::dimensionOf(QStringLiteral("dim:-3")), qint64(-3));
        QCOMPARE(AnalyticsService::dimensionOf(QStringLiteral("dim:")), qint64(0));
        QCOMPARE(AnalyticsService::dimensionOf(QStringLiteral("item")), qint64(0));
    }

    void saveDimension_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        // An empty error means the save must succeed; otherwise this is the exact message
        // expected.
        QTest::addColumn<QString>("error");
        const QString codeRule = QStringLiteral("Кодът на признака е до 12 знака без интервали.");
        // The code loses its outer spaces, while the name also has inner runs of spaces reduced to
        // one: it is stored as "Разходен център".
        QTest::newRow("trimmed") << "  ЦЕНТЪР " << " Разходен   център " << "";
        // Twelve characters is the longest code accepted; the next row is one over.
        QTest::newRow("twelve characters") << "ABCDEFGHIJKL" << "Х" << "";
        QTest::newRow("thirteen characters") << "ABCDEFGHIJKLM" << "Х" << codeRule;
        QTest::newRow("inner space") << "ЦЕН ТЪР" << "Х" << codeRule;
        // Trimming leaves nothing, and an empty code is reported with the same rule as one that is
        // too long.
        QTest::newRow("empty code") << "   " << "Х" << codeRule;
        QTest::newRow("empty name") << "П" << "  " << "Въведете наименование на признака.";
        QTest::newRow("taken code") << "ПР" << "Друг" << "Вече има признак с код ПР.";
        QTest::newRow("code is case-sensitive") << "пр" << "Друг" << "";
    }
    void saveDimension()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, error);
        Company c;
        c.dimension(QStringLiteral("ПР"), QStringLiteral("Проект"));
        // Counted after the ПР dimension is in place, so that its own audit row does not enter the
        // comparison.
        const qint64 before = c.audits();
        const IdResult r = c.service().saveDimension(0, code, name, true);
        QCOMPARE(r.error, error);
        // A successful save writes one audit row and a refused one writes none.
        QCOMPARE(c.audits(), before + (error.isEmpty() ? 1 : 0));
        if (!error.isEmpty()) {
            QCOMPARE(r.id, qint64(0));
            QCOMPARE(c.service().dimensions(false).size(), 1);
            return;
        }
        QVERIFY(r.id > 0);
        const QList<Dimension> dims = c.service().dimensions(false);
        QCOMPARE(dims.size(), 2);
        // The new dimension is second in the list because ПР was created before it.
        QCOMPARE(dims[1].code, code.trimmed());
        QCOMPARE(dims[1].name, name.simplified());
        QCOMPARE(c.lastAudit(), QStringLiteral("Добавен аналитичен признак „%1“|dimension|%2").arg(name.simplified()).arg(r.id));
    }

    void dimensionsListAndChange()
    {
        Company c;
        const qint64 first = c.dimension(QStringLiteral("B"), QStringLiteral("Проект"));
        const qint64 second = c.dimension(QStringLiteral("A"), QStringLiteral("Център"));
        // New dimensions get sort numbers in steps of ten, so the second one gets 20. The list
        // follows these numbers, which is why B stays ahead of A further down.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT sort FROM dimensions WHERE id = ?"), {first}).toInt(), 10);
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT sort FROM dimensions WHERE id = ?"), {second}).toInt(), 20);
        c.value(first, QStringLiteral("1"), QStringLiteral("Едно"));
        c.value(first, QStringLiteral("2"), QStringLiteral("Две"));

        // A nonzero id changes the existing row and returns the same id. The last argument also
        // makes the dimension inactive, which the final list checks rely on.
        const IdResult changed = c.service().saveDimension(second, QStringLiteral("A2"), QStringLiteral("Център 2"), false);
        QCOMPARE(changed.error, QString());
        QCOMPARE(changed.id, second);
        QCOMPARE(c.lastAudit(), QStringLiteral("Променен аналитичен признак „Център 2“|dimension|%1").arg(second));
        // Its own code is no conflict.
        QCOMPARE(c.service().saveDimension(second, QStringLiteral("A2"), QStringLiteral("Център 2"), false).error, QString());
        // The check for a taken code covers changes as well as additions, but looks at other
        // dimensions only: A2 was accepted just above, B belongs to the first one.
        QCOMPARE(c.service().saveDimension(second, QStringLiteral("B"), QStringLiteral("Център 2"), false).error,
                 QStringLiteral("Вече има признак с код B."));

        const QList<Dimension> all = c.service().dimensions(false);
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].id, first);
        QCOMPARE(all[0].valueCount, 2);
        QCOMPARE(all[1].active, false);
        QCOMPARE(all[1].valueCount, 0);
        // The argument true leaves out inactive dimensions, so just the first remains.
        QCOMPARE(c.service().dimensions(true).size(), 1);
    }

    void saveValue_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dimensionExists");
        QTest::addColumn<QString>("error");
        // Unlike a dimension code, a value code may contain a space. The outer spaces are removed
        // and the double space in the name becomes one.
        QTest::newRow("twenty with a space") << "  АБВГДЕЖЗИЙ КЛМНОПРС " << "Обект  едно" << true << "";
        // Ten letters up to Й and eleven after it make 21, one above the limit.
        QTest::newRow("twenty-one") << "АБВГДЕЖЗИЙКЛМНОПРСТУФ" << "Х" << true << "Кодът на стойността е до 20 знака.";
        QTest::newRow("empty code") << " " << "Х" << true << "Кодът на стойността е до 20 знака.";
        QTest::newRow("empty name") << "7" << " " << true << "Въведете наименование.";
        // The code 01 is taken by the value that the test adds to the same dimension beforehand.
        QTest::newRow("taken") << "01" << "Х" << true << "Вече има стойност с код 01.";
        QTest::newRow("no dimension") << "7" << "Х" << false << "Няма такъв аналитичен признак.";
    }
    void saveValue()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(bool, dimensionExists);
        QFETCH(QString, error);
        Company c;
        const qint64 dim = c.dimension(QStringLiteral("ОБ"), QStringLiteral("Обект"));
        const qint64 other = c.dimension(QStringLiteral("ПР"), QStringLiteral("Проект"));
        c.value(dim, QStringLiteral("01"), QStringLiteral("Първи"));
        c.value(other, QStringLiteral("7"), QStringLiteral("Седми")); // the same code in another dimension is no conflict
        const qint64 before = c.audits();
        // The id 999 belongs to no dimension, since the database is new and the test has created
        // just two.
        const IdResult r = c.service().saveValue(0, dimensionExists ? dim : 999, code, name, true);
        QCOMPARE(r.error, error);
        QCOMPARE(c.audits(), before + (error.isEmpty() ? 1 : 0));
        if (!error.isEmpty()) {
            QCOMPARE(r.id, qint64(0));
            // After a refusal the dimension still holds its one value, 01.
            QCOMPARE(c.service().values(dim, false).size(), 1);
            return;
        }
        const QList<DimensionValue> values = c.service().values(dim, false);
        QCOMPARE(values.size(), 2);
        QCOMPARE(values[1].code, code.simplified());
        QCOMPARE(values[1].name, name.simplified());
        // The audit text names both the value and its dimension. It can be spelled out here
        // because just one data row expects success and gets this far.
        QCOMPARE(c.lastAudit(), QStringLiteral("Добавена стойност „Обект едно“ на признак „Обект“|dimension_value|%1").arg(r.id));
    }

    void valueChangeStaysInItsDimension()
    {
        Company c;
        const qint64 dim = c.dimension(QStringLiteral("ОБ"), QStringLiteral("Обект"));
        const qint64 other = c.dimension(QStringLiteral("ПР"), QStringLiteral("Проект"));
        const qint64 v = c.value(dim, QStringLiteral("01"), QStringLiteral("Първи"));
        c.value(dim, QStringLiteral("02"), QStringLiteral("Втори"));
        // The code 02 belongs to a sibling value, so the change is refused even though the row
        // being changed already exists.
        QCOMPARE(c.service().saveValue(v, dim, QStringLiteral("02"), QStringLiteral("Х"), true).error,
                 QStringLiteral("Вече има стойност с код 02."));
        // Keeping its own code 01 is no conflict, so the new name and the inactive state are
        // stored under the same id.
        const IdResult r = c.service().saveValue(v, dim, QStringLiteral("01"), QStringLiteral("Първи обект"), false);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.id, v);
        QCOMPARE(c.lastAudit(), QStringLiteral("Променена стойност „Първи обект“ на признак „Обект“|dimension_value|%1").arg(v));
        // Value 02 is still active and is the one left in this list, while the full list below
        // starts with the now inactive 01.
        QCOMPARE(c.service().values(dim, true).size(), 1);
        QCOMPARE(c.service().values(dim, false).first().active, false);
        // Naming another dimension changes nothing: a value never moves.
        c.service().saveValue(v, other, QStringLiteral("99"), QStringLiteral("Преместен"), true);
        // Reads the dimension and the code in one string, so the check fails if either of them
        // changed. With dimension id 1 the expected text is "1/01".
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT dimension_id || '/' || code FROM dimension_values WHERE id = ?"), {v})
                     .toString(),
                 QStringLiteral("%1/01").arg(dim));
    }

    void removeValue()
    {
        Company c;
        const qint64 dim = c.dimension(QStringLiteral("ОБ"), QStringLiteral("Обект"));
        const qint64 used = c.value(dim, QStringLiteral("01"), QStringLiteral("Първи"));
        const qint64 spare = c.value(dim, QStringLiteral("02"), QStringLiteral("Втори"));
        // The rows are inserted in the order they refer to each other: document, entry of that
        // document, then the dimension value on that entry. No status is given, so the first
        // removal is tried before the document is posted.
        c.db->exec(QStringLiteral("INSERT INTO documents (id, type_code, kind, doc_date) VALUES (1, 'МО', 'order', '2026-01-10')"));
        c.db->exec(QStringLiteral("INSERT INTO entries (id, document_id, line_no, debit_code, credit_code, amount_cents) "
                                  "VALUES (1, 1, 1, '602', '401', 100)"));
        c.db->exec(QStringLiteral("INSERT INTO entry_dims (entry_id, dimension_id, value_id) VALUES (1, ?, ?)"), {dim, used});
        const qint64 before = c.audits();
        QCOMPARE(c.service().removeValue(used).error, QStringLiteral("Стойността е използвана в статии. Направете я неактивна."));
        // Posted or not, the line keeps it.
        c.db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = '1' WHERE id = 1"));
        QCOMPARE(c.service().removeValue(used).error, QStringLiteral("Стойността е използвана в статии. Направете я неактивна."));
        // Neither refused removal may leave an audit row behind.
        QCOMPARE(c.audits(), before);
        const IdResult r = c.service().removeValue(spare);
        QCOMPARE(r.error, QString());
        // A successful removal returns id 0 just as a refusal does, so a caller has to look at the
        // error to tell them apart.
        QCOMPARE(r.id, qint64(0));
        QCOMPARE(c.lastAudit(), QStringLiteral("Изтрита стойност „Втори“ на аналитичен признак|dimension_value|%1").arg(spare));
        QCOMPARE(c.service().values(dim, false).size(), 1);
    }

    void rightsAreChecked()
    {
        Company c;
        const qint64 dim = c.dimension(QStringLiteral("ОБ"), QStringLiteral("Обект"));
        const qint64 v = c.value(dim, QStringLiteral("01"), QStringLiteral("Първи"));
        const AnalyticsService auditor = c.service(QStringLiteral("aud"));
        const qint64 before = c.audits();
        // The four calls run while the list is being built, in this order. The first result is
        // used again below, so saveDimension has to stay at index 0.
        const QList<IdResult> results = {
            auditor.saveDimension(0, QStringLiteral("НОВ"), QStringLiteral("Нов"), true),
            auditor.saveValue(0, dim, QStringLiteral("02"), QStringLiteral("Втори"), true),
            auditor.removeValue(v),
            auditor.setAccountFeatures(QStringLiteral("602"), {{QStringLiteral("partner"), 2}}),
        };
        for (const IdResult &r : results) {
            QVERIFY(!r.error.isEmpty());
            QCOMPARE(r.id, qint64(0));
        }
        // An empty code and name would normally bring their own messages. Getting the same error
        // as for valid input shows that rights are checked before the input is.
        QCOMPARE(results[0].error, c.service(QStringLiteral("aud")).saveDimension(0, {}, {}, true).error);
        QCOMPARE(c.audits(), before);
        // The counts go back to the setup: one dimension, one value and no features on 602, so
        // none of the refused calls stored anything.
        QCOMPARE(c.service().dimensions(false).size(), 1);
        QCOMPARE(c.service().values(dim, false).size(), 1);
        QCOMPARE(c.features(QStringLiteral("602")), QString());
    }

    void setAccountFeatures()
    {
        Company c;
        const qint64 dim = c.dimension(QStringLiteral("ОБ"), QStringLiteral("Обект"));
        const qint64 old = c.dimension(QStringLiteral("СТ"), QStringLiteral("Стар"), false);
        const QString dimKey = QStringLiteral("dim:%1").arg(dim);
        const QString oldKey = QStringLiteral("dim:%1").arg(old);
        // Has to be written by SQL, because setAccountFeatures refuses the key of an inactive
        // dimension, as shown near the end of this test.
        c.require(QStringLiteral("602"), oldKey);

        qint64 before = c.audits();
        // The map gives a mode per key: 2 is required, 1 is kept but optional, 0 is not kept. It
        // need not be complete; the inactive dimension is not named here and stays required.
        QCOMPARE(c.service().setAccountFeatures(QStringLiteral("602"), {{QStringLiteral("partner"), 2},
                                                                         {QStringLiteral("quantity"), 1},
                                                                         {dimKey, 2}})
                     .error,
                 QString());
        QCOMPARE(c.features(QStringLiteral("602")), QStringLiteral("%1!,%2!,partner!,quantity").arg(dimKey, oldKey));
        // Three features were added in one call, yet it is one change of the account and gives one
        // audit row.
        QCOMPARE(c.audits(), before + 1);
        QCOMPARE(c.lastAudit(), QStringLiteral("Променени аналитични признаци на сметка 602|account|-"));
        QCOMPARE(c.service().featuresOf(QStringLiteral("602")).size(), 4);

        // The same modes again change nothing and write nothing.
        before = c.audits();
        // The item mode of 0 is no change either, since 602 does not keep that feature. Leaving
        // out the dimension key does not remove it.
        QCOMPARE(c.service().setAccountFeatures(QStringLiteral("602"), {{QStringLiteral("partner"), 2},
                                                                         {QStringLiteral("quantity"), 1},
                                                                         {QStringLiteral("item"), 0}})
                     .error,
                 QString());
        QCOMPARE(c.audits(), before);

        // Mode 1 drops the requirement, mode 0 the feature.
        QCOMPARE(c.service().setAccountFeatures(QStringLiteral("602"), {{QStringLiteral("partner"), 1}, {dimKey, 0}}).error,
                 QString());
        // The partner has lost its "!", the active dimension is gone, and the two features the map
        // did not name are as before.
        QCOMPARE(c.features(QStringLiteral("602")), QStringLiteral("%1!,partner,quantity").arg(oldKey));

        // An unknown key or an inactive dimension refuses the whole map.
        before = c.audits();
        // The employee key is valid but must not be stored, because the unknown one beside it
        // makes the whole call fail.
        QCOMPARE(c.service().setAccountFeatures(QStringLiteral("602"), {{QStringLiteral("employee"), 2},
                                                                         {QStringLiteral("zzz"), 1}})
                     .error,
                 QStringLiteral("Непознат аналитичен признак."));
        // Even mode 0, which would remove the feature, is refused when the dimension is inactive.
        QCOMPARE(c.service().setAccountFeatures(QStringLiteral("602"), {{QStringLiteral("employee"), 2}, {oldKey, 0}}).error,
                 QStringLiteral("Непознат аналитичен признак."));
        QCOMPARE(c.features(QStringLiteral("602")), QStringLiteral("%1!,partner,quantity").arg(oldKey));
        QCOMPARE(c.audits(), before);

        // The same message serves the group account 6 and the code 999, which does not exist.
        const QString groupRule = QStringLiteral("Аналитични признаци се задават на сметка, по която се осчетоводява.");
        QCOMPARE(c.service().setAccountFeatures(QStringLiteral("6"), {{QStringLiteral("partner"), 1}}).error, groupRule);
        QCOMPARE(c.service().setAccountFeatures(QStringLiteral("999"), {{QStringLiteral("partner"), 1}}).error, groupRule);
        // Being inactive does not stop an account from getting features; being a group does.
        QCOMPARE(c.service().setAccountFeatures(QStringLiteral("499"), {{QStringLiteral("partner"), 1}}).error, QString());
        QCOMPARE(c.features(QStringLiteral("499")), QStringLiteral("partner"));
    }

    void seedFromDescription_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("features");
        // The account already keeps item as required.
        QTest::newRow("partners") << "по контрагенти" << "item!,partner";
        QTest::newRow("employees") << "по служители" << "employee,item!";
        // One description can add several features. The item row already exists as required and
        // stays so, while quantity is added as optional.
        QTest::newRow("goods") << "по стоки, количествено" << "item!,quantity";
        // The phrase is matched letter for letter: a capital or, in the next row, a second space
        // prevents it, and nothing is added.
        QTest::newRow("other case") << "По контрагенти" << "item!";
        QTest::newRow("extra space") << "по  контрагенти" << "item!";
        QTest::newRow("empty") << "" << "item!";
    }
    void seedFromDescription()
    {
        QFETCH(QString, text);
        QFETCH(QString, features);
        Company c;
        c.require(QStringLiteral("304"), QStringLiteral("item"));
        // Clears anything else recorded for account 304, so that the expected list depends on the
        // seeding alone.
        c.db->exec(QStringLiteral("DELETE FROM account_features WHERE account_code = '304' AND feature <> 'item'"));
        const qint64 before = c.audits();
        AnalyticsService::seedFromDescription(*c.db, QStringLiteral("304"), text);
        // Seeding writes no audit row, unlike setAccountFeatures.
        QCOMPARE(c.audits(), before);
        QCOMPARE(c.features(QStringLiteral("304")), features);
    }

    void applyHeader()
    {
        Company c;
        const qint64 dim = c.dimension(QStringLiteral("ОБ"), QStringLiteral("Обект"));
        const qint64 other = c.dimension(QStringLiteral("ПР"), QStringLiteral("Проект"));
        const qint64 v = c.value(dim, QStringLiteral("01"), QStringLiteral("Първи"));
        const qint64 w = c.value(dim, QStringLiteral("02"), QStringLiteral("Втори"));
        const qint64 p = c.value(other, QStringLiteral("P"), QStringLiteral("Проект П"));
        // The features are set as optional on purpose: for apply it is enough that an account
        // keeps a feature.
        c.require(QStringLiteral("304"), QStringLiteral("quantity"), false);
        c.require(QStringLiteral("304"), QStringLiteral("item"), false);
        c.require(QStringLiteral("503"), QStringLiteral("currency"), false);
        c.require(QStringLiteral("421"), QStringLiteral("employee"), false);
        c.require(QStringLiteral("602"), QStringLiteral("dim:%1").arg(dim), false);

        EntryLine header;
        header.quantity = Decimal{2500000};
        header.unit = QStringLiteral("кг");
        header.currency = QStringLiteral("USD");
        // The rate has six decimal digits, so 1100000 is 1.1.
        header.fxRate = Decimal{1100000};
        // Deliberately not the converted amount: 100.00 at 1.1 would be 110.00. The value 55.55
        // shows whether the amount was copied or calculated.
        header.fxAmount = Money{5555};
        header.itemId = 7;
        header.employeeId = 3;
        header.dims = {{dim, v}, {other, p}};

        // One line: the amount in currency is the header's.
        QList<EntryLine> one = {line(QStringLiteral("304"), QStringLiteral("503"), 10000)};
        c.service().apply(one, header);
        QCOMPARE(one[0].quantity.value, qint64(2500000));
        QCOMPARE(one[0].unit, QStringLiteral("кг"));
        QCOMPARE(one[0].itemId, qint64(7));
        QCOMPARE(one[0].currency, QStringLiteral("USD"));
        QCOMPARE(one[0].fxRate.value, qint64(1100000));
        QCOMPARE(one[0].fxAmount.cents, qint64(5555));
        // Neither 304 nor 503 keeps an employee or a dimension, so those parts of the header must
        // not reach the line.
        QCOMPARE(one[0].employeeId, qint64(0));
        QVERIFY(one[0].dims.empty());

        // Two lines: each converts its own amount.
        EntryLine kept = line(QStringLiteral("602"), QStringLiteral("421"), 333);
        // Gives this line an employee and a dimension value that differ from the header's, to show
        // that they are not overwritten.
        kept.employeeId = 9;
        kept.dims = {{dim, w}};
        QList<EntryLine> two = {line(QStringLiteral("503"), QStringLiteral("411"), 10001), kept,
                                line(QStringLiteral("411"), QStringLiteral("401"))};
        c.service().apply(two, header);
        // 10001 cents at 1.1 are 11001.1, stored as 11001 cents. The header's 5555 would be wrong
        // for a document with several lines.
        QCOMPARE(two[0].fxAmount.cents, qint64(11001));
        QCOMPARE(two[0].currency, QStringLiteral("USD"));
        QCOMPARE(two[0].quantity.value, qint64(0));
        QCOMPARE(two[1].employeeId, qint64(9));
        // The header also carries a value for the other dimension, but account 602 does not keep
        // that one, so the line still has a single value.
        QCOMPARE(two[1].dims.size(), std::size_t(1));
        QCOMPARE(two[1].dims.at(dim), w);
        QCOMPARE(two[1].currency, QString());
        // Neither account keeps anything: the line stays as it was.
        QCOMPARE(two[2].currency, QString());
        QCOMPARE(two[2].itemId, qint64(0));
        QCOMPARE(two[2].partnerId, qint64(0));
        QVERIFY(two[2].dims.empty());

        // A dimension value the line lacks is added; a line's own values stay.
        QList<EntryLine> dims = {line(QStringLiteral("602"), QStringLiteral("401"))};
        c.service().apply(dims, header);
        QCOMPARE(dims[0].dims.size(), std::size_t(1));
        QCOMPARE(dims[0].dims.at(dim), v);

        QList<EntryLine> own = {line(QStringLiteral("304"), QStringLiteral("503"))};
        // Fills in what 304 and 503 could take from the header, with different values throughout,
        // so any overwriting becomes visible.
        own[0].quantity = Decimal{1000000};
        own[0].unit = QStringLiteral("бр");
        own[0].itemId = 5;
        own[0].currency = QStringLiteral("GBP");
        own[0].fxRate = Decimal{900000};
        own[0].fxAmount = Money{9000};
        c.service().apply(own, header);
        QCOMPARE(own[0].quantity.value, qint64(1000000));
        QCOMPARE(own[0].unit, QStringLiteral("бр"));
        QCOMPARE(own[0].itemId, qint64(5));
        QCOMPARE(own[0].currency, QStringLiteral("GBP"));
        // 10000 cents at the line's own rate of 0.9 are 9000; the header's rate would have given
        // 11000.
        QCOMPARE(own[0].fxAmount.cents, qint64(9000));

        // An empty header leaves everything alone.
        QList<EntryLine> untouched = {line(QStringLiteral("304"), QStringLiteral("503"))};
        EntryLine blank;
        blank.partnerId = 1;
        blank.fxAmount = Money{100};
        // The partner does not reach the line, and an amount without a currency code sets no
        // currency.
        c.service().apply(untouched, blank);
        QCOMPARE(untouched[0].partnerId, qint64(0));
        QCOMPARE(untouched[0].currency, QString());
    }

    void missing_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("feature");
        QTest::addColumn<int>("fill"); // what the line carries, see below
        QTest::addColumn<qint64>("documentPartner");
        QTest::addColumn<QString>("type");
        // The word is what the message names as missing, placed into the second placeholder of the
        // expected sentence.
        QTest::addColumn<QString>("word"); // empty: nothing missing
        QTest::newRow("item") << "304" << "item" << 0 << qint64(0) << "МО" << "стока";
        QTest::newRow("item given") << "304" << "item" << 1 << qint64(0) << "МО" << "";
        QTest::newRow("partner") << "411" << "partner" << 0 << qint64(0) << "МО" << "контрагент";
        // A partner on the document counts for its lines; the next row shows that one on the line
        // itself is enough too.
        QTest::newRow("partner of the document") << "411" << "partner" << 0 << qint64(1) << "МО" << "";
        QTest::newRow("partner of the line") << "411" << "partner" << 2 << qint64(0) << "МО" << "";
        QTest::newRow("quantity") << "304" << "quantity" << 0 << qint64(0) << "МО" << "количество";
        QTest::newRow("quantity given") << "304" << "quantity" << 3 << qint64(0) << "МО" << "";
        // A currency code alone does not satisfy the requirement, because the rate is needed as
        // well; the next row adds it.
        QTest::newRow("currency without rate") << "503" << "currency" << 4 << qint64(0) << "МО" << "валута и курс";
        QTest::newRow("currency with rate") << "503" << "currency" << 5 << qint64(0) << "МО" << "";
        QTest::newRow("employee") << "421" << "employee" << 0 << qint64(0) << "МО" << "служител";
        QTest::newRow("employee given") << "421" << "employee" << 6 << qint64(0) << "МО" << "";
        // The line lacks the same item as in the first row, but for the document types СТ and ПС
        // nothing is reported.
        QTest::newRow("storno") << "304" << "item" << 0 << qint64(0) << "СТ" << "";
        QTest::newRow("closing entries") << "304" << "item" << 0 << qint64(0) << "ПС" << "";
        QTest::newRow("not required") << "602" << "item" << 0 << qint64(0) << "МО" << "";
    }
    void missing()
    {
        QFETCH(QString, account);
        QFETCH(QString, feature);
        QFETCH(int, fill);
        QFETCH(qint64, documentPartner);
        QFETCH(QString, type);
        QFETCH(QString, word);
        Company c;
        // Account 602 gets the feature as optional and the others as required, so the last data
        // row shows that a merely kept feature is not demanded.
        c.require(account, feature, account != QLatin1String("602"));
        EntryLine l = line(account, QStringLiteral("401"));
        if (account == QLatin1String("401"))
            l.credit = QStringLiteral("503");
        switch (fill) {
        case 1: l.itemId = 2; break;
        case 2: l.partnerId = 1; break;
        // A negative quantity counts as given, so the check is for a value other than zero and not
        // for a positive one.
        case 3: l.quantity = Decimal{-1}; break;
        case 4: l.currency = QStringLiteral("USD"); break;
        case 5: l.currency = QStringLiteral("USD"); l.fxRate = Decimal{1100000}; break;
        case 6: l.employeeId = 4; break;
        default: break;
        }
        // The line under test comes second, after one whose accounts require nothing, so the check
        // has to go past the first line. The empty user name shows that the check works without a
        // known user.
        const QString text = c.service(QString()).missing(document({line(QStringLiteral("602"), QStringLiteral("499")), l},
                                                                   documentPartner, type));
        QCOMPARE(text, word.isEmpty() ? QString() : sentence.arg(account, word));
    }

    // A line missing a dimension value on its debit account and a partner on
    // its credit account is reported for the debit account.
    void missingDimensionComesFirst()
    {
        Company c;
        const qint64 dim = c.dimension(QStringLiteral("ОБ"), QStringLiteral("Обект"));
        const qint64 v = c.value(dim, QStringLiteral("01"), QStringLiteral("Първи"));
        c.require(QStringLiteral("602"), QStringLiteral("dim:%1").arg(dim));
        c.require(QStringLiteral("401"), QStringLiteral("partner"));
        EntryLine l = line(QStringLiteral("602"), QStringLiteral("401"));
        // Both accounts lack something, but one sentence comes back, and it names the debit
        // account.
        QCOMPARE(c.service().missing(document({l})), sentence.arg(QStringLiteral("602"), QStringLiteral("„Обект“")));
        l.dims = {{dim, v}};
        // With the dimension filled in, the next gap comes to light: the partner required by the
        // credit account.
        QCOMPARE(c.service().missing(document({l})), sentence.arg(QStringLiteral("401"), QStringLiteral("контрагент")));
        // Partner 1 on the document closes the last gap, and the answer is an empty string.
        QCOMPARE(c.service().missing(document({l}, 1)), QString());
        // A value of another dimension does not stand in.
        l.dims = {{dim + 1, v}};
        // The value id is right but stands under another dimension's key, and the requirement is
        // looked up by dimension.
        QCOMPARE(c.service().missing(document({l}, 1)), sentence.arg(QStringLiteral("602"), QStringLiteral("„Обект“")));
        // No required feature at all: nothing is missing.
        c.db->exec(QStringLiteral("UPDATE account_features SET required = 0"));
        // The features are still recorded for both accounts but are now optional, so a bare line
        // passes without a partner or dimension.
        QCOMPARE(c.service().missing(document({line(QStringLiteral("602"), QStringLiteral("401"))})), QString());
    }
};

} // namespace

BRINMARK_TEST(TestAnalytics)
#include "tst_analytics.moc"
