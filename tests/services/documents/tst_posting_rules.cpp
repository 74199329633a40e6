// Posting rules: the accounts proposed for a supplier's invoices and for
// bank movements by their text, and what a rule may hold.
#include "BrinmarkTest.h"
#include "data/AuditCapture.h"
#include "data/Database.h"
#include "services/documents/PostingRuleService.h"

#include <QTest>

#include <memory>

namespace {

using namespace tolmo;

namespace {

// PostingRuleService is given a user's full name, not a login, so this text has to equal the
// full_name that RulesCompany inserts for 'chief'.
const QString rulesChief = QStringLiteral("Главна");

// Leaves id, vatRate and note at their defaults, so saving the result adds a rule. Tests that
// change a rule set the id themselves.
PostingRule makeRule(const QString &kind, const QString &match, const QString &debit, const QString &credit,
                     bool active = true)
{
    PostingRule r;
    r.kind = kind;
    r.match = match;
    r.debit = debit;
    r.credit = credit;
    r.active = active;
    return r;
}

// A company in its own in-memory database. A test function builds a new one for each data row, so
// ids and counts start over and no row sees the rules of another.
class RulesCompany {
public:
    RulesCompany() : db(Database::openInMemory())
    {
        // The role decides what the service permits: the chief accountant may save and remove
        // rules, while the auditor is refused both in rightsAndRemoval.
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', "
                                "'chief_accountant'), ('aud', 'Одитор', 'auditor')"));
        // The accounts cover the cases a rule can meet: 6 and 62 are groups, 499 is inactive, the
        // others are active and postable. Code 699 has to stay absent, because a refusal row
        // relies on it being unknown.
        db->exec(QStringLiteral("INSERT INTO accounts (code, name, kind, active) VALUES ('6', 'Разходи', 'group', 1), "
                                "('62', 'Група', 'group', 1), ('602', 'Външни услуги', 'expense', 1), "
                                "('629', 'Други разходи', 'expense', 1), ('401', 'Доставчици', 'passive', 1), "
                                "('503', 'Банка', 'active', 1), ('499', 'Стара', 'passive', 0)"));
        // Three names that differ by letter case or a trailing space alone. forPartner addresses
        // them by the ids fixed here, to show that the match on the name is exact.
        db->exec(QStringLiteral("INSERT INTO partners (id, name) VALUES (1, 'Енерго АД'), (2, 'енерго ад'), "
                                "(3, 'Енерго АД ')"));
        audit::takePending(*db, 20);
    }

    PostingRuleService service(const QString &user = rulesChief) const { return PostingRuleService(*db, user); }
    // Stops the program on a refusal, since a failed setup would make later checks meaningless.
    // QCOMPARE cannot be used here: it leaves the function without a value, and this one returns
    // an id.
    qint64 add(const PostingRule &rule) const
    {
        const IdResult r = service().save(rule);
        if (!r.ok())
            qFatal("rule refused: %s", qPrintable(r.error));
        return r.id;
    }
    QString lastAudit() const
    {
        // In SQLite, joining NULL with || makes the whole text NULL, so a missing entity_id is
        // replaced by a dash. The highest id is the newest entry.
        return db->scalar(QStringLiteral("SELECT action || '|' || entity || '|' || COALESCE(entity_id, '-') "
                                         "FROM audit_log ORDER BY id DESC LIMIT 1"))
            .toString();
    }
    // Counts inactive rules as well, so it shows whether a row was written and not whether the
    // rule applies.
    qint64 count() const { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM posting_rules")).toLongLong(); }

    std::unique_ptr<Database> db;
};

} // namespace

