#pragma once

#include "data/Money.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace tolmo {
struct CompanyInfo;
}

// The descriptor maps of the generic form dialog: an option of a drop-down,
// a field and a whole form, and the small builders every form kind shares.
// They read only their arguments and never fail.
namespace tolmo::forms {

// {"value", "text"}, both texts.
QVariantMap makeOption(const QString &value, const QString &text);
// The eight entries of a field: key, label, value, type, options, half,
// readOnly (false) and placeholder (empty).
QVariantMap makeField(const QString &key, const QString &label, const QVariant &value, const QString &type,
                      const QVariantList &options = {}, bool half = false);
// The five entries of a form: title, subtitle, ok, fields, closable.
// A form without fields that asks before it deletes something: it opens on
// "Отказ", so that Enter pressed on the way leaves it.
QVariantMap deletingForm(const QString &title, const QString &subtitle, const QString &ok);
QVariantMap makeForm(const QString &title, const QString &subtitle, const QString &ok, const QVariantList &fields,
                     bool closable = true);
// A form that only says why it cannot act: no fields and the button "Затвори".
QVariantMap closedForm(const QString &title, const QString &why);

// The company's data fields, with the fiscal year of a new company last.
QVariantList companyFields(const CompanyInfo &company, bool withYear, int year);

// Half-width text fields: a date with the hint "дд.мм.гггг", a text with a
// hint of its own, a six-decimal number in its display form.
QVariantMap dateField(const QString &key, const QString &label, const QString &value);
QVariantMap dateField(const QString &label, const QString &value);
QVariantMap placeholderField(const QString &key, const QString &label, const QString &value, const QString &hint);
// The day field of a schedule, hidden by the form while the frequency
// field `frequencyKey` holds "daily": a daily run has no day.
QVariantMap dailyHidesDay(QVariantMap dayField, const QString &frequencyKey);
QVariantMap decimalField(const QString &key, const QString &label, Decimal number);

// "dd.MM.yyyy"; empty for a null or invalid date.
QString dateText(const QDate &date);
QString todayText();
QDate lastDayOfMonth(int year, int month);

// The local path of a file argument of a form key, which a file dialog may
// give as a "file:" URL (lower-case scheme only). A plain path comes back
// unchanged; any other URL (another scheme, the scheme in capitals, a file
// on another host) is refused with an empty text, so that no form ever
// reads or writes where the user did not point on this computer.
QString localFilePath(const QString &text);

// True when no option's "value" equals `value` exactly.
bool lacksOption(const QVariantList &options, const QString &value);

} // namespace tolmo::forms
