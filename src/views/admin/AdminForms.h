#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the administration and their submissions, registered by the area's screens.
namespace tolmo::forms {

// The backup schedule, sealed backups and their opening (BackupForms.cpp).
const AreaForms &backupForms();
// The register of processing, the retention period and the erasure of a
// person's data (PrivacyForms.cpp).
const AreaForms &privacyForms();
// Users, the sign-in policy and authenticator-app codes (AdminForms.cpp).
const AreaForms &adminForms();

std::optional<QVariantMap> submitBackupForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitPrivacyForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitAdminForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