// Qt Test runs the private slots as tests. A slot with a partner named with _data is run once for
// each row of that partner, and QFETCH reads the columns by name and type.
class TestPostingRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Accepted rows stand among the refused ones to mark where a check ends: a rule with one field
    // changed passes or fails.
    void saveRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("match");
        QTest::addColumn<QString>("debit");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<QString>("error"); // empty: accepted

        QTest::newRow("unknown kind") << "other" << "такс" << "629" << "" << "Изберете вид на правилото.";
        // The kind is compared with its case, so the capitals make it unknown even though the
        // letters are the same.
        QTest::newRow("kind in capitals") << "BANK_TEXT" << "такс" << "629" << "" << "Изберете вид на правилото.";
        QTest::newRow("blank match") << "bank_text" << "   " << "629" << "" << "Въведете условие.";
        QTest::newRow("supplier not a partner") << "partner" << "Няма такъв" << "602" << ""
                                                << "Няма контрагент „Няма такъв“.";
        // The spaces are cut before the partner is looked up: "  Енерго АД " is found as "Енерго
        // АД" and accepted.
        QTest::newRow("supplier trimmed") << "partner" << "  Енерго АД " << "602" << "" << "";
        // The credit is a single space, which counts as empty, so the rule has no account on
        // either side.
        QTest::newRow("no account") << "bank_text" << "такс" << "" << " " << "Въведете поне една сметка.";
        QTest::newRow("debit unknown") << "bank_text" << "такс" << "699" << "" << "Няма активна аналитична сметка 699.";
        QTest::newRow("debit a group") << "bank_text" << "такс" << "62" << "" << "Няма активна аналитична сметка 62.";
        QTest::newRow("credit inactive") << "bank_text" << "такс" << "" << "499"
                                         << "Няма активна аналитична сметка 499.";
        // Both codes are unusable here: 6 is a group and 499 is inactive. The message naming 6
        // fixes the order of the checks.
        QTest::newRow("debit checked before credit") << "partner" << "Енерго АД" << "6" << "499"
                                                     << "Няма активна аналитична сметка 6.";
        // 629 and 503 are both valid accounts, so the refusal comes from filling both sides and
        // not from the codes.
        QTest::newRow("bank rule with both sides") << "bank_text" << "такс" << "629" << "503"
                                                   << "При банково правило едната страна е банковата сметка: "
                                                      "оставете я празна.";
        // A bank rule needs one side, whichever it is. A supplier rule differs: it needs the
        // debit, and the credit is optional.
        QTest::newRow("bank rule with only a credit") << "bank_text" << "лихва" << "" << "629" << "";
        QTest::newRow("supplier rule with only a credit") << "partner" << "Енерго АД" << "" << "401"
                                                          << "За доставчик въведете сметката за разхода или "
                                                             "актива (дебит).";
        QTest::newRow("supplier rule with both sides") << "partner" << "Енерго АД" << "602" << "401" << "";
    }

    void saveRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, match);
        QFETCH(QString, debit);
        QFETCH(QString, credit);
        QFETCH(QString, error);
        RulesCompany c;
        const IdResult r = c.service().save(makeRule(kind, match, debit, credit));
        QCOMPARE(r.error, error);
        // A refusal has to leave the table empty, and an accepted rule has to add exactly one row.
        QCOMPARE(c.count(), error.isEmpty() ? 1 : 0);
        if (!error.isEmpty())
            QCOMPARE(r.id, 0);
    }

    // Saves one rule twice, first as new and then under its id, and reads the columns back to show
    // what is trimmed, cleared or kept.
    void savedValues()
    {
        RulesCompany c;
        PostingRule rule = makeRule(QStringLiteral("partner"), QStringLiteral(" Енерго АД"), QStringLiteral(" 602 "),
                                    QString());
        // The rate is held in scaled units: 20 times the scale is read back below as 20000000
        // micros, so one whole unit is 1000000.
        rule.vatRate = Decimal{20 * Decimal::scale};
        rule.note = QStringLiteral("  ");
        const qint64 id = c.add(rule);
        QCOMPARE(c.lastAudit(), QStringLiteral("Добавено правило за контиране: Доставчикът е  Енерго АД|posting_rule|%1")
                                    .arg(id));
        // An empty credit is stored as NULL and a blank note as an empty text. The note has no
        // COALESCE, so a NULL there would turn the whole result into NULL.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT match || '|' || debit || '|' || COALESCE(credit, 'NULL') || '|' || "
                                             "vat_rate_micros || '|' || note || '|' || active FROM posting_rules "
                                             "WHERE id = ?"),
                              {id})
                     .toString(),
                 QStringLiteral("Енерго АД|602|NULL|20000000||1"));

        // With the id set, the same save changes the stored row instead of adding one.
        rule.id = id;
        rule.vatRate.reset();
        rule.active = false;
        rule.note = QStringLiteral(" Ток ");
        QCOMPARE(c.service().save(rule).id, id);
        QCOMPARE(c.lastAudit(), QStringLiteral("Променено правило за контиране: Доставчикът е  Енерго АД|posting_rule|%1")
                                    .arg(id));
        // Read through the service this time: a rate stored without a value comes back as an empty
        // optional, and a NULL credit as an empty text.
        const std::optional<PostingRule> stored = c.service().rule(id);
        QVERIFY(stored);
        QVERIFY(!stored->vatRate);
        QVERIFY(!stored->active);
        QCOMPARE(stored->note, QStringLiteral("Ток"));
        QCOMPARE(stored->credit, QString());

        // a rule that is gone is not "changed"
        rule.id = id + 50;
        QCOMPARE(c.service().save(rule).error, QStringLiteral("Правилото не съществува."));
        // Still one row: a save with an unknown id does not fall back to adding the rule.
        QCOMPARE(c.count(), 1);
    }

    void rightsAndRemoval()
    {
        RulesCompany c;
        const qint64 id = c.add(makeRule(QStringLiteral("bank_text"), QStringLiteral("такс"), QStringLiteral("629"), {}));
        const QString auditor = QStringLiteral("Одитор");
        QVERIFY(c.service(auditor).save(makeRule(QStringLiteral("bank_text"), QStringLiteral("x"),
                                                 QStringLiteral("629"), {}))
                    .error.startsWith(QStringLiteral("Нямате право за това действие")));
        QVERIFY(!c.service(auditor).remove(id).ok());
        QCOMPARE(c.count(), 1);

        // Tried as the chief accountant, so the refusal is about the missing row and not about
        // rights.
        QCOMPARE(c.service().remove(id + 1).error, QStringLiteral("Правилото не съществува."));
        QVERIFY(c.service().remove(id).ok());
        QCOMPARE(c.count(), 0);
        // remove is given an id alone, so the text for the audit entry has to come from the row
        // before it is lost.
        QCOMPARE(c.lastAudit(),
                 QStringLiteral("Изтрито правило за контиране: Банково движение с текст „такс“|posting_rule|%1").arg(id));
    }

    // Supplier rules come before bank rules, and within a kind the lower id comes first. A bank
    // rule is saved first, so plain id order would fail the check.
    void order()
    {
        RulesCompany c;
        const qint64 b1 = c.add(makeRule(QStringLiteral("bank_text"), QStringLiteral("а"), QStringLiteral("629"), {}));
        const qint64 p1 = c.add(makeRule(QStringLiteral("partner"), QStringLiteral("Енерго АД"), QStringLiteral("602"), {}, false));
        const qint64 b2 = c.add(makeRule(QStringLiteral("bank_text"), QStringLiteral("б"), QStringLiteral("629"), {}, false));
        const qint64 p2 = c.add(makeRule(QStringLiteral("partner"), QStringLiteral("енерго ад"), QStringLiteral("602"), {}));
        QList<qint64> all, active;
        for (const PostingRule &r : c.service().rules(false))
            all << r.id;
        for (const PostingRule &r : c.service().rules(true))
            active << r.id;
        QCOMPARE(all, (QList<qint64>{p1, p2, b1, b2}));
        QCOMPARE(active, (QList<qint64>{p2, b1}));
        // b2 is inactive and still found: looking a rule up by id does not filter on active.
        QVERIFY(c.service().rule(b2));
        QVERIFY(!c.service().rule(b2 + 100));
    }

    void forBankText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("match"); // of the rule found; empty: none

        // The match ignores case for Cyrillic too. SQLite's built-in LIKE folds ASCII letters
        // alone, so a plain LIKE would miss this row.
        QTest::newRow("fragment in capitals") << "ТАКСА ЗА ПРЕВОД" << "такс";
        QTest::newRow("inside a longer word") << "Месечнатакса обслужване" << "такс";
        QTest::newRow("second default rule") << "Комисионна по превод" << "комис";
        // "комис" stands earlier in the text, yet "такс" is found, because the id of the rule
        // decides and not the position of the fragment.
        QTest::newRow("both occur: lower id wins") << "комисионна и такса" << "такс";
        QTest::newRow("inactive rule never found") << "лихва за м. март" << "";
        QTest::newRow("nothing fits") << "Плащане по фактура 12" << "";
        QTest::newRow("empty text") << "" << "";
    }

    void forBankText()
    {
        QFETCH(QString, text);
        QFETCH(QString, match);
        RulesCompany c;
        // Has to run before the rule below is added: insertDefaults adds nothing once a bank rule
        // exists, even an inactive one.
        PostingRuleService::insertDefaults(*c.db);
        c.add(makeRule(QStringLiteral("bank_text"), QStringLiteral("лихва"), QString(), QStringLiteral("629"), false));
        const std::optional<PostingRule> found = c.service().forBankText(text);
        QCOMPARE(found ? found->match : QString(), match);
        if (found) {
            QCOMPARE(found->debit, QStringLiteral("629"));
            QCOMPARE(found->credit, QString());
        }
    }

    void forPartner()
    {
        RulesCompany c;
        QVERIFY(!c.service().forPartner(1));
        const qint64 exact = c.add(makeRule(QStringLiteral("partner"), QStringLiteral("Енерго АД"), QStringLiteral("602"), {}));
        c.add(makeRule(QStringLiteral("partner"), QStringLiteral("Енерго АД"), QStringLiteral("629"), {}));
        QCOMPARE(c.service().forPartner(1)->id, exact);       // the lower id of two for one name
        QVERIFY(!c.service().forPartner(2));                  // differs in case
        QVERIFY(!c.service().forPartner(3));                  // an extra space
        QVERIFY(!c.service().forPartner(99));                 // no such partner
        // a bank rule whose text is the name is not a supplier rule
        c.add(makeRule(QStringLiteral("bank_text"), QStringLiteral("енерго ад"), QStringLiteral("629"), {}));
        QVERIFY(!c.service().forPartner(2));

        // With the lower of the two rules switched off, the search goes on to the next active rule
        // for the same name, whose debit is 629.
        PostingRule off = *c.service().rule(exact);
        off.active = false;
        QVERIFY(c.service().save(off).ok());
        QCOMPARE(c.service().forPartner(1)->debit, QStringLiteral("629"));
    }

    void insertDefaults_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("rules");

        QTest::newRow("active postable 629") << "" << 2;
        QTest::newRow("629 inactive") << "UPDATE accounts SET active = 0 WHERE code = '629'" << 0;
        QTest::newRow("629 a group") << "UPDATE accounts SET kind = 'group' WHERE code = '629'" << 0;
        QTest::newRow("no 629") << "DELETE FROM accounts WHERE code = '629'" << 0;
        // The one row counted is the rule from the setup itself: an existing bank rule, active or
        // not, keeps both defaults out.
        QTest::newRow("a bank rule exists, even inactive")
            << "INSERT INTO posting_rules (kind, match, debit, active) VALUES ('bank_text', 'x', '602', 0)" << 1;
    }

    void insertDefaults()
    {
        QFETCH(QString, setup);
        QFETCH(int, rules);
        RulesCompany c;
        if (!setup.isEmpty())
            c.db->exec(setup);
        PostingRuleService::insertDefaults(*c.db);
        QCOMPARE(c.count(), rules);
        if (rules == 2) {
            QCOMPARE(c.db->scalar(QStringLiteral("SELECT group_concat(match || '/' || debit || '/' || "
                                                 "COALESCE(credit, '-') || '/' || note, ';') FROM posting_rules"))
                         .toString(),
                     QStringLiteral("такс/629/-/Банкови такси;комис/629/-/Банкови комисиони"));
            // A second call adds nothing, because the defaults from the first are now bank rules
            // that exist.
            PostingRuleService::insertDefaults(*c.db);
            QCOMPARE(c.count(), 2);
        }
    }
};

} // namespace

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after it
// for its meta-object to be built.
BRINMARK_TEST(TestPostingRules)
#include "tst_posting_rules.moc"
