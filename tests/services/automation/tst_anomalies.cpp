// Anomaly detection: numbers entered twice, equal totals a few days apart,
// totals far above the usual one, future dates and late postings, and the
// marking of findings as reviewed.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"

#include "data/Database.h"
#include "services/automation/AnomalyService.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

// Tests fill this by position, as in {kind, number, date, partner, base, status, postedOn,
// stornoOf, vatCents, partnerLabel}. The order of the fields is therefore part of every call: a
// new field belongs at the end, or values shift into the wrong columns.
struct PlantedDoc {
    QString kind = QStringLiteral("buy");
    QString number;
    QDate date;
    qint64 partner = 0;
    qint64 baseCents = 0; // the total is this plus 20 % VAT
    QString status = QStringLiteral("posted");
    QDate postedOn;       // invalid: two days after the date
    qint64 stornoOf = 0;
    qint64 vatCents = -1; // -1: 20 % of the base
    QString partnerLabel;
};

// Writes the row straight into the table, so a test can plant any mix of status, dates and
// amounts. The returned id is what the expected refs are built from.
qint64 plant(const Database &db, const PlantedDoc &doc)
{
    // An unlisted kind falls through to the purchase code. The code matters to the tests because
    // the label of a finding starts with it, as in "ФП 0100/3" or "ФА 1".
    const QString type = doc.kind == QLatin1String("sell") ? QStringLiteral("ФА")
                         : doc.kind == QLatin1String("vop") ? QStringLiteral("ПР")
                         : doc.kind == QLatin1String("storno") ? QStringLiteral("СТ")
                                                               : QStringLiteral("ФП");
    // Two days is far below the 60 days that still pass as punctual, so a document only becomes
    // late when the test gives a posting date. The value is stored only for status "posted"; a
    // draft gets NULL.
    const QDate posted = doc.postedOn.isValid() ? doc.postedOn : doc.date.addDays(2);
    db.exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, partner_id, status, "
                           "vat_base_cents, vat_amount_cents, posted_at, storno_of, partner_label) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {type, doc.kind, doc.number.isNull() ? QVariant() : QVariant(doc.number), isoDate(doc.date),
             doc.partner > 0 ? QVariant(doc.partner) : QVariant(), doc.status, doc.baseCents, doc.vatCents < 0 ? doc.baseCents / 5 : doc.vatCents,
             doc.status == QLatin1String("posted") ? QVariant(isoDate(posted) + QStringLiteral("T10:00:00")) : QVariant(),
             doc.stornoOf > 0 ? QVariant(doc.stornoOf) : QVariant(),
             doc.partnerLabel.isEmpty() ? QVariant() : QVariant(doc.partnerLabel)});
    // The row just inserted has the highest id, since each test works alone on its own in-memory
    // database.
    return db.scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
}

// Turns each finding into "kind:ref", where ref is one id or, for a pair, "earlier-later". The
// order of the list is kept, so a comparison also checks the order in which findings are reported.
QStringList described(const QList<Anomaly> &list)
{
    QStringList out;
    for (const Anomaly &a : list)
        out << a.kind + QLatin1Char(':') + a.ref;
    return out;
}

// Qt Test runs the private slots as tests, calling init() and cleanup() around each one and around
// each row of a _data() table. Helpers such as findAll() must stay outside that section, or they
// would be taken for tests.
class TestAnomalies : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    const QDate yearStart{2026, 1, 1};
    const QDate yearEnd{2026, 12, 31};

    // The default day lies after every generated document, the last being in November, and before
    // the planted one of 10 December. Only that one is thus in the future.
    QList<Anomaly> findAll(const QDate &today = QDate(2026, 11, 30)) const
    {
        return AnomalyService(*db, QString()).find(yearStart, yearEnd, today);
    }

