// The month's depreciation: one memorial order with the accounting amounts
// per pair of accounts, and one row per asset with both plans' amounts.
#include "services/assets/AssetService.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"

#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace tolmo {

namespace {

QString depreciationMonthLabel(int year, int month)
{
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

// The month's depreciation documents that stand, posted or drafts, read
// from the month's depreciation rows to their documents: ordered by the
// document, the planner would walk every posted document of the company.
const char monthDocumentsSql[] = "SELECT DISTINCT a.document_id FROM asset_depreciation a CROSS JOIN documents d "
                                 "ON d.id = a.document_id WHERE a.year = ? AND a.month = ? AND d.status %1 "
                                 "AND d.storno_of IS NULL "
                                 "AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id) "
                                 "ORDER BY a.document_id";

QList<qint64> monthDocuments(const Database &db, int year, int month, bool posted)
{
    QSqlQuery q = db.exec(QString::fromLatin1(monthDocumentsSql)
                              .arg(posted ? QStringLiteral("= 'posted'") : QStringLiteral("<> 'posted'")),
                          {year, month});
    QList<qint64> ids;
    while (q.next())
        ids.append(q.value(0).toLongLong());
    return ids;
}

} // namespace

qint64 AssetService::documentFor(int year, int month) const
{
    const QList<qint64> posted = monthDocuments(db, year, month, true);
    if (!posted.isEmpty())
        return posted.constFirst();
    const QList<qint64> drafts = monthDocuments(db, year, month, false);
    return drafts.isEmpty() ? 0 : drafts.constFirst();
}

QList<qint64> AssetService::bookedDocuments(int year, int month) const
{
    return monthDocuments(db, year, month, true);
}

QList<MonthDue> AssetService::dueIn(int year, int month) const
{
    const QList<FixedAsset> list = assets();
    if (list.isEmpty())
        return {};
    const QHash<qint64, AssetFacts> facts = readFacts(db);
    // A tax-only month recorded earlier has claimed its tax already.
    QSet<qint64> taxRecorded;
    QSqlQuery recorded =
        db.exec(QStringLiteral("SELECT asset_id FROM asset_tax_months WHERE year = ? AND month = ?"), {year, month});
    while (recorded.next())
        taxRecorded.insert(recorded.value(0).toLongLong());
    // An asset a posted order of the month holds is booked for the month,
    // whatever has changed since.
    QSet<qint64> held;
    QSqlQuery booked = db.exec(
        QStringLiteral("SELECT DISTINCT a.asset_id FROM asset_depreciation a JOIN documents d ON d.id = a.document_id "
                       "WHERE a.year = ? AND a.month = ? AND d.status = 'posted' AND d.storno_of IS NULL "
                       "AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id)"),
        {year, month});
    while (booked.next())
        held.insert(booked.value(0).toLongLong());
    QList<MonthDue> due;
    for (const FixedAsset &a : list) {
        if (held.contains(a.id))
            continue;
        const AssetFacts f = facts.value(a.id);
        const Money amount = dueNow(a, f, year, month, false);
        const Money tax = taxRecorded.contains(a.id) ? Money{} : dueNow(a, f, year, month, true);
        if (amount.cents != 0 || tax.cents != 0)
            due.append({a.id, a.expenseAccount, a.depreciationAccount, amount, tax});
    }
    return due;
}

IdResult AssetService::accrue(int year, int month, bool post) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fa.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("fa");
        documents.rightsOperation = QStringLiteral("post");
        const QString label = depreciationMonthLabel(year, month);
        // A booked month takes, in an order of its own, the assets its
        // orders do not hold: those entered after it was booked.
        const QList<qint64> posted = bookedDocuments(year, month);
        QStringList references;
        for (const qint64 id : posted) {
            if (const std::optional<Document> stored = documents.repository.load(id))
                references << stored->reference();
        }
        const QList<MonthDue> amounts = dueIn(year, month);
        if (amounts.isEmpty())
            return IdResult::failure(
                posted.isEmpty()
                    ? QStringLiteral("Няма активи за амортизиране през %1.").arg(label)
                    : QStringLiteral("Амортизациите за %1 вече са начислени (%2).")
                          .arg(label, references.join(QStringLiteral(", "))));
        QMap<QPair<QString, QString>, Money> pairs;
        for (const MonthDue &row : amounts) {
            if (row.amount.cents > 0)
                pairs[{row.expenseAccount, row.depreciationAccount}] += row.amount;
        }

        Transaction tx(db);
        // The old drafts go in either case: posted later beside tax-only
        // rows or beside this order they would claim the month twice.
        for (const qint64 draft : monthDocuments(db, year, month, false)) {
            db.exec(QStringLiteral("DELETE FROM asset_depreciation WHERE document_id = ?"), {draft});
            const IdResult removed = documents.deleteDraft(draft);
            if (!removed.ok())
                return removed;
        }
        if (pairs.isEmpty()) {
            // No ledger entry, yet the tax plan moved on: the month's tax
            // depreciation is recorded on its own so that it is claimed once
            // and the next months continue from it.
            for (const MonthDue &row : amounts)
                keptExec(db, QStringLiteral("INSERT INTO asset_tax_months (asset_id, year, month, tax_cents) "
                                            "VALUES (?, ?, ?, ?)"),
                             {row.assetId, year, month, row.tax.cents});
            tx.commit();
            return IdResult::success(0);
        }
        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = QDate(year, month, 1).addMonths(1).addDays(-1);
        input.partnerLabel = QStringLiteral("Вътрешен документ");
        input.basis = posted.isEmpty() ? QStringLiteral("Амортизации за м. %1").arg(label)
                                       : QStringLiteral("Амортизации за м. %1 на активи извън %2")
                                             .arg(label, references.join(QStringLiteral(", ")));
        // An asset the register holds and the ledger does not is still
        // depreciated by its plan, but the order says which one it is.
        if (const QStringList unbooked = unbookedDue(year, month, amounts); !unbooked.isEmpty())
            input.basis += QStringLiteral(" · без осчетоводена стойност: %1").arg(unbooked.join(QStringLiteral(", ")));
        QList<EntryLine> lines;
        for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
            EntryLine line;
            line.debit = it.key().first;
            line.credit = it.key().second;
            line.amount = it.value();
            line.note = QStringLiteral("По счетоводен амортизационен план");
            lines.append(line);
        }
        const IdResult saved = documents.saveLines(input, lines, post);
        if (!saved.ok())
            return saved;
        for (const MonthDue &row : amounts)
            keptExec(db, QStringLiteral("INSERT INTO asset_depreciation (asset_id, year, month, document_id, amount_cents, "
                                        "tax_cents) VALUES (?, ?, ?, ?, ?, ?)"),
                         {row.assetId, year, month, saved.id, row.amount.cents, row.tax.cents});
        tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

} // namespace tolmo
