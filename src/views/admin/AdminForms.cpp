#include "views/admin/AdminForms.h"

#include "views/forms/FormCatalogue.h"

#include "services/admin/Totp.h"
#include "services/admin/UserService.h"
#include "services/common/Access.h"
#include "views/forms/FormBuilders.h"

namespace tolmo::forms {

namespace {

const QString adminTextField = QStringLiteral("text");
const QString adminPasswordField = QStringLiteral("password");

QVariantMap userForm(const FormContext &ctx, const QString &argument)
{
    User chosen;
    chosen.role = QStringLiteral("accountant");
    if (argument != QLatin1String("new")) {
        for (const User &user : UserService(ctx.db, ctx.user).users()) {
            if (QString::number(user.id) == argument) {
                chosen = user;
                break;
            }
        }
    }
    QVariantList roles;
    for (const access::RoleInfo &role : access::roles(ctx.db))
        roles.append(makeOption(role.code, role.note.isEmpty() ? role.name : role.name + QStringLiteral(" · ") + role.note));
    const QVariantList fields{
        makeField(QStringLiteral("fullName"), QStringLiteral("Име"), chosen.fullName, adminTextField),
        makeField(QStringLiteral("login"), QStringLiteral("Потребителско име"), chosen.login, adminTextField, {}, true),
        makeField(QStringLiteral("role"), QStringLiteral("Роля"), chosen.role, QStringLiteral("combo"), roles, true),
        makeField(QStringLiteral("password"), QStringLiteral("Нова парола"), QString(), adminPasswordField, {}, true),
        makeField(QStringLiteral("password2"), QStringLiteral("Повторете паролата"), QString(), adminPasswordField, {},
                  true),
        makeField(QStringLiteral("active"), QStringLiteral("Активен"), chosen.id > 0 ? chosen.active : true,
                  QStringLiteral("check"))};
    return makeForm(chosen.id > 0 ? QStringLiteral("Потребител ") + chosen.fullName : QStringLiteral("Нов потребител"),
                    chosen.hasPassword ? QStringLiteral("оставете паролата празна, за да не се променя")
                                       : QStringLiteral("с парола входът става задължителен за всички"),
                    QStringLiteral("Запиши"), fields);
}

QVariantMap securityForm(const FormContext &ctx)
{
    const SecurityPolicy policy = UserService(ctx.db, ctx.user).policy();
    const QVariantList fields{
        makeField(QStringLiteral("minLength"), QStringLiteral("Най-малко знаци в паролата"),
                  QString::number(policy.minLength), adminTextField),
        makeField(QStringLiteral("lockAfter"), QStringLiteral("Заключване след неуспешни опити"),
                  QString::number(policy.lockAfter), adminTextField, {}, true),
        makeField(QStringLiteral("lockMinutes"), QStringLiteral("Минути заключване"),
                  QString::number(policy.lockMinutes), adminTextField, {}, true)};
    return makeForm(QStringLiteral("Политика за вход"),
                    QStringLiteral("важи за паролите, които се задават оттук нататък, и за всеки опит за вход"),
                    QStringLiteral("Запиши"), fields);
}

QVariantMap totpForm(const FormContext &ctx, const QString &argument)
{
    const UserService service(ctx.db, ctx.user);
    const qint64 id = argument.toLongLong();
    std::optional<User> target;
    for (const User &user : service.users()) {
        if (user.id == id && !user.fullName.isEmpty()) {
            target = user;
            break;
        }
    }
    if (!target)
        return {};
    const QString title = QStringLiteral("Код от приложение: %1").arg(target->fullName);
    // The key is the second factor of someone's sign-in: whoever may not
    // manage that user must never see it, nor start a new one for them.
    const QString refusal = service.appCodeRefusal(id);
    if (!refusal.isEmpty())
        return closedForm(title, refusal);
    if (target->appCodes) {
        QVariantList fields;
        // One's own codes are switched off only with one's password, so that
        // nobody at an unlocked computer can strip the owner's second step.
        if (service.isActingUser(id))
            fields.append(makeField(QStringLiteral("password"), QStringLiteral("Вашата парола"), QString(),
                                    adminPasswordField));
        return makeForm(title,
                        QStringLiteral("Вторият етап при вход е включен. Изключването му изтрива ключа; за нов ключ "
                                       "го включете отново."),
                        QStringLiteral("Изключи"), fields);
    }
    QString secret = service.pendingAppCodeSecret(id);
    if (secret.isEmpty() && !service.startAppCode(id, &secret).ok())
        return {};
    QVariantMap key = makeField(QStringLiteral("secret"), QStringLiteral("Ключ за приложението"), totp::grouped(secret),
                                adminTextField);
    key.insert(QStringLiteral("readOnly"), true);
    const QVariantList fields{
        key, makeField(QStringLiteral("code"), QStringLiteral("Код от приложението"), QString(), adminTextField, {}, true)};
    return makeForm(title,
                    QStringLiteral("Добавете ключа в приложение за кодове (Google Authenticator, Microsoft "
                                   "Authenticator, FreeOTP), вид „по време“, 6 цифри. После въведете кода, който то "
                                   "показва."),
                    QStringLiteral("Включи"), fields);
}

QVariantMap describeAdminForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("user"))
        return userForm(ctx, key.argument);
    if (key.kind == QLatin1String("security"))
        return securityForm(ctx);
    if (key.kind == QLatin1String("totp"))
        return totpForm(ctx, key.argument);
    return {};
}

} // namespace

const AreaForms &adminForms()
{
    static const AreaForms forms{
        QStringList{QStringLiteral("user"), QStringLiteral("security"), QStringLiteral("totp")}, describeAdminForm};
    return forms;
}

} // namespace tolmo::forms
