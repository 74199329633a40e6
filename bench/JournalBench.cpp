/*
 * Builds a synthetic year in a company file and times how the journal opens, scrolls, searches and
 * reads drafts, and how the T-account panel reads one account. Many of the timings stand beside a
 * floor, the least SQL for the same rows, and several sections compare the ids or totals of both
 * sides, so that a fast reading of other rows shows in the note. One connection serves the
 * sections in order, and the one that inserts drafts comes after those that read the year's
 * documents. Searches beside the window hand their rows to a callback on another thread, and the
 * benchmark waits for them by generation.
 */
#include "JournalBench.h"

#include "SyntheticCompany.h"
#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "data/JournalReader.h"
#include "data/SqlRows.h"
#include "services/documents/DocumentQuery.h"
#include "views/documents/Journal.h"
#include "views/documents/JournalSearch.h"
#include "views/documents/TAccounts.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>

namespace tolmo::bench {

namespace {

// The least SQL that reads the rows the journal shows first: the first
// `limit` documents of the range that `condition` finds, with the columns
// the journal shows, and the lines of those documents, every cell touched
// and nothing built of them. Gives the documents' ids in order.
// With `after` the documents past it (by date, then id), as the next page
// below the rows held; with `drafts` the drafts of every date alone,
// through their own index.
QList<qint64> leastFirstRows(const Database &db, const QDate &from, const JournalCondition &condition, int limit,
                             const JournalCursor &after = {}, bool drafts = false)
{
    // Filled in the order the question marks appear in the statement: the start date, the cursor's
    // date twice and its id, then the condition's own values. A new clause has to add its text and
    // its values at the same point.
    QVariantList values;
    QString where = drafts ? QStringLiteral("d.status = 'draft'") : QStringLiteral("d.doc_date >= ?");
    if (!drafts)
        values << isoDate(from);
    // Follows the ORDER BY below, date first and id second, so that a page may break in the middle
    // of a day. Past a cursor of 5 March and id 40, id 41 of 5 March is read, id 39 of that day is
    // not, and id 12 of 6 March is.
    if (after.date.isValid()) {
        where += QStringLiteral(" AND (d.doc_date > ? OR (d.doc_date = ? AND d.id > ?))");
        values << isoDate(after.date) << isoDate(after.date) << after.id;
    }
    values << condition.values;
    // The parentheses keep an OR inside the condition from reaching past the date and cursor
    // clauses.
    if (!condition.sql.isEmpty())
        where += QStringLiteral(" AND (") + condition.sql + QStringLiteral(")");
    // INDEXED BY makes SQLite refuse the statement when the index cannot serve it, where it would
    // otherwise quietly pick a slower plan. The floor then fails and does not just grow slow.
    const QString table = drafts ? QStringLiteral("documents d INDEXED BY documents_drafts") : QStringLiteral("documents d");
    // A negative limit reads everything, as the drafts' floor asks for with -1.
    const QString limited = limit < 0 ? QString() : QStringLiteral(" LIMIT %1").arg(limit);
    QList<qint64> ids;
    // Adds up what is read from the cells. The check at the end uses the sum, so that the reading
    // has a result that counts.
    qint64 touched = 0;
    {
        SqlRows q(db,
                  QStringLiteral("SELECT d.id, d.type_code, d.kind, d.number, d.doc_date, COALESCE(p.name, d.partner_label, ''), "
                                 "d.basis, d.status, d.storno_of, EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id), "
                                 "d.vat_base_cents, d.vat_amount_cents FROM ")
                      + table + QStringLiteral(" LEFT JOIN partners p ON p.id = d.partner_id WHERE ") + where
                      + QStringLiteral(" ORDER BY d.doc_date, d.id") + limited,
                  values);
        while (q.next()) {
            ids << q.integer(0);
            // Column 0 is the id, read above as a number; the other eleven of the twelve columns
            // are touched as bytes.
            for (int c = 1; c < 12; ++c)
                touched += q.bytes(c).size();
        }
    }
    // With no documents there are no lines to read, so a search that finds nothing has the first
    // statement alone as its floor.
    if (ids.isEmpty())
        return ids;
    // The ids are integers from the first statement. Written into the text as one list, they let a
    // single statement read the lines of the whole page and not one for each document.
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

// What the T-account panel shows of an account, read by the least SQL:
// each side's count and sum of the posted lines of the range in one
// statement, and its latest `cap` lines with their documents' references.
struct TAccountFloor {
    qint64 debitCount = 0;
    qint64 creditCount = 0;
    Money debitTotal;
    Money creditTotal;
    // The lines listed on a side, at most the cap, where the counts above take in every posted
    // line of the range. The value -1 equals no list's size and so can never agree with the panel.
    qsizetype debitRows = 0;
    qsizetype creditRows = 0;
};

// Reads each side with two statements, one for the count and sum and one for the latest lines, and
// then the openings of the year `from` falls in. Both dates belong to the range, as BETWEEN
// includes its ends.
TAccountFloor tAccountFloor(const Database &db, const QString &code, const QDate &from, const QDate &to, int cap)
{
    TAccountFloor floor;
    // Bound in the order of `where` followed by `range`: the account, then the two dates. Either
    // side's condition takes the code once, so one list serves both.
    const QVariantList values{code, isoDate(from), isoDate(to)};
    for (const bool debit : {true, false}) {
        const QString where = debit ? QStringLiteral("e.debit_code = ?")
                                    : QStringLiteral("e.credit_code = ? AND e.debit_code <> e.credit_code");
        const QString range = QStringLiteral(" AND d.status = 'posted' AND d.doc_date BETWEEN ? AND ?");
        // SUM over no rows is NULL, which COALESCE turns into 0, so an account without movement
        // has a count and a sum of zero.
        SqlRows sums(db,
                     QStringLiteral("SELECT COUNT(*), COALESCE(SUM(e.amount_cents), 0) FROM entries e JOIN documents d "
                                    "INDEXED BY documents_posted_dates ON d.id = e.document_id WHERE ")
                         + where + range,
                     values);
        qint64 count = 0;
        qint64 sum = 0;
        if (sums.next()) {
            count = sums.integer(0);
            sum = sums.integer(1);
        }
        // A copy, as the cap belongs to the LIMIT of the next statement only; the other side's
        // sums need the list without it.
        QVariantList limited = values;
        limited << cap;
        // SQLite keeps the order of a CROSS JOIN, so documents are the outer loop and entries are
        // looked up for each. With an index that gives the documents latest first, the LIMIT can
        // end the walk early and the year need not be sorted.
        SqlRows latest(db,
                       QStringLiteral("SELECT d.type_code, d.number, e.amount_cents FROM documents d INDEXED BY "
                                      "documents_cover CROSS JOIN entries e ON e.document_id = d.id WHERE ")
                           + where + range + QStringLiteral(" ORDER BY d.doc_date DESC, d.id DESC, e.line_no DESC LIMIT ?"),
                       limited);
        qsizetype rows = 0;
        qint64 touched = 0;
        while (latest.next()) {
            touched += latest.bytes(0).size() + latest.bytes(1).size() + latest.integer(2);
            ++rows;
        }
        (debit ? floor.debitCount : floor.creditCount) = count;
        (debit ? floor.debitTotal : floor.creditTotal) = Money{sum};
        (debit ? floor.debitRows : floor.creditRows) = touched == -1 ? -1 : rows;
    }
    // The openings of the account, as the panel's balances start from them.
    SqlRows opening(db, QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM opening_balances WHERE fiscal_year = ? "
                                       "AND account_code = ?"),
                    {from.year(), code});
    // The sum is compared only so that the openings are really read; the floor has no field for
    // them.
    if (opening.next() && opening.integer(0) == std::numeric_limits<qint64>::min())
        floor.debitRows = -1;
    return floor;
}

// The ids of the documents the journal holds, in its order.
QList<qint64> idsOf(const views::Journal &journal)
{
    // Keeps the journal's order, as the lists are later compared element by element: the same
    // documents in another order count as different.
    QList<qint64> ids;
    ids.reserve(journal.documents().size());
    for (const Document &d : journal.documents())
        ids << d.id;
    return ids;
}

// The process's resident memory now, in MiB.
double residentMiB()
{
    // Linux gives the memory here. Where the file cannot be opened or has no such line, the answer
    // is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line reads like "VmRSS:   204800 kB". Past its six-character label and with the
        // spaces squeezed, the first word is 204800, in KiB, which makes 200 MiB.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

} // namespace

// The sections share the connection, the page size and the two id lists; most journals live in a
// block or a lambda of their own and are gone before the next section. A section that writes to
// the file belongs after those that compare whole pages of the year, or they would read other
// documents than the statistics count.
std::vector<Figure> journalFigures(const QString &dir)
{
    std::vector<Figure> figures;
    auto db = Database::open(QDir(dir).filePath(QStringLiteral("journal.bmk")));
    SyntheticCompany plan; // the busy year: 100 000 documents, 1 000 000 lines
    const SyntheticStats stats = buildSyntheticCompany(*db, plan);
    // The end date is left null. The floor has no upper bound either, so both sides take the
    // documents from `stats.from` on.
    const views::JournalRange year{stats.from, QDate(), false};
    const int page = 300;

    // The journal as the window opens it: the first page of the period with
    // the chart's names, its rows built; against the least SQL of the same
    // documents and lines.
    int firstRows = 0;
    int firstDocuments = 0;
    // Overwritten by each run of several sections below, and compared after the timing, so the
    // comparison costs neither side anything.
    QList<qint64> shownIds;
    QList<qint64> floorIds;
    // Each run has a new journal, so no run finds rows that the one before it had read.
    const Timed first = bestOfMs(
        9,
        [&] {
            views::Journal journal;
            journal.load(*db, year, page);
            firstRows = journal.rowCount();
            firstDocuments = journal.documentCount();
            shownIds = idsOf(journal);
        },
        [&] { floorIds = leastFirstRows(*db, stats.from, {}, page); });
    for (Figure &f : ratioFigures(QStringLiteral("journal first rows"), QStringLiteral("journal first rows, least SQL"), first,
                                  QStringLiteral("best of 9; the first %1 documents, %2 rows, of %3; goal under 1000 and "
                                                 "within 3x the least SQL of the same rows; %4")
                                      .arg(firstDocuments)
                                      .arg(firstRows)
                                      .arg(stats.documents)
                                      .arg(agreement(shownIds == floorIds, QStringLiteral("documents"))),
                                  3))
        figures.push_back(f);

    // Scrolled down two pages from the first rows, as the window reads them
    // when the user scrolls: three pages held, against the least SQL of the
    // same 900 documents and their lines.
    {
        int held = 0;
        const Timed scrolledDown = bestOfMs(
            5,
            [&] {
                views::Journal journal;
                journal.load(*db, year, page);
                // Two more pages of 300 after the first make the 900 documents the floor reads in
                // one go. A shorter year ends the loop early.
                for (int more = 0; more < 2 && journal.canFetchMore(); ++more) {
                    QString error;
                    journal.append(journal.readMore(*db, page, &error));
                }
                held = journal.documentCount();
                shownIds = idsOf(journal);
            },
            [&] { floorIds = leastFirstRows(*db, stats.from, {}, 3 * page); });
        for (Figure &f : ratioFigures(QStringLiteral("journal scrolled to %1 documents").arg(3 * page),
                                      QStringLiteral("journal scrolled, least SQL of the same documents"), scrolledDown,
                                      QStringLiteral("best of 5; the first page and two more read as the window "
                                                     "scrolls, %1 documents held; goal under 1000; %2")
                                          .arg(held)
                                          .arg(agreement(shownIds == floorIds, QStringLiteral("documents"))),
                                      3))
            figures.push_back(f);
    }

    // Scrolling: the next page below the rows read, against the least SQL
    // of the same page's documents and lines past the last one held.
    {
        views::Journal scrolled;
        scrolled.load(*db, year, page);
        bool same = true;
        QList<qint64> pageIds;
        // This journal outlives the runs: each run reads the page below the one the run before it
        // appended, never the same page twice. The floor needs the ids of the page just read, so
        // the work has to run before it in every round.
        const Timed next = bestOfMs(
            21,
            [&] {
                QString error;
                views::JournalRead more = scrolled.readMore(*db, page, &error);
                pageIds.clear();
                // The ids are taken now, as `more` is moved into the journal right after.
                for (const Document &d : more.documents)
                    pageIds << d.id;
                scrolled.append(std::move(more));
            },
            [&] {
                // The page just read, past the document before it.
                const qsizetype held = scrolled.documents().size();
                // With 600 documents held and 300 of them just read, this is index 299, the last
                // document of the page before. Its date and id are the cursor the new page started
                // from.
                const Document &before = scrolled.documents().at(held - pageIds.size() - 1);
                same = same && leastFirstRows(*db, stats.from, {}, page, JournalCursor{before.date, before.id}) == pageIds;
            });
        for (Figure &f : ratioFigures(QStringLiteral("journal next page while scrolling"),
                                      QStringLiteral("journal next page, least SQL of the same documents"), next,
                                      QStringLiteral("best of 21 pages of %1 documents, in turn with its floor; %2 rows "
                                                     "read after them; goal under 50; %3")
                                          .arg(page)
                                          .arg(scrolled.rowCount())
                                          .arg(agreement(same, QStringLiteral("documents"))),
                                      3))
            figures.push_back(f);
    }

    // Scrolled down to the end of the year a page at a time, as the window
    // does: the journal holds its window of pages, so its memory and the
    // time of a page stay what they were at the first rows.
    {
        views::Journal window;
        window.load(*db, year, page);
        // Read with the first page already loaded, so that the ratio at the end shows growth from
        // scrolling and not the cost of having a journal at all.
        const double firstShown = residentMiB();
        double peak = firstShown;
        std::vector<double> pageMs;
        while (window.canFetchMore()) {
            QElapsedTimer clock;
            clock.start();
            QString error;
            views::JournalRead more = window.readMore(*db, page, &error);
            window.append(std::move(more));
            // The documents held past the window's pages. When the window is full, a page of 300
            // gives 300 to drop, and a last page of 100 gives 100; until then the number is zero
            // or less and nothing is dropped.
            const int over = int(window.documents().size()) - views::Journal::windowPages * page;
            if (over > 0)
                window.dropAbove(over);
            // Reading, appending and dropping all count in the page's time. The memory is read
            // after the clock, as going through /proc is no part of scrolling.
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
        // Fewer than five pages shorten both ends alike, so the iterators stay inside the list.
        // With no page at all both medians are 0, and the ratio below is given as 0 to avoid
        // dividing by it.
        const std::size_t five = std::min<std::size_t>(5, pageMs.size());
        const double firstPages = medianOf({pageMs.begin(), pageMs.begin() + five});
        const double lastPages = medianOf({pageMs.end() - five, pageMs.end()});
        // The pages in the note are the timed ones and the first, which was loaded before the
        // loop: 100 000 documents at 300 a page are 333 timed pages and 334 in all.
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
    // The base for the memory figure, taken before the first of the three reads. `held` keeps the
    // largest growth over it.
    const double residentBefore = residentMiB();
    double held = 0;
    const double wholeYear = medianMs(3, [&] {
        // Processor time of the whole process, on all its threads, where the timing around it is
        // time on the clock. Work spread over threads can make it the larger of the two.
        const std::clock_t cpuStart = std::clock();
        views::JournalRead read = views::readJournal(*db, {stats.from, QDate()});
        documents = read.documents.size();
        // Counted anew in each run and before the move below, which hands the documents to the
        // journal.
        lines = 0;
        for (const Document &d : read.documents)
            lines += d.lines.size();
        whole.replace(std::move(read));
        // Measured while the journal still holds the year, so that its documents are part of the
        // growth.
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
    // Lets the year's documents go before the searches, once the row count has gone into the note
    // above.
    whole.replace({}, {});

    // Typing a search word letter by letter and then an amount condition:
    // each keystroke reads the first page that the text finds, by one
    // statement, against the least SQL that finds the same rows.
    const QStringList typed = {QStringLiteral("П"),       QStringLiteral("Пр"),        QStringLiteral("Про"),
                               QStringLiteral("Прод"),    QStringLiteral("Продаж"),    QStringLiteral("Продажба"),
                               QStringLiteral("Продажба >"), QStringLiteral("Продажба >1000"), QStringLiteral("411"),
                               QStringLiteral("@бенч"), QStringLiteral("=1000,00"), QStringLiteral("Банково")};
    // The answer goes into the conditions of both search sections, so that their floors look for a
    // text in the same way.
    const bool functions = addJournalSearchFunctions(*db);
    double slowest = 0;
    double worstRatio = 0;
    QString slowestText;
    QString worstText;
    std::vector<double> keys;
    std::vector<double> floors;
    int visible411 = 0;
    QStringList each;
    QStringList differing;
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
                shownIds = idsOf(journal);
            },
            [&] { floorIds = leastFirstRows(*db, stats.from, condition, page); });
        // The texts are collected, not just a flag, so that the note can name those whose
        // documents are not the floor's.
        if (shownIds != floorIds)
            differing << text;
        if (text == QStringLiteral("411"))
            visible411 = shown;
        keys.push_back(t.work);
        floors.push_back(t.floor);
        each << QStringLiteral("\"%1\" %2 (floor %3)").arg(text).arg(t.work, 0, 'f', 1).arg(t.floor, 0, 'f', 1);
        // The slowest text and the worst ratio are followed apart, as they may be different texts:
        // 20 ms over a floor of 10 is the slower, while 6 ms over a floor of 2 has the worse
        // ratio, 3 against 2.
        if (t.work > slowest) {
            slowest = t.work;
            slowestText = text;
        }
        if (t.work / t.floor > worstRatio) {
            worstRatio = t.work / t.floor;
            worstText = text;
        }
    }
    // A sorted copy for the median. With twelve texts the index is 6, the upper of the two middle
    // values.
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
                                      "its first page's documents and lines; goal at most 3; %3; each in ms: %2")
                           .arg(worstText, each.join(QStringLiteral(", ")),
                                differing.isEmpty() ? agreement(true, QStringLiteral("documents"))
                                                    : agreement(false, QStringLiteral("documents")) + QStringLiteral(" for \"")
                                                          + differing.join(QStringLiteral("\", \"")) + QLatin1Char('"'))});

