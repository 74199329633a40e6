#include "services/company/CopyChecks.h"

#include "data/AuditCapture.h"
#include "data/CompanyFiles.h"
#include "data/Database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QCryptographicHash>
#include <QSqlQuery>

#include <atomic>

namespace tolmo::copycheck {

namespace {

std::atomic<int> copyCheckConnections{0};

// Which of those contents the store holds; none where it cannot be read.
// The contents of the list that the store holds whole: a row under the key
// whose bytes hash to that key and are as long as it says. A row whose bytes
// are other than its key says goes to `damaged`: a store edited elsewhere
// could otherwise serve anything under a sound file's name.
QStringList contentsHeld(const QString &storePath, const QStringList &contents, QStringList *damaged = nullptr)
{
    QStringList held;
    // A store that is not the program's holds nothing it may serve.
    if (!files::storeFileProblem(storePath).isEmpty())
        return held;
    const QString name = QStringLiteral("tolmo-store-check-%1").arg(copyCheckConnections.fetch_add(1));
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(storePath);
        conn.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (conn.open()) {
            QSqlQuery query(conn);
            query.exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
            query.setForwardOnly(true);
            if (query.prepare(QStringLiteral("SELECT size, data FROM blobs WHERE sha256 = ?"))) {
                for (const QString &sha : contents) {
                    query.bindValue(0, sha);
                    if (query.exec() && query.next()) {
                        const QByteArray data = query.value(1).toByteArray();
                        const bool whole = !query.value(1).isNull() && query.value(0).toLongLong() == data.size()
                                           && QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256)
                                                                      .toHex())
                                                  == sha;
                        if (whole)
                            held << sha;
                        else if (damaged)
                            *damaged << sha;
                    }
                    query.finish();
                }
            }
        }
        conn.close();
    }
    QSqlDatabase::removeDatabase(name);
    return held;
}

} // namespace

QString schemaProblem(const Database &copy)
{
    // The capture triggers follow the columns of the audited tables; an
    // older backup brought up to date gets them as a new file would.
    audit::ensureCapture(copy);
    return files::schemaProblem(copy, true);
}

QString identityProblem(const Database &open, const Database &copy)
{
    return identityProblem(companyIdentity(open), companyIdentity(copy), QStringLiteral("отворената фирма"));
}

QString identityProblem(const CompanyIdentity &mine, const CompanyIdentity &theirs, const QString &mineWords)
{
    if (files::sameCompany(mine, theirs))
        return {};
    if (!mine.eik.isEmpty() && !theirs.eik.isEmpty())
        return QStringLiteral("архивът е на друга фирма (ЕИК %1, а %2 е с ЕИК %3)").arg(theirs.eik, mineWords, mine.eik);
    return QStringLiteral("архивът е на друга фирма (%1)").arg(theirs.name.isEmpty() ? theirs.eik : theirs.name);
}

bool sameCompany(const Database &open, const Database &copy)
{
    return identityProblem(open, copy).isEmpty();
}

QString storeProblem(const QString &storePath)
{
    // The schema first, with the store's own untrusted: SQLite's check
    // below would run a CHECK of somebody's on every row.
    if (const QString foreign = files::storeFileProblem(storePath); !foreign.isEmpty())
        return QStringLiteral("хранилището на прикачените файлове не е на програмата (%1)").arg(foreign);
    const QString name = QStringLiteral("tolmo-store-check-%1").arg(copyCheckConnections.fetch_add(1));
    QString problem;
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(storePath);
        conn.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!conn.open()) {
            problem = QStringLiteral("прикачените файлове не се четат (%1)").arg(driverMessage(conn.lastError()));
        } else {
            QSqlQuery q(conn);
            q.exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
            if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next())
                problem = QStringLiteral("прикачените файлове не се четат (%1)").arg(driverMessage(q.lastError()));
            else if (q.value(0).toString() != QLatin1String("ok"))
                problem = QStringLiteral("прикачените файлове са повредени (%1)").arg(q.value(0).toString());
            else if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'blobs'"))
                     || !q.next() || q.value(0).toInt() != 1)
                problem = QStringLiteral("хранилището на прикачените файлове не е на програмата (липсва таблица blobs)");
        }
        conn.close();
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

QString storeContentProblem(const Database &copy, const QString &storePath, const QString &heldNow)
{
    QStringList missing;
    {
        QSqlQuery contents = copy.exec(
            QStringLiteral("SELECT DISTINCT sha256 FROM attachments WHERE destroyed_at IS NULL ORDER BY sha256"));
        while (contents.next())
            missing << contents.value(0).toString();
    }
    QStringList damaged;
    if (!missing.isEmpty() && !storePath.isEmpty()) {
        const QStringList held = contentsHeld(storePath, missing, &damaged);
        missing.removeIf([&](const QString &sha) { return held.contains(sha); });
    }
    if (!damaged.isEmpty())
        return damaged.size() == 1 ? QStringLiteral("1 прикачен файл на фирмата в него е повреден")
                                   : QStringLiteral("%1 прикачени файла на фирмата в него са повредени").arg(damaged.size());
    if (!missing.isEmpty() && !heldNow.isEmpty())
        missing = contentsHeld(heldNow, missing);
    if (missing.isEmpty())
        return {};
    return missing.size() == 1 ? QStringLiteral("1 прикачен файл на фирмата липсва в него")
                               : QStringLiteral("%1 прикачени файла на фирмата липсват в него").arg(missing.size());
}

} // namespace tolmo::copycheck
