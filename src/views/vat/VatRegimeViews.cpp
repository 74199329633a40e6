#include "views/vat/VatRegimeViews.h"

#include "data/Money.h"
#include "services/vat/CashVatService.h"
#include "services/vat/IntrastatService.h"
#include "services/vat/OssService.h"
#include "services/vat/PartialCreditService.h"

namespace tolmo::views {

namespace {

QString money(Money amount)
{
    return amount.toString();
}

} // namespace

Table partialCreditView(const Context &ctx)
{
    const int year = ctx.period.year();
    const PartialCreditService partial(ctx.db, ctx.user);
    const std::optional<Decimal> k = partial.coefficient(year);
    const PartialCreditBasis basis = partial.basis(year);
    const AnnualAdjustment annual = partial.annual(year);
    const QString y = QString::number(year);
    Table t;
    t.title = QStringLiteral("Частичен данъчен кредит");
    t.subtitle = k ? QStringLiteral("%1 г. · коефициент %2").arg(y, k->toString())
                   : QStringLiteral("%1 г. · няма въведен коефициент").arg(y);
    t.buttons << Button{QStringLiteral("Коефициент за годината"), QStringLiteral("form:vatcoef:") + y, !k}
              << Button{QStringLiteral("Годишна корекция"), QStringLiteral("form:vatannual:") + y, false};
    t.columns = {fixedColumn(QStringLiteral("Месец"), 0), fixedColumn(QStringLiteral("Данъчна основа (к. 12)"), 190, true, true),
                 fixedColumn(QStringLiteral("ДДС (к. 13)"), 150, true, true), fixedColumn(QStringLiteral("Данъчен кредит"), 160, true, true),
                 fixedColumn(QStringLiteral("В стойността"), 150, true, true)};
    for (qsizetype i = 1; i < t.columns.size(); ++i)
        t.columns[i].flex = 0;
    t.rows << sectionRow(QStringLiteral("Покупки с право на частичен данъчен кредит (вид сделка „ЧДК“)"));
    Money bases;
    for (const PartialCreditMonth &m : partial.months(year)) {
        bases += m.base;
        if (m.base.cents == 0 && m.vat.cents == 0)
            continue;
        Row row = plainRow({cell(QStringLiteral("%1.%2").arg(m.month, 2, 10, QLatin1Char('0')).arg(year), QStringLiteral("mono")),
                         cell(money(m.base), QStringLiteral("right")), cell(money(m.vat), QStringLiteral("right")),
                         cell(money(m.deducted), QStringLiteral("right bold")),
                         cell(money(m.vat - m.deducted), QStringLiteral("right muted"))});
        row.link = QStringLiteral("vat.p");
        t.rows << row;
    }
    t.rows << plainRow({cell(QStringLiteral("За годината")), cell(money(bases), QStringLiteral("right")),
                     cell(money(annual.vat), QStringLiteral("right")), cell(money(annual.deducted), QStringLiteral("right")),
                     cell(money(annual.vat - annual.deducted), QStringLiteral("right"))},
                    QStringLiteral("total"));
    t.rows << sectionRow(QStringLiteral("Коефициент по оборотите за %1 г. (%2)")
                             .arg(y, PartialCreditService::coefficientArticle()));
    const auto figure = [&t](const QString &label, const QString &value, const QString &style) {
        t.rows << plainRow({cell(label), Cell(), Cell(), cell(value, style), Cell()});
    };
    figure(QStringLiteral("Оборот от доставки с право на данъчен кредит (по дневниците за продажби)"),
           money(basis.creditable), QStringLiteral("right"));
    figure(QStringLiteral("Оборот от всички доставки, с освободените (к. 24), без продажбите на дълготрайни активи и "
                          "инцидентните доставки на недвижими имоти и финансови доставки"),
           money(basis.total), QStringLiteral("right"));
    figure(QStringLiteral("Коефициент, закръглен нагоре до втория знак"), basis.coefficient.toString(),
           QStringLiteral("right bold"));
    // The sale of a fixed asset stays out of both terms only through the
    // invoice its disposal names.
    for (const QString &asset : basis.unnamedAssetSales)
        t.chips << Chip{QStringLiteral("Продажбата на %1 е без посочена фактура и е в оборотите на коефициента: "
                                       "посочете при отписването фактурата, с която активът е продаден")
                            .arg(asset),
                        true};
    if (annual.documentId > 0) {
        Row row = plainRow({cell(QStringLiteral("Годишна корекция за %1 г.").arg(y), QStringLiteral("bold")), Cell(), Cell(),
                         annual.posted ? cell(QStringLiteral("осчетоводена"), QStringLiteral("right ok"))
                                       : cell(QStringLiteral("чернова"), QStringLiteral("right warn")),
                         Cell()});
        row.docId = annual.documentId;
        t.rows << row;
    } else if (annual.vat.cents != 0 && k) {
        figure(QStringLiteral("Годишна корекция при този коефициент (кл. 43 за декември)"),
               money(annual.adjustmentFor(basis.coefficient)), QStringLiteral("right warn"));
    }
    return t;
}

Table cashVatView(const Context &ctx)
{
    const CashVatService cash(ctx.db, ctx.user);
    const CashVatRegime regime = cash.regime();
    const int pending = cash.pending(ctx.period.year(), ctx.period.month());
    Table t;
    t.title = QStringLiteral("Касова отчетност на ДДС");
    t.subtitle = regime.from.isValid()
        ? QStringLiteral("режимът се прилага от %1%2")
              .arg(date(regime.from), regime.until.isValid() ? QStringLiteral(" до ") + date(regime.until) : QString())
        : QStringLiteral("фирмата не прилага режима; тук са получените фактури с „касова отчетност“");
    t.emptyText = QStringLiteral("Няма фактури с касова отчетност, чийто данък чака плащане.");
    t.buttons << Button{QStringLiteral("Режим"), QStringLiteral("form:vatcash"), false}
              << Button{pending < 1 ? QStringLiteral("Издай протоколите")
                                    : QStringLiteral("Издай протоколите (%1)").arg(pending),
                        QStringLiteral("cashvat:protocols"), pending >= 1};
    t.columns = {fixedColumn(QStringLiteral("Фактура"), 130), fixedColumn(QStringLiteral("Дата"), 92),
                 fixedColumn(QStringLiteral("Контрагент"), 0), fixedColumn(QStringLiteral("Вид"), 90),
                 fixedColumn(QStringLiteral("Данъчна основа"), 130, true, true), fixedColumn(QStringLiteral("ДДС"), 100, true, true),
                 fixedColumn(QStringLiteral("Платено"), 110, true, true), fixedColumn(QStringLiteral("С протокол"), 110, true, true),
                 fixedColumn(QStringLiteral("Чака, EUR"), 110, true, true)};
    for (qsizetype i = 4; i < t.columns.size(); ++i)
        t.columns[i].flex = 0;
    Money balance;
    for (const CashVatItem &item : cash.items(true)) {
        const Money waiting = item.vat - item.protocolled;
        Row row = plainRow({cell(item.reference, QStringLiteral("mono bold")), cell(date(item.date), QStringLiteral("mono")),
                         cell(item.partnerName),
                         cell(item.sale ? QStringLiteral("продажба") : QStringLiteral("покупка"), QStringLiteral("muted")),
                         cell(money(item.base), QStringLiteral("right")), cell(money(item.vat), QStringLiteral("right")),
                         cell(item.paid.cents == 0 ? QString() : money(item.paid), QStringLiteral("right")),
                         cell(item.protocolled.cents == 0 ? QString() : money(item.protocolled), QStringLiteral("right")),
                         cell(money(waiting), QStringLiteral("right bold"))});
        row.docId = item.documentId;
        t.rows << row;
        balance += item.sale ? waiting : -waiting;
    }
    if (!t.rows.isEmpty())
        t.rows << plainRow({cell(QStringLiteral("Данък за внасяне минус кредит, които чакат")), Cell(), Cell(), Cell(), Cell(),
                         Cell(), Cell(), Cell(), cell(money(balance), QStringLiteral("right"))},
                        QStringLiteral("total"));
    return t;
}

Table ossView(const Context &ctx)
{
    const int year = ctx.period.year();
    const int quarter = (ctx.period.month() - 1) / 3 + 1;
    const OssService oss(ctx.db, ctx.user);
    Table t;
    t.title = QStringLiteral("Режим OSS");
    t.subtitle = QStringLiteral("%1 тримесечие на %2 г. · по държави членки по потребление и ставки").arg(quarter).arg(year);
    t.buttons << Button{QStringLiteral("Нова ставка"), QStringLiteral("form:ossrate:new"), false}
              << Button{QStringLiteral("Продажба по OSS"), QStringLiteral("form:oss:new"), true}
              << Button{QStringLiteral("Избор под прага"), QStringLiteral("form:ossoption"), false};
    // A filed return stays as declared: what comes later for its quarter
    // goes to the first open one as a correction (OssService::declare).
    const bool filed = oss.isFiled(year, quarter);
    const QString fileKey = QStringLiteral("oss:filed:%1-%2:%3").arg(year).arg(quarter);
    t.buttons << Button{filed ? QStringLiteral("Отмени подаването") : QStringLiteral("Отбележи като подадена"),
                        fileKey.arg(filed ? 0 : 1), false};
    if (filed)
        t.subtitle += QStringLiteral(" · справката е подадена, по-късните промени са корекции в следващата");
    // The year's distance sales of goods and services of чл. 21, ал. 6
    // against their threshold (ЗДДС, чл. 20а и чл. 21, ал. 7): past it, or
    // after a year past it, they are taxed where the consumer is.
    // Once passed, the threshold stays passed for the rest of the year and
    // the next, whatever notes lower the total afterwards (чл. 59в, пар. 2).
    const Money threshold{OssService::distanceThresholdCents};
    const QDate lastYear = oss.thresholdPassedOn(year - 1);
    Money sales;
    const QDate thisYear = oss.thresholdPassedOn(year, &sales);
    if (lastYear.isValid())
        t.chips << Chip{QStringLiteral("Дистанционни продажби на стоки и услуги по чл. 21, ал. 6: през %1 г. надхвърлиха прага от %2 EUR на %3 · "
                                       "през %4 г. се облагат в държавата на клиента")
                            .arg(QString::number(year - 1), money(threshold), date(lastYear), QString::number(year)),
                        true};
    else if (thisYear.isValid())
        t.chips << Chip{QStringLiteral("Дистанционни продажби на стоки и услуги по чл. 21, ал. 6 за %1 г.: %2 EUR · надхвърлиха прага от %3 EUR на "
                                       "%4 · оттогава се облагат в държавата на клиента")
                            .arg(QString::number(year), money(sales), money(threshold), date(thisYear)),
                        true};
    else
        t.chips << Chip{QStringLiteral("Дистанционни продажби на стоки и услуги по чл. 21, ал. 6 за %1 г.: %2 от %3 EUR")
                            .arg(QString::number(year), money(sales), money(threshold)),
                        false};
    const OssService::Option chosen = oss.option();
    if (chosen.from.isValid())
        t.chips << Chip{QStringLiteral("Избрано облагане в държавата на клиента и под прага от %1%2 (ЗДДС, чл. 20а)")
                            .arg(date(chosen.from),
                                 chosen.until.isValid() ? QStringLiteral(" до ") + date(chosen.until) : QString()),
                        false};
    // Sales taxed here that a back-dated sale put past the threshold wait
    // for their notes and their issue under the scheme.
    QStringList displaced;
    for (const OssService::DisplacedSale &sale : oss.displacedSales(year))
        displaced << QStringLiteral("%1 от %2").arg(sale.reference, date(sale.date));
    if (!displaced.isEmpty())
        t.chips << Chip{QStringLiteral("С български ДДС, а след прага: %1 · %2")
                            .arg(displaced.join(QStringLiteral(", ")), OssService::displacedAdvice(displaced.size())),
                        true};
    t.columns = {fixedColumn(QStringLiteral("Държава"), 100), fixedColumn(QStringLiteral("Доставки"), 0),
                 fixedColumn(QStringLiteral("Ставка, %"), 110, true), fixedColumn(QStringLiteral("Документи"), 100, true),
                 fixedColumn(QStringLiteral("Данъчна основа"), 150, true, true), fixedColumn(QStringLiteral("ДДС, EUR"), 130, true, true),
                 fixedColumn(QString(), 90)};
    for (qsizetype i = 2; i <= 5; ++i)
        t.columns[i].flex = 0;
    const auto twoCellSection = [&t](const QString &heading) {
        Row row;
        row.kind = QStringLiteral("section");
        row.cells = {Cell(), cell(heading, QStringLiteral("bold"))};
        t.rows << row;
    };
    twoCellSection(QStringLiteral("Справка-декларация за тримесечието (ЗДДС, чл. 159)"));
    const QList<OssQuarterRow> rows = oss.quarter(year, quarter);
    Money base;
    Money vat;
    bool corrections = false;
    for (const OssQuarterRow &r : rows) {
        // Notes and stornos to sales of a quarter already declared correct
        // it in this return; the declared quarter stays as it was.
        if (!r.corrects.isEmpty() && !corrections) {
            twoCellSection(QStringLiteral("Корекции на предходни тримесечия (Регламент за изпълнение (ЕС) № 282/2011, "
                                          "чл. 61)"));
            corrections = true;
        }
        const QString supplies = r.kind == QLatin1String("services") ? QStringLiteral("услуги")
                                                                      : QStringLiteral("дистанционни продажби на стоки");
        t.rows << plainRow({cell(r.country, QStringLiteral("mono bold")),
                         cell(r.corrects.isEmpty() ? supplies
                                                   : QStringLiteral("%1 · тримесечие %2").arg(supplies, r.corrects)),
                         cell(r.rate.toString(), QStringLiteral("right mono")),
                         cell(QString::number(r.count), QStringLiteral("right muted")), cell(money(r.base), QStringLiteral("right")),
                         cell(money(r.vat), QStringLiteral("right bold")), Cell()});
        base += r.base;
        vat += r.vat;
    }
    t.rows << plainRow({Cell(),
                     cell(rows.isEmpty() ? QStringLiteral("Няма продажби по режима за тримесечието")
                                         : QStringLiteral("Общо дължим данък")),
                     Cell(), Cell(), cell(money(base), QStringLiteral("right")), cell(money(vat), QStringLiteral("right")), Cell()},
                    QStringLiteral("total"));
    twoCellSection(QStringLiteral("Ставки на държавите членки (въвеждат се от фирмата)"));
    for (const OssRate &rate : oss.rates(QString())) {
        Row row = plainRow({cell(rate.country, QStringLiteral("mono bold")), cell(rate.name, QStringLiteral("muted")),
                         cell(rate.rate.toString(), QStringLiteral("right mono")), Cell(), Cell(), Cell()});
        row.action = QStringLiteral("Изтрий");
        row.key = QStringLiteral("ossrate:delete:%1:%2").arg(rate.country).arg(rate.rate.value);
        row.askBeforeDeleting(QStringLiteral("Изтриване на ставка"),
                              QStringLiteral("Ставката %1 % на %2 ще бъде изтрита.").arg(rate.rate.toString(), rate.country));
        t.rows << row;
    }
    return t;
}

Table intrastatView(const Context &ctx)
{
    const bool arrivals = ctx.arg == QLatin1String("in");
    const int year = ctx.period.year();
    const int month = ctx.period.month();
    const IntrastatService intrastat(ctx.db);
    const IntrastatLiability liability = intrastat.liability(year, month, arrivals);
    const Money sinceJanuary = liability.sinceJanuary;
    Table t;
    t.title = arrivals ? QStringLiteral("Интрастат · пристигания") : QStringLiteral("Интрастат · изпращания");
    t.subtitle = QStringLiteral("%1 · от началото на годината %2 EUR")
                     .arg(ctx.period.toString(QStringLiteral("MM.yyyy")), money(sinceJanuary));
    if (!liability.thresholdSet)
        t.chips << Chip{QStringLiteral("Прагът за %1 г. не е въведен").arg(year), true};
    else if (!liability.liable)
        t.chips << Chip{QStringLiteral("Под прага от %1 EUR").arg(money(liability.threshold)), false};
    else if (liability.fromMonth == 1 && liability.lastYear > liability.threshold)
        t.chips << Chip{QStringLiteral("Задължена за %1 г.: %2 EUR през %3 г. над прага от %4 EUR · декларация до %5")
                            .arg(year)
                            .arg(money(liability.lastYear))
                            .arg(year - 1)
                            .arg(money(liability.threshold), date(liability.deadline)),
                        true};
    else
        t.chips << Chip{QStringLiteral("Прагът от %1 EUR е надхвърлен през %2 · декларация до %3")
                            .arg(money(liability.threshold),
                                 QDate(year, liability.fromMonth, 1).toString(QStringLiteral("MM.yyyy")),
                                 date(liability.deadline)),
                        true};
    t.emptyText = arrivals ? QStringLiteral("През месеца няма придобити стоки от каталога от други държави членки.")
                           : QStringLiteral("През месеца няма изпратени стоки от каталога към други държави членки.");
    t.buttons << (arrivals ? Button{QStringLiteral("Изпращания"), QStringLiteral("go:vat.is"), false}
                           : Button{QStringLiteral("Пристигания"), QStringLiteral("go:vat.is:in"), false})
              << Button{QStringLiteral("Праг за годината"),
                        QStringLiteral("form:legal:") + (arrivals ? QStringLiteral("intrastat.arrivals_threshold")
                                                                  : QStringLiteral("intrastat.dispatches_threshold")),
                        false};
    // The nature of transaction beside the partner country, as the
    // declaration asks them: 11 a sale or purchase, 12 a distance sale,
    // 21 a return.
    t.columns = {fixedColumn(QStringLiteral("Код по КН"), 100), fixedColumn(QStringLiteral("Стока"), 0),
                 fixedColumn(QStringLiteral("Държава"), 70), fixedColumn(QStringLiteral("Произход"), 80),
                 fixedColumn(QStringLiteral("Сделка"), 70),
                 fixedColumn(QStringLiteral("Количество"), 100, true), fixedColumn(QStringLiteral("Нетно тегло, кг"), 120, true),
                 fixedColumn(QStringLiteral("Стойност, EUR"), 120, true, true), fixedColumn(QStringLiteral("Данни"), 110)};
    for (qsizetype i = 5; i <= 7; ++i)
        t.columns[i].flex = 0;
    Money total;
    for (const IntrastatRow &r : intrastat.month(year, month, arrivals)) {
        t.rows << plainRow({r.cnCode.isEmpty() ? cell(QStringLiteral("липсва"), QStringLiteral("danger"))
                                            : cell(r.cnCode, QStringLiteral("mono bold")),
                         cell(r.description), cell(r.partnerCountry, QStringLiteral("mono")),
                         cell(r.originCountry, QStringLiteral("mono muted")),
                         cell(r.nature == QLatin1String("21") ? QStringLiteral("21 връщане") : r.nature,
                              QStringLiteral("mono")),
                         cell(r.quantity.toString() + QLatin1Char(' ') + r.unit, QStringLiteral("right")),
                         cell(Decimal{r.netMass}.toString(), QStringLiteral("right")),
                         cell(money(r.value), QStringLiteral("right bold")),
                         r.complete ? cell(QStringLiteral("пълни"), QStringLiteral("ok"))
                                    : cell(QStringLiteral("код или тегло липсва"), QStringLiteral("warn"))});
        total += r.value;
    }
    if (!t.rows.isEmpty())
        t.rows << plainRow({cell(QStringLiteral("Общо")), Cell(), Cell(), Cell(), Cell(), Cell(), Cell(),
                         cell(money(total), QStringLiteral("right")), Cell()},
                        QStringLiteral("total"));
    return t;
}

} // namespace tolmo::views
