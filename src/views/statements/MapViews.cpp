// The account map of a statement form and the notes to the annual statements.
#include "views/statements/StatementViews.h"

#include "data/Database.h"
#include "services/assets/AssetLife.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyService.h"
#include "services/company/PolicyService.h"
#include "services/reports/Reports.h"
#include "services/statements/StatementForms.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace tolmo::views {

namespace {

QHash<QString, QString> chartNames(const Database &db)
{
    QHash<QString, QString> names;
    QSqlQuery q = db.exec(QStringLiteral("SELECT code, name FROM accounts"));
    while (q.next())
        names.insert(q.value(0).toString(), q.value(1).toString());
    return names;
}

Row noteItem(const QString &caption, const QString &value)
{
    return plainRow({cell(caption), cell(value, QStringLiteral("bold")), cell(QString())});
}

// The methods the assets in use at the range's end are depreciated by: one
// method by its name, several each with the assets it applies to.
QString methodsText(const Database &db, const QDate &day)
{
    QStringList methods;
    QHash<QString, QStringList> assets;
    QSqlQuery q = db.exec(QStringLiteral("SELECT method, inventory_no FROM fixed_assets "
                                         "WHERE disposed_on IS NULL OR disposed_on = '' OR disposed_on > ? "
                                         "ORDER BY CASE method WHEN 'linear' THEN 0 ELSE 1 END, method, inventory_no"),
                          {isoDate(day)});
    while (q.next()) {
        const QString method = q.value(0).toString();
        if (!methods.contains(method))
            methods << method;
        assets[method] << q.value(1).toString();
    }
    const auto title = [](const QString &method) { return AssetLife::methodTitle(method).toLower(); };
    if (methods.isEmpty())
        return title(QStringLiteral("linear"));
    if (methods.size() == 1)
        return title(methods.first());
    QStringList parts;
    for (const QString &method : std::as_const(methods))
        parts << QStringLiteral("%1 (%2)").arg(title(method), assets.value(method).join(QStringLiteral(", ")));
    return parts.join(QStringLiteral("; "));
}

QString depreciationText(const AccountingPolicy &policy, const QString &methods)
{
    QStringList rates;
    for (auto it = policy.deprRates.cbegin(); it != policy.deprRates.cend(); ++it) {
        if (it.value().value != 0)
            rates << QStringLiteral("%1: %2 %").arg(it.key(), it.value().toString());
    }
    QString text = methods;
    if (!rates.isEmpty())
        text += QStringLiteral(" · ") + rates.join(QStringLiteral(", "));
    return text;
}

} // namespace

Table formMapView(const Context &ctx)
{
    const QStringList forms = StatementForms::forms();
    const QString form = forms.contains(ctx.arg) ? ctx.arg : QStringLiteral("BS");
    const StatementForms statements(ctx.db, ctx.user, false);
    const QHash<QString, QString> names = chartNames(ctx.db);
    Table t;
    t.title = QStringLiteral("Връзка между сметките и редовете");
    t.subtitle = StatementForms::formName(form);
    const QString next = forms.at((forms.indexOf(form) + 1) % forms.size());
    t.buttons << Button{QStringLiteral("Нова връзка"), QStringLiteral("form:fmap:%1").arg(form), true}
              << Button{QStringLiteral("Вградената връзка"), QStringLiteral("form:fmapreset:%1").arg(form), false}
              << Button{QStringLiteral("Друг отчет"), QStringLiteral("go:fs.map:%1").arg(next), false};
    t.columns << tableColumn(QStringLiteral("Сметки"), 90, 1) << tableColumn(QStringLiteral("Наименование"), 300, 1)
              << tableColumn(QStringLiteral("Участва с"), 290, 1)
              << tableColumn(form == QLatin1String("EQ") ? QStringLiteral("Колона") : QStringLiteral("Ред"), 70, 1)
              << tableColumn(QStringLiteral("Наименование на реда"), 0, 1) << tableColumn(QString(), 90, 1);
    for (const FormMapEntry &entry : statements.map(form)) {
        Cell name;
        if (entry.prefix.isEmpty())
            name = cell(QStringLiteral("всички останали сметки"), QStringLiteral("muted"));
        else if (names.contains(entry.prefix))
            name = cell(names.value(entry.prefix));
        else
            name = cell(QStringLiteral("сметките, които започват с %1").arg(entry.prefix), QStringLiteral("muted"));
        const bool cash = entry.measure == QLatin1String("cash");
        Row row = plainRow({cell(entry.prefix.isEmpty() ? QStringLiteral("—") : entry.prefix, QStringLiteral("mono bold")),
                            name, cell(StatementForms::measureName(entry.measure), QStringLiteral("muted")),
                            cell(cash ? QString() : entry.lineCode, QStringLiteral("mono")),
                            cell(cash ? QStringLiteral("парични средства в началото и в края") : entry.lineLabel)});
        row.action = QStringLiteral("Махни");
        row.key = QStringLiteral("fmap:remove:%1").arg(entry.id);
        t.rows << row;
    }
    if (form == QLatin1String("BS"))
        unmappedChip(t, statements.balanceSheet(statementRange(ctx)));
    else if (form == QLatin1String("PL"))
        unmappedChip(t, statements.incomeStatement(statementRange(ctx)));
    return t;
}

