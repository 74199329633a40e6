#pragma once

#include "services/common/IdResult.h"

#include <QString>

namespace tolmo {
class Database;

// SAF-T, the standard audit file for the tax agency: its settings and the
// mapping of the company's data to the agency's nomenclatures.
class SaftService {
public:
    SaftService(const Database &db, QString user, QString softwareName, QString softwareVersion);

    // True once someone confirmed that the accounts map to the agency's
    // nomenclature as they should.
    bool accountsReviewed() const;
    IdResult setAccountsReviewed(bool reviewed) const;

private:
    const Database &db;
    QString user;
    QString softwareName;
    QString softwareVersion;
};

} // namespace tolmo
