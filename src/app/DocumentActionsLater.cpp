// The operations of the document actions whose work comes with later
// versions: e-invoice import, payroll files, letters and labels. Each tells the user so and gives its neutral
// answer; the version that builds one replaces its definition here.
#include "DocumentActions.h"

#include "AppController.h"
#include "data/Database.h"
#include "services/admin/GdprService.h"
#include "services/common/LaterVersion.h"

#include <QDir>

namespace {

// With an open company the toast; without one nothing, as every action.
void later()
{
    if (AppController *app = AppController::instance(); app && app->database())
        app->notify(tolmo::laterVersionText());
}

} // namespace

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
    later();
    return false;
}

bool DocumentActions::assetLabels(const QUrl &)
{
    later();
    return false;
}

QUrl DocumentActions::suggestedAssetLabelsUrl() const { return QUrl(); }
int DocumentActions::payslips()
{
    later();
    return 0;
}

bool DocumentActions::exportSalaryFile(const QUrl &)
{
    later();
    return false;
}

QUrl DocumentActions::suggestedSalaryFileUrl() const { return QUrl(); }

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
