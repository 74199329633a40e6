#include "ClosingBench.h"

#include "AuditFloor.h"
#include "CompanyCopy.h"
#include "KeptFigures.h"
#include "LedgerFloor.h"
#include "VatFloor.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/ledger/ClosingEntries.h"
#include "services/statements/ClosingService.h"
#include "views/statements/StatementViews.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSet>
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

// What the closing and the carry-forward write at the least, on a copy of
// the same year: the balances of classes 6 and 7 closed into 123 by one
// document posted with its lines, then every other balance, by partner on
// the accounts kept by partner, written as next year's openings; each in
// one transaction that takes the same lock, through kept statements, with
// the audit entry of its changes. Gives the openings written, as the
// program's are listed.
QStringList closingFloor(const Database &db, int year)
{
    const QDate from(year, 1, 1);
    const QDate to(year, 12, 31);
    const auto balances = [&](const QString &low, const QString &high) {
        const YearSums sums = yearSums(db, from, to, false, low, high);
        QMap<QString, qint64> balance;
        for (auto it = sums.opening.cbegin(); it != sums.opening.cend(); ++it)
            balance[it.key()] += it.value();
        for (auto it = sums.debit.cbegin(); it != sums.debit.cend(); ++it)
            balance[it.key()] += it.value();
        for (auto it = sums.credit.cbegin(); it != sums.credit.cend(); ++it)
            balance[it.key()] -= it.value();
        return balance;
    };
    const auto resultClass = [](const QString &code) {
        return code.startsWith(QLatin1Char('6')) || code.startsWith(QLatin1Char('7'));
    };
    const auto audit = [&](const QString &action, const QString &entity) {
        keptExec(db, QString::fromLatin1(auditEntryWithChanges), {QStringLiteral("bench"), action, entity, 0});
        keptExec(db, QString::fromLatin1(auditCaptureEmptied));
    };
    {
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        const QMap<QString, qint64> balance = balances(QStringLiteral("6"), QStringLiteral("8"));
        keptExec(db, QStringLiteral("INSERT INTO documents (type_code, kind, doc_date, basis, created_by) SELECT code, kind, ?, ?, "
                                    "'bench' FROM doc_types WHERE code = ?"),
                 {isoDate(to), QStringLiteral("Приключване на приходите и разходите за %1 г.").arg(year), closing::documentType()});
        const qint64 id = keptScalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        int line = 0;
        for (auto it = balance.cbegin(); it != balance.cend(); ++it) {
            if (!resultClass(it.key()) || it.value() == 0)
                continue;
            const bool debit = it.value() > 0;
            keptExec(db, QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note) "
                                        "VALUES (?, ?, ?, ?, ?, ?)"),
                     {id, ++line, debit ? QStringLiteral("123") : it.key(), debit ? it.key() : QStringLiteral("123"),
                      debit ? it.value() : -it.value(), QStringLiteral("Приключване на сметка %1").arg(it.key())});
        }
        keptExec(db, QStringLiteral("UPDATE documents SET status = 'posted', number = ?, posted_at = "
                                    "strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE id = ?"),
                 {QString::number(id), id});
        audit(QStringLiteral("Приключване"), QStringLiteral("document"));
        db.exec(QStringLiteral("COMMIT"));
    }
    {
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        const QMap<QString, qint64> balance = balances(QString(), QString());
        QSet<QString> groups;
        QSqlQuery group = floorQuery(db, QStringLiteral("SELECT code FROM accounts WHERE kind = 'group'"), {});
        while (group.next())
            groups.insert(group.value(0).toString());
        // Each partner's balance on the accounts kept by partner: the
        // openings and each side's sums of the year.
        QMap<QString, QMap<qint64, qint64>> byPartner;
        QSqlQuery kept = floorQuery(db, QStringLiteral("SELECT account_code FROM account_features WHERE feature = 'partner'"), {});
        while (kept.next())
            byPartner.insert(kept.value(0).toString(), {});
        QSqlQuery opened = floorQuery(db,
                                      QStringLiteral("SELECT account_code, COALESCE(partner_id, 0), SUM(amount_cents) FROM "
                                                     "opening_balances WHERE fiscal_year = ? AND account_code IN (SELECT "
                                                     "account_code FROM account_features WHERE feature = 'partner') GROUP BY 1, 2"),
                                      {year});
        while (opened.next())
            byPartner[opened.value(0).toString()][opened.value(1).toLongLong()] += opened.value(2).toLongLong();
        partnerSums(db, from, to, [&byPartner](const QString &account, qint64 partner, qint64 sum) {
            byPartner[account][partner] += sum;
        });
        keptExec(db, QStringLiteral("DELETE FROM opening_balances WHERE fiscal_year = ?"), {year + 1});
        const QString insert = QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, "
                                              "amount_cents, employee_id) VALUES (?, ?, ?, ?, NULL)");
        const QVariant none{QMetaType(QMetaType::LongLong)};
        for (auto it = balance.cbegin(); it != balance.cend(); ++it) {
            if (resultClass(it.key()) || groups.contains(it.key()))
                continue;
            const auto partners = byPartner.constFind(it.key());
            if (partners == byPartner.cend()) {
                if (it.value() != 0)
                    keptExec(db, insert, {it.key(), year + 1, none, it.value()});
                continue;
            }
            qint64 remainder = 0;
            for (auto p = partners->cbegin(); p != partners->cend(); ++p) {
                if (p.key() < 1)
                    remainder += p.value();
                else if (p.value() != 0)
                    keptExec(db, insert, {it.key(), year + 1, p.key(), p.value()});
            }
            if (remainder != 0)
                keptExec(db, insert, {it.key(), year + 1, none, remainder});
        }
        audit(QStringLiteral("Прехвърлени начални салда"), QStringLiteral("opening_balances"));
        db.exec(QStringLiteral("COMMIT"));
    }
    QStringList openings;
    QSqlQuery q = floorQuery(db, QStringLiteral("SELECT account_code, COALESCE(partner_id, 0), SUM(amount_cents) FROM "
                                                "opening_balances WHERE fiscal_year = ? GROUP BY 1, 2 ORDER BY 1, 2"),
                             {year + 1});
    while (q.next())
        openings << QStringLiteral("%1 %2 %3").arg(q.value(0).toString()).arg(q.value(1).toLongLong()).arg(q.value(2).toLongLong());
    return openings;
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
    // outside the figure. The floor writes the same on a copy of its own,
    // made the same way.
    const auto prepare = [year](const Database &on) {
        on.exec(QStringLiteral("DELETE FROM documents WHERE status = 'draft' AND doc_date BETWEEN ? AND ?"),
                {QStringLiteral("%1-01-01").arg(year), QStringLiteral("%1-12-31").arg(year)});
        // The synthetic chart has no result account of its own.
        on.exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, kind) "
                               "VALUES ('123', 'Печалби и загуби от текущата година', 'active_passive')"));
    };
    prepare(*db);
    const QString floorCopy = folder + QStringLiteral("/closing-floor.bmk");
    std::unique_ptr<Database> floorDb;
    if (copyCompanyFile(syntheticFile, floorCopy)) {
        floorDb = Database::open(floorCopy);
        prepare(*floorDb);
    }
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
    QStringList leastOpenings;
    double floorMs = -1;
    if (floorDb) {
        timer.restart();
        leastOpenings = closingFloor(*floorDb, year);
        floorMs = timer.nsecsElapsed() / 1e6;
        floorDb.reset();
    }
    QFile::remove(floorCopy);
    const QString note = carried.ok() ? withSame(QStringLiteral("one run; %1 opening rows").arg(carried.id), sameOpenings)
                                      : carried.error;
    figures.push_back({QStringLiteral("closing the year"), closing, QStringLiteral("ms"), QStringLiteral("one run")});
    figures.push_back({QStringLiteral("final carry-forward"), carry, QStringLiteral("ms"), note});
    for (const Figure &f : ratioFigures(QStringLiteral("closing and carry-forward together"),
                                        QStringLiteral("closing and carry-forward, the same rows by kept statements"),
                                        Timed{closing + carry, floorMs},
                                        QStringLiteral("one run each, the floor on a copy of the same year after the "
                                                       "program; %1; goal under 5000")
                                            .arg(agreement(openings == leastOpenings && !openings.isEmpty(),
                                                           QStringLiteral("openings"))),
                                        2.5))
        figures.push_back(f);
    db.reset();
    QFile::remove(copy);
    return figures;
}

} // namespace tolmo::bench