    // The same texts searched beside the window, as the window does: its
    // own work is the keystroke (whether the text reads again, the search
    // started) and taking the rows that arrive; the reading runs on a
    // thread and a connection of its own. Against the search on the
    // window's thread above, and a text found nowhere against its least SQL.
    {
        // Guards `arrived` and `arrivedAt`, which the callback writes and this thread reads and
        // clears.
        std::mutex mutex;
        std::condition_variable arrivedCv;
        std::vector<views::JournalSearchFound> arrived;
        std::chrono::steady_clock::time_point arrivedAt;
        // Declared after the mutex, the condition variable and the list its callback uses, and
        // therefore destroyed before them.
        views::JournalSearch search([&](views::JournalSearchFound found) {
            // Taken before the lock, so that waiting for the mutex does not count as time for the
            // rows to arrive.
            const auto now = std::chrono::steady_clock::now();
            const std::lock_guard lock(mutex);
            arrived.push_back(std::move(found));
            arrivedAt = now;
            arrivedCv.notify_all();
        });
        // Waits until rows of this generation are in the list. There is no time limit, so it is
        // meant for a search that nothing started later calls off. The condition is tested under
        // the lock first, so rows that came before the wait are not missed.
        const auto waitFor = [&](quint64 generation) {
            std::unique_lock lock(mutex);
            arrivedCv.wait(lock, [&] {
                return std::any_of(arrived.begin(), arrived.end(),
                                   [&](const views::JournalSearchFound &f) { return f.generation == generation; });
            });
        };
        // Carries the file's path and not the connection `db`, as the search reads on a connection
        // of its own. The range and the page size are those the reading on the window's thread
        // uses, so both look for the same rows.
        const auto asked = [&](const QString &text) {
            views::JournalSearchAsked a;
            a.path = db->path;
            a.text = text;
            a.query = DocumentQuery::parse(text);
            a.range = views::journalRange(a.query, stats.from);
            a.documents = page;
            return a;
        };
        // Thirteen texts: the twelve typed above and one that no document holds, which gets
        // figures of its own.
        QStringList texts = typed;
        texts << QStringLiteral("Щастие");
        double windowWorst = 0;
        QString windowWorstText;
        std::vector<double> arrivals;
        std::vector<double> onThread;
        std::vector<double> windowTimes;
        QStringList eachArrival;
        double windowShare = 0;
        QString windowShareText;
        double nothingWork = 0;
        double nothingFloor = 0;
        double amountWork = 0;
        double amountFloor = 0;
        int found = 0;
        for (const QString &text : texts) {
            const DocumentQuery query = DocumentQuery::parse(text);
            const JournalCondition condition = views::journalCondition(query, functions);
            // Larger than any real timing, so the first run always replaces it.
            double bestArrival = 1e300;
            double bestFloor = 1e300;
            double bestThread = 1e300;
            double bestWindow = 1e300;
            for (int run = 0; run < 5; ++run) {
                // Each run starts from the first page without a filter. A journal kept from the
                // run before would already hold this text, and `readsAgain` would be asked about
                // another change.
                views::Journal journal;
                journal.load(*db, year, page);
                {
                    // Emptied before the search starts, so that the last element after the wait is
                    // this run's answer.
                    const std::lock_guard lock(mutex);
                    arrived.clear();
                }
                // Two clocks for one moment: the timer measures what this thread does, while the
                // time point can be compared with `arrivedAt`, which the callback takes from the
                // same steady clock.
                QElapsedTimer keystroke;
                keystroke.start();
                const auto startedAt = std::chrono::steady_clock::now();
                quint64 generation = 0;
                // A generation of 0 stands for no search started; nothing is then waited for or
                // taken.
                if (journal.readsAgain(text))
                    generation = search.start(asked(text));
                const double keyMs = keystroke.nsecsElapsed() / 1e6;
                double arrival = 0;
                double takeMs = 0;
                if (generation != 0) {
                    waitFor(generation);
                    views::JournalSearchFound result;
                    {
                        const std::lock_guard lock(mutex);
                        arrival = std::chrono::duration<double, std::milli>(arrivedAt - startedAt).count();
                        result = std::move(arrived.back());
                    }
                    QElapsedTimer taking;
                    taking.start();
                    // All that the window does with the rows is timed as one piece: the filter,
                    // the rows themselves and the selection.
                    journal.setFilter(result.text);
                    journal.takeWindow(result.range, {}, std::move(result.read));
                    journal.findSelection(*db);
                    takeMs = taking.nsecsElapsed() / 1e6;
                    found = journal.documentCount();
                }
                bestArrival = std::min(bestArrival, arrival);
                // The keystroke and the taking are separate turns of the window's thread, with the
                // reading between them. The longer one is how long the window stands still: 0.3 ms
                // and 2.1 ms count as 2.1, not 2.4.
                const double windowMs = std::max(keyMs, takeMs);
                windowTimes.push_back(windowMs);
                bestWindow = std::min(bestWindow, windowMs);
                if (windowMs > windowWorst) {
                    windowWorst = windowMs;
                    windowWorstText = text;
                }
                // The same text read on the window's thread as the journal
                // read it before it searched beside the window, from the
                // same unfiltered journal: like for like with the arrival.
                {
                    // The unfiltered page is loaded before the clock starts, so that only the
                    // text's own reading is timed.
                    views::Journal there;
                    there.load(*db, year, page);
                    QElapsedTimer threadClock;
                    threadClock.start();
                    there.setFilter(text);
                    there.load(*db, views::journalRange(query, stats.from), page);
                    bestThread = std::min(bestThread, threadClock.nsecsElapsed() / 1e6);
                }
                QElapsedTimer floorClock;
                floorClock.start();
                leastFirstRows(*db, stats.from, condition, page);
                bestFloor = std::min(bestFloor, floorClock.nsecsElapsed() / 1e6);
            }
            // Leaves the medians below to the twelve texts typed. The window's own times are
            // already stored at this point, so those cover all thirteen, 65 values in all.
            if (text == QStringLiteral("Щастие")) {
                nothingWork = bestArrival;
                nothingFloor = bestFloor;
                // Tested in debug builds only, as Qt compiles the assertion out otherwise.
                Q_ASSERT(found == 0);
                continue;
            }
            // Kept for the note of the figure about finding nothing; this text also stays in the
            // medians.
            if (text == QStringLiteral("=1000,00")) {
                amountWork = bestArrival;
                amountFloor = bestFloor;
            }
            arrivals.push_back(bestArrival);
            onThread.push_back(bestThread);
            // Both times belong to the same text, each the best of its five runs. The first test
            // keeps a reading of 0 ms from being divided by.
            if (bestThread > 0 && bestWindow / bestThread > windowShare) {
                windowShare = bestWindow / bestThread;
                windowShareText = QStringLiteral("\"%1\" %2 ms of %3").arg(text).arg(bestWindow, 0, 'f', 2).arg(bestThread, 0, 'f', 1);
            }
            // Written before the timings are sorted, so the note lists the texts in the order
            // typed.
            eachArrival << QStringLiteral("\"%1\" %2 (%3)").arg(text).arg(bestArrival, 0, 'f', 1).arg(bestThread, 0, 'f', 1);
        }
        std::sort(arrivals.begin(), arrivals.end());
        std::sort(windowTimes.begin(), windowTimes.end());
        figures.push_back({QStringLiteral("journal search keystroke, window's thread"), windowWorst, QStringLiteral("ms"),
                           QStringLiteral("the most the window's own work took at a keystroke or at taking the rows "
                                          "(\"%1\"), of %2 texts, 5 each; median %3 ms; goal under 16")
                               .arg(windowWorstText)
                               .arg(texts.size())
                               .arg(windowTimes[windowTimes.size() / 2], 0, 'f', 2)});
        // Held against what the window's thread would do for the same rows
        // if it read them itself: the search beside is there to leave it
        // a small share of that.
        figures.push_back({QStringLiteral("journal search keystroke, window's thread / reading on it"), windowShare,
                           QStringLiteral("x"),
                           QStringLiteral("the largest share, text by text, of the window's own work (best of 5) in "
                                          "the same text read on the window's thread (best of 5): %1; goal: at most 0.25")
                               .arg(windowShareText)});
        std::sort(onThread.begin(), onThread.end());
        const double arrivalMedian = arrivals[arrivals.size() / 2];
        const double threadMedian = onThread[onThread.size() / 2];
        figures.push_back({QStringLiteral("journal search beside the window, rows arrive"), arrivalMedian,
                           QStringLiteral("ms"),
                           QStringLiteral("median of %1 texts from the keystroke to the rows read, best of 5 each, "
                                          "on a connection of its own, kept open while searches follow; each, with "
                                          "the same text read on the window's thread in the same round: %2")
                               .arg(arrivals.size())
                               .arg(eachArrival.join(QStringLiteral(", ")))});
        figures.push_back({QStringLiteral("journal search on the window's thread, same rounds"), threadMedian,
                           QStringLiteral("ms"),
                           QStringLiteral("median of the same texts read on the window's thread, each after the "
                                          "unfiltered journal as the search beside it; the floor of the figure above")});
        // A ratio of two medians, each sorted by itself, so they may belong to different texts.
        figures.push_back({QStringLiteral("journal search beside the window / on the window's thread"),
                           arrivalMedian / threadMedian, QStringLiteral("x"),
                           QStringLiteral("medians of the same rounds; goal: as fast as on the window's thread, at "
                                          "most 1.0")});
        for (Figure &f : ratioFigures(QStringLiteral("journal search finding nothing, beside the window"),
                                      QStringLiteral("journal search finding nothing, least SQL"),
                                      Timed{nothingWork, nothingFloor},
                                      QStringLiteral("\"Щастие\", in no document: the whole year read to find "
                                                     "nothing, from the keystroke to the empty page; best of 5; goal "
                                                     "within 1.2x the least SQL (\"=1000,00\" %1 ms against %2)")
                                          .arg(amountWork, 0, 'f', 1)
                                          .arg(amountFloor, 0, 'f', 1),
                                      1.2))
            figures.push_back(f);

        // Typed quickly: six texts in a row, each calling off the search
        // before it; only the last one's rows arrive.
        views::Journal journal;
        journal.load(*db, year, page);
        {
            const std::lock_guard lock(mutex);
            arrived.clear();
        }
        const QStringList quick = {QStringLiteral("Щ"),     QStringLiteral("Ща"),     QStringLiteral("Щас"),
                                   QStringLiteral("Щаст"), QStringLiteral("Щасти"), QStringLiteral("Щастие")};
        QElapsedTimer typing;
        typing.start();
        // Only the last generation is kept, as the searches before it are called off and may never
        // hand on their rows.
        quint64 last = 0;
        double slowestKey = 0;
        for (const QString &text : quick) {
            QElapsedTimer key;
            key.start();
            last = search.start(asked(text));
            slowestKey = std::max(slowestKey, key.nsecsElapsed() / 1e6);
        }
        // Taken when the last start has returned, so the arrival leaves out that keystroke's own
        // work, which `slowestKey` covers.
        const auto lastStarted = std::chrono::steady_clock::now();
        // The last text's rows first, then the search's own wait, and only after both is the list
        // counted.
        waitFor(last);
        search.wait();
        int handedOn = 0;
        double lastArrival = 0;
        {
            const std::lock_guard lock(mutex);
            handedOn = int(arrived.size());
            lastArrival = std::chrono::duration<double, std::milli>(arrivedAt - lastStarted).count();
        }
        figures.push_back({QStringLiteral("journal search typed quickly"), lastArrival, QStringLiteral("ms"),
                           QStringLiteral("six texts in a row, none found, each calling off the one before; from the "
                                          "last keystroke to its empty page; %1 of 6 searches handed on; slowest "
                                          "keystroke %2 ms")
                               .arg(handedOn)
                               .arg(slowestKey, 0, 'f', 2)});
    }

