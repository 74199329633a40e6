// The forms of the year end: a link of the account map, its return to the
// built-in links, a correction of the second book, and the income statement
// of the year before the program's first year.
#include "views/statements/StatementsForms.h"

#include "views/forms/FormCatalogue.h"

#include "services/statements/BookService.h"
#include "services/statements/PriorIncome.h"
#include "services/statements/StatementForms.h"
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

QVariantMap formMapForm(const FormContext &ctx, const QString &form)
{
    const QString title = QStringLiteral("Връзка между сметки и ред");
    QVariantList lines;
    for (const auto &target : StatementForms(ctx.db, ctx.user, false).targets(form))
        lines << makeOption(target.first, target.first + QStringLiteral(" · ") + target.second);
    QVariantList measures;
    for (const QString &measure : StatementForms::measures(form))
        measures << makeOption(measure, StatementForms::measureName(measure));
    if (lines.isEmpty() || measures.isEmpty())
        return closedForm(title, QStringLiteral("няма такъв отчет"));
    QVariantMap prefix = placeholderField(QStringLiteral("prefix"), QStringLiteral("Сметка или начало на номер"),
                                          QString(), QStringLiteral("например 204 или 20"));
    const QVariantMap measure =
        makeField(QStringLiteral("measure"), QStringLiteral("Участва с"),
                  measures.first().toMap().value(QStringLiteral("value")), QStringLiteral("combo"), measures, true);
    const QVariantMap line = makeField(QStringLiteral("line"),
                                       form == QLatin1String("EQ") ? QStringLiteral("Колона") : QStringLiteral("Ред"),
                                       lines.first().toMap().value(QStringLiteral("value")), QStringLiteral("combo"),
                                       lines);
    return makeForm(title,
                    StatementForms::formName(form)
                        + QStringLiteral(": сметката (или всички сметки с това начало на номера) участва в реда. "
                                         "По-дългото начало има предимство пред по-късото; една сметка може да "
                                         "участва в няколко реда, например в статия и в нейното „в т. ч.“."),
                    QStringLiteral("Добави"), {prefix, measure, line});
}

QVariantMap formMapResetForm(const QString &form)
{
    return deletingForm(QStringLiteral("Връщане към вградената връзка"),
                        StatementForms::formName(form)
                            + QStringLiteral(": всички Ваши промени във връзката между сметките и редовете на този отчет "
                                             "ще бъдат заменени с вградената, която е за примерния сметкоплан."),
                        QStringLiteral("Върни вградената"));
}

// One field per line that is entered, with what is stored for it; the
// totals follow from them as in any statement.
QVariantMap priorIncomeForm(const FormContext &ctx)
{
    const PriorIncome prior(ctx.db, ctx.user);
    const int year = prior.year();
    const QString title = QStringLiteral("Сравнителни данни за предходната година");
    if (year == 0)
        return closedForm(title, QStringLiteral("Сравнителните данни се въвеждат за годината преди първата година в "
                                                "програмата, а тя още няма документи или начални салда."));
    const QHash<QString, Money> stored = prior.lines(year);
    QVariantList fields;
    for (const auto &line : prior.entryLines()) {
        const Money amount = stored.value(line.first);
        fields << placeholderField(priorIncomeField(line.first), line.first + QStringLiteral(" · ") + line.second,
                                   amount.cents == 0 ? QString() : amount.toString(), QStringLiteral("0,00"));
    }
    return makeForm(QStringLiteral("Отчет за приходите и разходите за %1 г.").arg(year),
                    QStringLiteral("Сравнителните данни на първата година в програмата: редовете на отчета за %1 г., "
                                   "както е подаден, в евро. Сборовете и резултатът се изчисляват; празен ред е 0,00. "
                                   "Следващите години идват от счетоводството.")
                        .arg(year),
                    QStringLiteral("Запиши"), fields);
}

QVariantMap describeStatementsForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("bookadj"))
        return bookAdjustmentForm(ctx);
    if (key.kind == QLatin1String("fmap"))
        return formMapForm(ctx, key.argument);
    if (key.kind == QLatin1String("fmapreset"))
        return formMapResetForm(key.argument);
    if (key.kind == QLatin1String("priorpl"))
        return priorIncomeForm(ctx);
    return {};
}

} // namespace

QString priorIncomeField(const QString &lineCode)
{
    return QStringLiteral("line") + lineCode;
}

const AreaForms &statementsForms()
{
    static const AreaForms forms{QStringList{QStringLiteral("fmap"), QStringLiteral("fmapreset"), QStringLiteral("bookadj"),
                                             QStringLiteral("priorpl")},
                                 describeStatementsForm};
    return forms;
}

} // namespace tolmo::forms
