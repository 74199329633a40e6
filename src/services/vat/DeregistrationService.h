#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tolmo {
class Database;

// What the company holds on the last day of its VAT registration and is
// taxed on as if it supplied it (ЗДДС, чл. 111): of the stock bought with a
// tax credit its book value, at the rate of its purchase; fixed assets at
// their carrying amount.
struct DeregistrationItem {
    QString account;
    QString name;
    Money base;
    Decimal rate{20000000}; // per cent
};

struct Deregistration {
    QDate lastDay;                 // invalid: the registration has not ended
    QList<DeregistrationItem> items;
    Money base;
    Money tax;                     // each item's base at its rate
    qint64 protocolId = 0;         // the protocol issued; 0 = not yet
};

// The protocol of the tax on the goods and assets held when the VAT
// registration ends, in the sales ledger of that last month. Built on the
// stack for one call.
class DeregistrationService {
public:
    DeregistrationService(const Database &db, QString user);

    Deregistration list() const;
    // Issues the protocol dated on the last day of the registration, on
    // the base given (the listed one when none, shared among the rates as
    // the listed one is), the tax booked to the expense account against
    // 4532.
    IdResult issue(const QString &expenseAccount, std::optional<Money> base, bool post) const;
    // What the closing of the month still needs: the protocol of its last
    // day of registration not issued; empty otherwise.
    QString openWork(int year, int month) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
