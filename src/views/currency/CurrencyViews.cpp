#include "views/currency/CurrencyViews.h"

#include "data/Database.h"
#include "services/currency/CurrencyService.h"
#include "services/currency/RateService.h"

#include <QVariant>

namespace tolmo::views {

namespace {

} // namespace

Table ratesView(const Context &ctx)
{
    const QList<ExchangeRate> rates = RateService(ctx.db, ctx.user).latest(ctx.today);
    Table t;
    t.title = QStringLiteral("Валутни курсове");
    t.subtitle = rates.isEmpty() ? QStringLiteral("единици валута за 1 EUR · лев: 1,95583")
                                 : QStringLiteral("към %1 · единици валута за 1 EUR · лев: 1,95583").arg(date(rates.first().date));
    t.emptyText = QStringLiteral("Няма изтеглени курсове. Използвайте „Изтегли курсове“ (ЕЦБ).");
    t.columns = {tableColumn(QStringLiteral("Валута"), 100, 1, false),
                 tableColumn(QStringLiteral("Курс за 1 EUR"), 160, 0, true),
                 tableColumn(QStringLiteral("1 единица в EUR"), 170, 0, true),
                 tableColumn(QStringLiteral("Дата"), 110, 1, false),
                 tableColumn(QStringLiteral("Източник"), 0, 1, false)};
    const QString filter = ctx.filter.trimmed();
    for (const ExchangeRate &r : rates) {
        if (!filter.isEmpty() && !r.currency.contains(filter, Qt::CaseInsensitive))
            continue;
        const QString source = ctx.db.scalar(QStringLiteral("SELECT source FROM exchange_rates WHERE currency = ? AND rate_date = ?"),
                                             {r.currency, isoDate(r.date)})
                                   .toString();
        t.rows.append(plainRow({cell(r.currency, QStringLiteral("mono bold")), cell(r.rate.toString(), QStringLiteral("right")),
                                cell(Decimal{roundedDivide(1000000000000LL, r.rate.value)}.toString(), QStringLiteral("right muted")),
                                cell(date(r.date), QStringLiteral("mono")),
                                cell(source == QStringLiteral("ръчно") ? QStringLiteral("въведен на ръка")
                                                                      : QStringLiteral("Европейска централна банка"),
                                     QStringLiteral("muted"))}));
    }
    t.buttons = {Button{QStringLiteral("Валути"), QStringLiteral("go:nom.cur"), false},
                 Button{QStringLiteral("Въведи курс"), QStringLiteral("form:rate:new"), false},
                 Button{QStringLiteral("Изтегли курсове от ЕЦБ"), QStringLiteral("ui:fetchRates"), rates.isEmpty()}};
    return t;
}

Table currenciesView(const Context &ctx)
{
    const CurrencyService service(ctx.db, ctx.user);
    Table t;
    t.title = QStringLiteral("Валути");
    t.subtitle = QStringLiteral("счетоводството е в евро · втора валута на справките: %1").arg(service.reportCurrency());
    t.buttons = {Button{QStringLiteral("Курсове"), QStringLiteral("go:nom.x"), false},
                 Button{QStringLiteral("Втора валута"), QStringLiteral("form:report2"), false},
                 Button{QStringLiteral("Нова валута"), QStringLiteral("form:currency:new"), true}};
    t.columns = {tableColumn(QStringLiteral("Код"), 80, 1, false),
                 tableColumn(QStringLiteral("Наименование"), 0, 1, false),
                 tableColumn(QStringLiteral("Курс за 1 EUR"), 150, 0, true),
                 tableColumn(QStringLiteral("От дата"), 110, 1, false),
                 tableColumn(QStringLiteral("Източник"), 120, 1, false),
                 tableColumn(QStringLiteral("Състояние"), 110, 1, false)};
    const QString filter = ctx.filter.trimmed();
    for (const Currency &c : service.currencies(false)) {
        if (!filter.isEmpty() && !c.code.contains(filter, Qt::CaseInsensitive) && !c.name.contains(filter, Qt::CaseInsensitive))
            continue;
        const std::optional<FxRate> rate = service.rate(c.code, ctx.today);
        Row row = plainRow({cell(c.code, QStringLiteral("mono bold")), cell(c.name),
                            rate ? cell(rate->rate.toString(), QStringLiteral("right mono"))
                                 : cell(QStringLiteral("няма"), QStringLiteral("right muted")),
                            cell(rate ? date(rate->date) : QString(), QStringLiteral("mono")),
                            cell(rate ? rate->source : QString(), QStringLiteral("muted")),
                            c.active ? cell(QStringLiteral("активна"), QStringLiteral("ok"))
                                     : cell(QStringLiteral("изключена"), QStringLiteral("muted"))});
        row.rowKey = QStringLiteral("currency:%1").arg(c.code);
        t.rows.append(row);
    }
    return t;
}

Builder currencyBuilder(const QString &sub)
{
    if (sub == QLatin1String("x"))
        return ratesView;
    if (sub == QLatin1String("cur"))
        return currenciesView;
    return Builder();
}

} // namespace tolmo::views