    // The status bar's drafts: "чернови" reads the drafts of every date,
    // two copies of the year's first document (one dated a year before),
    // through their own index rather than the year.
    const DocumentRepository repository(*db);
    // The year's first document serves as the model. In a file without documents the id is 0 and
    // nothing may be loaded; the figure below then finds no drafts and does not count as agreeing.
    if (std::optional<Document> draft =
            repository.load(db->scalar(QStringLiteral("SELECT MIN(id) FROM documents")).toLongLong())) {
        // The copies do not take over the number of the document they are made from.
        draft->number.clear();
        // One draft lies a year before the start and one six months into the year, so a reading
        // held to the year's dates would miss the first.
        for (const QDate &date : {stats.from.addYears(-1), stats.from.addMonths(6)}) {
            draft->date = date;
            repository.insertDraft(*draft);
        }
    }
    qsizetype draftsRead = 0;
    QList<qint64> draftIds;
    QList<qint64> leastDraftIds;
    // The floor's start date plays no part here, as the drafts' condition has no date, and -1
    // lifts the limit.
    const Timed drafts = bestOfMs(
        21,
        [&] {
            const views::JournalRead read = views::readJournal(
                *db, views::journalRange(DocumentQuery::parse(QStringLiteral("чернови")), stats.from));
            draftsRead = read.documents.size();
            draftIds.clear();
            for (const Document &d : read.documents)
                draftIds << d.id;
        },
        [&] { leastDraftIds = leastFirstRows(*db, stats.from, {}, -1, {}, true); });
    // The two added are the drafts inserted above, which the statistics do not know. Two empty
    // lists would be equal, so agreement also asks for at least one draft.
    for (Figure &f : ratioFigures(QStringLiteral("journal of the drafts, every date"),
                                  QStringLiteral("journal of the drafts, least SQL of the same documents"), drafts,
                                  QStringLiteral("best of 21, in turn with its floor; %1 drafts among %2 documents; "
                                                 "goal under 5; %3")
                                      .arg(draftsRead)
                                      .arg(stats.documents + 2)
                                      .arg(agreement(draftIds == leastDraftIds && !draftIds.isEmpty(),
                                                     QStringLiteral("documents"))),
                                  3))
        figures.push_back(f);

