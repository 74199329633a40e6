#pragma once

#include "data/Money.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// One group of goods of a month as the Intrastat declaration needs it.
struct IntrastatRow {
    QString cnCode; // empty when the item has none
    QString description;
    QString partnerCountry;
    QString originCountry;
    Money value;
    qint64 netMass = 0; // kilograms, six decimals
    Decimal quantity;
    QString unit;
    int lines = 0;
    bool complete = true; // every line had a CN code and a net mass
};

// The goods of the catalogue that came from (arrivals) or went to
// (dispatches) other member states, from the item lines of the posted
// invoices. Built on the stack for one call.
class IntrastatService {
public:
    explicit IntrastatService(const Database &db);

    QList<IntrastatRow> month(int year, int month, bool arrivals) const;
    // The value of the months from January to the given one.
    Money yearToDate(int year, int month, bool arrivals) const;

private:
    const Database &db;
};

} // namespace tolmo
