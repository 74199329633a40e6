#include "PostingBench.h"

#include "AuditFloor.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/SqlRows.h"
#include "services/documents/DocumentService.h"
#include "SyntheticCompany.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tolmo::bench {

namespace {

// The chart and partner the posted documents need.
void prepareCompany(const Database &db)
{
    Transaction tx(db);
    const char *const rows[][3] = {
        {"4", "group", nullptr},  {"401", "passive", "4"}, {"411", "active", "4"}, {"4531", "active", "4"},
        {"4532", "passive", "4"}, {"5", "group", nullptr}, {"503", "active", "5"}, {"6", "group", nullptr},
        {"602", "expense", "6"},  {"7", "group", nullptr}, {"702", "income", "7"},
    };
    const KeptStatement account(db, QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind) VALUES (?, ?, ?, ?)"));
    for (const auto &row : rows) {
        account.exec({QString::fromLatin1(row[0]), row[2] ? QVariant(QString::fromLatin1(row[2])) : QVariant(),
                 QStringLiteral("Сметка %1").arg(QString::fromLatin1(row[0])), QString::fromLatin1(row[1])});
    }
    db.exec(QStringLiteral("INSERT INTO partners (id, name, vat_number) VALUES (1, 'Доставчик ООД', 'BG175074752')"));
    tx.commit();
}

// The service as the benchmark posts with it, and the memorial order it posts.
DocumentService benchService(const Database &db)
{
    return DocumentService(db, QStringLiteral("bench"),
                           PostingAccounts{QStringLiteral("411"), QStringLiteral("401"), QStringLiteral("4531"),
                                           QStringLiteral("4532")});
}

DocumentInput memorialOrder()
{
    DocumentInput input;
    input.typeCode = QStringLiteral("МО");
    input.date = QDate(2026, 3, 5);
    input.partnerId = 1;
    input.basis = QStringLiteral("Услуга");
    return input;
}

QList<EntryLine> threeLines(int n)
{
    const auto line = [](const char *debit, const char *credit, qint64 cents, const QString &note) {
        EntryLine e;
        e.debit = QString::fromLatin1(debit);
        e.credit = QString::fromLatin1(credit);
        e.amount = Money{cents};
        e.note = note;
        return e;
    };
    const qint64 base = 10000 + n % 997;
    return {line("602", "401", base, QStringLiteral("Услуга")),
            line("4531", "401", base / 5, QStringLiteral("ДДС 20 %")),
            line("401", "503", base + base / 5, QStringLiteral("Плащане"))};
}

int countFrames(void *context, sqlite3 *, const char *, int pages)
{
    *static_cast<int *>(context) = pages;
    return SQLITE_OK;
}

// The rows one posting writes, in one transaction of prepared statements on
// a connection with the pragmas of the company file: the document as a
// draft, its three entry lines, the posted mark with its number, the number
// series and the audit entry with the changes the capture gathered, which
// it then empties, as the program does.
class BarePosting {
public:
    explicit BarePosting(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db));
        run("PRAGMA foreign_keys = ON");
        run("PRAGMA journal_mode = WAL");
        run("PRAGMA synchronous = FULL");
        const char *const sql[] = {
            "INSERT INTO documents (type_code, kind, doc_date, partner_id, basis, created_by) "
            "VALUES ('МО', 'order', '2026-03-05', 1, 'Услуга', 'bench')",
            "INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note, partner_id) "
            "VALUES (?, ?, ?, ?, ?, ?, 1)",
            "UPDATE documents SET number = ?, number_seq = ?, status = 'posted', posted_by = 'bench', "
            "posted_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE id = ?",
            "UPDATE doc_series SET next_no = next_no + 1 WHERE type_code = 'МО'",
            auditEntryWithChanges,
            auditCaptureEmptied,
        };
        for (int i = 0; i < 6; ++i) {
            if (sqlite3_prepare_v2(db, sql[i], -1, &st[i], nullptr) != SQLITE_OK)
                fail(sqlite3_errmsg(db));
        }
    }
    ~BarePosting()
    {
        for (sqlite3_stmt *s : st)
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    BarePosting(const BarePosting &) = delete;
    BarePosting &operator=(const BarePosting &) = delete;

    // The documents numbered `first` to `first + count - 1`, a transaction
    // each; the wall time per document in milliseconds.
    double msPerDocument(int first, int count)
    {
        QElapsedTimer timer;
        timer.start();
        for (int n = first; n < first + count; ++n) {
            run("BEGIN IMMEDIATE"); // the lock every write of the program takes first
            step(st[0]);
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            int lineNo = 0;
            for (const EntryLine &e : threeLines(n)) {
                const QByteArray debit = e.debit.toUtf8();
                const QByteArray credit = e.credit.toUtf8();
                const QByteArray note = e.note.toUtf8();
                sqlite3_bind_int64(st[1], 1, id);
                sqlite3_bind_int(st[1], 2, ++lineNo);
                sqlite3_bind_text(st[1], 3, debit.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st[1], 4, credit.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(st[1], 5, e.amount.cents);
                sqlite3_bind_text(st[1], 6, note.constData(), -1, SQLITE_TRANSIENT);
                step(st[1]);
            }
            const QByteArray number = QByteArray::number(n);
            sqlite3_bind_text(st[2], 1, number.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st[2], 2, n);
            sqlite3_bind_int64(st[2], 3, id);
            step(st[3]); // the number is taken before the document is marked, as the program does
            step(st[2]);
            const QByteArray action = "Осчетоводен документ МО " + number;
            sqlite3_bind_text(st[4], 1, "bench", -1, SQLITE_STATIC);
            sqlite3_bind_text(st[4], 2, action.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st[4], 3, "document", -1, SQLITE_STATIC);
            sqlite3_bind_int64(st[4], 4, id);
            step(st[4]);
            step(st[5]);
            run("COMMIT");
        }
        return timer.nsecsElapsed() / 1e6 / count;
    }

    // What both sides must have written alike: the posted documents, their
    // lines and amounts, the audit entries with changes, the capture left
    // empty, and the last entry's changes with their times left out.
    QString rows()
    {
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(db, rowsSql, -1, &q, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db));
        QString text;
        if (sqlite3_step(q) == SQLITE_ROW)
            text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
        return withoutTimes(text);
    }

    static constexpr const char *rowsSql =
        "SELECT (SELECT COUNT(*) FROM documents WHERE status = 'posted') || ' ' || (SELECT COUNT(*) || ' ' || "
        "SUM(amount_cents) FROM entries) || ' ' || (SELECT COUNT(*) FROM audit_log WHERE details IS NOT NULL) || ' ' || "
        "(SELECT COUNT(*) FROM audit_pending) || ' ' || COALESCE((SELECT details FROM audit_log WHERE entity = 'document' "
        "ORDER BY id DESC LIMIT 1), '')";

    static QString withoutTimes(QString text)
    {
        static const QRegularExpression time(QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"));
        return text.replace(time, QStringLiteral("T"));
    }

    // The pages the transaction of document `n` writes to the log.
    int pagesOf(int n, int (*hook)(void *, sqlite3 *, const char *, int))
    {
        int pages = 0;
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        sqlite3_wal_hook(db, hook, &pages);
        msPerDocument(n, 1);
        sqlite3_wal_autocheckpoint(db, 1000);
        return pages;
    }

private:
    [[noreturn]] static void fail(const char *message)
    {
        std::fprintf(stderr, "bare posting: %s\n", message ? message : "?");
        std::exit(1);
    }
    void run(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
            fail(error);
    }
    void step(sqlite3_stmt *s)
    {
        if (sqlite3_step(s) != SQLITE_DONE)
            fail(sqlite3_errmsg(db));
        sqlite3_reset(s);
    }

    sqlite3 *db = nullptr;
    sqlite3_stmt *st[6] = {};
};

} // namespace

