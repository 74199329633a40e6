// The stick-on labels of the fixed assets, and the window's command that
// saves them where the user chose.
#include "AssetLabelsPdf.h"

#include "AppController.h"
#include "DocumentActions.h"
#include "Guard.h"
#include "TablePdf.h"

#include "data/Database.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/common/Access.h"
#include "services/common/FileWriteFailure.h"
#include "services/company/CompanyService.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {

constexpr int labelDpi = 600;
constexpr int labelsPerPage = 24;

double labelUnits(double mm) { return mm * labelDpi / 25.4; }

QFont labelFont(double points, bool bold = false)
{
    // The print font of every PDF of the program: it carries the Cyrillic
    // letters wherever the program runs, which a system's Helvetica may not.
    QFont font = tolmo::views::printFont();
    font.setPointSizeF(points);
    if (bold)
        font.setWeight(QFont::Bold);
    return font;
}

void labelText(QPainter &painter, const QFont &font, double left, double top, double width, double height,
               const QString &text, bool shorten)
{
    painter.setFont(font);
    const int widthUnits = int(labelUnits(width));
    const QString shown = shorten ? QFontMetrics(font, painter.device()).elidedText(text, Qt::ElideRight, widthUnits)
                                  : text;
    // An unshortened text may run past its box rather than be cut.
    painter.drawText(QRectF(labelUnits(left), labelUnits(top), shorten ? widthUnits : labelUnits(210), labelUnits(height)),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, shown);
}

void drawAssetLabel(QPainter &painter, const QString &company, const tolmo::FixedAsset &asset, int position)
{
    const double labelLeft = (position % 3) * 70.0;
    const double labelTop = (position / 3) * 37.0;
    const double left = labelLeft + 4;
    const double y0 = labelTop + 4.5;
    labelText(painter, labelFont(6.5), left, y0, 62, 3.2, company, true);
    labelText(painter, labelFont(8.5, true), left, y0 + 3.6, 62, 4.4, asset.name, true);
    labelText(painter, labelFont(8), left, y0 + 8.2, 62, 4, QStringLiteral("Инв. № %1").arg(asset.inventoryNo), false);
    const QString number = tolmo::AssetLife::labelNumber(asset.id);
    double x = left + 4;
    const QList<int> elements = tolmo::interleaved2of5(number);
    for (int j = 0; j < elements.size(); ++j) {
        const double width = 0.4 * elements.at(j);
        if (j % 2 == 0)
            painter.fillRect(QRectF(labelUnits(x), labelUnits(y0 + 13), labelUnits(width), labelUnits(11)), Qt::black);
        x += width;
    }
    labelText(painter, labelFont(6.5), left, y0 + 24.4, 62, 3.2, QStringLiteral("    %1").arg(number), true);
}

} // namespace

int writeAssetLabels(const tolmo::Database &db, const QString &user, const QString &path, QString *refusal)
{
    if (refusal)
        refusal->clear();
    if (const QString denied = tolmo::access::denied(db, user, QStringLiteral("fa.view")); !denied.isEmpty()) {
        if (refusal)
            *refusal = denied;
        return 0;
    }
    QList<tolmo::FixedAsset> inUse;
    for (const tolmo::FixedAsset &asset : tolmo::AssetService(db, user).assets()) {
        if (!asset.disposedOn.isValid())
            inUse.append(asset);
    }
    if (inUse.isEmpty())
        return 0;
    const QString company = tolmo::CompanyService(db).info().name;
    // Written aside: a failed PDF never replaces the file already there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Millimeter));
        writer.setResolution(labelDpi);
        writer.setTitle(QStringLiteral("Етикети на дълготрайните активи"));
        writer.setCreator(QStringLiteral("Brinmark"));
        QPainter painter;
        if (!painter.begin(&writer))
            return -1;
        painter.setPen(Qt::black);
        for (int i = 0; i < inUse.size(); ++i) {
            if (i != 0 && i % labelsPerPage == 0)
                writer.newPage();
            drawAssetLabel(painter, company, inUse.at(i), i % labelsPerPage);
        }
        painter.end();
    }
    if (file.size() <= 0 || !file.commit())
        return -1;
    return int(inUse.size());
}

bool DocumentActions::assetLabels(const QUrl &file)
{
    AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return false;
    return guarded(*app, false, [&] {
        const QString path = tolmo::chosenFilePath(file);
        QString refusal;
        const int count = writeAssetLabels(*db, app->userName(), path, &refusal);
        if (!refusal.isEmpty()) {
            app->notifyError(refusal);
            return false;
        }
        if (count == 0) {
            app->notifyError(QStringLiteral("Няма активи в употреба, за които да се отпечатат етикети."));
            return false;
        }
        if (count < 0) {
            app->notifyError(QStringLiteral("Файлът „%1“ не може да бъде записан.").arg(QDir::toNativeSeparators(path)));
            return false;
        }
        app->notify(QStringLiteral("Записани са етикети за %1 актива: %2").arg(count).arg(QDir::toNativeSeparators(path)));
        return true;
    });
}

QUrl DocumentActions::suggestedAssetLabelsUrl() const
{
    return QUrl::fromLocalFile(QDir(tolmo::userFilesFolder())
                                   .filePath(QStringLiteral("Етикети на активите %1.pdf")
                                                 .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")))));
}
