#include "Access.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/Identifiers.h"

#include <QSqlQuery>

#include <algorithm>

namespace tolmo {
namespace access {

namespace {

const QString chiefAccountant = QStringLiteral("chief_accountant");

struct Module {
    const char *key;
    const char *title;
    bool documents;
};

// The order of this table is the order of the catalogue and of the roles
// screens.
const Module modules[] = {
    {"ops", "Операции", true},     {"sales", "Продажби", true},   {"buy", "Покупки", true},
    {"bank", "Банка и каса", true}, {"vat", "ДДС", true},          {"fa", "Активи", true},
    {"inv", "Склад", true},         {"hr", "ТРЗ", true},           {"rep", "Справки", false},
    {"fs", "Отчети", false},        {"nom", "Номенклатури", false}, {"admin", "Администрация", false},
};

struct Operation {
    const char *key;
    const char *title;
};

const Operation documentOperations[] = {
    {"enter", "Въвеждане и редакция"},
    {"delete", "Изтриване на чернови"},
    {"post", "Осчетоводяване и сторно"},
};

struct OwnRight {
    const char *module;
    const char *operation;
    const char *title;
};

const OwnRight ownRights[] = {
    {"fs", "close", "Приключване и отключване на периоди и година"},
    {"nom", "partners", "Редакция на контрагенти"},
    {"nom", "manage", "Сметкоплан, номерация, правила, начални салда"},
    {"bank", "approve", "Одобряване на плащания към банката"},
    {"admin", "audit", "Одитна следа и журнал на входовете"},
    {"admin", "company", "Данни за фирмата и параметри на ведомостта"},
    {"admin", "users", "Потребители, роли и права"},
    {"admin", "settings", "Настройки и политика за вход"},
    {"admin", "backup", "Възстановяване от архив"},
};

Right makeRight(const Module &module, const char *operation, const char *title)
{
    const QString moduleKey = QString::fromUtf8(module.key);
    return Right{moduleKey + QLatin1Char('.') + QString::fromUtf8(operation), moduleKey,
                 QString::fromUtf8(module.title), QString::fromUtf8(title)};
}

bool hasActiveUsers(const Database &db)
{
    return keptScalar(db, QStringLiteral("SELECT COUNT(*) FROM users WHERE active = 1")).toInt() > 0;
}

bool unrestricted(const Database &db, const QString &user)
{
    return user == System || !hasActiveUsers(db);
}

// The acting user is known by a text that may be a login or a full name. A
// login of one person can equal the full name of another; taking whichever
// row comes first would hand out that other person's rights, so such a name
// finds no role at all.
struct UserMatch {
    QString role;
    bool ambiguous = false;
};

UserMatch matchUser(const Database &db, const QString &user)
{
    UserMatch match;
    if (user.isEmpty())
        return match;
    // Every service asks this before it acts: the statement is kept prepared.
    QSqlQuery &query = keptStatement(db, QStringLiteral("SELECT role FROM users WHERE active = 1 "
                                                        "AND (login = ? OR full_name = ?) LIMIT 2"))
                           .run({user, user});
    if (!query.next()) {
        query.finish();
        return match;
    }
    const QString role = query.value(0).toString();
    match.ambiguous = query.next();
    query.finish();
    if (!match.ambiguous)
        match.role = role;
    return match;
}

bool roleHolds(const Database &db, const QString &role, const QString &right)
{
    if (role.isEmpty())
        return false;
    if (role == chiefAccountant)
        return true;
    return keptScalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM role_rights WHERE role_code = ? AND right_key = ?)"),
                      {role, right})
        .toBool();
}

} // namespace

QList<Right> catalogue()
{
    QList<Right> list;
    list.reserve(45);
    for (const Module &module : modules) {
        list << makeRight(module, "view", "Преглед");
        if (module.documents) {
            for (const Operation &operation : documentOperations)
                list << makeRight(module, operation.key, operation.title);
        }
        for (const OwnRight &own : ownRights) {
            if (qstrcmp(own.module, module.key) == 0)
                list << makeRight(module, own.operation, own.title);
        }
    }
    return list;
}

bool isKnown(const QString &key)
{
    const QList<Right> list = catalogue();
    return std::any_of(list.cbegin(), list.cend(), [&](const Right &right) { return right.key == key; });
}

QString rightTitle(const QString &key)
{
    for (const Right &right : catalogue()) {
        if (right.key == key)
            return right.moduleTitle + QStringLiteral(" · ") + right.title.toLower();
    }
    return key;
}

