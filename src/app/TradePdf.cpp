#include "TradePdf.h"

#include "TablePdf.h"

#include "views/TradePdf.h"

bool writeTradePdf(const tolmo::Database &db, const QString &user, qint64 tradeId, const QString &path)
{
    const std::optional<tolmo::views::TradePdfPage> page = tolmo::views::tradePdfHtml(db, user, tradeId);
    if (!page)
        return false;
    return tolmo::views::writeHtmlPdf(page->html, page->title, path, false);
}
