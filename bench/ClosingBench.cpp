#include "ClosingBench.h"

#include "CompanyCopy.h"
#include "KeptFigures.h"
#include "LedgerFloor.h"
#include "VatFloor.h"
#include "data/Database.h"
#include "services/statements/ClosingService.h"
#include "views/statements/StatementViews.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>

namespace tolmo::bench {

namespace {

// What a month's rows of the checklist read at the least: its drafts, its
// VAT month, the month's turnovers of 4531 and 4532 and the cash desks'
// days. Gives the VAT the sales ledger charged, which the checklist shows.
qint64 monthFloor(const Database &db, int year, int month)
{
    const QDate first(year, month, 1);
    const QDate last = first.addMonths(1).addDays(-1);
    const QVariantList range{isoDate(first), isoDate(last)};
    QSqlQuery drafts = floorQuery(
        db, QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft' AND doc_date BETWEEN ? AND ?"), range);
    drafts.next();
    const VatMonthFloor vat = vatMonthFloor(db, year, month);
    QSqlQuery turnovers = floorQuery(
        db,
        QStringLiteral("SELECT SUM(CASE WHEN e.debit_code = '4531' THEN e.amount_cents ELSE 0 END), "
                       "SUM(CASE WHEN e.credit_code = '4532' THEN e.amount_cents ELSE 0 END) FROM documents d "
                       "INDEXED BY documents_cover CROSS JOIN entries e INDEXED BY entries_cover ON e.document_id = d.id "
                       "WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ? "
                       "AND (e.debit_code = '4531' OR e.credit_code = '4532')"),
        range);
    turnovers.next();
    QSqlQuery days = floorQuery(
        db,
        QStringLiteral("SELECT d.doc_date, SUM(CASE WHEN e.debit_code = c.account_code THEN e.amount_cents "
                       "ELSE -e.amount_cents END) FROM cash_accounts c CROSS JOIN documents d INDEXED BY documents_cover "
                       "CROSS JOIN entries e INDEXED BY entries_cover ON e.document_id = d.id WHERE c.kind = 'cash' "
                       "AND d.status = 'posted' AND d.doc_date BETWEEN ? AND ? AND (e.debit_code = c.account_code "
                       "OR e.credit_code = c.account_code) GROUP BY c.account_code, d.doc_date"),
        range);
    while (days.next()) {
    }
    return vat.cell20;
}

// What the year's rows read at the least: every account's balance and each
// partner's on the accounts kept by partner.
void yearFloor(const Database &db, int year)
{
    yearSums(db, QDate(year, 1, 1), QDate(year, 12, 31));
    partnerSums(db, QDate(year, 1, 1), QDate(year, 12, 31));
}

// Whether `shown` names the VAT each month's sales ledger charged.
QString agreeOnVat(const QString &shown, const QList<qint64> &charged)
{
    for (const qint64 cents : charged) {
        if (!shown.contains(QStringLiteral("дневник ") + Money{cents}.toString()))
            return QStringLiteral("FIGURES DIFFER from its floor: no \"дневник %1\"").arg(Money{cents}.toString());
    }
    return QStringLiteral("the VAT charged of %1 months as its floor's").arg(charged.size());
}

} // namespace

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
    // Each beside its floor, in turn: the least SQL of the rows it shows,
    // December's alone for the checklist, every month's for the question.
    qsizetype rows = 0;
    QString shownList;
    QList<qint64> decemberVat;
    const Timed checklist = bestOfMs(
        5,
        [&] {
            const ClosingChecklist list = service.checklist(year, 12);
            rows = list.items.size();
            shownList.clear();
            for (const ChecklistItem &item : list.items)
                shownList += item.detail + QLatin1Char('\n');
        },
        [&] {
            decemberVat = {monthFloor(*db, year, 12)};
            yearFloor(*db, year);
        });
    const auto addRatio = [&](const QString &name, const Timed &t, const QString &note, const QString &same) {
        for (const Figure &f : ratioFigures(name, name + QStringLiteral(", its least SQL"), t, withSame(note, same), 2.5))
            figures.push_back(f);
    };
    addRatio(QStringLiteral("period-closing checklist of December"), checklist,
             QStringLiteral("best of 5, in turn with its floor; %1 rows; %2; goal under 2000")
                 .arg(rows)
                 .arg(agreeOnVat(shownList, decemberVat)),
             sameList);
    // The question before the year's closing reads December's checklist
    // and the own work of every month still open: all twelve here.
    qsizetype named = 0;
    QString shownQuestion;
    QList<qint64> monthsVat;
    const Timed question = bestOfMs(
        3,
        [&] {
            shownQuestion = views::yearClosingQuestion(*db, QString(), year);
            named = shownQuestion.count(QLatin1Char('\n'));
        },
        [&] {
            monthsVat.clear();
            for (int month = 1; month <= 12; ++month)
                monthsVat << monthFloor(*db, year, month);
            yearFloor(*db, year);
        });
    addRatio(QStringLiteral("the year's closing question, twelve open months"), question,
             QStringLiteral("best of 3, in turn with its floor; %1 lines; %2; goal under 4000")
                 .arg(named)
                 .arg(agreeOnVat(shownQuestion, monthsVat)),
             sameQuestion);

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
