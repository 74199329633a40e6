/*
 * Builds the dialogs tied to the user's session: signing in, accessibility settings and the choice
 * of a table's columns. Each function returns a form descriptor filled from the context and the
 * services, and changes nothing itself. The column dialog builds the real view first, since its
 * checkboxes come from the columns that view has for this user, and then marks them by the user's
 * stored preferences. When there is no table or nothing to choose, it answers a closed form with
 * the reason.
 */
#include "services/admin/UserService.h"
#include "services/common/Access.h"
#include "services/common/ViewPrefs.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormOptions.h"
#include "views/forms/FormBuilders.h"

namespace tolmo::forms {

QVariantMap loginForm(const FormContext &ctx)
{
    QList<User> users = UserService(ctx.db, QString()).users();
    sortUsersForLogin(users);
    QVariantList options;
    // Becomes true as soon as one active user has app codes. The form is drawn before anyone has
    // picked a name, so the code field appears for all users or for none, and its placeholder says
    // whom it concerns.
    bool codes = false;
    for (const User &user : users) {
        // Inactive users are skipped before the codes check too, so an inactive user with app
        // codes does not bring up the code field.
        if (!user.active)
            continue;
        options.append(makeOption(user.login, QStringLiteral("%1 · %2").arg(user.fullName,
                                                                            access::roleName(ctx.db, user.role))));
        codes = codes || user.appCodes;
    }
    // The first option after sorting is preselected, so the order from sortUsersForLogin decides
    // whose name stands there. With no active user the list and the value are both empty.
    QVariantList fields{
        makeField(QStringLiteral("login"), QStringLiteral("Потребител"),
                  options.isEmpty() ? QString() : options.constFirst().toMap().value(QStringLiteral("value")),
                  QStringLiteral("combo"), options),
        makeField(QStringLiteral("password"), QStringLiteral("Парола"), QString(), QStringLiteral("password"))};
    if (codes) {
        QVariantMap code = makeField(QStringLiteral("code"), QStringLiteral("Код от приложението"), QString(),
                                     QStringLiteral("text"));
        code.insert(QStringLiteral("placeholder"), QStringLiteral("6 цифри, ако сте включили втори етап"));
        fields.append(code);
    }
    return makeForm(QStringLiteral("Вход в ") + ctx.companyName,
                    QStringLiteral("потребителите на фирмата влизат с парола"), QStringLiteral("Вход"), fields,
                    false);
}

QVariantMap accessForm(const FormContext &ctx)
{
    QVariantList sizes;
    for (const int size : {100, 115, 130, 150})
        sizes.append(makeOption(QString::number(size), QStringLiteral("%1 %").arg(size)));
    // The zoom is passed as text because the options hold text: 115 has to become "115" to match
    // its entry.
    const QVariantList fields{
        makeField(QStringLiteral("contrast"), QStringLiteral("По-силен контраст на текста и линиите"),
                  ctx.highContrast, QStringLiteral("check")),
        makeField(QStringLiteral("zoom"), QStringLiteral("Размер на интерфейса"), QString::number(ctx.zoom),
                  QStringLiteral("combo"), sizes)};
    return makeForm(QStringLiteral("Достъпност"),
                    QStringLiteral("важи за този компютър и потребител. Размерът на интерфейса се прилага при "
                                   "следващото стартиране на програмата. Всички бутони и полета имат имена за "
                                   "екранните четци."),
                    QStringLiteral("Запиши"), fields);
}

std::optional<views::Table> viewTable(const FormContext &ctx, const QString &viewKey)
{
    // A key without a builder stops here, before a context is made for it.
    if (!views::builderFor(viewKey))
        return std::nullopt;
    // Only the text after the first colon is handed over as the argument, while the full key still
    // goes to buildView.
    const qsizetype colon = viewKey.indexOf(QLatin1Char(':'));
    const views::Context view{ctx.db, ctx.user, QString(), ctx.period, ctx.today,
                              colon < 0 ? QString() : viewKey.mid(colon + 1), QDate(), QDate(), false};
    // Through the rights check of every screen: a user who may not see a
    // view learns nothing of its columns here either.
    return views::buildView(view, viewKey);
}

QVariantMap columnsForm(const FormContext &ctx, const QString &viewKey)
{
    const std::optional<views::Table> table = viewTable(ctx, viewKey);
    if (!table)
        return closedForm(QStringLiteral("Колони"), QStringLiteral("изгледът няма таблица"));
    const QStringList hidden = ViewPrefs(ctx.db, ctx.user).hidden(viewKey);
    QVariantList fields;
    // Starts at 1 because the first column cannot be hidden. A table with one column therefore
    // gives no fields and ends in the closed form below.
    for (qsizetype i = 1; i < table->columns.size(); ++i) {
        const QString &title = table->columns.at(i).title;
        // A column without a title has nothing to label a checkbox with, and preferences are kept
        // by title.
        if (title.isEmpty())
            continue;
        // The field name carries the column's index in the table, not its place on the form: if
        // column 2 has no title, the fields are c1, c3 and so on. Whoever reads the submission
        // must count the same way. The box is ticked for a visible column, the reverse of the
        // stored list of hidden titles.
        fields.append(makeField(QStringLiteral("c%1").arg(i), title, !hidden.contains(title), QStringLiteral("check"),
                                {}, true));
    }
    if (fields.isEmpty())
        return closedForm(QStringLiteral("Колони"), QStringLiteral("таблицата има само една колона"));
    return makeForm(QStringLiteral("Колони на „%1“").arg(table->title),
                    QStringLiteral("махнете отметката, за да скриете колона. Изборът е за Вас и важи и за записа в "
                                   "Excel, CSV и PDF. Първата колона остава винаги."),
                    QStringLiteral("Запиши"), fields);
}

} // namespace tolmo::forms
