// The accountant's way back from a closing made too early: close the year,
// reverse the closing with a storno, close again. At every step each reader
// of the year's result shows what it showed before the first closing: the
// income statement and the statements built on it, the balance sheet, the
// corporate tax, the second book, the projects, the cost centres and the
// analysis screens.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/documents/DocumentService.h"
#include "services/ledger/AnalyticsService.h"
#include "services/ledger/PeriodService.h"
#include "services/reports/AllocationService.h"
#include "services/reports/ProjectService.h"
#include "services/reports/Reports.h"
#include "services/reports/SegmentService.h"
#include "services/statements/BookService.h"
#include "services/statements/ClosingService.h"
#include "services/statements/StatementForms.h"
#include "services/taxes/ProfitTaxService.h"
#include "views/Routing.h"
#include "views/documents/JournalActions.h"

#include <QMap>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

const ReportRange cycleYear{QDate(2026, 1, 1), QDate(2026, 12, 31)};
const QDate yearEnd(2026, 12, 31);

struct ProjectYear {
    std::unique_ptr<Database> db = openCompany();
    qint64 dimension = 0;
    Project project;

    // A posted line, on the project when asked.
    void post(const QDate &date, const QString &debit, const QString &credit, qint64 cents, bool onProject) const
    {
        const qint64 doc = insertDraft(*db, date);
        db->exec(QStringLiteral("UPDATE entries SET debit_code = ?, credit_code = ?, amount_cents = ? WHERE document_id = ?"),
                 {debit, credit, cents, doc});
        if (onProject)
            db->exec(QStringLiteral("INSERT INTO entry_dims (entry_id, dimension_id, value_id) "
                                    "SELECT id, ?, ? FROM entries WHERE document_id = ?"),
                     {dimension, project.valueId, doc});
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = ? WHERE id = ?"),
                 {QStringLiteral("%1").arg(doc, 10, 10, QLatin1Char('0')), doc});
    }

    // Expenses on 602 and revenue on 703, part of each on the project; the
    // common part of the expenses is shared onto the project by a rule.
    ProjectYear(qint64 expenses, qint64 revenue)
    {
        project.code = QStringLiteral("К-1");
        project.name = QStringLiteral("Ремонт на склад");
        project.plannedCost = Money{expenses};
        const ProjectService projects(*db, chief);
        const IdResult saved = projects.save(project);
        if (!saved.ok())
            qFatal("%s", qPrintable(saved.error));
        project = *projects.load(saved.id);
        dimension = projects.dimension();
        post(QDate(2026, 3, 10), QStringLiteral("602"), QStringLiteral("401"), expenses * 2 / 3, true);
        post(QDate(2026, 3, 20), QStringLiteral("602"), QStringLiteral("401"), expenses - expenses * 2 / 3, false);
        post(QDate(2026, 4, 10), QStringLiteral("411"), QStringLiteral("703"), revenue, true);
        AllocationRule rule;
        rule.name = QStringLiteral("Общи разходи");
        rule.dimensionId = dimension;
        rule.accounts = QStringLiteral("602");
        const IdResult ruled = AllocationService(*db, chief).save(rule, QStringLiteral("К-1=1"));
        if (!ruled.ok())
            qFatal("%s", qPrintable(ruled.error));
    }

    // Every figure of the year's result an accountant looks at, by where it
    // is shown.
    QMap<QString, QString> figures() const
    {
        QMap<QString, QString> out;
        const StatementForms forms(*db, chief);
        const FormStatement income = forms.incomeStatement(cycleYear);
        const auto rowsOf = [&out](const QString &name, const FormStatement &statement) {
            for (const FormLine &line : statement.lines)
                out.insert(name + QLatin1Char(' ') + line.code, line.amount.toString());
        };
        rowsOf(QStringLiteral("ОПР"), income);
        out.insert(QStringLiteral("ОПР резултат"), StatementForms::netResult(income, false).toString());
        rowsOf(QStringLiteral("Баланс"), forms.balanceSheet(cycleYear));
        rowsOf(QStringLiteral("Парични потоци (непряк)"), forms.cashFlowIndirect(cycleYear));
        for (const EquityRow &row : forms.equity(cycleYear).rows)
            out.insert(QStringLiteral("Собствен капитал ") + row.code, row.values.isEmpty() ? QString() : row.values.last().toString());
        for (const RatioRow &ratio : forms.ratios(cycleYear))
            out.insert(QStringLiteral("Показател ") + ratio.name, ratio.current ? ratio.current->toString() : QStringLiteral("—"));

        const TaxComputation tax = ProfitTaxService(*db, chief).compute(2026);
        out.insert(QStringLiteral("Счетоводен резултат за данъка"), tax.accountingResult.toString());
        out.insert(QStringLiteral("Данъчна основа"), tax.taxBase.toString());
        out.insert(QStringLiteral("Втора книга"), BookService(*db, chief).result(cycleYear).second().toString());

        const ProjectState state = ProjectService(*db, chief).state(project, yearEnd);
        out.insert(QStringLiteral("Проект К-1"), QStringLiteral("приходи %1, разходи %2").arg(state.revenue.toString(), state.cost.toString()));
        for (const SegmentRow &row : SegmentService(*db).byDimension(dimension, cycleYear))
            out.insert(QStringLiteral("По проекти „%1“").arg(row.name),
                       QStringLiteral("приходи %1, разходи %2, разпределени %3")
                           .arg(row.revenue.toString(), row.cost.toString(), row.allocated.toString()));
        for (const SegmentRow &row : SegmentService(*db).byPartner(cycleYear))
            out.insert(QStringLiteral("По контрагенти „%1“").arg(row.name),
                       QStringLiteral("приходи %1, разходи %2").arg(row.revenue.toString(), row.cost.toString()));
        for (const FeatureTurnover &t : AnalyticsService(*db, chief).turnovers(QStringLiteral("dim:%1").arg(dimension),
                                                                               cycleYear.from, cycleYear.to))
            out.insert(QStringLiteral("Обороти %1 „%2“").arg(t.account, t.valueName),
                       t.debit.toString() + QStringLiteral(" / ") + t.credit.toString());

        // The analysis screens: by month, against last year, the dashboard.
        for (const QString &key : {QStringLiteral("rep.cmp"), QStringLiteral("rep.cmp:y"), QStringLiteral("rep.kpi")}) {
            views::Context ctx = contextFor(*db, chief, QDate(2026, 12, 1));
            ctx.arg = key.section(QLatin1Char(':'), 1);
            if (!ctx.arg.isEmpty()) {
                ctx.from = cycleYear.from;
                ctx.to = cycleYear.to;
            }
            const QList<views::Row> rows = views::builderFor(key)(ctx).rows;
            for (qsizetype i = 0; i < rows.size(); ++i) {
                QStringList cells;
                for (const views::Cell &cell : rows.at(i).cells)
                    cells << cell.text;
                out.insert(QStringLiteral("%1 ред %2").arg(key).arg(i + 1), cells.join(QStringLiteral(" | ")));
            }
        }
        return out;
    }

    qint64 closingDocument() const
    {
        return db->scalar(QStringLiteral("SELECT id FROM documents WHERE type_code = 'ПС' ORDER BY id DESC LIMIT 1")).toLongLong();
    }
};

