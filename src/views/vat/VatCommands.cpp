// The window's commands of the VAT tab.
#include "views/vat/VatCommands.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/vat/NapExport.h"
#include "services/vat/VatService.h"

#include <QDir>
#include <QFileInfo>

namespace tolmo::views {

bool exportNapFiles(const forms::SubmitContext &ctx, const QString &folder)
{
    const QDate period = ctx.period.isValid() ? ctx.period : QDate::currentDate();
    // The month's three files go into a folder of their own inside the one
    // chosen, as each declaration's file does, so that two months never mix.
    const QString chosen = QDir::cleanPath(folder.trimmed());
    const QFileInfo chosenInfo(chosen);
    if (chosen.isEmpty() || !chosenInfo.isDir() || !chosenInfo.isWritable()) {
        ctx.notifyError(QStringLiteral("Изберете папка, в която може да се записва."));
        return false;
    }
    const QString monthFolder =
        QStringLiteral("ДДС за %1-%2").arg(period.month(), 2, 10, QLatin1Char('0')).arg(period.year());
    // The month's own folder chosen again (the dialog opens where the last
    // set went) takes the new set in place of the old one.
    const QString path = chosenInfo.fileName() == monthFolder ? chosen : QDir(chosen).filePath(monthFolder);
    const bool made = !QFileInfo::exists(path);
    if (!QDir().mkpath(path)) {
        ctx.notifyError(QStringLiteral("Папката „%1“ не може да бъде създадена.").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    const QFileInfo target(path);
    if (!target.isDir() || !target.isWritable()) {
        ctx.notifyError(QStringLiteral("В папката „%1“ не може да се записва. Изберете друга папка или поправете "
                                       "правата ѝ.")
                            .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    QStringList written;
    QStringList removed;
    const IdResult result = NapExport(ctx.db, ctx.user).write(period.year(), period.month(), path, &written, &removed);
    if (!result.ok()) {
        // A refused export leaves no empty folder behind.
        if (made)
            QDir().rmdir(path);
        ctx.notifyError(result.error);
        return false;
    }
    QString done = QStringLiteral("Създадени %1 в %2").arg(written.join(QStringLiteral(", ")), QDir::toNativeSeparators(path));
    if (!removed.isEmpty())
        done += QStringLiteral(". Премахнат е %1 от предишно създаване: месецът вече няма доставки за VIES.")
                    .arg(removed.join(QStringLiteral(", ")));
    ctx.notify(done);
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
