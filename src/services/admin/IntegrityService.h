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
    QString repair; // "series", "periods", "pending", "store", "balances", "layers", "indexes" or "objects"; empty: nothing to repair automatically
};

// Tests the open company file for damage and for what its triggers cannot
// prevent, and repairs the seven faults that can be mended without touching
// a posted document: next numbers pointing at used ones, months without an
// accounting period, captured changes that no audit entry took, contents
// of destroyed files left in the attachment store, balances of open items
// and partners that differ from the documents, stock layers that no
// longer agree with the moves, indexes of the program's own that another
// tool dropped, and triggers and views of its own that another tool
// dropped or rewrote (made again, with what they keep worked out afresh).
class IntegrityService {
public:
    explicit IntegrityService(const Database &database);

    // Seventeen checks, always in the same order. Writes nothing.
    QList<IntegrityCheck> run() const;
    // Needs "admin.settings"; one transaction with its audit entry.
    IdResult repair(const QString &key, const QString &user) const;
    bool allOk() const;

    // The attachment store lives in an area above this one; it tells how many
    // contents of live attachments it lacks. Without it the count is 0.
    using MissingContent = std::function<qint64(const Database &)>;
    static void setMissingContent(MissingContent counter);
    // It also tells how many contents of destroyed or erased files it still
    // holds, and removes them (an error text when one stays).
    using LeftContentRemover = std::function<QString(const Database &)>;
    static void setLeftContent(MissingContent counter, LeftContentRemover remover);

private:
    QString numberingProblems() const;

    const Database &db;
};

} // namespace tolmo
