#include "views/admin/AdminForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/admin/GdprService.h"
#include "services/common/CountText.h"

using namespace tolmo;
using namespace tolmo::forms;

std::optional<QVariantMap> tolmo::forms::submitPrivacyForm(const SubmitContext &ctx, const FormKey &key,
                                                           const QVariantMap &values)
{
    const GdprService gdpr(ctx.db, ctx.user);
    if (key.kind == QLatin1String("gdprreg")) {
        ProcessingActivity activity;
        activity.id = key.argument == QLatin1String("new") ? 0 : idOf(key.argument);
        activity.activity = formValue(values, QStringLiteral("activity"));
        activity.purpose = formValue(values, QStringLiteral("purpose"));
        activity.subjects = formValue(values, QStringLiteral("subjects"));
        activity.data = formValue(values, QStringLiteral("data"));
        activity.recipients = formValue(values, QStringLiteral("recipients"));
        activity.retention = formValue(values, QStringLiteral("retention"));
        activity.basis = formValue(values, QStringLiteral("basis"));
        activity.measures = formValue(values, QStringLiteral("measures"));
        return finishResult(ctx, gdpr.saveActivity(activity), QStringLiteral("Дейността е записана в регистъра."));
    }
    if (key.kind == QLatin1String("gdprkeep")) {
        bool ok = false;
        const int years = formValue(values, QStringLiteral("years")).toInt(&ok, 10);
        if (!ok)
            return errorResult(QStringLiteral("Срокът е цяло число години."));
        return finishResult(ctx, gdpr.setKeepYears(years), QStringLiteral("Срокът за пазене е %1.").arg(yearsText(years)));
    }
    if (key.kind == QLatin1String("gdprerase")) {
        const QString person = formValue(values, QStringLiteral("person"));
        if (person.isEmpty())
            return finishResult(ctx, IdResult::success(), QString());
        if (!formFlag(values, QStringLiteral("sure")))
            return errorResult(QStringLiteral("Отбележете, че данните на лицето не трябва да се пазят повече."));
        const IdResult erased = gdpr.erase(person, QDate::currentDate());
        // Done, with something left behind (the old values still in the
        // file while another program reads it, a content in the store): the
        // form closes on the changed data and the window says what is left.
        if (!erased.ok() && erased.id > 0) {
            if (ctx.refresh)
                ctx.refresh();
            ctx.notifyError(erased.error);
            return formResult(IdResult::success(erased.id), erased.error);
        }
        return finishResult(ctx, erased, QStringLiteral("Личните данни на лицето са заличени."));
    }
    return std::nullopt;
}
