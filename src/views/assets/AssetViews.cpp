#include "views/assets/AssetViews.h"

#include "data/Database.h"
#include "services/assets/AssetService.h"
#include "services/ledger/PeriodService.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo::views {

namespace {

Column assetColumn(const QString &title, int width, int flex, bool right, bool amount = false)
{
    Column c;
    c.title = title;
    c.width = width;
    c.flex = flex;
    c.right = right;
    c.amount = amount;
    return c;
}

QString assetRateText(Decimal rate)
{
    return rate.toString() + QStringLiteral(" %");
}

QDate assetPeriodOf(const Context &ctx)
{
    return ctx.period.isValid() ? QDate(ctx.period.year(), ctx.period.month(), 1)
                                : QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1);
}

} // namespace

Builder assetsBuilder(const QString &head)
{
    if (head == QLatin1String("fa.r"))
        return Builder(assetRegisterView);
    if (head == QLatin1String("fa.p"))
        return Builder(depreciationPlanView);
    return Builder();
}

Table assetRegisterView(const Context &ctx)
{
    const QDate period = assetPeriodOf(ctx);
    const int year = period.year();
    const int month = period.month();
    const AssetService assets(ctx.db, ctx.user);
    Table t;
    t.title = QStringLiteral("Регистър на дълготрайните активи");
    t.subtitle = QStringLiteral("към %1 · амортизация от месеца след въвеждането")
                     .arg(date(period.addMonths(1).addDays(-1)));
    t.emptyText = QStringLiteral("Няма дълготрайни активи. Добавете с „Нов актив“.");
    t.columns = {assetColumn(QStringLiteral("Инв. №"), 96, 1, false),
                 assetColumn(QStringLiteral("Наименование"), 0, 1, false),
                 assetColumn(QStringLiteral("Сметка"), 70, 1, false),
                 assetColumn(QStringLiteral("Въведен"), 90, 1, false),
                 assetColumn(QStringLiteral("Отчетна стойност"), 130, 0, true, true),
                 assetColumn(QStringLiteral("Норма"), 80, 0, true),
                 assetColumn(QStringLiteral("Месечна"), 110, 0, true, true),
                 assetColumn(QStringLiteral("Натрупана"), 120, 0, true, true),
                 assetColumn(QStringLiteral("Балансова"), 120, 0, true, true)};
    Money cost;
    Money monthly;
    Money accumulated;
    for (const AssetRegisterRow &r : assets.register_(year, month)) {
        const FixedAsset &a = r.asset;
        QString name = a.name;
        if (a.disposedOn.isValid())
            name += QStringLiteral(" (отписан)");
        else if (a.kind == QLatin1String("construction"))
            name += QStringLiteral(" (в изграждане)");
        Row row = plainRow({cell(a.inventoryNo, QStringLiteral("mono")), cell(name, QStringLiteral("bold")),
                            cell(a.account, QStringLiteral("mono")),
                            cell(a.commissionedOn.toString(QStringLiteral("MM.yyyy")), QStringLiteral("mono")),
                            cell(r.cost.toString(), QStringLiteral("right")),
                            cell(assetRateText(a.rate), QStringLiteral("right")),
                            cell(r.monthly.toString(), QStringLiteral("right")),
                            cell(r.accumulated.toString(), QStringLiteral("right")),
                            cell((r.cost - r.accumulated).toString(), QStringLiteral("right bold"))});
        row.rowKey = QStringLiteral("asset:%1").arg(a.id);
        row.link = QStringLiteral("fa.card:%1").arg(a.id);
        t.rows.append(row);
        cost += r.cost;
        monthly += r.monthly;
        accumulated += r.accumulated;
    }
    if (!t.rows.isEmpty())
        t.rows.append(plainRow({cell(QString()), cell(QStringLiteral("Общо")), cell(QString()), cell(QString()),
                                cell(cost.toString(), QStringLiteral("right")), cell(QString()),
                                cell(monthly.toString(), QStringLiteral("right")),
                                cell(accumulated.toString(), QStringLiteral("right")),
                                cell((cost - accumulated).toString(), QStringLiteral("right"))},
                               QStringLiteral("total")));
    const qint64 document = assets.documentFor(year, month);
    const bool booked = document != 0
                        && ctx.db.scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {document})
                                   .toString()
                               == QLatin1String("posted");
    const QString label = periodLabel(year, month);
    t.chips.append(booked ? Chip{QStringLiteral("Амортизациите за %1 са начислени ✓").arg(label), false}
                          : Chip{QStringLiteral("Амортизациите за %1 не са начислени").arg(label), true});
    return t;
}

Table depreciationPlanView(const Context &ctx)
{
    const int year = assetPeriodOf(ctx).year();
    Table t;
    t.title = QStringLiteral("Амортизационен план");
    t.subtitle = QStringLiteral("счетоводен (САП) и данъчен (ДАП) за %1 г.").arg(year);
    t.columns = {assetColumn(QStringLiteral("Актив"), 0, 1, false),
                 assetColumn(QStringLiteral("Категория по ЗКПО"), 170, 1, false),
                 assetColumn(QStringLiteral("САП"), 80, 0, true),
                 assetColumn(QStringLiteral("САП годишно"), 130, 0, true, true),
                 assetColumn(QStringLiteral("ДАП"), 80, 0, true),
                 assetColumn(QStringLiteral("ДАП годишно"), 130, 0, true, true),
                 assetColumn(QStringLiteral("Разлика"), 110, 0, true, true)};
    Money annual;
    Money taxAnnual;
    for (const DepreciationPlanRow &r : AssetService(ctx.db, ctx.user).plan(year)) {
        const FixedAsset &a = r.asset;
        Row row = plainRow({cell(a.name, QStringLiteral("bold")),
                            cell(QStringLiteral("Категория ") + a.taxCategory, QStringLiteral("muted")),
                            cell(assetRateText(a.rate), QStringLiteral("right")),
                            cell(r.annual.toString(), QStringLiteral("right")),
                            cell(assetRateText(a.taxRate), QStringLiteral("right")),
                            cell(r.taxAnnual.toString(), QStringLiteral("right")),
                            cell((r.taxAnnual - r.annual).toString(),
                                 r.taxAnnual == r.annual ? QStringLiteral("right muted") : QStringLiteral("right"))});
        row.rowKey = QStringLiteral("asset:%1").arg(a.id);
        t.rows.append(row);
        annual += r.annual;
        taxAnnual += r.taxAnnual;
    }
    if (!t.rows.isEmpty())
        t.rows.append(plainRow({cell(QStringLiteral("Общо")), cell(QString()), cell(QString()),
                                cell(annual.toString(), QStringLiteral("right")), cell(QString()),
                                cell(taxAnnual.toString(), QStringLiteral("right")),
                                cell((taxAnnual - annual).toString(), QStringLiteral("right"))},
                               QStringLiteral("total")));
    return t;
}

} // namespace tolmo::views
