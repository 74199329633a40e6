// The derived schema objects of the company file, read from their current
// definitions and made again where the file holds another text.
#include "DerivedObjects.h"

#include "Database.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>

#include <algorithm>

namespace tolmo::derived {

namespace {

const QString root = QStringLiteral(":/sql/repeatable");

DerivedObject readDefinition(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Липсва ресурс %1").arg(path));
    const QStringList statements = splitSqlScript(QString::fromUtf8(file.readAll()));
    DerivedObject object;
    object.area = QFileInfo(QFileInfo(path).path()).fileName();
    object.name = QFileInfo(path).completeBaseName();
    if (statements.size() != 1)
        throw DbError(QStringLiteral("Определението %1 не е едно изречение").arg(path));
    // SQLite keeps the statement without its closing semicolon.
    object.sql = statements.first();
    if (object.sql.endsWith(QLatin1Char(';')))
        object.sql.chop(1);
    const QString head = object.sql.left(64).simplified();
    if (head.startsWith(QLatin1String("CREATE VIEW ") + object.name + QLatin1Char(' '), Qt::CaseInsensitive))
        object.type = QStringLiteral("view");
    else if (head.startsWith(QLatin1String("CREATE TRIGGER ") + object.name + QLatin1Char(' '), Qt::CaseInsensitive))
        object.type = QStringLiteral("trigger");
    else
        throw DbError(QStringLiteral("Определението %1 не създава изглед или тригер %2").arg(path, object.name));
    return object;
}

// What the file holds for each derived name: "type" -> sql by name.
QHash<QString, QPair<QString, QString>> held(const Database &db)
{
    QHash<QString, QPair<QString, QString>> out;
    QSqlQuery q = db.exec(QStringLiteral("SELECT name, type, sql FROM sqlite_master WHERE type IN ('view', 'trigger')"));
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (find(name))
            out.insert(name, {q.value(1).toString(), q.value(2).toString()});
    }
    return out;
}

// A table or an index under the name holds rows or guards them, and is
// never dropped for a view or a trigger.
void dropUnder(const Database &db, const QString &name, const QString &type)
{
    if (type == QLatin1String("view"))
        db.exec(QStringLiteral("DROP VIEW \"%1\"").arg(name));
    else if (type == QLatin1String("trigger"))
        db.exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(name));
    else if (!type.isEmpty())
        throw DbError(QStringLiteral("Под името %1 във файла стои нещо друго, което програмата не заменя.").arg(name));
}

} // namespace

const QList<DerivedObject> &objects()
{
    static const QList<DerivedObject> list = [] {
        QStringList paths;
        QDirIterator it(root, {QStringLiteral("*.sql")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        paths.sort();
        QList<DerivedObject> out;
        for (const QString &path : std::as_const(paths))
            out << readDefinition(path);
        // A trigger on a view needs the view first.
        std::stable_partition(out.begin(), out.end(),
                              [](const DerivedObject &o) { return o.type == QLatin1String("view"); });
        return out;
    }();
    return list;
}

const DerivedObject *find(const QString &name)
{
    static const QHash<QString, qsizetype> byName = [] {
        QHash<QString, qsizetype> out;
        const QList<DerivedObject> &list = objects();
        for (qsizetype i = 0; i < list.size(); ++i)
            out.insert(list.at(i).name, i);
        return out;
    }();
    const auto it = byName.constFind(name);
    return it == byName.constEnd() ? nullptr : &objects().at(*it);
}

QStringList stale(const Database &db)
{
    const auto present = held(db);
    QStringList out;
    for (const DerivedObject &o : objects()) {
        const auto it = present.constFind(o.name);
        if (it == present.constEnd() || it->first != o.type || it->second != o.sql)
            out << o.name;
    }
    return out;
}

void recreate(const Database &db, const QString &name)
{
    const DerivedObject *object = find(name);
    if (!object)
        throw DbError(QStringLiteral("Програмата не създава изглед или тригер %1").arg(name));
    Transaction tx(db);
    // Whatever stands under the name goes, of any kind: SQLite keeps one
    // namespace for tables, views, indexes and triggers.
    const QString type = db.scalar(QStringLiteral("SELECT type FROM sqlite_master WHERE name = ?"), {name}).toString();
    dropUnder(db, name, type);
    db.exec(object->sql);
    // A trigger may read any of the views: those it lost are made again
    // once every view stands, and until then by the refresh that makes the
    // views missing.
    const auto everyViewStands = [&db] {
        for (const DerivedObject &o : objects()) {
            if (o.type == QLatin1String("view")
                && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'view' AND name = ?)"),
                              {o.name})
                        .toBool())
                return false;
        }
        return true;
    };
    if (object->type == QLatin1String("view") && everyViewStands()) {
        for (const DerivedObject &o : objects()) {
            if (o.type == QLatin1String("trigger")
                && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE name = ?)"), {o.name})
                        .toBool())
                db.exec(o.sql);
        }
    }
    tx.commit();
}

QStringList refresh(const Database &db)
{
    const QStringList names = stale(db);
    if (names.isEmpty())
        return names;
    Transaction tx(db);
    for (const QString &name : names) {
        // A view made again takes its triggers with it; they are made
        // again there.
        const QStringList still = stale(db);
        if (still.contains(name))
            recreate(db, name);
    }
    tx.commit();
    return names;
}

} // namespace tolmo::derived
