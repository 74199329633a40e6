/*
 * Supplies an area without form kinds: the list is empty and describe answers an empty descriptor.
 */
#include "views/forms/FormCatalogue.h"

namespace tolmo::forms {

namespace {

QVariantMap describe(const FormContext &, const FormKey &)
{
    return {};
}

} // namespace

const AreaForms &salesForms()
{
    static const AreaForms forms{QStringList(), describe};
    return forms;
}

} // namespace tolmo::forms
