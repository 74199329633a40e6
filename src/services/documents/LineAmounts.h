#pragma once

#include "data/Money.h"

#include <QList>
#include <QString>

namespace tolmo {

struct DocLine;

// The item lines of one VAT deal and one rate. Its VAT is computed once on
// the summed base.
struct VatGroup {
    QString dealCode; // compared exactly; empty is a code of its own
    Decimal rate;
    Money base;       // in euro
    Money vat;
    Money fxBase;     // in the document's currency; 0 without one
    Money fxVat;
};

struct LineTotals {
    Money base;
    Money vat;
    Money fxBase;
    Money fxVat;
    QList<VatGroup> groups; // in the order of their first lines
    QString error;          // "Ред %1: ..." for the first faulty line
};

// The base of one line in the currency of its price: quantity × price less
// the discount, rounded to cents once at the end. Returns 0 and sets *ok to
// false when the value does not fit; never throws.
Money lineBase(const Decimal &quantity, const Decimal &price, const Decimal &discount, bool *ok = nullptr);

// Validates the lines, writes base, vat, fxBase and fxVat of each in place
// and returns the totals. fxRate is the document's rate (units of the
// currency per euro); below one millionth the document is in euro.
LineTotals computeLines(QList<DocLine> &lines, const Decimal &fxRate);

} // namespace tolmo
