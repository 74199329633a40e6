#pragma once

// Columns for the hand-made tables that the export and print tests feed in.
#include "views/Table.h"

#include <QString>

namespace tolmo::test {

inline views::Column column(const QString &title, int width, bool right = false)
{
    views::Column c;
    c.title = title;
    c.width = width;
    c.right = right;
    return c;
}

} // namespace tolmo::test
