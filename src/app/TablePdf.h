#pragma once

#include <QString>

class QFont;

namespace tolmo::views {

struct Table;

// The one PDF page set-up of the program, shared by table PDFs, printed
// letters and document PDFs: A4, 12 mm margins, 300 dpi, the print font.
// They need Qt Gui, so they live with the front end.

// The font of every PDF: "Golos Text" without localized forms, contextual
// alternates or ligatures, so that the printed text is the text stored.
QFont printFont();

// Lays the HTML out on A4 pages and writes them to `path`. The file is
// written aside and replaces an existing one only when complete; true when
// the PDF is there and not empty.
bool writeHtmlPdf(const QString &html, const QString &title, const QString &path, bool landscape);

// The table as a PDF (see tablePdfHtml and tablePdfLandscape).
bool writePdf(const Table &table, const QString &company, const QString &path);

} // namespace tolmo::views
