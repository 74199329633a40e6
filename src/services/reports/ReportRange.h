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
    // From the first to the last day of the date's month.
    static ReportRange month(const QDate &date);
    // A range typed as two dates "1.3.2026" or "01.03.2026", within one
    // fiscal year. On a refusal the range is empty and `error` says why.
    static ReportRange fromTexts(const QString &from, const QString &to, QString *error);
    // "1.3.2026" or "01.03.2026" around white space; anything else is no date.
    static QDate readDate(const QString &text);

    // "01.03–31.03.2026"; the from date keeps its year when the range crosses
    // a year end ("01.12.2025–31.01.2026").
    QString label() const;
};

} // namespace tolmo
