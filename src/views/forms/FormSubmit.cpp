/*
 * Carries a submitted form to the code that handles its kind and shapes the answer for the dialog.
 * submitForm handles the column choice itself and offers other kinds to the registered areas in
 * turn. finishResult and resultWithGo are the common ending of a submission: they refresh and
 * notify after a success, then build the answer map.
 */
#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/common/ViewPrefs.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormRegistry.h"
#include "views/forms/FormValues.h"

namespace tolmo::forms {

QVariantMap finishResult(const SubmitContext &ctx, const IdResult &result, const QString &message)
{
    if (result.ok()) {
        // The refresh callback is optional. It runs before the message; a failed result triggers
        // neither.
        if (ctx.refresh)
            ctx.refresh();
        ctx.notify(message);
    }
    return formResult(result, message);
}

QVariantMap resultWithGo(const SubmitContext &ctx, const IdResult &result, const QString &message, const QString &go)
{
    QVariantMap answer = finishResult(ctx, result, message);
    if (result.ok() && !go.isEmpty())
        answer.insert(QStringLiteral("go"), go);
    return answer;
}

namespace {

QVariantMap submitColumns(const SubmitContext &ctx, const QString &viewKey, const QVariantMap &values)
{
    const FormContext shown{ctx.db, ctx.user, ctx.companyName, ctx.period, QDate::currentDate()};
    const std::optional<views::Table> table = viewTable(shown, viewKey);
    if (!table)
        return errorResult(QStringLiteral("Изгледът няма таблица."));
    QStringList hidden;
    // Keys are column positions: "c1" is the second column, and the first cannot be hidden. Titles
    // are what gets stored, so with columns A, B, C and only c2 switched off, the list is "C". A
    // column without a title or without a submitted value is not hidden.
    for (qsizetype i = 1; i < table->columns.size(); ++i) {
        const QString &title = table->columns.at(i).title;
        const QString key = QStringLiteral("c%1").arg(i);
        if (!title.isEmpty() && values.contains(key) && !formFlag(values, key))
            hidden.append(title);
    }
    const IdResult stored = ViewPrefs(ctx.db, ctx.user).setHidden(viewKey, hidden);
    return finishResult(ctx, stored,
                        hidden.isEmpty() ? QStringLiteral("Показват се всички колони.")
                                         : QStringLiteral("Скрити са %1 колони.").arg(hidden.size()));
}

} // namespace

QVariantMap submitForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values)
{
    if (key.kind == QLatin1String("columns"))
        return submitColumns(ctx, key.argument, values);
    // The first area that returns a map ends the search, even if that map reports an error; an
    // empty optional passes the key on to the next area.
    for (const FormRegistry::Submission &area : FormRegistry::instance().submissions()) {
        if (std::optional<QVariantMap> answer = area.submit(ctx, key, values))
            return *answer;
    }
    return errorResult(QStringLiteral("Непозната форма."));
}

} // namespace tolmo::forms
