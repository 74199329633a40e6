#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tolmo {
class Database;
}

namespace tolmo::derived {

// A view, or a trigger that keeps a figure, which the program derives from
// its tables. Each has one current definition, a file of its area under
// resources/sql/repeatable/<area>/<name>.sql holding its one CREATE
// statement; the migration step makes it again whenever the file's text
// differs from what the company file holds, so a change of it is made in
// that file alone. The numbered migrations change tables and data.
struct DerivedObject {
    QString area; // the folder of its definition: "ledger"
    QString type; // "view" or "trigger"
    QString name;
    QString sql; // the CREATE statement as SQLite keeps it in sqlite_master
};

// Every derived object of the program, views first, then by area and name.
const QList<DerivedObject> &objects();
// The one of that name; nullptr when the program derives none so named.
const DerivedObject *find(const QString &name);

// From this schema version on, a company file's derived objects are made
// from the current definitions (before the numbered migrations that follow
// and after them), so the text a file holds is no part of its version: a
// file of an earlier build holds an earlier text of them.
constexpr int keptFromVersion = 98;

// The derived objects the file lacks or holds under another text (another
// tool dropped or changed them, or an earlier build made them), by name.
QStringList stale(const Database &db);
// Makes the object again from its current definition, in place of what the
// file holds under its name; a view's own triggers go with the view and are
// made again with it. Throws DbError for a name the program derives none of.
void recreate(const Database &db, const QString &name);
// Makes again every stale derived object; returns their names.
QStringList refresh(const Database &db);

} // namespace tolmo::derived
