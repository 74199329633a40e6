#include "views/automation/AutomationViews.h"

#include "services/automation/AnomalyService.h"
#include "services/automation/MonthEndService.h"

namespace tolmo::views {

Table monthEndView(const Context &ctx)
{
    const QDate first(ctx.period.year(), ctx.period.month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    Table t;
    t.title = QStringLiteral("Месечни процедури за %1").arg(first.toString(QStringLiteral("MM.yyyy")));
    t.subtitle = QStringLiteral("с дата %1").arg(date(last));
    t.columns = {Column{QStringLiteral("Процедура"), 0, 2, false}, Column{QStringLiteral("Какво има"), 0, 3, false},
                 Column{QStringLiteral("Състояние"), 170, 1, false}, Column{QString(), 100, 1, false}};
    int waiting = 0;
    for (const MonthEndStep &step : MonthEndService(ctx.db, ctx.user).steps(first.year(), first.month())) {
        Cell state = cell(QStringLiteral("Няма"), QStringLiteral("muted"));
        if (step.state == QLatin1String("done")) {
            state = cell(QStringLiteral("Готово"), QStringLiteral("ok"));
        } else if (step.state == QLatin1String("pending")) {
            state = cell(QStringLiteral("Чака"), QStringLiteral("warn"));
            ++waiting;
        } else if (step.state == QLatin1String("blocked")) {
            state = cell(QStringLiteral("Не може"), QStringLiteral("danger"));
        }
        Row r;
        r.cells = {cell(step.title, QStringLiteral("bold")), cell(step.detail, QStringLiteral("muted")), state};
        r.docId = step.documentId;
        r.action = QStringLiteral("Отвори");
        r.key = QStringLiteral("go:") + step.viewKey;
        t.rows.append(r);
    }
    if (waiting > 0) {
        const QString month = QStringLiteral("%1-%2").arg(first.year()).arg(first.month());
        t.buttons = {Button{QStringLiteral("Като чернови"), QStringLiteral("monthend:run:") + month, false},
                     Button{QStringLiteral("Изпълни и осчетоводи"), QStringLiteral("monthend:post:") + month, true}};
        t.chips = {Chip{QStringLiteral("%1 чакат").arg(waiting), true}};
    } else {
        t.chips = {Chip{QStringLiteral("Няма чакащи ✓"), false}};
    }
    return t;
}

Table anomaliesView(const Context &ctx)
{
    const QDate from = ctx.from.isValid() ? ctx.from : QDate(ctx.period.year(), 1, 1);
    const QDate to = ctx.to.isValid() ? ctx.to
                                      : QDate(ctx.period.year(), ctx.period.month(), 1).addMonths(1).addDays(-1);
    const AnomalyService service(ctx.db, ctx.user);
    Table t;
    t.title = QStringLiteral("Аномалии и дубликати");
    t.subtitle = QStringLiteral("%1 – %2 · документи, които си струва да погледнете").arg(date(from), date(to));
    t.emptyText = QStringLiteral("Няма документи, които да изглеждат необичайно.");
    if (const int reviewed = service.acknowledged(); reviewed > 0)
        t.buttons = {Button{QStringLiteral("Покажи прегледаните (%1)").arg(reviewed), QStringLiteral("anomaly:reset"),
                            false}};
    t.columns = {Column{QStringLiteral("Вид"), 170, 1, false},     Column{QStringLiteral("Документ"), 150, 1, false},
                 Column{QStringLiteral("Дата"), 100, 1, false},    Column{QStringLiteral("Сума"), 110, 0, true},
                 Column{QStringLiteral("Защо"), 0, 1, false},      Column{QString(), 120, 1, false}};
    int severe = 0;
    for (const Anomaly &a : service.find(from, to, ctx.today)) {
        severe += a.severe ? 1 : 0;
        Row r;
        r.docId = a.documentId;
        r.cells = {cell(a.title, a.severe ? QStringLiteral("danger bold") : QStringLiteral("warn")),
                   cell(a.label, QStringLiteral("mono")), cell(date(a.date)),
                   cell(a.amount.toString(), QStringLiteral("right")), cell(a.text, QStringLiteral("muted"))};
        r.action = QStringLiteral("Прегледана");
        r.key = QStringLiteral("anomaly:ack:%1:%2").arg(a.kind, a.ref);
        t.rows.append(r);
    }
    if (severe > 0)
        t.chips = {Chip{QStringLiteral("%1 дубликата").arg(severe), true}};
    return t;
}

} // namespace tolmo::views
