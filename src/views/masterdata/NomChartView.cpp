#include "views/masterdata/NomenclatureViews.h"

#include "data/Database.h"
#include "data/ReferenceRepository.h"
#include "services/ledger/AnalyticsService.h"
#include "services/ledger/ChartService.h"
#include "services/reports/Reports.h"

#include <QHash>
#include <QSqlQuery>

namespace tolmo::views {

namespace {

// Account code -> the labels of its features in the order of the feature
// keys, "*" after a required one. Features outside the catalogue (an
// inactive or removed dimension) are left out.
QHash<QString, QStringList> featureLabels(const Database &db)
{
    const AnalyticsService analytics(db, QString());
    QHash<QString, QString> names;
    for (const QString &key : analytics.allFeatures())
        names.insert(key, analytics.featureName(key));

    QHash<QString, QStringList> labels;
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT account_code, feature, required FROM account_features ORDER BY account_code, feature"));
    while (q.next()) {
        const auto name = names.constFind(q.value(1).toString());
        if (name == names.constEnd())
            continue;
        labels[q.value(0).toString()].append(*name + (q.value(2).toBool() ? QStringLiteral("*") : QString()));
    }
    return labels;
}

// Debit positive at the end of the range; 0 for an account without figures.
qint64 closingBalance(const QHash<QString, Amounts> &amounts, const QString &code)
{
    const auto found = amounts.constFind(code);
    if (found == amounts.constEnd())
        return 0;
    return (found->opening + found->debit - found->credit).cents;
}

Row accountSectionRow(const Account &account)
{
    Row row;
    row.kind = QStringLiteral("section");
    row.cells = {cell(account.code, QStringLiteral("mono")),
                 cell(QStringLiteral("Раздел %1 · %2").arg(account.code, account.name)), cell(QString()),
                 cell(QString()), cell(QString())};
    return row;
}

} // namespace

Table chartView(const Context &ctx)
{
    const QDate start = ctx.from.isValid() ? ctx.from : ctx.period;
    const QDate end = ctx.to.isValid() ? ctx.to : ctx.period.addMonths(1).addDays(-1);

    Table table;
    table.title = QStringLiteral("Сметкоплан");
    table.subtitle = QStringLiteral("индивидуален · салда към %1 · * = задължителен признак").arg(date(end));
    table.buttons = {
        {QStringLiteral("Признаци"), QStringLiteral("go:nom.an"), false},
        {QStringLiteral("Съответствие"), QStringLiteral("go:nom.map"), false},
        {QStringLiteral("Внос от файл"), QStringLiteral("ui:importChart"), false},
    };
    Column balance{QStringLiteral("Салдо"), 140, 0, true};
    balance.amount = true;
    table.columns = {
        {QStringLiteral("Сметка"), 96, 1, false},
        {QStringLiteral("Наименование"), 0, 1, false},
        {QStringLiteral("Вид"), 150, 1, false},
        {QStringLiteral("Аналитичност"), 250, 1, false},
        balance,
    };

    const QHash<QString, QStringList> labels = featureLabels(ctx.db);
    const QHash<QString, Amounts> amounts = Reports(ctx.db, false).accountAmounts(ReportRange{start, end});

    for (const Account &account : ReferenceRepository(ctx.db).accounts()) {
        if (!matchesFilter(ctx, {account.code, account.name}))
            continue;
        const bool group = account.kind == QLatin1String("group");
        Row row;
        if (group && account.code.size() == 1) {
            row = accountSectionRow(account);
        } else {
            const QString muted = account.active ? QString() : QStringLiteral("muted");
            const QStringList features = labels.value(account.code);
            QString analytics = features.join(QStringLiteral(", "));
            if (analytics.isEmpty())
                analytics = account.analytics.isEmpty() ? QStringLiteral("—") : account.analytics;
            row.cells = {
                cell(account.code, account.active ? QStringLiteral("mono bold") : QStringLiteral("mono bold muted")),
                cell(account.active ? account.name : account.name + QStringLiteral(" (неактивна)"), muted),
                cell(ChartService::kindName(account.kind), QStringLiteral("muted")),
                cell(analytics, QStringLiteral("muted")),
                cell(group ? QString() : balanceText(closingBalance(amounts, account.code)), QStringLiteral("right")),
            };
        }
        row.rowKey = QStringLiteral("account:") + account.code;
        table.rows.append(row);
    }
    return table;
}

} // namespace tolmo::views
