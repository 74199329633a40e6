/*
 * Turns the loose values of a submitted form into typed ones and packs a service's outcome into
 * the map the form gets back. The text and number readers that take the value map go through
 * formValue, so a missing key reads like an empty field and blanks around a value do not count.
 * optionalMoney and optionalDecimal keep empty apart from unreadable: the first gives zero, the
 * second gives nothing, which the caller has to test.
 */
#include "views/forms/FormValues.h"

namespace tolmo::forms {

FormKey FormKey::split(const QString &key)
{
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return FormKey{key, QString()};
    return FormKey{key.left(colon), key.mid(colon + 1)};
}

QString formValue(const QVariantMap &values, const QString &key)
{
    return values.value(key).toString().trimmed();
}

bool formFlag(const QVariantMap &values, const QString &key)
{
    return values.value(key).toBool();
}

QDate parseFormDate(const QString &text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("d.M.yyyy"));
}

QDate formMonth(const QVariantMap &values, const QString &key)
{
    const QString text = formValue(values, key);
    if (text.isEmpty())
        return QDate();
    // "3.2026" gives month 3 and year 2026. Without a dot, left(-1) returns the whole text and the
    // year stays 0, which QDate refuses, so "3" alone ends as an invalid date just as "13.2026"
    // does.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const int month = text.left(dot).toInt();
    const int year = dot < 0 ? 0 : text.mid(dot + 1).toInt();
    return QDate(year, month, 1);
}

std::optional<Money> optionalMoney(const QVariantMap &values, const QString &key)
{
    const QString text = formValue(values, key);
    if (text.isEmpty())
        return Money{};
    return Money::parse(text);
}

std::optional<Decimal> optionalDecimal(const QVariantMap &values, const QString &key)
{
    const QString text = formValue(values, key);
    if (text.isEmpty())
        return Decimal{};
    return Decimal::parse(text);
}

Decimal flaggedDecimal(const QVariantMap &values, const QString &key, bool &bad)
{
    const std::optional<Decimal> number = optionalDecimal(values, key);
    if (!number) {
        // The flag is only ever raised here, so the caller sets it to false once before reading a
        // row of fields.
        bad = true;
        return Decimal{};
    }
    return *number;
}

qint64 idOf(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok, 10);
    return ok ? id : 0;
}

qint64 formId(const QVariantMap &values, const QString &key)
{
    return idOf(formValue(values, key));
}

std::optional<int> formInt(const QVariantMap &values, const QString &key)
{
    bool ok = false;
    const int number = formValue(values, key).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

bool allDigits(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

QVariant variantOrNull(const QString &text)
{
    // Null and empty text both become NULL.
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

QVariantMap formResult(const IdResult &result, const QString &message)
{
    return QVariantMap{{QStringLiteral("ok"), result.ok()},
                       {QStringLiteral("error"), result.error},
                       {QStringLiteral("message"), message}};
}

QVariantMap errorResult(const QString &error)
{
    return formResult(IdResult::failure(error), QString());
}

} // namespace tolmo::forms
