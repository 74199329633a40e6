#pragma once

#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tolmo {
class Database;

// One accounting month as listed.
struct Period {
    int year = 0;
    int month = 0;
    bool closed = false;
    QString closedBy;
};

// "MM.yyyy": how a month is named in messages and audit texts.
QString periodLabel(int year, int month);

// The accounting months of the company. Nothing dated in a closed month can
// be written; the database enforces it itself, this service asks first and
// closes forward and reopens backward under the right "fs.close".
class PeriodService {
public:
    PeriodService(const Database &db, QString user);

    bool isClosed(const QDate &date) const;
    // Creates the missing months of the year, open; existing ones keep their state.
    void ensureYear(int year) const;
    QList<Period> periods(int year) const;
    // The month as listed, if the company has it.
    std::optional<Period> find(int year, int month) const;
    // The earliest open month of all years; when every month is closed the
    // latest one; without any months the month of the given date.
    Period currentPeriod(const QDate &today) const;
    IdResult close(int year, int month) const;
    IdResult reopen(int year, int month) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
