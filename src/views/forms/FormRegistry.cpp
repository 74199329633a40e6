#include "views/forms/FormRegistry.h"

#include <algorithm>

namespace tolmo::forms {

FormRegistry &FormRegistry::instance()
{
    static FormRegistry registry;
    return registry;
}

// The order of the areas' names, whatever order the library's files are
// initialised in: the catalogue's kinds come out the same in every build.
void FormRegistry::addForms(const QString &area, const AreaForms &forms)
{
    const auto at = std::upper_bound(formList.begin(), formList.end(), area,
                                     [](const QString &name, const Forms &other) { return name < other.area; });
    formList.insert(at, Forms{area, &forms});
}

void FormRegistry::addSubmission(const QString &area, AreaSubmit submit)
{
    const auto at =
        std::upper_bound(submissionList.begin(), submissionList.end(), area,
                         [](const QString &name, const Submission &other) { return name < other.area; });
    submissionList.insert(at, Submission{area, submit});
}

const FormRegistry::Forms *FormRegistry::formsOf(const QString &kind) const
{
    for (const Forms &area : formList) {
        if (area.forms->kinds.contains(kind))
            return &area;
    }
    return nullptr;
}

} // namespace tolmo::forms
