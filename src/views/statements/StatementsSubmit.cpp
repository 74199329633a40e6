#include "views/statements/StatementsForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/statements/BookService.h"
#include "services/statements/PriorIncome.h"
#include "services/statements/StatementForms.h"

using namespace tolmo;
using namespace tolmo::forms;

std::optional<QVariantMap> tolmo::forms::submitStatementsForm(const SubmitContext &ctx, const FormKey &key,
                                                              const QVariantMap &values)
{
    if (key.kind == QLatin1String("fmap")) {
        const IdResult added =
            StatementForms(ctx.db, ctx.user, false)
                .addMap(key.argument, formValue(values, QStringLiteral("prefix")),
                        formValue(values, QStringLiteral("measure")), formValue(values, QStringLiteral("line")));
        return resultWithGo(ctx, added, QStringLiteral("Връзката е добавена."), QStringLiteral("fs.map:") + key.argument);
    }
    if (key.kind == QLatin1String("fmapreset"))
        return resultWithGo(ctx, StatementForms(ctx.db, ctx.user, false).resetMap(key.argument),
                            QStringLiteral("Връзката е върната към вградената."),
                            QStringLiteral("fs.map:") + key.argument);
    if (key.kind == QLatin1String("priorpl")) {
        const PriorIncome prior(ctx.db, ctx.user);
        QHash<QString, Money> lines;
        for (const auto &line : prior.entryLines()) {
            const std::optional<Money> amount = optionalMoney(values, priorIncomeField(line.first));
            if (!amount)
                return errorResult(QStringLiteral("Ред %1 „%2“: сумата е число, например 1 250,00.")
                                       .arg(line.first, line.second));
            lines.insert(line.first, *amount);
        }
        const int year = prior.year();
        return resultWithGo(ctx, prior.save(year, lines),
                            QStringLiteral("Отчетът за приходите и разходите за %1 г. е записан като сравнителни данни.")
                                .arg(year),
                            QStringLiteral("fs.pl"));
    }
    if (key.kind != QLatin1String("bookadj"))
        return std::nullopt;
    BookAdjustment adjustment;
    adjustment.date = parseFormDate(formValue(values, QStringLiteral("date")));
    adjustment.debit = formValue(values, QStringLiteral("debit"));
    adjustment.credit = formValue(values, QStringLiteral("credit"));
    adjustment.note = formValue(values, QStringLiteral("note"));
    const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
    if (!amount)
        return errorResult(QStringLiteral("Сумата е число, например 150,00."));
    adjustment.amount = *amount;
    return finishResult(ctx, BookService(ctx.db, ctx.user).add(adjustment),
                        QStringLiteral("Корекцията е записана във втората книга."));
}
