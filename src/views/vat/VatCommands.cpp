// The window's commands of the VAT tab.
#include "views/vat/VatCommands.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/vat/NapExport.h"
#include "services/vat/VatService.h"

#include <QDir>

namespace tolmo::views {

bool exportNapFiles(const forms::SubmitContext &ctx, const QString &folder)
{
    const QDate period = ctx.period.isValid() ? ctx.period : QDate::currentDate();
    const QString path = QDir::cleanPath(folder.trimmed());
    QStringList written;
    const IdResult result = NapExport(ctx.db, ctx.user).write(period.year(), period.month(), path, &written);
    if (!result.ok()) {
        ctx.notifyError(result.error);
        return false;
    }
    ctx.notify(QStringLiteral("Създадени %1 в %2").arg(written.join(QStringLiteral(", ")), QDir::toNativeSeparators(path)));
    return true;
}

bool checkVat(const forms::SubmitContext &ctx)
{
    const QString refused = access::denied(ctx.db, ctx.user, QStringLiteral("vat.view"));
    if (!refused.isEmpty()) {
        ctx.notifyError(refused);
        return false;
    }
    const QDate period = ctx.period.isValid() ? ctx.period : QDate::currentDate();
    const VatCheck check = VatService(ctx.db).check(period.year(), period.month());
    const bool agrees = check.salesVat == check.account4532 && check.purchaseCredit == check.account4531;
    if (agrees)
        ctx.notify(check.message());
    else
        ctx.notifyError(check.message());
    return agrees;
}

} // namespace tolmo::views
