#include "views/masterdata/NomenclatureViews.h"

#include "data/Database.h"
#include "data/Money.h"
#include "services/documents/AccountMapService.h"
#include "services/ledger/AnalyticsService.h"
#include "services/masterdata/ObjectService.h"
#include "services/masterdata/UnitService.h"

namespace tolmo::views {

namespace {

const QString editLabel = QStringLiteral("Промени");

Cell stateCell(bool active, const QString &on, const QString &off)
{
    return active ? cell(on, QStringLiteral("ok")) : cell(off, QStringLiteral("muted"));
}

Table dimensionList(const Context &ctx, const AnalyticsService &analytics)
{
    Table table;
    table.title = QStringLiteral("Аналитични признаци");
    table.subtitle = QStringLiteral("свободни измерения на статиите: разходен център, проект, автомобил и други");
    table.emptyText = QStringLiteral("Няма свободни признаци. Контрагент, количество, валута, стока и служител са "
                                     "вградени и се включват по сметка.");
    table.buttons = {
        {QStringLiteral("Сметкоплан"), QStringLiteral("go:nom.ch"), false},
        {QStringLiteral("Нов признак"), QStringLiteral("form:dimension:new"), true},
    };
    table.columns = {
        {QStringLiteral("Код"), 140, 1, false},     {QStringLiteral("Наименование"), 0, 1, false},
        {QStringLiteral("Стойности"), 110, 0, true}, {QStringLiteral("Сметки"), 100, 0, true},
        {QStringLiteral("Състояние"), 130, 1, false}, {QString(), 110, 1, false},
    };
    for (const Dimension &d : analytics.dimensions(false)) {
        if (!matchesFilter(ctx, {d.code, d.name}))
            continue;
        const qint64 accounts =
            ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM account_features WHERE feature = ?"),
                          {QStringLiteral("dim:%1").arg(d.id)})
                .toLongLong();
        Row row;
        row.rowKey = QStringLiteral("dimension:%1").arg(d.id);
        row.cells = {cell(d.code, QStringLiteral("mono bold")), cell(d.name),
                     cell(QString::number(d.valueCount), QStringLiteral("right")),
                     cell(QString::number(accounts), QStringLiteral("right")),
                     stateCell(d.active, QStringLiteral("активен"), QStringLiteral("неактивен"))};
        row.action = QStringLiteral("Стойности");
        row.key = QStringLiteral("go:nom.an:%1").arg(d.id);
        table.rows.append(row);
    }
    return table;
}

Table dimensionValues(const Context &ctx, const AnalyticsService &analytics, qint64 dimension)
{
    Table table;
    const QString name = analytics.featureName(QStringLiteral("dim:%1").arg(dimension));
    table.title = QStringLiteral("Стойности на „%1“").arg(name);
    table.subtitle = QStringLiteral("избират се в статиите по сметките, които водят признака");
    table.emptyText = QStringLiteral("Няма стойности. Добавете първата с „Нова стойност“.");
    table.buttons = {
        {QStringLiteral("Всички признаци"), QStringLiteral("go:nom.an"), false},
        {QStringLiteral("Нова стойност"), QStringLiteral("form:dimvalue:new:%1").arg(dimension), true},
    };
    table.columns = {
        {QStringLiteral("Код"), 140, 1, false},
        {QStringLiteral("Наименование"), 0, 1, false},
        {QStringLiteral("Статии"), 100, 0, true},
        {QStringLiteral("Състояние"), 130, 1, false},
    };
    for (const DimensionValue &v : analytics.values(dimension, false)) {
        if (!matchesFilter(ctx, {v.code, v.name}))
            continue;
        const qint64 lines =
            ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM entry_dims WHERE value_id = ?"), {v.id}).toLongLong();
        Row row;
        row.rowKey = QStringLiteral("dimvalue:%1").arg(v.id);
        row.cells = {cell(v.code, QStringLiteral("mono bold")), cell(v.name),
                     cell(QString::number(lines), QStringLiteral("right")),
                     stateCell(v.active, QStringLiteral("активна"), QStringLiteral("неактивна"))};
        table.rows.append(row);
    }
    return table;
}

} // namespace

Table unitsView(const Context &ctx)
{
    Table table;
    table.title = QStringLiteral("Мерни единици");
    table.subtitle = QStringLiteral("за стоки, материали и услуги");
    table.buttons = {{QStringLiteral("Нова мярка"), QStringLiteral("form:unit:new"), true}};
    table.columns = {
        {QStringLiteral("Означение"), 160, 1, false},
        {QStringLiteral("Наименование"), 0, 1, false},
        {QStringLiteral("Състояние"), 150, 1, false},
        {QString(), 110, 1, false},
    };
    for (const Unit &unit : UnitService(ctx.db, ctx.user).units(false)) {
        if (!matchesFilter(ctx, {unit.code, unit.name}))
            continue;
        Row row;
        row.rowKey = QStringLiteral("unit:") + unit.code;
        row.cells = {cell(unit.code, QStringLiteral("mono bold")), cell(unit.name),
                     stateCell(unit.active, QStringLiteral("Активна"), QStringLiteral("Неактивна"))};
        row.action = editLabel;
        row.key = QStringLiteral("form:unit:") + unit.code;
        table.rows.append(row);
    }
    return table;
}

