#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

namespace tolmo {

// A table file chosen for an import, as the semicolon-separated text the
// CSV importers read. An XLSX workbook (known by its ZIP signature) gives
// the cells of its first sheet. Any other file is text: UTF-8 (its byte
// order mark dropped) when it is valid UTF-8, else Windows-1251, the code
// page spreadsheet programs on Bulgarian systems save CSV in. A file that
// starts with the UTF-8 byte order mark is UTF-8 or refused, never guessed.
struct TableText {
    QString text;
    QString error; // empty: read
};

// With `stop`, a workbook's reading ends as soon as the flag turns true,
// refused with XlsxReader::stoppedText().
TableText tableText(const QByteArray &bytes, const std::atomic<bool> *stop = nullptr);
// The file at `path` read whole, then as tableText; "Файлът не може да бъде
// прочетен." when it cannot be opened or is no plain file (a pipe would
// hold the reading), and a refusal without reading it when it is larger
// than maxTableFileBytes.
TableText readTable(const QString &path, const std::atomic<bool> *stop = nullptr);
constexpr qint64 maxTableFileBytes = 64 * 1024 * 1024;

} // namespace tolmo
