/*
 * Builds three read-out tables, for projects, cost-allocation rules and segment results, as rows
 * of formatted text. projectsView reads ctx.arg: a number that loads gives the card of that
 * project, anything else gives the list, whose row links carry the id that opens the card.
 * segmentsView links its project rows to the same card. The base figures come from the services,
 * and the code here derives differences, totals, margins and bar lengths from them. Buttons and
 * row keys name a form, a screen or a deletion as a string such as form:project:new. Cells are
 * placed by position, so a row must follow the column order of its table.
 */
#include "views/reports/ProjectViews.h"

#include "data/Database.h"
#include "services/ledger/AnalyticsService.h"
#include "services/reports/AllocationService.h"
#include "services/reports/ProjectService.h"
#include "services/reports/SegmentService.h"

#include <cstdlib>

namespace tolmo::views {

namespace {

// The raw value divided by 10000 is read as cents, which leaves a percentage with two decimals:
// 45678900 becomes 4568 cents, shown as 45.68 percent. An absent completion gives a dash, which
// keeps it apart from a completion of zero.
QString completionText(const std::optional<Decimal> &completion)
{
    if (!completion)
        return QStringLiteral("—");
    return Money{roundedDivide(completion->value, 10000)}.toString() + QStringLiteral(" %");
}

// Style of a right-aligned cell with a bar, whose length is the size of a as a whole percentage of
// the size of b. Signs are dropped, so a loss of 3000 against a largest result of 12000 gives
// right bar:25, followed by the given style.
QString barStyle(qint64 a, qint64 b, const QString &style)
{
    // A zero b cannot be divided by, so it yields an empty bar. The upper clamp matters when a is
    // larger than b: a budget of 100 with -300 spent works out at 300 and is cut to 100.
    const qint64 p = b == 0 ? 0 : std::clamp<qint64>(mulDivRound(std::llabs(a), 100, std::llabs(b)), 0, 100);
    return QStringLiteral("right bar:%1 %2").arg(p).arg(style);
}

// The one cell fills the first column only; kind is what tells a heading from a data row.
Row projectSectionRow(const QString &title)
{
    Row r;
    r.kind = QStringLiteral("section");
    r.cells << cell(title, QStringLiteral("bold"));
    return r;
}

// Fills five of the card's six columns: label, content, amount, then two blanks under the spent
// and remaining columns, which only the budget part of the card uses. The style applies to the
// amount alone.
Row projectCardRow(const QString &label, const QString &content, const QString &amount, const QString &style)
{
    Row r;
    r.cells << cell(label) << cell(content, QStringLiteral("bold")) << cell(amount, style) << cell(QString())
            << cell(QString());
    return r;
}

// Gives an empty string when neither date is set, and the caller turns that into a dash. With one
// date known, an ellipsis stands for the other, so a contract without an end reads as its start
// date, a dash and an ellipsis.
QString contractPeriodText(const Project &p)
{
    if (!p.startDate.isValid() && !p.endDate.isValid())
        return QString();
    return QStringLiteral("%1 – %2")
        .arg(p.startDate.isValid() ? date(p.startDate) : QStringLiteral("…"),
             p.endDate.isValid() ? date(p.endDate) : QStringLiteral("…"));
}

// The reporting date: the end of the chosen range, or else the last day of the month that begins
// at ctx.period. 1 February 2024 plus a month is 1 March, less a day is 29 February, so leap years
// need no special case. The fallback is a month end only if ctx.period is the first day of a
// month.
QDate projectDate(const Context &ctx)
{
    return ctx.to.isValid() ? ctx.to : ctx.period.addMonths(1).addDays(-1);
}

// Decides which projects get the button and the rows for revenue recognition; the kinds project
// and grant get neither.
bool isContract(const Project &p)
{
    return p.kind == QLatin1String("contract") || p.kind == QLatin1String("construction");
}

// State and budget are both asked for at the same date, which is also the one named in the heading
// of the results. The rows form up to three sections: contract terms, results to date and, if
// there are any lines, the budget.
Table projectCard(const Context &ctx, const ProjectService &service, const Project &p)
{
    const QDate at = projectDate(ctx);
    const ProjectState s = service.state(p, at);
    const QList<BudgetLine> budget = service.budget(p.id, at);
    Table t;
    t.title = QStringLiteral("%1 %2").arg(p.code, p.name);
    t.subtitle = ProjectService::kindTitle(p.kind).toLower() + (p.closed ? QStringLiteral(" · приключен") : QString());
    // The flag on the budget button is raised only for a grant that has no budget lines yet.
    t.buttons << Button{QStringLiteral("Промени"), QStringLiteral("form:project:%1").arg(p.id), false}
              << Button{QStringLiteral("Бюджетно перо"), QStringLiteral("form:budgetline:%1").arg(p.id),
                        p.kind == QLatin1String("grant") && budget.isEmpty()};
    // The flag is raised when the completion is known and recognised revenue differs from revenue
    // due, the same two conditions that recogniseForm tests before it offers its fields.
    if (isContract(p))
        t.buttons << Button{QStringLiteral("Признай прихода"), QStringLiteral("form:recognise:%1").arg(p.id),
                            s.completion && s.revenue != s.dueRevenue};
    t.columns << tableColumn(QStringLiteral("Показател"), 0, 1, false) << tableColumn(QStringLiteral("Съдържание"), 260, 1, false)
              << tableColumn(QStringLiteral("Сума, EUR"), 140, 0, true, true) << tableColumn(QStringLiteral("Изразходвано"), 140, 0, true, true)
              << tableColumn(QStringLiteral("Остатък"), 170, 0, true, true) << tableColumn(QString(), 90, 1, false);
    const QString right = QStringLiteral("right");
    // A planned cost of zero is shown as a dash because the card treats it as not entered, as the
    // completion row further down does too.
    t.rows << projectSectionRow(QStringLiteral("Договор"))
           << projectCardRow(QStringLiteral("Възложител или финансиращ"), p.partnerName.isEmpty() ? QStringLiteral("—") : p.partnerName,
                      QString(), right)
           << projectCardRow(QStringLiteral("Договор"),
                      p.contractNo.isEmpty() ? QStringLiteral("—")
                                             : p.contractNo + (p.contractDate.isValid() ? QStringLiteral(" от ") + date(p.contractDate)
                                                                                        : QString()),
                      QString(), right)
           << projectCardRow(QStringLiteral("Срок"), contractPeriodText(p).isEmpty() ? QStringLiteral("—") : contractPeriodText(p), QString(), right)
           << projectCardRow(p.kind == QLatin1String("grant") ? QStringLiteral("Размер на финансирането")
                                                        : QStringLiteral("Договорена сума"),
                      QString(), p.contract.toString(), QStringLiteral("right bold"))
           << projectCardRow(QStringLiteral("Планирани разходи"), QString(),
                      p.plannedCost.cents == 0 ? QStringLiteral("—") : p.plannedCost.toString(), right);
    if (!p.note.isEmpty())
        t.rows << projectCardRow(QStringLiteral("Бележка"), p.note, QString(), right);
    const Money result = s.revenue - s.cost;
    // A result of exactly zero is not a loss: only revenue below cost gets the warning style. The
    // middle text of the completion row tells where the percentage comes from, in order of
    // precedence: a completion entered by hand, then cost against planned cost if at least one
    // cent is planned, then nothing. The percentage itself comes from the service, so this order
    // has to stay in step with it.
    t.rows << projectSectionRow(QStringLiteral("Изпълнение към %1").arg(date(at)))
           << projectCardRow(QStringLiteral("Приходи от началото"), QString(), s.revenue.toString(), right)
           << projectCardRow(QStringLiteral("Разходи от началото"), QString(), s.cost.toString(), right)
           << projectCardRow(QStringLiteral("Резултат"), QString(), result.toString(),
                      s.revenue < s.cost ? QStringLiteral("right warn") : QStringLiteral("right bold"))
           << projectCardRow(QStringLiteral("Степен на завършеност"),
                      p.completion ? QStringLiteral("въведена")
                      : p.plannedCost.cents >= 1 ? QStringLiteral("разходи към планирани разходи")
                                                 : QStringLiteral("няма планирани разходи"),
                      completionText(s.completion), QStringLiteral("right bold"));
    if (isContract(p) && s.completion) {
        // Positive means revenue still to be recognised, negative means too much was recognised.
        // The label carries the sign, so the amount is shown without it: 6000.00 due with 7500.00
        // recognised gives -1500.00, shown as 1500.00 under the label for excess revenue. Zero
        // falls under the first label, in the ok style.
        const Money difference = s.dueRevenue - s.revenue;
        t.rows << projectCardRow(QStringLiteral("Приход според степента на завършеност"), QString(), s.dueRevenue.toString(), right)
               << projectCardRow(difference.cents >= 0 ? QStringLiteral("За признаване") : QStringLiteral("Признат в повече"),
                          QString(), Money{std::llabs(difference.cents)}.toString(),
                          difference.cents == 0 ? QStringLiteral("right ok") : QStringLiteral("right warn"));
    }
    if (!budget.isEmpty()) {
        t.rows << projectSectionRow(QStringLiteral("Бюджет по пера"));
        Money amount, spent;
        for (const BudgetLine &b : budget) {
            // Goes below zero once spending passes the budget, and the cell then takes the danger
            // style without a bar. Otherwise the bar shows the share spent, not the share left:
            // 250.00 spent of 1000.00 prints 750.00 with bar:25.
            const Money rest = b.amount - b.spent;
            Row r;
            r.cells << cell(b.code + QLatin1Char(' ') + b.name, QStringLiteral("bold"))
                    << cell(QStringLiteral("сметки ") + b.accounts, QStringLiteral("muted"))
                    << cell(b.amount.toString(), right) << cell(b.spent.toString(), right)
                    << cell(rest.toString(), rest.cents < 0 ? QStringLiteral("right danger")
                                                            : barStyle(b.spent.cents, b.amount.cents, QStringLiteral("ok")));
            r.action = QStringLiteral("Махни");
            // Carries the id of the budget line itself, unlike the button that adds a line, which
            // carries the id of the project.
            r.key = QStringLiteral("budgetline:delete:%1").arg(b.id);
            r.confirmTitle = QStringLiteral("Изтриване на бюджетно перо");
            r.confirmText = QStringLiteral("Перо „%1“ ще бъде изтрито от бюджета на проекта. Счетоводните записвания не се "
                                           "променят.")
                                .arg(b.name);
            r.confirmOk = QStringLiteral("Изтрий");
            r.confirmUndoes = true;
            t.rows << r;
            amount += b.amount;
            spent += b.spent;
        }
        // The remaining total is taken from the two sums. It equals the remaining amounts added
        // row by row, with overspent lines counted as negatives: 750.00 and -50.00 make 700.00.
        Row total;
        total.kind = QStringLiteral("total");
        total.cells << cell(QStringLiteral("Общо по перата")) << cell(QString()) << cell(amount.toString(), right)
                    << cell(spent.toString(), right) << cell((amount - spent).toString(), right);
        t.rows << total;
    }
    return t;
}

} // namespace

Table projectsView(const Context &ctx)
{
    const ProjectService service(ctx.db, ctx.user);
    bool ok = false;
    const qint64 id = ctx.arg.toLongLong(&ok, 10);
    // toLongLong clears ok for an empty or non-numeric argument. Such an argument, and an id that
    // does not load, both fall through to the list, so an outdated link still opens a screen.
    if (ok) {
        if (const std::optional<Project> p = service.load(id))
            return projectCard(ctx, service, *p);
    }
    const QDate at = projectDate(ctx);
    Table t;
    t.title = QStringLiteral("Проекти и договори");
    t.subtitle = QStringLiteral("приходи, разходи и резултат от началото на всеки до %1").arg(date(at));
    t.emptyText = QStringLiteral("Няма проекти. „Нов проект“ създава първия; след това го избирате в редовете на документите.");
    t.buttons << Button{QStringLiteral("Нов проект"), QStringLiteral("form:project:new"), true}
              << Button{QStringLiteral("Резултат по проекти"), QStringLiteral("go:rep.seg:prj"), false};
    t.columns << tableColumn(QStringLiteral("Код"), 110, 1, false) << tableColumn(QStringLiteral("Проект"), 0, 1, false)
              << tableColumn(QStringLiteral("Вид"), 150, 1, false) << tableColumn(QStringLiteral("Възложител"), 190, 1, false)
              << tableColumn(QStringLiteral("Договорено"), 120, 0, true, true) << tableColumn(QStringLiteral("Приходи"), 120, 0, true, true)
              << tableColumn(QStringLiteral("Разходи"), 120, 0, true, true) << tableColumn(QStringLiteral("Резултат"), 120, 0, true, true)
              << tableColumn(QStringLiteral("Завършен"), 100, 0, true);
    for (const Project &p : service.list(false)) {
        // One state call per project, all at the date that the card would use, so list and card
        // ask for the same figures in the same context.
        const ProjectState s = service.state(p, at);
        Row r;
        r.link = QStringLiteral("nom.prj:%1").arg(p.id);
        r.rowKey = QStringLiteral("project:%1").arg(p.id);
        // A zero contract amount is left blank, while zero revenue and cost are printed. A closed
        // project is recognised by its muted name and the note after its kind.
        r.cells << cell(p.code, QStringLiteral("mono bold"))
                << cell(p.name, p.closed ? QStringLiteral("muted") : QStringLiteral("bold"))
                << cell(ProjectService::kindTitle(p.kind) + (p.closed ? QStringLiteral(" · приключен") : QString()),
                        QStringLiteral("muted"))
                << cell(p.partnerName, p.closed ? QStringLiteral("muted") : QString())
                << cell(p.contract.cents == 0 ? QString() : p.contract.toString(), QStringLiteral("right"))
                << cell(s.revenue.toString(), QStringLiteral("right")) << cell(s.cost.toString(), QStringLiteral("right"))
                << cell((s.revenue - s.cost).toString(),
                        s.revenue < s.cost ? QStringLiteral("right warn") : QStringLiteral("right bold"))
                << cell(completionText(s.completion), QStringLiteral("right muted"));
        t.rows << r;
    }
    return t;
}

Table allocationRulesView(const Context &ctx)
{
    // A rule refers to its dimension by id, so the names are collected once before the loop
    // instead of being looked up for every rule. An id that is not in the map gives an empty cell,
    // as QHash::value then returns a default string.
    QHash<qint64, QString> dimensionNames;
    for (const Dimension &d : AnalyticsService(ctx.db, QString()).dimensions(false))
        dimensionNames.insert(d.id, d.name);
    const AllocationService service(ctx.db, ctx.user);
    Table t;
    t.title = QStringLiteral("Разпределение на общи разходи");
    t.subtitle = QStringLiteral("за справките по центрове и проекти; не създава счетоводни записвания");
    t.emptyText = QStringLiteral("Няма правила. „Ново правило“ избира чии разходи се делят, между кои центрове и по какъв ключ.");
    t.buttons << Button{QStringLiteral("Ново правило"), QStringLiteral("form:allocrule:new"), true}
              << Button{QStringLiteral("Резултат по центрове"), QStringLiteral("go:rep.seg"), false};
    t.columns << tableColumn(QStringLiteral("Правило"), 0, 1, false) << tableColumn(QStringLiteral("Признак"), 140, 1, false)
              << tableColumn(QStringLiteral("От"), 150, 1, false) << tableColumn(QStringLiteral("Сметки"), 90, 1, false)
              << tableColumn(QStringLiteral("Ключ"), 220, 1, false) << tableColumn(QStringLiteral("Към"), 190, 1, false)
              << tableColumn(QString(), 90, 1, false);
    for (const AllocationRule &rule : service.rules(false)) {
        Row r;
        r.rowKey = QStringLiteral("allocrule:%1").arg(rule.id);
        // The key column joins up to three parts: the kind of key, the label of the weights and a
        // mark for a stopped rule. An active rule without a label shows the kind alone.
        QString key = AllocationService::keyTitle(rule.keyKind);
        if (!rule.keyLabel.isEmpty())
            key += QStringLiteral(" · ") + rule.keyLabel;
        if (!rule.active)
            key += QStringLiteral(" · спряно");
        // A source id of zero or less means costs that carry no value of the dimension, the
        // meaning that option 0 has in allocationForm. A stopped rule has its name muted and its
        // key in the warning style.
        r.cells << cell(rule.name, rule.active ? QStringLiteral("bold") : QStringLiteral("muted"))
                << cell(dimensionNames.value(rule.dimensionId), QStringLiteral("muted"))
                << cell(rule.sourceValueId > 0 ? rule.sourceName : QStringLiteral("разходите без стойност"))
                << cell(rule.accounts, QStringLiteral("mono"))
                << cell(key, rule.active ? QStringLiteral("muted") : QStringLiteral("warn"))
                << cell(service.targetsText(rule), QStringLiteral("mono"));
        r.action = QStringLiteral("Изтрий");
        r.key = QStringLiteral("allocrule:delete:%1").arg(rule.id);
        r.confirmTitle = QStringLiteral("Изтриване на правило");
        r.confirmText = QStringLiteral("Правилото „%1“ ще бъде изтрито. Справките ще показват разходите там, където са "
                                       "осчетоводени.")
                            .arg(rule.name);
        r.confirmOk = QStringLiteral("Изтрий");
        r.confirmUndoes = true;
        t.rows << r;
    }
    return t;
}

// The argument picks the breakdown: item, partner, prj for projects, dim: with an id for one
// dimension, and anything else for the first active dimension that is not the projects one. Items
// and partners have no column for allocated costs.
Table segmentsView(const Context &ctx)
{
    // Each end falls back on its own: with only ctx.from set, the range runs from there to the end
    // of the month that starts at ctx.period.
    const ReportRange range{ctx.from.isValid() ? ctx.from : ctx.period,
                            ctx.to.isValid() ? ctx.to : ctx.period.addMonths(1).addDays(-1)};
    const qint64 projects = ProjectService(ctx.db, QString()).dimension();
    const SegmentService segments(ctx.db);
    QList<SegmentRow> rows;
    QString suffix;
    // Stays 0 for items and partners and when no dimension is found. Below, 0 therefore means no
    // dimension: it skips the query and helps to choose the empty text.
    qint64 dim = 0;
    // Decides the layout: seven columns when true, six when false. The header, the data rows and
    // the total row each test it, and a column added in only some of them would shift the cells
    // after it.
    bool showAllocated = false;
    const bool byItem = ctx.arg == QLatin1String("item");
    const bool byPartner = ctx.arg == QLatin1String("partner");
    if (byItem) {
        rows = segments.byItem(range);
        suffix = QStringLiteral("по стоки и услуги");
    } else if (byPartner) {
        rows = segments.byPartner(range);
        suffix = QStringLiteral("по клиенти и доставчици");
    } else {
        const QList<Dimension> active = AnalyticsService(ctx.db, QString()).dimensions(true);
        if (ctx.arg == QLatin1String("prj")) {
            dim = projects;
        } else if (ctx.arg.startsWith(QLatin1String("dim:"))) {
            // Four is the length of dim:, so dim:12 gives 12. Text that is not a number gives 0,
            // which leads to an empty table.
            dim = ctx.arg.mid(4).toLongLong();
        } else {
            // The projects dimension is passed over because it has its own argument, prj. If it is
            // the only active one, dim stays 0.
            for (const Dimension &d : active) {
                if (d.id != projects) {
                    dim = d.id;
                    break;
                }
            }
        }
        suffix = ctx.arg == QLatin1String("prj") ? QStringLiteral("по проекти") : QStringLiteral("по центрове");
        // The general wording gives way to the dimension's own name when the dimension is among
        // the active ones. An id that is not listed there keeps the general title.
        for (const Dimension &d : active) {
            if (d.id == dim && dim != 0)
                suffix = QStringLiteral("по „%1“").arg(d.name);
        }
        if (dim > 0) {
            rows = segments.byDimension(dim, range);
            showAllocated = true;
        }
    }
    Table t;
    t.title = QStringLiteral("Приходи, разходи и резултат ") + suffix;
    t.subtitle = range.label();
    // Three causes of an empty table get different texts: a breakdown that has no figures in the
    // period, no projects, and no dimension to break down by.
    if (dim != 0 || byItem || byPartner)
        t.emptyText = QStringLiteral("Няма приходи и разходи за периода с такава разбивка.");
    else if (ctx.arg == QLatin1String("prj"))
        t.emptyText = QStringLiteral("Няма проекти: създайте първия от „Номенклатури › Още › Проекти и договори“.");
    else
        t.emptyText = QStringLiteral("Няма аналитичен признак за центрове: добавете го от „Номенклатури › Още › Аналитични "
                                     "признаци“.");
    t.buttons << Button{QStringLiteral("Центрове"), QStringLiteral("go:rep.seg"), false}
              << Button{QStringLiteral("Проекти"), QStringLiteral("go:rep.seg:prj"), false}
              << Button{QStringLiteral("Клиенти"), QStringLiteral("go:rep.seg:partner"), false}
              << Button{QStringLiteral("Продукти"), QStringLiteral("go:rep.seg:item"), false};
    t.columns << tableColumn(QStringLiteral("Код"), 120, 1, false) << tableColumn(QStringLiteral("Наименование"), 0, 1, false)
              << tableColumn(QStringLiteral("Приходи"), 130, 0, true, true)
              << tableColumn(showAllocated ? QStringLiteral("Собствени разходи") : QStringLiteral("Разходи"), 150, 0, true, true);
    if (showAllocated)
        t.columns << tableColumn(QStringLiteral("Разпределени"), 130, 0, true, true);
    t.columns << tableColumn(QStringLiteral("Резултат"), 130, 0, true, true) << tableColumn(QStringLiteral("Марж"), 130, 0, true);
    // Bars are scaled to the largest result by size, so a full pass over the rows has to finish
    // before the first one is built. Results of 800 and -200 give bars of 100 and 25. If all
    // results are zero, this stays 0 and barStyle returns empty bars.
    qint64 largest = 0;
    for (const SegmentRow &r : rows)
        largest = std::max<qint64>(largest, std::llabs((r.revenue - r.cost - r.allocated).cents));
    Money revenue, cost, allocated;
    for (const SegmentRow &s : rows) {
        const Money result = s.revenue - s.cost - s.allocated;
        Row r;
        if (showAllocated && dim == projects && s.id > 0) {
            // s.id is the id of an analytic value, not of a project, so it is translated through
            // projects.value_id. COALESCE turns a missing match into 0, and such a row gets no
            // link.
            const qint64 project =
                ctx.db.scalar(QStringLiteral("SELECT COALESCE((SELECT id FROM projects WHERE value_id = ?), 0)"), {s.id})
                    .toLongLong();
            if (project > 0)
                r.link = QStringLiteral("nom.prj:%1").arg(project);
        } else if (byPartner && s.id > 0) {
            r.link = QStringLiteral("rep.pc:%1").arg(s.id);
        }
        r.cells << cell(s.code, QStringLiteral("mono")) << cell(s.name, s.id <= 0 ? QStringLiteral("muted") : QStringLiteral("bold"))
                << cell(s.revenue.cents == 0 ? QString() : s.revenue.toString(), QStringLiteral("right"))
                << cell(s.cost.cents == 0 ? QString() : s.cost.toString(), QStringLiteral("right"));
        if (showAllocated)
            r.cells << cell(s.allocated.cents == 0 ? QString() : s.allocated.toString(), QStringLiteral("right muted"));
        // The margin is the result times 10000 over revenue, read as cents, which gives a
        // percentage with two decimals: 250.00 on 1000.00 is 25000 * 10000 / 100000 = 2500, or
        // 25.00. Dividing by the size of the revenue keeps the sign of the result, so a loss on
        // negative revenue does not become a positive margin. Zero revenue shows a dash, which
        // also avoids dividing by zero.
        r.cells << cell(result.toString(), barStyle(result.cents, largest,
                                                    result.cents < 0 ? QStringLiteral("warn bold") : QStringLiteral("ok bold")))
                << cell(s.revenue.cents == 0
                            ? QStringLiteral("—")
                            : Money{mulDivRound(result.cents, 10000, std::llabs(s.revenue.cents))}.toString() + QStringLiteral(" %"),
                        QStringLiteral("right muted"));
        t.rows << r;
        revenue += s.revenue;
        cost += s.cost;
        allocated += s.allocated;
    }
    // Without rows there is no total either, so t.rows stays empty and does not hold a lone line
    // of zeros. The total result has no bar, and the margin cell is left blank.
    if (!rows.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        total.cells << cell(QString()) << cell(QStringLiteral("Общо")) << cell(revenue.toString(), QStringLiteral("right"))
                    << cell(cost.toString(), QStringLiteral("right"));
        if (showAllocated)
            total.cells << cell(allocated.toString(), QStringLiteral("right"));
        total.cells << cell((revenue - cost - allocated).toString(), QStringLiteral("right")) << cell(QString());
        t.rows << total;
    }
    return t;
}

} // namespace tolmo::views
