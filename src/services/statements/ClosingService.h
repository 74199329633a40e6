#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tolmo {
class Database;

// One row of the period-closing checklist.
struct ChecklistItem {
    QString title;  // the condition that should hold
    int state = 0;  // 0 done, 1 needs attention, 2 information
    QString detail;
    QString button; // empty when the row has none
    QString action;
    // The row checks the month's own work (its drafts, payroll,
    // depreciation, VAT ledgers, cash days); the others check what stands
    // on the month's last day, so a later month's row covers them.
    bool ofMonth = false;
};

// An account whose opening of a year no longer equals its closing balance
// of the year before; balances are debit positive.
struct StaleOpening {
    QString account; // "121–123" for the result accounts, compared together
    Money closing;   // at the end of the year before
    Money opening;   // as the year's openings hold it
};

struct ClosingChecklist {
    int year = 0;
    int month = 0;
    bool closed = false;
    bool ready = false; // not closed, no earlier open month and no draft in it
    QList<ChecklistItem> items;
};

// The year end: the closing of the income and expense accounts into the
// result, the carry-forward of the balances into next year's openings and
// the checklist before a month is locked. Built for one call.
class ClosingService {
public:
    ClosingService(const Database &db, QString user);

    // The year whose openings were written before its predecessor was
    // closed; 0 when there is none.
    int provisionalYear() const;
    // A posted, not reversed closing document is dated in the year.
    bool yearClosed(int year) const;
    // The closing document of a year closed with nothing posted to classes
    // 6 and 7 since, so that a second closing would have nothing to close;
    // 0 otherwise.
    qint64 completedClosing(int year) const;
    // Posts the closing document of the year; once the year is closed, a
    // further call closes only what was posted to classes 6 and 7 since.
    IdResult closeYear(int year) const;
    // Replaces next year's openings with this year's closing balances; the
    // count of rows written.
    IdResult carryForward(int year, bool provisional) const;

    // The accounts whose openings of the year differ from the closing
    // balances of the year before, by account code; a partner account
    // differs as well when a partner's part does. Provisional openings are
    // held against the year before as it stands, its result so far on the
    // result accounts. Empty while the year before is not closed and the
    // openings are not provisional, or when none are kept.
    QList<StaleOpening> staleOpenings(int year) const;

    ClosingChecklist checklist(int year, int month) const;
    // With ownWorkOnly, the rows of the month's own work alone (ofMonth)
    // and the last row: what the year's question asks of each month,
    // without reading again what stands at each month's end.
    ClosingChecklist checklist(int year, int month, bool ownWorkOnly) const;

    // The open months, from the earliest, before the month of the
    // company's first document: the months before its books begin.
    QList<QDate> emptyMonthsBeforeFirstDocument() const;
    // Closes those months in one step, each as its own closing would (no
    // earlier month open, no draft), or none; the count closed as the id.
    IdResult closeEmptyMonths() const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
