#pragma once

#include "services/IdResult.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// Documents kept as templates, and the recurring ones that make their
// drafts month by month.
class TemplateService {
public:
    TemplateService(const Database &db, QString user);

    // Deletes the template; the document it copies stays.
    IdResult remove(qint64 id) const;
    // Makes the drafts of the recurring templates due in the month and
    // returns their ids; the templates that failed are named in `error`.
    QList<qint64> runRecurring(int year, int month, QString *error) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
