#pragma once

#include <QString>

#include "views/forms/FormSubmit.h"

// The window's commands of the VAT tab, over the period the window shows.
// A failed read throws DbError; the window turns it into a toast.
namespace tolmo::views {

// DEKLAR.TXT, PRODAGBI.TXT, POKUPKI.TXT and VIES.TXT of the period into a
// folder; the outcome is told by a toast.
bool exportNapFiles(const forms::SubmitContext &ctx, const QString &folder);
// The VAT of the period's ledgers against the turnovers of 4531 and 4532;
// the answer is a toast, an error one on a mismatch.
bool checkVat(const forms::SubmitContext &ctx);

} // namespace tolmo::views
