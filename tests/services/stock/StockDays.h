#pragma once

#include <QDate>

namespace tolmo::test {

// The days of March 2026 on which the stock scenarios buy, make and sell.
inline const QDate mar1(2026, 3, 1);
inline const QDate mar2(2026, 3, 2);
inline const QDate mar5(2026, 3, 5);
inline const QDate mar10(2026, 3, 10);
inline const QDate mar12(2026, 3, 12);
inline const QDate mar20(2026, 3, 20);
inline const QDate mar31(2026, 3, 31);

} // namespace tolmo::test
