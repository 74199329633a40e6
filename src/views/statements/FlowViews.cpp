// The cash flow statement, the statement of changes in equity, the schedule
// of non-current assets and the financial ratios.
#include "views/statements/StatementViews.h"

#include "data/Money.h"
#include "services/common/CountText.h"
#include "services/statements/StatementForms.h"

namespace tolmo::views {

namespace {

QString flowMoney(Money m, bool always)
{
    return always || m.cents != 0 ? m.toString() : QString();
}

QString flowIndent(int n)
{
    return QString(qMax(n, 0), QChar(0x00A0));
}

const QStringList &equityShortTitles()
{
    static const QStringList titles = {
        QStringLiteral("Записан капитал"), QStringLiteral("Премии от емисии"), QStringLiteral("Резерв от оценки"),
        QStringLiteral("Законови резерви"), QStringLiteral("Собств. акции"),    QStringLiteral("По учр. акт"),
        QStringLiteral("Други резерви"),   QStringLiteral("Неразпр. печалба"), QStringLiteral("Непокрита загуба"),
        QStringLiteral("Текущ резултат"),  QStringLiteral("Общо"),
    };
    return titles;
}

const QStringList &scheduleShortTitles()
{
    static const QStringList titles = {
        QStringLiteral("Начало"),   QStringLiteral("Вход"),    QStringLiteral("Изход"),   QStringLiteral("Край"),
        QStringLiteral("Оц. +"),    QStringLiteral("Оц. −"),   QStringLiteral("Преоц."),  QStringLiteral("Ам. нач."),
        QStringLiteral("Начисл."),  QStringLiteral("Отпис."),  QStringLiteral("Ам. край"), QStringLiteral("Оц. +"),
        QStringLiteral("Оц. −"),    QStringLiteral("Преоц."),  QStringLiteral("Балансова"),
    };
    return titles;
}

Table indirectCashFlowView(const Context &ctx)
{
    const FormStatement st = StatementForms(ctx.db, ctx.user).cashFlowIndirect(statementRange(ctx));
    Table t;
    t.title = QStringLiteral("Отчет за паричните потоци · косвен метод");
    t.subtitle = st.range.label();
    t.buttons << Button{QStringLiteral("Пряк метод"), QStringLiteral("go:fs.cf"), false}
              << Button{QStringLiteral("Връзка със сметките"), QStringLiteral("go:fs.map:CF"), false};
    t.chips << Chip{QStringLiteral("подредба на програмата"), false};
    // What the lines of section А leave unexplained is named, never a line.
    for (const QString &note : st.notes)
        t.chips << Chip{note, true};
    t.columns << tableColumn(QStringLiteral("Наименование на паричните потоци"), 0, 1, false, false)
              << tableColumn(QStringLiteral("Текущ период"), 160, 0, true, true)
              << tableColumn(st.previousRange.label(), 160, 0, true, true);
    for (const FormLine &line : st.lines) {
        if (line.kind == QLatin1String("header")) {
            t.rows << sectionRow(line.label);
            continue;
        }
        const bool total = line.kind == QLatin1String("total");
        const bool strong = total || line.level == 0;
        t.rows << plainRow({cell(flowIndent(3 * line.level) + line.label, strong ? QStringLiteral("bold") : QString()),
                            cell(line.amount.toString(), strong ? QStringLiteral("right bold") : QStringLiteral("right")),
                            cell(line.previous.toString(), QStringLiteral("right muted"))},
                           total ? QStringLiteral("total") : QStringLiteral("row"));
    }
    return t;
}

Table directCashFlowView(const Context &ctx, bool all)
{
    const CashFlow cf = StatementForms(ctx.db, ctx.user).cashFlow(statementRange(ctx));
    Table t;
    t.title = QStringLiteral("Отчет за паричните потоци · пряк метод");
    t.subtitle = cf.range.label();
    t.buttons << Button{QStringLiteral("Косвен метод"), QStringLiteral("go:fs.cf:i"), false}
              << (all ? Button{QStringLiteral("Основните колони"), QStringLiteral("go:fs.cf"), false}
                      : Button{QStringLiteral("Всички колони"), QStringLiteral("go:fs.cf:all"), false});
    t.columns << tableColumn(QStringLiteral("Наименование на паричните потоци"), 0, 1, false, false)
              << tableColumn(QStringLiteral("Код"), 64, 1, false, false)
              << tableColumn(QStringLiteral("Постъпления"), 116, 0, true, true)
              << tableColumn(QStringLiteral("Плащания"), 116, 0, true, true)
              << tableColumn(QStringLiteral("Нетен поток"), 116, 0, true, true);
    if (all)
        t.columns << tableColumn(QStringLiteral("Пост. (пр.)"), 104, 0, true, true)
                  << tableColumn(QStringLiteral("Плащ. (пр.)"), 104, 0, true, true)
                  << tableColumn(QStringLiteral("Нетен (пр.)"), 104, 0, true, true);
    else
        t.columns << tableColumn(QStringLiteral("Нетен поток, предх. период"), 190, 0, true, true);
    const Cell na = cell(QStringLiteral("x"), QStringLiteral("right muted"));
    for (const CashFlowLine &line : cf.lines) {
        if (line.kind == QLatin1String("header")) {
            t.rows << sectionRow(line.label);
            continue;
        }
        if (line.code == QLatin1String("61570") || line.code == QLatin1String("61580")) {
            QList<Cell> cells = {cell(line.label, QStringLiteral("bold")), cell(line.code, QStringLiteral("mono muted")),
                                 na, na, cell(line.receipts.toString(), QStringLiteral("right bold"))};
            if (all)
                cells << na << na;
            cells << cell(line.previousReceipts.toString(), QStringLiteral("right muted"));
            t.rows << plainRow(cells);
            continue;
        }
        const bool total = line.kind == QLatin1String("total");
        const QString style = total ? QStringLiteral("right bold") : QStringLiteral("right");
        QList<Cell> cells = {cell(flowIndent(3 * line.level) + line.label, total ? QStringLiteral("bold") : QString()),
                             cell(line.code, QStringLiteral("mono muted")),
                             cell(flowMoney(line.receipts, total), style), cell(flowMoney(line.payments, total), style),
                             cell(flowMoney(line.receipts - line.payments, total), style)};
        if (all)
            cells << cell(flowMoney(line.previousReceipts, false), QStringLiteral("right muted"))
                  << cell(flowMoney(line.previousPayments, false), QStringLiteral("right muted"));
        cells << cell(flowMoney(line.previousReceipts - line.previousPayments, false), QStringLiteral("right muted"));
        t.rows << plainRow(cells, total ? QStringLiteral("total") : QStringLiteral("row"));
    }
    const CashFlowLine *change = cf.line(QStringLiteral("61560"));
    const CashFlowLine *start = cf.line(QStringLiteral("61570"));
    const CashFlowLine *end = cf.line(QStringLiteral("61580"));
    if (change && start && end) {
        const Money d = start->receipts + (change->receipts - change->payments) - end->receipts;
        if (d.cents != 0)
            t.chips << Chip{QStringLiteral("Потоците не обясняват изменението: ") + d.toString(), true};
        else
            t.chips << Chip{QStringLiteral("Изменение = край − начало ✓"), false};
    }
    if (!cf.unmapped.isEmpty()) {
        QString text = QStringLiteral("В „Други потоци от основна дейност“: сметки ")
                       + cf.unmapped.mid(0, 8).join(QStringLiteral(", "));
        if (cf.unmapped.size() > 8)
            text += QStringLiteral(" …");
        t.chips << Chip{text, false};
    }
    return t;
}

} // namespace

Table cashFlowView(const Context &ctx)
{
    if (ctx.arg == QLatin1String("i"))
        return indirectCashFlowView(ctx);
    return directCashFlowView(ctx, ctx.arg == QLatin1String("all"));
}

Table equityView(const Context &ctx)
{
    const EquityStatement st = StatementForms(ctx.db, ctx.user).equity(statementRange(ctx));
    const bool all = ctx.arg == QLatin1String("all");
    const QStringList &titles = equityShortTitles();
    QList<int> shown;
    for (int i = 0; i < 11; ++i) {
        bool used = i == 10 || all;
        for (const EquityRow &row : st.rows)
            used = used || (i < row.values.size() && row.values.at(i).cents != 0);
        if (used)
            shown << i;
    }
    Table t;
    t.title = QStringLiteral("Отчет за собствения капитал");
    t.subtitle = st.range.label() + (all ? QString() : QStringLiteral(" · колоните без суми са скрити"));
    t.buttons << (all ? Button{QStringLiteral("Само колоните със суми"), QStringLiteral("go:fs.eq"), false}
                      : Button{QStringLiteral("Всички колони"), QStringLiteral("go:fs.eq:all"), false})
              << Button{QStringLiteral("Връзка със сметките"), QStringLiteral("go:fs.map:EQ"), false};
    t.columns << tableColumn(QStringLiteral("Показатели"), 0, 1, false, false)
              << tableColumn(QStringLiteral("Код"), 64, 1, false, false);
    const int width = shown.size() <= 7 ? 130 : 86;
    for (int i : std::as_const(shown))
        t.columns << tableColumn(QStringLiteral("%1. %2").arg(i + 1).arg(titles.at(i)), width, 0, true, true);
    for (const EquityRow &row : st.rows) {
        const QString labelStyle = row.total ? QStringLiteral("bold")
                                             : (row.detail ? QStringLiteral("muted") : QString());
        QList<Cell> cells = {cell((row.detail ? flowIndent(6) : QString()) + row.label, labelStyle),
                             cell(row.code, QStringLiteral("mono muted"))};
        for (int i : std::as_const(shown)) {
            const Money v = i < row.values.size() ? row.values.at(i) : Money{0};
            cells << cell(flowMoney(v, row.total), row.total ? QStringLiteral("right bold") : QStringLiteral("right"));
        }
        t.rows << plainRow(cells, row.total && row.code == QLatin1String("61740") ? QStringLiteral("total")
                                                                                  : QStringLiteral("row"));
    }
    return t;
}

Table assetScheduleView(const Context &ctx)
{
    const ReportRange range = statementRange(ctx);
    QStringList notes;
    const QList<AssetScheduleRow> rows = StatementForms(ctx.db, ctx.user).nonCurrentAssets(range, &notes);
    const bool all = ctx.arg == QLatin1String("all");
    const QStringList &titles = scheduleShortTitles();
    QList<int> shown;
    for (int i = 0; i < 15; ++i) {
        const int n = i + 1;
        if (all || !(n == 5 || n == 6 || n == 7 || n == 12 || n == 13 || n == 14))
            shown << i;
    }
    Table t;
    t.title = QStringLiteral("Справка за нетекущите (дълготрайните) активи");
    t.subtitle = range.label() + (all ? QString() : QStringLiteral(" · без колоните за последваща оценка"));
    t.buttons << (all ? Button{QStringLiteral("Основните колони"), QStringLiteral("go:fs.nca"), false}
                      : Button{QStringLiteral("Всички 15 колони"), QStringLiteral("go:fs.nca:all"), false});
    for (const QString &note : std::as_const(notes))
        t.chips << Chip{note, true};
    t.columns << tableColumn(QStringLiteral("Показатели"), 0, 1, false, false)
              << tableColumn(QStringLiteral("Код"), 52, 1, false, false);
    for (int i : std::as_const(shown))
        t.columns << tableColumn(QStringLiteral("%1. %2").arg(i + 1).arg(titles.at(i)), all ? 62 : 88, 0, true, true);
    for (const AssetScheduleRow &row : rows) {
        if (row.kind == QLatin1String("header")) {
            t.rows << sectionRow(row.label);
            continue;
        }
        const bool total = row.kind == QLatin1String("total");
        QList<Cell> cells = {cell(flowIndent(3 * row.level) + row.label, total ? QStringLiteral("bold") : QString()),
                             cell(row.code, QStringLiteral("mono muted"))};
        for (int i : std::as_const(shown)) {
            const Money v = i < row.values.size() ? row.values.at(i) : Money{0};
            cells << cell(flowMoney(v, total), total ? QStringLiteral("right bold") : QStringLiteral("right"));
        }
        t.rows << plainRow(cells, total && row.level == 0 ? QStringLiteral("total") : QStringLiteral("row"));
    }
    return t;
}

QString ratioText(const std::optional<Decimal> &value, const QString &unit)
{
    return ratioValueText(value, unit);
}

Table ratiosView(const Context &ctx)
{
    const ReportRange range = statementRange(ctx);
    const QList<RatioRow> rows = StatementForms(ctx.db, ctx.user).ratios(range);
    Table t;
    t.title = QStringLiteral("Финансови коефициенти");
    t.subtitle = range.label() + QStringLiteral(" · от редовете на баланса и на отчета за приходите и разходите");
    t.buttons << Button{QStringLiteral("Баланс"), QStringLiteral("go:fs.b"), false}
              << Button{QStringLiteral("Приходи и разходи"), QStringLiteral("go:fs.pl"), false};
    t.columns << tableColumn(QStringLiteral("Показател"), 330, 1, false, false)
              << tableColumn(QStringLiteral("Как се смята"), 0, 1, false, false)
              << tableColumn(QStringLiteral("Текущ период"), 130, 0, true, false)
              << tableColumn(QStringLiteral("Предходен"), 130, 0, true, false);
    QString lastGroup;
    for (const RatioRow &row : rows) {
        if (row.group != lastGroup) {
            t.rows << sectionRow(row.group);
            lastGroup = row.group;
        }
        t.rows << plainRow({cell(row.name, QStringLiteral("bold")), cell(row.formula, QStringLiteral("muted")),
                            cell(ratioText(row.current, row.unit), QStringLiteral("right bold")),
                            cell(ratioText(row.previous, row.unit), QStringLiteral("right muted"))});
    }
    return t;
}

} // namespace tolmo::views
