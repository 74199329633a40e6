/*
 * Answers every call with an empty optional and reads none of its arguments.
 */
#include "FormSubmit.h"

using namespace tolmo;
using namespace tolmo::forms;

std::optional<QVariantMap> submitLedgerSetupForm(AppController &, Database &, const QString &, const FormKey &,
                                 const QVariantMap &)
{
    return std::nullopt;
}