// The figures that changed, each as "where: before → now".
QString changed(const QMap<QString, QString> &before, const QMap<QString, QString> &now)
{
    QStringList lines;
    QMap<QString, QString> all = before;
    all.insert(now);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (before.value(it.key()) != now.value(it.key()))
            lines << QStringLiteral("%1: %2 → %3").arg(it.key(), before.value(it.key()), now.value(it.key()));
    }
    return lines.join(QLatin1Char('\n'));
}

// A profit of 7 000,00 in 2026 (3 000,00 on 602, 10 000,00 on 703) and
// 2 000,00 of revenue in 2027, whose openings already carry 2026's result.
std::unique_ptr<Database> twoYears()
{
    std::unique_ptr<Database> db = openCompany();
    loadLedger(*db, QStringLiteral("2026-03-10 МО 602/401 3000,00 Доставчик ООД\n"
                                   "2026-04-10 МО 411/703 10000,00 Клиент ООД\n"
                                   "2027-02-10 МО 411/703 2000,00 Клиент ООД\n"));
    const ClosingService closing(*db, chief);
    const IdResult carried = closing.carryForward(2026, true);
    if (!carried.ok())
        qFatal("%s", qPrintable(carried.error));
    return db;
}

// One account's row of a trial balance.
QString trialCells(Money opening, Money debit, Money credit)
{
    return QStringLiteral("начално %1, Дт %2, Кт %3").arg(opening.toString(), debit.toString(), credit.toString());
}
QString trialCells(qint64 opening, qint64 debit, qint64 credit)
{
    return trialCells(eur(opening), eur(debit), eur(credit));
}

