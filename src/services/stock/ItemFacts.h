#pragma once

#include "data/Money.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// What invoices, notes and their stock moves read of a catalogue item.
struct ItemFacts {
    bool found = false;
    bool goods = false; // any kind but a service (isGoodsKind)
    QString name;
    QString unit;
    QString stockAccount;   // account_code
    QString incomeAccount;  // empty when none
    QString expenseAccount; // empty when none
    Decimal salePrice;      // without VAT; 0 when none
    Decimal purchasePrice;  // without VAT; 0 when none
    bool remoteService = false; // telecommunications, broadcasting or given electronically
};

// Reads one item; an id of 0 or less reads nothing and is not found.
ItemFacts itemFacts(const Database &db, qint64 itemId);

} // namespace tolmo
