#pragma once

#include <QString>

namespace tolmo {
class Database;

// The names the built-in steps of the demo company look up in its seed: the
// seed and these steps are one data set, so a renamed partner or employee
// in the seed must be renamed here too.
namespace demo {
inline const QString electricitySupplier = QStringLiteral("Електроснабдяване Витоша АД");
inline const QString firstCustomer = QStringLiteral("Офис Плюс ООД");
inline const QString secondCustomer = QStringLiteral("Бизнес Парк Сердика АД");
inline const QString furnitureSupplier = QStringLiteral("Мебелна фабрика Рила ООД");
inline const QString secondEmployee = QStringLiteral("Георги Стоянов Николов");

// The extras every area shows on the demo company (prices, services, trade
// documents, terms, advances, dimensions, production, projects, allocation,
// personnel data, SAF-T settings, the second book, a salary change), written
// inside the caller's transaction. Throws DbError.
void addExtras(const Database &db);
} // namespace demo

} // namespace tolmo
