#include "services/common/CsvField.h"

#include <QRegularExpression>

namespace tolmo {

namespace {

bool csvReadsAsFormula(const QString &text)
{
    // A tab or a carriage return in front is dropped by some spreadsheets
    // before they look at what follows.
    static const QString starts = QStringLiteral("=+-@\t\r");
    if (text.size() < 2 || !starts.contains(text.front()))
        return false;
    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-][0-9][0-9 .,]*%?")));
    return !number.match(text).hasMatch();
}

} // namespace

QString csvField(QString text)
{
    // The apostrophe inside the quotes is what spreadsheets read as "text
    // follows"; LibreOffice shows it and evaluates nothing.
    const bool formula = csvReadsAsFormula(text);
    if (formula)
        text.prepend(QLatin1Char('\''));
    // A bare CR ends a record for RFC 4180 readers as much as LF does, so it
    // is quoted too.
    const bool quote = formula || text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote)
        return text;
    text.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace tolmo
