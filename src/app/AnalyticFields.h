#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tolmo {
class Database;
struct EntryLine;
} // namespace tolmo

// The analytic features of entry lines as the document editor shows and
// keeps them: input fields for the features of a set of accounts, and the
// entered values written into and read out of an entry line. Values are
// texts keyed "partner", "quantity", "unit", "currency", "fxRate", "item",
// "employee" and "dim:<id>".
namespace analyticfields {

using Values = QHash<QString, QString>;

// The id a picked value holds; 0 for none or for a text that is no id.
qint64 idOf(const QString &text);

// One field per kept feature, in the fixed display order, each a map
// {key, label, type, options, value}; appends "|key[!]<options>" per field
// to `signature`. Throws tolmo::DbError.
QVariantList build(const tolmo::Database &db, const QStringList &accounts, const Values &values, bool allowPartner,
                   const QVariantList &partnerOptions, QString &signature);
// Overwrites every analytic field of the line (not its partner).
void toLine(const Values &values, tolmo::EntryLine &line);
// The values a saved line holds (without its partner).
Values fromLine(const tolmo::EntryLine &line);
// Fills the unit of a picked item or the latest rate of a picked currency
// when still empty; true when it filled something. Throws tolmo::DbError.
bool complete(const tolmo::Database &db, const QString &key, Values &values);

} // namespace analyticfields
