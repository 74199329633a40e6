#include "views/masterdata/NomenclatureViews.h"

#include "data/Database.h"
#include "services/ledger/OpeningBalanceService.h"
#include "services/documents/PostingRuleService.h"
#include "services/documents/TemplateService.h"

namespace tolmo::views {

namespace {

QString ruleAction(const PostingRule &rule)
{
    if (!rule.vatRate)
        return rule.note;
    const QString separator = rule.note.isEmpty() ? QString() : QStringLiteral(" · ");
    return rule.note + separator + QStringLiteral("ДДС %1 %").arg(rule.vatRate->toString());
}

} // namespace

Table postingRulesView(const Context &ctx)
{
    Table table;
    table.title = QStringLiteral("Правила за автоматично контиране");
    table.subtitle =
        QStringLiteral("прилагат се при въвеждане на фактура от доставчик и при импорт на банково извлечение");
    table.emptyText = QStringLiteral("Няма правила. Добавете с „Нов“.");
    table.buttons = {{QStringLiteral("Правила по документ"), QStringLiteral("go:nom.dr"), false}};
    table.columns = {
        {QStringLiteral("Условие"), 0, 1, false},   {QStringLiteral("Дебит"), 90, 1, false},
        {QStringLiteral("Кредит"), 90, 1, false},   {QStringLiteral("Действие"), 0, 1, false},
        {QStringLiteral("Състояние"), 120, 1, false},
    };
    const QString bank = QStringLiteral("банка");
    for (const PostingRule &rule : PostingRuleService(ctx.db, ctx.user).rules(false)) {
        // The empty side is the bank account of the statement line, or the
        // supplier's account 401 for a supplier rule.
        const QString credit = !rule.credit.isEmpty() ? rule.credit
                               : rule.kind == QLatin1String("partner") ? QStringLiteral("401")
                                                                         : bank;
        Row row;
        row.rowKey = QStringLiteral("rule:%1").arg(rule.id);
        row.cells = {cell(rule.condition(), QStringLiteral("bold")),
                     cell(rule.debit.isEmpty() ? bank : rule.debit, QStringLiteral("mono green")),
                     cell(credit, QStringLiteral("mono green")), cell(ruleAction(rule), QStringLiteral("muted")),
                     rule.active ? cell(QStringLiteral("Активно"), QStringLiteral("ok"))
                                 : cell(QStringLiteral("Изключено"), QStringLiteral("muted"))};
        table.rows.append(row);
    }
    return table;
}

Table openingBalancesView(const Context &ctx)
{
    const int year = ctx.period.year();
    const OpeningBalanceService service(ctx.db, ctx.user);

    Table table;
    table.title = QStringLiteral("Начални салда");
    table.subtitle = QStringLiteral("към 01.01.%1 · по контрагенти за сметките, водени така · импорт от CSV: "
                                    "сметка;контрагент;дебит;кредит[;валута;сума във валута]")
                         .arg(year);
    table.emptyText = QStringLiteral("Няма начални салда за годината. Добавете с „Нов“ или „Импорт CSV“.");
    Column debit{QStringLiteral("Дебит"), 140, 0, true};
    debit.amount = true;
    Column credit{QStringLiteral("Кредит"), 140, 0, true};
    credit.amount = true;
    table.columns = {
        {QStringLiteral("Сметка"), 70, 1, false},
        {QStringLiteral("Наименование"), 0, 1, false},
        {QStringLiteral("Контрагент"), 0, 1, false},
        debit,
        credit,
        {QStringLiteral("Във валута"), 150, 0, true},
    };

    // Checked: a file from an earlier version may hold balances whose totals
    // leave the 64-bit range, and the rows must stay visible to be mended.
    Money debitSum;
    Money creditSum;
    bool beyondRange = false;
    for (const OpeningBalance &balance : service.balances(year)) {
        // On 422 the column names the accountable person in place of a partner.
        const QString whose = balance.employeeId > 0 ? balance.employeeName : balance.partnerName;
        if (!matchesFilter(ctx, {balance.accountCode, balance.accountName, whose}))
            continue;
        const Money amount = balance.amount;
        const bool isDebit = amount.cents > 0;
        const bool isCredit = amount.cents < 0;
        if (isDebit && __builtin_add_overflow(debitSum.cents, amount.cents, &debitSum.cents))
            beyondRange = true;
        if (isCredit && __builtin_sub_overflow(creditSum.cents, amount.cents, &creditSum.cents))
            beyondRange = true;
        Row row;
        row.rowKey = QStringLiteral("opening:%1").arg(balance.id);
        row.cells = {cell(balance.accountCode, QStringLiteral("mono bold")), cell(balance.accountName),
                     cell(whose, QStringLiteral("muted")),
                     cell(isDebit ? amount.toString() : QString(), QStringLiteral("right")),
                     cell(isCredit ? (-amount).toString() : QString(), QStringLiteral("right")),
                     cell(balance.currency.isEmpty()
                              ? QString()
                              : QStringLiteral("%1 %2").arg((balance.fxAmount.cents < 0 ? -balance.fxAmount : balance.fxAmount)
                                                                .toString(),
                                                            balance.currency),
                          QStringLiteral("right"))};
        table.rows.append(row);
    }
    if (!table.rows.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        total.cells = {cell(QString()), cell(QStringLiteral("Общо")), cell(QString()),
                       cell(beyondRange ? QStringLiteral("—") : debitSum.toString(), QStringLiteral("right")),
                       cell(beyondRange ? QStringLiteral("—") : creditSum.toString(), QStringLiteral("right")),
                       cell(QString())};
        table.rows.append(total);
    }

    Money difference;
    try {
        difference = service.difference(year);
    } catch (const DbError &) {
        beyondRange = true;
    }
    if (beyondRange)
        table.chips.append({QStringLiteral("Сумите надхвърлят допустимия размер"), true});
    else if (difference.cents != 0)
        table.chips.append({QStringLiteral("Разлика ") + difference.toString(), true});
    else
        table.chips.append({QStringLiteral("Дт = Кт ✓"), false});
    if (service.locked(year))
        table.chips.append({QStringLiteral("Заключени: в годината има приключени месеци"), true});
    return table;
}

Table templatesView(const Context &ctx)
{
    Table table;
    table.title = QStringLiteral("Шаблони и периодични операции");
    table.subtitle = QStringLiteral(
        "шаблон: копие на осчетоводен документ като чернова · периодичните се създават веднъж месечно");
    table.emptyText =
        QStringLiteral("Няма шаблони. Изберете осчетоводен документ в журнала и „Запази като шаблон“.");
    Column total{QStringLiteral("Сума"), 120, 0, true};
    total.amount = true;
    table.columns = {
        {QStringLiteral("Шаблон"), 0, 1, false},
        {QStringLiteral("Документ"), 110, 1, false},
        {QStringLiteral("Контрагент · основание"), 0, 1, false},
        total,
        {QStringLiteral("Периодичност"), 210, 1, false},
        {QStringLiteral("Последно"), 100, 1, false},
    };

    const TemplateService service(ctx.db, ctx.user);
    for (const DocTemplate &t : service.templates(false)) {
        const QString last = t.lastPeriod.isEmpty() ? QStringLiteral("—")
                                                    : t.lastPeriod.mid(5) + QStringLiteral(".") + t.lastPeriod.left(4);
        Row row;
        row.rowKey = QStringLiteral("template:%1").arg(t.id);
        row.cells = {
            cell(t.active ? t.name : t.name + QStringLiteral(" (изключен)"),
                 t.active ? QStringLiteral("bold") : QStringLiteral("bold muted")),
            cell(t.reference, QStringLiteral("mono")),
            cell(t.partner + QStringLiteral(" · ") + t.basis, QStringLiteral("muted")),
            cell(t.total.toString(), QStringLiteral("right")),
            t.monthly ? cell(QStringLiteral("всеки месец на %1-о число").arg(t.day), QStringLiteral("green"))
                      : cell(QStringLiteral("при нужда"), QStringLiteral("muted")),
            cell(last, QStringLiteral("mono muted")),
        };
        table.rows.append(row);
    }

    const int pending = service.pendingRecurring(ctx.period.year(), ctx.period.month());
    table.buttons = {{QStringLiteral("Създай периодичните за месеца"), QStringLiteral("templates:recurring"),
                      pending > 0}};
    if (pending != 0) {
        table.chips.append({QStringLiteral("%1 периодични за %2 не са създадени")
                                .arg(pending)
                                .arg(ctx.period.toString(QStringLiteral("MM.yyyy"))),
                            true});
    }
    return table;
}

} // namespace tolmo::views
