#pragma once

// The statements a run spent its time in: with BRINMARK_BENCH_QUERIES=N the
// benchmark hooks every connection it opens (the program's SQLite is the
// driver's, so one hook on the library reaches them all) and prints the N
// costliest statements by their SQL, with how often each ran. A slow figure
// is then found in one run instead of by reading every query of its code.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <mutex>

namespace tolmo::bench {

class QueryProfile {
public:
    struct Cost {
        qint64 runs = 0;
        qint64 nanoseconds = 0;
    };

    // Hooks every connection opened after it; a no-op without the variable.
    static void startIfAsked()
    {
        if (shown() <= 0)
            return;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&hook));
    }

    static void printIfAsked(QTextStream &out)
    {
        const int n = shown();
        if (n <= 0)
            return;
        QList<std::pair<QByteArray, Cost>> rows;
        {
            const std::lock_guard lock(mutex());
            for (auto it = costs().cbegin(); it != costs().cend(); ++it)
                rows.append({it.key(), it.value()});
        }
        std::sort(rows.begin(), rows.end(),
                  [](const auto &a, const auto &b) { return a.second.nanoseconds > b.second.nanoseconds; });
        out << QStringLiteral("\nthe %1 costliest statements (ms in all, runs, SQL):\n").arg(n);
        for (qsizetype i = 0; i < rows.size() && i < n; ++i) {
            const QString sql = QString::fromUtf8(rows.at(i).first).simplified();
            out << QStringLiteral("%1 | %2 | %3\n")
                       .arg(rows.at(i).second.nanoseconds / 1e6, 10, 'f', 1)
                       .arg(rows.at(i).second.runs, 7)
                       .arg(sql.size() > 400 ? sql.left(400) + QStringLiteral("…") : sql);
        }
    }

private:
    static int shown() { return qEnvironmentVariableIntValue("BRINMARK_BENCH_QUERIES"); }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QHash<QByteArray, Cost> &costs()
    {
        static QHash<QByteArray, Cost> c;
        return c;
    }
    // The time SQLite reports runs from a statement's first step to its
    // reset, so it holds what the caller did between rows as well.
    static int profiled(unsigned, void *, void *statement, void *elapsed)
    {
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        const std::lock_guard lock(mutex());
        Cost &c = costs()[QByteArray(sql ? sql : "")];
        ++c.runs;
        c.nanoseconds += *static_cast<sqlite3_int64 *>(elapsed);
        return 0;
    }
    static int hook(sqlite3 *db, const char **, const void *)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &profiled, nullptr);
        return SQLITE_OK;
    }
};

} // namespace tolmo::bench
