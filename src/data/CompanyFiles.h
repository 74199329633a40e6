#pragma once

#include <QString>
#include <QList>
#include <QStringList>

#include <functional>

class QSqlDatabase;

namespace tolmo {
class Database;
}

namespace tolmo::files {

// A company's books are private: whatever the program creates for them
// (company files, backups, their folders) is readable by the user alone.

// Each of "-journal", "-wal" and "-shm" beside the file that exists must be
// a plain file of its own: SQLite opens them with the file, and a pipe there
// holds the open for ever, a device or a link to another file mixes a
// stranger's bytes into the company. Empty when each is; else a lower-case
// problem naming the first that is not ("до файла стои „x.bmk-wal“, който
// е именуван канал, а не обикновен файл").
QString sideFileProblem(const QString &path);
// The same as the sentence of a refusal to open the file.
QString sideFileRefusal(const QString &path);

// Creates the folder with its parents; every folder this creates is 0700.
bool makePrivateFolder(const QString &path);
// Creates an empty file of mode 0600 when none is there, so that SQLite (which
// gives its own files the mode of the main file) writes into a private file.
// False when the file cannot be created; an existing file is left as it is.
bool createPrivateFile(const QString &path);
// Sets a file to 0600.
bool makePrivate(const QString &path);
// A rename that replaces an existing target in one step (rename(2), or
// MoveFileEx with replacement on Windows), which QFile::rename never does.
bool replaceFile(const QString &from, const QString &to);
// A second name for the same file (a hard link), or where the disk has none,
// a copy of it: the file stays whole under `to` while another file takes
// its name in one rename.
bool keepUnder(const QString &from, const QString &to);
// Both names are of one file (a second name, or a link to it).
bool sameFile(const QString &a, const QString &b);
// Forces the file's contents, or a folder's entries after a rename, to the disk.
bool syncFile(const QString &path);
bool syncFolder(const QString &path);

// Treats the file behind the connection as possibly hostile: SQLite's
// defensive mode on and schema code (triggers, views) untrusted, so that a
// crafted file cannot call functions with side effects or corrupt itself
// through its schema. Every open of a company file runs it first.
void distrust(const Database &db);

// The triggers, indexes and views of the file against those the program's own
// migrations create (and, with `withCapture`, the audit capture's triggers):
// empty when they are the same with the same SQL, else a lower-case problem
// text ("липсва тригер x", "променен е тригер x", "чужд изглед x").
QString schemaProblem(const Database &db, bool withCapture);

// The whole schema of a file of that version (its tables, triggers,
// indexes and views) against what that version's migrations made, before
// anything reads or upgrades the file: empty when it is the program's, else
// a lower-case problem ("променена е таблица partners", "липсва таблица x",
// "чужд тригер x"). A generated column, a CHECK or a DEFAULT expression
// written into a table elsewhere would run an expression of the file's
// choosing on every read or save of it, and a trigger under any name on
// every save. A plain column added to a table of ours (a name and a type,
// nothing more) runs nothing and may stay, and so may a table of the
// file's own with only plain columns and a plain index on such a table, as
// long as they are few (each costs every open and copy of the company); an
// index of its own on a table of ours may not. The
// capture's triggers, made anew at every open, and an index of ours that is
// missing (the integrity check makes it again) do not count, nor a missing
// table of captured changes, which is made anew. Nor do the derived views
// and triggers of a file whose version keeps them by their current
// definitions (derived::keptFromVersion): the migration step makes them so
// before anything writes.
QString foreignSchemaProblem(const Database &db, int version);
// For a file of any schema: a generated or hidden column in any table,
// which the migrations never write; empty when there is none.
QString hiddenColumnProblem(const Database &db);

// The triggers, indexes and views of the file, the capture's among them, in
// the form the build stores for a new company's schema, which schemaProblem
// compares against.
QByteArray schemaObjectsImage(const Database &db);
// The program's own indexes the file lacks (dropped by another tool), by
// name; and the same indexes made again as the program makes them (a unique
// one fails with DbError while the rows it guards break it).
QStringList missingIndexes(const Database &db);
void recreateIndexes(const Database &db, const QStringList &names);
// The program's own tables the file lacks (dropped by another program while
// the company was open), by name.
QStringList missingTables(const Database &db);

// The program's own triggers and views (the capture's left out) that the
// file lacks, or holds with SQL other than the program's: another tool
// dropped or rewrote them. A missing trigger stops keeping what it keeps
// (a partner's balance, an item's stock) without a word, and an open
// refuses the file until it is made again. Views first, as triggers read
// them.
struct OwnObject {
    QString type; // "trigger" or "view"
    QString name;
    bool missing = false;
};
QList<OwnObject> changedOwnObjects(const Database &db);
// "липсва тригер x, променен е изглед y".
QString ownObjectsWords(const QList<OwnObject> &objects);
// The file's schema against the program's as if each of those were made
// again: empty when that would make it exactly the program's.
QString foreignProblemBeyondOwnObjects(const Database &db);
// Makes each again from the program's own SQL, inside the caller's
// transaction. Throws DbError when SQLite refuses one.
void remakeOwnObjects(const Database &db, const QList<OwnObject> &objects);

// What the triggers keep worked out of the documents (the balances of open
// items and partners, the stock layers) is worked out afresh by the areas
// that keep it: after a trigger of theirs was missing, what it should have
// kept is behind. Each area registers its own; all run inside the caller's
// transaction.
using KeptFiguresRebuild = std::function<void(const Database &)>;
void addKeptFiguresRebuild(KeptFiguresRebuild rebuild);
void rebuildKeptFigures(const Database &db);

// Trusts the schema of the file (its triggers may then use every built-in
// function, as ours use the JSON ones) once it is exactly the program's own.
// False, with the schema left untrusted, when it is not. `captureChecked`
// says the capture was just found exactly in place (ensureCapture).
bool trustOwnSchema(const Database &db, bool withCapture = false, bool captureChecked = false);

// The copy of a company file before its upgrade from `fromVersion`:
// "<baseName>-schema<N>-<time>.bmk" in `folder`, written under a temporary
// name, forced to the disk, checked and only then renamed. Returns its path;
// throws DbError with the problem.
QString writeUpgradeCopy(const Database &db, const QString &folder, const QString &baseName, int fromVersion);

// Which company a file holds: its EIK and its name, as the company row has
// them; both empty where the file has none or cannot say.
struct CompanyIdentity {
    QString eik;
    QString name;
    bool known() const { return !eik.isEmpty() || !name.isEmpty(); }
    // As the company row reads: spaces around the EIK and inside the name
    // do not tell companies apart.
    static CompanyIdentity of(const QString &eik, const QString &name);
};
CompanyIdentity companyIdentity(const Database &db);
// One company: the same EIK when both have one, else the same name (a
// company that got its EIK later is told by its name).
bool sameCompany(const CompanyIdentity &a, const CompanyIdentity &b);

// The name under which SQLite reads the file as it stands: no locks, no log
// and no side files (with the options "QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI",
// or SQLITE_OPEN_URI).
QString asItStandsName(const QString &filePath);

// The attachment store that lies beside a company file: its content travels
// with every copy of the company, so the company's own code needs its name.
QString attachmentStorePath(const QString &companyPath);

// The attachment store's schema, as the statements that make it, in order:
// the contents, then the search index of their texts. A store of the first
// form holds the contents alone and gets the index at its next open.
const QStringList &storeSchemaStatements();
// The schema of an open store against the program's, read with its schema
// untrusted: empty when it is exactly the program's SQL (or empty, or of the
// first form), else a lower-case problem ("чужд тригер x", "променена е
// таблица blobs"). A trigger there would run on every attachment saved, a
// CHECK on every row written or checked.
QString storeSchemaProblem(const QSqlDatabase &store);
// What stands under the store's name, or beside it, instead of a plain file
// of its own: a link, a pipe, a second name of another file; empty when it
// is one, or when there is no store yet. Asked before any connection.
QString storeNameProblem(const QString &storePath);
// The store file at that path: a plain file with no side file that is not
// one, holding the program's schema. Empty when it is, or when there is no
// store yet; else a lower-case problem. Reads it on a connection of its own
// that only reads.
QString storeFileProblem(const QString &storePath);

} // namespace tolmo::files
