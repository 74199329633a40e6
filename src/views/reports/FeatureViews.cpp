#include "views/reports/FeatureViews.h"

#include "services/documents/CorrectionService.h"
#include "services/ledger/AnalyticsService.h"
#include "services/reports/ReportRange.h"

namespace tolmo::views {

namespace {

ReportRange rangeOf(const Context &ctx)
{
    return ReportRange{ctx.from.isValid() ? ctx.from : ctx.period,
                       ctx.to.isValid() ? ctx.to : ctx.period.addMonths(1).addDays(-1)};
}

QString blankZero(const Money &m)
{
    return m.cents == 0 ? QString() : m.toString();
}

QString blankZero(const Decimal &d)
{
    return d.value == 0 ? QString() : d.toString();
}

} // namespace

Table featureTurnovers(const Context &ctx)
{
    const QString feature = ctx.arg.isEmpty() ? QStringLiteral("partner") : ctx.arg;
    const bool quantities = feature == QLatin1String("quantity") || feature == QLatin1String("item");
    const bool currency = feature == QLatin1String("currency");
    const ReportRange range = rangeOf(ctx);
    const AnalyticsService analytics(ctx.db, QString());
    const QString name = analytics.featureName(feature);
    Table t;
    t.title = QStringLiteral("Обороти по признак „%1“").arg(name);
    t.subtitle = range.label() + QStringLiteral(" · само сметките, които водят признака · без приключвателните статии");
    t.emptyText = QStringLiteral("Няма движения по сметки, които водят този признак. Признаците се включват в "
                                 "„Номенклатури › Сметкоплан“.");
    t.buttons << Button{QStringLiteral("Друг признак"), QStringLiteral("form:anfeature"), true};
    t.columns << tableColumn(QStringLiteral("Сметка"), 90, 1, false)
              << tableColumn(feature == QLatin1String("quantity") ? QStringLiteral("Мярка") : name, 0, 1, false)
              << tableColumn(QStringLiteral("Оборот Дт"), 130, 0, true, true) << tableColumn(QStringLiteral("Оборот Кт"), 130, 0, true, true);
    if (quantities)
        t.columns << tableColumn(QStringLiteral("Количество Дт"), 130, 0, true) << tableColumn(QStringLiteral("Количество Кт"), 130, 0, true);
    if (currency)
        t.columns << tableColumn(QStringLiteral("Във валута Дт"), 130, 0, true) << tableColumn(QStringLiteral("Във валута Кт"), 130, 0, true);
    const QString filter = ctx.filter.trimmed();
    QString lastAccount;
    bool first = true;
    Money debit, credit;
    for (const FeatureTurnover &row : analytics.turnovers(feature, range.from, range.to)) {
        if (!filter.isEmpty() && !row.account.startsWith(filter) && !row.valueName.contains(filter, Qt::CaseInsensitive))
            continue;
        if (first || row.account != lastAccount) {
            Row section;
            section.kind = QStringLiteral("section");
            for (qsizetype i = 0; i < t.columns.size(); ++i)
                section.cells << cell(QString());
            section.cells[0] = cell(row.account, QStringLiteral("mono"));
            section.cells[1] = cell(row.account + QLatin1Char(' ') + row.accountName);
            t.rows << section;
            lastAccount = row.account;
            first = false;
        }
        Row r;
        r.link = QStringLiteral("rep.gl:") + row.account;
        r.cells << cell(row.account, QStringLiteral("mono muted"))
                << cell(row.valueName, row.value.isEmpty() ? QStringLiteral("muted") : QString())
                << cell(blankZero(row.debit), QStringLiteral("right")) << cell(blankZero(row.credit), QStringLiteral("right"));
        if (quantities)
            r.cells << cell(blankZero(row.debitQuantity), QStringLiteral("right"))
                    << cell(blankZero(row.creditQuantity), QStringLiteral("right"));
        if (currency)
            r.cells << cell(blankZero(row.debitFx), QStringLiteral("right")) << cell(blankZero(row.creditFx), QStringLiteral("right"));
        t.rows << r;
        debit += row.debit;
        credit += row.credit;
    }
    if (!t.rows.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        total.cells << cell(QString()) << cell(QStringLiteral("Общо")) << cell(debit.toString(), QStringLiteral("right"))
                    << cell(credit.toString(), QStringLiteral("right"));
        while (total.cells.size() < t.columns.size())
            total.cells << cell(QString());
        t.rows << total;
    }
    return t;
}

Table correctionsView(const Context &ctx)
{
    const ReportRange range = rangeOf(ctx);
    Table t;
    t.title = QStringLiteral("Корекции от минали периоди");
    t.subtitle = QStringLiteral("статии в текущия период за грешки от предходни");
    t.emptyText = QStringLiteral("Няма корекции за периода.");
    t.buttons << Button{QStringLiteral("Нова корекция"), QStringLiteral("form:correction:new"), true};
    t.columns << tableColumn(QStringLiteral("Дата"), 100, 1, false) << tableColumn(QStringLiteral("Документ"), 130, 1, false)
              << tableColumn(QStringLiteral("За период"), 100, 1, false) << tableColumn(QStringLiteral("Какво се коригира"), 0, 1, false)
              << tableColumn(QStringLiteral("Дт / Кт"), 130, 1, false) << tableColumn(QStringLiteral("Сума, EUR"), 120, 1, true, true)
              << tableColumn(QStringLiteral("Състояние"), 120, 1, false);
    const QString filter = ctx.filter.trimmed();
    Money posted;
    for (const Correction &c : CorrectionService(ctx.db, ctx.user).corrections(range.from, range.to)) {
        const QString text = QStringList{c.reference, c.reason, c.accounts, c.period}.join(QLatin1Char(' '));
        if (!filter.isEmpty() && !text.contains(filter, Qt::CaseInsensitive))
            continue;
        Row r;
        r.cells << cell(date(c.date), QStringLiteral("mono")) << cell(c.reference, QStringLiteral("mono bold"))
                << cell(c.period, QStringLiteral("mono")) << cell(c.reason) << cell(c.accounts, QStringLiteral("mono"))
                << cell(c.amount.toString(), QStringLiteral("mono"))
                << (c.posted ? cell(QStringLiteral("Осчетоводена"), QStringLiteral("ok"))
                             : cell(QStringLiteral("Чернова"), QStringLiteral("warn")));
        t.rows << r;
        if (c.posted)
            posted += c.amount;
    }
    if (!t.rows.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        total.cells << cell(QStringLiteral("Общо осчетоводени"), QStringLiteral("bold")) << cell(QString()) << cell(QString())
                    << cell(QString()) << cell(QString()) << cell(posted.toString(), QStringLiteral("mono bold"))
                    << cell(QString());
        t.rows << total;
    }
    return t;
}

} // namespace tolmo::views
