/*
 * Builds the tables for exchange rates, the currency nomenclature and the open currency positions.
 * currencyBuilder and currencyReportBuilder map the sub-key of a view to one of three functions,
 * which reads its data through the services, guided by the dates and the filter in Context. No
 * data is kept between calls, so a table shows what was stored when it was built. Buttons, row
 * keys and links are text keys, and the form kinds in them must match those submitCurrencyForm
 * compares with.
 */
#include "views/currency/CurrencyViews.h"

#include "data/Database.h"
#include "services/currency/CurrencyService.h"
#include "services/currency/RateService.h"

#include <QVariant>

namespace tolmo::views {

namespace {

// A position gains when what is owed to us or held grows in euro, or what we
// owe shrinks.
bool positionGains(const FxPosition &p)
{
    // Without a rate there is nothing to compare, and an unchanged value is neither gain nor loss.
    // Both give false, so false alone does not mean a loss.
    if (!p.rate || p.value == p.book)
        return false;
    // A payable booked at 100.00 and now worth 95.00 gains 5.00; a receivable with the same
    // figures loses 5.00.
    return p.kind == QLatin1String("payable") ? p.value < p.book : p.value > p.book;
}

// The sign tells gain or loss, not the direction of the number: a payable that grows by 5.00 is
// shown with a minus. The magnitude must come in without a sign of its own, or two would be
// printed.
QString signedDifference(bool gain, Money magnitude)
{
    return (gain ? QStringLiteral("+") : QStringLiteral("\u2212")) + magnitude.toString();
}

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
        // One query for each row that passes the filter, found by currency and exact date.
        const QString source = ctx.db.scalar(QStringLiteral("SELECT source FROM exchange_rates WHERE currency = ? AND rate_date = ?"),
                                             {r.currency, isoDate(r.date)})
                                   .toString();
        // The third column is one divided by the rate. Decimal counts in millionths, so the
        // dividend is 10^12: a rate of 2 is held as 2000000, and 10^12 / 2000000 = 500000, which
        // reads 0.5.
        t.rows.append(plainRow({cell(r.currency, QStringLiteral("mono bold")), cell(r.rate.toString(), QStringLiteral("right")),
                                cell(Decimal{roundedDivide(1000000000000LL, r.rate.value)}.toString(), QStringLiteral("right muted")),
                                cell(date(r.date), QStringLiteral("mono")),
                                cell(source == QStringLiteral("ръчно") ? QStringLiteral("въведен на ръка")
                                                                      : QStringLiteral("Европейска централна банка"),
                                     QStringLiteral("muted"))}));
    }
    // The flag of the download button follows the rates read, not the rows shown, so a filter
    // without matches does not raise it.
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
    // Passing false brings in the switched-off currencies too; the last column marks them.
    for (const Currency &c : service.currencies(false)) {
        if (!filter.isEmpty() && !c.code.contains(filter, Qt::CaseInsensitive) && !c.name.contains(filter, Qt::CaseInsensitive))
            continue;
        // A currency without a rate keeps its row and shows "няма", with the date and the source
        // left blank.
        const std::optional<FxRate> rate = service.rate(c.code, ctx.today);
        Row row = plainRow({cell(c.code, QStringLiteral("mono bold")), cell(c.name),
                            rate ? cell(rate->rate.toString(), QStringLiteral("right mono"))
                                 : cell(QStringLiteral("няма"), QStringLiteral("right muted")),
                            cell(rate ? date(rate->date) : QString(), QStringLiteral("mono")),
                            cell(rate ? rate->source : QString(), QStringLiteral("muted")),
                            c.active ? cell(QStringLiteral("активна"), QStringLiteral("ok"))
                                     : cell(QStringLiteral("изключена"), QStringLiteral("muted"))});
        // The same kind and argument as in the form keys: "currency:USD" means the stored currency
        // to submitCurrencyForm, "currency:new" a new one.
        row.rowKey = QStringLiteral("currency:%1").arg(c.code);
        t.rows.append(row);
    }
    return t;
}

