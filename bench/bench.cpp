// Brinmark's figures: run on demand, prints one table. Every group of
// figures runs by its name ("brinmark_bench reports posting"); without a name
// all of them run, in the order of the list below; "--list" names them.
#include "AssetBench.h"
#include "AuditBench.h"
#include "BankBench.h"
#include "FormatsBench.h"
#include "Goals.h"
#include "ImportBench.h"
#include "IntegrityBench.h"
#include "JournalBench.h"
#include "NomViewsBench.h"
#include "OutputBench.h"
#include "PayrollBench.h"
#include "PersonnelBench.h"
#include "PostingBench.h"
#include "QueryProfile.h"
#include "ReportsBench.h"
#include "SaftBench.h"
#include "ExchangeBench.h"
#include "SalesBench.h"
#include "SealedBench.h"
#include "ScheduleBench.h"
#include "CurrencyBench.h"
#include "SecurityBench.h"
#include "DeclarationBench.h"
#include "AttachmentsBench.h"
#include "AutomationBench.h"
#include "SetupBench.h"
#include "StartBench.h"
#include "Startup.h"
#include "ClosingBench.h"
#include "CompanyCopy.h"
#include "StatementsBench.h"
#include "ProductionBench.h"
#include "StockBench.h"
#include "SyntheticCompany.h"
#include "TaxBench.h"
#include "VatBench.h"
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
#include <optional>
#include <vector>

using namespace tolmo;

using bench::Figure;
using bench::medianMs;
using bench::Timed;
using bench::bestOfMs;
using bench::ratioFigures;

namespace {

// The busy year, built once in a run by the first group that asks for it.
struct BusyYear {
    QString file;
    bench::SyntheticStats stats;
};

// What a group gets: the run's temporary folder and the busy year.
class BenchRun {
public:
    explicit BenchRun(const QString &folder) : folder(folder) {}

    const QString folder;

    QString path(const QString &name) const { return folder + QLatin1Char('/') + name; }

