#pragma once

#include "data/Money.h"

#include <QDate>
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
    // The nature of transaction: "11" a sale or purchase, "12" a distance
    // sale to a consumer, "21" goods returned.
    QString nature = QStringLiteral("11");
};

// Whether the company must declare a flow in a month: from the month its
// value since January passes the year's threshold, or all year when the
// previous year's passed it.
struct IntrastatLiability {
    bool thresholdSet = false;
    Money threshold;
    Money sinceJanuary;
    Money lastYear;
    bool liable = false;
    int fromMonth = 0;  // the month of the year from which the company declares
    QDate deadline;     // for the month asked, when liable
};

// The goods of the catalogue that crossed the border from (arrivals) or to
// (dispatches) another member state, from the item lines of the posted
// documents whose VAT deal moves goods between member states: an
// intra-Community acquisition or supply, a distance sale, and the returns
// of those goods on a credit note, which flow the other way. Built on the
// stack for one call.
class IntrastatService {
public:
    explicit IntrastatService(const Database &db);

    QList<IntrastatRow> month(int year, int month, bool arrivals) const;
    // The value of the months from January to the given one.
    Money yearToDate(int year, int month, bool arrivals) const;
    IntrastatLiability liability(int year, int month, bool arrivals) const;
    // The first month of the year the flow is declared for; 0 when it is
    // not, or when the year's threshold is not entered.
    int firstDeclaredMonth(int year, bool arrivals) const;

private:
    const Database &db;
};

} // namespace tolmo
