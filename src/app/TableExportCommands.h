#pragma once

#include <QString>

class QUrl;
class TableModel;

// The window's save and print commands for the table a model shows (hidden
// columns removed, amounts converted), with the open company's name. The
// model's invokable suggestedExportUrl, exportTo and printTable hand over to
// these; success and failure are told through the controller's toasts.
namespace tableexport {

// The proposed file in the user's documents folder.
QUrl suggestedExportUrl(const TableModel &model, const QString &format);

// "pdf", "json" and "csv" choose their writers, every other text XLSX
// (compared exactly). A failed write leaves an existing file as it was.
bool exportTo(const TableModel &model, const QUrl &file, const QString &format);

// Writes the PDF into this user's private temporary folder and opens it with
// the desktop's default application.
bool printTable(const TableModel &model);

} // namespace tableexport