    const BusyYear &busyYear(std::vector<Figure> &figures)
    {
        // A year built before (brinmark_bench_ledger export) saves the build
        // while working on one group: BRINMARK_BENCH_COMPANY names its file.
        // The groups work on a copy in the run's folder, as some of them write
        // (reminders, backups beside the file): the named file stays as it
        // was, and every run meets the same year.
        const QString kept = qEnvironmentVariable("BRINMARK_BENCH_COMPANY");
        if (!year && !kept.isEmpty() && QFile::exists(kept)) {
            const QString copy = path(QStringLiteral("busy-year.bmk"));
            QElapsedTimer timer;
            timer.start();
            if (bench::copyCompanyFile(kept, copy)) {
                const double copied = timer.nsecsElapsed() / 1e6;
                auto db = Database::open(copy);
                BusyYear known{copy, {}};
                known.stats.documents = db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt();
                known.stats.entryLines = db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries")).toLongLong();
                known.stats.accounts =
                    db->scalar(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE kind <> 'group'")).toInt();
                known.stats.partners = db->scalar(QStringLiteral("SELECT COUNT(*) FROM partners")).toInt();
                const int first = db->scalar(QStringLiteral("SELECT CAST(substr(MIN(doc_date), 1, 4) AS INTEGER) "
                                                            "FROM documents")).toInt();
                known.stats.from = QDate(first, 1, 1);
                known.stats.to = QDate(first, 12, 31);
                figures.push_back({QStringLiteral("busy year copied from BRINMARK_BENCH_COMPANY"), copied,
                                   QStringLiteral("ms"),
                                   QStringLiteral("%1 documents, %2 entry lines; the groups work on the copy")
                                       .arg(known.stats.documents)
                                       .arg(known.stats.entryLines)});
                year = known;
            } else {
                figures.push_back({QStringLiteral("busy year of BRINMARK_BENCH_COMPANY"), 0, QString(),
                                   QStringLiteral("NOT COPIED to %1; the year is built instead").arg(folder)});
            }
        }
        if (!year) {
            BusyYear built{path(QStringLiteral("synthetic.bmk")), {}};
            auto db = Database::open(built.file);
            QElapsedTimer timer;
            timer.start();
            built.stats = bench::buildSyntheticCompany(*db);
            figures.push_back({QStringLiteral("build synthetic company"), timer.nsecsElapsed() / 1e6,
                               QStringLiteral("ms"),
                               QStringLiteral("%1 documents, %2 entry lines, %3 accounts")
                                   .arg(built.stats.documents)
                                   .arg(built.stats.entryLines)
                                   .arg(built.stats.accounts)});
            year = built;
        }
        return *year;
    }

private:
    std::optional<BusyYear> year;
};

using GroupWork = std::function<std::vector<Figure>(BenchRun &)>;

struct Group {
    const char *name;
    const char *about;
    GroupWork work;
};

std::vector<Figure> databaseFigures(BenchRun &run)
{
    std::vector<Figure> figures;
    const int schema = Database::latestSchemaVersion();
    int created = 0;
    const double create = medianMs(9, [&] {
        Database::open(run.path(QStringLiteral("new-%1.bmk").arg(created++)));
    });
    figures.push_back({QStringLiteral("create company file at schema %1").arg(schema), create,
                       QStringLiteral("ms"), QStringLiteral("median of 9")});

    const QString existing = run.path(QStringLiteral("existing.bmk"));
    Database::open(existing);
    const double open = medianMs(51, [&] { Database::open(existing); });
    figures.push_back({QStringLiteral("open company file at schema %1").arg(schema), open, QStringLiteral("ms"),
                       QStringLiteral("median of 51")});
    return figures;
}

// A group over the busy year: the build's own figure comes first when this
// group is the one that builds it. Each figure names the year's size, but
// for those the group measures on companies of its own (`ownCompanies`,
// by name) and the lines of a breakdown ("  of which").
GroupWork onBusyYear(const std::function<std::vector<Figure>(BenchRun &, const BusyYear &)> &work,
                     const QStringList &ownCompanies = {})
{
    return [work, ownCompanies](BenchRun &run) {
        std::vector<Figure> figures;
        const BusyYear &year = run.busyYear(figures);
        for (Figure &f : work(run, year)) {
            if (!ownCompanies.contains(f.name) && !f.name.startsWith(QLatin1Char(' ')))
                bench::nameYearSize(f, year.stats.entryLines);
            figures.push_back(f);
        }
        return figures;
    };
}

// The document list, the Ledger's turnovers and lines and the journal's
// search over the busy year.
std::vector<Figure> ledgerFigures(BenchRun &, const BusyYear &company)
{
    std::vector<Figure> figures;
    {
        auto db = Database::open(company.file);
        const DocumentRepository repo(*db);
        const QDate from(company.stats.from.year(), 3, 1);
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
        // beside the least SQL of the same figures: the busy year holds the
        // posted documents of one year and nothing else, so each side's sums
        // come from its covering index with no document looked at, as the
        // trial balance of the same year reads them. A file that holds
        // anything else reads its lines through their documents instead.
        auto db = Database::open(company.file);
        const Ledger ledger(*db);
        QStringList accounts;
        for (const Account &a : ReferenceRepository(*db).accounts()) {
            if (a.kind != QLatin1String("group"))
                accounts << a.code;
        }
        const QString from = isoDate(company.stats.from);
        const QString to = isoDate(company.stats.to);
        const bool onlyTheYear =
            db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status <> 'posted' OR doc_date NOT BETWEEN ? AND ?"),
                       {from, to})
                .toLongLong() == 0;
        Money ledgerDebit, ledgerCredit;
        Money plainDebit, plainCredit;
        const Timed t = bestOfMs(
            5,
            [&] {
                ledgerDebit = ledgerCredit = Money{};
                const QHash<QString, Turnover> turnovers =
                    ledger.turnovers(accounts, company.stats.from, company.stats.to);
                for (const QString &code : accounts) {
                    const Turnover turnover = turnovers.value(code);
                    ledgerDebit += turnover.debit;
                    ledgerCredit += turnover.credit;
                }
            },
            [&] {
                plainDebit = plainCredit = Money{};
                for (const char *side : {"debit", "credit"}) {
                    Money &sum = qstrcmp(side, "debit") == 0 ? plainDebit : plainCredit;
                    QSqlQuery q = onlyTheYear
                        ? db->exec(QStringLiteral("SELECT %1_code, SUM(amount_cents) FROM entries"
                                                  " INDEXED BY entries_%1_cover GROUP BY %1_code")
                                       .arg(QLatin1String(side)))
                        : db->exec(QStringLiteral("SELECT e.%1_code, SUM(e.amount_cents) FROM documents d"
                                                  " CROSS JOIN entries e ON e.document_id = d.id"
                                                  " WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ?"
                                                  " GROUP BY e.%1_code")
                                       .arg(QLatin1String(side)),
                                   {from, to});
                    while (q.next())
                        sum += Money{q.value(1).toLongLong()};
                }
            });
        const QString same = ledgerDebit == plainDebit && ledgerCredit == plainCredit ? QStringLiteral("same totals")
                                                                                      : QStringLiteral("TOTALS DIFFER");
        for (const Figure &f :
             ratioFigures(QStringLiteral("Ledger::turnovers of every account"),
                          QStringLiteral("least SQL of the same turnovers"), t,
                          QStringLiteral("best of 5; %1 accounts; %2; the floor reads %3")
                              .arg(accounts.size())
                              .arg(same, onlyTheYear ? QStringLiteral("each side's covering index")
                                                     : QStringLiteral("the posted documents' lines")),
                          3))
            figures.push_back(f);

        // The busiest account's lines over one month.
        const QString busiest = db->scalar(QStringLiteral(
            "SELECT code FROM (SELECT debit_code AS code FROM entries UNION ALL SELECT credit_code FROM entries) "
            "GROUP BY code ORDER BY COUNT(*) DESC, code LIMIT 1")).toString();
        const QDate monthFrom(company.stats.from.year(), 3, 1);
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

    return figures;
}

std::vector<Figure> busyYearFigures(BenchRun &run)
{
    std::vector<Figure> figures;
    run.busyYear(figures);
    return figures;
}

// In the order a full run takes them: the formats first, while the process
// is small, as one of their figures is a peak memory.
std::vector<Group> benchGroups()
{
    return {
        {"formats", "ZIP, DEFLATE and XLSX, read and written", [](BenchRun &) { return bench::formatFigures(); }},
        {"database", "creating and opening a company file", databaseFigures},
        {"setup", "company creation, the chart and opening-balance imports",
         [](BenchRun &run) { return bench::setupFigures(run.folder); }},
        {"posting", "posting one document at a time beside a bare transaction; the preview",
         [](BenchRun &run) { return bench::postingFigures(run.folder); }},
        {"vat", "a VAT month of 20 000 ledger rows; the partial-credit basis",
         [](BenchRun &run) { return bench::vatFigures(run.folder); }},
        {"output", "a 1 000-line invoice as a PDF and as a UBL e-invoice",
         [](BenchRun &run) { return bench::outputFigures(run.folder); }},
        {"bank", "a month's bank statement against a year of open invoices",
         [](BenchRun &run) { return bench::bankFigures(run.folder); }},
        {"stock", "20 000 items and 500 000 moves: balances and turnover screens, a 200-line FIFO sale",
         [](BenchRun &run) { return bench::stockFigures(run.folder); }},
        {"assets", "5 000 fixed assets: the month's depreciation, the plan and the register screens",
         [](BenchRun &run) { return bench::assetFigures(run.folder); }},
        {"declarations", "500 employees with a posted month: Declarations 1 and 6",
         [](BenchRun &run) { return bench::declarationFigures(run.folder); }},
        {"production", "costing a recipe tree of 200 lines; issuing and completing an order of 100 materials",
         [](BenchRun &run) { return bench::productionFigures(run.folder); }},
        {"saft", "the monthly SAF-T file of a month of 100 000 entry lines and 20 000 partners",
         [](BenchRun &run) { return bench::saftFigures(run.folder); }},
        {"sales", "the sales journal of a month, ageing and late interest",
         [](BenchRun &run) { return bench::salesFigures(run.folder); }},
        {"synthetic", "building the busy year: 100 000 documents, 1 000 000 entry lines", busyYearFigures},
        {"tax", "the corporate tax and the partial-credit basis of the busy year",
         onBusyYear([](BenchRun &, const BusyYear &year) {
             return bench::taxFigures(year.file, year.stats.from.year());
         })},
        {"yearvat", "the VAT month with its files, the SAF-T month and a partner's card over the busy year",
         onBusyYear([](BenchRun &run, const BusyYear &year) {
             std::vector<Figure> figures = bench::busyYearVatFigures(year.file, year.stats.from.year());
             for (Figure &f : bench::busyYearSaftFigures(run.folder, year.file, year.stats.from.year()))
                 figures.push_back(f);
             return figures;
         })},
        {"ledger", "document list, Ledger turnovers and lines, the journal's search over the busy year",
         onBusyYear(ledgerFigures)},
        {"import", "the CSV import of entries; turnovers by partner over the busy year",
         onBusyYear([](BenchRun &run, const BusyYear &year) {
             return bench::importFigures(run.folder, year.file, year.stats.from, year.stats.to);
         }, {QStringLiteral("CSV import of 50 000 entry rows")})},
        {"nomviews", "the partners list at 20 000 partners; the chart over the busy year",
         onBusyYear([](BenchRun &run, const BusyYear &year) {
             return bench::nomViewsFigures(run.folder, year.file, year.stats.from, year.stats.to);
         }, {QStringLiteral("partners view, 20 000 partners")})},
        {"reports", "trial balance, general ledger and register over the busy year, beside their SQL",
         onBusyYear([](BenchRun &, const BusyYear &year) {
             return bench::reportsFigures(year.file, year.stats.from, year.stats.to);
         })},
        {"statements", "the financial statements of the busy year",
         onBusyYear([](BenchRun &, const BusyYear &year) {
             return bench::statementFigures(year.file, year.stats.from, year.stats.to);
         })},
        {"closing", "closing the busy year, its final carry-forward and the period-closing checklist",
         onBusyYear([](BenchRun &run, const BusyYear &year) {
             return bench::closingFigures(run.folder, year.file, year.stats.from.year());
         })},
        {"security", "a password check; a verified backup of the busy year",
         onBusyYear([](BenchRun &run, const BusyYear &year) {
             return bench::securityFigures(run.folder, year.file);
         }, {QStringLiteral("password check at sign-in"), QStringLiteral("password check, the key derivation alone"),
             QStringLiteral("password check at sign-in / floor"), QStringLiteral("refused sign-in of an unknown login")})},
        {"automation", "notices of a day, the readers of open items beside the same worked out afresh, the account advice of a purchase and anomaly detection over the busy year",
         onBusyYear([](BenchRun &, const BusyYear &year) {
             return bench::automationFigures(year.file, year.stats.to);
         })},
        {"personnel", "the employees screen and a month's timesheet of 500 employees with three years of records",
         [](BenchRun &run) { return bench::personnelFigures(run.folder); }},
        {"payroll", "the payroll of a month of 500 employees: calculated, stored as its draft and read back",
         [](BenchRun &run) { return bench::payrollFigures(run.folder); }},
        {"sealed", "a sealed backup of a 200 MB company and its opening, beside a plain verified backup",
         [](BenchRun &run) { return bench::sealedFigures(run.folder); }},
        {"schedules", "a loan schedule of 600 instalments; the month's run of 1 000 deferrals",
         [](BenchRun &run) { return bench::scheduleFigures(run.folder); }},
        {"revaluation", "the month-end revaluation of 1 000 open items in three currencies",
         [](BenchRun &run) { return bench::currencyFigures(run.folder); }},
        {"audit", "the audit trail screen over 1 000 000 audit entries", [](BenchRun &run) { return bench::auditFigures(run.folder); }},
        {"integrity", "the integrity check of the busy year",
         onBusyYear([](BenchRun &, const BusyYear &year) { return bench::integrityFigures(year.file); })},
        {"journal", "the journal of a year of 100 000 documents: reload, search, drafts, T-account",
         [](BenchRun &run) { return bench::journalFigures(run.folder); }},
        {"exchange", "the exchange file of the busy year written and read back",
         onBusyYear([](BenchRun &run, const BusyYear &year) {
             return bench::exchangeFigures(run.folder, year.file, year.stats.from, year.stats.to);
         })},
        {"partners", "a CSV table of 20 000 partners read into a new company",
         [](BenchRun &run) { return bench::partnerImportFigures(run.folder); }},
        {"attachments", "the text of a 200-page PDF, a search over 10 000 attachments, a watch-folder scan of 1 000 files",
         [](BenchRun &run) { return bench::attachmentFigures(run.folder); }},
        {"start", "the program's first frame with a year of 1 000 000 entry lines",
         [](BenchRun &) { return bench::startFigures(); }},
        {"open", "the first open of a company in a process, beside SQLite's own",
         [](BenchRun &run) { return bench::firstOpenFigures(run.folder); }},
    };
}

void printFigures(const std::vector<Figure> &figures)
{
    // The names carry the size they ran on, so the column fits the longest.
    int width = 45;
    for (const Figure &f : figures)
        width = std::max(width, int(f.name.size()));
    QTextStream out(stdout);
    out << QStringLiteral("%1 | %2 | %3 | %4\n").arg(QStringLiteral("figure"), -width).arg(QStringLiteral("value"), 10)
               .arg(QStringLiteral("unit"), -4).arg(QStringLiteral("note"));
    out << QString(width + 35, QLatin1Char('-')) << '\n';
    for (const Figure &f : figures)
        out << QStringLiteral("%1 | %2 | %3 | %4\n").arg(f.name, -width).arg(f.value, 10, 'f', 2).arg(f.unit, -4).arg(f.note);
}

// Each figure beside its goal and whether it meets it; the number of
// figures that fail the check: a ratio past its goal, a time or a size more
// than half again past its own, or a figure whose work went wrong.
int printCheck(const std::vector<Figure> &figures)
{
    int width = 45;
    for (const Figure &f : figures)
        width = std::max(width, int(f.name.size()));
    QTextStream out(stdout);
    out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6\n")
               .arg(QStringLiteral("figure"), -width)
               .arg(QStringLiteral("value"), 10)
               .arg(QStringLiteral("unit"), -4)
               .arg(QStringLiteral("goal"), 10)
               .arg(QStringLiteral("check"), -18)
               .arg(QStringLiteral("note"));
    out << QString(width + 70, QLatin1Char('-')) << '\n';
    int counts[int(bench::Verdict::Wrong) + 1] = {};
    QStringList withoutFloor;
    for (const Figure &f : figures) {
        const std::optional<double> goal = bench::goalOf(f);
        const bench::Verdict verdict = bench::verdictOf(f, goal);
        ++counts[int(verdict)];
        QString word = bench::verdictWord(f, verdict);
        if (goal && bench::isTime(f) && !bench::hasFloor(f, figures)) {
            word += QStringLiteral(", no floor");
            withoutFloor << f.name;
        }
        out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6\n")
                   .arg(f.name, -width)
                   .arg(f.value, 10, 'f', 2)
                   .arg(f.unit, -4)
                   .arg(goal ? QString::number(*goal, 'f', bench::isRatio(f) ? 2 : 0) : QString(), 10)
                   .arg(word, -18)
                   .arg(f.note);
    }
    const int failed = counts[int(bench::Verdict::Missed)] + counts[int(bench::Verdict::Wrong)];
    out << QStringLiteral("\n%1 figures: %2 met their goal (%3 of them by less than a fifth), %4 past it by at "
                          "most half, %5 failed, %6 without a goal\n")
               .arg(figures.size())
               .arg(counts[int(bench::Verdict::Met)] + counts[int(bench::Verdict::MetThin)])
               .arg(counts[int(bench::Verdict::MetThin)])
               .arg(counts[int(bench::Verdict::WithinHalf)])
               .arg(failed)
               .arg(counts[int(bench::Verdict::NoGoal)]);
    if (!withoutFloor.isEmpty())
        out << QStringLiteral("%1 timed figures with a goal have no floor beside them: %2\n")
                   .arg(withoutFloor.size())
                   .arg(withoutFloor.join(QStringLiteral("; ")));
    return failed;
}

} // namespace

int main(int argc, char **argv)
{
    // The document PDF needs the GUI side of Qt, without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::vector<Group> groups = benchGroups();

    QStringList asked = app.arguments().mid(1);
    const bool check = asked.removeAll(QStringLiteral("--check")) > 0;
    if (asked.contains(QStringLiteral("--list")) || asked.contains(QStringLiteral("--help"))) {
        QTextStream out(stdout);
        out << "brinmark_bench [--check] [group...]: the named groups, or all of them in this order;\n"
               "with --check each figure beside its goal, failing when one misses it\n";
        for (const Group &g : groups)
            out << QStringLiteral("  %1 %2\n").arg(QLatin1String(g.name), -10).arg(QLatin1String(g.about));
        return 0;
    }
    std::vector<const Group *> chosen;
    for (const QString &name : asked) {
        const auto it = std::find_if(groups.cbegin(), groups.cend(),
                                     [&name](const Group &g) { return name == QLatin1String(g.name); });
        if (it == groups.cend()) {
            QTextStream(stderr) << "unknown group: " << name << " (brinmark_bench --list names them)\n";
            return 2;
        }
        if (std::find(chosen.cbegin(), chosen.cend(), &*it) == chosen.cend())
            chosen.push_back(&*it);
    }
    if (chosen.empty()) {
        for (const Group &g : groups)
            chosen.push_back(&g);
    }

    startup::registerFonts();
    bench::QueryProfile::startIfAsked();
    QTemporaryDir dir;
    BenchRun run(dir.path());
    std::vector<Figure> figures;
    for (const Group *g : chosen) {
        const std::vector<Figure> more = g->work(run);
        figures.insert(figures.end(), more.begin(), more.end());
    }
    const int failed = check ? printCheck(figures) : (printFigures(figures), 0);
    QTextStream out(stdout);
    bench::QueryProfile::printIfAsked(out);
    return failed > 0 ? 1 : 0;
}
