/*
 * Tests the rules that suggest an account for a purchase or sale document, and the fallbacks used
 * when no rule applies. Each test opens a company database of its own, fills it through fixtures
 * and direct SQL, then asks a DocRuleService built on that database, so none depends on rows
 * another one wrote. Reading goes through advise(), match() and rules(). Writing goes through
 * save() and remove(), which are checked against the table and the audit log as well as by their
 * result. A slot ending in _data fills a table, and Qt Test runs the slot it is named after once
 * for each row.
 */
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "ViewsFixture.h"
#include "data/Database.h"
#include "services/automation/DocRuleService.h"
#include "services/documents/DocumentService.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// Inserts the row directly, past the checks of DocRuleService::save(), so a test can set up a
// switched-off rule or a fixed insertion order. A partner of 0 stands for a rule without a
// partner.
qint64 addDocRule(const Database &db, const QString &kind, qint64 partner, const QString &basis, const QString &account,
                  bool active = true)
{
    // Partner 0 becomes NULL, while a null basis becomes an empty text: the two absent conditions
    // are stored differently.
    db.exec(QStringLiteral("INSERT INTO doc_rules (doc_kind, partner_id, basis_text, account, active) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {kind, partner > 0 ? QVariant(partner) : QVariant(), basis.isNull() ? QStringLiteral("") : basis, account,
             active ? 1 : 0});
    // The highest id is the row just inserted, as long as ids grow and nothing else writes in
    // between.
    return db.scalar(QStringLiteral("SELECT MAX(id) FROM doc_rules")).toLongLong();
}

} // namespace

class TestDocRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A purchase from a supplier with a rule takes the rule's account;
    // without one, the posting rule's; without either, the supplier's
    // own habit from its posted purchases.
    void adviceComesFromRuleThenPostingRuleThenHistory()
    {
        auto db = openCompany();
        ensureAccount(*db, QStringLiteral("602"));
        ensureAccount(*db, QStringLiteral("601"));
        ensureAccount(*db, QStringLiteral("304"));
        // The partners are created before the ledger is loaded; the ledger text names them again,
        // and the lookup by name ties its documents to these ids.
        const qint64 ruled = partnerId(*db, QStringLiteral("Правило ООД"));
        const qint64 posting = partnerId(*db, QStringLiteral("Контиране ООД"));
        const qint64 habit = partnerId(*db, QStringLiteral("Навик ООД"));
        addDocRule(*db, QStringLiteral("buy"), ruled, QString(), QStringLiteral("602"));
        // A posting rule of this kind finds its partner by name, not by id, so the literal has to
        // equal the name given to partnerId() above.
        db->exec(QStringLiteral("INSERT INTO posting_rules (kind, match, debit, note) VALUES "
                                "('partner', 'Контиране ООД', '601', 'Услуги')"));
        // The partner with a rule also has two purchases on 602, the account its rule gives. The
        // account alone could not tell the rule from the habit, which is why source and reason are
        // compared too.
        loadLedger(*db, QStringLiteral("2026-02-03 ФП 304/401 100,00 Навик ООД\n"
                                       "2026-02-17 ФП 304/401 80,00 Навик ООД\n"
                                       "2026-02-20 ФП 602/401 50,00 Правило ООД\n"
                                       "2026-02-21 ФП 602/401 50,00 Правило ООД\n"));
        const DocRuleService service(*db, chief);

        const DocAdvice byRule = service.advise(QStringLiteral("buy"), ruled, QStringLiteral("Доставка"));
        QCOMPARE(byRule.source, QStringLiteral("rule"));
        QCOMPARE(byRule.account, QStringLiteral("602"));
        QCOMPARE(byRule.reason, QStringLiteral("Приложено правило: Покупка · Правило ООД → сметка 602."));

        // This partner has no document rule, so the advice falls through to the posting rule and
        // brings along its note as well as its account.
        const DocAdvice byPosting = service.advise(QStringLiteral("buy"), posting, QStringLiteral("Доставка"));
        QCOMPARE(byPosting.source, QStringLiteral("partner"));
        QCOMPARE(byPosting.account, QStringLiteral("601"));
        QCOMPARE(byPosting.note, QStringLiteral("Услуги"));
        // A purchase from abroad skips the posting rule of a local supplier.
        QVERIFY(service.advise(QStringLiteral("vop"), posting, QString()).account.isEmpty());

        // With neither kind of rule, the two purchases on 304 decide: 2 of 2, the figures quoted
        // in the reason.
        const DocAdvice byHistory = service.advise(QStringLiteral("buy"), habit, QStringLiteral("Доставка"));
        QCOMPARE(byHistory.source, QStringLiteral("history"));
        QCOMPARE(byHistory.account, QStringLiteral("304"));
        QCOMPARE(byHistory.reason, QStringLiteral("Предложение по предишните документи с контрагента: сметка 304 е в "
                                                  "2 от последните 2."));
    }

    void ruleWithMostConditionsWins_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("partner");
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("account");
        // Rules: sell/any/"абонамент" → 703, sell/Клиент → 702,
        // buy/Доставчик/"ток" → 601, buy/Доставчик → 602,
        // buy/any/"ток" switched off → 609.
        QTest::newRow("partner beats text") << "sell" << "Клиент" << "АБОНАМЕНТ за март" << "702";
        // The text rule has no partner condition, so it also reaches a partner that no rule names.
        QTest::newRow("text alone") << "sell" << "Друг" << "абонамент" << "703";
        // Three rules fit by their conditions: 601 with partner and text, 602 with the partner,
        // and 609, which is switched off. Two conditions beat one, so 601 wins. The rule is stored
        // as "ТОК" and still meets "Ток", so case does not matter.
        QTest::newRow("partner and text") << "buy" << "Доставчик" << "Ток за март" << "601";
        QTest::newRow("partner without the text") << "buy" << "Доставчик" << "Вода" << "602";
        // The 609 rule is the one whose conditions hold here; being inactive it leaves no match.
        QTest::newRow("switched off never matches") << "buy" << "Друг" << "ток" << "";
        // A rule with a text needs that text in the basis, so an empty basis does not satisfy it.
        QTest::newRow("empty basis, text rule") << "sell" << "Друг" << "" << "";
        QTest::newRow("unknown kind") << "order" << "Доставчик" << "ток" << "";
    }

    void ruleWithMostConditionsWins()
    {
        QFETCH(QString, kind);
        QFETCH(QString, partner);
        QFETCH(QString, basis);
        QFETCH(QString, account);
        auto db = openCompany();
        for (const char *code : {"601", "602", "609", "702", "703"})
            ensureAccount(*db, QString::fromLatin1(code));
        const qint64 client = partnerId(*db, QStringLiteral("Клиент"));
        const qint64 supplier = partnerId(*db, QStringLiteral("Доставчик"));
        const qint64 other = partnerId(*db, QStringLiteral("Друг"));
        // The text rule goes in before the partner rule. In the first data row both match with one
        // condition each, and 702 must still win, so the tie goes to the partner and not to the
        // older row.
        addDocRule(*db, QStringLiteral("sell"), 0, QStringLiteral("абонамент"), QStringLiteral("703"));
        addDocRule(*db, QStringLiteral("sell"), client, QString(), QStringLiteral("702"));
        addDocRule(*db, QStringLiteral("buy"), supplier, QStringLiteral("ТОК"), QStringLiteral("601"));
        addDocRule(*db, QStringLiteral("buy"), supplier, QString(), QStringLiteral("602"));
        addDocRule(*db, QStringLiteral("buy"), 0, QStringLiteral("ток"), QStringLiteral("609"), false);
        // Turns the name in the data row into an id; a name other than the first two falls to the
        // third partner, which has no rule of its own.
        const qint64 id = partner == QStringLiteral("Клиент") ? client
                          : partner == QStringLiteral("Доставчик") ? supplier
                                                                  : other;
        const std::optional<DocRule> rule = DocRuleService(*db, chief).match(kind, id, basis);
        // No match turns into a null QString, which compares equal to the empty text in the data
        // rows.
        QCOMPARE(rule ? rule->account : QString(), account);
    }

    void historyCountsDocumentsOfUnreversedSales()
    {
        // Builds twelve sales on 1 to 12 January: days 1 to 5 go to 702 and days 6 to 12 to 703,
        // so 703 leads with 7 of 12. The day is padded to two digits to keep the date valid.
        auto db = openCompany();
        QString ledger;
        for (int i = 1; i <= 12; ++i)
            ledger += QStringLiteral("2026-01-%1 ФА 411/%2 10,00 Клиент\n")
                          .arg(i, 2, 10, QLatin1Char('0'))
                          .arg(i <= 5 ? QStringLiteral("702") : QStringLiteral("703"));
        loadLedger(*db, ledger);
        const qint64 client = partnerId(*db, QStringLiteral("Клиент"));
        // One service serves the whole test while the ledger keeps growing, so advise() has to
        // read the database again on each call.
        const DocRuleService service(*db, chief);
        DocAdvice advice = service.advise(QStringLiteral("sell"), client, QString());
        QCOMPARE(advice.account, QStringLiteral("703"));
        QCOMPARE(advice.reason, QStringLiteral("Предложение по предишните документи с контрагента: сметка 703 е в "
                                               "7 от последните 12."));

        // Two documents, one account each: no habit to follow.
        loadLedger(*db, QStringLiteral("2026-02-01 ФА 411/702 10,00 Нов\n2026-02-02 ФА 411/703 10,00 Нов\n"));
        QVERIFY(service.advise(QStringLiteral("sell"), partnerId(*db, QStringLiteral("Нов")), QString())
                    .source.isEmpty());
        // One posted document is no habit either.
        loadLedger(*db, QStringLiteral("2026-02-01 ФА 411/702 10,00 Единичен\n"));
        QVERIFY(service.advise(QStringLiteral("sell"), partnerId(*db, QStringLiteral("Единичен")), QString())
                    .source.isEmpty());

        // A reversed sale and its reversal both leave the sample.
        const QList<qint64> pair =
            loadLedger(*db, QStringLiteral("2026-03-01 ФА 411/702 10,00 Сторно\n2026-03-02 ФА 411/702 10,00 Сторно\n"));
        // Both sales are on 702 and make a habit of 2 of 2. Reversing the first leaves one sale,
        // which is the single-document case above, so the advice disappears.
        const qint64 storno = partnerId(*db, QStringLiteral("Сторно"));
        QCOMPARE(service.advise(QStringLiteral("sell"), storno, QString()).account, QStringLiteral("702"));
        const IdResult reversal = DocumentService(*db, chief, PostingAccounts::standard()).storno(pair.at(0), QDate(2026, 3, 4));
        QVERIFY2(reversal.ok(), qPrintable(reversal.error));
        QVERIFY(service.advise(QStringLiteral("sell"), storno, QString()).source.isEmpty());
    }

    void saveChecksTheRule_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("withPartner");
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("account");
        QTest::addColumn<qint64>("rate"); // millionths; -2 = none
        QTest::addColumn<QString>("error");
        // Shared by the empty and the blank basis: text made of spaces must count as no condition,
        // exactly like no text.
        const QString noCondition =
            QStringLiteral("Изберете контрагент или въведете текст от основанието: правило без условие важи за всичко.");
        QTest::newRow("partner, no basis") << "buy" << true << "" << "602" << qint64(-2) << "";
        QTest::newRow("basis alone") << "sell" << false << "  абонамент   за  " << "702" << qint64(-2) << "";
        QTest::newRow("no condition") << "buy" << false << "" << "602" << qint64(-2) << noCondition;
        QTest::newRow("blank basis") << "buy" << false << "   " << "602" << qint64(-2) << noCondition;
        QTest::newRow("wrong kind") << "vop" << true << "" << "602" << qint64(-2)
                                    << "Изберете дали правилото е за покупки или за продажби.";
        QTest::newRow("group account") << "buy" << true << "" << "6" << qint64(-2)
                                       << "Изберете сметката, по която да се контира.";
        // The upper limit is inclusive: 100 % is 100 × 1000000 = 100000000 millionths, and the
        // next row exceeds it by one millionth.
        QTest::newRow("rate 100 %") << "buy" << true << "" << "602" << qint64(100000000) << "";
        QTest::newRow("rate above 100 %") << "buy" << true << "" << "602" << qint64(100000001)
                                          << "Ставката на ДДС е процент от 0 до 100.";
        QTest::newRow("negative rate") << "buy" << true << "" << "602" << qint64(-1000000)
                                       << "Ставката на ДДС е процент от 0 до 100.";
    }

    void saveChecksTheRule()
    {
        QFETCH(QString, kind);
        QFETCH(bool, withPartner);
        QFETCH(QString, basis);
        QFETCH(QString, account);
        QFETCH(qint64, rate);
        QFETCH(QString, error);
        auto db = openCompany();
        ensureAccount(*db, QStringLiteral("602"));
        ensureAccount(*db, QStringLiteral("702"));
        DocRule rule;
        rule.kind = kind;
        // A partnerId of 0 means the rule has no partner condition.
        rule.partnerId = withPartner ? partnerId(*db, QStringLiteral("Доставчик")) : 0;
        rule.basisText = basis;
        rule.account = account;
        // The rate stays unset for -2, so a rule without a rate is told apart from one with a rate
        // of 0 %.
        if (rate != -2)
            rule.vatRate = Decimal{rate};
        const DocRuleService service(*db, chief);
        const IdResult saved = service.save(rule);
        QCOMPARE(saved.error, error);
        if (!error.isEmpty()) {
            // A refused rule must leave the table empty, not just return its message.
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM doc_rules")).toInt(), 0);
            return;
        }
        const std::optional<DocRule> stored = service.rule(saved.id);
        QVERIFY(stored);
        // The text is stored trimmed and with inner runs of spaces reduced to one: "  абонамент
        // за  " becomes "абонамент за".
        QCOMPARE(stored->basisText, basis.simplified());
        QCOMPARE(stored->vatRate.has_value(), rate != -2);
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log WHERE entity = 'doc_rule' AND entity_id = ?"),
                            {saved.id})
                     .toString(),
                 QStringLiteral("Правило за контиране на документи: сметка %1").arg(account));
    }

    // Rules decide where documents go: taking one away leaves a trace, and
    // someone without the right of settings cannot.
    void removingARuleIsAudited()
    {
        auto db = openCompany();
        ensureAccount(*db, QStringLiteral("602"));
        const qint64 supplier = partnerId(*db, QStringLiteral("Доставчик"));
        const qint64 id = addDocRule(*db, QStringLiteral("buy"), supplier, QStringLiteral("ток"), QStringLiteral("602"));
        // The refusal is checked together with the row count, so a remove() that reports an error
        // after deleting would fail here.
        QVERIFY(!DocRuleService(*db, accountant).remove(id).ok());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM doc_rules")).toInt(), 1);
        const IdResult removed = DocRuleService(*db, chief).remove(id);
        QVERIFY2(removed.ok(), qPrintable(removed.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM doc_rules")).toInt(), 0);
        // The entry spells out kind, partner, text and account, because the rule itself can no
        // longer be looked up by its id.
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log WHERE entity = 'doc_rule' AND entity_id = ? "
                                           "ORDER BY id DESC LIMIT 1"),
                            {id})
                     .toString(),
                 QStringLiteral("Изтрито правило за контиране на документи: Покупка · Доставчик · основанието съдържа "
                                "„ток“ → сметка 602"));
        // Removing an id that is already gone succeeds, so a repeated call is harmless.
        QVERIFY(DocRuleService(*db, chief).remove(id).ok());
    }

    void rulesAreListedByKindPartnerAndText()
    {
        auto db = openCompany();
        ensureAccount(*db, QStringLiteral("602"));
        ensureAccount(*db, QStringLiteral("702"));
        // Inserted out of order on purpose of the check: Бета precedes Алфа and the sales precede
        // the purchase, so insertion order cannot produce the expected list.
        addDocRule(*db, QStringLiteral("sell"), partnerId(*db, QStringLiteral("Бета")), QString(), QStringLiteral("702"));
        addDocRule(*db, QStringLiteral("sell"), partnerId(*db, QStringLiteral("Алфа")), QString(), QStringLiteral("702"));
        addDocRule(*db, QStringLiteral("buy"), 0, QStringLiteral("ток"), QStringLiteral("602"), false);
        addDocRule(*db, QStringLiteral("sell"), 0, QStringLiteral("наем"), QStringLiteral("702"));
        QStringList all;
        for (const DocRule &r : DocRuleService(*db, chief).rules(false))
            all << r.condition();
        // Purchases come before sales; within a kind the rule without a partner comes first, then
        // partners by name. The switched-off purchase rule is listed too, since rules(false) does
        // not filter.
        QCOMPARE(all, (QStringList{QStringLiteral("Покупка · основанието съдържа „ток“"),
                                   QStringLiteral("Продажба · основанието съдържа „наем“"),
                                   QStringLiteral("Продажба · Алфа"), QStringLiteral("Продажба · Бета")}));
        // With true the inactive rule drops out: 4 − 1 = 3.
        QCOMPARE(DocRuleService(*db, chief).rules(true).size(), 3);
    }
};

} // namespace

// The Q_OBJECT class lives in a source file, so the code moc generates has to be included after
// the class, as the next line does.
BRINMARK_TEST(TestDocRules)
#include "tst_doc_rules.moc"
