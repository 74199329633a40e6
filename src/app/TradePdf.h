#pragma once

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;
}

// A trade document (quote, pro forma, order) as a PDF for the partner: true
// when the document exists and the file was written.
bool writeTradePdf(const tolmo::Database &db, const QString &user, qint64 tradeId, const QString &path);
