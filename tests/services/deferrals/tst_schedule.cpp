// The calendar and interest arithmetic of deferrals and loans, with the
// annuities checked against LibreOffice's own PMT, IPMT and PPMT.
#include "BrinmarkTest.h"
#include "PeerTools.h"

#include "services/deferrals/Schedule.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

// "from–to amount" per part, amounts in cents.
QStringList parts(const QList<MonthPart> &list)
{
    // The year is left out of the text, so two parts a year apart with the same amount would read
    // alike. The tests that run over three years therefore compare list sizes and amounts instead
    // of these strings.
    QStringList out;
    for (const MonthPart &p : list)
        out << QStringLiteral("%1-%2 %3").arg(p.from.toString(QStringLiteral("dd.MM")), p.to.toString(QStringLiteral("dd.MM"))).arg(p.amount.cents);
    return out;
}

QString scheduleDay(const QDate &d)
{
    return d.toString(Qt::ISODate);
}

// "due principal interest balance" per instalment, in cents.
QStringList lines(const QList<ScheduleLine> &list)
{
    // Chained arg calls fill the lowest marker still open, so the order of the calls is the order
    // of the columns: "2026-02-15 331505 5167 668495" repays 3 315,05, pays 51,67 interest and
    // leaves 6 684,95.
    QStringList out;
    for (const ScheduleLine &l : list)
        out << QStringLiteral("%1 %2 %3 %4").arg(scheduleDay(l.due)).arg(l.principal.cents).arg(l.interest.cents).arg(l.balance.cents);
    return out;
}