std::vector<PostingFigure> postingFigures(const QString &folder, int documents)
{
    std::vector<PostingFigure> figures;
    const QString servicePath = QDir(folder).filePath(QStringLiteral("posting.bmk"));
    const QString barePath = QDir(folder).filePath(QStringLiteral("posting-bare.bmk"));

    {
        auto db = Database::open(barePath);
        prepareCompany(*db);
    }
    {
        auto db = Database::open(servicePath);
        prepareCompany(*db);
        DocumentService service = benchService(*db);
        const DocumentInput input = memorialOrder();
        BarePosting bare(barePath);

        // Each side posts into its own file in short rounds taken in turn and
        // keeps its best round: with a disk sync per commit, one long pass of
        // either side swings with whatever else the machine writes meanwhile.
        constexpr int rounds = 20;
        const int perRound = std::max(1, documents / rounds);
        double serviceMs = 1e300;
        double bareMs = 1e300;
        // Each round beside the bare round that follows it, on the same state
        // of the disk: the two bests may come from rounds far apart.
        std::vector<double> roundRatios;
        int failed = 0;
        for (int round = 0; round < rounds; ++round) {
            const int first = 1 + round * perRound;
            QElapsedTimer timer;
            timer.start();
            for (int n = first; n < first + perRound; ++n) {
                if (!service.saveLines(input, threeLines(n), true).ok())
                    ++failed;
            }
            const double roundMs = timer.nsecsElapsed() / 1e6 / perRound;
            const double bareRoundMs = bare.msPerDocument(first, perRound);
            serviceMs = std::min(serviceMs, roundMs);
            bareMs = std::min(bareMs, bareRoundMs);
            roundRatios.push_back(roundMs / bareRoundMs);
        }
        std::sort(roundRatios.begin(), roundRatios.end());
        const QString serviceRows = BarePosting::withoutTimes(db->scalar(QString::fromLatin1(BarePosting::rowsSql)).toString());
        const QString bareRows = bare.rows();
        if (failed)
            std::fprintf(stderr, "posting bench: %d documents refused\n", failed);

        const QString taken = QStringLiteral("best of %1 rounds of %2 documents, in turn with the bare transaction")
                                  .arg(rounds)
                                  .arg(perRound);
        figures.push_back({QStringLiteral("post 3-line documents one at a time"), 1000.0 / serviceMs,
                           QStringLiteral("doc/s"),
                           QStringLiteral("%1; %2 ms each, file company").arg(taken).arg(serviceMs, 0, 'f', 3)});
        figures.push_back({QStringLiteral("bare SQLite transaction of the same rows"), 1000.0 / bareMs,
                           QStringLiteral("doc/s"), QStringLiteral("%1 ms each, same pragmas").arg(bareMs, 0, 'f', 3)});
        figures.push_back({QStringLiteral("posting / bare transaction"), serviceMs / bareMs, QStringLiteral("x"),
                           QStringLiteral("goal: at most 1.4; %1").arg(agreement(serviceRows == bareRows, QStringLiteral("rows")))});
        figures.push_back({QStringLiteral("posting / bare transaction, round by round"),
                           roundRatios[roundRatios.size() / 2], QStringLiteral("x"),
                           QStringLiteral("median of the %1 rounds, each beside its bare round; %2 to %3")
                               .arg(rounds)
                               .arg(roundRatios.front(), 0, 'f', 2)
                               .arg(roundRatios.back(), 0, 'f', 2)});
    }

    {
        // The editor's preview on every change of a 50-line invoice.
        auto db = Database::open(QDir(folder).filePath(QStringLiteral("preview.bmk")));
        prepareCompany(*db);
        const DocumentService service(*db, QStringLiteral("bench"),
                                      PostingAccounts{QStringLiteral("411"), QStringLiteral("401"),
                                                      QStringLiteral("4531"), QStringLiteral("4532")});
        DocumentInput input;
        input.typeCode = QStringLiteral("ФА");
        input.date = QDate(2026, 3, 5);
        input.partnerId = 1;
        for (int i = 0; i < 50; ++i) {
            DocLine line;
            line.description = QStringLiteral("Артикул %1").arg(i + 1);
            line.quantity = Decimal{(i % 7 + 1) * Decimal::scale};
            line.price = Decimal{(i * 137 % 5000 + 100) * 10000};
            line.vatRate = Decimal{(i % 5 == 0 ? 9 : 20) * Decimal::scale};
            input.docLines.append(line);
        }
        // Against the least work of the same entry lines: the type, the
        // partner and the income account read once by kept statements, each
        // line's base worked out, the VAT of each rate on the sum of its
        // bases, and the lines made of them. The preview asks more of the
        // file than these three (the partner's registration and VAT status,
        // each deal and account, the cash accounting): about a dozen small
        // reads, which is its fixed cost beside a floor of microseconds.
        QString error;
        qsizetype lines = 0;
        Money shownTotal;
        Money leastTotal;
        qsizetype leastLines = 0;
        const KeptStatement type(*db, QStringLiteral("SELECT kind FROM doc_types WHERE code = ?"));
        const KeptStatement buyer(*db, QStringLiteral("SELECT country, vat_number FROM partners WHERE id = ?"));
        const KeptStatement account(*db, QStringLiteral("SELECT kind FROM accounts WHERE code = ? AND active = 1"));
        const Timed t = bestOfMs(
            51,
            [&] {
                const PostingResult result = service.preview(input);
                error = result.error;
                lines = result.lines.size();
                shownTotal = Money{};
                for (const EntryLine &e : result.lines)
                    shownTotal += e.amount;
            },
            [&] {
                QList<EntryLine> built;
                const bool known = type.scalar({input.typeCode}).isValid() && buyer.scalar({input.partnerId}).isValid()
                    && account.scalar({QStringLiteral("702")}).isValid();
                QMap<qint64, qint64> baseByRate;
                for (const DocLine &line : input.docLines) {
                    EntryLine e;
                    e.debit = QStringLiteral("411");
                    e.credit = QStringLiteral("702");
                    e.amount = Money{mulDivRound(line.quantity.value, line.price.value, Decimal::scale * 10000)};
                    e.note = line.description;
                    baseByRate[line.vatRate.value] += e.amount.cents;
                    built.append(e);
                }
                for (auto it = baseByRate.cbegin(); it != baseByRate.cend(); ++it) {
                    EntryLine e;
                    e.debit = QStringLiteral("411");
                    e.credit = QStringLiteral("4532");
                    e.amount = Money{mulDivRound(it.value(), it.key(), 100 * Decimal::scale)};
                    built.append(e);
                }
                leastLines = known ? built.size() : -1;
                leastTotal = Money{};
                for (const EntryLine &e : built)
                    leastTotal += e.amount;
            });
        const std::vector<Figure> timed = ratioFigures(
            QStringLiteral("preview of a 50-line invoice"), QStringLiteral("preview, the least work of the same lines"), t,
            error.isEmpty() ? QStringLiteral("best of 51, in turn with its floor; %1 entry lines of %2; %3; goal: under 5")
                                  .arg(lines)
                                  .arg(shownTotal.toString())
                                  .arg(agreement(lines == leastLines && shownTotal == leastTotal, QStringLiteral("lines")))
                            : QStringLiteral("ERROR: %1").arg(error),
            8);
        figures.insert(figures.end(), timed.begin(), timed.end());
    }
    return figures;
}