// What the accountant compares across the year end: 2026's income
// statement and result account, and 123 and classes 6 and 7 of 2027's
// trial balance.
QMap<QString, QString> yearEndFigures(const Database &db)
{
    QMap<QString, QString> out;
    const FormStatement income = StatementForms(db, chief).incomeStatement(cycleYear);
    for (const FormLine &line : income.lines)
        out.insert(QStringLiteral("ОПР 2026 ") + line.code, line.amount.toString());
    out.insert(QStringLiteral("ОПР 2026 резултат"), StatementForms::netResult(income, false).toString());
    const ReportRange year2027{QDate(2027, 1, 1), QDate(2027, 12, 31)};
    for (const TrialRow &row : Reports(db, false).trialBalance(year2027, false).rows) {
        if (row.kind != TrialRowKind::Account)
            continue;
        if (row.code == QLatin1String("123") || row.code.startsWith(QLatin1Char('6')) || row.code.startsWith(QLatin1Char('7')))
            out.insert(QStringLiteral("Ведомост 2027 ") + row.code, trialCells(row.opening, row.debit, row.credit));
    }
    return out;
}

// 123 at the end of 2026, debit less credit.
QString result2026(const Database &db)
{
    const Amounts a = Reports(db, false).accountAmounts(cycleYear).value(QStringLiteral("123"));
    return (a.opening + a.debit - a.credit).toString();
}

qint64 standingClosing(const Database &db)
{
    return db.scalar(QStringLiteral("SELECT id FROM documents d WHERE type_code = 'ПС' AND status = 'posted' AND NOT "
                                    "EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id)"))
        .toLongLong();
}

const QDate march2027(2027, 3, 15);

