#pragma once

#include "services/common/IdResult.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolmo {
class Database;

// Rights are keys made of a module and an operation ("sales.post"). Every
// check reads the company file afresh, so a change of a role or a user counts
// at the very next check.
namespace access {

// The user of work the program does by itself. It passes every check.
inline const QString System = QStringLiteral("Система");

// One entry of the built-in rights catalogue.
struct Right {
    QString key;         // "sales.enter"
    QString module;      // "sales"
    QString moduleTitle; // "Продажби"
    QString title;       // "Въвеждане и редакция"
};

// One role as the roles screen lists it.
struct RoleInfo {
    QString code;
    QString name;
    QString note;
    bool builtin = false;
    int users = 0;  // active users holding the role
    int rights = 0; // rights of the role (the whole catalogue for the chief accountant)
};

// The 45 rights, module by module.
QList<Right> catalogue();
bool isKnown(const QString &key);
// "Продажби · осчетоводяване и сторно"; an unknown key comes back unchanged.
QString rightTitle(const QString &key);
// The module whose rights guard a document: by its kind first, then its type.
QString moduleOf(const QString &typeCode, const QString &kindKey);

QList<RoleInfo> roles(const Database &db);
// The role's name, or the code itself when the role has none.
QString roleName(const Database &db, const QString &code);
QString roleNote(const Database &db, const QString &code);
QStringList rightsOf(const Database &db, const QString &code);
// The role of the active user known by this login or full name; empty when
// there is none, or when the name fits more than one active user.
QString roleOf(const Database &db, const QString &user);
QStringList rightsOfUser(const Database &db, const QString &user);

bool can(const Database &db, const QString &user, const QString &right);
// Empty when allowed, else the sentence that refuses the action.
QString denied(const Database &db, const QString &user, const QString &right);

} // namespace access

// Custom roles: created as a copy of another role, renamed, given or deprived
// of single rights and removed while nobody has them. The three built-in roles
// never change.
class RoleService {
public:
    RoleService(const Database &db, QString user);

    IdResult create(const QString &name, const QString &note, const QString &copyFrom,
                    QString *newCode = nullptr) const;
    IdResult rename(const QString &code, const QString &name, const QString &note) const;
    IdResult setRight(const QString &code, const QString &rightKey, bool grant) const;
    IdResult remove(const QString &code) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