Table objectsView(const Context &ctx)
{
    Table table;
    table.title = QStringLiteral("Обекти");
    table.subtitle = QStringLiteral("офиси, търговски обекти, складове и обекти на изпълнение");
    table.emptyText = QStringLiteral("Още няма въведени обекти.");
    table.buttons = {{QStringLiteral("Нов обект"), QStringLiteral("form:object:new"), true}};
    table.columns = {
        {QStringLiteral("Код"), 120, 1, false},  {QStringLiteral("Наименование"), 0, 1, false},
        {QStringLiteral("Вид"), 200, 1, false},  {QStringLiteral("Адрес"), 0, 1, false},
        {QStringLiteral("Състояние"), 130, 1, false}, {QString(), 110, 1, false},
    };
    for (const CompanyObject &object : ObjectService(ctx.db, ctx.user).objects()) {
        if (!matchesFilter(ctx, {object.code, object.name, object.address}))
            continue;
        Row row;
        row.rowKey = QStringLiteral("object:%1").arg(object.id);
        row.cells = {cell(object.code, QStringLiteral("mono bold")), cell(object.name),
                     cell(ObjectService::kindTitle(object.kind)), cell(object.address, QStringLiteral("muted")),
                     stateCell(object.active, QStringLiteral("Активен"), QStringLiteral("Неактивен"))};
        row.action = editLabel;
        row.key = QStringLiteral("form:object:%1").arg(object.id);
        table.rows.append(row);
    }
    return table;
}

Table dimensionsView(const Context &ctx)
{
    const AnalyticsService analytics(ctx.db, QString());
    bool number = false;
    const qint64 dimension = ctx.arg.toLongLong(&number, 10);
    if (!number || dimension == 0)
        return dimensionList(ctx, analytics);
    return dimensionValues(ctx, analytics, dimension);
}

Table accountMapView(const Context &ctx)
{
    const QDate at = ctx.to.isValid() ? ctx.to : ctx.period.addMonths(1).addDays(-1);

    Table table;
    table.title = QStringLiteral("Съответствие на сметки");
    table.subtitle = QStringLiteral("при смяна на сметкоплана: салдото на старата сметка се прехвърля по новата · "
                                    "салда към %1")
                         .arg(date(at));
    table.emptyText =
        QStringLiteral("Таблицата е празна. Добавете новите сметки в сметкоплана и ги свържете със старите.");
    table.buttons = {
        {QStringLiteral("Сметкоплан"), QStringLiteral("go:nom.ch"), false},
        {QStringLiteral("Ново съответствие"), QStringLiteral("form:accmap:new"), false},
        {QStringLiteral("Прехвърли салдата"), QStringLiteral("form:maptransfer"), true},
    };
    Column balance{QStringLiteral("Салдо"), 140, 0, true};
    balance.amount = true;
    table.columns = {
        {QStringLiteral("Стара сметка"), 0, 2, false},
        {QStringLiteral("Нова сметка"), 0, 2, false},
        balance,
        {QStringLiteral("Бележка"), 0, 1, false},
        {QString(), 90, 1, false},
    };

    for (const AccountMapping &m : AccountMapService(ctx.db, QString()).map(at)) {
        if (!matchesFilter(ctx, {m.oldCode, m.oldName, m.newCode, m.newName, m.note}))
            continue;
        Row row;
        row.cells = {cell(m.oldCode + QStringLiteral(" · ") + m.oldName),
                     cell(m.newCode + QStringLiteral(" · ") + m.newName, QStringLiteral("bold")),
                     cell(balanceText(m.balance.cents), QStringLiteral("right")),
                     cell(m.note, QStringLiteral("muted"))};
        row.action = QStringLiteral("Изтрий");
        row.key = QStringLiteral("accmap:delete:%1").arg(m.id);
        row.confirmTitle = QStringLiteral("Изтриване на съответствие");
        row.confirmText = QStringLiteral("Редът %1 → %2 ще бъде изтрит от таблицата. Сметките и статиите остават.")
                              .arg(m.oldCode, m.newCode);
        row.confirmOk = QStringLiteral("Изтрий");
        row.confirmUndoes = true;
        table.rows.append(row);
    }
    return table;
}

} // namespace tolmo::views
