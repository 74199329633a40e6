// The register and plan screens of fixed assets, the asset's card form and
// the monthly depreciation command, as data.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/assets/AssetService.h"
#include "views/Actions.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"
#include "views/forms/FormValues.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

const QDate march(2026, 3, 1);

QStringList cellTexts(const Row &row)
{
    QStringList out;
    for (const Cell &c : row.cells)
        out << c.text;
    return out;
}

QString eurText(qint64 euros)
{
    return Money{euros * 100}.toString();
}

struct Answer {
    bool ok = false;
    QString message;
};

class TstAssetViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    QString password;

    Table view(const QString &key, const QDate &period = march) const
    {
        const std::optional<Table> t = buildView(contextFor(*db, chief, period), key);
        if (!t)
            qFatal("no screen %s", qPrintable(key));
        return *t;
    }

    // The window's command "Начисли амортизации" in that period.
    Answer accrue(const QDate &period) const
    {
        Answer a;
        a.message = runAction(contextFor(*db, chief, period), QStringLiteral("assets:accrue"), &a.ok);
        return a;
    }

    QVariantMap submit(const QString &key, const QVariantMap &values)
    {
        forms::SubmitContext ctx{*db, chief, QStringLiteral("Тест ООД"), march, QString(), password};
        return forms::submitForm(ctx, forms::FormKey::split(key), values);
    }

    // A machine of 12 000 from the form: 10 % on the books, 30 % for tax.
    qint64 addMachine(const QString &number, const QString &date = QStringLiteral("15.01.2026"))
    {
        const QVariantMap result = submit(QStringLiteral("asset:new"),
                                          {{"inv", number}, {"name", "Машина " + number}, {"account", "204"},
                                           {"cost", "12000,00"}, {"date", date}, {"category", "II"},
                                           {"rate", "10 %"}, {"taxRate", "30%"}});
        if (!result.value(QStringLiteral("ok")).toBool())
            qFatal("%s", qPrintable(result.value(QStringLiteral("error")).toString()));
        return db->scalar(QStringLiteral("SELECT id FROM fixed_assets WHERE inventory_no = ?"), {number}).toLongLong();
    }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        ensureAccount(*db, QStringLiteral("204"));
        ensureAccount(*db, QStringLiteral("241"));
        ensureAccount(*db, QStringLiteral("603"));
    }

    void emptyRegister()
    {
        const Table r = view(QStringLiteral("fa.r"));
        QVERIFY(!r.placeholder);
        QVERIFY(r.rows.isEmpty());
        QCOMPARE(r.emptyText, QStringLiteral("Няма дълготрайни активи. Добавете с „Нов актив“."));
        QCOMPARE(r.subtitle, QStringLiteral("към 31.03.2026 · амортизация от месеца след въвеждането"));
        QCOMPARE(r.chips.size(), 1);
        QCOMPARE(r.chips.constFirst().text, QStringLiteral("Амортизациите за 03.2026 не са начислени"));
        QVERIFY(r.chips.constFirst().warn);
        const Table p = view(QStringLiteral("fa.p"));
        QVERIFY(p.rows.isEmpty());
        QCOMPARE(p.emptyText, defaultEmptyText());
    }

    // Two machines entered through the form; February and March booked by
    // the window's command: the register shows the end of March, the plan
    // the whole year, accounting against tax.
    void registerAndPlan()
    {
        const qint64 first = addMachine(QStringLiteral("M-01"));
        addMachine(QStringLiteral("M-02"), QStringLiteral("10.03.2026"));
        for (int month : {2, 3}) {
            const Answer done = accrue(QDate(2026, month, 1));
            QVERIFY2(done.ok, qPrintable(done.message));
            QCOMPARE(done.message, QStringLiteral("Амортизациите за %1 са начислени.").arg(QStringLiteral("%1.2026").arg(month, 2, 10, QLatin1Char('0'))));
        }
        const Table r = view(QStringLiteral("fa.r"));
        QCOMPARE(r.rows.size(), 3);
        QCOMPARE(cellTexts(r.rows.at(0)), (QStringList{"M-01", "Машина M-01", "204", "01.2026", eurText(12000), "10 %",
                                                       eurText(100), eurText(200), eurText(11800)}));
        QCOMPARE(r.rows.at(0).rowKey, QStringLiteral("asset:%1").arg(first));
        QCOMPARE(r.rows.at(0).link, QStringLiteral("fa.card:%1").arg(first));
        QCOMPARE(r.rows.at(2).kind, QStringLiteral("total"));
        QCOMPARE(cellTexts(r.rows.at(2)), (QStringList{"", "Общо", "", "", eurText(24000), "", eurText(200),
                                                       eurText(200), eurText(23800)}));
        QCOMPARE(r.chips.constFirst().text, QStringLiteral("Амортизациите за 03.2026 са начислени ✓"));
        QVERIFY(!r.chips.constFirst().warn);

        const Table p = view(QStringLiteral("fa.p"));
        QCOMPARE(p.subtitle, QStringLiteral("счетоводен (САП) и данъчен (ДАП) за 2026 г."));
        // M-01 from February: 11 months; M-02 from April: 9 months
        QCOMPARE(cellTexts(p.rows.at(0)), (QStringList{"Машина M-01", "Категория II", "10 %", eurText(1100), "30 %",
                                                       eurText(3300), eurText(2200)}));
        QCOMPARE(cellTexts(p.rows.at(1)).mid(3), (QStringList{eurText(900), "30 %", eurText(2700), eurText(1800)}));
        QCOMPARE(cellTexts(p.rows.at(2)), (QStringList{"Общо", "", "", eurText(2000), "", eurText(6000), eurText(4000)}));
        // a booked month changes nothing in the plan
        const Answer again = accrue(QDate(2026, 4, 1));
        QVERIFY(again.ok);
        QCOMPARE(cellTexts(view(QStringLiteral("fa.p")).rows.at(2)), cellTexts(p.rows.at(2)));
        // a second accrual of a booked month is refused
        const Answer twice = accrue(march);
        QVERIFY(!twice.ok);
        QVERIFY(twice.message.startsWith(QStringLiteral("Амортизациите за 03.2026 вече са начислени")));
    }

    // The form opens a stored asset with its values and refuses what does not read.
    void cardForm_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty cost") << "cost" << "" << "Проверете стойността, нормите и натрупаната амортизация.";
        QTest::newRow("bad rate") << "rate" << "abc" << "Проверете стойността, нормите и натрупаната амортизация.";
        QTest::newRow("bad month") << "until" << "13.2024" << "Месецът е във вид мм.гггг.";
        QTest::newRow("opening without month") << "acc" << "1200,00" << "Въведете до кой месец е натрупаната амортизация.";
        QTest::newRow("tax rate over the cap") << "taxRate" << "31" << "Данъчната норма за категория II е до 30 %.";
    }

    void cardForm()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, error);
        QVariantMap values{{"inv", "X-1"}, {"name", "Струг"}, {"account", "204"}, {"cost", "5000"},
                           {"date", "01.02.2026"}, {"category", "II"}, {"rate", "10"}, {"taxRate", "30"}};
        values.insert(field, value);
        const QVariantMap result = submit(QStringLiteral("asset:new"), values);
        QCOMPARE(result.value(QStringLiteral("error")).toString(), error);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM fixed_assets")).toInt(), 0);
    }

    void cardFormOfAStoredAsset()
    {
        const qint64 id = addMachine(QStringLiteral("M-07"));
        const QVariantMap form = forms::formFor(forms::FormContext{*db, chief, QStringLiteral("Тест ООД"), march,
                                                                   QDate(2026, 3, 20)},
                                                QStringLiteral("asset:%1").arg(id));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("M-07 Машина M-07"));
        QStringList got;
        for (const QVariant &f : form.value(QStringLiteral("fields")).toList())
            got << f.toMap().value(QStringLiteral("key")).toString() + QLatin1Char('=')
                       + f.toMap().value(QStringLiteral("value")).toString();
        QCOMPARE(got, (QStringList{"inv=M-07", "account=204", "name=Машина M-07", "cost=" + eurText(12000),
                                   "date=01.01.2026", "category=II", "rate=10", "taxRate=30", "acc=", "until=",
                                   "disposed="}));
        const QVariantMap fresh = forms::formFor(
            forms::FormContext{*db, chief, QStringLiteral("Тест ООД"), march, QDate(2026, 3, 20)}, QStringLiteral("asset:new"));
        QCOMPARE(fresh.value(QStringLiteral("title")).toString(), QStringLiteral("Нов дълготраен актив"));
    }
};

} // namespace

BRINMARK_TEST(TstAssetViews)
#include "tst_asset_views.moc"
