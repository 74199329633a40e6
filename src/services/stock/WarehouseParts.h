#pragma once

#include "data/Document.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tolmo {
class Database;

namespace warehouseparts {

// Saves the one-line internal document of a stock operation, posted when
// asked, with the rights of stock posting.
IdResult saveStockDocument(const Database &db, const QString &user, const QString &type, const QDate &date,
                           const QString &partnerLabel, const QString &basis, const QList<EntryLine> &lines, bool post);

} // namespace warehouseparts

} // namespace tolmo
