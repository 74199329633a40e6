#include "views/exchange/SaftViews.h"

#include "services/exchange/SaftService.h"
#include "services/common/CountText.h"

namespace tolmo::views {

namespace {

// A long figure runs on over the empty state beside it and wraps only
// where that too is short: the labels keep their width.
Row saftValueRow(const QString &label, const QString &value)
{
    return plainRow({cell(label), cell(value, QStringLiteral("bold wrap")), cell(QString())});
}

} // namespace

Table saftView(const Context &ctx)
{
    const int year = ctx.period.year();
    const int month = ctx.period.month();
    const SaftService service(ctx.db, ctx.user, QStringLiteral("Brinmark"), QStringLiteral("1"));
    const QList<SaftProblem> problems = service.problems(year, month);
    int blocking = 0;
    for (const SaftProblem &p : problems)
        blocking += p.blocking ? 1 : 0;

    Table t;
    t.title = QStringLiteral("SAF-T за %1").arg(ctx.period.toString(QStringLiteral("MM.yyyy")));
    t.subtitle = QStringLiteral("стандартен одитен файл · месечен · схема %1").arg(service.schemaVersion(year, month));
    t.buttons = {Button{QStringLiteral("Данни за файла"), QStringLiteral("form:saftset:0"), false},
                 Button{QStringLiteral("Сметки"), QStringLiteral("go:file.sfa"), false}};
    if (blocking == 0)
        t.buttons.append(Button{QStringLiteral("Файл за НАП"), QStringLiteral("ui:declFile:saft:%1-%2").arg(year).arg(month), true});
    if (blocking > 0)
        t.chips.append(Chip{countText(blocking, QStringLiteral("пречка"), QStringLiteral("пречки")), true});
    else
        t.chips.append(Chip{QStringLiteral("Готов за създаване ✓"), false});
    t.columns = {Column{QStringLiteral("Какво"), 0, 5, false}, Column{QStringLiteral("Стойност"), 0, 3, false},
                 Column{QStringLiteral("Състояние"), 130, 1, false}, Column{QString(), 100, 1, false}};

    const SaftStats s = service.stats(year, month);
    t.rows.append(sectionRow(QStringLiteral("Съдържание")));
    t.rows.append(saftValueRow(QStringLiteral("Счетоводни сметки"), QString::number(s.accounts)));
    t.rows.append(saftValueRow(QStringLiteral("Клиенти и доставчици със салдо или движение"),
                               QStringLiteral("%1 и %2").arg(s.customers).arg(s.suppliers)));
    t.rows.append(saftValueRow(QStringLiteral("Стоки и услуги"), QString::number(s.products)));
    t.rows.append(saftValueRow(QStringLiteral("Счетоводни записи"),
                               QStringLiteral("%1 · %2 · оборот %3 EUR")
                                   .arg(countText(s.transactions, QStringLiteral("документ"), QStringLiteral("документа")),
                                        countText(s.lines, QStringLiteral("ред"), QStringLiteral("реда")),
                                        s.debit.toString())));
    t.rows.append(saftValueRow(QStringLiteral("Фактури за продажби и за покупки"),
                               QStringLiteral("%1 и %2").arg(s.salesInvoices).arg(s.purchaseInvoices)));
    t.rows.append(saftValueRow(QStringLiteral("Плащания"), QString::number(s.payments)));
    if (const std::optional<SaftLoggedFile> last = service.lastMonthlyFile(year, month))
        t.rows.append(saftValueRow(QStringLiteral("Последен създаден файл"),
                                   QStringLiteral("%1 · %2").arg(last->fileName,
                                                                 last->createdAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")))));
    if (!problems.isEmpty()) {
        t.rows.append(sectionRow(QStringLiteral("За оправяне")));
        for (const SaftProblem &p : problems) {
            // A problem is read whole: it wraps where the window is narrow.
            Row r = plainRow({cell(p.text, p.blocking ? QStringLiteral("bold wrap") : QStringLiteral("wrap")), cell(QString()),
                              p.blocking ? cell(QStringLiteral("Спира файла"), QStringLiteral("danger"))
                                         : cell(QStringLiteral("За преглед"), QStringLiteral("warn"))});
            if (!p.key.isEmpty()) {
                r.action = QStringLiteral("Оправи");
                r.key = p.key;
            }
            t.rows.append(r);
        }
    }
    return t;
}

Table saftAccountsView(const Context &ctx)
{
    const SaftService service(ctx.db, ctx.user, QStringLiteral("Brinmark"), QStringLiteral("1"));
    const bool reviewed = service.accountsReviewed();
    Table t;
    t.title = QStringLiteral("Сметки за SAF-T");
    t.subtitle = QStringLiteral("номенклатурата на НАП е отделен сметкоплан · двоен клик: избор на сметка");
    t.buttons = {Button{QStringLiteral("Към файла"), QStringLiteral("go:file.sf"), false}};
    if (!reviewed)
        t.buttons.append(Button{QStringLiteral("Прегледано е"), QStringLiteral("saft:reviewed"), true});
    else
        t.chips.append(Chip{QStringLiteral("Прегледано ✓"), false});
    t.columns = {Column{QStringLiteral("Сметка"), 90, 1, false}, Column{QStringLiteral("Наименование във фирмата"), 0, 2, false},
                 Column{QStringLiteral("В номенклатурата"), 120, 1, false},
                 Column{QStringLiteral("Наименование в номенклатурата"), 0, 3, false},
                 Column{QStringLiteral("Състояние"), 150, 1, false}};
    for (const SaftAccountRow &a : service.accounts()) {
        Row r = plainRow({cell(a.code, QStringLiteral("mono bold")), cell(a.name), cell(a.saftCode, QStringLiteral("mono green")),
                          cell(a.saftName, QStringLiteral("muted")),
                          a.saftCode.isEmpty() ? cell(QStringLiteral("Няма съответствие"), QStringLiteral("danger"))
                          : a.manual           ? cell(QStringLiteral("Избрана"), QStringLiteral("ok"))
                                               : cell(QStringLiteral("По кода"), QStringLiteral("muted"))});
        r.rowKey = QStringLiteral("saftacc:%1").arg(a.code);
        t.rows.append(r);
    }
    return t;
}

Builder saftBuilder(const QString &sub)
{
    if (sub == QLatin1String("sf"))
        return Builder(saftView);
    if (sub == QLatin1String("sfa"))
        return Builder(saftAccountsView);
    return {};
}

} // namespace tolmo::views
