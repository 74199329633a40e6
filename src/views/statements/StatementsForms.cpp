// The forms of the year end: a correction of the second book.
#include "views/forms/FormCatalogue.h"

#include "services/statements/BookService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormOptions.h"

namespace tolmo::forms {

namespace {

QVariantMap bookAdjustmentForm(const FormContext &ctx)
{
    const BookService book(ctx.db, ctx.user);
    QVariantMap date = makeField(QStringLiteral("date"), QStringLiteral("Дата"),
                                 dateText(ctx.period.addMonths(1).addDays(-1)), QStringLiteral("date"), {}, true);
    QVariantMap debit = makeField(QStringLiteral("debit"), QStringLiteral("Дебит"), QString(), QStringLiteral("combo"),
                                  accountOptions(ctx.db, false), true);
    QVariantMap credit = makeField(QStringLiteral("credit"), QStringLiteral("Кредит"), QString(), QStringLiteral("combo"),
                                   accountOptions(ctx.db, false), true);
    QVariantMap note = makeField(QStringLiteral("note"), QStringLiteral("Основание"), QString(), QStringLiteral("text"));
    note.insert(QStringLiteral("placeholder"), QStringLiteral("каква е разликата между двете бази"));
    return makeForm(QStringLiteral("Корекция във втората книга"),
                    QStringLiteral("запис, който важи само за книгата по %1; основната книга по %2 не се променя. "
                                   "Корекцията не се редактира: грешна корекция се сторнира.")
                        .arg(book.secondBasis(), book.mainBasis()),
                    QStringLiteral("Запиши"),
                    {date,
                     placeholderField(QStringLiteral("amount"), QStringLiteral("Сума"), QString(), QStringLiteral("0,00")),
                     debit, credit, note});
}

QVariantMap describeStatementsForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("bookadj"))
        return bookAdjustmentForm(ctx);
    return {};
}

} // namespace

const AreaForms &statementsForms()
{
    static const AreaForms forms{QStringList{QStringLiteral("bookadj")}, describeStatementsForm};
    return forms;
}

} // namespace tolmo::forms
