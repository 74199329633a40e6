// The VAT screens as data: what each shows of a worked month.
#include "BrinmarkTest.h"
#include "VatFixture.h"
#include "ViewsFixture.h"

#include "services/vat/VatService.h"
#include "views/vat/VatCommands.h"
#include "views/vat/VatViews.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

namespace {

// Flattens a row to its texts so that one QCOMPARE can check a whole row against a QStringList.
// Cell styles are dropped here, so the tests that care about a style read the cell itself.
QStringList texts(const Row &row)
{
    QStringList out;
    for (const Cell &c : row.cells)
        out << c.text;
    return out;
}

// A row pointer into a temporary table would dangle: keep the table in a local.
const Row *rowWith(Table &&, int column, const QString &text) = delete;
// Returns the first row whose cell in that column equals the text exactly, or null when none does.
// Rows can have fewer cells than the table has columns, so the size is checked before the cell is
// read. The pointer refers into the table passed in and is good only as long as that table lives
// unchanged.
const Row *rowWith(const Table &t, int column, const QString &text)
{
    for (const Row &row : t.rows) {
        if (row.cells.size() > column && row.cells.at(column).text == text)
            return &row;
    }
    return nullptr;
}

QString money(qint64 cents)
{
    return Money{cents}.toString();
}

} // namespace

