#pragma once

#include <QDate>
#include <QString>

namespace tolmo {

// The dates a report covers, both included.
struct ReportRange {
    QDate from;
    QDate to;

    // From 1 January of the date's year to the last day of the date's month
    // (not the date itself): a report "from the start of the year" always
    // ends on a whole month.
    static ReportRange yearToDate(const QDate &date);

    // "01.03–31.03.2026"; the from date keeps its year when the range crosses
    // a year end ("01.12.2025–31.01.2026").
    QString label() const;
};

} // namespace tolmo