QString moduleOf(const QString &typeCode, const QString &kindKey)
{
    if (kindKey == QLatin1String("sell"))
        return QStringLiteral("sales");
    if (kindKey == QLatin1String("buy"))
        return QStringLiteral("buy");
    if (kindKey == QLatin1String("vop"))
        return QStringLiteral("vat");
    if (kindKey == QLatin1String("bank") || kindKey == QLatin1String("cash"))
        return QStringLiteral("bank");
    if (typeCode == QStringLiteral("ВЗ"))
        return QStringLiteral("hr");
    if (typeCode == QStringLiteral("СР"))
        return QStringLiteral("inv");
    return QStringLiteral("ops");
}

QList<RoleInfo> roles(const Database &db)
{
    const int catalogueSize = int(catalogue().size());
    QList<RoleInfo> list;
    QSqlQuery query = db.exec(QStringLiteral(
        "SELECT r.code, r.name, r.note, r.builtin, "
        "(SELECT COUNT(*) FROM users u WHERE u.active = 1 AND u.role = r.code), "
        "(SELECT COUNT(*) FROM role_rights rr WHERE rr.role_code = r.code) "
        "FROM roles r ORDER BY r.builtin DESC, r.rowid"));
    while (query.next()) {
        RoleInfo info;
        info.code = query.value(0).toString();
        info.name = query.value(1).toString();
        info.note = query.value(2).toString();
        info.builtin = query.value(3).toInt() != 0;
        info.users = query.value(4).toInt();
        info.rights = info.code == chiefAccountant ? catalogueSize : query.value(5).toInt();
        list << info;
    }
    return list;
}

QString roleName(const Database &db, const QString &code)
{
    const QString name = db.scalar(QStringLiteral("SELECT name FROM roles WHERE code = ?"), {code}).toString();
    return name.isEmpty() ? code : name;
}

QString roleNote(const Database &db, const QString &code)
{
    return db.scalar(QStringLiteral("SELECT note FROM roles WHERE code = ?"), {code}).toString();
}

QStringList rightsOf(const Database &db, const QString &code)
{
    QStringList keys;
    if (code == chiefAccountant) {
        for (const Right &right : catalogue())
            keys << right.key;
        return keys;
    }
    QSqlQuery query = db.exec(QStringLiteral("SELECT right_key FROM role_rights WHERE role_code = ?"), {code});
    while (query.next())
        keys << query.value(0).toString();
    return keys;
}

QString roleOf(const Database &db, const QString &user)
{
    return matchUser(db, user).role;
}

namespace {

// A company opened for viewing grants seeing (its audit trail too) and
// nothing that changes it.
bool barredByFile(const Database &db, const QString &right)
{
    return db.readOnly && !right.endsWith(QLatin1String(".view")) && right != QLatin1String("admin.audit");
}

} // namespace

QStringList rightsOfUser(const Database &db, const QString &user)
{
    QStringList rights;
    if (unrestricted(db, user)) {
        rights = rightsOf(db, chiefAccountant);
    } else {
        const QString role = roleOf(db, user);
        if (!role.isEmpty())
            rights = rightsOf(db, role);
    }
    rights.removeIf([&db](const QString &right) { return barredByFile(db, right); });
    return rights;
}

bool can(const Database &db, const QString &user, const QString &right)
{
    if (barredByFile(db, right))
        return false;
    if (unrestricted(db, user))
        return true;
    return roleHolds(db, roleOf(db, user), right);
}

QString denied(const Database &db, const QString &user, const QString &right)
{
    if (can(db, user, right))
        return {};
    if (barredByFile(db, right))
        return QStringLiteral("Фирмата е отворена само за преглед: файлът ѝ е само за четене.");
    const UserMatch match = matchUser(db, user);
    if (match.ambiguous)
        return QStringLiteral("Нямате право за това действие: %1. Името „%2“ отговаря на повече от един "
                              "активен потребител, затова правата му не могат да бъдат определени.")
            .arg(rightTitle(right), user);
    if (!match.role.isEmpty())
        return QStringLiteral("Нямате право за това действие: %1 (роля %2).")
            .arg(rightTitle(right), roleName(db, match.role));
    return QStringLiteral("Няма влязъл потребител с права за това действие (%1).").arg(rightTitle(right));
}

} // namespace access

namespace {

const QString builtinUnchanged = QStringLiteral("Вградените роли не се променят. Създайте своя роля като копие.");
const QString noSuchRole = QStringLiteral("Няма такава роля.");
const QString enterName = QStringLiteral("Въведете име на ролята.");
const QString adminUsers = QStringLiteral("admin.users");

// A null text would be bound as NULL; the note column wants an empty text.
QString notNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString nameTaken(const QString &name)
{
    return QStringLiteral("Вече има роля „%1“.").arg(name);
}

} // namespace

RoleService::RoleService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

