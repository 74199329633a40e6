#include "TradePdf.h"

#include "AppController.h"
#include "PrivateTemp.h"
#include "TablePdf.h"

#include "data/Database.h"
#include "views/sales/TradePdf.h"

#include <QDir>
#include <QUrl>

bool writeTradePdf(const tolmo::Database &db, const QString &user, qint64 tradeId, const QString &path)
{
    const std::optional<tolmo::views::TradePdfPage> page = tolmo::views::tradePdfHtml(db, user, tradeId);
    if (!page)
        return false;
    return tolmo::views::writeHtmlPdf(page->html, page->title, path, false);
}

bool AppController::openTradePdf(qint64 tradeId)
{
    tolmo::Database *db = database();
    if (!db)
        return false;
    try {
        const std::optional<tolmo::views::TradePdfPage> page = tolmo::views::tradePdfHtml(*db, userName(), tradeId);
        if (!page)
            return false;
        const QString folder = privateTempFolder(QStringLiteral("trade"));
        const QString path = QDir(folder).filePath(page->title + QStringLiteral(".pdf"));
        if (!folder.isEmpty() && tolmo::views::writeHtmlPdf(page->html, page->title, path, false))
            return openOrOffer(path, QStringLiteral("PDF файлът е готов."));
    } catch (const tolmo::DbError &) {
    }
    notifyError(QStringLiteral("PDF файлът не може да бъде подготвен."));
    return false;
}
