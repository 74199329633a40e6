#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace tolmo {
class Database;

// The income statement of the year before the program's first year, for a
// company whose earlier years were kept elsewhere: its lines as the filed
// statement shows them, by line code, entered once. The statements read them
// as the comparative column of that first year.
class PriorIncome {
public:
    PriorIncome(const Database &db, QString user);

    // The year the program may hold them for: the one before its first year
    // of posted documents or openings; 0 while it has neither.
    int year() const;
    // The lines of the income statement that are entered (no totals, and
    // no line the form sums from others), in the form's order: code and
    // the label the form shows, a deep line after the one it belongs to.
    // Lines only the international standards have are left out for a
    // company on the national ones.
    QList<QPair<QString, QString>> entryLines() const;
    // The lines stored for the year; empty when none.
    QHash<QString, Money> lines(int year) const;
    // Replaces the lines of the year; only for the year before the first
    // year, and only codes of lines of the income statement that are no
    // totals. The year.
    IdResult save(int year, const QHash<QString, Money> &lines) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
