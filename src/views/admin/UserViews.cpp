#include "views/admin/FileViews.h"

#include "data/Database.h"
#include "services/admin/UserService.h"
#include "services/common/Access.h"

#include <QSqlQuery>

namespace tolmo::views {

namespace {

Cell signInState(const User &user)
{
    if (user.lockedUntil.isValid())
        return cell(QStringLiteral("заключен до %1").arg(user.lockedUntil.toString(QStringLiteral("HH:mm"))),
                    QStringLiteral("danger"));
    if (user.hasPassword && user.appCodes)
        return cell(QStringLiteral("парола и код ✓"), QStringLiteral("ok"));
    if (user.hasPassword)
        return cell(QStringLiteral("парола ✓"), QStringLiteral("ok"));
    return cell(QStringLiteral("без парола"), QStringLiteral("muted"));
}

} // namespace

Table usersView(const Context &ctx)
{
    const UserService service(ctx.db, ctx.user);
    const QList<User> users = service.users();
    const bool required = service.passwordsRequired();

    Table t;
    t.title = QStringLiteral("Потребители и права");
    t.subtitle = required ? QStringLiteral("вход с парола") : QStringLiteral("без пароли");
    t.columns = {Column{QStringLiteral("Потребител"), 0, 1}, fixedColumn(QStringLiteral("Име за вход"), 120),
                 fixedColumn(QStringLiteral("Роля"), 220),        fixedColumn(QStringLiteral("Вход"), 160),
                 fixedColumn(QStringLiteral("Последен вход"), 140), fixedColumn(QString(), 90)};
    t.buttons = {{QStringLiteral("Роли"), QStringLiteral("go:file.roles")},
                 {QStringLiteral("Политика за вход"), QStringLiteral("form:security:edit")},
                 {QStringLiteral("Нов потребител"), QStringLiteral("form:user:new"), true}};
    if (required)
        t.buttons.append({QStringLiteral("Изход"), QStringLiteral("session:signOut")});

    for (const User &user : users) {
        const QString muted = user.active ? QString() : QStringLiteral(" muted");
        Row r = plainRow(
            {cell(user.active ? user.fullName : user.fullName + QStringLiteral(" (неактивен)"), QStringLiteral("bold") + muted),
             cell(user.login, QStringLiteral("mono") + muted), cell(access::roleName(ctx.db, user.role)),
             signInState(user), cell(timestampText(user.lastLogin), QStringLiteral("mono muted"))});
        r.rowKey = QStringLiteral("user:%1").arg(user.id);
        if (user.lockedUntil.isValid()) {
            r.action = QStringLiteral("Отключи");
            r.key = QStringLiteral("user:unlock:%1").arg(user.id);
        } else if (!user.active) {
            r.cells.append(cell(QString()));
        } else {
            r.action = user.appCodes ? QStringLiteral("Код ✓") : QStringLiteral("Код");
            r.key = QStringLiteral("form:totp:%1").arg(user.id);
        }
        t.rows.append(r);
    }
    return t;
}

Table signInLogView(const Context &ctx)
{
    const qint64 failures = ctx.db
                                .scalar(QStringLiteral("SELECT COUNT(*) FROM signin_log WHERE ok = 0 AND ts >= "
                                                       "strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', '-30 days')"))
                                .toLongLong();
    Table t;
    t.title = QStringLiteral("Журнал на входовете");
    t.subtitle = QStringLiteral("всички опити за вход · %1 неуспешни за последните 30 дни").arg(failures);
    t.emptyText = QStringLiteral("Още няма опити за вход с парола.");
    t.buttons = {{QStringLiteral("Одитна следа"), QStringLiteral("go:file.audit")}};
    t.columns = {fixedColumn(QStringLiteral("Дата и час"), 170), fixedColumn(QStringLiteral("Име за вход"), 200),
                 fixedColumn(QStringLiteral("Резултат"), 140), Column{QStringLiteral("Подробности"), 0, 1}};
    const QString filter = ctx.filter.trimmed();
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT ts, login, ok, reason FROM signin_log ORDER BY id DESC LIMIT 500"));
    while (q.next()) {
        const QString login = q.value(1).toString();
        if (!filter.isEmpty() && !login.contains(filter, Qt::CaseInsensitive))
            continue;
        const bool ok = q.value(2).toInt() != 0;
        t.rows.append(plainRow({cell(timestampText(q.value(0).toString()), QStringLiteral("mono")),
                                cell(login, QStringLiteral("bold")),
                                ok ? cell(QStringLiteral("успешен"), QStringLiteral("ok"))
                                   : cell(QStringLiteral("неуспешен"), QStringLiteral("danger")),
                                cell(q.value(3).toString(), QStringLiteral("muted"))}));
    }
    return t;
}

} // namespace tolmo::views
