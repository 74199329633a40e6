#include "TableExportCommands.h"

#include "AppController.h"
#include "PrivateTemp.h"
#include "TableModel.h"
#include "TablePdf.h"

#include "data/Database.h"
#include "services/common/FileWriteFailure.h"
#include "views/reports/LedgerReportViews.h"
#include "views/TableExport.h"

#include <QDir>
#include <QSaveFile>
#include <QUrl>

#include <exception>

namespace tableexport {

namespace {

QString companyName()
{
    AppController *app = AppController::instance();
    return app ? app->companyName() : QString();
}

void tell(const QString &text, bool error)
{
    AppController *app = AppController::instance();
    if (!app)
        return;
    if (error)
        app->notifyError(text);
    else
        app->notify(text);
}

bool writeFile(const tolmo::views::Table &table, const QString &path, const QString &format)
{
    if (format == QLatin1String("pdf"))
        return tolmo::views::writePdf(table, companyName(), path);
    const QByteArray bytes = format == QLatin1String("json") ? tolmo::views::toJson(table, companyName())
        : format == QLatin1String("csv")                     ? tolmo::views::toCsv(table, companyName())
                                                             : tolmo::views::toXlsx(table, companyName());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The register and the general ledger draw a capped screen; their CSV is
// written line by line from the ledger, so the file holds every line.
bool streamLedgerCsv(const TableModel &model, const QString &path)
{
    const std::optional<tolmo::views::Context> ctx = model.context();
    if (!ctx)
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && tolmo::views::writeLedgerCsv(*ctx, model.view(), file, companyName())
           && file.commit();
}

// Every other file is written from the export table, which for those two
// screens is built again with every line. A failed read or write keeps no
// file: the save file is never committed.
bool writeExport(const TableModel &model, const QString &path, const QString &format)
{
    try {
        if (format == QLatin1String("csv") && model.streamsCsv())
            return streamLedgerCsv(model, path);
        return writeFile(model.exportTable(), path, format);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

QUrl suggestedExportUrl(const TableModel &model, const QString &format)
{
    const QDir documents(tolmo::userFilesFolder());
    return QUrl::fromLocalFile(documents.filePath(tolmo::views::exportFileName(model.table(), format)));
}

bool exportTo(const TableModel &model, const QUrl &file, const QString &format)
{
    const QString path = tolmo::chosenFilePath(file);
    if (!model.available()) {
        tell(QStringLiteral("Файлът не може да бъде записан."), true);
        return false;
    }
    if (path.isEmpty() || !writeExport(model, path, format)) {
        tell(tolmo::fileWriteFailure(path), true);
        return false;
    }
    tell(QStringLiteral("Справката е записана: ") + QDir::toNativeSeparators(path), false);
    return true;
}

bool printTable(const TableModel &model)
{
    // A private folder: in the shared temporary folder another user could
    // read the report or plant a link under its predictable name.
    const QString folder = model.available() ? privateTempFolder(QStringLiteral("print")) : QString();
    const QString path = folder.isEmpty()
        ? QString()
        : QDir(folder).filePath(tolmo::views::exportFileName(model.table(), QStringLiteral("pdf")));
    bool written = false;
    if (!path.isEmpty()) {
        try {
            written = tolmo::views::writePdf(model.exportTable(), companyName(), path);
        } catch (const std::exception &) {
            written = false;
        }
    }
    AppController *app = AppController::instance();
    if (!written || !app) {
        tell(QStringLiteral("Справката не може да бъде подготвена за печат."), true);
        return false;
    }
    if (!app->openOrOffer(path, QStringLiteral("Справката е готова за печат.")))
        return false;
    tell(QStringLiteral("Справката е отворена за печат."), false);
    return true;
}

} // namespace tableexport
