#pragma once

#include "services/common/IdResult.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolmo {
class Database;

// One planned task of the company: what runs by itself and when.
struct Task {
    QString key;
    bool enabled = false;
    QString every = QStringLiteral("daily"); // "daily", "weekly" or "monthly"
    int day = 1;                             // weekly 1..7 (Monday 1), monthly 1..28
    int hour = 9;
    QDateTime lastRun; // invalid when never run
    bool lastOk = true;
    QString lastMessage;

    static QString title(const QString &key);
    // The schedule in words ("всеки ден в 9 ч.").
    QString when() const;
    // The latest scheduled moment at or before `now`.
    QDateTime slot(const QDateTime &now) const;
};

// The planned tasks of the company and the two jobs that live in the backend.
class TaskService {
public:
    TaskService(const Database &db, QString user);

    // "rates" first, "statements" second, the rest after. DbError passes through.
    QList<Task> tasks() const;
    std::optional<Task> task(const QString &key) const;
    // Stores the schedule and the switch of an existing task (admin.settings).
    IdResult save(const Task &task) const;
    // The enabled tasks never run or last run before their latest slot.
    QList<Task> due(const QDateTime &now) const;
    // Records a run; never fails toward the caller.
    void markRun(const QString &key, const QDateTime &at, bool ok, const QString &message) const;

    QString statementFolder() const;
    // An empty folder switches the statement task off (admin.settings).
    IdResult setStatementFolder(const QString &folder) const;
    // The statement files of the folder; id = files imported, one line in
    // `lines` per file left unmatched, unread or not moved. A user without
    // "bank.enter" is refused before any file is touched. Each file is first
    // claimed into a working subfolder, so that a file whose move fails
    // after the import stays out of every later run.
    IdResult importStatements(QStringList *lines = nullptr) const;
    // The month-end drafts of the month before `date`.
    IdResult runMonthly(const QDate &date, QString *message = nullptr) const;

    // Files still being written are left for a later run until they have
    // not changed for this long.
    static constexpr qint64 settleMs = 3000;
    static const QString importedFolder;   // "Импортирани"
    static const QString unsettledFolder;  // "Неразчетени"
    static const QString workingFolder;    // "В обработка"

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
