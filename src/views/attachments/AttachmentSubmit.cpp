#include "views/attachments/AttachmentForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/attachments/AttachmentService.h"
#include "services/common/CountText.h"

#include <QDir>

using namespace tolmo;
using namespace tolmo::forms;

namespace {

QVariantMap submitAttachment(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const qint64 id = idOf(argument);
    const QString fromText = formValue(values, QStringLiteral("from"));
    const QDate from = parseFormDate(fromText);
    const IdResult saved = AttachmentService(ctx.db, ctx.user)
                               .update(id, formValue(values, QStringLiteral("note")),
                                       formValue(values, QStringLiteral("category")), from);
    if (formFlag(values, QStringLiteral("history")))
        return resultWithGo(ctx, saved, QStringLiteral("Записано."), QStringLiteral("rep.att:hist:%1").arg(id));
    return finishResult(ctx, saved, QStringLiteral("Записано."));
}

QVariantMap submitAttachmentLink(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const QString target = formValue(values, QStringLiteral("target"));
    const QString entity = target.section(QLatin1Char(':'), 0, 0);
    const qint64 entityId = idOf(target.section(QLatin1Char(':'), 1, 1));
    const IdResult linked = AttachmentService(ctx.db, ctx.user).link(idOf(argument), entity, entityId);
    return finishResult(ctx, linked, QStringLiteral("Файлът е прикачен."));
}

QVariantMap submitRetention(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    // "new" makes a category of the typed code; any other argument is the
    // code of the one to change, which must exist.
    const bool isNew = argument == QLatin1String("new");
    RetentionCategory category;
    category.code = isNew ? formValue(values, QStringLiteral("code")) : argument;
    category.name = formValue(values, QStringLiteral("name"));
    category.years = formInt(values, QStringLiteral("years")).value_or(0);
    category.basis = formValue(values, QStringLiteral("basis"));
    return finishResult(ctx, AttachmentService(ctx.db, ctx.user).saveCategory(category, isNew),
                        QStringLiteral("Срокът е записан."));
}

QVariantMap submitWatch(const SubmitContext &ctx, const QVariantMap &values)
{
    const QString folder = QDir::fromNativeSeparators(formValue(values, QStringLiteral("folder")));
    const AttachmentService service(ctx.db, ctx.user);
    const IdResult set = service.setWatchFolder(folder);
    if (!set.ok() || folder.trimmed().isEmpty())
        return finishResult(ctx, set, QStringLiteral("Наблюдаваната папка е изключена."));
    // The folder stays set when its scan fails; the form shows why.
    QStringList left;
    const IdResult scanned = service.scanWatchFolder(&left);
    if (scanned.ok() && scanned.id > 0) {
        QString told = QStringLiteral("Папката е записана. Във „Входящи“ %1 %2.")
                           .arg(forCount(scanned.id, QStringLiteral("влезе"), QStringLiteral("влязоха")),
                                countText(scanned.id, QStringLiteral("файл"), QStringLiteral("файла")));
        // The files left behind are named with their reasons.
        if (!left.isEmpty())
            told += forCount(left.size(), QStringLiteral(" Остава в папката: "), QStringLiteral(" Остават в папката: "))
                    + AttachmentService::reasonsText(left) + QLatin1Char('.');
        return resultWithGo(ctx, scanned, told, QStringLiteral("rep.att:inbox"));
    }
    return finishResult(ctx, scanned, QStringLiteral("Папката е записана. Няма нови файлове."));
}

// The confirmation of a destruction: its button is the decision.
QVariantMap submitAttachmentDestroy(const SubmitContext &ctx, const QString &argument)
{
    return finishResult(ctx, AttachmentService(ctx.db, ctx.user).destroy(idOf(argument), QDate::currentDate()),
                        QStringLiteral("Файлът е унищожен. Записът за него остава."));
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitAttachmentForm(const SubmitContext &ctx, const FormKey &key,
                                                              const QVariantMap &values)
{
    if (key.kind == QLatin1String("att"))
        return submitAttachment(ctx, key.argument, values);
    if (key.kind == QLatin1String("attlink"))
        return submitAttachmentLink(ctx, key.argument, values);
    if (key.kind == QLatin1String("retention"))
        return submitRetention(ctx, key.argument, values);
    if (key.kind == QLatin1String("watch"))
        return submitWatch(ctx, values);
    if (key.kind == QLatin1String("attdestroy"))
        return submitAttachmentDestroy(ctx, key.argument);
    return std::nullopt;
}
