#include "services/vat/CashVatService.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/ledger/ChartService.h"

#include <QVariant>

#include <utility>

namespace tolmo {

bool CashVatRegime::covers(const QDate &date) const
{
    return from.isValid() && date.isValid() && from <= date && (!until.isValid() || date <= until);
}

CashVatService::CashVatService(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

CashVatRegime CashVatService::regime() const
{
    CashVatRegime r;
    r.from = fromIsoDate(settingText(db, QStringLiteral("vat.cash_from")));
    r.until = fromIsoDate(settingText(db, QStringLiteral("vat.cash_until")));
    r.deferredOutput = settingText(db, QStringLiteral("vat.deferred_output"));
    if (r.deferredOutput.isEmpty())
        r.deferredOutput = QStringLiteral("4539");
    r.deferredInput = settingText(db, QStringLiteral("vat.deferred_input"));
    if (r.deferredInput.isEmpty())
        r.deferredInput = QStringLiteral("4538");
    return r;
}

IdResult CashVatService::ensureAccounts() const
{
    const CashVatRegime r = regime();
    struct Wanted {
        QString code;
        QString name;
        QString kind;
    };
    const Wanted wanted[] = {
        {r.deferredOutput, QStringLiteral("ДДС по продажби при касова отчетност"), QStringLiteral("passive")},
        {r.deferredInput, QStringLiteral("ДДС по покупки при касова отчетност"), QStringLiteral("active")},
    };
    const ChartService chart(db, access::System);
    for (const Wanted &w : wanted) {
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ?)"), {w.code}).toBool())
            continue;
        AccountInput input;
        input.code = w.code;
        input.name = w.name;
        input.kind = w.kind;
        const IdResult result = chart.save(input, true);
        if (!result.ok())
            return result;
    }
    return IdResult::success();
}

} // namespace tolmo
