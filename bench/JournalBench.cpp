#include "JournalBench.h"

#include "SyntheticCompany.h"
#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/documents/DocumentQuery.h"
#include "views/documents/Journal.h"
#include "views/documents/TAccounts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <ctime>
#include <optional>

namespace tolmo::bench {

std::vector<Figure> journalFigures(const QString &dir)
{
    std::vector<Figure> figures;
    auto db = Database::open(QDir(dir).filePath(QStringLiteral("journal.bmk")));
    SyntheticCompany plan;
    plan.documents = 100000;
    plan.entryLines = 300000;
    const SyntheticStats stats = buildSyntheticCompany(*db, plan);

    // A reload as the window does it: the grouped reading of the documents,
    // their lines and the chart's names, then the rows of the journal.
    views::Journal journal;
    qsizetype documents = 0;
    qsizetype lines = 0;
    std::vector<double> reads, rows, totals, cpu;
    for (int run = 0; run < 5; ++run) {
        // Processor time beside the wall time: on a machine busy with other
        // work the wall time says more about the machine than the journal.
        const std::clock_t cpuStart = std::clock();
        QElapsedTimer timer;
        timer.start();
        views::JournalRead read = views::readJournal(*db, {stats.from, QDate()});
        const double readMs = timer.nsecsElapsed() / 1e6;
        documents = read.documents.size();
        lines = 0;
        for (const Document &d : read.documents)
            lines += d.lines.size();
        timer.restart();
        journal.replace(std::move(read.documents), std::move(read.accountNames));
        const double rowsMs = timer.nsecsElapsed() / 1e6;
        reads.push_back(readMs);
        rows.push_back(rowsMs);
        totals.push_back(readMs + rowsMs);
        cpu.push_back(double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    figures.push_back({QStringLiteral("journal reload"), median(totals), QStringLiteral("ms"),
                       QStringLiteral("median of 5 (reading %1, rows %2, processor time %6); %3 documents, "
                                      "%4 entry lines, %5 rows; goal under 1000")
                           .arg(median(reads), 0, 'f', 0)
                           .arg(median(rows), 0, 'f', 0)
                           .arg(documents)
                           .arg(lines)
                           .arg(journal.rowCount())
                           .arg(median(cpu), 0, 'f', 0)});

    // Typing a search word letter by letter and then an amount condition;
    // each keystroke filters the loaded year again in memory.
    const QStringList typed = {QStringLiteral("П"),       QStringLiteral("Пр"),        QStringLiteral("Про"),
                               QStringLiteral("Прод"),    QStringLiteral("Продаж"),    QStringLiteral("Продажба"),
                               QStringLiteral("Продажба >"), QStringLiteral("Продажба >1000"), QStringLiteral("411")};
    int visible = 0;
    std::vector<double> keys;
    for (int round = 0; round < 3; ++round) {
        for (const QString &text : typed) {
            QElapsedTimer timer;
            timer.start();
            journal.setFilter(text);
            keys.push_back(timer.nsecsElapsed() / 1e6);
            visible = journal.documentCount();
        }
        journal.setFilter(QString());
    }
    std::sort(keys.begin(), keys.end());
    figures.push_back({QStringLiteral("journal search keystroke"), keys[keys.size() / 2],
                       QStringLiteral("ms"),
                       QStringLiteral("median of %1 keystrokes, slowest %2 ms; %3 of %4 documents for \"411\"; "
                                      "goal under 50")
                           .arg(keys.size())
                           .arg(keys.back(), 0, 'f', 1)
                           .arg(visible)
                           .arg(documents)});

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
                           .arg(documents + 2)});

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
