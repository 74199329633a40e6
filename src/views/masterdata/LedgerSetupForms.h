#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the nomenclatures tab and their submission, registered by the area's screens.
namespace tolmo::forms {

// Accounts, partners, units, objects, policy, opening balances, templates,
// corrections, notes, series, posting rules, dimensions, the account map.
const AreaForms &ledgerSetupForms();

std::optional<QVariantMap> submitLedgerSetupForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
