#include "views/company/LogoImport.h"

#include "data/Database.h"
#include "services/company/LogoService.h"

namespace tolmo::views {

bool importLogo(const forms::SubmitContext &ctx, const QByteArray &image)
{
    const IdResult stored = LogoService(ctx.db, ctx.user).set(image);
    if (!stored.ok()) {
        ctx.notifyError(stored.error);
        return false;
    }
    if (ctx.refresh)
        ctx.refresh();
    ctx.notify(QStringLiteral("Логото е записано и ще се печата на фактурите."));
    return true;
}

} // namespace tolmo::views
