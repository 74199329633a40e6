/*
 * Turns the submitted values of the admin forms into calls on UserService. submitAdminForm picks a
 * handler by the form's kind. The handler checks what can be judged from the typed values alone,
 * leaves the rest to the service, which it creates for the current user, and passes the service's
 * result through finishResult with the text for success. An empty optional means only that the
 * kind is none of these.
 */
#include "views/admin/AdminForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/admin/UserService.h"

#include <QDateTime>

using namespace tolmo;
using namespace tolmo::forms;

namespace {

// Passwords are taken as typed: spaces at their ends are part of them.
QString rawAdminText(const QVariantMap &values, const QString &key)
{
    return values.value(key).toString();
}

// Reads a whole decimal number or nothing: "8" gives 8, while "8.5", "8a" and an empty field give
// nullopt instead of toInt's 0, which could pass for a typed zero. The range is not judged here.
std::optional<int> strictAdminNumber(const QVariantMap &values, const QString &key)
{
    bool ok = false;
    const int number = formValue(values, key).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

QVariantMap submitSecurity(const SubmitContext &ctx, const QVariantMap &values)
{
    const std::optional<int> minLength = strictAdminNumber(values, QStringLiteral("minLength"));
    const std::optional<int> lockAfter = strictAdminNumber(values, QStringLiteral("lockAfter"));
    const std::optional<int> lockMinutes = strictAdminNumber(values, QStringLiteral("lockMinutes"));
    if (!minLength || !lockAfter || !lockMinutes)
        return errorResult(QStringLiteral("Въведете цели числа."));
    SecurityPolicy policy;
    policy.minLength = *minLength;
    policy.lockAfter = *lockAfter;
    policy.lockMinutes = *lockMinutes;
    return finishResult(ctx, UserService(ctx.db, ctx.user).setPolicy(policy),
                        QStringLiteral("Политиката за вход е записана."));
}

QVariantMap submitUser(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const QString password = rawAdminText(values, QStringLiteral("password"));
    // Compared before the service is used. Two empty fields match, so an empty password goes on to
    // save().
    if (password != rawAdminText(values, QStringLiteral("password2")))
        return errorResult(QStringLiteral("Паролите не съвпадат."));
    UserInput input;
    // Id 0 stands for a user not stored yet; any other argument carries the id itself.
    input.id = argument == QLatin1String("new") ? 0 : idOf(argument);
    input.login = formValue(values, QStringLiteral("login"));
    input.fullName = formValue(values, QStringLiteral("fullName"));
    input.role = formValue(values, QStringLiteral("role"));
    input.active = formFlag(values, QStringLiteral("active"));
    input.password = password;
    return finishResult(ctx, UserService(ctx.db, ctx.user).save(input),
                        QStringLiteral("Потребителят %1 е записан.").arg(input.fullName));
}

QVariantMap submitAppCode(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const UserService service(ctx.db, ctx.user);
    const qint64 id = idOf(argument);
    // The stored state picks the step, not the form: with a secret pending, the typed code
    // confirms it; with none, the same form switches the code off and takes the password instead.
    if (!service.pendingAppCodeSecret(id).isEmpty())
        return finishResult(ctx,
                            service.confirmAppCode(id, formValue(values, QStringLiteral("code")),
                                                   QDateTime::currentDateTime()),
                            QStringLiteral("Кодът от приложение е включен. Ще се иска при всеки вход."));
    return finishResult(ctx, service.disableAppCode(id, rawAdminText(values, QStringLiteral("password"))),
                        QStringLiteral("Кодът от приложение е изключен."));
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitAdminForm(const SubmitContext &ctx, const FormKey &key,
                                                         const QVariantMap &values)
{
    if (key.kind == QLatin1String("security"))
        return submitSecurity(ctx, values);
    if (key.kind == QLatin1String("user"))
        return submitUser(ctx, key.argument, values);
    if (key.kind == QLatin1String("totp"))
        return submitAppCode(ctx, key.argument, values);
    return std::nullopt;
}
