#include "services/common/ImportText.h"

namespace tolmo::importtext {

bool startsWithDigit(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return QChar::isDigit(QChar::surrogateToUcs4(first, text.at(1)));
    return first.isDigit();
}

QString cleanField(const QString &field)
{
    QString out = field.trimmed();
    out.remove(QLatin1Char('"'));
    return out;
}

QList<DelimitedRecord> delimitedRecords(const QString &source)
{
    QString text = source;
    text.remove(QChar(0xFEFF));
    text.remove(QLatin1Char('\r'));
    QList<DelimitedRecord> records;
    const qsizetype size = text.size();
    qsizetype at = 0;
    // Rows as a spreadsheet numbers them: a line break inside a quoted
    // cell starts no row of its own, a blank row counts.
    int row = 0;
    while (at < size) {
        // The record runs to the first line feed outside quotes.
        const qsizetype start = at;
        const int startLine = ++row;
        bool quoted = false;
        bool semicolon = false;
        for (; at < size; ++at) {
            const QChar c = text.at(at);
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
            } else if (c == QLatin1Char('\n')) {
                if (!quoted)
                    break;
            } else if (!quoted && c == QLatin1Char(';')) {
                semicolon = true;
            }
        }
        const QStringView record = QStringView(text).mid(start, at - start);
        ++at;
        const QChar separator = semicolon ? QLatin1Char(';') : QLatin1Char('\t');
        QStringList fields;
        QString field;
        bool inQuotes = false;
        bool wasQuoted = false;
        const auto endField = [&] {
            fields.append(field.trimmed());
            field.clear();
            wasQuoted = false;
        };
        for (qsizetype i = 0; i < record.size(); ++i) {
            const QChar c = record.at(i);
            if (inQuotes) {
                if (c != QLatin1Char('"'))
                    field.append(c);
                else if (i + 1 < record.size() && record.at(i + 1) == QLatin1Char('"'))
                    field.append(record.at(++i));
                else
                    inQuotes = false;
            } else if (c == separator) {
                endField();
            } else if (c == QLatin1Char('"')) {
                // Only a quote that opens the field quotes it; a stray one
                // inside an unquoted field is dropped.
                if (!wasQuoted && field.trimmed().isEmpty()) {
                    field.clear();
                    inQuotes = true;
                    wasQuoted = true;
                }
            } else {
                field.append(c);
            }
        }
        endField();
        bool blank = true;
        for (const QString &f : std::as_const(fields))
            blank = blank && f.isEmpty();
        if (!blank)
            records.append(DelimitedRecord{startLine, fields});
    }
    return records;
}

} // namespace tolmo::importtext
