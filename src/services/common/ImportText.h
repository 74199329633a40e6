#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Small text rules shared by the importers of delimited files.
namespace tolmo::importtext {

// Whether the text begins with a decimal digit of any script, also one
// outside the basic plane: a data line, as opposed to a heading.
bool startsWithDigit(const QString &text);

// A field trimmed, with its quotation marks dropped.
QString cleanField(const QString &field);

// One record of a delimited file: its row as a spreadsheet numbers rows
// (blank rows counted, line breaks inside quoted cells not) and its fields.
struct DelimitedRecord {
    int line = 0;
    QStringList fields;
};

// The records of a delimited text as spreadsheets write them (RFC 4180): a
// field in double quotes keeps separators, line breaks and doubled quotes
// ("" for ") inside it. A record is split at ";" when it has one outside
// quotes, else at tabs. Fields come trimmed, an unquoted one without stray
// quotation marks; byte-order marks and carriage returns are dropped, and
// blank records left out.
QList<DelimitedRecord> delimitedRecords(const QString &text);

} // namespace tolmo::importtext
