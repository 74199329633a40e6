// The files the document actions write for other areas: declarations and
// agency files, the annual package, exchange and BI exports, and the bank's
// files.
#include "DocumentActions.h"

#include "AppController.h"
#include "data/Database.h"
#include "services/admin/GdprService.h"
#include "services/exchange/ExchangeService.h"
#include "services/payroll/DeclarationService.h"
#include "TablePdf.h"
#include "views/statements/StatementViews.h"
#include "services/common/CountText.h"

#include <QDir>

bool DocumentActions::exportDeclaration(const QString &what, const QUrl &folder)
{
    AppController *app = AppController::instance();
    if (what.startsWith(QLatin1String("saft:")))
        return exportSaftFile(what.mid(5), folder);
    if (what.startsWith(QLatin1String("subject:")) && app && app->database()) {
        QString path;
        const tolmo::IdResult r = tolmo::GdprService(*app->database(), app->userName())
                                      .exportSubjectData(what.mid(8), folder.toLocalFile(), &path);
        if (r.ok())
            app->notify(QStringLiteral("Личните данни са записани: %1").arg(QDir::toNativeSeparators(path)));
        else
            app->notifyError(r.error);
        return r.ok();
    }
    // The annual package ("gfo:2025") and the statistical report
    // ("nsi:2025") go into a folder of their own inside the chosen one.
    if ((what.startsWith(QLatin1String("gfo:")) || what.startsWith(QLatin1String("nsi:"))) && app && app->database()) {
        const bool package = what.startsWith(QLatin1String("gfo:"));
        const int year = what.mid(4).toInt();
        const QString folderName = package ? QStringLiteral("ГФО %1").arg(year) : QStringLiteral("Отчет за НСИ %1").arg(year);
        QString error;
        const QStringList written = tolmo::views::writeStatements(
            *app->database(), app->userName(), year, QDir(folder.toLocalFile()).filePath(folderName),
            package ? QStringLiteral("pdf") : QStringLiteral("xlsx"), &error, tolmo::views::writePdf);
        if (written.isEmpty()) {
            app->notifyError(error.isEmpty() ? QStringLiteral("Няма отчети за записване.") : error);
            return false;
        }
        app->notify(QStringLiteral("%1 %2 в „%3“.")
                        .arg(tolmo::forCount(written.size(), QStringLiteral("Записан е"), QStringLiteral("Записани са")),
                             tolmo::countText(written.size(), QStringLiteral("файл"), QStringLiteral("файла")),
                             QDir::toNativeSeparators(QDir(folder.toLocalFile()).filePath(folderName))));
        return true;
    }
    if (what.startsWith(QLatin1String("cert:")) && app && app->database())
        return exportIncomeCertificates(what.mid(5), folder);
    if (what.startsWith(QLatin1String("civilacc:")) && app && app->database())
        return exportCivilPaymentAccounts(what.mid(9), folder);
    static const QStringList declarationKinds = {QStringLiteral("d1"), QStringLiteral("d6"), QStringLiteral("d6tax"),
                                                 QStringLiteral("civil"), QStringLiteral("etz"), QStringLiteral("spr73")};
    if (const int colon = what.indexOf(QLatin1Char(':'));
        colon > 0 && declarationKinds.contains(what.left(colon)) && app && app->database()) {
        const tolmo::DeclarationExport written = tolmo::DeclarationService(*app->database(), app->userName())
                                                     .exportTo(what.left(colon), what.mid(colon + 1), folder.toLocalFile(),
                                                               QDate::currentDate());
        if (written.path.isEmpty()) {
            app->notifyError(written.error);
            return false;
        }
        // The screen that offered the file says when it was made: it is
        // read again now, not when it is next opened.
        app->documentsModified();
        // A file written but not logged is still said, with the reason.
        if (!written.error.isEmpty())
            app->notifyError(written.error);
        else
            app->notify(QStringLiteral("Файлът за НАП е записан: %1 · записи: %2").arg(QDir::toNativeSeparators(written.path)).arg(written.records));
        return true;
    }
    if (what.startsWith(QLatin1String("templates:"))) {
        // Templates hold no company data: no company needed.
        QString written;
        const QString error = tolmo::ExchangeService::writeTemplates(folder.toLocalFile(), &written);
        if (app) {
            if (error.isEmpty())
                app->notify(QStringLiteral("Образците и описанието на форматите са в %1")
                                .arg(QDir::toNativeSeparators(written)));
            else
                app->notifyError(error);
        }
        return error.isEmpty();
    }
    // The exchange file of a year ("exchange:2026") and the BI views ("bi:0").
    if (what.startsWith(QLatin1String("exchange:")) && app && app->database()) {
        const int year = what.mid(9).toInt();
        QString path;
        const tolmo::IdResult r = tolmo::ExchangeService(*app->database(), app->userName())
                                      .writeExchangeFile(year, folder.toLocalFile(), &path);
        if (r.ok())
            app->notify(QStringLiteral("Данните за %1 г. са записани: %2").arg(year).arg(QDir::toNativeSeparators(path)));
        else
            app->notifyError(r.error);
        return r.ok();
    }
    if (what.startsWith(QLatin1String("bi:")) && app && app->database()) {
        const QString target = QDir(folder.toLocalFile()).filePath(QStringLiteral("Brinmark BI"));
        const tolmo::IdResult r = tolmo::ExchangeService(*app->database(), app->userName()).exportBi(target);
        if (r.ok())
            app->notify(QStringLiteral("Записани са %1 таблици в %2").arg(r.id).arg(QDir::toNativeSeparators(target)));
        else
            app->notifyError(r.error);
        return r.ok();
    }
    // A kind no part of the program writes: said, never silently ignored.
    if (app && app->database())
        app->notifyError(QStringLiteral("Непознат вид файл за запис: %1").arg(what));
    return false;
}

// The bank's files are the controller's work: the window may ask either.
qint64 DocumentActions::importCamt(const QUrl &file)
{
    AppController *app = AppController::instance();
    return app ? app->importCamt(file) : 0;
}

int DocumentActions::pendingPaymentOrders() const
{
    AppController *app = AppController::instance();
    return app ? app->pendingPaymentOrders() : 0;
}

bool DocumentActions::exportSepa(const QUrl &file)
{
    AppController *app = AppController::instance();
    return app && app->exportSepa(file);
}

QUrl DocumentActions::suggestedSepaUrl() const
{
    AppController *app = AppController::instance();
    return app ? app->suggestedSepaUrl() : QUrl();
}

QUrl DocumentActions::samplesFolder() const
{
    AppController *app = AppController::instance();
    return app ? app->samplesFolder() : QUrl();
}

bool DocumentActions::openTradePdf(qint64 tradeId)
{
    AppController *app = AppController::instance();
    return app && app->openTradePdf(tradeId);
}
