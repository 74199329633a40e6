// The invoice of an OSS sale: the member state's tax goes to the OSS
// liability account instead of the output VAT.
#include "services/vat/OssService.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/ChartService.h"
#include "services/vat/VatService.h"

#include <QVariant>

namespace tolmo {

IdResult OssService::sell(const OssSale &sale, bool post) const
{
    try {
        const QString country = sale.country.trimmed().toUpper();
        if (country.size() != 2 || country == QLatin1String("BG") || !VatService::isEuCountry(country))
            return IdResult::failure(QStringLiteral("Изберете държавата членка по потребление."));
        if (sale.kind != QLatin1String("services") && sale.kind != QLatin1String("goods"))
            return IdResult::failure(QStringLiteral("Изберете стоки или услуги."));
        if (sale.rate.value <= 0)
            return IdResult::failure(QStringLiteral("Въведете ставката на ДДС в %1.").arg(country));
        if (sale.partnerId <= 0)
            return IdResult::failure(
                QStringLiteral("Изберете клиента (за продажби на физически лица може да е един общ контрагент)."));
        DocumentService documents(db, user, PostingAccounts::standard());
        // The rights of a sales invoice are checked before anything is made,
        // the OSS account included.
        QString refusal = documents.deny(QStringLiteral("ФА"), QStringLiteral("sell"), "enter");
        if (refusal.isEmpty() && post)
            refusal = documents.deny(QStringLiteral("ФА"), QStringLiteral("sell"), "post");
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);

        const QString liability = account();
        DocumentInput input;
        input.typeCode = QStringLiteral("ФА");
        input.date = sale.date;
        input.partnerId = sale.partnerId;
        const QString basis = sale.basis.simplified();
        input.basis = basis.isEmpty() ? QStringLiteral("Продажба по режим OSS · %1").arg(country) : basis;
        input.dealCode = QStringLiteral("OSS");
        input.dueDate = sale.date;
        input.extras.vatBasis = QStringLiteral("ДДС на %1 по режим OSS").arg(country);
        input.posting.kind = DocKind::sell;
        input.posting.account = sale.account;
        input.posting.base = sale.base;
        input.posting.vatRate = sale.rate;

        // The account is made inside the sale's transaction: a refused sale
        // leaves the chart as it was.
        Transaction tx(db);
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ?)"), {liability}).toBool()) {
            AccountInput account;
            account.code = liability;
            account.name = QStringLiteral("ДДС по режим OSS");
            account.kind = QStringLiteral("passive");
            const IdResult made = ChartService(db, access::System).save(account, true);
            if (!made.ok())
                return made;
        }
        const IdResult saved = documents.save(input, false);
        if (!saved.ok())
            return saved;
        db.exec(QStringLiteral("UPDATE entries SET credit_code = ? WHERE document_id = ? AND credit_code = '4532'"),
                {liability, saved.id});
        db.exec(QStringLiteral("UPDATE documents SET oss_country = ?, oss_kind = ? WHERE id = ?"),
                {country, sale.kind, saved.id});
        if (post) {
            const IdResult posted = documents.post(saved.id);
            if (!posted.ok())
                return posted;
        }
        tx.commit();
        return IdResult::success(saved.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
