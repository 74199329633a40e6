#include "BrinmarkTest.h"
#include "services/common/Holidays.h"

#include <QTest>

#include <algorithm>

namespace {

using namespace tolmo;

namespace {

QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

QList<QDate> sorted(const QSet<QDate> &set)
{
    QList<QDate> list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

class TestHolidays : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void orthodoxEaster_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("easter");
        QTest::newRow("2020") << 2020 << d(2020, 4, 19);
        QTest::newRow("2021") << 2021 << d(2021, 5, 2);
        QTest::newRow("2022") << 2022 << d(2022, 4, 24);
        QTest::newRow("2023") << 2023 << d(2023, 4, 16);
        QTest::newRow("2024") << 2024 << d(2024, 5, 5);
        QTest::newRow("2025") << 2025 << d(2025, 4, 20);
        QTest::newRow("2026") << 2026 << d(2026, 4, 12);
        QTest::newRow("2027") << 2027 << d(2027, 5, 2);
        QTest::newRow("2028") << 2028 << d(2028, 4, 16);
        QTest::newRow("2029") << 2029 << d(2029, 4, 8);
        QTest::newRow("2030") << 2030 << d(2030, 4, 28);
        QTest::newRow("1900") << 1900 << d(1900, 4, 22);
        QTest::newRow("2099") << 2099 << d(2099, 4, 12);
        // From 2100 the calendars are 14 days apart, from 2200 15, ...
        QTest::newRow("2100") << 2100 << d(2100, 5, 2);
        QTest::newRow("2101") << 2101 << d(2101, 4, 24);
        QTest::newRow("2150") << 2150 << d(2150, 4, 19);
        QTest::newRow("2200") << 2200 << d(2200, 4, 6);
        QTest::newRow("2201") << 2201 << d(2201, 4, 26);
        QTest::newRow("2300") << 2300 << d(2300, 4, 15);
        QTest::newRow("2400") << 2400 << d(2400, 4, 16);
        QTest::newRow("2500") << 2500 << d(2500, 4, 25);
    }
    void orthodoxEaster()
    {
        QFETCH(int, year);
        QFETCH(QDate, easter);
        QCOMPARE(holidays::orthodoxEaster(year), easter);
    }

    void easterIsASundayInSpring()
    {
        for (int year = 1900; year <= 2600; ++year) {
            const QDate easter = holidays::orthodoxEaster(year);
            QVERIFY2(easter.isValid() && easter.dayOfWeek() == Qt::Sunday, qPrintable(QString::number(year)));
            QCOMPARE(easter.year(), year);
            QVERIFY(easter >= d(year, 4, 4) && easter <= d(year, 5, 8 + (year >= 2100) + (year >= 2200) + (year >= 2300)
                                                                + (year >= 2500)));
        }
    }

    void officialHolidays_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<QList<QDate>>("days");
        QTest::newRow("2026") << 2026
                              << QList<QDate>{d(2026, 1, 1),   d(2026, 3, 3),   d(2026, 4, 10),  d(2026, 4, 11),
                                              d(2026, 4, 12),  d(2026, 4, 13),  d(2026, 5, 1),   d(2026, 5, 6),
                                              d(2026, 5, 24),  d(2026, 5, 25),  d(2026, 9, 6),   d(2026, 9, 7),
                                              d(2026, 9, 22),  d(2026, 12, 24), d(2026, 12, 25), d(2026, 12, 26),
                                              d(2026, 12, 28)};
        // 1 May is the Saturday before Easter: its replacement skips Easter
        // Monday. 25 and 26 December fall on the weekend.
        QTest::newRow("2021") << 2021
                              << QList<QDate>{d(2021, 1, 1),   d(2021, 3, 3),   d(2021, 4, 30),  d(2021, 5, 1),
                                              d(2021, 5, 2),   d(2021, 5, 3),   d(2021, 5, 4),   d(2021, 5, 6),
                                              d(2021, 5, 24),  d(2021, 9, 6),   d(2021, 9, 22),  d(2021, 12, 24),
                                              d(2021, 12, 25), d(2021, 12, 26), d(2021, 12, 27), d(2021, 12, 28)};
        // 24 December on a Saturday: 24 -> 27, 25 -> 28, 26 is a Monday.
        QTest::newRow("2022") << 2022
                              << QList<QDate>{d(2022, 1, 1),   d(2022, 1, 3),   d(2022, 3, 3),   d(2022, 4, 22),
                                              d(2022, 4, 23),  d(2022, 4, 24),  d(2022, 4, 25),  d(2022, 5, 1),
                                              d(2022, 5, 2),   d(2022, 5, 6),   d(2022, 5, 24),  d(2022, 9, 6),
                                              d(2022, 9, 22),  d(2022, 12, 24), d(2022, 12, 25), d(2022, 12, 26),
                                              d(2022, 12, 27), d(2022, 12, 28)};
    }
    void officialHolidays()
    {
        QFETCH(int, year);
        QFETCH(QList<QDate>, days);
        QCOMPARE(sorted(holidays::officialHolidays(year)), days);
    }

