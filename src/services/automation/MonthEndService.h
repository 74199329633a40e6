#pragma once

#include "services/common/IdResult.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolmo {
class Database;

// One of the recurring jobs of a month's end, as the owning area's
// data says it stands.
struct MonthEndStep {
    QString key;    // "depreciation", "deferrals", "interest", "recurring" or "revaluation"
    QString title;
    QString detail; // what there is, one line for the user
    QString state;  // "none", "pending", "done" or "blocked"
    qint64 documentId = 0; // the month's depreciation, interest or revaluation document
    QString viewKey;       // where the job is done by hand
};

// The month-end procedures: which of depreciation, deferrals, loan
// interest, monthly templates and revaluation wait for a month, and one run of all of them
// through the areas that own the work. Keeps no table of its own.
class MonthEndService {
public:
    MonthEndService(const Database &db, QString user);

    // Always the five steps, in the order above. DbError passes through.
    QList<MonthEndStep> steps(int year, int month) const;
    // The steps waiting; blocked ones do not count.
    int pending(int year, int month) const;
    // Every pending step through its owner; id = the steps done. A failing
    // step does not stop the next one. Template documents are always drafts.
    IdResult run(int year, int month, bool post, QStringList *lines = nullptr) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
