// The fixed-asset register: saving an asset, its accounting and tax plans
// month by month, the monthly depreciation document and its reversal.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "PeerTools.h"

#include "data/Database.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/documents/DocumentService.h"
#include "services/taxes/ProfitTaxService.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

const QString user = QStringLiteral("Иван");

class TstAssetService : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    AssetService service() const { return AssetService(*db, user); }

    FixedAsset machine(const QString &number, Money cost, Decimal rate, Decimal taxRate,
                       const QDate &commissioned = QDate(2025, 12, 10)) const
    {
        FixedAsset a;
        a.inventoryNo = number;
        a.name = QStringLiteral("Актив ") + number;
        a.taxCategory = QStringLiteral("V");
        a.commissionedOn = commissioned;
        a.cost = cost;
        a.rate = rate;
        a.taxRate = taxRate;
        return a;
    }

    qint64 add(const FixedAsset &a) const
    {
        const IdResult r = service().save(a);
        if (!r.ok())
            qFatal("%s", qPrintable(r.error));
        return r.id;
    }

    // Accrues and posts the month; fails the test on a refusal.
    qint64 book(int year, int month) const
    {
        const IdResult r = service().accrue(year, month, true);
        if (!r.ok())
            qFatal("%s", qPrintable(r.error));
        return r.id;
    }

    IdResult reverse(qint64 document) const
    {
        DocumentService documents(*db, user, PostingAccounts::standard());
        return documents.storno(document, QDate(2026, 6, 30));
    }

    // The balance of 241 in the ledger: credits less debits of posted documents.
    Money ledgerDepreciation() const
    {
        return Money{db->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.credit_code = '241' THEN e.amount_cents "
                                               "ELSE -e.amount_cents END), 0) FROM entries e JOIN documents d "
                                               "ON d.id = e.document_id WHERE d.status = 'posted' "
                                               "AND '241' IN (e.credit_code, e.debit_code)"))
                         .toLongLong()};
    }

    // Every recorded month of the asset that counts, accounting or tax.
    QList<Money> recorded(qint64 asset, bool tax) const
    {
        QList<Money> list;
        const FixedAsset a = *service().asset(asset);
        const AssetFacts facts = AssetService::readFacts(*db, asset).value(asset);
        QList<AssetFacts::Booked> booked = facts.booked;
        std::sort(booked.begin(), booked.end(),
                  [](const AssetFacts::Booked &x, const AssetFacts::Booked &y) { return x.monthIndex < y.monthIndex; });
        for (const AssetFacts::Booked &b : booked) {
            const Money m = tax ? b.tax : b.amount;
            if (m.cents != 0)
                list.append(m);
        }
        return list;
    }

    static Money sum(const QList<Money> &list)
    {
        Money s;
        for (Money m : list)
            s += m;
        return s;
    }

