#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace tolmo::forms {

// The submission of an area's kinds; nothing for a kind it does not know.
using AreaSubmit = std::optional<QVariantMap> (*)(const SubmitContext &ctx, const FormKey &key,
                                                  const QVariantMap &values);

// The forms of every area and their submissions. Each area registers them
// from its own folder, through the registrar object of its screens (see
// views::ScreenRegistry), so the form dialog's frame names no area. Filled
// while the backend library loads, read only afterwards.
class FormRegistry {
public:
    static FormRegistry &instance();

    struct Forms {
        QString area;
        const AreaForms *forms = nullptr;
    };
    struct Submission {
        QString area;
        AreaSubmit submit = nullptr;
    };

    // The kinds an area's descriptors build; a kind belongs to one area.
    void addForms(const QString &area, const AreaForms &forms);
    void addSubmission(const QString &area, AreaSubmit submit);

    // The area's forms that hold the kind; nothing when no area builds it.
    const Forms *formsOf(const QString &kind) const;

    // Both in the order of the areas' names.
    const std::vector<Forms> &forms() const { return formList; }
    const std::vector<Submission> &submissions() const { return submissionList; }

private:
    FormRegistry() = default;
    std::vector<Forms> formList;
    std::vector<Submission> submissionList;
};

} // namespace tolmo::forms
