#include "services/sales/ReceivablesService.h"

#include "data/Database.h"
#include "data/Document.h"
#include "services/ledger/SettlementService.h"

#include <QVariant>

#include <stdexcept>

#include <utility>

namespace tolmo {

ReceivablesService::ReceivablesService(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

QString ReceivablesService::setting(const QString &key) const
{
    const QVariant value = db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

bool ReceivablesService::blocksCredit() const { return setting(QStringLiteral("credit.block")) != QLatin1String("0"); }

CreditPosition ReceivablesService::credit(qint64 partnerId) const
{
    CreditPosition position;
    const QVariant limit = db.scalar(QStringLiteral("SELECT credit_limit_cents FROM partners WHERE id = ?"),
                                     {partnerId});
    if (limit.isValid() && !limit.isNull()) {
        position.hasLimit = true;
        position.limit = Money{limit.toLongLong()};
    }
    // Not yet due counts in full: the limit is about exposure, not arrears.
    const QList<OpenItem> open = SettlementService(db).items(SettlementSide::Receivable, true);
    for (const OpenItem &item : open) {
        if (item.partnerId == partnerId)
            position.owed += item.amount - item.paid;
    }
    return position;
}

QString ReceivablesService::creditProblem(const Document &document) const
{
    if (document.kind != DocKind::sell || document.partnerId < 1 || document.typeCode == QStringLiteral("КИ")
        || document.typeCode == QStringLiteral("СТ"))
        return QString();
    if (!blocksCredit())
        return QString();
    try {
        return creditProblemOf(document);
    } catch (const std::overflow_error &) {
        // A total beyond the range of amounts cannot be compared with any
        // limit: such a document is refused, never waved through.
        return QStringLiteral("Сумата на документа и задълженията на клиента са извън допустимия обхват. Документът "
                              "не може да бъде осчетоводен.");
    }
}

QString ReceivablesService::creditProblemOf(const Document &document) const
{
    const Money total = document.total();
    if (total.cents <= 0)
        return QString();
    // Most customers have no limit: the open items are summed only for those
    // that do.
    const QVariant limit = db.scalar(QStringLiteral("SELECT credit_limit_cents FROM partners WHERE id = ?"),
                                     {document.partnerId});
    if (!limit.isValid() || limit.isNull())
        return QString();
    const CreditPosition position = credit(document.partnerId);
    if (!position.hasLimit || position.limit >= position.owed + total)
        return QString();
    return QStringLiteral("Кредитният лимит на клиента е %1 EUR. Той дължи %2 EUR и с този документ за %3 EUR става "
                          "%4 EUR. Вдигнете лимита във формата на клиента или изключете контрола от „Продажби › "
                          "Вземания“.")
        .arg(position.limit.toString(), position.owed.toString(), total.toString(), (position.owed + total).toString());
}

} // namespace tolmo
