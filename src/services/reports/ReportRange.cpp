#include "services/reports/ReportRange.h"

#include <QRegularExpression>

namespace tolmo {

ReportRange ReportRange::yearToDate(const QDate &date)
{
    return ReportRange{QDate(date.year(), 1, 1), QDate(date.year(), date.month(), date.daysInMonth())};
}

ReportRange ReportRange::month(const QDate &date)
{
    return ReportRange{QDate(date.year(), date.month(), 1), QDate(date.year(), date.month(), date.daysInMonth())};
}

QDate ReportRange::readDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return QDate();
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

ReportRange ReportRange::fromTexts(const QString &from, const QString &to, QString *error)
{
    const QDate start = readDate(from);
    const QDate end = readDate(to);
    QString problem;
    if (!start.isValid() || !end.isValid())
        problem = QStringLiteral("Въведете датите във вид дд.мм.гггг.");
    else if (end < start)
        problem = QStringLiteral("Началната дата е след крайната.");
    else if (start.year() != end.year())
        problem = QStringLiteral("Периодът трябва да е в рамките на една финансова година.");
    if (error)
        *error = problem;
    return problem.isEmpty() ? ReportRange{start, end} : ReportRange{};
}

QString ReportRange::label() const
{
    const QString start = from.toString(from.year() == to.year() ? QStringLiteral("dd.MM") : QStringLiteral("dd.MM.yyyy"));
    return start + QChar(0x2013) + to.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace tolmo