namespace {

struct StatementLog {
    QMap<QString, int> runs;
    QMap<QString, int> fresh;
    int total = 0;
    int prepared = 0;
};

int logStatement(unsigned, void *context, void *statement, void *text)
{
    auto *log = static_cast<StatementLog *>(context);
    QString sql = QString::fromUtf8(static_cast<const char *>(text)).simplified();
    // A trigger's statements come as a comment naming the trigger.
    if (!sql.startsWith(QLatin1String("--"))) {
        ++log->total;
        if (sqlite3_stmt_status(static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_RUN, 0) == 0) {
            ++log->prepared;
            ++log->fresh[sql];
        }
    }
    ++log->runs[sql];
    return 0;
}

} // namespace

void printPostingStatements(const QString &folder)
{
    auto db = Database::open(QDir(folder).filePath(QStringLiteral("trace.bmk")));
    prepareCompany(*db);
    DocumentService service = benchService(*db);
    const DocumentInput input = memorialOrder();
    for (int n = 1; n <= 5; ++n)
        service.saveLines(input, threeLines(n), true);
    sqlite3 *connection = linkedSqliteOf(*db);
    if (!connection) {
        std::fprintf(stderr, "the driver runs on another SQLite\n");
        return;
    }
    StatementLog log;
    int walPages = 0;
    sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_wal_hook(connection, countFrames, &walPages);
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, logStatement, &log);
    const bool ok = service.saveLines(input, threeLines(6), true).ok();
    sqlite3_trace_v2(connection, 0, nullptr, nullptr);
    sqlite3_wal_hook(connection, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(connection, 1000);
    QTextStream out(stdout);
    out << "posted: " << (ok ? "yes" : "NO") << "; statements run: " << log.total << ", of them prepared anew: "
        << log.prepared << "; pages written to the log: " << walPages;
    {
        const QString barePath = QDir(folder).filePath(QStringLiteral("trace-bare.bmk"));
        prepareCompany(*Database::open(barePath));
        BarePosting bare(barePath);
        bare.msPerDocument(1, 5);
        out << ", by the bare transaction: " << bare.pagesOf(6, countFrames);
    }
    out << "\n";
    for (auto it = log.runs.cbegin(); it != log.runs.cend(); ++it)
        out << QStringLiteral("%1 %2 | %3\n").arg(it.value(), 3).arg(log.fresh.value(it.key()), 3).arg(it.key().left(220));
}

std::vector<PostingFigure> syntheticGrowthFigures(const QString &folder)
{
    std::vector<PostingFigure> figures;
    double perLine[2] = {};
    const int sizes[] = {10000, 100000};
    for (int i = 0; i < 2; ++i) {
        SyntheticCompany plan;
        plan.documents = sizes[i];
        plan.entryLines = qint64(sizes[i]) * 10;
        const QString path = QDir(folder).filePath(QStringLiteral("growth-%1.bmk").arg(sizes[i]));
        auto db = Database::open(path);
        QElapsedTimer timer;
        timer.start();
        const SyntheticStats stats = buildSyntheticCompany(*db, plan);
        perLine[i] = timer.nsecsElapsed() / 1e3 / double(stats.entryLines);
        figures.push_back({QStringLiteral("build synthetic year, %1 lines").arg(stats.entryLines), perLine[i],
                           QStringLiteral("µs"), QStringLiteral("per entry line; %1 documents").arg(stats.documents)});
    }
    figures.push_back({QStringLiteral("per line at 1 000 000 / at 100 000"), perLine[1] / perLine[0],
                       QStringLiteral("x"), QStringLiteral("flat, so goal: at most 1.2")});
    return figures;
}

} // namespace tolmo::bench
