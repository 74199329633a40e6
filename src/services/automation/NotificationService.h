#pragma once

#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tolmo {
class Database;

// One thing waiting for the user on a day.
struct Notice {
    QString kind;  // "reminder", "drafts", "period", "budget", ...
    QString title;
    QString text;
    QDate date;    // invalid when the notice is about no particular day
    QString level; // "danger", "warn" or "info"
    QString page;  // view key of the page that deals with it
    qint64 id = 0; // the reminder's id for kind "reminder"
};

// A note of the company's own with its due day.
struct Reminder {
    qint64 id = 0;
    QDate dueOn;
    QString text;
    bool done = false;
    QString createdBy;
};

// What is waiting for the user, gathered afresh at each call, and the
// company's reminders.
class NotificationService {
public:
    NotificationService(const Database &db, QString user);

    // The notices of the day, reminders looked at `horizonDays` ahead; the
    // most urgent first. A failed statement throws DbError.
    QList<Notice> notices(const QDate &date, int horizonDays) const;
    // The notices of the day (horizon 10) that are not mere information.
    int count(const QDate &date) const;

    // Open ones first, then by due day and id. Throws DbError.
    QList<Reminder> reminders(bool includeDone) const;

    // A personal note list: these three need somebody signed in but no
    // right, and are not audited.
    IdResult addReminder(const QDate &dueOn, const QString &text) const;
    IdResult setDone(qint64 id, bool done) const;
    IdResult removeReminder(qint64 id) const;

private:
    static QString noSuchReminder();
    QString noteRefusal() const;

    const Database &db;
    QString user;
};

} // namespace tolmo
