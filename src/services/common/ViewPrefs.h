#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QStringList>

namespace tolmo {
class Database;

// The column titles each user has hidden in each screen (table
// view_columns). Kept per view key without its argument, so every account's
// ledger card shares one choice. Built on the stack for one call.
class ViewPrefs {
public:
    ViewPrefs(const Database &db, QString user);

    // The hidden titles of the view; empty when none are stored or the file
    // cannot be read (then every column shows).
    QStringList hidden(const QString &view) const;
    // Stores the titles (simplified, empty and repeated ones dropped, order
    // kept); none left deletes the user's row of the view. A personal
    // preference: no right, no audit entry.
    IdResult setHidden(const QString &view, const QStringList &titles) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