Table currencyPositionsView(const Context &ctx)
{
    // An explicit end date wins. Otherwise the month's last day is taken, counting from a period
    // that starts on the first: 1 February 2026 plus a month minus a day is 28 February.
    const QDate day = ctx.to.isValid() ? ctx.to : ctx.period.addMonths(1).addDays(-1);
    const QList<FxPosition> positions = CurrencyService(ctx.db, ctx.user).positions(day);
    Table t;
    t.title = QStringLiteral("Валутни позиции");
    t.subtitle = QStringLiteral("към %1 · по последния курс до тази дата").arg(date(day));
    t.emptyText = QStringLiteral("Няма неплатени фактури във валута и няма сметки във валута с наличност.");
    t.buttons = {Button{QStringLiteral("Сметки за разликите"), QStringLiteral("form:fxaccounts"), false},
                 Button{QStringLiteral("Преоцени"), QStringLiteral("form:fxrevalue"), true}};
    t.columns = {tableColumn(QStringLiteral("Позиция"), 0, 1, false),
                 tableColumn(QStringLiteral("Валута"), 70, 1, false),
                 tableColumn(QStringLiteral("Във валутата"), 130, 0, true),
                 tableColumn(QStringLiteral("По счетоводство, EUR"), 170, 0, true),
                 tableColumn(QStringLiteral("Курс за 1 EUR"), 120, 0, true),
                 tableColumn(QStringLiteral("По курса, EUR"), 130, 0, true),
                 tableColumn(QStringLiteral("Разлика"), 120, 0, true),
                 tableColumn(QString(), 110, 1, false)};
    // Fixes the order of the sections. A position whose kind is not listed here would be neither
    // shown nor added to the totals. The titles are UTF-8, hence fromUtf8 below, while the kinds
    // are plain ASCII.
    static const struct {
        const char *kind;
        const char *title;
    } groups[] = {{"receivable", "Вземания от клиенти"}, {"payable", "Задължения към доставчици"}, {"cash", "Банкови сметки и каси"}};
    Money gains;
    Money losses;
    for (const auto &group : groups) {
        const QString kind = QLatin1String(group.kind);
        // The heading waits for the first position of its group, so an empty group leaves no
        // heading.
        bool headed = false;
        for (const FxPosition &p : positions) {
            if (p.kind != kind)
                continue;
            if (!headed) {
                t.rows.append(sectionRow(QString::fromUtf8(group.title)));
                headed = true;
            }
            // Without a rate the difference is set to zero, so the position stays visible but does
            // not move the totals.
            const Money d = p.rate ? p.value - p.book : Money{};
            const Money magnitude = d.cents < 0 ? -d : d;
            const bool gain = positionGains(p);
            QList<Cell> cells = {cell(p.label, QStringLiteral("bold")),
                                 cell(p.currency, QStringLiteral("mono")),
                                 cell(p.amount.toString(), QStringLiteral("right")),
                                 cell(p.book.toString(), QStringLiteral("right")),
                                 p.rate ? cell(p.rate->rate.toString(), QStringLiteral("right mono"))
                                        : cell(QStringLiteral("няма курс"), QStringLiteral("right danger")),
                                 p.rate ? cell(p.value.toString(), QStringLiteral("right")) : cell(QString()),
                                 d.cents == 0 ? cell(QString())
                                              : cell(signedDifference(gain, magnitude),
                                                     gain ? QStringLiteral("right ok") : QStringLiteral("right danger"))};
            // A zero difference also lands in the losses, where it adds nothing. Both sums collect
            // positive magnitudes, which is why the net below is gains minus losses.
            if (gain)
                gains += magnitude;
            else
                losses += magnitude;
            Row row;
            // A position with a key opens the payment form; one without leads to the ledger of its
            // account. The list holds seven cells against eight columns, so the row without an
            // action gets an empty cell in the last one.
            if (!p.key.isEmpty()) {
                row = plainRow(cells);
                row.action = p.kind == QLatin1String("receivable") ? QStringLiteral("Постъпление") : QStringLiteral("Плати");
                row.key = QStringLiteral("form:fxpay:") + p.key;
            } else {
                cells.append(cell(QString()));
                row = plainRow(cells);
                row.link = QStringLiteral("rep.gl:") + p.account;
            }
            t.rows.append(row);
        }
    }
    // Without positions no total is added, so the table stays empty and keeps its first subtitle.
    // Gains of 12.00 and losses of 20.00 give a net of minus 8.00; a net of zero gets a plus.
    if (!t.rows.isEmpty()) {
        const Money net = gains - losses;
        t.rows.append(plainRow({cell(QStringLiteral("Общо")), cell(QString()), cell(QString()), cell(QString()), cell(QString()),
                                cell(QString()), cell(signedDifference(net.cents >= 0, net.cents < 0 ? -net : net), QStringLiteral("right")),
                                cell(QString())},
                               QStringLiteral("total")));
        t.subtitle = QStringLiteral("към %1 · положителни разлики %2 · отрицателни %3")
                         .arg(date(day), gains.toString(), losses.toString());
    }
    return t;
}

Builder currencyReportBuilder(const QString &sub)
{
    if (sub == QLatin1String("fx"))
        return currencyPositionsView;
    return Builder();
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
