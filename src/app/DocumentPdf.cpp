#include "DocumentPdf.h"

#include "TablePdf.h"

#include "data/Database.h"
#include "services/company/LogoService.h"
#include "views/documents/DocumentPreview.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QImage>
#include <QMarginsF>
#include <QMutex>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

namespace {

constexpr int printDpi = 300;

// A4 portrait with 18 mm margins at 300 dpi; the logo as the image resource
// the HTML names. Written aside, so that a failed render never replaces a
// file already there.
bool renderPdf(const QString &html, const QString &title, const QImage &logo, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        QPdfWriter writer(&file);
        QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                           QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
        writer.setPageLayout(layout);
        writer.setResolution(printDpi);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Brinmark"));
        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer);
        if (!logo.isNull())
            document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("tolmo-logo")), logo);
        document.setDefaultFont(tolmo::views::printFont());
        document.setHtml(html);
        document.setPageSize(writer.pageLayout().paintRectPixels(printDpi).size());
        document.print(&writer);
    }
    if (file.size() <= 0 || !file.commit())
        return false;
    return QFileInfo(path).size() > 0;
}

// The logo as it is printed: at most 56 pixels high at the print's
// resolution. A PDF embeds the image it is given whole, so a logo of some
// thousand pixels made every PDF a second slower and half a megabyte
// larger; it is scaled once, and again only when the logo changes.
QImage printedLogo(const QByteArray &bytes)
{
    constexpr int printedHeight = 56;
    static QMutex mutex;
    static QByteArray scaledFrom;
    static QImage scaled;
    const QMutexLocker lock(&mutex);
    if (bytes.isEmpty())
        return {};
    if (bytes != scaledFrom) {
        QImage image = QImage::fromData(bytes);
        if (image.height() > printedHeight)
            image = image.scaledToHeight(printedHeight, Qt::SmoothTransformation);
        scaled = image;
        scaledFrom = bytes;
    }
    return scaled;
}

} // namespace

bool writeDocumentPdf(const tolmo::Database &db, const QString &user, qint64 id, const QString &path)
{
    if (path.isEmpty())
        return false;
    // Quietly: a refusal reaches the user through the caller's own message.
    const QVariantMap pv = tolmo::views::documentPreview(db, user, id);
    if (!pv.contains(QStringLiteral("title")))
        return false;
    QImage logo;
    try {
        logo = printedLogo(tolmo::LogoService(db, user).logo().data);
    } catch (const tolmo::DbError &e) {
        qWarning("Cannot read the logo: %s", e.message.toLocal8Bit().constData());
    }
    const int logoHeight = logo.isNull() ? 0 : logo.height();
    return renderPdf(tolmo::views::documentPdfHtml(pv, logoHeight), tolmo::views::documentPdfTitle(pv), logo, path);
}
