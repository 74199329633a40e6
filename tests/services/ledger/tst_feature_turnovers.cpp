// Turnovers by one analytic feature over a month of posted lines: partners,
// items, quantities by unit, currencies and a free dimension.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/ledger/AnalyticsService.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// Both ends belong to the period: the lines of 1 and 31 March are counted, those of 28 February
// and 1 April are not.
const QDate from(2026, 3, 1);
const QDate to(2026, 3, 31);

// Amounts are in cents, so 10000 is 100.00.
EntryLine line(const char *debit, const char *credit, qint64 cents)
{
    EntryLine e;
    e.debit = QString::fromLatin1(debit);
    e.credit = QString::fromLatin1(credit);
    e.amount = Money{cents};
    return e;
}

// This helper and the two below take the line by value and return it changed, so they can be
// nested around line(). Quantities are in millionths: 2500000 is 2.5.
EntryLine withQuantity(EntryLine e, qint64 micros, const QString &unit, qint64 item)
{
    e.quantity = Decimal{micros};
    e.unit = unit;
    e.itemId = item;
    return e;
}

EntryLine withCurrency(EntryLine e, const char *code, qint64 fxCents)
{
    e.currency = QString::fromLatin1(code);
    e.fxAmount = Money{fxCents};
    // One rate of 1.1 for every line. It fits the USD receipt, 100.00 and 110.00, but not the GBP
    // line of 20.00 and 17.00, so the expected 17.00 must come from the stored fxAmount and not
    // from amount times rate.
    e.fxRate = Decimal{1100000};
    return e;
}

// Names the partner on the line itself, which is what counts when the document is posted with
// partner 0.
EntryLine withPartner(EntryLine e, qint64 partner)
{
    e.partnerId = partner;
    return e;
}

// A month of the company's books with every kind of analytic value, and the
// lines around it that must not count: the day before and after the month,
// a closing entry and a draft.
class TurnoverCompany {
public:
    // The expected rows of both tests are sums over these postings, so one line changed here can
    // shift figures in several features.
    TurnoverCompany()
        : db(Database::openInMemory())
    {
        seedChart(*db);
        // Ids 9 and 10: as text, 10 comes first.
        db->exec(QStringLiteral("INSERT INTO partners (id, name) VALUES (9, 'Клиент ООД'), (10, 'Доставчик ЕООД')"));
        db->exec(QStringLiteral("INSERT INTO stock_items (id, code, name) VALUES (1, 'S1', 'Брашно'), (2, 'S2', 'Захар')"));
        dimension = db->exec(QStringLiteral("INSERT INTO dimensions (code, name) VALUES ('ЦЕ', 'Център')"))
                        .lastInsertId()
                        .toLongLong();
        shop = db->exec(QStringLiteral("INSERT INTO dimension_values (dimension_id, code, name) VALUES (?, '01', 'Склад')"),
                        {dimension})
                   .lastInsertId()
                   .toLongLong();
        office = db->exec(QStringLiteral("INSERT INTO dimension_values (dimension_id, code, name) VALUES (?, '02', 'Офис')"),
                          {dimension})
                     .lastInsertId()
                     .toLongLong();
        // A free dimension is addressed by its database id, not by its code "ЦЕ".
        const QString dim = QStringLiteral("dim:%1").arg(dimension);
        // An account appears in the turnovers only for features it keeps: 702 has no partner row
        // although its documents have partners. 602 and 702 both keep the dimension, so that one
        // line can count on both sides.
        const QList<QPair<QString, QString>> features = {
            {QStringLiteral("411"), QStringLiteral("partner")}, {QStringLiteral("401"), QStringLiteral("partner")},
            {QStringLiteral("304"), QStringLiteral("item")},    {QStringLiteral("304"), QStringLiteral("quantity")},
            {QStringLiteral("503"), QStringLiteral("currency")}, {QStringLiteral("602"), dim},
            {QStringLiteral("702"), dim},
        };
        // OR IGNORE passes over a pair that is already stored.
        for (const auto &[account, feature] : features)
            db->exec(QStringLiteral("INSERT OR IGNORE INTO account_features (account_code, feature) VALUES (?, ?)"),
                     {account, feature});

        EntryLine sale = line("411", "702", 10000);
        sale.dims[dimension] = office;
        // Left as a draft so that the partner can be taken off the stored line first. It is posted
        // by hand below, as a draft would not be counted.
        const qint64 onlyDocumentPartner = post("2026-03-01", 9, {sale}, QStringLiteral("МО"), false);
        // The line itself names no partner: the document's stands for it.
        db->exec(QStringLiteral("UPDATE entries SET partner_id = NULL WHERE document_id = ?"), {onlyDocumentPartner});
        DocumentRepository(*db).markPosted(onlyDocumentPartner, QStringLiteral("1"), std::nullopt, QStringLiteral("тест"));

        post("2026-02-28", 9, {line("411", "702", 99900)});
        // The 30.00 on 503 name no currency and make the row without a value in the currency
        // turnovers.
        post("2026-03-31", 10, {line("411", "702", 5000), line("503", "411", 3000)});
        // Both accounts keep partners, so the 20.00 count twice, as a debit of 411 and a credit of
        // 401. With the 25.00 and 30.00 of 5 March, 401 reaches 75.00.
        post("2026-03-15", 10, {line("411", "401", 2000)});
        post("2026-03-15", 0, {line("411", "702", 700)});
        // The minus stays on the debit side: 100.00 less 10.00 leaves 90.00 for partner 9, and no
        // credit arises.
        post("2026-03-20", 9, {line("411", "702", -1000)}); // red storno
        post("2026-03-05", 10, {withQuantity(line("304", "401", 2500), 2500000, QStringLiteral("кг"), 1),
                                withQuantity(line("304", "401", 3000), 3000000, QStringLiteral("бр"), 2)});
        // 602 keeps neither items nor quantities, so the 1 kg shows only as a credit of 304,
        // against 2.5 kg debited. The value of the dimension counts for 602.
        EntryLine used = withQuantity(line("602", "304", 1000), 1000000, QStringLiteral("кг"), 1);
        used.dims[dimension] = shop;
        post("2026-03-06", 0, {used});
        // With the 20.00 in GBP below, this makes the 120.00 credited to 411 for partner 9.
        post("2026-03-07", 0, {withPartner(withCurrency(line("503", "411", 10000), "USD", 11000), 9)});
        post("2026-03-08", 0, {withCurrency(line("602", "503", 5000), "USD", 5500)});
        post("2026-03-09", 0, {withPartner(withCurrency(line("503", "411", 2000), "GBP", 1700), 9)});
        // 602 gets 10.00 + 5.00 = 15.00 debited for the shop, while 702 gets 5.00 credited for it.
        EntryLine both = line("602", "702", 500);
        both.dims[dimension] = shop;
        post("2026-03-10", 0, {both});

        // Never counted.
        post("2026-04-01", 9, {line("411", "702", 100)});
        // Posted and on a day inside the month, so only its type "ПС" can keep the 40.00 out.
        post("2026-03-31", 9, {line("702", "411", 4000)}, QStringLiteral("ПС"));
        // Same type and accounts as the counted sales. Only its draft state keeps the 50.00 out.
        post("2026-03-10", 9, {line("411", "702", 5000)}, QStringLiteral("МО"), false);
    }