void lineBreakdown(const Database &db, Table &table, const QString &title, const FormStatement &statement,
                   bool balance, const QHash<QString, QString> &names)
{
    table.rows << sectionRow(title);
    const QHash<QString, Amounts> amounts = Reports(db, false).accountAmounts(statement.range);
    for (const FormLine &line : statement.lines) {
        if (line.kind != QLatin1String("line") || line.accounts.isEmpty() || line.amount.cents == 0)
            continue;
        table.rows << plainRow({cell(euroWording(line.label, statement.range), QStringLiteral("bold")),
                                cell(QStringLiteral("ред %1").arg(line.code), QStringLiteral("mono muted")),
                                cell(line.amount.toString(), QStringLiteral("right bold"))});
        for (const QString &account : line.accounts) {
            const Amounts a = amounts.value(account);
            QString figure;
            if (balance) {
                const Money b = a.opening + a.debit - a.credit;
                figure = QStringLiteral("салдо %1")
                             .arg(b.cents >= 0 ? QStringLiteral("Дт ") + b.toString()
                                               : QStringLiteral("Кт ") + (-b).toString());
            } else {
                figure = QStringLiteral("обороти Дт %1 · Кт %2").arg(a.debit.toString(), a.credit.toString());
            }
            Row row = plainRow({cell(QString(6, QChar(0x00A0)) + account + QLatin1Char(' ') + names.value(account),
                                     QStringLiteral("muted")),
                                cell(figure, QStringLiteral("muted")), cell(QString())});
            row.link = QStringLiteral("rep.gl:") + account;
            table.rows << row;
        }
    }
}

Table notesView(const Context &ctx)
{
    const CompanyInfo company = CompanyService(ctx.db).info();
    const AccountingPolicy policy = PolicyService(ctx.db, ctx.user).policy();
    const QHash<QString, QString> names = chartNames(ctx.db);
    const ReportRange range = statementRange(ctx);
    Table t;
    t.title = QStringLiteral("Приложение към финансовия отчет");
    t.subtitle = range.label();
    t.buttons << Button{QStringLiteral("Нетекущи активи"), QStringLiteral("go:fs.nca"), false}
              << Button{QStringLiteral("Счетоводна политика"), QStringLiteral("go:file.pol"), false};
    t.columns << tableColumn(QStringLiteral("Показател"), 0, 1) << tableColumn(QStringLiteral("Съдържание"), 420, 1)
              << tableColumn(QStringLiteral("Сума, EUR"), 150, 0, true);
    t.rows << sectionRow(QStringLiteral("1. Данни за предприятието"));
    t.rows << noteItem(QStringLiteral("Наименование"), company.name) << noteItem(QStringLiteral("ЕИК"), company.eik)
           << noteItem(QStringLiteral("Седалище и адрес на управление"), company.address)
           << noteItem(QStringLiteral("Представлява се от"), company.representative)
           << noteItem(QStringLiteral("Счетоводна база"),
                       company.accountingBasis == QStringLiteral("МСС")
                           ? QStringLiteral("Международни счетоводни стандарти")
                           : QStringLiteral("Национални счетоводни стандарти"))
           << noteItem(QStringLiteral("Отчетен период и валута"), range.label() + QStringLiteral(" · ") + company.currency);
    t.rows << sectionRow(QStringLiteral("2. Счетоводна политика"));
    t.rows << noteItem(QStringLiteral("Праг за признаване на дълготраен актив"),
                       policy.assetThreshold.cents == 0 ? QStringLiteral("няма")
                                                        : policy.assetThreshold.toString() + QStringLiteral(" EUR"))
           << noteItem(QStringLiteral("Оценка на материалните запаси при изписване"),
                       PolicyService::stockMethodTitle(policy.stockMethod))
           << noteItem(QStringLiteral("Метод на амортизация и годишни норми по категории"), depreciationText(policy, methodsText(ctx.db, range.to)))
           << noteItem(QStringLiteral("Поправка на грешки в записванията"),
                       policy.stornoReverse ? QStringLiteral("обратна статия") : QStringLiteral("червено сторно"));
    const StatementForms statements(ctx.db, ctx.user, false);
    const StatementForms::SharedReads shared(statements);
    lineBreakdown(ctx.db, t, QStringLiteral("3. Разшифровка на статиите на баланса"), statements.balanceSheet(range), true,
                  names);
    lineBreakdown(ctx.db, t, QStringLiteral("4. Разшифровка на приходите и разходите"),
                  statements.incomeStatement(range), false, names);
    return t;
}

} // namespace tolmo::views
