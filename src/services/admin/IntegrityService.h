#pragma once

#include "services/common/IdResult.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace tolmo {
class Database;

// One result of the integrity check.
struct IntegrityCheck {
    QString title;
    bool ok = false;
    QString detail;
    QString repair; // "series", "periods" or "pending"; empty: nothing to repair automatically
};

// Tests the open company file for damage and for what its triggers cannot
// prevent, and repairs the three faults that can be mended without touching
// a posted document: next numbers pointing at used ones, months without an
// accounting period, and captured changes that no audit entry took.
class IntegrityService {
public:
    explicit IntegrityService(const Database &database);

    // Eleven checks, always in the same order. Writes nothing.
    QList<IntegrityCheck> run() const;
    // Needs "admin.settings"; one transaction with its audit entry.
    IdResult repair(const QString &key, const QString &user) const;
    bool allOk() const;

    // The attachment store lives in an area above this one; it tells how many
    // contents of live attachments it lacks. Without it the count is 0.
    using MissingContent = std::function<qint64(const Database &)>;
    static void setMissingContent(MissingContent counter);

private:
    QString numberingProblems() const;

    const Database &db;
};

} // namespace tolmo
