#include "ClosingBench.h"

#include "CompanyCopy.h"
#include "KeptFigures.h"
#include "data/Database.h"
#include "services/statements/ClosingService.h"
#include "views/statements/StatementViews.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>

namespace tolmo::bench {

std::vector<Figure> closingFigures(const QString &folder, const QString &syntheticFile, int year)
{
    std::vector<Figure> figures;
    // The closing changes the file: it works on a copy.
    const QString copy = folder + QStringLiteral("/closing.bmk");
    if (!copyCompanyFile(syntheticFile, copy)) {
        figures.push_back({QStringLiteral("year closing"), 0, QStringLiteral("ms"), QStringLiteral("the copy failed")});
        return figures;
    }
    auto db = Database::open(copy);
    const ClosingService service(*db, QString());

    QStringList listed;
    for (const ChecklistItem &item : service.checklist(year, 12).items)
        listed << QStringLiteral("%1 | %2 | %3").arg(item.state).arg(item.title, item.detail);
    const QString sameList = compareKeptFigures(QStringLiteral("checklist"), listed);
    const QString asked = views::yearClosingQuestion(*db, QString(), year);
    const QString sameQuestion = compareKeptFigures(QStringLiteral("closing-question"), asked.split(QLatin1Char('\n')));
    const auto withSame = [](const QString &note, const QString &same) {
        return same.isEmpty() ? note : note + QStringLiteral("; ") + same;
    };
    qsizetype rows = 0;
    const double checklist = medianMs(5, [&] { rows = service.checklist(year, 12).items.size(); });
    figures.push_back({QStringLiteral("period-closing checklist of December"), checklist, QStringLiteral("ms"),
                       withSame(QStringLiteral("median of 5; %1 rows; goal under 2000").arg(rows), sameList)});
    // The question before the year's closing reads December's checklist
    // and the own work of every month still open: all twelve here.
    qsizetype named = 0;
    const double question = medianMs(3, [&] {
        named = views::yearClosingQuestion(*db, QString(), year).count(QLatin1Char('\n'));
    });
    figures.push_back({QStringLiteral("the year's closing question, twelve open months"), question, QStringLiteral("ms"),
                       withSame(QStringLiteral("median of 3; %1 lines; goal under 4000").arg(named), sameQuestion)});

    // Drafts stop a closing; the busy year's are posted or removed first,
    // outside the figure.
    db->exec(QStringLiteral("DELETE FROM documents WHERE status = 'draft' AND doc_date BETWEEN ? AND ?"),
             {QStringLiteral("%1-01-01").arg(year), QStringLiteral("%1-12-31").arg(year)});
    // The synthetic chart has no result account of its own.
    db->exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, kind) "
                            "VALUES ('123', 'Печалби и загуби от текущата година', 'active_passive')"));
    QElapsedTimer timer;
    timer.start();
    const IdResult closed = service.closeYear(year);
    const double closing = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const IdResult carried = closed.ok() ? service.carryForward(year, false) : IdResult::failure(closed.error);
    const double carry = timer.nsecsElapsed() / 1e6;
    QStringList openings;
    QSqlQuery q = db->exec(QStringLiteral("SELECT account_code, COALESCE(partner_id, 0), SUM(amount_cents) FROM "
                                          "opening_balances WHERE fiscal_year = ? GROUP BY 1, 2 ORDER BY 1, 2"),
                           {year + 1});
    while (q.next())
        openings << QStringLiteral("%1 %2 %3").arg(q.value(0).toString()).arg(q.value(1).toLongLong()).arg(q.value(2).toLongLong());
    const QString sameOpenings = compareKeptFigures(QStringLiteral("carry-forward"), openings);
    const QString note = carried.ok() ? withSame(QStringLiteral("one run; %1 opening rows").arg(carried.id), sameOpenings)
                                      : carried.error;
    figures.push_back({QStringLiteral("closing the year"), closing, QStringLiteral("ms"), QStringLiteral("one run")});
    figures.push_back({QStringLiteral("final carry-forward"), carry, QStringLiteral("ms"), note});
    figures.push_back({QStringLiteral("closing and carry-forward together"), closing + carry, QStringLiteral("ms"),
                       QStringLiteral("goal under 5000")});
    db.reset();
    QFile::remove(copy);
    return figures;
}

} // namespace tolmo::bench
