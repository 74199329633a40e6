#include "views/AnalysisViews.h"

#include "data/Database.h"
#include "data/Money.h"
#include "services/reports/ReportBuilder.h"
#include "views/ReportScheduleViews.h"

namespace tolmo::views {

namespace {

QString titles(const QStringList &keys, const QList<ReportChoice> &choices)
{
    QStringList out;
    for (const QString &key : keys) {
        for (const ReportChoice &c : choices) {
            if (c.first == key) {
                out << c.second;
                break;
            }
        }
    }
    return out.join(QStringLiteral(", "));
}

QString filterText(const Database &db, const ReportSpec &spec)
{
    QStringList parts;
    if (!spec.accounts.simplified().isEmpty())
        parts << QStringLiteral("сметки ") + spec.accounts.simplified();
    if (!spec.counters.simplified().isEmpty())
        parts << QStringLiteral("срещу ") + spec.counters.simplified();
    if (spec.partnerId > 0) {
        const QString name =
            db.scalar(QStringLiteral("SELECT COALESCE((SELECT name FROM partners WHERE id = ?), '')"), {spec.partnerId})
                .toString();
        parts << (name.isEmpty() ? QStringLiteral("контрагент %1").arg(spec.partnerId) : name);
    }
    if (!spec.docType.isEmpty())
        parts << QStringLiteral("документи ") + spec.docType;
    if (!spec.text.simplified().isEmpty())
        parts << QStringLiteral("съдържа „%1“").arg(spec.text.simplified());
    return parts.join(QStringLiteral(" · "));
}

Column leftColumn(const QString &title, int width)
{
    Column c;
    c.title = title;
    c.width = width;
    return c;
}

QString valueText(qint64 value, bool count)
{
    return count ? QString::number(value) : Money{value}.toString();
}

Table savedReports(const Context &ctx, const ReportBuilder &builder)
{
    Table t;
    t.title = QStringLiteral("Генератор на справки");
    t.subtitle = QStringLiteral("справки по счетоводните записвания, които сами подреждате и запазвате");
    t.emptyText = QStringLiteral("Няма запазени справки. „Нова справка“ създава първата.");
    t.buttons << Button{QStringLiteral("Нова справка"), QStringLiteral("form:report:new"), true}
              << Button{QStringLiteral("Графици за изпращане"), QStringLiteral("go:rep.sch"), false};
    t.columns << leftColumn(QStringLiteral("Справка"), 0) << leftColumn(QStringLiteral("Групирана по"), 280)
              << leftColumn(QStringLiteral("Суми"), 220) << leftColumn(QStringLiteral("Само за"), 300);
    const QList<ReportChoice> fields = builder.fields();
    for (const ReportSpec &spec : builder.templates()) {
        Row r;
        r.link = QStringLiteral("rep.q:%1").arg(spec.id);
        r.rowKey = QStringLiteral("report:%1").arg(spec.id);
        r.cells << cell(spec.name, QStringLiteral("bold")) << cell(titles(spec.groups, fields))
                << cell(titles(spec.measures, ReportBuilder::measures()), QStringLiteral("muted"))
                << cell(filterText(ctx.db, spec), QStringLiteral("muted"));
        t.rows << r;
    }
    return t;
}

} // namespace

Table reportBuilderView(const Context &ctx)
{
    const ReportBuilder builder(ctx.db, ctx.user);
    const std::optional<ReportSpec> spec = ctx.arg.isEmpty() ? std::nullopt : builder.load(ctx.arg.toLongLong());
    if (!spec)
        return savedReports(ctx, builder);
    const ReportRange range{ctx.from.isValid() ? ctx.from : ctx.period,
                            ctx.to.isValid() ? ctx.to : ctx.period.addMonths(1).addDays(-1)};
    const ReportResult result = builder.run(*spec, range);
    const QString filters = filterText(ctx.db, *spec);
    Table t;
    t.title = spec->name;
    t.subtitle = range.label() + (filters.isEmpty() ? QString() : QStringLiteral(" · ") + filters);
    t.emptyText = QStringLiteral("Няма записвания за периода, които отговарят на справката.");
    t.buttons << Button{QStringLiteral("Промени"), QStringLiteral("form:report:%1").arg(spec->id), false}
              << Button{QStringLiteral("Изпращай по график"), QStringLiteral("form:repsched:new:rep.q:%1").arg(spec->id), false}
              << Button{QStringLiteral("Изтрий"), QStringLiteral("form:reportdel:%1").arg(spec->id), false};
    for (qsizetype i = 0; i < result.groupTitles.size(); ++i)
        t.columns << leftColumn(result.groupTitles.at(i), i == 0 ? 0 : 220);
    for (qsizetype i = 0; i < result.measureTitles.size(); ++i) {
        Column c = leftColumn(result.measureTitles.at(i), 150);
        c.flex = 0;
        c.right = true;
        c.amount = !result.countColumns.at(i);
        t.columns << c;
    }
    for (const ReportResultRow &row : result.rows) {
        Row r;
        for (qsizetype i = 0; i < row.cells.size(); ++i)
            r.cells << cell(row.cells.at(i), i == 0 ? QStringLiteral("bold") : QString());
        for (qsizetype i = 0; i < row.values.size(); ++i)
            r.cells << cell(valueText(row.values.at(i), result.countColumns.at(i)), QStringLiteral("right"));
        if (row.documentId > 0)
            r.docId = row.documentId;
        else if (!row.account.isEmpty())
            r.link = QStringLiteral("rep.gl:") + row.account;
        t.rows << r;
    }
    if (!result.rows.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        total.cells << cell(QStringLiteral("Общо"));
        for (qsizetype i = 1; i < result.groupTitles.size(); ++i)
            total.cells << cell(QString());
        for (qsizetype i = 0; i < result.totals.size(); ++i)
            total.cells << cell(valueText(result.totals.at(i), result.countColumns.at(i)), QStringLiteral("right"));
        t.rows << total;
    }
    return t;
}

Builder analysisBuilder(const QString &sub)
{
    if (sub == QLatin1String("q"))
        return reportBuilderView;
    if (sub == QLatin1String("sch"))
        return reportSchedulesView;
    return Builder();
}

} // namespace tolmo::views
