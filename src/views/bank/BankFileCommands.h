#pragma once

#include <QUrl>

#include "views/forms/FormSubmit.h"

// The window's exchange of files with the bank. Each tells its outcome by a
// toast; a failed read throws DbError, which the window turns into a toast.
namespace tolmo::views {

// A statement file imported as draft bank documents; the id of the first
// draft, 0 when nothing was imported.
qint64 importCamt(const forms::SubmitContext &ctx, const QUrl &file);
// The payment orders waiting for the SEPA file.
int pendingPaymentOrders(const forms::SubmitContext &ctx);
// The SEPA file of the ordered payments.
bool exportSepa(const forms::SubmitContext &ctx, const QUrl &file);
// Where the SEPA file of today is offered to be saved.
QUrl suggestedSepaUrl();
// The folder of the sample statements beside the program, else the
// user's documents.
QUrl samplesFolder();

} // namespace tolmo::views
