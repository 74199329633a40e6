// The deferrals screen with its card, and the accruals screen.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/deferrals/DeferralService.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

class DeferralScreens {
public:
    DeferralScreens() : db(openCompany())
    {
        for (const char *code : {"613", "614", "384"})
            ensureAccount(*db, QString::fromLatin1(code));
    }

    qint64 deferral(const QDate &start, const QDate &end, qint64 total, bool active = true)
    {
        Deferral d;
        d.name = QStringLiteral("Абонамент");
        d.total = Money{total};
        d.start = start;
        d.end = end;
        d.byDays = false;
        d.balanceAccount = QStringLiteral("614");
        d.resultAccount = QStringLiteral("613");
        d.active = active;
        const IdResult r = DeferralService(*db, chief).save(d);
        if (!r.ok())
            qFatal("%s", qPrintable(r.error));
        return r.id;
    }

    Table build(const QString &key, const QString &arg = QString()) const
    {
        Context c = contextFor(*db, chief, QDate(2026, 3, 1));
        c.arg = arg;
        return builderFor(arg.isEmpty() ? key : key + QLatin1Char(':') + arg)(c);
    }

    std::unique_ptr<Database> db;
};

class TestDeferralViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listShowsWhatIsRecognised()
    {
        DeferralScreens s;
        QCOMPARE(s.build(QStringLiteral("fs.df")).rows.size(), 0);
        const qint64 id = s.deferral(QDate(2026, 1, 1), QDate(2026, 12, 31), 120000);
        s.deferral(QDate(2026, 5, 1), QDate(2026, 6, 30), 20000);
        s.deferral(QDate(2026, 1, 1), QDate(2026, 2, 28), 20000, false);
        const DeferralService service(*s.db, chief);
        for (int month = 1; month <= 3; ++month)
            QVERIFY(service.run(2026, month, true).ok());
        Table t = s.build(QStringLiteral("fs.df"));
        QCOMPARE(t.subtitle, QStringLiteral("разходи и приходи за бъдещи периоди · 03.2026"));
        QCOMPARE(t.rows.size(), 4);
        QCOMPARE(t.rows[0].cells.at(4).text, Money{30000}.toString());
        QCOMPARE(t.rows[0].cells.at(5).text, Money{90000}.toString());
        QCOMPARE(t.rows[0].cells.at(6).style, QStringLiteral("right muted"));
        QCOMPARE(t.rows[1].cells.at(0).text, QStringLiteral("Абонамент · спряно"));
        QCOMPARE(t.rows[3].kind, QStringLiteral("total"));
        QVERIFY(!t.buttons.last().primary);

        const Table card = s.build(QStringLiteral("fs.df"), QString::number(id));
        QCOMPARE(card.rows.size(), 12);
        QCOMPARE(card.rows[0].cells.at(4).text, QStringLiteral("признато"));
        QCOMPARE(card.rows[3].cells.at(4).text, QStringLiteral("предстои"));
        QCOMPARE(card.rows.last().cells.at(3).text, Money{0}.toString());
        QCOMPARE(s.build(QStringLiteral("fs.df"), QStringLiteral("abc")).title, QStringLiteral("Разсрочвания"));
    }

    // A new deferral is split by the days of each month unless the user
    // picks equal months.
    void newDeferralIsSplitByDays()
    {
        DeferralScreens s;
        const QVariantMap form =
            forms::formFor(forms::FormContext{*s.db, chief, QStringLiteral("Проба ООД"), QDate(2026, 3, 1), QDate(2026, 3, 10)},
                           QStringLiteral("deferral:new"));
        QString method;
        for (const QVariant &field : form.value(QStringLiteral("fields")).toList()) {
            if (field.toMap().value(QStringLiteral("key")).toString() == QLatin1String("method"))
                method = field.toMap().value(QStringLiteral("value")).toString();
        }
        QCOMPARE(method, QStringLiteral("days"));
    }

    void accrualOffersToPostItsReversal()
    {
        DeferralScreens s;
        const DeferralService service(*s.db, chief);
        QVERIFY(service.accrue(QDate(2026, 2, 28), QStringLiteral("602"), QStringLiteral("401"), Money{5000},
                               QStringLiteral("Ток за февруари"), 0, QDate(2026, 3, 20), true)
                    .ok());
        QVERIFY(service.accrue(QDate(2026, 3, 10), QStringLiteral("602"), QStringLiteral("401"), Money{7000},
                               QStringLiteral("Вода"), 0, QDate(2026, 3, 21), false)
                    .ok());
        const Table t = s.build(QStringLiteral("fs.ac"));
        QCOMPARE(t.rows.size(), 2);
        QCOMPARE(t.rows[0].cells.at(6).text, QStringLiteral("20.03.2026 · чернова"));
        QCOMPARE(t.rows[0].cells.at(6).style, QStringLiteral("warn"));
        QCOMPARE(t.rows[0].action, QStringLiteral("Осчетоводи"));
        QCOMPARE(t.rows[1].cells.at(5).text, QStringLiteral("чернова"));
        QCOMPARE(t.rows[1].cells.at(6).style, QStringLiteral("muted"));
    }
};

} // namespace

BRINMARK_TEST(TestDeferralViews)
#include "tst_deferral_views.moc"
