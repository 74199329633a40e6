#pragma once

#include "views/Table.h"

#include <QList>
#include <QPair>
#include <QString>

namespace tolmo::views {

// The router of the help screens: the builder for the sub-key of a "help"
// view key ("g", "k", "n", "a", "l"), or an empty one for any other.
Builder helpBuilder(const QString &sub);

// The guide: the topics of the tab named by the key's argument first, then
// the rest, filtered by the search text.
Table guide(const Context &ctx);
Table shortcutsView(const Context &ctx);
Table legalBasisView(const Context &ctx);
// Reads the company file: the company, the legal parameters, the schema.
Table aboutView(const Context &ctx);
Table licensesView(const Context &ctx);

// A two-column table of fixed texts. The first cell is "mono bold" when
// `mono`, "muted" (beside a "bold" second cell) when `muted`, else "bold"
// beside a "muted" second cell.
Table pairTable(const QString &title, const QString &subtitle, const QString &firstTitle, int firstWidth,
                const QString &secondTitle, const QList<QPair<QString, QString>> &pairs, bool mono, bool muted);

// A shortcut written portably ("Ctrl+K") in the notation of the platform's
// menus: the same text everywhere but on macOS, where the modifiers are
// its symbols ("⌘K").
QString nativeShortcut(const QString &portable);

} // namespace tolmo::views