class TestClosingCycle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closeReverseClose_data()
    {
        QTest::addColumn<qint64>("expenses");
        QTest::addColumn<qint64>("revenue");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<qint64>("result");
        // 1 500,00 on 602 against 500,00 on 703: a loss of 1 000,00.
        QTest::newRow("loss: closed") << qint64(150000) << qint64(50000) << "close" << qint64(-100000);
        QTest::newRow("loss: closed, reversed") << qint64(150000) << qint64(50000) << "close storno" << qint64(-100000);
        QTest::newRow("loss: closed, reversed, closed again")
            << qint64(150000) << qint64(50000) << "close storno close" << qint64(-100000);
        QTest::newRow("profit: closed, reversed") << qint64(50000) << qint64(150000) << "close storno" << qint64(100000);
        QTest::newRow("profit: closed, reversed, closed again")
            << qint64(50000) << qint64(150000) << "close storno close" << qint64(100000);
    }
    void closeReverseClose()
    {
        QFETCH(qint64, expenses);
        QFETCH(qint64, revenue);
        QFETCH(QString, steps);
        QFETCH(qint64, result);
        ProjectYear year(expenses, revenue);
        const QMap<QString, QString> before = year.figures();
        QCOMPARE(before.value(QStringLiteral("ОПР резултат")), Money{result}.toString());
        const ClosingService closing(*year.db, chief);
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("close")) {
                const IdResult closed = closing.closeYear(2026);
                QVERIFY2(closed.ok(), qPrintable(closed.error));
            } else {
                const IdResult reversed = DocumentService(*year.db, chief, PostingAccounts::standard())
                                              .storno(year.closingDocument(), yearEnd);
                QVERIFY2(reversed.ok(), qPrintable(reversed.error));
            }
        }
        QCOMPARE(closing.yearClosed(2026), steps.endsWith(QLatin1String("close")));
        // Every changed figure, whole: a failure message would cut them short.
        const QString difference = changed(before, year.figures());
        if (!difference.isEmpty())
            qWarning("%s", qPrintable(difference));
        QVERIFY2(difference.isEmpty(), "the figures above changed");
    }

    // The closing reversed from the journal a year later, as the window
    // does it on the day it is asked: the storno goes to the closing's own
    // day, so 2026 can be closed again and 2027 never sees 2026's income
    // and expenses. Forward, back and forward again give the same figures.
    void closingReversedInALaterYear_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("closed, reversed in 2027") << "close storno";
        QTest::newRow("closed, reversed in 2027, closed again") << "close storno close";
        QTest::newRow("closed, reversed, closed, reversed, closed") << "close storno close storno close";
    }
    void closingReversedInALaterYear()
    {
        QFETCH(QString, steps);
        std::unique_ptr<Database> db = twoYears();
        QVERIFY(BookService(*db, chief).setKept(true).ok());
        const QMap<QString, QString> before = yearEndFigures(*db);
        QCOMPARE(before.value(QStringLiteral("ОПР 2026 резултат")), eur(7000).toString());
        QCOMPARE(before.value(QStringLiteral("Ведомост 2027 703")), trialCells(0, 0, 2000));
        QCOMPARE(before.value(QStringLiteral("Ведомост 2027 123")), trialCells(-7000, 0, 0));
        const ClosingService closing(*db, chief);
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            views::JournalOutcome storno;
            if (step == QLatin1String("close")) {
                const IdResult closed = closing.closeYear(2026);
                QVERIFY2(closed.ok(), qPrintable(closed.error));
            } else {
                storno = views::stornoDocument(*db, chief, standingClosing(*db), march2027);
                QVERIFY2(storno.error.isEmpty(), qPrintable(storno.error));
            }
            const IdResult carried = closing.carryForward(2026, !closing.yearClosed(2026));
            QVERIFY2(carried.ok(), qPrintable(carried.error));
            const QString difference = changed(before, yearEndFigures(*db));
            if (!difference.isEmpty())
                qWarning("after %s:\n%s", qPrintable(step), qPrintable(difference));
            QVERIFY2(difference.isEmpty(), "the figures above changed");
            if (storno.id > 0) {
                QCOMPARE(db->scalar(QStringLiteral("SELECT doc_date FROM documents WHERE id = ?"), {storno.id}).toString(),
                         QStringLiteral("2026-12-31"));
                QVERIFY2(storno.message.endsWith(QStringLiteral(" с червено сторно с дата 31.12.2026, в годината на приключването")),
                         qPrintable(storno.message));
            }
        }
        const bool closed = steps.endsWith(QLatin1String("close"));
        QCOMPARE(closing.yearClosed(2026), closed);
        QCOMPARE(result2026(*db), eur(closed ? -7000 : 0).toString());
        // The second book of the year waits for the main book's closing,
        // and takes it again once it is redone.
        QCOMPARE(BookService(*db, chief).closingObstacle(2026),
                 closed ? QString() : QStringLiteral("Първо приключете 2026 г. в основната книга."));
    }

    // Where the closing's month is closed, the storno is refused with the
    // months to open, latest first, and nothing is written.
    void closingReversedIntoAClosedMonth()
    {
        std::unique_ptr<Database> db = twoYears();
        const ClosingService closing(*db, chief);
        const IdResult closed = closing.closeYear(2026);
        QVERIFY2(closed.ok(), qPrintable(closed.error));
        const PeriodService periods(*db, chief);
        for (int month = 1; month <= 12; ++month)
            QVERIFY(periods.close(2026, month).ok());
        const QString documents = QStringLiteral("SELECT COUNT(*) FROM documents");
        const qint64 count = db->scalar(documents).toLongLong();
        views::JournalOutcome storno = views::stornoDocument(*db, chief, closed.id, march2027);
        QCOMPARE(storno.error, QStringLiteral("ПС 1 се сторнира с датата си 31.12.2026: приключването принадлежи на "
                                              "2026 г. Период 12.2026 е приключен; отключете го от Файл › Периоди и "
                                              "сторнирайте отново."));
        QVERIFY(periods.close(2027, 1).ok());
        storno = views::stornoDocument(*db, chief, closed.id, march2027);
        QCOMPARE(storno.error, QStringLiteral("ПС 1 се сторнира с датата си 31.12.2026: приключването принадлежи на "
                                              "2026 г. Период 12.2026 е приключен; отключете периодите от 01.2027 "
                                              "назад до 12.2026 от Файл › Периоди и сторнирайте отново."));
        QCOMPARE(db->scalar(documents).toLongLong(), count);
        QVERIFY(closing.yearClosed(2026));
        QVERIFY(periods.reopen(2027, 1).ok());
        QVERIFY(periods.reopen(2026, 12).ok());
        storno = views::stornoDocument(*db, chief, closed.id, march2027);
        QVERIFY2(storno.error.isEmpty(), qPrintable(storno.error));
        QVERIFY(!closing.yearClosed(2026));
    }

    // The carry-forward's own advice after an entry posted behind the
    // closing: reverse the closing and close again. Followed from the
    // journal in 2027, it ends in a closed 2026 whose late expense stays in
    // 2026.
    void lateEntryAfterTheClosing()
    {
        std::unique_ptr<Database> db = twoYears();
        const ClosingService closing(*db, chief);
        const IdResult closed = closing.closeYear(2026);
        QVERIFY2(closed.ok(), qPrintable(closed.error));
        loadLedger(*db, QStringLiteral("2026-12-30 МО 602/401 500,00 Доставчик ООД\n"));
        const IdResult refused = closing.carryForward(2026, false);
        QVERIFY2(refused.error.endsWith(QStringLiteral("сторнирайте ПС 1 и приключете отново.")), qPrintable(refused.error));
        const views::JournalOutcome storno = views::stornoDocument(*db, chief, closed.id, march2027);
        QVERIFY2(storno.error.isEmpty(), qPrintable(storno.error));
        const IdResult again = closing.closeYear(2026);
        QVERIFY2(again.ok(), qPrintable(again.error));
        const IdResult carried = closing.carryForward(2026, !closing.yearClosed(2026));
        QVERIFY2(carried.ok(), qPrintable(carried.error));
        const QMap<QString, QString> figures = yearEndFigures(*db);
        QCOMPARE(figures.value(QStringLiteral("ОПР 2026 резултат")), eur(6500).toString());
        QCOMPARE(result2026(*db), eur(-6500).toString());
        QCOMPARE(figures.value(QStringLiteral("Ведомост 2027 123")), trialCells(-6500, 0, 0));
        QCOMPARE(figures.value(QStringLiteral("Ведомост 2027 703")), trialCells(0, 0, 2000));
        QVERIFY(!figures.contains(QStringLiteral("Ведомост 2027 602")));
    }
};

} // namespace

BRINMARK_TEST(TestClosingCycle)
#include "tst_closing_cycle.moc"
