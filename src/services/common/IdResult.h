#pragma once

#include <QString>
#include <QtGlobal>

namespace tolmo {

// What every changing service call answers: the new or affected row's id (a
// count for bulk operations) and, on failure, one sentence for the user. An
// empty error means success.
struct IdResult {
    qint64 id = 0;
    QString error;

    bool ok() const { return error.isEmpty(); }
    static IdResult success(qint64 id = 0) { return IdResult{id, QString()}; }
    static IdResult failure(const QString &message) { return IdResult{0, message}; }
};

} // namespace tolmo
