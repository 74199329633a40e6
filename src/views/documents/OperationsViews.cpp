#include "views/documents/OperationsViews.h"

#include "views/Placeholder.h"

namespace tolmo::views {

// Fixed assets, stock and payroll: the screens of this area arrive with its services. Until a
// screen has its builder, it shows its heading and no rows.
Builder operationsBuilder(const QString &head)
{
    return placeholderBuilder(head, {
    });
}

} // namespace tolmo::views
