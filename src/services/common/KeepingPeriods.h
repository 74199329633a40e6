#pragma once

#include <QDate>
#include <QString>

namespace tolmo::keeping {

// How long the law keeps a posted document as accounting information.
// ЗСч, чл. 12, ал. 1: payroll sheets 50 years (т. 1); the registers and
// the documents of the books, among them those of tax control, 10 years
// (т. 2). The years count from 1 January of the year after the document's
// (ал. 2), so a document of 2024 is kept until 31.12.2034.
struct Floor {
    int years = 0;
    QString law; // "ЗСч, чл. 12, ал. 1, т. 2"
};

// The floor of a document of that kind ("payroll", "sell", ...).
Floor floorOf(const QString &documentKind);
// The last day the law keeps a posted document of that date and kind.
QDate keptUntil(const QDate &documentDate, const QString &documentKind);

} // namespace tolmo::keeping