private Q_SLOTS:
    void init()
    {
        // A new database for every test and data row means that ids, reviewed marks and the audit
        // log never carry over from one to the next.
        db = Database::openInMemory();
        seedChart(*db);
    }
    void cleanup() { db.reset(); }

    // A year of ordinary purchases and sales of 40 partners, with one case
    // of each kind planted: each is found once, and nothing else is.
    void plantedCasesOfAGeneratedYear()
    {
        QList<qint64> suppliers;
        for (int p = 0; p < 40; ++p) {
            const qint64 partner = partnerId(*db, QStringLiteral("Партньор %1").arg(p));
            suppliers << partner;
            for (int m = 1; m <= 11; ++m) {
                PlantedDoc doc;
                // Even partners buy and odd ones sell. The planted purchases therefore use
                // partners 0, 2, 4, 6 and 8, whose history is of the same kind.
                doc.kind = p % 2 == 0 ? QStringLiteral("buy") : QStringLiteral("sell");
                doc.number = QStringLiteral("%1-%2").arg(p + 100).arg(m);
                // The remainder keeps the day between 1 and 27, valid in every month. Neighbouring
                // documents can still fall close together: partner 8 gets 27 February and 1 March.
                doc.date = QDate(2026, m, 1 + (p * 3 + m) % 27);
                doc.partner = partner;
                // The step of 997 cents per month keeps a partner's totals distinct, so documents
                // a few days apart are not reported as similar. The totals also stay far too close
                // to each other for any to exceed five times the usual.
                doc.baseCents = 40000 + p * 1371 + m * 997;
                plant(*db, doc);
            }
        }
        // Repeats the formula of the loop above; the two must change together, or the planted
        // totals no longer match the generated ones.
        const auto typical = [](int p, int m) { return 40000 + p * 1371 + m * 997; };

        // Partner 0 (purchases): its number 100-3 typed again as "0100/3" in September.
        const qint64 duplicate = plant(*db, {QStringLiteral("buy"), QStringLiteral("0100/3"), QDate(2026, 9, 20),
                                             suppliers[0], typical(0, 9) + 11, QStringLiteral("posted"), {}, 0});
        const qint64 firstEntry =
            db->scalar(QStringLiteral("SELECT id FROM documents WHERE number = '100-3'")).toLongLong();
        // Partner 2: the June total again three days later under another number.
        const qint64 june = db->scalar(QStringLiteral("SELECT id FROM documents WHERE number = '102-6'")).toLongLong();
        // For partner 2 and month 6 the day is 1 + (6 + 6) % 27 = 13, so the copy is dated 16
        // June, inside the window of seven days.
        const QDate juneDate = fromIsoDate(
            db->scalar(QStringLiteral("SELECT doc_date FROM documents WHERE id = ?"), {june}).toString());
        const qint64 similar = plant(*db, {QStringLiteral("buy"), QStringLiteral("X-77"), juneDate.addDays(3),
                                           suppliers[2], typical(2, 6), QStringLiteral("posted"), {}, 0});
        // Partner 4: ten times its usual purchase.
        const qint64 amount = plant(*db, {QStringLiteral("buy"), QStringLiteral("BIG-1"), QDate(2026, 10, 14),
                                          suppliers[4], typical(4, 10) * 10, QStringLiteral("posted"), {}, 0});
        // Partner 6: dated after today.
        const qint64 future = plant(*db, {QStringLiteral("buy"), QStringLiteral("F-1"), QDate(2026, 12, 10),
                                          suppliers[6], typical(6, 11), QStringLiteral("draft"), {}, 0});
        // Partner 8: posted 71 days after its date.
        const qint64 late = plant(*db, {QStringLiteral("buy"), QStringLiteral("L-1"), QDate(2026, 5, 10),
                                        suppliers[8], typical(8, 5) + 5, QStringLiteral("posted"), QDate(2026, 7, 20), 0});

        // The 5 cents added to L-1 are needed: partner 8's own May document is dated 3 May,
        // exactly seven days earlier, and an equal total would add a "similar" finding.
        const QList<Anomaly> found = findAll();
        // The late document comes before the future one although it was planted after it, so the
        // expected order is not that of entry.
        QCOMPARE(described(found),
                 (QStringList{QStringLiteral("duplicate:%1-%2").arg(firstEntry).arg(duplicate),
                              QStringLiteral("similar:%1-%2").arg(june).arg(similar),
                              QStringLiteral("amount:%1").arg(amount), QStringLiteral("late:%1").arg(late),
                              QStringLiteral("future:%1").arg(future)}));
        const Anomaly &dup = found.constFirst();
        QCOMPARE(dup.title, QStringLiteral("Дубликат"));
        QVERIFY(dup.severe);
        // A finding on a pair points to the later entry; the earlier one appears only in the ref
        // and the text.
        QCOMPARE(dup.documentId, duplicate);
        QCOMPARE(dup.label, QStringLiteral("ФП 0100/3"));
        // Here 48973 + 11 = 48984 cents of base. plant() adds 48984 / 5 = 9796 of VAT, giving
        // 58780, and 48984 * 6 / 5 is cut to the same 58780. Multiplying first keeps both
        // roundings equal.
        QCOMPARE(dup.amount, Money{(typical(0, 9) + 11) * 6 / 5});
        QVERIFY2(dup.text.startsWith(QStringLiteral("Партньор 0: същият номер вече е въведен с дата ")),
                 qPrintable(dup.text));
        QCOMPARE(found.at(1).text, QStringLiteral("Партньор 2: същата сума като ФП 102-6 от %1")
                                       .arg(juneDate.toString(QStringLiteral("dd.MM.yyyy"))));
        QVERIFY(!found.at(1).severe);
        // Only the start is compared, as the usual sum depends on the generated amounts;
        // amountFarAboveTheUsual() checks the exact figure.
        QVERIFY2(found.at(2).text.startsWith(QStringLiteral("Партньор 4: обичайната сума е около ")),
                 qPrintable(found.at(2).text));
        QCOMPARE(found.at(3).text, QStringLiteral("Партньор 8: осчетоводен на 20.07.2026"));
        QCOMPARE(found.at(4).text, QStringLiteral("Партньор 6: датата е след днешната"));
    }

    // The rows fix what counts as the same number: separators, blanks, leading zeros and letter
    // case are ignored, so "0000123", "123" and "12-3" are all equal.
    void duplicateNumbers_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("secondKind");
        QTest::addColumn<bool>("found");
        QTest::newRow("leading zeros") << "0000123" << "123" << "buy" << true;
        QTest::newRow("hyphen") << "123" << "12-3" << "buy" << true;
        QTest::newRow("slash and blank") << "12/3" << "12 3" << "buy" << true;
        // Numbers made up only of zeros must still match each other, even though dropping leading
        // zeros could leave nothing to compare.
        QTest::newRow("zeros only") << "000" << "0-0" << "buy" << true;
        QTest::newRow("case") << "ab-1" << "AB1" << "buy" << true;
        QTest::newRow("protocol before a purchase") << "77" << "077" << "buy" << true;
        QTest::newRow("other number") << "123" << "124" << "buy" << false;
        QTest::newRow("sales never") << "123" << "123" << "sell" << false;
    }
    void duplicateNumbers()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, secondKind);
        QFETCH(bool, found);
        const qint64 partner = partnerId(*db, QStringLiteral("Доставчик"));
        // The name of the row selects the kind of the first document. Renaming the "protocol" row
        // would silently turn it into a test of two purchases.
        const QString firstKind = QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("protocol"))
                                      ? QStringLiteral("vop")
                                      : secondKind;
        // The first lies before the range: only the later one must lie in it.
        const qint64 a = plant(*db, {firstKind, first, QDate(2025, 12, 1), partner, 10000, QStringLiteral("posted"), {}, 0});
        // The amounts differ and the dates are three months apart, so no "similar" finding can mix
        // with the result.
        const qint64 b = plant(*db, {secondKind, second, QDate(2026, 3, 1), partner, 20000, QStringLiteral("posted"), {}, 0});
        QCOMPARE(described(findAll()),
                 found ? QStringList{QStringLiteral("duplicate:%1-%2").arg(a).arg(b)} : QStringList());
    }

    // "005" would match "5", but the storno row refers to the first purchase through its id and so
    // takes it out of the comparison. The third amount differs to leave the number as the only
    // possible match.
    void reversedEarlierDocumentIsNoDuplicate()
    {
        const qint64 partner = partnerId(*db, QStringLiteral("Доставчик"));
        const qint64 a = plant(*db, {QStringLiteral("buy"), QStringLiteral("5"), QDate(2026, 1, 5), partner, 10000,
                                     QStringLiteral("posted"), {}, 0});
        plant(*db, {QStringLiteral("storno"), QStringLiteral("S1"), QDate(2026, 1, 6), partner, -10000,
                    QStringLiteral("posted"), {}, a});
        plant(*db, {QStringLiteral("buy"), QStringLiteral("005"), QDate(2026, 3, 1), partner, 30000,
                    QStringLiteral("posted"), {}, 0});
        QCOMPARE(described(findAll()), QStringList());
    }

    void similarTotals_data()
    {
        QTest::addColumn<int>("daysApart");
        QTest::addColumn<QString>("secondNumber");
        QTest::addColumn<qint64>("base");
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("a week") << 7 << "B" << qint64(10000) << QStringList{QStringLiteral("similar")};
        // Together with the row above this fixes the limit: seven days apart still counts, eight
        // does not.
        QTest::newRow("eight days") << 8 << "B" << qint64(10000) << QStringList();
        QTest::newRow("same number") << 2 << "A" << qint64(10000) << QStringList{QStringLiteral("duplicate")};
        // "A" and "a" are the same number for the duplicate check but different text for the
        // similar one, so both report the pair. With identical text, as in the row above, only the
        // duplicate is reported.
        QTest::newRow("number typed otherwise")
            << 2 << "a" << qint64(10000) << QStringList{QStringLiteral("duplicate"), QStringLiteral("similar")};
        QTest::newRow("nothing to pay") << 2 << "B" << qint64(0) << QStringList();
    }
    void similarTotals()
    {
        QFETCH(int, daysApart);
        QFETCH(QString, secondNumber);
        QFETCH(qint64, base);
        QFETCH(QStringList, kinds);
        const qint64 partner = partnerId(*db, QStringLiteral("Доставчик"));
        plant(*db, {QStringLiteral("buy"), QStringLiteral("A"), QDate(2026, 3, 1), partner, base, QStringLiteral("posted"), {}, 0});
        // With just two documents the partner has too little history for an "amount" finding, so
        // only the pair checks can report here.
        plant(*db, {QStringLiteral("buy"), secondNumber, QDate(2026, 3, 1).addDays(daysApart), partner, base,
                    QStringLiteral("posted"), {}, 0});
        QStringList seen;
        for (const Anomaly &a : findAll())
            seen << a.kind;
        QCOMPARE(seen, kinds);
    }

    // Four other purchases of 100, 100, 200 and 300 without VAT: the usual
    // total is 200,00, and only more than five times that is odd.
    void amountFarAboveTheUsual_data()
    {
        QTest::addColumn<qint64>("base");
        QTest::addColumn<int>("others");
        QTest::addColumn<bool>("found");
        // The limit is 5 * 20000 = 100000 cents, and it is exclusive. The mean of the four others
        // would be 175,00 and the midpoint of the two middle ones 150,00; with either, this row
        // would be reported.
        QTest::newRow("exactly five times") << qint64(100000) << 4 << false;
        QTest::newRow("a cent more") << qint64(100001) << 4 << true;
        QTest::newRow("three others are too few") << qint64(500000) << 3 << false;
    }
    void amountFarAboveTheUsual()
    {
        QFETCH(qint64, base);
        QFETCH(int, others);
        QFETCH(bool, found);
        const qint64 partner = partnerId(*db, QStringLiteral("Доставчик"));
        const qint64 history[] = {10000, 10000, 20000, 30000};
        // The history is spread over February, April, June and August 2025, so the two equal
        // totals of 100,00 are too far apart to be similar.
        for (int i = 0; i < others; ++i) {
            // Drafts and documents of other years count in the history.
            plant(*db, {QStringLiteral("buy"), QStringLiteral("H%1").arg(i), QDate(2025, 2 + 2 * i, 1), partner,
                        history[i], i == 0 ? QStringLiteral("draft") : QStringLiteral("posted"), {}, 0, 0});
        }
        // The last 0 is vatCents and makes the total equal the base. Left at -1, it would add 20 %
        // and the limits in the table would no longer be the amounts reported.
        const qint64 id = plant(*db, {QStringLiteral("buy"), QStringLiteral("N"), QDate(2026, 4, 1), partner, base,
                                      QStringLiteral("posted"), {}, 0, 0});
        const QList<Anomaly> list = findAll();
        QCOMPARE(described(list), found ? QStringList{QStringLiteral("amount:%1").arg(id)} : QStringList());
        // The list is empty in the other rows, and constFirst() must not be called on an empty
        // list.
        if (found)
            QCOMPARE(list.constFirst().text, QStringLiteral("Доставчик: обичайната сума е около 200,00 EUR"));
    }

    void futureAndLate()
    {
        const QDate today(2026, 6, 1);
        // Future and posted late: future only.
        const qint64 future = plant(*db, {QStringLiteral("sell"), QStringLiteral("1"), QDate(2026, 6, 2), 0, 10000,
                                          QStringLiteral("posted"), QDate(2026, 9, 30), 0, -1,
                                          QStringLiteral("Гражданин")});
        // A draft is never late; 60 days is not late, 61 is.
        plant(*db, {QStringLiteral("buy"), QStringLiteral("2"), QDate(2026, 1, 5), 0, 10000, QStringLiteral("draft"), {}, 0});
        // 1 March to 30 April is 60 days, and to 1 May 61. This document and the next share date
        // and total but have no partner, and the expected list shows that such documents are not
        // paired as similar.
        plant(*db, {QStringLiteral("buy"), QStringLiteral("3"), QDate(2026, 3, 1), 0, 10000, QStringLiteral("posted"),
                    QDate(2026, 4, 30), 0});
        const qint64 late = plant(*db, {QStringLiteral("buy"), QStringLiteral("4"), QDate(2026, 3, 1), 0, 10000,
                                        QStringLiteral("posted"), QDate(2026, 5, 1), 0});
        const QList<Anomaly> list = findAll(today);
        QCOMPARE(described(list), (QStringList{QStringLiteral("late:%1").arg(late), QStringLiteral("future:%1").arg(future)}));
        // With neither partner nor label the name is empty, and the text starts with the bare
        // colon. The next check shows the label standing in for a missing partner.
        QCOMPARE(list.at(0).text, QStringLiteral(": осчетоводен на 01.05.2026"));
        QCOMPARE(list.at(1).text, QStringLiteral("Гражданин: датата е след днешната"));
        QCOMPARE(list.at(1).label, QStringLiteral("ФА 1"));
    }

    // Marking is per kind and pair, twice keeps one row, and both the
    // marking and the showing again leave their trace.
    void reviewedFindings()
    {
        const qint64 partner = partnerId(*db, QStringLiteral("Доставчик"));
        const qint64 a = plant(*db, {QStringLiteral("buy"), QStringLiteral("A-1"), QDate(2026, 3, 1), partner, 10000,
                                     QStringLiteral("posted"), {}, 0});
        const qint64 b = plant(*db, {QStringLiteral("buy"), QStringLiteral("a1"), QDate(2026, 3, 3), partner, 10000,
                                     QStringLiteral("posted"), {}, 0});
        // "A-1" and "a1" two days apart with equal totals give a duplicate and a similar finding
        // with this same ref. That is why the kind must be part of the mark: hiding one leaves the
        // other visible.
        const QString pair = QStringLiteral("%1-%2").arg(a).arg(b);
        const AnomalyService service(*db, QString());
        // Reads the newest entry by id, so it must be called right after the action whose trace is
        // checked.
        const auto lastAudit = [&] {
            return db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString();
        };
        QCOMPARE(service.acknowledge(QStringLiteral("duplicate"), pair).error, QString());
        QCOMPARE(lastAudit(), QStringLiteral("Прегледана аномалия: дубликат (%1)").arg(pair));
        QCOMPARE(service.acknowledge(QStringLiteral("duplicate"), pair).error, QString());
        QCOMPARE(service.acknowledged(), 1);
        QCOMPARE(described(findAll()), QStringList{QStringLiteral("similar:") + pair});
        QCOMPARE(service.acknowledge(QString(), pair).error, QStringLiteral("Няма такава аномалия."));

        QCOMPARE(service.forgetAcknowledged().error, QString());
        // The number in brackets is the count of marks removed: one, although the pair was marked
        // twice.
        QCOMPARE(lastAudit(), QStringLiteral("Прегледаните аномалии се показват отново (1)"));
        QCOMPARE(service.acknowledged(), 0);
        QCOMPARE(findAll().size(), 2);
    }

    // A refused call must change nothing. The service is given the user's full name, not the
    // login, and that user has the auditor role.
    void reviewNeedsTheRight()
    {
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', "
                                "'chief_accountant'), ('view', 'Само Преглед', 'auditor')"));
        // Planted directly, so that forgetAcknowledged() has a row it could wrongly delete.
        db->exec(QStringLiteral("INSERT INTO anomaly_ack (kind, ref) VALUES ('late', '4')"));
        const int audits = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt();
        const AnomalyService viewer(*db, QStringLiteral("Само Преглед"));
        QVERIFY(!viewer.acknowledge(QStringLiteral("late"), QStringLiteral("5")).ok());
        QVERIFY(!viewer.forgetAcknowledged().ok());
        // The single value "4" proves both refusals at once: "5" was not added and the planted
        // mark was not removed.
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(ref) FROM anomaly_ack")).toString(), QStringLiteral("4"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt(), audits);
    }
};

} // namespace

// The class is declared in a .cpp file with Q_OBJECT, so the generated .moc file has to be
// included after it for the meta-object code to be compiled.
BRINMARK_TEST(TestAnomalies)
#include "tst_anomalies.moc"
