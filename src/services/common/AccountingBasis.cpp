#include "services/common/AccountingBasis.h"

#include "data/Database.h"

#include <QVariant>

namespace tolmo {

bool mainBookUnderIfrs(const Database &db)
{
    return db.scalar(QStringLiteral("SELECT accounting_basis FROM company ORDER BY rowid LIMIT 1")).toString()
        == QStringLiteral("МСС");
}

} // namespace tolmo
