#include "views/exchange/ExchangeViews.h"

#include "data/Database.h"
#include "services/exchange/ExchangeService.h"
#include "services/common/CountText.h"

namespace tolmo::views {

namespace {

Column exchangeColumn(const QString &title, int width, int flex)
{
    Column c;
    c.title = title;
    c.width = width;
    c.flex = flex;
    return c;
}

Row exchangeSection(const QString &text)
{
    Row r;
    r.kind = QStringLiteral("section");
    r.cells = {cell(text, QStringLiteral("bold"))};
    return r;
}

Row exchangeStep(const QString &step, const QString &file, const QString &now, const QString &action,
                 const QString &key)
{
    Row r = plainRow({cell(step, QStringLiteral("bold")), cell(file, QStringLiteral("muted")), cell(now)});
    r.action = action;
    r.key = key;
    return r;
}

} // namespace

Builder exchangeBuilder(const QString &sub)
{
    if (sub == QLatin1String("mig"))
        return Builder(migrationView);
    if (sub == QLatin1String("bi"))
        return Builder(biView);
    return Builder();
}

Table migrationView(const Context &ctx)
{
    const int year = ctx.period.isValid() ? ctx.period.year() : ctx.today.year();
    auto count = [&ctx](const QString &sql) { return ctx.db.scalar(sql).toLongLong(); };
    Table t;
    t.title = QStringLiteral("Миграция и обмен на данни");
    t.subtitle = QStringLiteral("от друга програма към „Brinmark“ и обратно · стъпка по стъпка");
    t.buttons = {{QStringLiteral("Изгледи за BI"), QStringLiteral("go:file.bi"), false},
                 {QStringLiteral("Образци и описание"), QStringLiteral("ui:declFile:templates:0"), true}};
    t.columns = {exchangeColumn(QStringLiteral("Стъпка"), 0, 2), exchangeColumn(QStringLiteral("Файл"), 0, 3),
                 exchangeColumn(QStringLiteral("Сега във фирмата"), 170, 1), exchangeColumn(QString(), 100, 1)};
    const QString import = QStringLiteral("Импорт");
    t.rows.append(exchangeSection(QStringLiteral("От таблици (CSV или Excel)")));
    t.rows.append(exchangeStep(QStringLiteral("1. Сметкоплан"), QStringLiteral("сметка; наименование; вид; аналитичност"),
                               countText(count(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE kind <> 'group'")),
                                         QStringLiteral("сметка"), QStringLiteral("сметки")),
                               import, QStringLiteral("ui:importChart")));
    t.rows.append(exchangeStep(QStringLiteral("2. Контрагенти"),
                               QStringLiteral("име; роля; ЕИК; ДДС номер; град; държава; адрес; имейл; IBAN"),
                               countText(count(QStringLiteral("SELECT COUNT(*) FROM partners")), QStringLiteral("контрагент"),
                                         QStringLiteral("контрагента")),
                               import, QStringLiteral("ui:importFile:partners")));
    t.rows.append(exchangeStep(QStringLiteral("3. Стоки и услуги"),
                               QStringLiteral("код; наименование; вид; мярка; продажна цена; покупна цена; ДДС %"),
                               QStringLiteral("%1 в каталога").arg(count(QStringLiteral("SELECT COUNT(*) FROM stock_items"))),
                               import, QStringLiteral("ui:importFile:items")));
    t.rows.append(exchangeStep(
        QStringLiteral("4. Начални салда"), QStringLiteral("сметка; контрагент; дебит; кредит"),
        QStringLiteral("%1 за %2 г.")
            .arg(countText(count(QStringLiteral("SELECT COUNT(*) FROM opening_balances WHERE fiscal_year = %1").arg(year)),
                           QStringLiteral("ред"), QStringLiteral("реда")))
            .arg(year),
        QStringLiteral("Отвори"), QStringLiteral("go:nom.o")));
    t.rows.append(exchangeStep(QStringLiteral("5. Счетоводни статии"),
                               QStringLiteral("дата; вид; номер; основание; дебит; кредит; сума; контрагент; бележка"),
                               countText(count(QStringLiteral("SELECT COUNT(*) FROM documents")), QStringLiteral("документ"),
                                         QStringLiteral("документа")),
                               import, QStringLiteral("ui:importEntries")));
    t.rows.append(exchangeSection(QStringLiteral("Файл за обмен (JSON)")));
    t.rows.append(exchangeStep(QStringLiteral("Запис на данните за %1 г.").arg(year),
                               QStringLiteral("сметки, контрагенти, стоки и услуги, документи със статиите им"), QString(),
                               QStringLiteral("Запиши"), QStringLiteral("ui:declFile:exchange:%1").arg(year)));
    t.rows.append(exchangeStep(QStringLiteral("Четене на файл за обмен"),
                               QStringLiteral("липсващото се добавя; документите влизат като чернови"), QString(), import,
                               QStringLiteral("ui:importFile:exchange")));
    return t;
}

Table biView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Изгледи за BI инструменти");
    t.subtitle = QStringLiteral("за Excel Power Query и Power BI · от фирмения файл (SQLite) или като CSV");
    t.buttons = {{QStringLiteral("Миграция и обмен"), QStringLiteral("go:file.mig"), false},
                 {QStringLiteral("Запиши като CSV"), QStringLiteral("ui:declFile:bi:0"), true}};
    Column rows = exchangeColumn(QStringLiteral("Редове"), 100, 0);
    rows.right = true;
    t.columns = {exchangeColumn(QStringLiteral("Изглед"), 190, 1), exchangeColumn(QStringLiteral("Съдържание"), 0, 1), rows};
    for (const BiViewInfo &view : ExchangeService(ctx.db, ctx.user).biViews())
        t.rows.append(plainRow({cell(view.name, QStringLiteral("mono bold")), cell(view.description),
                                cell(QString::number(view.rows), QStringLiteral("right"))}));
    return t;
}

} // namespace tolmo::views
