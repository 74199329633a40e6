#pragma once

#include "data/Money.h"

#include <QString>

#include <optional>

namespace tolmo {
class Database;

// The partial tax credit (ЗДДС, чл. 73): the yearly coefficient by which a
// company deducts only a share of the VAT on purchases that serve both
// taxable and exempt supplies.
class PartialCreditService {
public:
    PartialCreditService(const Database &db, QString user);

    // The coefficient entered for the year, between 0 and 1; none when the
    // year has no row, which is not the same as a coefficient of 0.
    std::optional<Decimal> coefficient(int year) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
