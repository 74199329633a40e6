#include "views/taxes/TaxViews.h"

#include "data/Money.h"
#include "services/company/CompanyAdmin.h"
#include "services/taxes/ProfitTaxService.h"
#include "services/vat/VatService.h"

namespace tolmo::views {

namespace {

QString money(Money amount)
{
    return amount.toString();
}

Money absolute(Money amount)
{
    return amount.cents < 0 ? -amount : amount;
}

QString adjustmentKind(const TaxAdjustment &a)
{
    if (a.automatic && a.basis.startsWith(QStringLiteral("ЗКПО, чл. 34")))
        return QStringLiteral("последваща оценка");
    // The provision for unused leave is a temporary difference of its own
    // (ЗКПО, чл. 41), no part of the depreciation plan.
    if (a.automatic && a.basis.startsWith(QStringLiteral("ЗКПО, чл. 41,")))
        return QStringLiteral("неизползвани отпуски");
    if (a.automatic && a.kind == QLatin1String("temporary"))
        return QStringLiteral("амортизационен план");
    if (a.kind == QLatin1String("permanent"))
        return QStringLiteral("постоянна разлика");
    if (a.kind == QLatin1String("temporary"))
        return QStringLiteral("временна разлика");
    if (a.kind == QLatin1String("loss"))
        return QStringLiteral("пренесена загуба");
    return QStringLiteral("друго");
}

QString expenseKind(const QString &kind)
{
    if (kind == QLatin1String("representative"))
        return QStringLiteral("Представителни разходи");
    if (kind == QLatin1String("social"))
        return QStringLiteral("Социални разходи в натура");
    return QStringLiteral("Разходи в натура за лично ползване");
}

} // namespace

namespace {

// The day the year's annual return is due, as the tax calendar has it: a
// deadline on a day off (Easter and the rest days moved by the government
// among them) moves to the next working day.
QDate annualReturnDue(const Database &db, int year)
{
    const QString period = QString::number(year);
    for (const TaxDeadline &d : VatService(db).calendar(QDate(year + 1, 1, 1), 12)) {
        if (d.period == period && d.title.startsWith(QStringLiteral("Годишна данъчна декларация")))
            return d.date;
    }
    return {};
}

} // namespace

Table profitTaxView(const Context &ctx)
{
    const int year = ctx.period.year();
    const ProfitTaxService taxes(ctx.db, ctx.user);
    const TaxComputation c = taxes.compute(year);
    const QString y = QString::number(year);

    // A sole trader's tax result is found by the same adjustments (ЗДДФЛ,
    // art. 26, para. 7) but is its owner's taxable income: no corporate
    // tax, no accrual, no advances of it and no deferred tax in its books.
    const bool soleTrader = taxedAsSoleTrader(ctx.db);
    const QDate due = annualReturnDue(ctx.db, year);
    const QDate returnDue = due.isValid() ? due : QDate(year + 1, soleTrader ? 4 : 6, 30);
    Table t;
    if (soleTrader) {
        t.title = QStringLiteral("Облагаем доход на едноличния търговец за %1 г.").arg(y);
        t.subtitle = QStringLiteral("данъчната печалба по ЗКПО е облагаемият доход на собственика (ЗДДФЛ, чл. 26, ал. 7) · "
                                    "годишна декларация по чл. 50 ЗДДФЛ до %1 г.")
                         .arg(date(returnDue));
        t.buttons << Button{QStringLiteral("Преобразуване"), QStringLiteral("form:taxadj:") + y, false};
    } else {
        t.title = QStringLiteral("Корпоративен данък за %1 г.").arg(y);
        t.subtitle = QStringLiteral("годишна декларация от 01.03.%1 до %2 г.").arg(year + 1).arg(date(returnDue));
        t.buttons << Button{QStringLiteral("Преобразуване"), QStringLiteral("form:taxadj:") + y, false}
                  << Button{QStringLiteral("Начисли данъка"), QStringLiteral("form:taxaccrue:") + y, c.tax != c.accrued}
                  << Button{QStringLiteral("Отсрочен данък"), QStringLiteral("form:taxdeferred:") + y,
                            c.tax == c.accrued && c.deferredTax != c.deferredBooked
                                && taxes.deferredTaxChoice().recognised}
                  << Button{QStringLiteral("Авансови вноски"), QStringLiteral("go:fs.ta"), false};
    }
    t.columns = {fixedColumn(QStringLiteral("Показател"), 0), fixedColumn(QStringLiteral("Основание"), 160),
                 fixedColumn(QStringLiteral("Вид"), 175), fixedColumn(QStringLiteral("Увеличение"), 115, true, true),
                 fixedColumn(QStringLiteral("Намаление"), 115, true, true), fixedColumn(QStringLiteral("Сума, EUR"), 130, true, true),
                 fixedColumn(QString(), 90)};
    const auto figure = [&t](const QString &label, Money amount, const QString &style, const QString &basis) {
        t.rows << plainRow({cell(label, style.split(QLatin1Char(' ')).contains(QStringLiteral("bold")) ? QStringLiteral("bold")
                                                                                                   : QString()),
                         cell(basis, QStringLiteral("muted")), Cell(), Cell(), Cell(), cell(money(amount), style)});
    };

    figure(QStringLiteral("Счетоводен финансов резултат преди данъка"), c.accountingResult, QStringLiteral("right bold"),
           c.accountingResult.cents >= 0 ? QStringLiteral("печалба") : QStringLiteral("загуба"));
    t.rows << sectionRow(QStringLiteral("Преобразуване на счетоводния резултат"));
    for (const TaxAdjustment &a : c.adjustments) {
        Row row = plainRow({cell(a.title), cell(a.basis, QStringLiteral("muted")), cell(adjustmentKind(a), QStringLiteral("muted")),
                         cell(a.increase ? money(a.amount) : QString(), QStringLiteral("right")),
                         cell(a.increase ? QString() : money(a.amount), QStringLiteral("right")), Cell()});
        if (!a.automatic) {
            row.action = QStringLiteral("Изтрий");
            row.key = QStringLiteral("taxadj:delete:%1").arg(a.id);
            row.confirmTitle = QStringLiteral("Изтриване на преобразуване");
            row.confirmText = QStringLiteral("„%1“ за %2 ще бъде изтрито от преобразуването за %3 г.")
                                  .arg(a.title, money(a.amount), y);
            row.confirmOk = QStringLiteral("Изтрий");
            row.confirmUndoes = true;
        }
        t.rows << row;
    }
    if (c.adjustments.isEmpty())
        t.rows << plainRow({cell(QStringLiteral("Няма увеличения и намаления. Добавете ги с „Преобразуване“."),
                              QStringLiteral("muted")),
                         Cell(), Cell(), Cell(), Cell(), Cell()});
    t.rows << plainRow({cell(QStringLiteral("Общо, без пренесените загуби")), Cell(), Cell(),
                     cell(money(c.increases), QStringLiteral("right")), cell(money(c.decreases), QStringLiteral("right")),
                     cell(money(c.increases - c.decreases), QStringLiteral("right"))},
                    QStringLiteral("total"));

    // What a write-off left for a later year, and where the circumstance
    // that lets it count sooner is recorded.
    const QList<WriteOffAwaiting> awaiting = taxes.writeOffsAwaiting(year);
    if (!awaiting.isEmpty()) {
        t.rows << sectionRow(QStringLiteral("Отписани вземания, които се признават в следваща година"));
        for (const WriteOffAwaiting &a : awaiting) {
            Row row = plainRow({cell(a.reference), cell(QStringLiteral("ЗКПО, чл. 37, ал. 1"), QStringLiteral("muted")),
                                cell(QStringLiteral("%1 · %2 г.")
                                         .arg(ProfitTaxService::groundTitle(a.ground), date(a.recognisedOn)),
                                     QStringLiteral("muted")),
                                Cell(), Cell(), cell(money(a.amount), QStringLiteral("right"))});
            row.action = QStringLiteral("Обстоятелство");
            row.key = QStringLiteral("form:rcvground:") + a.itemKey;
            t.rows << row;
        }
    }

    // Losses of goods from before the norms were recorded, outside VAT:
    // nothing of them is added back until the accountant says otherwise.
    const QList<StockLossToConfirm> unconfirmed = taxes.stockLossesToConfirm(year);
    if (!unconfirmed.isEmpty()) {
        t.rows << sectionRow(QStringLiteral("Липси и брак без отбелязани норми: потвърдете"));
        for (const StockLossToConfirm &l : unconfirmed)
            t.rows << plainRow({cell(QStringLiteral("%1 от %2 г.").arg(l.reference, date(l.date))),
                                cell(QStringLiteral("ЗКПО, чл. 28, ал. 2–4"), QStringLiteral("muted")),
                                cell(QStringLiteral("приета в рамките на нормите; ако е извън тях, добавете я с "
                                                    "„Преобразуване“"),
                                     QStringLiteral("muted")),
                                Cell(), Cell(), cell(money(l.cost), QStringLiteral("right"))});
    }

    t.rows << sectionRow(QStringLiteral("Данъчен финансов резултат и данък"));
    figure(QStringLiteral("Данъчен резултат преди пренесени загуби"), c.adjustedResult, QStringLiteral("right"), QString());
    if (c.lossDeducted.cents != 0)
        figure(QStringLiteral("Приспадната загуба от минали години"), c.lossDeducted, QStringLiteral("right"),
               QStringLiteral("ЗКПО, чл. 70 и 71"));
    if (soleTrader) {
        figure(c.taxBase.cents >= 0 ? QStringLiteral("Облагаем доход от дейността като едноличен търговец")
                                    : QStringLiteral("Данъчна загуба"),
               absolute(c.taxBase), QStringLiteral("right bold"), QStringLiteral("ЗДДФЛ, чл. 26, ал. 7"));
        t.rows << plainRow({cell(QStringLiteral("Данъкът е на собственика: 15 % върху годишната данъчна основа (ЗДДФЛ, "
                                                "чл. 48, ал. 2), с авансов данък по чл. 67 ЗДДФЛ. В счетоводството на "
                                                "търговеца не се начислява корпоративен данък."),
                                 QStringLiteral("muted")),
                            Cell(), Cell(), Cell(), Cell(), Cell()});
        return t;
    }
    figure(c.taxBase.cents >= 0 ? QStringLiteral("Данъчна печалба") : QStringLiteral("Данъчна загуба"), absolute(c.taxBase),
           QStringLiteral("right bold"), QStringLiteral("ЗКПО, чл. 18–20"));
    figure(QStringLiteral("Корпоративен данък, %1 %").arg(c.rate.toString()), c.tax, QStringLiteral("right bold"),
           QStringLiteral("ЗКПО, чл. 20"));
    figure(QStringLiteral("Начислен до момента"), c.accrued, QStringLiteral("right muted"), QString());
    const Money left = c.tax - c.accrued;
    const QString until = QStringLiteral("до %1 г.").arg(date(returnDue));
    if (left.cents < 0)
        figure(QStringLiteral("Начислен в повече"), -left, QStringLiteral("right warn"), until);
    else
        figure(QStringLiteral("Остава за начисляване"), left,
               left.cents == 0 ? QStringLiteral("right ok") : QStringLiteral("right warn"), until);

    const AdvancePlan plan = taxes.advances(year);
    if (!plan.instalments.isEmpty()) {
        figure(QStringLiteral("Определени авансови вноски за годината"), plan.total(), QStringLiteral("right muted"),
               QString());
        const Money interest = plan.interestBase(c.tax);
        if (interest.cents > 0)
            figure(QStringLiteral("Основа за лихва по авансовите вноски"), interest, QStringLiteral("right warn"),
                   QStringLiteral("ЗКПО, чл. 89, ал. 2"));
    }

    t.rows << sectionRow(QStringLiteral("Временни разлики и отсрочен данък"));
    figure(QStringLiteral("Временни разлики за годината, нето"), c.temporaryNet, QStringLiteral("right"), QString());
    // A fall of the deferred tax is a deductible difference coming back, as
    // the leave paid or the receivable settled, or a taxable one arising:
    // no liability of its own in the first case.
    const DeferredTaxChoice choice = taxes.deferredTaxChoice();
    const QString order = choice.recognised ? taxes.deferredTaxOrder(year) : QString();
    QString booked;
    if (!choice.recognised)
        booked = QStringLiteral("не се признава: микропредприятие по НСС");
    else if (c.deferredTax == c.deferredBooked && !order.isEmpty())
        booked = QStringLiteral("осчетоводен с МО %1").arg(order);
    else if (c.deferredTax == c.deferredBooked)
        booked = QString();
    else if (order.isEmpty())
        booked = QStringLiteral("не е осчетоводен");
    else
        booked = QStringLiteral("МО %1 е за %2: осчетоводете наново").arg(order, money(absolute(c.deferredBooked)));
    figure((c.deferredTax.cents >= 0
                ? QStringLiteral("Отсрочен данъчен актив за годината, %1 %")
                : QStringLiteral("Обратно проявление на отсрочен данъчен актив или отсрочен данъчен пасив за годината, %1 %"))
               .arg(c.rate.toString()),
           absolute(c.deferredTax), QStringLiteral("right bold"), booked);
    return t;
}

Table taxAdvancesView(const Context &ctx)
{
    const int year = ctx.period.year();
    const AdvancePlan plan = ProfitTaxService(ctx.db, ctx.user).advances(year);
    const QString y = QString::number(year);
    Table t;
    if (taxedAsSoleTrader(ctx.db)) {
        t.title = QStringLiteral("Авансов данък на едноличния търговец за %1 г.").arg(y);
        t.subtitle = QStringLiteral("не се правят вноски за корпоративен данък");
        t.buttons << Button{QStringLiteral("Облагаем доход"), QStringLiteral("go:fs.tx"), false};
        t.columns = {fixedColumn(QStringLiteral("Вноска"), 0)};
        t.rows << plainRow({cell(QStringLiteral("Едноличният търговец не прави авансови вноски за корпоративен данък. "
                                                "Авансовият данък върху дохода от дейността (ЗДДФЛ, чл. 67) се внася от "
                                                "собственика и не се води в програмата."),
                                 QStringLiteral("muted"))});
        return t;
    }
    t.title = QStringLiteral("Авансови вноски за корпоративен данък за %1 г.").arg(y);
    const QString regime = plan.regime == QLatin1String("monthly")     ? QStringLiteral("месечни")
                           : plan.regime == QLatin1String("quarterly") ? QStringLiteral("тримесечни")
                                                                       : QStringLiteral("не се правят");
    t.subtitle = QStringLiteral("%1%2 · декларират се от 1 март до 15 април")
                     .arg(regime, plan.chosen ? QStringLiteral(" (по избор на фирмата)") : QString());
    t.buttons << Button{QStringLiteral("Прогнозна печалба"), QStringLiteral("form:taxforecast:") + y,
                        plan.forecast.cents == 0 && plan.regime != QLatin1String("none")}
              << Button{QStringLiteral("Корпоративен данък"), QStringLiteral("go:fs.tx"), false};
    t.columns = {fixedColumn(QStringLiteral("Вноска"), 0), fixedColumn(QStringLiteral("Срок за внасяне"), 160),
                 fixedColumn(QStringLiteral("Сума, EUR"), 150, true, true)};
    const auto figure = [&t](const QString &label, const QString &value, const QString &style) {
        t.rows << plainRow({cell(label), Cell(), cell(value, style)});
    };
    t.rows << sectionRow(QStringLiteral("Как са определени"));
    figure(QStringLiteral("Нетни приходи от продажби за %1 г.%2")
               .arg(QString::number(plan.salesYear),
                    plan.priorSales ? QString() : QStringLiteral(" (няма данни: въведете ги с „Прогнозна печалба“)")),
           plan.priorSales ? money(*plan.priorSales) : QStringLiteral("—"), QStringLiteral("right"));
    figure(QStringLiteral("До тази сума не се правят авансови вноски (ЗКПО, чл. 83, ал. 2)"), money(plan.noneThreshold),
           QStringLiteral("right muted"));
    figure(QStringLiteral("Над тази сума вноските са месечни (ЗКПО, чл. 84)"), money(plan.monthlyThreshold),
           QStringLiteral("right muted"));
    figure(QStringLiteral("Прогнозна данъчна печалба за %1 г.").arg(y), money(plan.forecast), QStringLiteral("right bold"));
    if (!plan.instalments.isEmpty()) {
        t.rows << sectionRow(plan.regime == QLatin1String("monthly")
                              ? QStringLiteral("Месечни вноски: една дванадесета от данъка върху прогнозната печалба")
                              : QStringLiteral("Тримесечни вноски: една четвърт от данъка върху прогнозната печалба"));
        for (const AdvanceInstalment &i : plan.instalments) {
            const QString name = i.label.startsWith(QLatin1Char('Q'))
                ? QStringLiteral("%1 тримесечие").arg(i.label.mid(1))
                : QStringLiteral("%1.%2").arg(i.label, y);
            t.rows << plainRow({cell(name, QStringLiteral("bold")), cell(date(i.due), QStringLiteral("mono")),
                             cell(money(i.amount), QStringLiteral("right"))});
        }
        t.rows << plainRow({cell(QStringLiteral("Общо за годината")), Cell(), cell(money(plan.total()), QStringLiteral("right"))},
                        QStringLiteral("total"));
        t.rows << plainRow({cell(plan.voluntary ? QStringLiteral("Вноските са по избор (чл. 83, ал. 3): лихва по чл. 89 не се "
                                                              "дължи.")
                                             : QStringLiteral("Промяна на вноските се декларира до 15 ноември (чл. 88). За "
                                                              "четвъртото тримесечие вноска не се прави."),
                              QStringLiteral("muted")),
                         Cell(), Cell()});
    } else if (plan.regime != QLatin1String("none")) {
        t.rows << plainRow({cell(QStringLiteral("Въведете прогнозната данъчна печалба, за да се изчислят вноските."),
                              QStringLiteral("warn")),
                         Cell(), Cell()});
    }
    return t;
}

Table expenseTaxView(const Context &ctx)
{
    const int year = ctx.period.year();
    const ProfitTaxService taxes(ctx.db, ctx.user);
    Table t;
    t.title = QStringLiteral("Данък върху разходите за %1 г.").arg(year);
    t.subtitle = QStringLiteral("по отбелязаните сметки · внася се до 30 юни %1 г.").arg(year + 1);
    t.emptyText = QStringLiteral("Няма сметки, отбелязани за данък върху разходите. Добавете ги със „Сметка“.");
    t.buttons << Button{QStringLiteral("Сметка"), QStringLiteral("form:taxexp:new"), false}
              << Button{QStringLiteral("Начисли данъка"), QStringLiteral("form:taxexpaccrue:%1").arg(year), false};
    t.columns = {fixedColumn(QStringLiteral("Разходи"), 0), fixedColumn(QStringLiteral("Сметка"), 110),
                 fixedColumn(QStringLiteral("Разходи за годината"), 170, true, true), fixedColumn(QStringLiteral("Ставка, %"), 100, true),
                 fixedColumn(QStringLiteral("Данък, EUR"), 140, true, true), fixedColumn(QString(), 90)};
    const QList<ExpenseTaxAccount> accounts = taxes.expenseAccounts();
    if (accounts.isEmpty())
        return t;
    Money total;
    for (const ExpenseTaxRow &row : taxes.expenseTax(year)) {
        t.rows << plainRow({cell(expenseKind(row.kind), QStringLiteral("bold")), Cell(), cell(money(row.base), QStringLiteral("right")),
                         cell(row.rate.toString(), QStringLiteral("right mono")),
                         cell(money(row.tax), QStringLiteral("right bold"))});
        total += row.tax;
    }
    t.rows << plainRow({cell(QStringLiteral("Данък върху разходите")), Cell(), Cell(), Cell(), cell(money(total), QStringLiteral("right"))},
                    QStringLiteral("total"));
    t.rows << sectionRow(QStringLiteral("Сметки, отбелязани за облагане"));
    for (const ExpenseTaxAccount &a : accounts) {
        Row row = plainRow({cell(expenseKind(a.kind)), cell(a.code, QStringLiteral("mono bold")), Cell(), Cell(), Cell()});
        row.action = QStringLiteral("Махни");
        row.key = QStringLiteral("taxexp:remove:") + a.code;
        t.rows << row;
    }
    Row note = sectionRow(QStringLiteral("Без необлагаемите размери по чл. 208 и 209а"));
    note.cells.first().style = QStringLiteral("muted");
    t.rows << note;
    return t;
}

Table withholdingView(const Context &ctx)
{
    const int year = ctx.period.year();
    const ProfitTaxService taxes(ctx.db, ctx.user);
    Table t;
    t.title = QStringLiteral("Данък при източника за %1 г.").arg(year);
    t.subtitle = QStringLiteral("дивиденти и доходи на чуждестранни лица, по тримесечия");
    t.emptyText = QStringLiteral("През %1 г. няма начислени доходи с данък при източника.").arg(year);
    t.buttons << Button{QStringLiteral("Начисли доход"), QStringLiteral("form:withhold:new"), true};
    t.columns = {fixedColumn(QStringLiteral("Дата"), 92), fixedColumn(QStringLiteral("Получател"), 0),
                 fixedColumn(QStringLiteral("Доход"), 330), fixedColumn(QStringLiteral("Брутна сума"), 130, true, true),
                 fixedColumn(QStringLiteral("Ставка, %"), 90, true), fixedColumn(QStringLiteral("Данък"), 120, true, true),
                 fixedColumn(QStringLiteral("За получаване"), 130, true, true)};
    // Each quarter's incomes of natural persons and of companies go to two
    // declarations (ЗДДФЛ, чл. 55 and ЗКПО, чл. 201), so they are listed apart.
    for (int part = 0; part < 8; ++part) {
        const int quarter = part / 2 + 1;
        const bool persons = part % 2 == 0;
        QList<Withholding> list = taxes.withholdings(year, quarter);
        list.removeIf([&](const Withholding &w) { return (w.recipient == QLatin1String("person")) != persons; });
        if (list.isEmpty())
            continue;
        Row head;
        head.kind = QStringLiteral("section");
        head.cells = {Cell(), cell(QStringLiteral("%1 трим. · %2 · срок %3")
                                       .arg(quarter)
                                       .arg(persons ? QStringLiteral("физически лица (декларация по чл. 55 ЗДДФЛ)")
                                                    : QStringLiteral("юридически лица (декларация по чл. 201 ЗКПО)"))
                                       .arg(date(ProfitTaxService::withholdingDue(year, quarter))),
                                   QStringLiteral("bold"))};
        t.rows << head;
        Money gross;
        Money tax;
        for (const Withholding &w : list) {
            QString income = w.kind == QLatin1String("dividend") ? QStringLiteral("Дивидент") : QStringLiteral("Друг доход");
            if (!w.description.isEmpty())
                income += QStringLiteral(" · ") + w.description;
            Row row = plainRow({cell(date(w.payDate), QStringLiteral("mono")),
                             cell(w.partnerName.isEmpty() ? QStringLiteral("—") : w.partnerName, QStringLiteral("bold")),
                             cell(income, QStringLiteral("muted")), cell(money(w.gross), QStringLiteral("right")),
                             cell(w.rate.toString(), QStringLiteral("right mono")), cell(money(w.tax), QStringLiteral("right bold")),
                             cell(money(w.gross - w.tax), QStringLiteral("right"))});
            row.docId = w.documentId;
            t.rows << row;
            gross += w.gross;
            tax += w.tax;
        }
        t.rows << plainRow({Cell(), cell(persons ? QStringLiteral("Физически лица за тримесечието")
                                                 : QStringLiteral("Юридически лица за тримесечието")),
                            Cell(), cell(money(gross), QStringLiteral("right")),
                         Cell(), cell(money(tax), QStringLiteral("right")), cell(money(gross - tax), QStringLiteral("right"))},
                        QStringLiteral("total"));
    }
    return t;
}

} // namespace tolmo::views
