#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// What a submitted form hands over: the split of its key, the readers of its
// values and the answer maps. Every reader refuses what does not parse with
// an empty optional, an invalid date or 0, never by an exception.
namespace tolmo::forms {

// A form key: the kind before the first ":", the argument after it (further
// colons included, not trimmed).
struct FormKey {
    QString kind;
    QString argument;

    static FormKey split(const QString &key);
};

// The value as text, trimmed; "" when missing.
QString formValue(const QVariantMap &values, const QString &key);
bool formFlag(const QVariantMap &values, const QString &key);
// "d.M.yyyy", trimmed; anything else an invalid date.
QDate parseFormDate(const QString &text);
// "M.yyyy" as the first day of that month; invalid when it does not read.
QDate formMonth(const QVariantMap &values, const QString &key);
// Empty text: 0. Otherwise the amount, or nothing when it does not parse.
std::optional<Money> optionalMoney(const QVariantMap &values, const QString &key);
std::optional<Decimal> optionalDecimal(const QVariantMap &values, const QString &key);
// As optionalDecimal, with a failure noted in `bad` and read as 0, so that
// one sentence covers several fields.
Decimal flaggedDecimal(const QVariantMap &values, const QString &key, bool &bad);
// A signed 64-bit decimal number; 0 for anything else ("new", "", "12a").
qint64 idOf(const QString &text);
qint64 formId(const QVariantMap &values, const QString &key);
// A whole number that fits 32 bits, else nothing.
std::optional<int> formInt(const QVariantMap &values, const QString &key);
// True for the empty text and for texts of decimal digits only.
bool allDigits(const QString &text);
// The text, or a null string variant for SQL NULL.
QVariant variantOrNull(const QString &text);

// The answer of Forms::submit: ok, error, message (and id or go where a kind
// adds them).
QVariantMap formResult(const IdResult &result, const QString &message);
QVariantMap errorResult(const QString &error);

} // namespace tolmo::forms