// Each test prepares the database, calls a view function with a Context and compares the Table it
// returns: texts, button keys, styles and subtitle. A Table holds the state at the time of the
// call, so a test that changes the data calls the view again.
class TstVatViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // Builds a new context for March 2026 at each call, on the database that init() has set. The
    // filter is passed on just as given, blanks included, which the review test relies on.
    Context march(const QString &filter = QString()) const
    {
        Context c = contextFor(*db, chief, QDate(2026, 3, 1));
        c.filter = filter;
        return c;
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so a change to the company
    // in one row is made on a Database object that the next row no longer uses.
    void init() { db = openCompany(); }

    // An empty title stands for "no such screen". The last three rows show that the key is matched
    // exactly: "R" and "p " find nothing, although "r" and "p" do.
    void router_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("title");
        QTest::newRow("r") << "r" << "Видове сделки по ЗДДС";
        QTest::newRow("p") << "p" << "Дневник за покупките";
        QTest::newRow("s") << "s" << "Дневник за продажбите";
        QTest::newRow("d") << "d" << "Справка-декларация по ЗДДС";
        QTest::newRow("v") << "v" << "VIES декларация";
        QTest::newRow("k") << "k" << "Данъчен календар";
        QTest::newRow("pc") << "pc" << "Частичен данъчен кредит";
        QTest::newRow("upper case") << "R" << QString();
        QTest::newRow("trailing blank") << "p " << QString();
        QTest::newRow("empty") << "" << QString();
    }

    void router()
    {
        QFETCH(QString, sub);
        QFETCH(QString, title);
        const Builder b = vatBuilder(sub);
        QCOMPARE(bool(b), !title.isEmpty());
        if (b)
            QCOMPARE(b(march()).title, title);
    }

    // No document is added, so this pins what each screen says about nothing: the ledgers, the
    // VIES view and the review have their own empty texts, while the return still has rows and can
    // still be filed.
    void emptyMonth()
    {
        for (const Builder &b : {Builder(purchaseLedgerView), Builder(salesLedgerView)}) {
            const Table t = b(march());
            QVERIFY(t.rows.isEmpty());
            QCOMPARE(t.emptyText, QStringLiteral("Няма документи в дневника за периода."));
            QCOMPARE(t.buttons.size(), 1);
            QCOMPARE(t.buttons.first().key, QStringLiteral("go:vat.r"));
        }
        const Table r = vatReturnView(march());
        QCOMPARE(r.chips.size(), 1);
        QCOMPARE(r.chips.first().text, QStringLiteral("За внасяне 0,00"));
        QVERIFY(!rowWith(r, 0, "16") && !rowWith(r, 0, "32"));
        // With nothing to pay the return ends at cell 50. Rows 70 and 71 follow it only in the
        // tests below, where there is an amount due.
        QCOMPARE(texts(r.rows.last()), (QStringList{"50", "ДДС за внасяне", "0,00"}));
        QCOMPARE(r.buttons.size(), 2);
        // The key carries the year, the month without a leading zero and the state to be set: 1
        // marks the return as filed, 0 takes the filing back.
        QCOMPARE(r.buttons.last().key, QStringLiteral("vat:filed:2026-3:1"));
        // Only the text up to the date is compared here; the date itself is the subject of
        // returnDeadline().
        QVERIFY(r.subtitle.startsWith(QStringLiteral("данъчен период 03.2026 · подаване до ")));
        QCOMPARE(viesView(march()).emptyText,
                 QStringLiteral("Няма вътреобщностни доставки за периода. VIES декларация не се подава."));
        QCOMPARE(dealsReview(march()).emptyText, QStringLiteral("Няма документи с ДДС за периода."));
    }

    // A company registered from April: its March has neither ledgers nor a
    // return, nothing to file and nothing to pay.
    void monthBeforeTheRegistration()
    {
        db->exec(QStringLiteral("UPDATE company SET vat_registered_on = '2026-04-01'"));
        const QString note = QStringLiteral("Фирмата не е регистрирана по ЗДДС през 03.2026 (регистрирана е от "
                                            "01.04.2026): за месеца няма дневници по ДДС и справка-декларация.");
        // The VIES view gives the registration note here too, in place of its own text about a
        // month without deliveries.
        for (const Builder &b : {Builder(purchaseLedgerView), Builder(salesLedgerView), Builder(viesView)}) {
            const Table t = b(march());
            QVERIFY(t.rows.isEmpty());
            QCOMPARE(t.emptyText, note);
        }
        const Table r = vatReturnView(march());
        QVERIFY(r.rows.isEmpty());
        QCOMPARE(r.emptyText, note);
        QCOMPARE(chipsOf(r), QStringLiteral("Не се подава"));
        QVERIFY(r.buttons.isEmpty());
        // The subtitle stops after the period: a month without a return names no filing day.
        QCOMPARE(r.subtitle, QStringLiteral("данъчен период 03.2026"));
    }

    // The return names its own day: the 14th of the next month, moved past
    // a day off, and not the quarter's declaration of civil contracts due
    // earlier in January, April, July and October.
    void returnDeadline_data()
    {
        QTest::addColumn<QString>("until");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("subtitle");
        // The September return falls due in October, one of the months with the earlier
        // declaration, so a mix-up of the two would show in this row.
        QTest::newRow("September") << QString() << 9 << "данъчен период 09.2026 · подаване до 14.10.2026";
        // 14.11.2026 is a Saturday and the 15th a Sunday, so the day moves to Monday the 16th.
        QTest::newRow("October, 14.11 a Saturday")
            << QString() << 10 << "данъчен период 10.2026 · подаване до 16.11.2026";
        // Registration that ends on the last day of the month still leaves that month its return,
        // due after the registration is over.
        QTest::newRow("October, registration ended 31.10")
            << "2026-10-31" << 10 << "данъчен период 10.2026 · подаване до 16.11.2026";
    }

    void returnDeadline()
    {
        QFETCH(QString, until);
        QFETCH(int, month);
        QFETCH(QString, subtitle);
        if (!until.isEmpty())
            db->exec(QStringLiteral("UPDATE company SET vat_registered_until = ?"), {until});
        QCOMPARE(vatReturnView(contextFor(*db, chief, QDate(2026, month, 1))).subtitle, subtitle);
    }

    // The figures hang together: cell 20 less cell 40 is 2 690,00 − 1 530,00 = 1 160,00 in cell
    // 50. Nothing is set off in cell 70, so cell 71 and the chip show the same 1 160,00.
    void returnOfTheWorkedMonth()
    {
        workedMonth(*db);
        const Table t = vatReturnView(march());
        QCOMPARE(texts(*rowWith(t, 0, "01")).last(), money(1900000));
        QCOMPARE(texts(*rowWith(t, 0, "20")).last(), money(269000));
        QCOMPARE(rowWith(t, 0, "20")->cells.last().style, QStringLiteral("right bold"));
        QCOMPARE(texts(*rowWith(t, 0, "40")).last(), money(153000));
        QVERIFY(rowWith(t, 0, "19") && rowWith(t, 0, "42"));
        QCOMPARE(texts(*rowWith(t, 0, "50")), (QStringList{"50", "ДДС за внасяне", money(116000)}));
        QCOMPARE(texts(*rowWith(t, 0, "70")).last(), money(0));
        QCOMPARE(texts(t.rows.last()), (QStringList{"71", "Данък за внасяне от кл. 50, ефективно внесен", money(116000)}));
        QCOMPARE(t.chips.first().text, QStringLiteral("За внасяне ") + money(116000));
        // The payment button hands its form the amount as formatted text, with a no-break space
        // between the thousands, followed by the description. Colons separate the parts of the
        // key.
        QCOMPARE(t.buttons.first().key, QStringLiteral("form:budgetpay:new:tax:1\u00A0160,00:ДДС за 03.2026"));

        QVERIFY(VatService(*db).setFiled(2026, 3, true, chief).ok());
        const Table filed = vatReturnView(march());
        QCOMPARE(filed.buttons.last().label, QStringLiteral("Отмени подаването"));
        QCOMPARE(filed.buttons.last().key, QStringLiteral("vat:filed:2026-3:0"));
        QVERIFY(filed.subtitle.contains(QStringLiteral(" · подадена на ")));
    }

    // April's refund of 500,00 covers May's 400,00 and 100,00 of June's
    // 200,00: May has nothing to pay, June pays 100,00.
    void refundSetOffOnTheReturnScreen()
    {
        vatPartner(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        vatPartner(*db, QStringLiteral("Доставчик АД"), QStringLiteral("BG"), QStringLiteral("BG111111110"));
        // VAT on sales less VAT on purchases gives April 500,00 − 1 000,00 = −500,00, May 600,00 −
        // 200,00 = 400,00 and June 200,00 with no purchases.
        for (const VatDoc &d : QList<VatDoc>{
                 {"2026-04-06", "ФА", "0000000201", "Клиент ООД", "Стоки", "20", 250000, 50000, pct20},
                 {"2026-04-07", "ФП", "1500000201", "Доставчик АД", "Стоки", "ПДК", 500000, 100000, pct20},
                 {"2026-05-06", "ФА", "0000000202", "Клиент ООД", "Стоки", "20", 300000, 60000, pct20},
                 {"2026-05-07", "ФП", "1500000202", "Доставчик АД", "Стоки", "ПДК", 100000, 20000, pct20},
                 {"2026-06-08", "ФА", "0000000203", "Клиент ООД", "Стоки", "20", 100000, 20000, pct20}})
            addVatDocument(*db, d);
        const Table april = vatReturnView(contextFor(*db, chief, QDate(2026, 4, 1)));
        QCOMPARE(texts(*rowWith(april, 0, "80")).last(), money(50000));
        QCOMPARE(april.chips.first().text, QStringLiteral("За възстановяване ") + money(50000));

        const Table may = vatReturnView(contextFor(*db, chief, QDate(2026, 5, 1)));
        QCOMPARE(texts(*rowWith(may, 0, "50")).last(), money(40000));
        QCOMPARE(texts(*rowWith(may, 0, "70")).last(), money(40000));
        QCOMPARE(texts(*rowWith(may, 0, "71")).last(), money(0));
        // Looked up by its description in column 1, which names the month the refund comes from
        // and the part used in May, 400,00 of the 500,00.
        QVERIFY(rowWith(may, 1, QStringLiteral("Приспаднат ДДС за възстановяване от 04.2026: ") + money(40000)));
        QCOMPARE(may.chips.first().text, QStringLiteral("За внасяне ") + money(0));
        // Cell 71 is zero, so no payment button comes first, though cell 50 still shows 400,00.
        QCOMPARE(may.buttons.first().key, QStringLiteral("go:vat.r"));

        const Table june = vatReturnView(contextFor(*db, chief, QDate(2026, 6, 1)));
        // April's refund has 500,00 − 400,00 = 100,00 left, which leaves 200,00 − 100,00 = 100,00
        // to pay.
        QCOMPARE(texts(*rowWith(june, 0, "70")).last(), money(10000));
        QCOMPARE(texts(*rowWith(june, 0, "71")).last(), money(10000));
        QCOMPARE(june.buttons.first().key, QStringLiteral("form:budgetpay:new:tax:100,00:ДДС за 06.2026"));
    }

    void ledgersOfAFullMonth()
    {
        fullMonth(*db);
        const Table sales = salesLedgerView(march());
        QCOMPARE(sales.columns.size(), 11);
        const Row *credit = rowWith(sales, 2, "0000000105");
        QVERIFY(credit);
        QCOMPARE(credit->cells.at(6).text, money(-100000));
        // The comparison above formats both sides with Money and would not notice another sign, so
        // the true minus U+2212 is checked by itself.
        QVERIFY(credit->cells.at(6).text.startsWith(QChar(0x2212)));
        const Row *hotel = rowWith(sales, 2, "0000000102");
        QCOMPARE(hotel->cells.at(10).text, money(100000));
        // A column that does not apply to the document is left blank, not filled with "0,00".
        QVERIFY(hotel->cells.at(6).text.isEmpty());
        const Row *reverse = rowWith(sales, 2, "0000000002");
        QCOMPARE(reverse->cells.at(8).text, money(200000));
        QCOMPARE(reverse->cells.at(9).text, money(40000));
        const Row &total = sales.rows.last();
        QCOMPARE(total.kind, QStringLiteral("total"));
        // The total row stands for no document, hence the zero id.
        QCOMPARE(total.docId, 0);
        // the unpaid cash-accounting invoice is not in the 20 % total
        QCOMPARE(total.cells.at(6).text, money(905000));
        QCOMPARE(credit->docId, db->scalar("SELECT id FROM documents WHERE number = '0000000105'").toLongLong());

        const Table purchases = purchaseLedgerView(march());
        QCOMPARE(purchases.columns.size(), 10);
        const Row *taxi = rowWith(purchases, 2, "77");
        // mid(7) takes the last three of the ten columns. Here unused amounts read "0,00", while
        // the partial-credit row below has a blank in the first of them.
        QCOMPARE(texts(*taxi).mid(7), (QStringList{money(12000), "0,00", "0,00"}));
        const Row *partial = rowWith(purchases, 2, "1500000002");
        QCOMPARE(texts(*partial).mid(7), (QStringList{QString(), money(100000), money(20000)}));
    }

    void reviewOffersTheChangeOnOneEntryDocumentsOnly()
    {
        workedMonth(*db);
        const qint64 two =
            addVatDocument(*db, {"2026-03-20", "ФА", "0000000199", "Клиент ООД", "Стоки", "20", 10000, 2000, pct20});
        // A second entry gives this document two rows in the review, neither with a button. The
        // other eight documents' rows have one, which makes the ten rows counted below.
        db->exec(QStringLiteral("INSERT INTO vat_entries (document_id, deal_code, base_cents, period) "
                                "VALUES (?, 'ОСВ', 500, '2026-03')"),
                 {two});
        const Table t = dealsReview(march());
        QCOMPARE(t.columns.size(), 8);
        int withButton = 0;
        for (const Row &row : t.rows) {
            if (row.docId == two) {
                QVERIFY(row.action.isEmpty());
                QCOMPARE(row.cells.size(), 8);
            } else {
                QCOMPARE(row.action, QStringLiteral("Смени"));
                QCOMPARE(row.key, QStringLiteral("form:vatdeal:%1").arg(row.docId));
                // A row with an action has seven cells for the eight columns; a row without one
                // has all eight.
                QCOMPARE(row.cells.size(), 7);
                ++withButton;
            }
        }
        QCOMPARE(withButton, 8);
        QCOMPARE(t.rows.size(), 10);

        // Blanks around the filter are ignored, and a filter of blanks alone counts as none and
        // leaves all ten rows.
        QCOMPARE(dealsReview(march(QStringLiteral("  клиент "))).rows.size(), 4);
        QCOMPARE(dealsReview(march(QStringLiteral("ВОД"))).rows.size(), 1);
        QCOMPARE(dealsReview(march(QStringLiteral("   "))).rows.size(), 10);

        QVERIFY(VatService(*db).setFiled(2026, 3, true, chief).ok());
        const Table filed = dealsReview(march());
        QVERIFY(filed.subtitle.endsWith(QStringLiteral(" · периодът е подаден, сделките не се променят")));
        // Filing closes the month for every row: the action and the key both go, and the row is
        // filled up to eight cells.
        for (const Row &row : filed.rows) {
            QVERIFY(row.action.isEmpty() && row.key.isEmpty());
            QCOMPARE(row.cells.size(), 8);
        }
    }

    void viesRows()
    {
        workedMonth(*db);
        const Table t = viesView(march());
        QCOMPARE(t.rows.size(), 1);
        // The two amounts in between are blank, so the last column repeats the 5 000,00.
        QCOMPARE(texts(t.rows.first()),
                 (QStringList{"Müller GmbH", "DE123456789", money(500000), QString(), QString(), money(500000)}));
    }

    void calendarCountsDaysFromToday()
    {
        Context c = march();
        // A fixed today keeps the day counts independent of the clock: from the 16th to the 25th
        // is 9 days.
        c.today = QDate(2026, 3, 16);
        const Table t = taxCalendarView(c);
        QCOMPARE(texts(t.rows.first()).first(), QStringLiteral("16.03.2026"));
        QCOMPARE(t.rows.first().cells.last().text, QStringLiteral("днес"));
        QCOMPARE(t.rows.first().cells.last().style, QStringLiteral("warn"));
        const Row *contributions = rowWith(t, 0, "25.03.2026");
        QCOMPARE(contributions->cells.last().text, QStringLiteral("след 9 дни"));
        QCOMPARE(contributions->cells.last().style, QStringLiteral("muted"));
        // Moving the period to July while today stays in March leaves the number of rows as it
        // was.
        c.period = QDate(2026, 7, 1);
        QCOMPARE(taxCalendarView(c).rows.size(), t.rows.size());
    }

    void napFilesCommand_data()
    {
        QTest::addColumn<QString>("vatNumber");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("error");
        // %1 is filled in with the folder by the test, since the temporary path is known only at
        // run time.
        QTest::newRow("written") << "BG123456786" << "Създадени DEKLAR.TXT, PRODAGBI.TXT, POKUPKI.TXT в %1" << false;
        QTest::newRow("no VAT number") << "" << "Фирмата няма ИН по ДДС." << true;
    }

    // The toast names the files and the folder they went to.
    void napFilesCommand()
    {
        QFETCH(QString, vatNumber);
        QFETCH(QString, toast);
        QFETCH(bool, error);
        db->exec(QStringLiteral("UPDATE company SET vat_number = ?"), {vatNumber});
        QTemporaryDir dir;
        QString password;
        QList<QPair<QString, bool>> toasts;
        forms::SubmitContext ctx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        // Collects each message with its error flag. The lambda holds toasts by reference, so the
        // list must outlive the calls made with ctx.
        ctx.report = [&](const QString &text, bool isError) { toasts << qMakePair(text, isError); };
        QCOMPARE(exportNapFiles(ctx, dir.path()), !error);
        QCOMPARE(toasts.size(), 1);
        // The month's files go into a folder of their own, as a declaration's.
        const QString own = QDir(QDir::cleanPath(dir.path())).filePath(QStringLiteral("ДДС за 03-2026"));
        // arg() is applied only where the text has a %1, as QString warns about a missing
        // placeholder.
        QCOMPARE(toasts.first().first, toast.contains(QStringLiteral("%1")) ? toast.arg(QDir::toNativeSeparators(own))
                                                                             : toast);
        QCOMPARE(toasts.first().second, error);
        // Nothing is written straight into the chosen folder, and on an error the month's folder
        // is not even created.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);
        QCOMPARE(QDir(own).entryList(QDir::Files).size(), error ? 0 : 3);
        QCOMPARE(QFileInfo::exists(own), !error);
        if (error)
            return;
        // The month's own folder chosen again takes the new set in place of
        // the old one, with no folder of the month inside it.
        toasts.clear();
        QVERIFY(exportNapFiles(ctx, own));
        QCOMPARE(toasts.first().first, toast.arg(QDir::toNativeSeparators(own)));
        QCOMPARE(QDir(own).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(own).entryList(QDir::Files).size(), 3);
    }
};

} // namespace

// The class has Q_OBJECT in a .cpp file, so the moc file included below must keep the name of this
// source file.
BRINMARK_GUI_TEST(TstVatViews)
#include "tst_vat_views.moc"
