#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;
}

namespace tolmo::views {

// A trade document laid out as the HTML of its PDF, with the title of the
// PDF (its reference, "Оферта 12"); nothing when no trade document has the
// id. Only reads.
struct TradePdfPage {
    QString title;
    QString html;
};
std::optional<TradePdfPage> tradePdfHtml(const Database &db, const QString &user, qint64 tradeId);

} // namespace tolmo::views
