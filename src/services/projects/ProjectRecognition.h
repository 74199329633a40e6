#pragma once

#include "services/common/IdResult.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// Revenue by stage of completion: an internal memorial order for the revenue
// still to recognise on a contract at `date` (or to take back, when more was
// booked than the stage of completion earns). It is a closing entry: it
// needs the right "fs.close", and it makes a document of its own, which the
// reports area below the documents cannot, so it has an area of its own
// above both. Answers the new document's id, or the refusal.
IdResult recogniseProjectRevenue(const Database &db, const QString &user, qint64 projectId, const QDate &date,
                                 const QString &receivableAccount, const QString &revenueAccount, bool post);

} // namespace tolmo
