#pragma once

#include <QString>

namespace tolmo::views {

struct Context;

// Runs an action key that a row, a toolbar button or a ribbon command
// carries ("post:42", "delete:rule:5", "trade:status:17:closed") against the
// service of its verb, built from the context's database and user. `ok` is
// set to false first and to true only when the action succeeded. The answer
// is the verb's sentence on success, else the service's own error text
// unchanged, else one of these: "Непознато действие.", "Записът не може да
// бъде изтрит.". The dispatcher checks no rights: every service checks its
// own. It never throws: a data-layer failure comes back as its message.
QString runAction(const Context &ctx, const QString &key, bool *ok);

// The verb that a key reaches, exactly as the dispatcher tries them ("post:",
// "close", "reopen", "year:"); empty when no verb matches.
QString actionVerb(const QString &key);

} // namespace tolmo::views
