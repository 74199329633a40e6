// The views for BI tools as CSV: the form of a file, cells no spreadsheet
// runs as formulas, the folder written whole or refused, and the same rows
// and sums in LibreOffice as in sqlite3.
#include "BrinmarkTest.h"
#include "PeerTools.h"
#include "ViewsFixture.h"
#include "SaftFixture.h"
#include "data/Database.h"
#include "services/exchange/ExchangeService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

// The cells of one comma-separated line whose texts may be quoted.
QStringList biCells(const QString &line)
{
    QStringList cells{QString()};
    bool quoted = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted)
            cells.append(QString());
        else
            cells.last().append(c);
    }
    return cells;
}

class TestExchangeBi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyListedViews()
    {
        auto db = test::openCompany();
        const ExchangeService exchange(*db, test::chief);
        QCOMPARE(exchange.viewCsv(QStringLiteral("documents")), QByteArray());
        QCOMPARE(exchange.viewCsv(QStringLiteral("BI_LEDGER")), QByteArray());
        QCOMPARE(exchange.viewCsv(QStringLiteral("bi_ledger; DROP TABLE partners")), QByteArray());
        QCOMPARE(exchange.viewCsv(QStringLiteral("bi_invoice_lines")),
                 QByteArray("\xEF\xBB\xBF"
                            "document_id;type;number;date;kind;partner;item_code;description;quantity;unit;price;base;vat\r\n"));
        const QList<BiViewInfo> views = exchange.biViews();
        QCOMPARE(views.size(), 5);
        QCOMPARE(views.first().name, QStringLiteral("bi_ledger"));
        QCOMPARE(views.first().rows, 0);
    }

    // Reals keep a decimal, texts with separators are quoted, and a text
    // that starts like a formula is made text.
    void cells()
    {
        auto db = test::openCompany();
        test::loadLedger(*db, QStringLiteral("2026-03-05 МО 602/401 12,34 Фирма; клон\n"
                                             "2026-03-06 МО 602/401 12,00 =2+3\n"
                                             "2026-03-07 МО 602/401 1,00 Ред\n"));
        db->exec(QStringLiteral("UPDATE partners SET name = 'ред 1' || char(10) || 'ред 2' WHERE name = 'Ред'"));
        const QByteArray bytes = ExchangeService(*db, test::chief).viewCsv(QStringLiteral("bi_ledger"));
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("entry_id;document_id;date;year;month;document_type")));
        QVERIFY2(lines.at(1).contains(QStringLiteral(";\"Фирма; клон\";")), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(1).contains(QStringLiteral(";12.34;Ред 1 от фикстурата;0.0;;;0.0")), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(2).contains(QStringLiteral(";\"'=2+3\";")), qPrintable(lines.at(2)));
        QVERIFY(lines.at(2).contains(QStringLiteral(";12.0;")));
        QVERIFY2(lines.at(3).contains(QStringLiteral(";\"ред 1\nред 2\";")), qPrintable(lines.at(3)));
        QCOMPARE(lines.at(4), QString());
    }

    // A partner's name with the separator, quotes and a line break reads
    // back whole in Python's csv, on its own row, beside the right amount.
    void pythonReadsQuotedCells()
    {
        const QString python = test::tool(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is missing");
        auto db = test::openCompany();
        test::loadLedger(*db, QStringLiteral("2026-03-05 МО 602/401 12,34 Ред\n2026-03-06 МО 602/401 7,00 Друг\n"));
        const QString name = QStringLiteral("Наем; \"офис\"\nдекември");
        db->exec(QStringLiteral("UPDATE partners SET name = ? WHERE name = 'Ред'"), {name});
        const QByteArray bytes = ExchangeService(*db, test::chief).viewCsv(QStringLiteral("bi_ledger"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bi_ledger.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const test::ToolRun read = test::runTool(
            python, {QStringLiteral("-c"),
                     QStringLiteral("import csv, json, sys\n"
                                    "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), "
                                    "delimiter=';'))\n"
                                    "head = rows[0]\n"
                                    "print(json.dumps([len(rows)] + [[r[head.index('amount')]] + [c for c in r "
                                    "if 'Наем' in c] for r in rows[1:]], ensure_ascii=False))"),
                     path});
        QVERIFY2(read.ok(), qPrintable(read.report()));
        const QJsonArray rows = QJsonDocument::fromJson(read.out).array();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).toInt(), 3);
        QCOMPARE(rows.at(1).toArray(), (QJsonArray{QStringLiteral("12.34"), name}));
        QCOMPARE(rows.at(2).toArray(), (QJsonArray{QStringLiteral("7.0")}));
    }

    // A partner's name never reaches a spreadsheet as a formula, whatever
    // blank it starts with; the rule is that of every CSV the program
    // writes.
    void formulaCells_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cell");
        QTest::newRow("equals") << QStringLiteral("=2+3") << QStringLiteral("\"'=2+3\"");
        QTest::newRow("tab in front") << QStringLiteral("\t=2+3") << QStringLiteral("\"'\t=2+3\"");
        QTest::newRow("carriage return in front") << QStringLiteral("\r=2+3") << QStringLiteral("\"'\r=2+3\"");
        QTest::newRow("signed number") << QStringLiteral("-12,50") << QStringLiteral("-12,50");
    }

    void formulaCells()
    {
        QFETCH(QString, name);
        auto db = test::openCompany();
        db->exec(QStringLiteral("INSERT INTO partners (id, name, country) VALUES (7, ?, 'BG')"), {name});
        const QString csv = QString::fromUtf8(ExchangeService(*db, test::chief).viewCsv(QStringLiteral("bi_partners")));
        const qsizetype row = csv.indexOf(QStringLiteral("\r\n7;"));
        QVERIFY2(row > 0, qPrintable(csv));
        QTEST(csv.mid(row + 4).section(QLatin1Char(';'), 0, 0), "cell");
    }

    void exportFolder()
    {
        auto db = test::openCompany();
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Brinmark BI"));
        const qint64 audit = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong();
        QCOMPARE(ExchangeService(*db, test::nobody).exportBi(folder).id, qint64(0));
        QVERIFY(!QFileInfo::exists(folder));
        for (int run = 0; run < 2; ++run) {
            const IdResult r = ExchangeService(*db, test::chief).exportBi(folder);
            QVERIFY2(r.ok(), qPrintable(r.error));
            QCOMPARE(r.id, qint64(5));
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{"bi_account_months.csv", "bi_documents.csv", "bi_invoice_lines.csv", "bi_ledger.csv",
                              "bi_partners.csv"}));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong(), audit + 2);
        QFile blocker(dir.filePath(QStringLiteral("taken")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const IdResult blocked = ExchangeService(*db, test::chief).exportBi(blocker.fileName());
        QCOMPARE(blocked.error, QStringLiteral("Папката „%1“ не може да бъде създадена.").arg(QDir::toNativeSeparators(blocker.fileName())));
    }

    // LibreOffice reads the same number of rows and the same sums from the
    // files as sqlite3 from the views of the company file.
    void peers()
    {
        if (test::libreOffice().isEmpty() || test::tool(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("LibreOffice or sqlite3 is not installed.");
        test::SaftCompany company;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("company.bmk"));
        company.db->exec(QStringLiteral("VACUUM INTO ?"), {file});
        const QString folder = dir.filePath(QStringLiteral("bi"));
        const IdResult r = ExchangeService(*company.db, QStringLiteral("Иван")).exportBi(folder);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QList<std::tuple<QString, int, QString>> checks = {
            {QStringLiteral("bi_ledger"), 14, QStringLiteral("amount")},
            {QStringLiteral("bi_account_months"), 5, QStringLiteral("debit")},
            {QStringLiteral("bi_documents"), 13, QStringLiteral("entries_total")},
            {QStringLiteral("bi_invoice_lines"), 11, QStringLiteral("base")},
        };
        // Each office start costs seconds: the four views go through one
        // conversion to workbooks and one back to text.
        const QString scratch = dir.filePath(QStringLiteral("office"));
        const QString books = dir.filePath(QStringLiteral("books"));
        QDir().mkpath(scratch);
        QDir().mkpath(books);
        QStringList sheets;
        QStringList workbooks;
        for (const auto &check : checks) {
            sheets << QDir(folder).filePath(std::get<0>(check) + QStringLiteral(".csv"));
            workbooks << QDir(books).filePath(std::get<0>(check) + QStringLiteral(".xlsx"));
        }
        const test::ToolRun office = test::convertWithLibreOffice(
            scratch, QStringLiteral("xlsx"), QStringList{QStringLiteral("--infilter=CSV:59,34,76,1")} + sheets, books);
        QVERIFY2(office.ok(), qPrintable(office.report()));
        QStringList texts;
        QString report;
        QVERIFY2(test::workbooksAsCsv(scratch, workbooks, &texts, &report), qPrintable(report));
        for (qsizetype at = 0; at < checks.size(); ++at) {
            const auto &[view, column, name] = checks.at(at);
            const test::ToolRun sql = test::runTool(
                test::tool(QStringLiteral("sqlite3")),
                {file, QStringLiteral("SELECT COUNT(*) || '|' || printf('%.2f', COALESCE(SUM(%1), 0)) FROM %2").arg(name, view)});
            QVERIFY2(sql.ok(), qPrintable(sql.report()));
            const QString &csv = texts.at(at);
            // No text of this company holds a line feed.
            const QStringList rows = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            double sum = 0;
            for (qsizetype i = 1; i < rows.size(); ++i)
                sum += biCells(rows.at(i)).value(column).toDouble();
            QVERIFY(rows.size() > 1);
            QCOMPARE(QStringLiteral("%1|%2").arg(rows.size() - 1).arg(sum, 0, 'f', 2), QString::fromUtf8(sql.out).trimmed());
        }
    }
};

} // namespace

BRINMARK_TEST(TestExchangeBi)
#include "tst_exchange_bi.moc"
