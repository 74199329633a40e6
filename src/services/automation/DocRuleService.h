#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// Rules by document: which account (and VAT rate) a new purchase or sale of
// a partner, or with a text in its basis, takes.
class DocRuleService {
public:
    DocRuleService(const Database &db, QString user);

    // Deleting an id that does not exist succeeds.
    IdResult remove(qint64 id) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
