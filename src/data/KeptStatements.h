#pragma once

#include "data/Database.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace tolmo {

// The statements that run for every document posted, kept prepared on the
// connection by their text for as long as it is open: preparing one
// compiles the triggers it may fire, which costs more than running it. A
// run's rows are read before the same text runs again, and never handed on.
const KeptStatement &keptStatement(const Database &db, const QString &sql);

// Run a kept statement and end the run at once, so that no half-read
// statement stays open on the connection.
QVariant keptScalar(const Database &db, const QString &sql, const QVariantList &values = {});
void keptExec(const Database &db, const QString &sql, const QVariantList &values = {});

} // namespace tolmo
