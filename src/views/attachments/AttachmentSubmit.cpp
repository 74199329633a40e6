#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/attachments/AttachmentService.h"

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
        return resultWithGo(ctx, saved, QStringLiteral("Файлът е записан."), QStringLiteral("rep.att:hist:%1").arg(id));
    return finishResult(ctx, saved, QStringLiteral("Файлът е записан."));
}

QVariantMap submitAttachmentLink(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const QString target = formValue(values, QStringLiteral("target"));
    const QString entity = target.section(QLatin1Char(':'), 0, 0);
    const qint64 entityId = idOf(target.section(QLatin1Char(':'), 1, 1));
    const AttachmentService service(ctx.db, ctx.user);
    const IdResult linked = service.link(idOf(argument), entity, entityId);
    return finishResult(ctx, linked, QStringLiteral("Файлът е прикачен към %1.").arg(service.entityLabel(entity, entityId)));
}

QVariantMap submitRetention(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const AttachmentService service(ctx.db, ctx.user);
    bool stored = false;
    for (const RetentionCategory &c : service.categories())
        stored = stored || c.code == argument;
    RetentionCategory category;
    category.code = stored ? argument : formValue(values, QStringLiteral("code"));
    category.name = formValue(values, QStringLiteral("name"));
    category.years = formInt(values, QStringLiteral("years")).value_or(0);
    category.basis = formValue(values, QStringLiteral("basis"));
    return finishResult(ctx, service.saveCategory(category, !stored),
                        QStringLiteral("Срокът „%1“ е записан.").arg(category.name.simplified()));
}

QVariantMap submitWatch(const SubmitContext &ctx, const QVariantMap &values)
{
    const QString folder = QDir::fromNativeSeparators(formValue(values, QStringLiteral("folder")));
    const AttachmentService service(ctx.db, ctx.user);
    const IdResult set = service.setWatchFolder(folder);
    if (!set.ok() || folder.trimmed().isEmpty())
        return finishResult(ctx, set, QStringLiteral("Наблюдаваната папка е изключена."));
    const IdResult scanned = service.scanWatchFolder();
    if (!scanned.ok())
        return finishResult(ctx, IdResult::success(0),
                            QStringLiteral("Папката е записана. %1").arg(scanned.error));
    if (scanned.id > 0)
        return resultWithGo(ctx, scanned, QStringLiteral("Папката е записана. Във „Входящи“ влязоха %1 файла.").arg(scanned.id),
                            QStringLiteral("rep.att:inbox"));
    return finishResult(ctx, scanned, QStringLiteral("Папката е записана. Нови файлове няма."));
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
