#include "TablePdf.h"

#include "views/Table.h"
#include "views/TableExport.h"

#include <QFileInfo>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>

namespace tolmo::views {

namespace {

constexpr int printDpi = 300;

} // namespace

QFont printFont()
{
    QFont font(QStringLiteral("Golos Text"));
    // The Bulgarian localized forms of Golos Text would print letters that
    // differ from what the screen and the files show, and ligatures join
    // letters that a PDF reader must find one by one. Qt before 6.7 cannot
    // switch single OpenType features off; without shaping none of them
    // applies, and Latin and Cyrillic need no shaping to be legible.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

bool writeHtmlPdf(const QString &html, const QString &title, const QString &path, bool landscape)
{
    // Written aside: a failed or empty PDF never replaces the file already
    // there, and a writer that could not open its file is no success.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        writer.setResolution(printDpi);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Brinmark"));

        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer);
        document.setDefaultFont(printFont());
        document.setHtml(html);
        document.setPageSize(writer.pageLayout().paintRectPixels(printDpi).size());
        document.print(&writer);
    }
    if (file.size() <= 0 || !file.commit())
        return false;
    return QFileInfo(path).size() > 0;
}

bool writePdf(const Table &table, const QString &company, const QString &path)
{
    return writeHtmlPdf(tablePdfHtml(table, company), table.title, path, tablePdfLandscape(table));
}

} // namespace tolmo::views
