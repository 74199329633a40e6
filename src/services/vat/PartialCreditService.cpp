#include "services/vat/PartialCreditService.h"

#include "data/Database.h"

#include <QVariant>

#include <utility>

namespace tolmo {

PartialCreditService::PartialCreditService(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

std::optional<Decimal> PartialCreditService::coefficient(int year) const
{
    const QVariant value = db.scalar(QStringLiteral("SELECT coefficient_micros FROM vat_coefficients WHERE year = ?"),
                                     {year});
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return Decimal{value.toLongLong()};
}

} // namespace tolmo