    // The T-account panel's reading of 411 over the year.
    // Against the least SQL of the same panel: each side's count and sum in
    // one statement over the account's lines of the posted documents of
    // the range, the openings, and each side's latest lines.
    QVariantMap t;
    // Both sides get the same closed range, 31 December included. The drafts added above do not
    // change the floor, which counts posted documents only.
    const QDate yearEnd(stats.from.year(), 12, 31);
    TAccountFloor least;
    const Timed tAccount = bestOfMs(
        7, [&] { t = views::tAccountData(*db, QStringLiteral("411"), stats.from, yearEnd); },
        [&] { least = tAccountFloor(*db, QStringLiteral("411"), stats.from, yearEnd, views::tAccountRowCap); });
    // The totals are compared as the text the panel shows, and the listed lines by their number
    // only, not line by line.
    const bool sameT = least.debitCount == t.value(QStringLiteral("debitCount")).toLongLong()
        && least.creditCount == t.value(QStringLiteral("creditCount")).toLongLong()
        && least.debitTotal.toString() == t.value(QStringLiteral("debitTotal")).toString()
        && least.creditTotal.toString() == t.value(QStringLiteral("creditTotal")).toString()
        && least.debitRows == t.value(QStringLiteral("debit")).toList().size()
        && least.creditRows == t.value(QStringLiteral("credit")).toList().size();
    for (Figure &f : ratioFigures(QStringLiteral("T-account of 411"), QStringLiteral("T-account of 411, its least SQL"),
                                  tAccount,
                                  QStringLiteral("best of 7, in turn with its floor; %1 debit and %2 credit lines, %3 "
                                                 "listed per side; goal under 300; %4")
                                      .arg(t.value(QStringLiteral("debitCount")).toLongLong())
                                      .arg(t.value(QStringLiteral("creditCount")).toLongLong())
                                      .arg(views::tAccountRowCap)
                                      .arg(agreement(sameT, QStringLiteral("figures"))),
                                  2.5))
        figures.push_back(f);
    // Done once at the end, so that it reaches the figures of every section.
    for (Figure &f : figures)
        nameYearSize(f, stats.entryLines);
    return figures;
}

} // namespace tolmo::bench
