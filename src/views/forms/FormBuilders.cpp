/*
 * Builds the nested QVariantMaps that describe a form dialog: options go into fields, and fields
 * into a form. makeField and makeForm write the common set of entries; the narrower builders call
 * them and then replace or add single entries, so a new common entry with its default belongs in
 * those two. companyFields puts the pieces together for a company's data. The remaining functions
 * are small helpers for dates, file paths and option lists that the builders and the forms share.
 */
#include "views/forms/FormBuilders.h"

#include "services/company/CompanyAdmin.h"

#include <QRegularExpression>
#include <QUrl>

namespace tolmo::forms {

QVariantMap makeOption(const QString &value, const QString &text)
{
    return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
}

QVariantMap makeField(const QString &key, const QString &label, const QVariant &value, const QString &type,
                      const QVariantList &options, bool half)
{
    // Builders that need another placeholder set it afterwards with insert(), which replaces the
    // value of a key that is already there.
    return QVariantMap{{QStringLiteral("key"), key},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("options"), options},
                       {QStringLiteral("half"), half},
                       {QStringLiteral("readOnly"), false},
                       {QStringLiteral("placeholder"), QString()}};
}

QVariantMap makeForm(const QString &title, const QString &subtitle, const QString &ok, const QVariantList &fields,
                     bool closable)
{
    return QVariantMap{{QStringLiteral("title"), title},
                       {QStringLiteral("subtitle"), subtitle},
                       {QStringLiteral("ok"), ok},
                       {QStringLiteral("fields"), fields},
                       {QStringLiteral("closable"), closable}};
}

QVariantMap deletingForm(const QString &title, const QString &subtitle, const QString &ok)
{
    QVariantMap form = makeForm(title, subtitle, ok, {});
    // makeForm writes no such entry, so a reader of an ordinary form finds the key missing and
    // gets an invalid QVariant, which converts to false.
    form.insert(QStringLiteral("undoes"), true);
    return form;
}

QVariantMap closedForm(const QString &title, const QString &why)
{
    // The reason travels as the subtitle, and closable is true so that the dialog can be left.
    return makeForm(title, why, QStringLiteral("Затвори"), {}, true);
}

QVariantList companyFields(const CompanyInfo &company, bool withYear, int year)
{
    const QString text = QStringLiteral("text");
    // Finished before the list is built: the list stores a copy, so a placeholder inserted later
    // would not reach it.
    QVariantMap vat = makeField(QStringLiteral("vat"), QStringLiteral("ИН по ДДС"), company.vatNumber, text, {}, true);
    vat.insert(QStringLiteral("placeholder"), QStringLiteral("празно, ако не е регистрирана"));
    const QVariantList bases{
        makeOption(QStringLiteral("НСС"), QStringLiteral("НСС · Национални счетоводни стандарти")),
        makeOption(QStringLiteral("МСС"), QStringLiteral("МСС · Международни счетоводни стандарти"))};
    // iban has to stay the last of these eight: the end of the VAT registration is placed by
    // counting back from the end. size() - 1 is 7, so vatUntil lands right after vatFrom and
    // before iban. Only an existing company gets it (withYear false).
    QVariantList fields{
        makeField(QStringLiteral("name"), QStringLiteral("Наименование"), company.name, text),
        makeField(QStringLiteral("eik"), QStringLiteral("ЕИК"), company.eik, text, {}, true),
        vat,
        makeField(QStringLiteral("address"), QStringLiteral("Седалище и адрес"), company.address, text),
        makeField(QStringLiteral("representative"), QStringLiteral("Представляващ"), company.representative, text,
                  {}, true),
        makeField(QStringLiteral("basis"), QStringLiteral("Счетоводна база"), company.accountingBasis,
                  QStringLiteral("combo"), bases, true),
        dateField(QStringLiteral("vatFrom"), QStringLiteral("Регистрация по ЗДДС от"),
                  dateText(company.vatRegisteredOn)),
        makeField(QStringLiteral("iban"), QStringLiteral("IBAN"), company.iban, text, {}, true)};
    // A registration ends on its last day; the months before keep their VAT.
    if (!withYear)
        fields.insert(fields.size() - 1,
                      placeholderField(QStringLiteral("vatUntil"), QStringLiteral("Регистрация по ЗДДС до"),
                                       dateText(company.vatRegisteredUntil),
                                       QStringLiteral("последният ден; празно, докато е регистрирана")));
    // The empty value stands for "not entered", so a company without a legal form still matches an
    // option of the list.
    QVariantList forms{makeOption(QString(), QStringLiteral("не е въведена"))};
    for (const QString &form : companyLegalForms())
        forms.append(makeOption(form, form));
    fields.append(makeField(QStringLiteral("legalForm"), QStringLiteral("Правна форма"), company.legalForm,
                            QStringLiteral("combo"), forms, true));
    QVariantList categories{makeOption(QString(), QStringLiteral("не е въведена"))};
    // The value is the plain code, such as "small", and the title is only shown; a changed title
    // leaves the values as they are.
    for (const char *category : {"micro", "small", "medium", "large"})
        categories.append(makeOption(QLatin1String(category), companyCategoryTitle(QLatin1String(category))));
    fields.append(makeField(QStringLiteral("category"), QStringLiteral("Категория (ЗСч, чл. 19)"),
                            company.sizeCategory, QStringLiteral("combo"), categories, true));
    // Appended after everything else, which keeps the year last in the form of a new company.
    if (withYear)
        fields.append(makeField(QStringLiteral("year"), QStringLiteral("Финансова година"), QString::number(year),
                                text, {}, true));
    return fields;
}