IdResult RoleService::create(const QString &name, const QString &note, const QString &copyFrom,
                             QString *newCode) const
{
    try {
        const QString refusal = access::denied(db, user, adminUsers);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString cleanName = name.simplified();
        if (cleanName.isEmpty())
            return IdResult::failure(enterName);
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM roles WHERE name = ?)"), {cleanName}).toBool())
            return IdResult::failure(nameTaken(cleanName));

        const QString slug = ids::slug(cleanName).replace(QLatin1Char('-'), QLatin1Char('_'));
        const auto codeTaken = [&](const QString &candidate) {
            return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM roles WHERE code = ?)"), {candidate})
                .toBool();
        };
        QString code = QStringLiteral("role_") + slug;
        for (int counter = 2; codeTaken(code); ++counter)
            code = QStringLiteral("role_%1_%2").arg(slug, QString::number(counter));

        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO roles (code, name, note, builtin) VALUES (?, ?, ?, 0)"),
                {code, cleanName, notNull(note.simplified())});
        const QStringList copied = copyFrom.isEmpty() ? QStringList() : access::rightsOf(db, copyFrom);
        for (const QString &key : copied)
            db.exec(QStringLiteral("INSERT INTO role_rights (role_code, right_key) VALUES (?, ?)"), {code, key});
        writeAudit(db, user, QStringLiteral("Създадена роля %1 с %2 права").arg(cleanName, QString::number(copied.size())),
                   QStringLiteral("role"));
        tx.commit();
        if (newCode)
            *newCode = code;
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult RoleService::rename(const QString &code, const QString &name, const QString &note) const
{
    try {
        const QString refusal = access::denied(db, user, adminUsers);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QVariant builtin = db.scalar(QStringLiteral("SELECT builtin FROM roles WHERE code = ?"), {code});
        // Renaming a role that is not there would otherwise report success and
        // leave an audit entry about a change that never happened.
        if (!builtin.isValid())
            return IdResult::failure(noSuchRole);
        if (builtin.toInt() != 0)
            return IdResult::failure(builtinUnchanged);
        const QString cleanName = name.simplified();
        if (cleanName.isEmpty())
            return IdResult::failure(enterName);
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM roles WHERE name = ? AND code <> ?)"),
                      {cleanName, code})
                .toBool())
            return IdResult::failure(nameTaken(cleanName));

        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE roles SET name = ?, note = ? WHERE code = ?"),
                {cleanName, notNull(note.simplified()), code});
        writeAudit(db, user, QStringLiteral("Преименувана роля %1").arg(cleanName), QStringLiteral("role"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult RoleService::setRight(const QString &code, const QString &rightKey, bool grant) const
{
    try {
        const QString refusal = access::denied(db, user, adminUsers);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery role = db.exec(QStringLiteral("SELECT name, builtin FROM roles WHERE code = ?"), {code});
        if (!role.next())
            return IdResult::failure(noSuchRole);
        const QString roleName = role.value(0).toString();
        if (role.value(1).toInt() != 0)
            return IdResult::failure(builtinUnchanged);
        if (!access::isKnown(rightKey))
            return IdResult::failure(QStringLiteral("Непознато право %1.").arg(rightKey));

        Transaction tx(db);
        if (grant)
            db.exec(QStringLiteral("INSERT OR IGNORE INTO role_rights (role_code, right_key) VALUES (?, ?)"),
                    {code, rightKey});
        else
            db.exec(QStringLiteral("DELETE FROM role_rights WHERE role_code = ? AND right_key = ?"), {code, rightKey});
        writeAudit(db, user,
                   QStringLiteral("Роля %1: %2 право „%3“")
                       .arg(roleName, grant ? QStringLiteral("дадено") : QStringLiteral("отнето"),
                            access::rightTitle(rightKey)),
                   QStringLiteral("role"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult RoleService::remove(const QString &code) const
{
    try {
        const QString refusal = access::denied(db, user, adminUsers);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery role = db.exec(QStringLiteral("SELECT name, builtin FROM roles WHERE code = ?"), {code});
        if (!role.next())
            return IdResult::failure(noSuchRole);
        const QString roleName = role.value(0).toString();
        if (role.value(1).toInt() != 0)
            return IdResult::failure(QStringLiteral("Вградена роля не може да бъде изтрита."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM users WHERE role = ?)"), {code}).toBool())
            return IdResult::failure(
                QStringLiteral("Ролята е дадена на потребители. Сменете им ролята и опитайте отново."));

        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM roles WHERE code = ?"), {code});
        writeAudit(db, user, QStringLiteral("Изтрита роля %1").arg(roleName), QStringLiteral("role"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