// A flat OpenDocument sheet that recomputes an annuity the way a schedule
// does: the payment rounded to cents by PMT, each month's interest on the
// balance left, the last instalment taking what remains; and in its first
// row LibreOffice's own IPMT and PPMT of instalment 1.
QByteArray annuitySheet(double principal, double annualPercent, int count)
{
    // Turns a yearly percentage into a monthly fraction inside the formula: 6 becomes
    // "6.000000/1200", which is 0.005. The 'f' format keeps a decimal point and avoids an
    // exponent.
    const QString rate = QStringLiteral("%1/1200").arg(annualPercent, 0, 'f', 6);
    const QString p = QString::number(principal, 'f', 2);
    QByteArray rows;
    for (int i = 1; i <= count; ++i) {
        // The balance the month starts with: the principal itself in row 1, then column D of the
        // row above. Each row so depends on the one before, as the instalments of a schedule do.
        const QString before = i == 1 ? p : QStringLiteral("[.D%1]").arg(i - 1);
        // No brackets are needed around the rate, since the product runs from left to right:
        // 10000.00*6.000000/1200 is 50.
        const QString interest = QStringLiteral("ROUND(%1*%2;2)").arg(before, rate);
        // The last row repays the whole balance left instead of payment less interest. That takes
        // up the cents lost or gained by rounding the payment, and column D ends at 0.
        const QString principalPart = i == count ? before : QStringLiteral("[.$A$1]-[.B%1]").arg(i);
        QString row = QStringLiteral("<table:table-row>");
        // PMT returns the opposite sign of the present value, hence the minus before the
        // principal. Only A1 holds the payment; later rows put an empty cell there so that
        // interest, principal and balance stay in columns B, C and D.
        row += i == 1 ? QStringLiteral("<table:table-cell table:formula=\"of:=ROUND(PMT(%1;%2;-%3);2)\"/>").arg(rate).arg(count).arg(p)
                      : QStringLiteral("<table:table-cell/>");
        row += QStringLiteral("<table:table-cell table:formula=\"of:=%1\"/>").arg(interest);
        row += QStringLiteral("<table:table-cell table:formula=\"of:=%1\"/>").arg(principalPart);
        // Both operands are whole cents, but their difference in binary floating point may not be;
        // rounding here keeps such a residue out of the next month's interest.
        row += QStringLiteral("<table:table-cell table:formula=\"of:=ROUND(%1-[.C%2];2)\"/>").arg(before).arg(i);
        if (i == 1) {
            // These two go to columns E and F of row 1, which the test reads as cells 4 and 5 of
            // the first CSV line.
            row += QStringLiteral("<table:table-cell table:formula=\"of:=ROUND(IPMT(%1;1;%2;-%3);2)\"/>").arg(rate).arg(count).arg(p);
            row += QStringLiteral("<table:table-cell table:formula=\"of:=ROUND(PPMT(%1;1;%2;-%3);2)\"/>").arg(rate).arg(count).arg(p);
        }
        row += QStringLiteral("</table:table-row>\n");
        rows += row.toUtf8();
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.2\" "
           "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
           "<office:body><office:spreadsheet><table:table table:name=\"S\">\n"
           + rows + "</table:table></office:spreadsheet></office:body></office:document>\n";
}

qint64 sheetCents(const QString &text)
{
    // Rounds rather than truncates, because 0.29 * 100 in floating point falls just below 29 and a
    // plain cast would lose a cent. A text that is no number reads as 0.
    return qRound64(text.toDouble() * 100.0);
}

// Each slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row. Amounts are in cents and rates in millionths of a percent, so 6000000 stands for 6
// %.
class TestSchedule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void spreadsOverMonths_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<bool>("byDays");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("equal parts, short first and last month")
            << qint64(120000) << QDate(2026, 1, 15) << QDate(2026, 3, 14) << false
            << QStringList{"15.01-31.01 40000", "01.02-28.02 40000", "01.03-14.03 40000"};
        // 120000 * 17 / 59 is 34576.27 and 120000 * 28 / 59 is 56949.15, both rounded to the cent;
        // the last part is the rest, 120000 - 34576 - 56949 = 28475.
        QTest::newRow("by days: 17, 28 and 14 of 59")
            << qint64(120000) << QDate(2026, 1, 15) << QDate(2026, 3, 14) << true
            << QStringList{"15.01-31.01 34576", "01.02-28.02 56949", "01.03-14.03 28475"};
        // The end day belongs to the range, so equal start and end still make one part.
        QTest::newRow("one day holds the whole amount")
            << qint64(999) << QDate(2026, 5, 5) << QDate(2026, 5, 5) << false << QStringList{"05.05-05.05 999"};
        // A reversed or invalid range gives an empty list, not an amount booked on some fallback
        // day.
        QTest::newRow("end before start") << qint64(100) << QDate(2026, 5, 5) << QDate(2026, 5, 4) << false << QStringList{};
        QTest::newRow("invalid start") << qint64(100) << QDate() << QDate(2026, 5, 4) << true << QStringList{};
    }
    void spreadsOverMonths()
    {
        QFETCH(qint64, total);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(bool, byDays);
        QFETCH(QStringList, expected);
        QCOMPARE(parts(spreadOverMonths(Money{total}, start, end, byDays)), expected);
    }

    // An instalment's interest over the months of its period: on the month
    // basis every month counts 30 days, by actual days otherwise.
    void spreadsInterestOverMonths_data()
    {
        QTest::addColumn<qint64>("interest");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<int>("basis");
        QTest::addColumn<QStringList>("expected");
        // The due date itself is outside the period, unlike the end of spreadOverMonths: due on
        // 01.05 the last part ends on 30.04.
        QTest::newRow("month basis, March and April: 60,00 and 60,00")
            << qint64(12000) << QDate(2026, 3, 1) << QDate(2026, 5, 1) << int(DayBasis::Month)
            << QStringList{"01.03-31.03 6000", "01.04-30.04 6000"};
        // By actual days March takes 12000 * 31 / 61 = 6098.36, rounded to 6098, and April the
        // remaining 5902.
        QTest::newRow("actual/365, March and April: 61 days")
            << qint64(12000) << QDate(2026, 3, 1) << QDate(2026, 5, 1) << int(DayBasis::Act365)
            << QStringList{"01.03-31.03 6098", "01.04-30.04 5902"};
        // February has 28 days but weighs 30 like March, so the halves are equal. By actual days
        // the same amount would split 28 to 31.
        QTest::newRow("month basis, February and March: 60,00 and 60,00")
            << qint64(12000) << QDate(2026, 2, 1) << QDate(2026, 4, 1) << int(DayBasis::Month)
            << QStringList{"01.02-28.02 6000", "01.03-31.03 6000"};
        // From the 12th: 19 days of March and 11 of April, of 30.
        QTest::newRow("month basis, 12.03 to 12.04: 71,25 and 41,25")
            << qint64(11250) << QDate(2026, 3, 12) << QDate(2026, 4, 12) << int(DayBasis::Month)
            << QStringList{"12.03-31.03 7125", "01.04-11.04 4125"};
        QTest::newRow("one month alone") << qint64(6000) << QDate(2026, 8, 1) << QDate(2026, 9, 1) << int(DayBasis::Month)
                                         << QStringList{"01.08-31.08 6000"};
    }
    void spreadsInterestOverMonths()
    {
        QFETCH(qint64, interest);
        QFETCH(QDate, from);
        QFETCH(QDate, due);
        QFETCH(int, basis);
        QFETCH(QStringList, expected);
        QCOMPARE(parts(spreadInterestOverMonths(Money{interest}, from, due, DayBasis(basis))), expected);
    }

    // Equal parts are rounded to the cent and the last takes the rest; only
    // where that would leave the last part nothing or less is each part
    // rounded down instead.
    void equalPartsLeaveTheRestToTheLast_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("part");
        QTest::addColumn<qint64>("last");
        // 100000 / 12 is 8333.33, so eleven parts of 8333 make 91663 and leave 8337.
        QTest::newRow("1 000,00 over 2026: 11 × 83,33 and 83,37")
            << qint64(100000) << QDate(2026, 12, 31) << 12 << qint64(8333) << qint64(8337);
        QTest::newRow("1,00 over three months: 0,33, 0,33, 0,34")
            << qint64(100) << QDate(2026, 3, 31) << 3 << qint64(33) << qint64(34);
        // Here the rounding goes up, 2777.78 to 2778, and the last part is smaller than the
        // others: 100000 - 35 * 2778 = 2770. It is still positive, so no rounding down applies.
        QTest::newRow("1 000,00 over 36 months") << qint64(100000) << QDate(2028, 12, 31) << 36 << qint64(2778)
                                                 << qint64(2770);
        // Rounding 2.78 to 3 would use 35 * 3 = 105 cents of 100. Rounded down to 2 the first 35
        // take 70 and the last gets 30.
        QTest::newRow("1,00 over 36 months, each part rounded down")
            << qint64(100) << QDate(2028, 12, 31) << 36 << qint64(2) << qint64(30);
    }
    void equalPartsLeaveTheRestToTheLast()
    {
        QFETCH(qint64, total);
        QFETCH(QDate, end);
        QFETCH(int, count);
        QFETCH(qint64, part);
        QFETCH(qint64, last);
        const QList<MonthPart> list = spreadOverMonths(Money{total}, QDate(2026, 1, 1), end, false);
        // A wrong size ends the test here, before constLast could be asked of an empty list.
        QCOMPARE(list.size(), count);
        for (qsizetype k = 0; k + 1 < list.size(); ++k)
            QCOMPARE(list.at(k).amount.cents, part);
        QCOMPARE(list.constLast().amount.cents, last);
    }

    // By days a small amount reaches every month too, and the parts add up.
    void smallAmountsByDaysReachEveryMonth()
    {
        // The three years have 1096 days, 2028 being a leap year. A month's share lies between
        // 2.55 and 2.83 cents, so rounding each to 3 would spend 105 cents before the last month.
        const QList<MonthPart> list = spreadOverMonths(Money{100}, QDate(2026, 1, 1), QDate(2028, 12, 31), true);
        QCOMPARE(list.size(), 36);
        qint64 sum = 0;
        for (const MonthPart &p : list) {
            QVERIFY2(p.amount.cents > 0, qPrintable(p.from.toString()));
            sum += p.amount.cents;
        }
        QCOMPARE(sum, 100);
    }

    void computesSchedules_data()
    {
        QTest::addColumn<qint64>("principal");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("basis");
        QTest::addColumn<QStringList>("expected");

        // The payment is 336672 cents. The first period has 31 days, 1000000 * 6 % * 31 / 360 =
        // 5167, and leaves 331505 for principal; the second has 28 days and 3120 interest. The
        // last repays the balance of 334943 plus 1731, two cents above the usual payment.
        QTest::newRow("act360 annuity, interest by the days")
            << qint64(1000000) << qint64(6000000) << 3 << int(RepaymentMethod::Annuity) << int(DayBasis::Act360)
            << QStringList{"2026-02-15 331505 5167 668495", "2026-03-15 333552 3120 334943", "2026-04-15 334943 1731 0"};
        QTest::newRow("linear 1,00 in three: 0,33, 0,33, 0,34")
            << qint64(100) << qint64(0) << 3 << int(RepaymentMethod::Linear) << int(DayBasis::Month)
            << QStringList{"2026-02-15 33 0 67", "2026-03-15 33 0 34", "2026-04-15 34 0 0"};
        // The annuity formula divides by a term that is 0 at a zero rate, so this case needs a
        // path of its own; the expected lines are those of the linear row above.
        QTest::newRow("annuity at 0 % is linear")
            << qint64(100) << qint64(0) << 3 << int(RepaymentMethod::Annuity) << int(DayBasis::Month)
            << QStringList{"2026-02-15 33 0 67", "2026-03-15 33 0 34", "2026-04-15 34 0 0"};
        // Interest stays at 1000000 * 6 % / 12 = 5000 each month because nothing is repaid before
        // the last instalment.
        QTest::newRow("bullet pays interest until the end")
            << qint64(1000000) << qint64(6000000) << 3 << int(RepaymentMethod::Bullet) << int(DayBasis::Month)
            << QStringList{"2026-02-15 0 5000 1000000", "2026-03-15 0 5000 1000000", "2026-04-15 1000000 5000 0"};
    }
    void computesSchedules()
    {
        QFETCH(qint64, principal);
        QFETCH(qint64, rate);
        QFETCH(int, count);
        QFETCH(int, method);
        QFETCH(int, basis);
        QFETCH(QStringList, expected);
        QCOMPARE(lines(repaymentSchedule(Money{principal}, Decimal{rate}, QDate(2026, 1, 15), QDate(2026, 2, 15), count,
                                         RepaymentMethod(method), DayBasis(basis))),
                 expected);
    }

    // Rounded parts of 0,03 would leave nothing for the last instalments of
    // 1,00 over 36: each is rounded down and the last repays the rest.
    void linearSmallPrincipalNeverNegative()
    {
        const QList<ScheduleLine> list = repaymentSchedule(Money{100}, Decimal{}, QDate(2026, 1, 1), QDate(2026, 2, 1), 36,
                                                           RepaymentMethod::Linear, DayBasis::Month);
        // Rounding 2.78 up to 3 would overdraw the principal after 33 instalments, the same case
        // as in equalPartsLeaveTheRestToTheLast.
        QCOMPARE(list.size(), 36);
        for (qsizetype i = 0; i + 1 < list.size(); ++i)
            QCOMPARE(list.at(i).principal.cents, 2);
        QCOMPARE(list.last().principal.cents, 30);
        QCOMPARE(list.last().balance.cents, 0);
    }

    // Each row spoils one argument and keeps the others valid, so an empty schedule can be put
    // down to that argument alone.
    void refusesWhatIsNoLoan_data()
    {
        QTest::addColumn<qint64>("principal");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDate>("first");
        QTest::newRow("no instalments") << qint64(100) << 0 << QDate(2026, 2, 1);
        QTest::newRow("no principal") << qint64(0) << 3 << QDate(2026, 2, 1);
        QTest::newRow("first due before the start") << qint64(100) << 3 << QDate(2025, 12, 31);
    }
    void refusesWhatIsNoLoan()
    {
        QFETCH(qint64, principal);
        QFETCH(int, count);
        QFETCH(QDate, first);
        QVERIFY(repaymentSchedule(Money{principal}, Decimal{6000000}, QDate(2026, 1, 1), first, count,
                                  RepaymentMethod::Annuity, DayBasis::Month)
                    .isEmpty());
    }

    // The third date tells two ways of counting apart: two months added to the first due date give
    // 31.03, while a month added to 29.02 would give 29.03.
    void dueDatesKeepTheMonthEnd()
    {
        const QList<ScheduleLine> list = repaymentSchedule(Money{30000}, Decimal{}, QDate(2028, 1, 1), QDate(2028, 1, 31), 3,
                                                           RepaymentMethod::Linear, DayBasis::Month);
        QCOMPARE(list.at(1).due, QDate(2028, 2, 29));
        QCOMPARE(list.at(2).due, QDate(2028, 3, 31));
    }

    void periodInterestByBasis()
    {
        // On the month basis the dates don't set the length: even from January to the end of
        // December it is one month's interest, 10 000,00 * 6 % / 12 = 50,00.
        QCOMPARE(periodInterest(Money{1000000}, Decimal{6000000}, QDate(2026, 1, 1), QDate(2026, 12, 31), DayBasis::Month).cents, 5000);
        // A period that ends before it starts bears no interest, not a negative amount.
        QCOMPARE(periodInterest(Money{1000000}, Decimal{6000000}, QDate(2026, 2, 1), QDate(2026, 1, 1), DayBasis::Act365).cents, 0);
        QCOMPARE(periodInterest(Money{1000000}, Decimal{6000000}, QDate(2026, 1, 15), QDate(2026, 2, 15), DayBasis::Act360).cents, 5167);
        QCOMPARE(periodInterest(Money{1000000}, Decimal{}, QDate(2026, 1, 15), QDate(2026, 2, 15), DayBasis::Act360).cents, 0);
    }

    void annuityMatchesLibreOffice_data()
    {
        QTest::addColumn<qint64>("principal");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("payment");
        QTest::newRow("10 000 at 6 % over 12") << qint64(1000000) << qint64(6000000) << 12 << qint64(86066);
        QTest::newRow("100 000 at 5,5 % over 60") << qint64(10000000) << qint64(5500000) << 60 << qint64(191012);
    }
    void annuityMatchesLibreOffice()
    {
        QFETCH(qint64, principal);
        QFETCH(qint64, rate);
        QFETCH(int, count);
        QFETCH(qint64, payment);
        const QList<ScheduleLine> ours = repaymentSchedule(Money{principal}, Decimal{rate}, QDate(2026, 1, 15),
                                                           QDate(2026, 2, 15), count, RepaymentMethod::Annuity, DayBasis::Month);
        QCOMPARE(ours.size(), count);
        // Principal and interest of the first instalment must add up to the rounded payment, known
        // beforehand for each row: 860,66 and 1 910,12.
        QCOMPARE(ours.first().principal.cents + ours.first().interest.cents, payment);
        QCOMPARE(ours.last().balance.cents, 0);

        // Looked up only after the checks above, so the payment and the final balance are tested
        // on machines without LibreOffice too.
        const QString office = libreOffice();
        if (office.isEmpty())
            QSKIP("LibreOffice is not installed");
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        // The base name matters: the converted file is read back below as annuity.csv.
        const QString sheet = scratch.filePath(QStringLiteral("annuity.fods"));
        QFile file(sheet);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Cents become currency units and millionths become percent: 1000000 and 6000000 are
        // passed as 10000.0 and 6.0.
        file.write(annuitySheet(double(principal) / 100.0, double(rate) / 1000000.0, count));
        // Closing flushes the buffered text, which LibreOffice must find complete on disk.
        file.close();
        const ToolRun run = convertWithLibreOffice(scratch.path(), QStringLiteral("csv"), {sheet}, scratch.filePath(QStringLiteral("out")));
        QVERIFY2(run.ok(), qPrintable(run.report()));
        QFile csv(scratch.filePath(QStringLiteral("out/annuity.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), count);
        for (int i = 0; i < count; ++i) {
            // Splitting at commas relies on amounts written with a decimal point; a decimal comma
            // would cut one amount into two cells.
            const QStringList cells = rows.at(i).split(QLatin1Char(','));
            QVERIFY2(cells.size() >= 4, qPrintable(rows.at(i)));
            if (i == 0) {
                QCOMPARE(sheetCents(cells.at(0)), payment);
                QCOMPARE(sheetCents(cells.at(4)), ours.first().interest.cents);
                // PPMT takes the unrounded payment: a cent apart at most.
                QVERIFY(qAbs(sheetCents(cells.at(5)) - ours.first().principal.cents) <= 1);
            }
            // The sheet rounds at the same steps as the schedule, so each instalment must agree to
            // the cent, without the tolerance PPMT gets.
            QCOMPARE(sheetCents(cells.at(1)), ours.at(i).interest.cents);
            QCOMPARE(sheetCents(cells.at(2)), ours.at(i).principal.cents);
            QCOMPARE(sheetCents(cells.at(3)), ours.at(i).balance.cents);
        }
    }
};

} // namespace

BRINMARK_TEST(TestSchedule)
#include "tst_schedule.moc"
