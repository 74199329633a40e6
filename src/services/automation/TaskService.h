#pragma once

#include "services/common/IdResult.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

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
    // The latest scheduled moment at or before `now`.
    QDateTime slot(const QDateTime &now) const;
};

// The planned tasks of the company and the two jobs that live in the backend.
class TaskService {
public:
    TaskService(const Database &db, QString user);

    // "rates" first, "statements" second, the rest after. DbError passes through.
    QList<Task> tasks() const;
    // The enabled tasks never run or last run before their latest slot.
    QList<Task> due(const QDateTime &now) const;
    // Records a run; never fails toward the caller.
    void markRun(const QString &key, const QDateTime &at, bool ok, const QString &message) const;

    QString statementFolder() const;
    // The statement files of the folder; id = files imported, one line in
    // `lines` per file left unmatched or unread.
    IdResult importStatements(QStringList *lines = nullptr) const;
    // The month-end drafts of the month before `date`.
    IdResult runMonthly(const QDate &date, QString *message = nullptr) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
