// The month's depreciation: one memorial order with the accounting amounts
// per pair of accounts, and one row per asset with both plans' amounts.
#include "services/assets/AssetService.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"

#include <QMap>
#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

QString depreciationMonthLabel(int year, int month)
{
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

struct AccrualAmounts {
    qint64 assetId = 0;
    Money amount;
    Money tax;
};

} // namespace

qint64 AssetService::documentFor(int year, int month) const
{
    return db.scalar(QStringLiteral("SELECT a.document_id FROM asset_depreciation a JOIN documents d "
                                    "ON d.id = a.document_id WHERE a.year = ? AND a.month = ? "
                                    "AND d.storno_of IS NULL "
                                    "AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id) LIMIT 1"),
                     {year, month})
        .toLongLong();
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
        const qint64 existing = documentFor(year, month);
        if (existing != 0) {
            const std::optional<Document> stored = documents.repository.load(existing);
            if (stored && stored->posted)
                return IdResult::failure(
                    QStringLiteral("Амортизациите за %1 вече са начислени (%2).").arg(label, stored->reference()));
        }

        const QHash<qint64, AssetFacts> facts = readFacts(db);
        // A tax-only month recorded earlier has claimed its tax already.
        QSet<qint64> taxRecorded;
        QSqlQuery recorded =
            db.exec(QStringLiteral("SELECT asset_id FROM asset_tax_months WHERE year = ? AND month = ?"), {year, month});
        while (recorded.next())
            taxRecorded.insert(recorded.value(0).toLongLong());
        QList<AccrualAmounts> amounts;
        QMap<QPair<QString, QString>, Money> pairs;
        for (const FixedAsset &a : assets()) {
            const AssetFacts f = facts.value(a.id);
            const Money amount = dueNow(a, f, year, month, false);
            const Money tax = taxRecorded.contains(a.id) ? Money{} : dueNow(a, f, year, month, true);
            if (amount.cents == 0 && tax.cents == 0)
                continue;
            amounts.append({a.id, amount, tax});
            if (amount.cents > 0)
                pairs[{a.expenseAccount, a.depreciationAccount}] += amount;
        }
        if (amounts.isEmpty())
            return IdResult::failure(QStringLiteral("Няма активи за амортизиране през %1.").arg(label));

        Transaction tx(db);
        // The old draft goes in either case: posted later beside tax-only
        // rows it would claim the month's tax twice.
        if (existing != 0) {
            db.exec(QStringLiteral("DELETE FROM asset_depreciation WHERE document_id = ?"), {existing});
            const IdResult removed = documents.deleteDraft(existing);
            if (!removed.ok())
                return removed;
        }
        if (pairs.isEmpty()) {
            // No ledger entry, yet the tax plan moved on: the month's tax
            // depreciation is recorded on its own so that it is claimed once
            // and the next months continue from it.
            for (const AccrualAmounts &row : std::as_const(amounts))
                db.exec(QStringLiteral("INSERT INTO asset_tax_months (asset_id, year, month, tax_cents) "
                                       "VALUES (?, ?, ?, ?)"),
                        {row.assetId, year, month, row.tax.cents});
            tx.commit();
            return IdResult::success(0);
        }
        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = QDate(year, month, 1).addMonths(1).addDays(-1);
        input.partnerLabel = QStringLiteral("Вътрешен документ");
        input.basis = QStringLiteral("Амортизации за м. %1").arg(label);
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
        for (const AccrualAmounts &row : std::as_const(amounts))
            db.exec(QStringLiteral("INSERT INTO asset_depreciation (asset_id, year, month, document_id, amount_cents, "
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
