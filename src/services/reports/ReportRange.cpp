#include "services/reports/ReportRange.h"

namespace tolmo {

ReportRange ReportRange::yearToDate(const QDate &date)
{
    return ReportRange{QDate(date.year(), 1, 1), QDate(date.year(), date.month(), date.daysInMonth())};
}

QString ReportRange::label() const
{
    const QString start = from.toString(from.year() == to.year() ? QStringLiteral("dd.MM") : QStringLiteral("dd.MM.yyyy"));
    return start + QChar(0x2013) + to.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace tolmo