    // A partner of 0 stands for none. A posted document gets its own id as its number; with posted
    // set to false the draft's id is returned for the caller to finish.
    qint64 post(const char *date, qint64 partner, const QList<EntryLine> &lines, const QString &type = QStringLiteral("МО"),
                bool posted = true) const
    {
        const DocumentRepository repo(*db);
        Document doc;
        doc.typeCode = type;
        doc.kind = DocKind::order;
        doc.date = fromIsoDate(QString::fromLatin1(date));
        doc.partnerId = partner;
        doc.basis = QStringLiteral("Тест");
        doc.lines = lines;
        const qint64 id = repo.insertDraft(doc);
        if (posted)
            repo.markPosted(id, QString::number(id), std::nullopt, QStringLiteral("тест"));
        return id;
    }

    std::unique_ptr<Database> db;
    qint64 dimension = 0;
    qint64 shop = 0;
    qint64 office = 0;
};

// The order of fields must match the expected rows. Amounts print with a point and two decimals,
// quantities with a comma and no trailing zeros: 25.00 but "2,5".
QString rowText(const FeatureTurnover &t)
{
    return QStringList{t.account,
                       t.value,
                       t.valueName,
                       t.debit.toPlainString(),
                       t.credit.toPlainString(),
                       t.debitQuantity.toString(),
                       t.creditQuantity.toString(),
                       t.debitFx.toPlainString(),
                       t.creditFx.toPlainString()}
        .join(QLatin1Char('|'));
}

} // namespace

class TestFeatureTurnovers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void turnovers_data();
    void turnovers();
    void accountNames();
};