private Q_SLOTS:
    void init()
    {
        db = Database::openInMemory();
        seedChart(*db);
        for (const char *code : {"204", "241", "603", "2412"})
            ensureAccount(*db, QString::fromLatin1(code));
    }

    void seededCategoriesAndTheirCaps_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<qint64>("cap");
        QTest::newRow("I") << "I" << qint64(4000000);
        QTest::newRow("II") << "II" << qint64(30000000);
        QTest::newRow("III") << "III" << qint64(10000000);
        QTest::newRow("IV") << "IV" << qint64(50000000);
        QTest::newRow("V") << "V" << qint64(25000000);
        QTest::newRow("VI") << "VI" << qint64(33333333);
        QTest::newRow("VII") << "VII" << qint64(15000000);
    }

    // Each category takes its own cap and not a millionth of a percent more.
    void seededCategoriesAndTheirCaps()
    {
        QFETCH(QString, category);
        QFETCH(qint64, cap);
        QCOMPARE(db->scalar(QStringLiteral("SELECT max_rate_micros FROM tax_categories WHERE code = ?"), {category})
                     .toLongLong(),
                 cap);
        FixedAsset a = machine(QStringLiteral("A-") + category, eur(1000), percent(10), Decimal{cap});
        a.taxCategory = category;
        QVERIFY2(service().save(a).ok(), qPrintable(service().save(a).error));
        a.inventoryNo += QStringLiteral("-2");
        a.taxRate = Decimal{cap + 1};
        QCOMPARE(service().save(a).error,
                 QStringLiteral("Данъчната норма за категория %1 е до %2 %.").arg(category, Decimal{cap}.toString()));
    }

    // A new machine of an initial investment may take 50 % in category II.
    void initialInvestmentTakesFiftyPercentInCategoryTwo()
    {
        FixedAsset a = machine(QStringLiteral("M1"), eur(1000), percent(10), percent(50));
        a.taxCategory = QStringLiteral("II");
        QCOMPARE(service().save(a).error, QStringLiteral("Данъчната норма за категория II е до 30 %."));
        a.initialInvestment = true;
        const IdResult saved = service().save(a);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        QVERIFY(service().asset(saved.id)->initialInvestment);
        a.inventoryNo = QStringLiteral("M2");
        a.taxRate = Decimal{50000001};
        QCOMPARE(service().save(a).error, QStringLiteral("Данъчната норма за категория II е до 50 %."));
    }

    // A car of 30 000 at 25 % tax: 48 months of 625,00, then nothing; the
    // same car on the books at 20 % with a salvage value of 3 000: the cost
    // less the salvage value over the five years the rate gives, 60 months
    // of 450,00.
    void carOverItsWholeLife()
    {
        const qint64 car = add(machine(QStringLiteral("C1"), eur(30000), percent(20), percent(25)));
        db->exec(QStringLiteral("UPDATE fixed_assets SET salvage_cents = 300000 WHERE id = ?"), {car});
        for (int i = 0; i < 60; ++i) {
            const int year = 2026 + i / 12;
            const int month = i % 12 + 1;
            const IdResult r = service().accrue(year, month, true);
            QVERIFY2(r.ok() || i >= 54, qPrintable(r.error));
        }
        const QList<Money> accounting = recorded(car, false);
        const QList<Money> tax = recorded(car, true);
        QCOMPARE(accounting.size(), 60);
        QVERIFY(std::all_of(accounting.cbegin(), accounting.cend(), [](Money m) { return m == eur(450); }));
        QCOMPARE(sum(accounting), eur(27000));
        QCOMPARE(tax.size(), 48);
        QVERIFY(std::all_of(tax.cbegin(), tax.cend(), [](Money m) { return m == eur(625); }));
        QCOMPARE(sum(tax), eur(30000));
        QCOMPARE(service().accrue(2031, 1, true).error, QStringLiteral("Няма активи за амортизиране през 01.2031."));
        QCOMPARE(ledgerDepreciation(), eur(27000));
    }

    // Once the books are done with an asset the tax plan goes on: those months
    // are recorded without a document, count once, and the corporate tax
    // reads them; over the life the tax rows sum to the tax base.
    void taxOnlyMonthsAreRecordedOnce()
    {
        // 100 % a year on the books, 25 % for tax
        const qint64 a = add(machine(QStringLiteral("T1"), eur(1200), percent(100), percent(25)));
        for (int month = 1; month <= 12; ++month)
            QVERIFY(book(2026, month) > 0);
        const IdResult taxOnly = service().accrue(2027, 1, true);
        QVERIFY2(taxOnly.ok(), qPrintable(taxOnly.error));
        QCOMPARE(taxOnly.id, qint64(0));
        QCOMPARE(service().documentFor(2027, 1), qint64(0));
        QCOMPARE(service().accrue(2027, 1, true).error, QStringLiteral("Няма активи за амортизиране през 01.2027."));
        for (int i = 1; i < 36; ++i)
            service().accrue(2027 + i / 12, i % 12 + 1, true);
        QCOMPARE(sum(recorded(a, true)), eur(1200));
        Money claimed;
        for (int year = 2026; year <= 2030; ++year) {
            for (const DepreciationPlanRow &row : service().booked(year))
                claimed += row.taxAnnual;
        }
        QCOMPARE(claimed, eur(1200));
        QCOMPARE(service().booked(2027).constFirst().taxAnnual, eur(300));
        // the corporate tax of 2027 deducts those months once, with no accounting depreciation beside them
        Money deducted;
        Money added;
        for (const TaxAdjustment &adjustment : ProfitTaxService(*db, user).compute(2027).adjustments) {
            if (adjustment.automatic && adjustment.title == QStringLiteral("Годишни данъчни амортизации"))
                deducted += adjustment.amount;
            if (adjustment.automatic && adjustment.title == QStringLiteral("Счетоводни разходи за амортизация"))
                added += adjustment.amount;
        }
        QCOMPARE(deducted, eur(300));
        QCOMPARE(added, Money{});
    }

    // 250 left at 100 a month: February and March posted, February
    // reversed, April posted, February booked again takes only the 50 left.
    void reversedMonthBookedAgainStaysWithinTheCost()
    {
        FixedAsset a = machine(QStringLiteral("R1"), eur(1200), percent(100), percent(25));
        a.openingAccum = eur(950);
        a.openingTaxAccum = eur(950);
        a.openingUntil = QDate(2026, 1, 1);
        const qint64 id = add(a);
        const qint64 february = book(2026, 2);
        book(2026, 3);
        QVERIFY2(reverse(february).ok(), qPrintable(reverse(february).error));
        QCOMPARE(service().documentFor(2026, 2), qint64(0));
        book(2026, 4);
        book(2026, 2);
        QCOMPARE(recorded(id, false), (QList<Money>{eur(50), eur(100), eur(100)}));
        QCOMPARE(sum(recorded(id, true)), eur(75)); // 25,00 a month for tax
        // the books are done; May carries tax depreciation alone, without a document
        const IdResult may = service().accrue(2026, 5, true);
        QVERIFY2(may.ok(), qPrintable(may.error));
        QCOMPARE(may.id, qint64(0));
        // the register and the ledger agree: 241 holds what the months booked
        const AssetRegisterRow row = service().register_(2026, 12).constFirst();
        QCOMPARE(row.accumulated, eur(1200));
        QCOMPARE(ledgerDepreciation(), row.accumulated - a.openingAccum);
    }

    // Reversing February after March leaves the register equal to the ledger
    // month by month.
    void registerFollowsTheLedgerThroughReversals()
    {
        add(machine(QStringLiteral("L1"), eur(12000), percent(10), percent(25)));
        const qint64 february = book(2026, 2);
        book(2026, 1);
        book(2026, 3);
        QVERIFY(reverse(february).ok());
        QCOMPARE(service().register_(2026, 3).constFirst().accumulated, eur(200));
        QCOMPARE(ledgerDepreciation(), eur(200));
        book(2026, 2);
        QCOMPARE(service().register_(2026, 3).constFirst().accumulated, eur(300));
        QCOMPARE(ledgerDepreciation(), eur(300));
    }

    // A booked month is refused; a draft is rebuilt; the document sits on the
    // last day of the month with one line per pair of accounts.
    void monthlyDocument()
    {
        add(machine(QStringLiteral("D1"), eur(1200), percent(10), percent(25)));
        add(machine(QStringLiteral("D2"), eur(2400), percent(10), percent(25)));
        FixedAsset other = machine(QStringLiteral("D3"), eur(600), percent(20), percent(25));
        other.depreciationAccount = QStringLiteral("2412");
        add(other);
        loadLedger(*db, QStringLiteral("2025-12-10 МО 204/401 1200,00\n+ 204/401 2400,00\n+ 204/401 600,00"));
        const IdResult draft = service().accrue(2028, 2, false);
        QVERIFY2(draft.ok(), qPrintable(draft.error));
        QCOMPARE(service().documentFor(2028, 2), draft.id);
        const IdResult posted = service().accrue(2028, 2, true);
        QVERIFY2(posted.ok(), qPrintable(posted.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE basis LIKE 'Амортизации%'")).toInt(), 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM asset_depreciation")).toInt(), 3);
        QSqlQuery doc = db->exec(QStringLiteral("SELECT doc_date, basis FROM documents WHERE id = ?"), {posted.id});
        QVERIFY(doc.next());
        QCOMPARE(doc.value(0).toString(), QStringLiteral("2028-02-29"));
        QCOMPARE(doc.value(1).toString(), QStringLiteral("Амортизации за м. 02.2028"));
        QSqlQuery lines = db->exec(QStringLiteral("SELECT debit_code, credit_code, amount_cents FROM entries "
                                                  "WHERE document_id = ? ORDER BY line_no"),
                                   {posted.id});
        QStringList got;
        while (lines.next())
            got << QStringLiteral("%1/%2 %3").arg(lines.value(0).toString(), lines.value(1).toString(),
                                                  Money{lines.value(2).toLongLong()}.toString());
        QCOMPARE(got, (QStringList{QStringLiteral("603/241 30,00"), QStringLiteral("603/2412 10,00")}));
        QVERIFY(service().accrue(2028, 2, true).error.startsWith(QStringLiteral("Амортизациите за 02.2028 вече са начислени (МО ")));
    }

    // The declining balance at 20 % × 2 over whole years against
    // LibreOffice's DDB for a five-year life.
    void decliningMatchesCalcDdb()
    {
        FixedAsset a = machine(QStringLiteral("G1"), eur(10000), percent(20), percent(25), QDate(2025, 12, 1));
        const qint64 id = add(a);
        db->exec(QStringLiteral("UPDATE fixed_assets SET method = 'declining' WHERE id = ?"), {id});
        QList<Money> years;
        for (int year = 2026; year <= 2028; ++year) {
            Money total;
            for (int month = 1; month <= 12; ++month) {
                book(year, month);
            }
            for (const DepreciationPlanRow &row : service().booked(year))
                total += row.annual;
            years.append(total);
        }
        if (libreOffice().isEmpty())
            QSKIP("LibreOffice is not installed");
        // Calc's DDB(10000; 0; 5; year; 2), five years being 20 % a year
        QTemporaryDir scratch;
        const QString sheet = scratch.filePath(QStringLiteral("ddb.fods"));
        QFile file(sheet);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray rows;
        for (int year = 1; year <= 3; ++year)
            rows += QStringLiteral("<table:table-row><table:table-cell table:formula=\"of:=ROUND(DDB(10000;0;5;%1;2);2)\"/>"
                                   "</table:table-row>")
                        .arg(year)
                        .toUtf8();
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document "
                   "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                   "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                   "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.2\" "
                   "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:body>"
                   "<office:spreadsheet><table:table table:name=\"DDB\">"
                   + rows + "</table:table></office:spreadsheet></office:body></office:document>");
        file.close();
        const ToolRun run = convertWithLibreOffice(scratch.path(), QStringLiteral("csv"), {sheet}, scratch.path());
        QVERIFY2(run.ok(), qPrintable(run.report()));
        QFile csv(scratch.filePath(QStringLiteral("ddb.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QList<Money> ddb;
        for (const QByteArray &line : csv.readAll().split('\n')) {
            if (const std::optional<Money> m = Money::parse(QString::fromUtf8(line).trimmed().remove(QLatin1Char('"'))))
                ddb.append(*m);
        }
        QCOMPARE(ddb.size(), 3);
        for (int i = 0; i < ddb.size(); ++i)
            QVERIFY2(std::llabs(years.at(i).cents - ddb.at(i).cents) <= 12,
                     qPrintable(years.at(i).toString() + QStringLiteral(" ≠ ") + ddb.at(i).toString()));
    }

    // The annual tax rate changes from January only.
    void taxRateChangesFromJanuaryOnly()
    {
        FixedAsset a = machine(QStringLiteral("Y1"), eur(12000), percent(10), percent(20));
        a.id = add(a);
        book(2026, 1);
        a = *service().asset(a.id);
        a.taxRate = percent(25);
        QCOMPARE(service().save(a).error, QStringLiteral("Данъчната норма се променя само от 1 януари: за 2026 г. вече "
                                                         "има начислени данъчни амортизации."));
        for (int month = 2; month <= 12; ++month)
            book(2026, month);
        QVERIFY2(service().save(a).ok(), qPrintable(service().save(a).error));
        QCOMPARE(service().dueFor(a, 2027, 1, true), eur(250));
    }

    // A draft's event counts for nothing until the draft is posted, and
    // deleting the draft takes the events it carried along.
    void deletingADraftRemovesItsEvents()
    {
        const qint64 id = add(machine(QStringLiteral("E1"), eur(1200), percent(10), percent(25)));
        const qint64 draft = insertDraft(*db, QDate(2026, 3, 10));
        db->exec(QStringLiteral("INSERT INTO asset_events (asset_id, event_date, kind, amount_cents, document_id) "
                                "VALUES (?, '2026-03-10', 'improvement', 120000, ?)"),
                 {id, draft});
        const FixedAsset a = *service().asset(id);
        QCOMPARE(service().costAt(a, 2026, 4, true), eur(1200));
        DocumentService documents(*db, user, PostingAccounts::standard());
        const IdResult removed = documents.deleteDraft(draft);
        QVERIFY2(removed.ok(), qPrintable(removed.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM asset_events")).toInt(), 0);
        QCOMPARE(service().costAt(a, 2026, 4, true), eur(1200));
    }

    // Book value of the register (assets in use) against the ledger: 20x less 241.
    void registerEqualsLedger(int year, int month) const
    {
        Money book;
        for (const AssetRegisterRow &row : service().register_(year, month)) {
            if (!row.asset.disposedOn.isValid())
                book += row.cost - row.accumulated;
        }
        const Money assets{db->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = '204' THEN "
                                                     "e.amount_cents ELSE -e.amount_cents END), 0) FROM entries e "
                                                     "JOIN documents d ON d.id = e.document_id WHERE d.status = "
                                                     "'posted' AND '204' IN (e.debit_code, e.credit_code)"))
                               .toLongLong()};
        QCOMPARE(book, assets - ledgerDepreciation());
    }

    // ДМА-1, 2 400,00 at 25 %, gets a revaluation of 600,00 on 30.06. Left
    // a draft, it changes nothing: 50,00 a month, 550,00 for February to
    // December, and the register's cost stays the 2 400,00 of 204. Posted,
    // the 2 750,00 the computer then carries is spread over the 43 months
    // left of its life: 63,95 a month from July, 633,70 for the year.
    void draftRevaluationChangesNothing_data()
    {
        QTest::addColumn<bool>("posted");
        QTest::addColumn<qint64>("july");
        QTest::addColumn<qint64>("year");
        QTest::addColumn<qint64>("cost");
        QTest::newRow("draft") << false << qint64(5000) << qint64(55000) << qint64(240000);
        QTest::newRow("posted") << true << qint64(6395) << qint64(63370) << qint64(300000);
    }

    void draftRevaluationChangesNothing()
    {
        QFETCH(bool, posted);
        QFETCH(qint64, july);
        QFETCH(qint64, year);
        QFETCH(qint64, cost);
        ensureAccount(*db, QStringLiteral("322"));
        loadLedger(*db, QStringLiteral("2026-01-10 МО 204/401 2400,00 Доставчик ООД"));
        const qint64 id = add(machine(QStringLiteral("ДМА-1"), eur(2400), percent(25), percent(25), QDate(2026, 1, 10)));
        for (int month = 2; month <= 6; ++month)
            book(2026, month);
        const IdResult revaluation =
            AssetLife(*db, user).revalue(id, QDate(2026, 6, 30), eur(600), QStringLiteral("322"), posted);
        QVERIFY2(revaluation.ok(), qPrintable(revaluation.error));
        for (int month = 7; month <= 12; ++month)
            book(2026, month);
        const QList<Money> months = recorded(id, false);
        QCOMPARE(months.size(), 11);
        QCOMPARE(months.at(5).cents, july);
        QCOMPARE(months.last().cents, july);
        QCOMPARE(sum(months).cents, year);
        QCOMPARE(ledgerDepreciation().cents, year);
        QCOMPARE(service().register_(2026, 12).constFirst().cost.cents, cost);
    }

    // ДМА-1, 2 400,00 at 25 %, booked for February to May (200,00). An
    // impairment dated 15.06 counts from July, so June is still depreciated
    // by 50,00 on the old cost: 2 200,00 would leave the carrying amount at
    // -50,00 and is refused, 2 150,00 leaves it at nothing, and the months
    // after book nothing more.
    void impairmentKeepsTheMonthItFallsIn()
    {
        ensureAccount(*db, QStringLiteral("609"));
        loadLedger(*db, QStringLiteral("2026-01-10 МО 204/401 2400,00 Доставчик ООД"));
        const qint64 id = add(machine(QStringLiteral("ДМА-1"), eur(2400), percent(25), percent(25), QDate(2026, 1, 10)));
        for (int month = 2; month <= 5; ++month)
            book(2026, month);
        const AssetLife life(*db, user);
        QCOMPARE(life.revalue(id, QDate(2026, 6, 15), eur(-2200), QStringLiteral("609"), true).error,
                 QStringLiteral("Обезценката е по-голяма от балансовата стойност на актива."));
        const IdResult impairment = life.revalue(id, QDate(2026, 6, 15), eur(-2150), QStringLiteral("609"), true);
        QVERIFY2(impairment.ok(), qPrintable(impairment.error));
        for (int month = 6; month <= 12; ++month)
            book(2026, month); // the tax plan goes on from July
        const AssetRegisterRow december = service().register_(2026, 12).constFirst();
        QCOMPARE(december.cost, eur(250));
        QCOMPARE(december.accumulated, eur(250));
        registerEqualsLedger(2026, 12);
    }

    // A machine of 12 000,00 commissioned on 15.01.2026 at 15 % (150,00 a
    // month), depreciated February to June, impaired by 1 800,00 on
    // 30.06.2026, its 9 450,00 then spread over the 75 months left (126,00 a
    // month) to March 2027: 8 316,00 as booked. Never impaired it would
    // carry 12 000,00 less 14 months of 150,00, 9 900,00, so at most
    // 1 584,00 of the impairment comes back to income (МСС 36, т. 117); the
    // whole 1 800,00 is refused, 1 584,00 is taken. A company
    // on НСС reverses it the same way (СС 36), though it revalues nothing
    // above it (СС 16).
    void impairmentReversalUpToTheUnimpairedAmount_data()
    {
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("above");
        QTest::newRow("МСС") << QStringLiteral("МСС")
                             << QStringLiteral("(МСС 36, т. 117). Увеличението над това е преоценка и се отнася към "
                                               "резерва от последващи оценки.");
        QTest::newRow("НСС") << QStringLiteral("НСС")
                             << QStringLiteral("(СС 36). Над това активът не се преоценява (СС 16).");
    }
    void impairmentReversalUpToTheUnimpairedAmount()
    {
        QFETCH(QString, basis);
        QFETCH(QString, above);
        db->exec(QStringLiteral("INSERT INTO company (id, name, accounting_basis) VALUES (1, 'Машини ООД', ?)"), {basis});
        for (const char *code : {"655", "709"})
            ensureAccount(*db, QString::fromLatin1(code));
        loadLedger(*db, QStringLiteral("2026-01-15 МО 204/401 12000,00 Доставчик ООД"));
        const qint64 id = add(machine(QStringLiteral("ДМА-1"), eur(12000), percent(15), percent(15), QDate(2026, 1, 15)));
        for (int month = 2; month <= 6; ++month)
            book(2026, month);
        const AssetLife life(*db, user);
        QVERIFY(life.revalue(id, QDate(2026, 6, 30), eur(-1800), QStringLiteral("655"), true).ok());
        for (int month = 7; month <= 12; ++month)
            book(2026, month);
        for (int month = 1; month <= 3; ++month)
            book(2027, month);
        const AssetRegisterRow march = service().register_(2027, 3).constFirst();
        QCOMPARE(march.cost - march.accumulated, Money{831600});
        QCOMPARE(life.revalue(id, QDate(2027, 3, 31), eur(1800), QStringLiteral("709"), true).error,
                 QStringLiteral("Възстановената обезценка е приход до 1\u00A0584,00 EUR: без обезценката балансовата "
                                "стойност към 31.03.2027 щеше да е 9\u00A0900,00 EUR, а е 8\u00A0316,00 EUR ")
                     + above);
        const IdResult reversed = life.revalue(id, QDate(2027, 3, 31), Money{158400}, QStringLiteral("709"), true);
        QVERIFY2(reversed.ok(), qPrintable(reversed.error));
        const AssetRegisterRow after = service().register_(2027, 3).constFirst();
        QCOMPARE(after.cost - after.accumulated, eur(9900));
    }

    // A disposal waits for the months before it; a revaluation, a disposal
    // and a month's depreciation reversed in turn leave the register equal
    // to the ledger, and a deleted draft disposal puts the asset back.
    void lifeEventsFollowTheirDocuments()
    {
        ensureAccount(*db, QStringLiteral("322"));
        ensureAccount(*db, QStringLiteral("609"));
        loadLedger(*db, QStringLiteral("2025-12-10 МО 204/401 12000,00 Доставчик ООД"));
        const qint64 id = add(machine(QStringLiteral("V1"), eur(12000), percent(10), percent(25)));
        const AssetLife life(*db, user);
        const qint64 january = book(2026, 1);
        QCOMPARE(life.dispose(id, QDate(2026, 4, 10), QStringLiteral("scrap"), QStringLiteral("609"), true).error,
                 QStringLiteral("Амортизациите за 02.2026 и 03.2026 не са начислени: начислете ги преди отписването."));
        const qint64 february = book(2026, 2);
        book(2026, 3);
        const IdResult revaluation = life.revalue(id, QDate(2026, 3, 15), eur(1200), QStringLiteral("322"), true);
        QVERIFY2(revaluation.ok(), qPrintable(revaluation.error));
        registerEqualsLedger(2026, 4);
        QVERIFY(reverse(february).ok());
        registerEqualsLedger(2026, 4);
        QVERIFY(life.dispose(id, QDate(2026, 4, 10), QStringLiteral("scrap"), QStringLiteral("609"), true)
                    .error.startsWith(QStringLiteral("Амортизацията за 02.2026")));
        book(2026, 2);
        const IdResult disposal = life.dispose(id, QDate(2026, 4, 10), QStringLiteral("scrap"), QStringLiteral("609"), true);
        QVERIFY2(disposal.ok(), qPrintable(disposal.error));
        QCOMPARE(service().asset(id)->disposalBook, eur(12900));
        registerEqualsLedger(2026, 4);
        QVERIFY(reverse(disposal.id).ok());
        QVERIFY(!service().asset(id)->disposedOn.isValid());
        registerEqualsLedger(2026, 4);
        QVERIFY(reverse(revaluation.id).ok());
        registerEqualsLedger(2026, 4);
        QCOMPARE(service().register_(2026, 4).constFirst().cost, eur(12000));
        Q_UNUSED(january);

        // a drafted disposal deleted before posting leaves the asset in use
        const IdResult draft = life.dispose(id, QDate(2026, 4, 10), QStringLiteral("sale"), QStringLiteral("609"), false);
        QVERIFY2(draft.ok(), qPrintable(draft.error));
        QVERIFY(service().asset(id)->disposedOn.isValid());
        DocumentService documents(*db, user, PostingAccounts::standard());
        const IdResult removed = documents.deleteDraft(draft.id);
        QVERIFY2(removed.ok(), qPrintable(removed.error));
        QVERIFY(!service().asset(id)->disposedOn.isValid());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM asset_events WHERE kind = 'disposal'")).toInt(), 1);
    }

    // A machine of 12 000,00 at 10 % depreciated for 02–09.2026 and scrapped
    // on 15.07.2026: refused, naming the months and their orders, while July
    // to September are booked, July included, as the disposal month gives
    // no depreciation either. Once they are reversed the disposal clears 241
    // and the asset costs 12 000,00 in expenses, no more.
    void disposalBeforeBookedMonths()
    {
        ensureAccount(*db, QStringLiteral("699"));
        loadLedger(*db, QStringLiteral("2026-01-10 МО 204/401 12000,00 Доставчик ООД"));
        const qint64 id = add(machine(QStringLiteral("B1"), eur(12000), percent(10), percent(25), QDate(2026, 1, 10)));
        QHash<int, qint64> orders;
        for (int month = 2; month <= 9; ++month)
            orders.insert(month, book(2026, month));
        const AssetLife life(*db, user);
        const auto scrap = [&] {
            return life.dispose(id, QDate(2026, 7, 15), QStringLiteral("scrap"), QStringLiteral("699"), true);
        };
        const QString refused = QStringLiteral("За %1 активът има начислени амортизации (%2), а от месеца на "
                                               "отписването не се амортизира: сторнирайте ги преди отписването.");
        DocumentService documents(*db, user, PostingAccounts::standard());
        const auto order = [&](int month) { return documents.repository.load(orders.value(month))->reference(); };
        QCOMPARE(order(7), QStringLiteral("МО 7"));
        QCOMPARE(scrap().error, refused.arg(QStringLiteral("07.2026, 08.2026 и 09.2026"),
                                            QStringLiteral("МО 7, МО 8 и МО 9")));
        QVERIFY(!service().asset(id)->disposedOn.isValid());
        for (int month : {9, 8})
            QVERIFY(documents.storno(orders.value(month), QDate(2026, 9, 30)).ok());
        QCOMPARE(scrap().error, refused.arg(QStringLiteral("07.2026"), order(7)));
        QVERIFY(documents.storno(orders.value(7), QDate(2026, 9, 30)).ok());
        // August drafted again before the disposal cannot be posted after it
        const IdResult august = service().accrue(2026, 8, false);
        QVERIFY2(august.ok(), qPrintable(august.error));

        const IdResult disposal = scrap();
        QVERIFY2(disposal.ok(), qPrintable(disposal.error));
        QCOMPARE(postedBalance(*db, QStringLiteral("241")), Money{});
        QCOMPARE(postedBalance(*db, QStringLiteral("204")), Money{});
        QCOMPARE(postedBalance(*db, QStringLiteral("603")), eur(500));
        QCOMPARE(postedBalance(*db, QStringLiteral("699")), eur(11500));
        QCOMPARE(postedBalance(*db, QStringLiteral("603")) + postedBalance(*db, QStringLiteral("699")), eur(12000));
        QCOMPARE(documents.post(august.id).error,
                 QStringLiteral("През 08.2026 активът B1 Актив B1 не се амортизира (отписан е): начислете "
                                "амортизациите за месеца отново, за да се обнови черновата."));
        QCOMPARE(service().accrue(2026, 8, true).error, QStringLiteral("Няма активи за амортизиране през 08.2026."));
        QCOMPARE(postedBalance(*db, QStringLiteral("241")), Money{});
    }

    // What the corporate tax of the year deducts for the assets: the year's
    // tax depreciation and the tax value of the assets disposed in it.
    Money taxDeductions(int year) const
    {
        Money deducted;
        for (const TaxAdjustment &adjustment : ProfitTaxService(*db, user).compute(year).adjustments) {
            if (adjustment.automatic && !adjustment.increase)
                deducted += adjustment.amount;
        }
        return deducted;
    }

    // A machine done in the books with 6 000,00 of tax value left at 100,00
    // a month, its tax months recorded without a document, scrapped on
    // 15.07.2026. In whichever order the months and the disposal come, the
    // year deducts the 6 000,00 once: July and August recorded before are
    // refused until taken back, a June missing is named, and a June accrued
    // after a disposal that did not wait for it claims nothing again.
    void disposalAfterTaxOnlyMonths_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("tax months first") << "months";
        QTest::newRow("a month missing before") << "missing";
        QTest::newRow("disposed without waiting") << "older";
    }

    void disposalAfterTaxOnlyMonths()
    {
        QFETCH(QString, order);
        FixedAsset a = machine(QStringLiteral("X1"), eur(12000), percent(10), percent(10), QDate(2015, 1, 1));
        a.openingAccum = eur(12000);
        a.openingTaxAccum = eur(6000);
        a.openingUntil = QDate(2025, 12, 31);
        const qint64 id = add(a);
        const AssetLife life(*db, user);
        const auto scrap = [&] {
            return life.dispose(id, QDate(2026, 7, 15), QStringLiteral("scrap"), QString(), true);
        };
        const auto taxOnly = [&](int month) {
            const IdResult r = service().accrue(2026, month, true);
            QVERIFY2(r.ok() && r.id == 0, qPrintable(r.error));
        };
        if (order == QLatin1String("months")) {
            for (int month = 1; month <= 8; ++month)
                taxOnly(month);
            QCOMPARE(scrap().error, QStringLiteral("За 07.2026 и 08.2026 активът има данъчни амортизации без документ, "
                                                   "а от месеца на отписването не се амортизира: отменете ги от "
                                                   "Активи › Регистър › картона на актива › „Данъчни амортизации без "
                                                   "документ“ преди отписването."));
            QCOMPARE(life.cancelTaxMonths(id, QDate(2026, 9, 1)).error,
                     QStringLiteral("От 09.2026 активът няма данъчни амортизации без документ."));
            QVERIFY2(life.cancelTaxMonths(id, QDate(2026, 7, 1)).ok(), qPrintable(life.cancelTaxMonths(id, {}).error));
        } else if (order == QLatin1String("missing")) {
            for (int month = 1; month <= 4; ++month)
                taxOnly(month);
            QCOMPARE(scrap().error, QStringLiteral("Данъчните амортизации за 05.2026 и 06.2026 не са начислени: "
                                                   "начислете амортизациите за тези месеци преди отписването."));
            taxOnly(5);
            QCOMPARE(scrap().error, QStringLiteral("Данъчната амортизация за 06.2026 не е начислена: начислете "
                                                   "амортизациите за месеца преди отписването."));
            taxOnly(6);
        } else {
            // a disposal written before June was recorded: its tax value took June's 100,00
            for (int month = 1; month <= 5; ++month)
                taxOnly(month);
            db->exec(QStringLiteral("UPDATE fixed_assets SET disposed_on = '2026-07-15', disposal_kind = 'scrap', "
                                    "disposal_tax_cents = 550000 WHERE id = ?"),
                     {id});
        }
        if (order != QLatin1String("older")) {
            const IdResult disposal = scrap();
            QVERIFY2(disposal.ok(), qPrintable(disposal.error));
        }
        for (int month = 6; month <= 9; ++month)
            service().accrue(2026, month, true);
        QCOMPARE(taxDeductions(2026), eur(6000));
        QCOMPARE(service().asset(id)->disposalTax + service().booked(2026).constFirst().taxAnnual, eur(6000));
    }

    // A code is an inventory number first and a label number only in the
    // label's form; a code that names two assets is refused.
    void markByCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("marked"); // inventory number of the asset marked, or the refusal
        QTest::newRow("inventory number") << " 42 " << "42";
        QTest::newRow("short digits are no label") << "7" << "Няма актив с номер „7“.";
        QTest::newRow("label of the first") << "000001" << "INV-A";
        QTest::newRow("label that is also a number") << "000002" << "REFUSED";
        QTest::newRow("unknown") << "999999" << "Няма актив с номер „999999“.";
    }

    void markByCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, marked);
        add(machine(QStringLiteral("INV-A"), eur(100), percent(10), percent(25)));       // id 1
        add(machine(QStringLiteral("42"), eur(100), percent(10), percent(25)));          // id 2
        add(machine(QStringLiteral("000002"), eur(100), percent(10), percent(25)));      // id 3
        db->exec(QStringLiteral("INSERT INTO asset_counts (id, count_date) VALUES (1, '2026-03-31')"));
        const IdResult r = AssetLife(*db, user).markByCode(1, code);
        if (marked == QLatin1String("REFUSED")) {
            QVERIFY(r.error.startsWith(QStringLiteral("Номерът „000002“ е инвентарен номер на един актив")));
        } else if (marked.startsWith(QStringLiteral("Няма"))) {
            QCOMPARE(r.error, marked);
        } else {
            QVERIFY2(r.ok(), qPrintable(r.error));
            QCOMPARE(db->scalar(QStringLiteral("SELECT f.inventory_no FROM asset_count_lines l JOIN fixed_assets f "
                                               "ON f.id = l.asset_id WHERE l.found = 1"))
                         .toString(),
                     marked);
            return;
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM asset_count_lines")).toInt(), 0);
    }

    // The straight-line plan spreads the depreciable amount (the cost less
    // the residual value) over the life the rate gives, and after a change
    // of value what is left over what is left of the life. A machine of
    // 24 000,00 at 20 % (60 months) depreciated March to August (2 400,00)
    // and impaired by 2 700,00 on 31.08: 18 900,00 ÷ 54 = 350,00 a month,
    // 17 500,00 at 31.12. A computer of 6 000,00 at 25 % (48 months)
    // depreciated April to June (375,00) and revalued by 900,00 on 30.06:
    // 6 525,00 ÷ 45 = 145,00, 6 090,00 at 30.09. A machine of 12 000,00 at
    // 20 % with a residual value of 2 400,00: 9 600,00 ÷ 60 = 160,00,
    // 10 400,00 at 31.12. A press of 36 000,00 at 25 % depreciated February
    // to June (3 750,00) and impaired by 3 250,00 on 30.06: 29 000,00 ÷ 43 =
    // 674,42, 24 953,48 at 31.12. A lathe of 15 000,00 at 25 % with a
    // residual value of 3 000,00 (250,00 a month) impaired by 1 000,00 on
    // 31.05: 10 000,00 ÷ 44 = 227,27, 11 409,11 at 31.12. A machine of
    // 10 000,00 expected to give 100 000 units, 10 000 a month, impaired by
    // 1 600,00 on 31.03 after 2 000,00: 6 400,00 over the 80 000 units left,
    // 800,00 for April's 10 000, 5 600,00 at 30.04.
    void depreciationSpreadOverTheRemainingLife_data()
    {
        QTest::addColumn<qint64>("cost");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("residual");
        QTest::addColumn<QDate>("commissioned");
        QTest::addColumn<QDate>("changedOn");
        QTest::addColumn<qint64>("change");
        QTest::addColumn<int>("lastMonth");
        QTest::addColumn<qint64>("monthly");
        QTest::addColumn<qint64>("carrying");
        QTest::addColumn<qint64>("unitsTotal"); // 0: the straight-line method
        QTest::newRow("impaired") << qint64(24000) << qint64(20) << qint64(0) << QDate(2026, 2, 10) << QDate(2026, 8, 31)
                                  << qint64(-2700) << 12 << qint64(35000) << qint64(1750000) << qint64(0);
        QTest::newRow("revalued") << qint64(6000) << qint64(25) << qint64(0) << QDate(2026, 3, 10) << QDate(2026, 6, 30)
                                  << qint64(900) << 9 << qint64(14500) << qint64(609000) << qint64(0);
        QTest::newRow("with a residual value") << qint64(12000) << qint64(20) << qint64(2400) << QDate(2026, 2, 10)
                                               << QDate() << qint64(0) << 12 << qint64(16000) << qint64(1040000)
                                               << qint64(0);
        QTest::newRow("impaired in June") << qint64(36000) << qint64(25) << qint64(0) << QDate(2026, 1, 10)
                                          << QDate(2026, 6, 30) << qint64(-3250) << 12 << qint64(67442)
                                          << qint64(2495348) << qint64(0);
        QTest::newRow("residual value, then impaired")
            << qint64(15000) << qint64(25) << qint64(3000) << QDate(2026, 1, 10) << QDate(2026, 5, 31) << qint64(-1000)
            << 12 << qint64(22727) << qint64(1140911) << qint64(0);
        QTest::newRow("units of production, impaired")
            << qint64(10000) << qint64(20) << qint64(0) << QDate(2026, 1, 10) << QDate(2026, 3, 31) << qint64(-1600) << 4
            << qint64(80000) << qint64(560000) << qint64(100000);
    }
    void depreciationSpreadOverTheRemainingLife()
    {
        QFETCH(qint64, cost);
        QFETCH(qint64, rate);
        QFETCH(qint64, residual);
        QFETCH(QDate, commissioned);
        QFETCH(QDate, changedOn);
        QFETCH(qint64, change);
        QFETCH(int, lastMonth);
        QFETCH(qint64, monthly);
        QFETCH(qint64, carrying);
        QFETCH(qint64, unitsTotal);
        for (const char *code : {"322", "655"})
            ensureAccount(*db, QString::fromLatin1(code));
        loadLedger(*db, QStringLiteral("%1 МО 204/401 %2,00 Доставчик ООД").arg(isoDate(commissioned)).arg(cost));
        const qint64 id = add(machine(QStringLiteral("ДМА-1"), eur(cost), percent(rate), percent(25), commissioned));
        if (residual > 0 || unitsTotal > 0) {
            AssetPlace place;
            place.salvage = eur(residual);
            if (unitsTotal > 0) {
                place.method = QStringLiteral("units");
                place.unitsTotal = Decimal{unitsTotal * Decimal::scale};
            }
            const IdResult placed = AssetLife(*db, user).setPlace(id, place);
            QVERIFY2(placed.ok(), qPrintable(placed.error));
        }
        for (int month = commissioned.month() + 1; month <= lastMonth; ++month) {
            if (unitsTotal > 0)
                QVERIFY(AssetLife(*db, user).setUnits(id, 2026, month, Decimal{unitsTotal / 10 * Decimal::scale}).ok());
            book(2026, month);
            if (changedOn.isValid() && month == changedOn.month()) {
                const IdResult changed = AssetLife(*db, user).revalue(
                    id, changedOn, eur(change), change < 0 ? QStringLiteral("655") : QStringLiteral("322"), true);
                QVERIFY2(changed.ok(), qPrintable(changed.error));
            }
        }
        const AssetRegisterRow row = service().register_(2026, lastMonth).constFirst();
        QCOMPARE(recorded(id, false).constLast(), Money{monthly});
        QCOMPARE(row.monthly, Money{monthly});
        QCOMPARE(row.cost - row.accumulated, Money{carrying});
        registerEqualsLedger(2026, lastMonth);
    }

    // The impaired machine's impairment of 2 700,00 reversed by 2 200,00 on
    // 30.06.2027: January to June at 350,00 (15 400,00), then 17 600,00 ÷ 44
    // = 400,00 a month; 4 500,00 for 2027 and 15 200,00 at 31.12.2027.
    void depreciationAfterAnImpairmentReversed()
    {
        for (const char *code : {"655", "709"})
            ensureAccount(*db, QString::fromLatin1(code));
        loadLedger(*db, QStringLiteral("2026-02-10 МО 204/401 24000,00 Доставчик ООД"));
        const qint64 id = add(machine(QStringLiteral("ДМА-1"), eur(24000), percent(20), percent(25), QDate(2026, 2, 10)));
        const AssetLife life(*db, user);
        for (int month = 3; month <= 12; ++month) {
            book(2026, month);
            if (month == 8)
                QVERIFY(life.revalue(id, QDate(2026, 8, 31), eur(-2700), QStringLiteral("655"), true).ok());
        }
        for (int month = 1; month <= 12; ++month) {
            book(2027, month);
            if (month == 6) {
                const IdResult reversed = life.revalue(id, QDate(2027, 6, 30), eur(2200), QStringLiteral("709"), true);
                QVERIFY2(reversed.ok(), qPrintable(reversed.error));
            }
        }
        const DepreciationPlanRow year = service().booked(2027).constFirst();
        QCOMPARE(year.annual, eur(4500));
        const AssetRegisterRow december = service().register_(2027, 12).constFirst();
        QCOMPARE(december.monthly, eur(400));
        QCOMPARE(december.cost - december.accumulated, eur(15200));
        registerEqualsLedger(2027, 12);
    }

    // A machine of 6 000,00 at 15 % (75,00 a month from February 2026) out
    // of use from April 2026 to May 2027. Under IFRS its depreciation goes
    // on while it is idle (МСС 16, т. 55): 825,00 and 900,00. Under the
    // national standards it stops while the asset is out of use (СС 4):
    // February and March, 150,00, then June to December 2027, 525,00.
    void idleAssetDepreciation_data()
    {
        QTest::addColumn<QString>("basis");
        QTest::addColumn<qint64>("in2026");
        QTest::addColumn<qint64>("in2027");
        QTest::newRow("МСС") << QStringLiteral("МСС") << qint64(825) << qint64(900);
        QTest::newRow("НСС") << QStringLiteral("НСС") << qint64(150) << qint64(525);
    }
    void idleAssetDepreciation()
    {
        QFETCH(QString, basis);
        QFETCH(qint64, in2026);
        QFETCH(qint64, in2027);
        db->exec(QStringLiteral("INSERT INTO company (id, name, accounting_basis) VALUES (1, 'Машини ООД', ?)"), {basis});
        loadLedger(*db, QStringLiteral("2026-01-15 МО 204/401 6000,00 Доставчик ООД"));
        const qint64 id = add(machine(QStringLiteral("ДМА-1"), eur(6000), percent(15), percent(15), QDate(2026, 1, 15)));
        book(2026, 2);
        book(2026, 3);
        const IdResult idle = AssetLife(*db, user).suspend(id, QDate(2026, 4, 1), QDate(2027, 5, 31), true, QString());
        QVERIFY2(idle.ok(), qPrintable(idle.error));
        for (int m = 2026 * 12 + 3; m < 2028 * 12; ++m)
            service().accrue(m / 12, m % 12 + 1, true);
        QCOMPARE(service().booked(2026).constFirst().annual, eur(in2026));
        QCOMPARE(service().booked(2027).constFirst().annual, eur(in2027));
        registerEqualsLedger(2027, 12);
    }

    // The month rules of one asset.
    void monthRules_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QDate>("disposed");
        QTest::addColumn<QString>("disposalKind");
        QTest::addColumn<int>("month");
        QTest::addColumn<qint64>("accounting");
        QTest::addColumn<qint64>("tax");
        QTest::newRow("commissioning month") << "linear" << QDate() << "" << 3 << qint64(0) << qint64(0);
        QTest::newRow("month after") << "linear" << QDate() << "" << 4 << qint64(15000) << qint64(25000);
        QTest::newRow("disposal month, form only")
            << "linear" << QDate(2026, 6, 15) << "" << 6 << qint64(15000) << qint64(0);
        QTest::newRow("disposal month, disposed")
            << "linear" << QDate(2026, 6, 15) << "sale" << 6 << qint64(0) << qint64(0);
        QTest::newRow("after disposal") << "linear" << QDate(2026, 6, 15) << "" << 7 << qint64(0) << qint64(0);
        QTest::newRow("declining") << "declining" << QDate() << "" << 4 << qint64(30000) << qint64(25000);
        QTest::newRow("units") << "units" << QDate() << "" << 5 << qint64(30000) << qint64(25000);
        QTest::newRow("units, no output") << "units" << QDate() << "" << 6 << qint64(0) << qint64(25000);
    }

    void monthRules()
    {
        QFETCH(QString, method);
        QFETCH(QDate, disposed);
        QFETCH(QString, disposalKind);
        QFETCH(int, month);
        QFETCH(qint64, accounting);
        QFETCH(qint64, tax);
        FixedAsset a = machine(QStringLiteral("U1"), eur(12000), percent(15), percent(25), QDate(2026, 3, 20));
        a.disposedOn = disposed;
        a.id = add(a);
        db->exec(QStringLiteral("UPDATE fixed_assets SET method = ?, disposal_kind = ?, units_total_micros = 100000000000 "
                                "WHERE id = ?"),
                 {method, disposalKind, a.id});
        db->exec(QStringLiteral("INSERT INTO asset_units (asset_id, year, month, units_micros) VALUES (?, 2026, 5, "
                                "2500000000)"),
                 {a.id});
        a = *service().asset(a.id);
        QCOMPARE(service().dueFor(a, 2026, month, false).cents, accounting);
        QCOMPARE(service().dueFor(a, 2026, month, true).cents, tax);
    }
};

} // namespace

BRINMARK_TEST(TstAssetService)
#include "tst_asset_service.moc"
