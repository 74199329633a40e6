#include "views/admin/FileViews.h"

#include "services/common/Access.h"

namespace tolmo::views {

Table rolesView(const Context &ctx)
{
    const qsizetype all = access::catalogue().size();
    Table t;
    t.title = QStringLiteral("Роли");
    t.subtitle = QStringLiteral("права по модул и операция; своя роля се прави като копие на съществуваща");
    t.buttons = {{QStringLiteral("Потребители"), QStringLiteral("go:file.users")},
                 {QStringLiteral("Нова роля"), QStringLiteral("form:role:new"), true}};
    t.columns = {fixedColumn(QStringLiteral("Роля"), 260),          Column{QStringLiteral("Описание"), 0, 1},
                 fixedColumn(QStringLiteral("Вид"), 110),           Column{QStringLiteral("Потребители"), 120, 0, true},
                 Column{QStringLiteral("Права"), 120, 0, true},     fixedColumn(QString(), 110)};
    for (const access::RoleInfo &role : access::roles(ctx.db)) {
        Row r = plainRow({cell(role.name, QStringLiteral("bold")), cell(role.note, QStringLiteral("muted")),
                          role.builtin ? cell(QStringLiteral("вградена"), QStringLiteral("muted"))
                                       : cell(QStringLiteral("собствена")),
                          // The counts stand under their right-aligned headings.
                          cell(QString::number(role.users), QStringLiteral("mono right")),
                          cell(QStringLiteral("%1 от %2").arg(role.rights).arg(all), QStringLiteral("mono right"))});
        r.rowKey = QStringLiteral("role:") + role.code;
        r.action = QStringLiteral("Права");
        r.key = QStringLiteral("go:file.role:") + role.code;
        t.rows.append(r);
    }
    return t;
}

Table roleRightsView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Права на роля");
    t.emptyText = QStringLiteral("Няма такава роля.");
    t.buttons = {{QStringLiteral("Всички роли"), QStringLiteral("go:file.roles")}};

    std::optional<access::RoleInfo> found;
    for (const access::RoleInfo &role : access::roles(ctx.db)) {
        if (role.code == ctx.arg) {
            found = role;
            break;
        }
    }
    if (!found)
        return t;
    const access::RoleInfo &role = *found;

    t.title = QStringLiteral("Права на роля „%1“").arg(role.name);
    if (role.builtin)
        t.subtitle = QStringLiteral("вградена роля, не се променя");
    else
        t.subtitle = role.note.isEmpty() ? QStringLiteral("собствена роля") : role.note;
    t.buttons.append({QStringLiteral("Копирай като нова"), QStringLiteral("form:role:new:") + role.code});
    if (!role.builtin) {
        t.buttons.append({QStringLiteral("Преименувай"), QStringLiteral("form:role:") + role.code});
        t.buttons.append({QStringLiteral("Изтрий ролята"), QStringLiteral("form:role:delete:") + role.code});
    }
    t.columns = {fixedColumn(QStringLiteral("Модул"), 220), Column{QStringLiteral("Операция"), 0, 1},
                 fixedColumn(QStringLiteral("Състояние"), 150), fixedColumn(QString(), 120)};

    const QStringList granted = access::rightsOf(ctx.db, role.code);
    QString previousModule;
    bool first = true;
    for (const access::Right &right : access::catalogue()) {
        const bool heads = first || right.module != previousModule;
        first = false;
        previousModule = right.module;
        const bool on = granted.contains(right.key);
        Row r = plainRow({cell(heads ? right.moduleTitle : QString(), QStringLiteral("bold")), cell(right.title),
                          on ? cell(QStringLiteral("Разрешено"), QStringLiteral("ok"))
                             : cell(QStringLiteral("Забранено"), QStringLiteral("muted"))});
        if (role.builtin) {
            r.cells.append(cell(QString()));
        } else {
            r.action = on ? QStringLiteral("Забрани") : QStringLiteral("Разреши");
            r.key = QStringLiteral("right:%1:%2:%3").arg(role.code, right.key, on ? QStringLiteral("0") : QStringLiteral("1"));
        }
        t.rows.append(r);
    }
    return t;
}

} // namespace tolmo::views
