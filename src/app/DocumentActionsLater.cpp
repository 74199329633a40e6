// The operations of the document actions whose work comes with later
// versions: previews, PDFs, printing, mail, e-invoices, bank and payroll
// files, letters and labels. Each tells the user so and gives its neutral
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

QVariantMap DocumentActions::preview(qint64)
{
    later();
    return {};
}

QString DocumentActions::pdfFileName(qint64) const { return QString(); }
QUrl DocumentActions::suggestedPdfUrl(qint64) const { return QUrl(); }

bool DocumentActions::exportPdf(qint64, const QUrl &)
{
    later();
    return false;
}

bool DocumentActions::print(qint64)
{
    later();
    return false;
}

bool DocumentActions::sendByEmail(qint64)
{
    later();
    return false;
}

bool DocumentActions::mailConfigured() const { return false; }
QUrl DocumentActions::suggestedUblUrl(qint64) const { return QUrl(); }

bool DocumentActions::exportUbl(qint64, const QUrl &)
{
    later();
    return false;
}

qint64 DocumentActions::importUbl(const QUrl &)
{
    later();
    return 0;
}

qint64 DocumentActions::importCamt(const QUrl &)
{
    later();
    return 0;
}

bool DocumentActions::openTradePdf(qint64)
{
    later();
    return false;
}

int DocumentActions::pendingPaymentOrders() const { return 0; }

bool DocumentActions::exportSepa(const QUrl &)
{
    later();
    return false;
}

bool DocumentActions::exportDeclaration(const QString &, const QUrl &)
{
    later();
    return false;
}

bool DocumentActions::openManual()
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
QUrl DocumentActions::suggestedSepaUrl() const { return QUrl(); }

int DocumentActions::balanceConfirmations()
{
    later();
    return 0;
}

int DocumentActions::paymentReminders()
{
    later();
    return 0;
}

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
QUrl DocumentActions::samplesFolder() const { return QUrl(); }