void TestFeatureTurnovers::turnovers_data()
{
    QTest::addColumn<QString>("feature");
    QTest::addColumn<QStringList>("rows"); // account|value|name|debit|credit|qty dr|qty cr|fx dr|fx cr

    // 411: the document's partner for a line without one, the red storno
    // reduces the row of 9; ids ordered as text, the lines without a
    // partner last. 401 only credited, by lines that also debit 411 or 304.
    QTest::newRow("partner") << QStringLiteral("partner")
                             << QStringList{
                                    QStringLiteral("401|10|Доставчик ЕООД|0.00|75.00|0|0|0.00|0.00"),
                                    QStringLiteral("411|10|Доставчик ЕООД|70.00|30.00|0|0|0.00|0.00"),
                                    QStringLiteral("411|9|Клиент ООД|90.00|120.00|0|0|0.00|0.00"),
                                    QStringLiteral("411||(без стойност)|7.00|0.00|0|0|0.00|0.00"),
                                };
    QTest::newRow("item") << QStringLiteral("item")
                          << QStringList{
                                 QStringLiteral("304|1|S1 · Брашно|25.00|10.00|2,5|1|0.00|0.00"),
                                 QStringLiteral("304|2|S2 · Захар|30.00|0.00|3|0|0.00|0.00"),
                             };
    // A unit has no separate name, so it stands as both value and name. Pieces and kilograms are
    // never added together.
    QTest::newRow("quantity by unit") << QStringLiteral("quantity")
                                      << QStringList{
                                             QStringLiteral("304|бр|бр|30.00|0.00|3|0|0.00|0.00"),
                                             QStringLiteral("304|кг|кг|25.00|10.00|2,5|1|0.00|0.00"),
                                         };
    QTest::newRow("currency") << QStringLiteral("currency")
                              << QStringList{
                                     QStringLiteral("503|GBP|GBP|20.00|0.00|0|0|17.00|0.00"),
                                     QStringLiteral("503|USD|USD|100.00|50.00|0|0|110.00|55.00"),
                                     QStringLiteral("503||(без стойност)|30.00|0.00|0|0|0.00|0.00"),
                                 };
    // From here on the answer is an empty list, not an error: for a feature no account keeps, for
    // a dimension id of 0, for a dimension given by its code and for an unknown word.
    QTest::newRow("kept by no account") << QStringLiteral("employee") << QStringList{};
    QTest::newRow("dimension 0") << QStringLiteral("dim:0") << QStringList{};
    QTest::newRow("dimension not a number") << QStringLiteral("dim:ЦЕ") << QStringList{};
    QTest::newRow("unknown feature") << QStringLiteral("project") << QStringList{};
}

void TestFeatureTurnovers::turnovers()
{
    QFETCH(QString, feature);
    QFETCH(QStringList, rows);

    const TurnoverCompany c;
    QStringList actual;
    for (const FeatureTurnover &t : AnalyticsService(*c.db, QString()).turnovers(feature, from, to))
        actual << rowText(t);
    // Lists are compared in order, so sorting by account and then by value, with the row without a
    // value last, is part of the check.
    QCOMPARE(actual, rows);
}

// The dimension's rows, and a line whose two accounts both keep the feature
// (602/702 with the value „Склад“) counted on each side.
void TestFeatureTurnovers::accountNames()
{
    const TurnoverCompany c;
    // The database assigns these ids, so the expected rows take them through arg() instead of
    // fixed numbers.
    const QString shop = QString::number(c.shop);
    const QString office = QString::number(c.office);
    QStringList actual;
    const QList<FeatureTurnover> rows =
        AnalyticsService(*c.db, QString()).turnovers(QStringLiteral("dim:%1").arg(c.dimension), from, to);
    for (const FeatureTurnover &t : rows)
        actual << t.accountName + QLatin1Char('|') + rowText(t);
    // For 702 without a value, 50.00 + 7.00 - 10.00 gives 47.00. For 602 without a value, the
    // 50.00 are the line paid in USD.
    QCOMPARE(actual, (QStringList{
                         QStringLiteral("Разходи за външни услуги|602|%1|01 · Склад|15.00|0.00|0|0|0.00|0.00").arg(shop),
                         QStringLiteral("Разходи за външни услуги|602||(без стойност)|50.00|0.00|0|0|0.00|0.00"),
                         QStringLiteral("Приходи от продажби на стоки|702|%1|01 · Склад|0.00|5.00|0|0|0.00|0.00").arg(shop),
                         QStringLiteral("Приходи от продажби на стоки|702|%1|02 · Офис|0.00|100.00|0|0|0.00|0.00")
                             .arg(office),
                         QStringLiteral("Приходи от продажби на стоки|702||(без стойност)|0.00|47.00|0|0|0.00|0.00"),
                     }));
}

} // namespace

BRINMARK_TEST(TestFeatureTurnovers)
#include "tst_feature_turnovers.moc"
