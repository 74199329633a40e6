// The ledger report screens as data: the trial balance, the general ledger,
// the chronological register, the chess board and the partner screens of a
// worked quarter.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "views/reports/LedgerReportViews.h"
#include "views/reports/ReportViews.h"
#include "views/Routing.h"
#include "views/TableExport.h"

#include <QBuffer>

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

namespace {

const char *const journal = R"(
2026-03-02 МО 411/702 100,00 Клиент Алфа
+ 411/4532 20,00
2026-03-05 МО 503/411 120,00 Клиент Алфа
2026-03-09 МО 411/703 55,50 Клиент Бета
2026-03-12 МО 602/401 30,00 Доставчик Гама
2026-03-20 МО 401/503 10,00 Доставчик Гама
)";

QStringList texts(const Row &row)
{
    QStringList out;
    for (const Cell &c : row.cells)
        out << c.text;
    return out;
}

// A row pointer into a temporary table would dangle: keep the table in a local.
const Row *rowWith(Table &&, int column, const QString &text) = delete;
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

class TstLedgerReportViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    QList<qint64> docs;

    Context march(const QString &arg = QString(), const QString &filter = QString()) const
    {
        Context c = contextFor(*db, chief, QDate(2026, 3, 1));
        c.arg = arg;
        c.filter = filter;
        return c;
    }

    Table build(const QString &key, const QString &filter = QString(), bool analytic = false) const
    {
        Context c = march(ViewKey::parse(key).arg, filter);
        c.analytic = analytic;
        const std::optional<Table> t = buildView(c, key);
        if (!t)
            qFatal("no screen for %s", qPrintable(key));
        return *t;
    }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        docs = loadLedger(*db, QString::fromUtf8(journal));
        db->exec(QStringLiteral("INSERT OR IGNORE INTO account_features (account_code, feature) VALUES "
                                "('401', 'partner'), ('411', 'partner')"));
    }

    void router_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("tb") << "rep.tb" << "Оборотна ведомост";
        QTest::newRow("gl with account") << "rep.gl:503" << "Главна книга · 503 ";
        QTest::newRow("ch") << "rep.ch" << "Хронологичен регистър";
        QTest::newRow("cb") << "rep.cb" << "Шахматна ведомост";
        QTest::newRow("pc list") << "rep.pc" << "Салда по контрагенти";
        QTest::newRow("pc zero") << "rep.pc:0" << "Салда по контрагенти";
        QTest::newRow("pc negative") << "rep.pc:-3" << "Салда по контрагенти";
        QTest::newRow("pc text") << "rep.pc:x" << "Салда по контрагенти";
        QTest::newRow("pc unknown id") << "rep.pc:9999" << "Картон на контрагент · 9999";
    }
    void router()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QVERIFY(build(key).title.startsWith(title));
        QVERIFY(!ledgerReportBuilder(QStringLiteral("TB")));
        QVERIFY(!ledgerReportBuilder(QStringLiteral("tbx")));
    }

    void trialBalance()
    {
        const Table t = build(QStringLiteral("rep.tb"));
        QCOMPARE(t.subtitle, QStringLiteral("синтетична · 01.03–31.03.2026 · щракнете сметка за главна книга"));
        QCOMPARE(t.columns.size(), 8);
        const Row *r411 = rowWith(t, 0, QStringLiteral("411"));
        QVERIFY(r411);
        QCOMPARE(texts(*r411).mid(2), QStringList({QString(), QString(), money(17550), money(12000), money(5550), QString()}));
        QCOMPARE(r411->link, QStringLiteral("rep.gl:411"));
        QCOMPARE(r411->cells.at(4).style, QStringLiteral("right"));
        const Row *section = rowWith(t, 0, QStringLiteral("4"));
        QVERIFY(section);
        QCOMPARE(section->kind, QStringLiteral("section"));
        QVERIFY(section->cells.at(1).text.startsWith(QStringLiteral("Раздел 4 · ")));
        QCOMPARE(t.rows.last().kind, QStringLiteral("total"));
        QCOMPARE(t.rows.last().cells.at(4).text, money(33550));
        QCOMPARE(t.rows.last().cells.at(5).text, money(33550));
        QCOMPARE(t.rows.last().cells.at(2).text, money(0));
        QCOMPARE(t.chips.size(), 1);
        QCOMPARE(t.chips.first().text, QStringLiteral("Дт = Кт ✓"));

        // filtered: no sections, no total; the chip still judges everything
        const Table filtered = build(QStringLiteral("rep.tb"), QStringLiteral(" клиенти "));
        for (const Row &row : filtered.rows) {
            QCOMPARE(row.kind, QStringLiteral("row"));
            QVERIFY(row.cells.at(1).text.contains(QStringLiteral("лиенти"), Qt::CaseInsensitive));
        }
        QVERIFY(!filtered.rows.isEmpty());
        QCOMPARE(filtered.chips.first().text, QStringLiteral("Дт = Кт ✓"));

        // analytic: partner rows follow 411, the one without a partner has no link
        const Table analytic = build(QStringLiteral("rep.tb"), QString(), true);
        QVERIFY(analytic.subtitle.startsWith(QStringLiteral("аналитична")));
        const Row *alpha = rowWith(analytic, 1, QChar(0x2003) + QStringLiteral("Клиент Алфа"));
        QVERIFY(alpha);
        QVERIFY(alpha->link.startsWith(QStringLiteral("rep.pc:")));
        QCOMPARE(alpha->cells.at(6).text, QString()); // Алфа's closing is zero
        QCOMPARE(texts(analytic.rows.last()), texts(t.rows.last()));
    }

    void emptyPeriod()
    {
        Context c = march();
        c.period = QDate(2025, 7, 1); // a year before the company kept books
        const Table t = *buildView(c, QStringLiteral("rep.tb"));
        QVERIFY(t.rows.isEmpty());
        QCOMPARE(t.emptyText, QStringLiteral("Няма движения за периода."));
        QCOMPARE(t.chips.first().text, QStringLiteral("Дт = Кт ✓"));
        const Table ch = *buildView(c, QStringLiteral("rep.ch"));
        QVERIFY(ch.rows.isEmpty());
        QVERIFY(ch.subtitle.endsWith(QStringLiteral(" · 0 записа")));
        const Table cb = *buildView(c, QStringLiteral("rep.cb"));
        QCOMPARE(cb.columns.size(), 2);
    }

    // A search text left in the title bar from another view hides every
    // row of a report with balances: the report names the search instead
    // of saying that the period has no movements.
    void searchThatHidesEveryRow_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("trial balance") << "rep.tb";
        QTest::newRow("chronological register") << "rep.ch";
        QTest::newRow("partner balances") << "rep.pc";
    }
    void searchThatHidesEveryRow()
    {
        QFETCH(QString, key);
        QVERIFY(!build(key).rows.isEmpty());
        const Table t = build(key, QStringLiteral(" ФА-0000000999 "));
        QVERIFY(t.rows.isEmpty());
        QCOMPARE(t.emptyText, QStringLiteral("Няма редове, които съдържат „ФА-0000000999“ от търсенето. Изчистете "
                                             "търсенето, за да видите всички."));
    }

    void generalLedger_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("account");
        QTest::newRow("argument") << "rep.gl:503" << "" << "503";
        QTest::newRow("search text names an account") << "rep.gl:503" << "411" << "411";
        QTest::newRow("search text names a group") << "rep.gl:503" << "41" << "503";
        QTest::newRow("search text of letters") << "rep.gl:503" << "клиенти" << "503";
        QTest::newRow("no argument: the default bank account") << "rep.gl" << "" << "503";
    }
    void generalLedger()
    {
        QFETCH(QString, key);
        QFETCH(QString, filter);
        QFETCH(QString, account);
        const Table t = build(key, filter);
        QVERIFY2(t.title.startsWith(QStringLiteral("Главна книга · %1 ").arg(account)), qPrintable(t.title));
        QCOMPARE(t.rows.first().cells.at(3).text, QStringLiteral("Начално салдо"));
        QCOMPARE(t.rows.last().kind, QStringLiteral("total"));
    }

    // Without an account in the key the ledger opens on the bank account the
    // program uses by default, even one nobody marked as the default.
    void generalLedgerDefaultAccount_data()
    {
        QTest::addColumn<QString>("bankAccounts");
        QTest::addColumn<QString>("account");
        QTest::newRow("marked default") << "('503', 1, 1)" << "503";
        QTest::newRow("none marked default") << "('503', 0, 1)" << "503";
        QTest::newRow("the default closed, another open") << "('503', 1, 0), ('5032', 0, 1)" << "5032";
        QTest::newRow("only a closed one") << "('503', 1, 0)" << "";
        QTest::newRow("no bank account") << "" << "";
    }
    void generalLedgerDefaultAccount()
    {
        QFETCH(QString, bankAccounts);
        QFETCH(QString, account);
        db->exec(QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind) "
                                "SELECT '5032', parent_code, 'Разплащателна сметка 2', kind FROM accounts WHERE code = '503'"));
        db->exec(QStringLiteral("DELETE FROM cash_accounts WHERE kind = 'bank'"));
        if (!bankAccounts.isEmpty())
            db->exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, is_default, active) "
                                    "SELECT 'bank', 'Банка ' || column1, column1, column2, column3 FROM (VALUES %1)")
                         .arg(bankAccounts));
        // no bank account to go by: the first account of the chart that takes entries
        if (account.isEmpty())
            account = db->scalar(QStringLiteral("SELECT code FROM accounts WHERE kind <> 'group' ORDER BY code LIMIT 1"))
                          .toString();
        const Table t = build(QStringLiteral("rep.gl"));
        QVERIFY2(t.title.startsWith(QStringLiteral("Главна книга · %1 ").arg(account)), qPrintable(t.title));
    }

    void generalLedgerRows()
    {
        const Table t = build(QStringLiteral("rep.gl:411"));
        QCOMPARE(t.rows.size(), 1 + 4 + 1);
        QCOMPARE(texts(t.rows.at(3)), QStringList({QStringLiteral("05.03.2026"), t.rows.at(3).cells.at(1).text,
                                                   QStringLiteral("Клиент Алфа"), t.rows.at(3).cells.at(3).text,
                                                   QStringLiteral("503"), QString(), money(12000), QStringLiteral("0,00")}));
        QCOMPARE(t.rows.at(3).docId, docs.at(1));
        QCOMPARE(t.rows.last().cells.at(7).text, money(5550) + QStringLiteral(" Дт"));
        QCOMPARE(t.chips.first().text, QStringLiteral("Крайно салдо ") + money(5550) + QStringLiteral(" Дт"));
    }

    void chronological()
    {
        const Table t = build(QStringLiteral("rep.ch"));
        QCOMPARE(t.rows.size(), 6 + 1);
        QCOMPARE(t.subtitle, QStringLiteral("всички осчетоводени статии · 01.03–31.03.2026 · 6 записа"));
        QCOMPARE(t.rows.last().cells.at(7).text, money(33550));
        // the numbers stay those of the whole register
        const Table f = build(QStringLiteral("rep.ch"), QStringLiteral("гама"));
        QCOMPARE(f.rows.size(), 2 + 1);
        QCOMPARE(f.rows.at(0).cells.at(0).text, QStringLiteral("5"));
        QCOMPARE(f.rows.at(1).cells.at(0).text, QStringLiteral("6"));
        QVERIFY(f.subtitle.endsWith(QStringLiteral(" · 2 записа")));
        QCOMPARE(f.rows.last().cells.at(7).text, money(4000));
    }

    // A register beyond the screen's cap draws the first rows, says so, and
    // still counts and sums every line.
    void chronologicalCap()
    {
        QString many;
        for (int i = 0; i < ledgerScreenCap + 5; ++i)
            many += QStringLiteral("2026-03-25 МО 501/503 1,00\n");
        loadLedger(*db, many);
        const Table t = build(QStringLiteral("rep.ch"));
        QCOMPARE(t.rows.size(), ledgerScreenCap + 1);
        QCOMPARE(t.chips.size(), 1);
        QVERIFY(t.chips.first().warn);
        QVERIFY(t.subtitle.endsWith(QStringLiteral(" · %1 записа").arg(ledgerScreenCap + 11)));
        QCOMPARE(t.rows.last().cells.at(7).text, money(33550 + 100 * (ledgerScreenCap + 5)));
        const Table gl = build(QStringLiteral("rep.gl:501"));
        QCOMPARE(gl.rows.size(), ledgerScreenCap + 2);
        QCOMPARE(gl.chips.size(), 2);
        QCOMPARE(gl.rows.last().cells.at(5).text, money(100 * (ledgerScreenCap + 5)));
    }

    // The CSV of a capped register holds every line, read as it is written.
    void exportsStreamEveryLine()
    {
        QString many;
        for (int i = 0; i < ledgerScreenCap + 5; ++i)
            many += QStringLiteral("2026-03-25 МО 501/503 1,00\n");
        loadLedger(*db, many);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QVERIFY(writeLedgerCsv(march(), QStringLiteral("rep.ch"), out, QStringLiteral("Тест ООД")));
        const QStringList lines = QString::fromUtf8(out.data()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4 - 1 + ledgerScreenCap + 11 + 1); // heading lines (the blank one dropped), lines, total
        QVERIFY(lines.last().endsWith(QStringLiteral(";") + QString::number(335.50 + ledgerScreenCap + 5, 'f', 2).replace('.', ',')));
        // the screen's own export would hold only what is drawn
        const Table screen = build(QStringLiteral("rep.ch"));
        QCOMPARE(screen.rows.size(), ledgerScreenCap + 1);
        QVERIFY(streamsExport(QStringLiteral("rep.gl:501")));
        QVERIFY(!streamsExport(QStringLiteral("rep.tb")));
        QBuffer gl;
        gl.open(QIODevice::WriteOnly);
        QVERIFY(writeLedgerCsv(march(QStringLiteral("501")), QStringLiteral("rep.gl:501"), gl, QString()));
        QCOMPARE(QString::fromUtf8(gl.data()).count(QStringLiteral("\r\n")), 4 + 1 + ledgerScreenCap + 5 + 1);
    }

    void chessBoard()
    {
        const Table t = build(QStringLiteral("rep.cb"), QStringLiteral("ignored"));
        QStringList titles;
        for (const Column &c : t.columns)
            titles << c.title;
        QCOMPARE(titles, QStringList({QStringLiteral("Дт \\ Кт"), QStringLiteral("401"), QStringLiteral("411"),
                                      QStringLiteral("4532"), QStringLiteral("503"), QStringLiteral("702"),
                                      QStringLiteral("703"), QStringLiteral("Общо Дт")}));
        const Row *r411 = rowWith(t, 0, QStringLiteral("411"));
        QVERIFY(r411);
        QCOMPARE(texts(*r411), QStringList({QStringLiteral("411"), QString(), QString(), money(2000), QString(),
                                            money(10000), money(5550), money(17550)}));
        QCOMPARE(r411->link, QStringLiteral("rep.gl:411"));
        QCOMPARE(t.rows.last().cells.last().text, money(33550));
    }

    void partnerScreens()
    {
        const Table list = build(QStringLiteral("rep.pc"));
        const Row *gamma = rowWith(list, 0, QStringLiteral("Доставчик Гама"));
        QVERIFY(gamma);
        QCOMPARE(gamma->cells.last().text, money(2000) + QStringLiteral(" Кт"));
        const Row *alpha = rowWith(list, 0, QStringLiteral("Клиент Алфа"));
        QVERIFY(alpha);
        QCOMPARE(alpha->cells.last().text, QStringLiteral("0,00"));
        QCOMPARE(list.rows.last().kind, QStringLiteral("total"));
        QCOMPARE(list.rows.last().cells.last().text, money(3550) + QStringLiteral(" Дт"));

        const Table card = build(gamma->link);
        QVERIFY(card.title.endsWith(QStringLiteral("Доставчик Гама")));
        QCOMPARE(card.columns.at(2).title, QStringLiteral("Сметка"));
        QCOMPARE(card.rows.first().kind, QStringLiteral("section"));
        QCOMPARE(card.rows.first().cells.at(0).text, QStringLiteral("401"));
        QCOMPARE(card.rows.at(2).cells.at(2).text, QStringLiteral("401"));
        QCOMPARE(card.chips.first().text, QStringLiteral("Салдо ") + money(2000) + QStringLiteral(" Кт"));
        const Table none = build(QStringLiteral("rep.pc:9999"));
        QVERIFY(none.rows.isEmpty());
        QCOMPARE(none.chips.first().text, QStringLiteral("Салдо 0,00"));
    }

    void featureTurnovers()
    {
        const Table t = build(QStringLiteral("rep.an"));
        QCOMPARE(t.title, QStringLiteral("Обороти по признак „Контрагент“"));
        QCOMPARE(t.columns.at(1).title, QStringLiteral("Контрагент"));
        const Row *first = rowWith(t, 0, QStringLiteral("401"));
        QVERIFY(first);
        QCOMPARE(first->kind, QStringLiteral("section"));
        QCOMPARE(t.rows.last().kind, QStringLiteral("total"));
        QCOMPARE(t.rows.last().cells.size(), t.columns.size());
        // the filter: accounts starting with it, or value names holding it
        const Table f = build(QStringLiteral("rep.an"), QStringLiteral("бета"));
        QCOMPARE(f.rows.size(), 3); // the section of 411, Бета's row, the total
        QCOMPARE(f.rows.at(1).cells.at(1).text, QStringLiteral("Клиент Бета"));
        QCOMPARE(f.rows.at(1).link, QStringLiteral("rep.gl:411"));
        const Table none = build(QStringLiteral("rep.an:dim:999"));
        QVERIFY(none.rows.isEmpty());
    }

    void correctionsOfEarlierPeriods()
    {
        const Table t = build(QStringLiteral("rep.kr"));
        QCOMPARE(t.title, QStringLiteral("Корекции от минали периоди"));
        QVERIFY(t.rows.isEmpty());
        QCOMPARE(t.emptyText, QStringLiteral("Няма корекции за периода."));
        QCOMPARE(t.buttons.first().key, QStringLiteral("form:correction:new"));
    }

    void auditorMayReadNobodyMayNot()
    {
        Context c = march();
        c.user = nobody;
        QCOMPARE(buildView(c, QStringLiteral("rep.tb"))->title, QStringLiteral("Няма достъп"));
        c.user = auditor;
        QCOMPARE(buildView(c, QStringLiteral("rep.tb"))->title, QStringLiteral("Оборотна ведомост"));
    }
};

} // namespace

BRINMARK_TEST(TstLedgerReportViews)
#include "tst_ledger_report_views.moc"
