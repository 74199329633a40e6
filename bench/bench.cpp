// Brinmark's figures: run on demand, prints one table.
#include "BankBench.h"
#include "FormatsBench.h"
#include "ImportBench.h"
#include "NomViewsBench.h"
#include "OutputBench.h"
#include "PostingBench.h"
#include "ReportsBench.h"
#include "SalesBench.h"
#include "SecurityBench.h"
#include "SetupBench.h"
#include "SyntheticCompany.h"
#include "VatBench.h"
#include "Startup.h"
#include "TaxBench.h"
#include "JournalBench.h"
#include "StartBench.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "data/ReferenceRepository.h"
#include "services/documents/DocumentQuery.h"
#include "services/ledger/Ledger.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

using namespace tolmo;

using bench::Figure;
using bench::medianMs;

int main(int argc, char **argv)
{
    // The document PDF needs the GUI side of Qt, without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    startup::registerFonts();
    QTemporaryDir dir;
    std::vector<Figure> figures;
    const auto add = [&figures](const std::vector<Figure> &more) {
        figures.insert(figures.end(), more.begin(), more.end());
    };

    const auto print = [&figures] {
        QTextStream out(stdout);
        out << QStringLiteral("%1 | %2 | %3 | %4\n").arg(QStringLiteral("figure"), -45).arg(QStringLiteral("value"), 10)
                   .arg(QStringLiteral("unit"), -4).arg(QStringLiteral("note"));
        out << QString(80, QLatin1Char('-')) << '\n';
        for (const Figure &f : figures)
            out << QStringLiteral("%1 | %2 | %3 | %4\n").arg(f.name, -45).arg(f.value, 10, 'f', 2).arg(f.unit, -4).arg(f.note);
    };

    // "brinmark_bench bank" measures the bank statement import alone,
    // "brinmark_bench vat" the VAT month and the partial-credit basis.
    if (argc > 1 && QLatin1String(argv[1]) == QLatin1String("bank")) {
        add(bench::bankFigures(dir.path()));
        print();
        return 0;
    }
    if (argc > 1 && QLatin1String(argv[1]) == QLatin1String("vat")) {
        add(bench::vatFigures(dir.path()));
        print();
        return 0;
    }

    // First, while the process is small: one figure is a peak memory.
    add(bench::formatFigures());

    int created = 0;
    const double create = medianMs(9, [&] {
        Database::open(dir.filePath(QStringLiteral("new-%1.bmk").arg(created++)));
    });
    figures.push_back({QStringLiteral("create company file (38 migrations)"), create, QStringLiteral("ms"),
                       QStringLiteral("median of 9")});

    const QString existing = dir.filePath(QStringLiteral("existing.bmk"));
    Database::open(existing);
    const double open = medianMs(51, [&] { Database::open(existing); });
    figures.push_back({QStringLiteral("open company file at schema 38"), open, QStringLiteral("ms"),
                       QStringLiteral("median of 51")});

    // Company setup: creation and the chart and opening-balance imports.
    add(bench::setupFigures(dir.path()));

    // Posting one document at a time, beside a bare transaction; the preview.
    add(bench::postingFigures(dir.path()));

    // A VAT month of 20 000 ledger rows.
    add(bench::vatFigures(dir.path()));

    // A 1 000-line invoice as a PDF and as a UBL e-invoice.
    add(bench::outputFigures(dir.path()));
    // A month's bank statement against a year of open invoices.
    add(bench::bankFigures(dir.path()));
    // Sales: the journal of a month, ageing and late interest on 30 000 open items.
    add(bench::salesFigures(dir.path()));

    // One busy year: 100 000 posted documents, 1 000 000 entry lines.
    const QString big = dir.filePath(QStringLiteral("synthetic.bmk"));
    bench::SyntheticStats stats;
    {
        auto db = Database::open(big);
        QElapsedTimer timer;
        timer.start();
        stats = bench::buildSyntheticCompany(*db);
        figures.push_back({QStringLiteral("build synthetic company"), timer.nsecsElapsed() / 1e6, QStringLiteral("ms"),
                           QStringLiteral("%1 documents, %2 entry lines, %3 accounts")
                               .arg(stats.documents)
                               .arg(stats.entryLines)
                               .arg(stats.accounts)});
    }
    // The corporate tax and the partial-credit basis of the synthetic year.
    add(bench::taxFigures(big, stats.from.year()));

    {
        auto db = Database::open(big);
        const DocumentRepository repo(*db);
        const QDate from(stats.from.year(), 3, 1);
        const QDate to = from.addMonths(1).addDays(-1);
        qsizetype documents = 0;
        qsizetype lines = 0;
        const double list = medianMs(7, [&] {
            const QList<Document> month = repo.list(from, to);
            documents = month.size();
            lines = 0;
            for (const Document &d : month)
                lines += d.lines.size();
        });
        figures.push_back({QStringLiteral("DocumentRepository::list of one month"), list, QStringLiteral("ms"),
                           QStringLiteral("median of 7; %1 documents, %2 entry lines").arg(documents).arg(lines)});
    }

    {
        // The turnovers of every account over the year through the Ledger,
        // beside one plain GROUP BY over the same entries in the same run.
        auto db = Database::open(big);
        const Ledger ledger(*db);
        QStringList accounts;
        for (const Account &a : ReferenceRepository(*db).accounts()) {
            if (a.kind != QLatin1String("group"))
                accounts << a.code;
        }
        Money ledgerDebit, ledgerCredit;
        const double viaLedger = medianMs(5, [&] {
            ledgerDebit = ledgerCredit = Money{};
            for (const QString &code : accounts) {
                const Turnover t = ledger.turnover(code, stats.from, stats.to);
                ledgerDebit += t.debit;
                ledgerCredit += t.credit;
            }
        });
        Money plainDebit, plainCredit;
        const double plain = medianMs(5, [&] {
            plainDebit = plainCredit = Money{};
            QSqlQuery q = db->exec(QStringLiteral(
                "SELECT code, SUM(dr), SUM(cr) FROM ("
                " SELECT e.debit_code AS code, e.amount_cents AS dr, 0 AS cr FROM entries e"
                " JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ?"
                " UNION ALL"
                " SELECT e.credit_code, 0, e.amount_cents FROM entries e"
                " JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ?"
                ") GROUP BY code"),
                {isoDate(stats.from), isoDate(stats.to), isoDate(stats.from), isoDate(stats.to)});
            while (q.next()) {
                plainDebit += Money{q.value(1).toLongLong()};
                plainCredit += Money{q.value(2).toLongLong()};
            }
        });
        const QString same = ledgerDebit == plainDebit && ledgerCredit == plainCredit ? QStringLiteral("same totals")
                                                                                      : QStringLiteral("TOTALS DIFFER");
        figures.push_back({QStringLiteral("Ledger::turnover of every account, one year"), viaLedger, QStringLiteral("ms"),
                           QStringLiteral("median of 5; %1 accounts").arg(accounts.size())});
        figures.push_back({QStringLiteral("plain SQL GROUP BY of the same turnovers"), plain, QStringLiteral("ms"),
                           QStringLiteral("median of 5; %1").arg(same)});
        figures.push_back({QStringLiteral("Ledger turnovers / plain GROUP BY"), viaLedger / plain, QStringLiteral("x"),
                           QStringLiteral("goal: at most 3")});

        // The busiest account's lines over one month.
        const QString busiest = db->scalar(QStringLiteral(
            "SELECT code FROM (SELECT debit_code AS code FROM entries UNION ALL SELECT credit_code FROM entries) "
            "GROUP BY code ORDER BY COUNT(*) DESC, code LIMIT 1")).toString();
        const QDate monthFrom(stats.from.year(), 3, 1);
        const QDate monthTo = monthFrom.addMonths(1).addDays(-1);
        qsizetype lineCount = 0;
        const double lines = medianMs(9, [&] { lineCount = ledger.lines(busiest, monthFrom, monthTo).size(); });
        figures.push_back({QStringLiteral("Ledger::lines, busiest account, one month"), lines, QStringLiteral("ms"),
                           QStringLiteral("median of 9; account %1, %2 lines").arg(busiest).arg(lineCount)});

        // The journal's search over the month's documents, parse included.
        const QList<Document> month = DocumentRepository(*db).list(monthFrom, monthTo);
        const QStringList searches = {
            QStringLiteral("Операция 12"), QStringLiteral("411 >1000"), QStringLiteral("@бенчмарк 100..500"),
            monthFrom.toString(QStringLiteral("MM.yyyy")) + QStringLiteral(" ФА"), QStringLiteral("2500"),
        };
        qsizetype found = 0;
        const double search = medianMs(9, [&] {
            found = 0;
            for (const QString &text : searches) {
                const DocumentQuery query = DocumentQuery::parse(text);
                for (const Document &d : month)
                    found += query.matches(d) ? 1 : 0;
            }
        });
        figures.push_back({QStringLiteral("DocumentQuery over one month, per search"), search / searches.size(),
                           QStringLiteral("ms"),
                           QStringLiteral("median of 9; %1 searches over %2 documents, %3 found")
                               .arg(searches.size())
                               .arg(month.size())
                               .arg(found)});
    }

    // The CSV import of entries, and the turnovers by partner over the busy year.
    add(bench::importFigures(dir.path(), big, stats.from, stats.to));

    // The partners list at 20 000 partners and the chart over the busy year.
    add(bench::nomViewsFigures(dir.path(), big, stats.from, stats.to));

    // The ledger reports over the busy year.
    add(bench::reportsFigures(big, stats.from, stats.to));

    // A password check, and a verified backup of the busy year.
    add(bench::securityFigures(dir.path(), big));

    // The journal of a year of 100 000 documents: reload, search, T-account.
    add(bench::journalFigures(dir.path()));
    // The start of the program with a year of 1 000 000 entry lines; the first open of a process.
    add(bench::startFigures());
    print();
    return 0;
}