QVariantMap dateField(const QString &key, const QString &label, const QString &value)
{
    return placeholderField(key, label, value, QStringLiteral("дд.мм.гггг"));
}

// Shorthand for a form with a single date, under the fixed key "date". A second date in the same
// form needs the overload with a key, or both would share one.
QVariantMap dateField(const QString &label, const QString &value)
{
    return dateField(QStringLiteral("date"), label, value);
}

// Changes its own copy of the field, so the caller has to use the returned map. The frequency
// options must use the exact value "daily" for the rule to match.
QVariantMap dailyHidesDay(QVariantMap dayField, const QString &frequencyKey)
{
    dayField.insert(QStringLiteral("hideWhen"),
                    QVariantMap{{QStringLiteral("key"), frequencyKey}, {QStringLiteral("value"), QStringLiteral("daily")}});
    return dayField;
}

QVariantMap placeholderField(const QString &key, const QString &label, const QString &value, const QString &hint)
{
    QVariantMap field = makeField(key, label, value, QStringLiteral("text"), {}, true);
    field.insert(QStringLiteral("placeholder"), hint);
    return field;
}

QVariantMap decimalField(const QString &key, const QString &label, Decimal number)
{
    return makeField(key, label, number.toString(), QStringLiteral("text"), {}, true);
}

QString dateText(const QDate &date)
{
    // An unset date becomes empty text, which leaves the field free to show its hint. 5 March 2024
    // gives "05.03.2024".
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString todayText()
{
    return dateText(QDate::currentDate());
}

QDate lastDayOfMonth(int year, int month)
{
    // Going one month on and one day back handles month lengths and the turn of the year: for 2024
    // and 2, 1 February becomes 1 March, then 29 February; for month 12 it passes through 1
    // January of the next year. A month outside 1 to 12 gives an invalid date.
    return QDate(year, month, 1).addMonths(1).addDays(-1);
}

// Empty input comes back empty, the same answer as a refusal, so callers treat both as "no file".
QString localFilePath(const QString &text)
{
    if (text.startsWith(QLatin1String("file:"))) {
        const QUrl url(text);
        if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty())
            return QString();
        return url.toLocalFile();
    }
    // A scheme of two or more letters: a URL that is no local file. One
    // letter is a drive ("C:\...").
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(text).hasMatch())
        return QString();
    return text;
}

// Compares case-sensitively and stops at the first match; an empty list lacks every value.
bool lacksOption(const QVariantList &options, const QString &value)
{
    for (const QVariant &option : options) {
        if (option.toMap().value(QStringLiteral("value")).toString() == value)
            return false;
    }
    return true;
}

} // namespace tolmo::forms
