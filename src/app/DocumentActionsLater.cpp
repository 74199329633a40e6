// The operations of the document actions whose work comes with later
// versions: e-invoice import, payroll files, letters and labels. Each tells the user so and gives its neutral
// answer; the version that builds one replaces its definition here.
#include "DocumentActions.h"

#include "AppController.h"
#include "services/common/LaterVersion.h"

namespace {

// With an open company the toast; without one nothing, as every action.
void later()
{
    if (AppController *app = AppController::instance(); app && app->database())
        app->notify(tolmo::laterVersionText());
}

} // namespace

bool DocumentActions::exportDeclaration(const QString &, const QUrl &)
{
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