    void isNonWorking_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QList<QDate>>("extra");
        QTest::addColumn<bool>("dayOff");
        QTest::newRow("2021-05-04 replaces 1 May") << d(2021, 5, 4) << QList<QDate>{} << true;
        QTest::newRow("2021-05-05 working") << d(2021, 5, 5) << QList<QDate>{} << false;
        QTest::newRow("2021-12-27") << d(2021, 12, 27) << QList<QDate>{} << true;
        QTest::newRow("2021-12-28") << d(2021, 12, 28) << QList<QDate>{} << true;
        QTest::newRow("2021-12-29 working") << d(2021, 12, 29) << QList<QDate>{} << false;
        QTest::newRow("2022-01-03") << d(2022, 1, 3) << QList<QDate>{} << true;
        QTest::newRow("2022-01-04 working") << d(2022, 1, 4) << QList<QDate>{} << false;
        QTest::newRow("2028-01-03") << d(2028, 1, 3) << QList<QDate>{} << true;
        QTest::newRow("2028-05-08") << d(2028, 5, 8) << QList<QDate>{} << true;
        QTest::newRow("2028-05-09 working") << d(2028, 5, 9) << QList<QDate>{} << false;
        QTest::newRow("2028 Easter Monday") << d(2028, 4, 17) << QList<QDate>{} << true;
        QTest::newRow("2026-12-28") << d(2026, 12, 28) << QList<QDate>{} << true;
        QTest::newRow("2026-12-29 working") << d(2026, 12, 29) << QList<QDate>{} << false;
        QTest::newRow("2026-12-29 in extra") << d(2026, 12, 29) << QList<QDate>{d(2026, 12, 29)} << true;
        QTest::newRow("a Saturday") << d(2026, 6, 13) << QList<QDate>{} << true;
        QTest::newRow("a Sunday") << d(2026, 6, 14) << QList<QDate>{} << true;
        QTest::newRow("a Wednesday") << d(2026, 6, 17) << QList<QDate>{} << false;
        // In 2100 the calendars are 14 days apart: Good Friday is 30 April,
        // not Thursday 29 April.
        QTest::newRow("2100 Thursday before Easter") << d(2100, 4, 29) << QList<QDate>{} << false;
        QTest::newRow("2100 Good Friday") << d(2100, 4, 30) << QList<QDate>{} << true;
        QTest::newRow("2100 Easter Monday") << d(2100, 5, 3) << QList<QDate>{} << true;
    }
    void isNonWorking()
    {
        QFETCH(QDate, date);
        QFETCH(QList<QDate>, extra);
        QFETCH(bool, dayOff);
        QCOMPARE(holidays::isNonWorking(date, QSet<QDate>(extra.cbegin(), extra.cend())), dayOff);
    }

    void deadline_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QList<QDate>>("extra");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("Saturday 23 May 2026") << d(2026, 5, 23) << QList<QDate>{} << d(2026, 5, 26);
        QTest::newRow("with 26 May as extra") << d(2026, 5, 23) << QList<QDate>{d(2026, 5, 26)} << d(2026, 5, 27);
        QTest::newRow("working Wednesday") << d(2026, 6, 17) << QList<QDate>{} << d(2026, 6, 17);
        QTest::newRow("working Wednesday, other extra") << d(2026, 6, 17) << QList<QDate>{d(2026, 6, 18)}
                                                        << d(2026, 6, 17);
        QTest::newRow("Christmas 2021") << d(2021, 12, 24) << QList<QDate>{} << d(2021, 12, 29);
        QTest::newRow("Easter 2021 run") << d(2021, 4, 30) << QList<QDate>{} << d(2021, 5, 5);
        QTest::newRow("over the new year") << d(2022, 12, 31) << QList<QDate>{} << d(2023, 1, 3);
        QTest::newRow("invalid date") << QDate() << QList<QDate>{} << QDate();
    }
    void deadline()
    {
        QFETCH(QDate, date);
        QFETCH(QList<QDate>, extra);
        QFETCH(QDate, expected);
        QCOMPARE(holidays::deadline(date, QSet<QDate>(extra.cbegin(), extra.cend())), expected);
    }
};

} // namespace

BRINMARK_TEST(TestHolidays)
#include "tst_holidays.moc"
