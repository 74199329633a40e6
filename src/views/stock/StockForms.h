#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The forms of the stock and production and their submissions, registered by the area's screens.
namespace tolmo {
class Database;
}

namespace tolmo::forms {

// Items, warehouses and the stock operations (StockForms.cpp).
const AreaForms &stockForms();
// Recipes and the steps of production orders (ProductionForms.cpp).
const AreaForms &productionForms();

// The active warehouses as a combo's options, by id.
QVariantList warehouseOptions(const Database &db, const QString &user);

std::optional<QVariantMap> submitStockForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitProductionForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
