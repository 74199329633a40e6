#include "JournalBench.h"

#include "SyntheticCompany.h"
#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "data/JournalReader.h"
#include "data/SqlRows.h"
#include "services/documents/DocumentQuery.h"
#include "views/documents/Journal.h"
#include "views/documents/TAccounts.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <ctime>
#include <optional>

namespace tolmo::bench {

namespace {

// The least SQL that reads the rows the journal shows first: the first
// `limit` documents of the range that `condition` finds, with the columns
// the journal shows, and the lines of those documents, every cell touched
// and nothing built of them. Gives the documents' ids in order.
QList<qint64> leastFirstRows(const Database &db, const QDate &from, const JournalCondition &condition, int limit)
{
    QVariantList values{isoDate(from)};
    values << condition.values;
    const QString where = condition.sql.isEmpty() ? QString() : QStringLiteral(" AND (") + condition.sql + QStringLiteral(")");
    QList<qint64> ids;
    qint64 touched = 0;
    {
        SqlRows q(db,
                  QStringLiteral("SELECT d.id, d.type_code, d.kind, d.number, d.doc_date, COALESCE(p.name, d.partner_label, ''), "
                                 "d.basis, d.status, d.storno_of, EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id), "
                                 "d.vat_base_cents, d.vat_amount_cents FROM documents d LEFT JOIN partners p ON p.id = d.partner_id "
                                 "WHERE d.doc_date >= ?")
                      + where + QStringLiteral(" ORDER BY d.doc_date, d.id LIMIT %1").arg(limit),
                  values);
        while (q.next()) {
            ids << q.integer(0);
            for (int c = 1; c < 12; ++c)
                touched += q.bytes(c).size();
        }
    }
    if (ids.isEmpty())
        return ids;
    QStringList list;
    for (qint64 id : std::as_const(ids))
        list << QString::number(id);
    SqlRows lines(db,
                  QStringLiteral("SELECT e.document_id, e.debit_code, e.credit_code, e.amount_cents, e.note FROM entries e "
                                 "WHERE e.document_id IN (%1) ORDER BY e.document_id, e.line_no")
                      .arg(list.join(QLatin1Char(','))),
                  {});
    while (lines.next())
        touched += lines.integer(0) + lines.bytes(1).size() + lines.bytes(2).size() + lines.integer(3) + lines.bytes(4).size();
    if (touched == -1)
        ids.clear();
    return ids;
}

// The process's resident memory now, in MiB.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

} // namespace

std::vector<Figure> journalFigures(const QString &dir)
{
    std::vector<Figure> figures;
    auto db = Database::open(QDir(dir).filePath(QStringLiteral("journal.bmk")));
    SyntheticCompany plan; // the busy year: 100 000 documents, 1 000 000 lines
    const SyntheticStats stats = buildSyntheticCompany(*db, plan);
    const views::JournalRange year{stats.from, QDate(), false};
    const int page = 300;

    // The journal as the window opens it: the first page of the period with
    // the chart's names, its rows built; against the least SQL of the same
    // documents and lines.
    int firstRows = 0;
    int firstDocuments = 0;
    const Timed first = bestOfMs(
        9,
        [&] {
            views::Journal journal;
            journal.load(*db, year, page);
            firstRows = journal.rowCount();
            firstDocuments = journal.documentCount();
        },
        [&] { leastFirstRows(*db, stats.from, {}, page); });
    for (Figure &f : ratioFigures(QStringLiteral("journal first rows"), QStringLiteral("journal first rows, least SQL"), first,
                                  QStringLiteral("best of 9; the first %1 documents, %2 rows, of %3; goal under 1000 and "
                                                 "within 3x the least SQL of the same rows")
                                      .arg(firstDocuments)
                                      .arg(firstRows)
                                      .arg(stats.documents),
                                  3))
        figures.push_back(f);

    // Scrolling: the next page below the rows read.
    views::Journal scrolled;
    scrolled.load(*db, year, page);
    const double nextPage = medianMs(21, [&] {
        QString error;
        views::JournalRead more = scrolled.readMore(*db, page, &error);
        scrolled.append(std::move(more));
    });
    figures.push_back({QStringLiteral("journal next page while scrolling"), nextPage, QStringLiteral("ms"),
                       QStringLiteral("median of 21 pages of %1 documents; %2 rows read after them; goal under 50")
                           .arg(page)
                           .arg(scrolled.rowCount())});

    // Scrolled down to the end of the year a page at a time, as the window
    // does: the journal holds its window of pages, so its memory and the
    // time of a page stay what they were at the first rows.
    {
        views::Journal window;
        window.load(*db, year, page);
        const double firstShown = residentMiB();
        double peak = firstShown;
        std::vector<double> pageMs;
        while (window.canFetchMore()) {
            QElapsedTimer clock;
            clock.start();
            QString error;
            views::JournalRead more = window.readMore(*db, page, &error);
            window.append(std::move(more));
            const int over = int(window.documents().size()) - views::Journal::windowPages * page;
            if (over > 0)
                window.dropAbove(over);
            pageMs.push_back(clock.nsecsElapsed() / 1e6);
            peak = std::max(peak, residentMiB());
        }
        const double atEnd = residentMiB();
        // The medians of the first and of the last five pages.
        const auto medianOf = [](std::vector<double> times) {
            if (times.empty())
                return 0.0;
            std::sort(times.begin(), times.end());
            return times[times.size() / 2];
        };
        const std::size_t five = std::min<std::size_t>(5, pageMs.size());
        const double firstPages = medianOf({pageMs.begin(), pageMs.begin() + five});
        const double lastPages = medianOf({pageMs.end() - five, pageMs.end()});
        figures.push_back({QStringLiteral("journal scrolled to the end, memory"), atEnd / firstShown, QStringLiteral("x"),
                           QStringLiteral("resident %1 MiB at the end, peak %2, %3 with the first rows; %4 pages of %5, "
                                          "%6 documents held; goal: at most 1.2")
                               .arg(atEnd, 0, 'f', 0)
                               .arg(peak, 0, 'f', 0)
                               .arg(firstShown, 0, 'f', 0)
                               .arg(pageMs.size() + 1)
                               .arg(page)
                               .arg(window.documents().size())});
        figures.push_back({QStringLiteral("journal last page / first page"), firstPages > 0 ? lastPages / firstPages : 0,
                           QStringLiteral("x"),
                           QStringLiteral("medians of the last and the first five pages: %1 and %2 ms; goal: at most 1.5")
                               .arg(lastPages, 0, 'f', 1)
                               .arg(firstPages, 0, 'f', 1)});
    }

    // The whole year read at once, as the journal did before it read what
    // it shows, and as its export still does.
    qsizetype documents = 0;
    qsizetype lines = 0;
    std::vector<double> cpu;
    views::Journal whole;
    const double residentBefore = residentMiB();
    double held = 0;
    const double wholeYear = medianMs(3, [&] {
        const std::clock_t cpuStart = std::clock();
        views::JournalRead read = views::readJournal(*db, {stats.from, QDate()});
        documents = read.documents.size();
        lines = 0;
        for (const Document &d : read.documents)
            lines += d.lines.size();
        whole.replace(std::move(read));
        held = std::max(held, residentMiB() - residentBefore);
        cpu.push_back(double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC);
    });
    std::sort(cpu.begin(), cpu.end());
    figures.push_back({QStringLiteral("journal whole year read (export)"), wholeYear, QStringLiteral("ms"),
                       QStringLiteral("median of 3 (processor time %4); %1 documents, %2 entry lines, %3 rows, "
                                      "held in %5 MiB; what the journal read before it read only what it shows")
                           .arg(documents)
                           .arg(lines)
                           .arg(whole.rowCount())
                           .arg(cpu[cpu.size() / 2], 0, 'f', 0)
                           .arg(held, 0, 'f', 0)});
    whole.replace({}, {});

    // Typing a search word letter by letter and then an amount condition:
    // each keystroke reads the first page that the text finds, by one
    // statement, against the least SQL that finds the same rows.
    const QStringList typed = {QStringLiteral("П"),       QStringLiteral("Пр"),        QStringLiteral("Про"),
                               QStringLiteral("Прод"),    QStringLiteral("Продаж"),    QStringLiteral("Продажба"),
                               QStringLiteral("Продажба >"), QStringLiteral("Продажба >1000"), QStringLiteral("411"),
                               QStringLiteral("@бенч"), QStringLiteral("=1000,00"), QStringLiteral("Банково")};
    const bool functions = addJournalSearchFunctions(*db);
    double slowest = 0;
    double worstRatio = 0;
    QString slowestText;
    QString worstText;
    std::vector<double> keys;
    std::vector<double> floors;
    int visible411 = 0;
    QStringList each;
    for (const QString &text : typed) {
        const DocumentQuery query = DocumentQuery::parse(text);
        const JournalCondition condition = views::journalCondition(query, functions);
        int shown = 0;
        const Timed t = bestOfMs(
            3,
            [&] {
                views::Journal journal;
                journal.setFilter(text);
                journal.load(*db, views::journalRange(query, stats.from), page);
                shown = journal.documentCount();
            },
            [&] { leastFirstRows(*db, stats.from, condition, page); });
        if (text == QStringLiteral("411"))
            visible411 = shown;
        keys.push_back(t.work);
        floors.push_back(t.floor);
        each << QStringLiteral("\"%1\" %2 (floor %3)").arg(text).arg(t.work, 0, 'f', 1).arg(t.floor, 0, 'f', 1);
        if (t.work > slowest) {
            slowest = t.work;
            slowestText = text;
        }
        if (t.work / t.floor > worstRatio) {
            worstRatio = t.work / t.floor;
            worstText = text;
        }
    }
    std::vector<double> sortedKeys = keys;
    std::sort(sortedKeys.begin(), sortedKeys.end());
    figures.push_back({QStringLiteral("journal search keystroke"), sortedKeys[sortedKeys.size() / 2],
                       QStringLiteral("ms"),
                       QStringLiteral("median of %1 texts typed, best of 3 each; slowest %2 ms (\"%3\"); %4 documents "
                                      "on the first page of \"411\"; goal under 50")
                           .arg(keys.size())
                           .arg(slowest, 0, 'f', 1)
                           .arg(slowestText)
                           .arg(visible411)});
    figures.push_back({QStringLiteral("journal search keystroke / least SQL"), worstRatio, QStringLiteral("x"),
                       QStringLiteral("the worst of the texts typed (\"%1\"), each against the least SQL that finds "
                                      "its first page's documents and lines; goal at most 3; each in ms: %2")
                           .arg(worstText, each.join(QStringLiteral(", ")))});

    // The status bar's drafts: "чернови" reads the drafts of every date,
    // two copies of the year's first document (one dated a year before),
    // through their own index rather than the year.
    const DocumentRepository repository(*db);
    if (std::optional<Document> draft =
            repository.load(db->scalar(QStringLiteral("SELECT MIN(id) FROM documents")).toLongLong())) {
        draft->number.clear();
        for (const QDate &date : {stats.from.addYears(-1), stats.from.addMonths(6)}) {
            draft->date = date;
            repository.insertDraft(*draft);
        }
    }
    qsizetype draftsRead = 0;
    const double drafts = medianMs(21, [&] {
        draftsRead = views::readJournal(*db, views::journalRange(DocumentQuery::parse(QStringLiteral("чернови")),
                                                                 stats.from))
                         .documents.size();
    });
    figures.push_back({QStringLiteral("journal of the drafts, every date"), drafts, QStringLiteral("ms"),
                       QStringLiteral("median of 21; %1 drafts among %2 documents; goal under 5")
                           .arg(draftsRead)
                           .arg(stats.documents + 2)});

    // The T-account panel's reading of 411 over the year.
    QVariantMap t;
    const double tAccount = medianMs(7, [&] {
        t = views::tAccountData(*db, QStringLiteral("411"), stats.from, QDate(stats.from.year(), 12, 31));
    });
    figures.push_back({QStringLiteral("T-account of 411"), tAccount, QStringLiteral("ms"),
                       QStringLiteral("median of 7; %1 debit and %2 credit lines, %3 listed per side; goal under 300")
                           .arg(t.value(QStringLiteral("debitCount")).toLongLong())
                           .arg(t.value(QStringLiteral("creditCount")).toLongLong())
                           .arg(views::tAccountRowCap)});
    for (Figure &f : figures)
        nameYearSize(f, stats.entryLines);
    return figures;
}

} // namespace tolmo::bench
