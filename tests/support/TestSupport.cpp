/*
 * Puts company files on disk in a chosen state and reports what state a file is in. A file is
 * built by running numbered migration scripts in order, or left as it is when a child process ends
 * midway. Setup that fails stops the program through qFatal, while an unreadable file only shows
 * in the digest or mode returned.
 */
#include "TestSupport.h"

#include "data/Database.h"
#include "data/StopPoint.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace tolmo::test {

QString migrationScript(int n)
{
    QFile file(Database::migrationResources().at(n - 1));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing migration %d", n);
    return QString::fromUtf8(file.readAll());
}

void buildFileAtVersion(const QString &path, int version)
{
    const QString name = QStringLiteral("build-%1").arg(path);
    {
        Database db(name, path);
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(path);
        if (!conn.open())
            qFatal("cannot open %s", qPrintable(path));
        db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        for (int n = 1; n <= version; ++n) {
            // The script and its version number commit together, so user_version never claims a
            // migration whose statements were rolled back.
            Transaction tx(db);
            db.execScript(migrationScript(n));
            db.exec(QStringLiteral("PRAGMA user_version = %1").arg(n));
            tx.commit();
        }
    }
}

QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

int fileMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

void waitForNextSecond()
{
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (!QTest::qWaitFor([second] { return QDateTime::currentSecsSinceEpoch() != second; }, 2000))
        qFatal("the clock did not move on");
}

bool killedAt(const char *point, const std::function<void()> &work)
{
    const pid_t child = ::fork();
    if (child < 0)
        qFatal("cannot fork");
    if (child == 0) {
        stopProcessAt(point);
        try {
            work();
        } catch (...) {
        }
        // Finished and throwing work both end here with 0, which the parent reads as "not
        // reached". _Exit skips the exit handlers and static destructors inherited from the
        // parent.
        std::_Exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        qFatal("cannot wait for the child");
    return WIFEXITED(status) && WEXITSTATUS(status) == 86;
}

} // namespace tolmo::test
