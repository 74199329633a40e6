/*
 * Builds the fixed-asset screens as display tables: the register, the depreciation plan, a single
 * asset's card, the list of movements, the fully depreciated assets and the stock counts.
 * assetsBuilder maps a route head to a view function, and that function turns a Context into a
 * Table of columns, rows, chips and buttons. Figures come from AssetService and AssetLife, which
 * are created per call, so no state is shared between views. The views tie together through
 * strings: a row link such as "fa.card:12" names a route, and keys starting with "form:" name an
 * operation and the id it applies to. Apart from sums, differences and counts for display, the
 * accounting values are taken as the services return them.
 */
#include "views/assets/AssetViews.h"

#include "data/Database.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/common/AccountingBasis.h"
#include "services/common/CountText.h"
#include "services/reports/ReportRange.h"
#include "services/ledger/PeriodService.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo::views {

namespace {

// The rate is already held as a percentage, so it is printed without multiplying by 100: a rate of
// 20 reads as 20 %, not as 0.2.
QString assetRateText(Decimal rate)
{
    return rate.toString() + QStringLiteral(" %");
}

// Normalises the context's period to the first day of its month, so 17.05.2024 becomes 01.05.2024;
// without a valid period the current month is used. The views rely on day 1 when they compute a
// month's end as one month forward and one day back: 01.02.2024 goes to 01.03.2024 and then to
// 29.02.2024. Starting from another day, that sum would not give the month's end.
QDate assetPeriodOf(const Context &ctx)
{
    return ctx.period.isValid() ? QDate(ctx.period.year(), ctx.period.month(), 1)
                                : QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1);
}

// Joins whichever of the two texts are filled in, so a missing one leaves no stray separator; the
// dash appears only when both are empty.
QString objectAndLocation(const FixedAsset &a)
{
    QStringList parts;
    for (const QString &part : {a.objectName, a.location}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(" · "));
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("—") : text;
}

// Appends one line of the asset card. It fills the first three of the card's four columns; the
// fourth, untitled one gets no cell here. The style applies to the amount alone, while the content
// is bold in every line.
void valueRow(Table &t, const QString &label, const QString &content, const QString &amount, const QString &style)
{
    t.rows.append(plainRow({cell(label), cell(content, QStringLiteral("bold")), cell(amount, style)}));
}

// Appends a card line that carries an operation. The key joins the form's kind with the asset id,
// so kind "assetmove" and asset 7 give "form:assetmove:7", the same shape as the card's own
// buttons. The kind string must therefore match the name the form is known by. The amount cell is
// left empty.
void actionRow(Table &t, qint64 assetId, const QString &title, const QString &description, const QString &button,
               const QString &kind)
{
    Row row = plainRow({cell(title, QStringLiteral("bold")), cell(description, QStringLiteral("muted")), cell(QString())});
    row.action = button;
    row.key = QStringLiteral("form:%1:%2").arg(kind).arg(assetId);
    t.rows.append(row);
}

// An event that changes no value, such as one with zero cents, gets a blank cell instead of a
// printed zero. A negative amount keeps the right alignment and adds the warning style, so -50
// stands out from +50.
Cell eventAmountCell(Money amount)
{
    if (amount.cents == 0)
        return cell(QString(), QStringLiteral("right"));
    return cell(amount.toString(), amount.cents < 0 ? QStringLiteral("right warn") : QStringLiteral("right"));
}

} // namespace

// The head is compared whole and without its argument: "fa.card" matches, while "fa.card:12" would
// not, so the id has to be split off beforehand. An unrecognised head yields a default-constructed
// Builder. A new view needs a branch here as well as its function, and the links written by the
// other views use these same heads.
Builder assetsBuilder(const QString &head)
{
    if (head == QLatin1String("fa.r"))
        return Builder(assetRegisterView);
    if (head == QLatin1String("fa.p"))
        return Builder(depreciationPlanView);
    if (head == QLatin1String("fa.card"))
        return Builder(assetCardView);
    if (head == QLatin1String("fa.mv"))
        return Builder(assetMovesView);
    if (head == QLatin1String("fa.fd"))
        return Builder(fullyDepreciatedView);
    if (head == QLatin1String("fa.cnt"))
        return Builder(assetCountsView);
    return Builder();
}

Table assetRegisterView(const Context &ctx)
{
    const QDate period = assetPeriodOf(ctx);
    const int year = period.year();
    const int month = period.month();
    const AssetService assets(ctx.db, ctx.user);
    Table t;
    t.title = QStringLiteral("Регистър на дълготрайните активи");
    t.subtitle = QStringLiteral("към %1 · амортизация от месеца след въвеждането")
                     .arg(date(period.addMonths(1).addDays(-1)));
    t.emptyText = QStringLiteral("Няма дълготрайни активи. Добавете с „Нов актив“.");
    // Asset rows and the total row both supply nine cells in exactly this order, with blanks where
    // a total has no meaning. Adding or moving a column means changing both rows too, or the
    // figures end up under the wrong heading.
    t.columns = {tableColumn(QStringLiteral("Инв. №"), 96, 1, false),
                 tableColumn(QStringLiteral("Наименование"), 0, 1, false),
                 tableColumn(QStringLiteral("Сметка"), 70, 1, false),
                 tableColumn(QStringLiteral("Въведен"), 90, 1, false),
                 tableColumn(QStringLiteral("Отчетна стойност"), 130, 0, true, true),
                 tableColumn(QStringLiteral("Норма"), 80, 0, true),
                 tableColumn(QStringLiteral("Месечна"), 110, 0, true, true),
                 tableColumn(QStringLiteral("Натрупана"), 120, 0, true, true),
                 tableColumn(QStringLiteral("Балансова"), 120, 0, true, true)};
    Money cost;
    Money monthly;
    Money accumulated;
    // Last day of the shown month, and the limit for treating a disposal as done. An asset
    // disposed of on 15 May keeps its figures in the April register, since 15 May is after 30
    // April, and shows zeros in the May one.
    const QDate monthEnd = period.addMonths(1).addDays(-1);
    // The row is taken by value because its figures may be overwritten below before they are shown
    // and summed.
    for (AssetRegisterRow r : assets.register_(year, month)) {
        const FixedAsset &a = r.asset;
        QString name = a.name;
        // The suffix depends on the disposal date being set, whichever month is shown, and it
        // takes precedence over the construction mark, so a name never carries both.
        if (a.disposedOn.isValid())
            name += QStringLiteral(" (отписан)");
        else if (a.kind == QLatin1String("construction"))
            name += QStringLiteral(" (в изграждане)");
        // Gone by the month's end, the asset is no longer held: the
        // disposal took its value and its depreciation off the books.
        if (a.disposedOn.isValid() && a.disposedOn <= monthEnd) {
            // Zeroing happens before the cells are built and before the totals are added up, so
            // the printed row, its book value and the total line all agree. The asset stays in the
            // list, still linked to its card.
            r.cost = Money{};
            r.monthly = Money{};
            r.accumulated = Money{};
        }
        Row row = plainRow({cell(a.inventoryNo, QStringLiteral("mono")), cell(name, QStringLiteral("bold")),
                            cell(a.account, QStringLiteral("mono")),
                            cell(a.commissionedOn.toString(QStringLiteral("MM.yyyy")), QStringLiteral("mono")),
                            cell(r.cost.toString(), QStringLiteral("right")),
                            cell(assetRateText(a.rate), QStringLiteral("right")),
                            cell(r.monthly.toString(), QStringLiteral("right")),
                            cell(r.accumulated.toString(), QStringLiteral("right")),
                            cell((r.cost - r.accumulated).toString(), QStringLiteral("right bold"))});
        // The row key identifies the asset itself, while the link leads to its card; both use the
        // database id, not the inventory number that is displayed.
        row.rowKey = QStringLiteral("asset:%1").arg(a.id);
        row.link = QStringLiteral("fa.card:%1").arg(a.id);
        t.rows.append(row);
        cost += r.cost;
        monthly += r.monthly;
        accumulated += r.accumulated;
    }
    // A total is added only under at least one asset, so an empty register really has no rows and
    // its empty text still applies. The total's book value is derived from the two sums, which
    // equals the sum of the rows' book values.
    if (!t.rows.isEmpty())
        t.rows.append(plainRow({cell(QString()), cell(QStringLiteral("Общо")), cell(QString()), cell(QString()),
                                cell(cost.toString(), QStringLiteral("right")), cell(QString()),
                                cell(monthly.toString(), QStringLiteral("right")),
                                cell(accumulated.toString(), QStringLiteral("right")),
                                cell((cost - accumulated).toString(), QStringLiteral("right"))},
                               QStringLiteral("total")));
    const QString label = periodLabel(year, month);
    // Three states are told apart. With no booked document the month is reported as not charged at
    // all; with documents but assets still due, the chip gives how many are left; only when
    // documents exist and nothing is due does it confirm the month. The order matters: testing for
    // due assets first would report an untouched month as a partly charged one.
    if (assets.bookedDocuments(year, month).isEmpty()) {
        t.chips.append(Chip{QStringLiteral("Амортизациите за %1 не са начислени").arg(label), true});
    } else if (const qsizetype left = assets.dueIn(year, month).size(); left > 0) {
        // assets entered after the month was booked
        t.chips.append(Chip{QStringLiteral("Амортизациите за %1 не са начислени за %2")
                                .arg(label, countText(left, QStringLiteral("актив"), QStringLiteral("актива"))),
                            true});
    } else {
        t.chips.append(Chip{QStringLiteral("Амортизациите за %1 са начислени ✓").arg(label), false});
    }
    // One chip per account the register and the ledger disagree on; the
    // month's checklist says the same at length.
    for (const AssetLedgerGap &gap : assets.ledgerGaps(year, month)) {
        // Each gap gives the account and the signed difference as the service computes it. The
        // unbooked items are appended only when there are some, which keeps the chip from ending
        // in a bare separator.
        QString text = QStringLiteral("Сметка %1 ≠ регистъра: %2").arg(gap.account, gap.difference().toString());
        if (!gap.unbooked.isEmpty())
            text += QStringLiteral(" · %1").arg(gap.unbooked.join(QStringLiteral(", ")));
        t.chips.append(Chip{text, true});
    }
    return t;
}

Table depreciationPlanView(const Context &ctx)
{
    // The plan covers a whole year, so only the year of the period counts: March and November of
    // the same year give the same table.
    const int year = assetPeriodOf(ctx).year();
    const QList<DepreciationPlanRow> plan = AssetService(ctx.db, ctx.user).plan(year);
    // The tax depreciation of twelve months in a row out of use is taken back
    // in the year they end (ЗКПО, чл. 59): the column is there in such a year.
    const bool takenBack = std::any_of(plan.cbegin(), plan.cend(),
                                       [](const DepreciationPlanRow &r) { return r.taxTakenBack.cents != 0; });
    Table t;
    t.title = QStringLiteral("Амортизационен план");
    t.subtitle = QStringLiteral("счетоводен (САП) и данъчен (ДАП) за %1 г.").arg(year);
    if (takenBack)
        t.subtitle += QStringLiteral(" · възстановени данъчни амортизации за 12 месеца без употреба (ЗКПО, чл. 59)");
    // The optional column for depreciation taken back has to sit between the annual tax figure and
    // the difference, because the figures helper below emits its cells in that order. Both places
    // test the same flag, which keeps headings and cells aligned.
    t.columns = {tableColumn(QStringLiteral("Актив"), 0, 1, false),
                 tableColumn(QStringLiteral("Категория по ЗКПО"), 170, 1, false),
                 tableColumn(QStringLiteral("САП"), 80, 0, true),
                 tableColumn(QStringLiteral("САП годишно"), 130, 0, true, true),
                 tableColumn(QStringLiteral("ДАП"), 80, 0, true),
                 tableColumn(QStringLiteral("ДАП годишно"), 130, 0, true, true)};
    if (takenBack)
        t.columns << tableColumn(QStringLiteral("Възстановени, чл. 59"), 150, 0, true, true);
    t.columns << tableColumn(QStringLiteral("Разлика"), 110, 0, true, true);
    Money annual;
    Money taxAnnual;
    Money taxTakenBack;
    // Completes a row that already has its first five cells, adding the tax amount, the amount
    // taken back when that column is shown, and the difference. Asset rows and the total row share
    // it, so they cannot drift apart in layout or formula. With muteEqual set, a zero difference
    // is greyed out; the total passes false and keeps its zero in the normal style.
    const auto figures = [&](QList<Cell> cells, const Money &accounting, const Money &tax, const Money &back,
                             bool muteEqual) {
        cells << cell(tax.toString(), QStringLiteral("right"));
        if (takenBack)
            cells << cell(back.toString(), back.cents == 0 ? QStringLiteral("right muted") : QStringLiteral("right"));
        // What the tax plan claims less what the books charged: the twelve
        // months taken back are claimed no more.
        const Money difference = tax - back - accounting;
        // For example, tax of 300, nothing taken back and 250 in the books give 50; if those 300
        // are taken back in full, the result is 300 - 300 - 250 = -250.
        cells << cell(difference.toString(),
                      muteEqual && difference.cents == 0 ? QStringLiteral("right muted") : QStringLiteral("right"));
        return cells;
    };
    for (const DepreciationPlanRow &r : plan) {
        const FixedAsset &a = r.asset;
        Row row = plainRow(figures({cell(a.name, QStringLiteral("bold")),
                                    cell(QStringLiteral("Категория ") + a.taxCategory, QStringLiteral("muted")),
                                    cell(assetRateText(a.rate), QStringLiteral("right")),
                                    cell(r.annual.toString(), QStringLiteral("right")),
                                    cell(assetRateText(a.taxRate), QStringLiteral("right"))},
                                   r.annual, r.taxAnnual, r.taxTakenBack, true));
        row.rowKey = QStringLiteral("asset:%1").arg(a.id);
        t.rows.append(row);
        annual += r.annual;
        taxAnnual += r.taxAnnual;
        taxTakenBack += r.taxTakenBack;
    }
    // The sums go through the same formula as the rows. As it only subtracts, the difference of
    // the totals equals the sum of the differences above it.
    if (!t.rows.isEmpty())
        t.rows.append(plainRow(figures({cell(QStringLiteral("Общо")), cell(QString()), cell(QString()),
                                        cell(annual.toString(), QStringLiteral("right")), cell(QString())},
                                       annual, taxAnnual, taxTakenBack, false),
                               QStringLiteral("total")));
    return t;
}

Table assetCardView(const Context &ctx)
{
    const QDate period = assetPeriodOf(ctx);
    const int year = period.year();
    const int month = period.month();
    const AssetService service(ctx.db, ctx.user);
    // Text that is not a number converts to 0, and the check for a positive id then skips the
    // register altogether, so a bad argument ends in the same "does not exist" table as an unknown
    // id.
    const qint64 id = ctx.arg.trimmed().toLongLong();
    Table t;
    std::optional<AssetRegisterRow> found;
    if (id > 0) {
        // The card reads its asset out of the month's register instead of loading it alone,
        // because it needs the computed cost and accumulated depreciation as of that month. The
        // match is copied into the optional: the list lives only as long as this loop, while the
        // references taken below point into the copy for the rest of the function.
        for (const AssetRegisterRow &r : service.register_(year, month)) {
            if (r.asset.id == id)
                found = r;
        }
    }
    if (!found) {
        t.title = QStringLiteral("Картон на актив");
        t.emptyText = QStringLiteral("Активът не съществува. Изберете го от регистъра.");
        return t;
    }
    const AssetRegisterRow &r = *found;
    const FixedAsset &a = r.asset;
    const bool disposed = a.disposedOn.isValid();
    const bool construction = a.kind == QLatin1String("construction");
    // Both texts are passed to one arg call, which replaces the two markers in a single pass. With
    // chained calls, an inventory number containing something like %1 would be taken for a marker
    // and filled with the name.
    t.title = QStringLiteral("%1 %2").arg(a.inventoryNo, a.name);
    t.subtitle = AssetLife::kindTitle(a.kind).toLower()
                 + (disposed ? QStringLiteral(" · отписан на %1").arg(date(a.disposedOn))
                             : QStringLiteral(" · към %1").arg(date(period.addMonths(1).addDays(-1))));
    t.columns = {tableColumn(QStringLiteral("Показател"), 0, 1, false),
                 tableColumn(QStringLiteral("Съдържание"), 380, 1, false),
                 tableColumn(QStringLiteral("Сума, EUR"), 150, 0, true, true), tableColumn(QString(), 130, 1, false)};
    t.buttons = {{QStringLiteral("Промени"), QStringLiteral("form:asset:%1").arg(a.id), false},
                 {QStringLiteral("Място и метод"), QStringLiteral("form:assetplace:%1").arg(a.id), false},
                 {QStringLiteral("Регистър"), QStringLiteral("go:fa.r"), false}};
    const QString right = QStringLiteral("right");
    t.rows.append(sectionRow(QStringLiteral("Данни")));
    // The yearly rate is shown for every method. Units of production adds the total units the
    // asset is expected to give, and declining balance adds its factor; other methods get no
    // suffix.
    QString method = AssetLife::methodTitle(a.method) + QStringLiteral(" · %1 % годишно").arg(a.rate.toString());
    if (a.method == QLatin1String("units"))
        method += QStringLiteral(" · общо %1 единици").arg(a.unitsTotal.toString());
    else if (a.method == QLatin1String("declining"))
        method += QStringLiteral(" × %1").arg(a.factor.toString());
    valueRow(t, QStringLiteral("Група"), orDash(a.group), QString(), right);
    valueRow(t, QStringLiteral("Обект и място"), objectAndLocation(a), QString(), right);
    valueRow(t, QStringLiteral("Материално отговорно лице"), orDash(a.custodianName), QString(), right);
    valueRow(t, QStringLiteral("Сметки"),
             QStringLiteral("%1 · амортизация %2 · разход %3").arg(a.account, a.depreciationAccount, a.expenseAccount),
             QString(), right);
    // An asset under construction has not been put into use, so a text replaces the commissioning
    // month.
    valueRow(t, QStringLiteral("Въведен в експлоатация"),
             construction ? QStringLiteral("още не е въведен") : a.commissionedOn.toString(QStringLiteral("MM.yyyy")),
             QString(), right);
    valueRow(t, QStringLiteral("Метод на амортизация"), method, QString(), right);
    valueRow(t, QStringLiteral("Данъчен план"),
             QStringLiteral("категория %1 · %2 % годишно").arg(a.taxCategory, a.taxRate.toString()), QString(), right);
    valueRow(t, QStringLiteral("Номер на етикета"), AssetLife::labelNumber(a.id), QString(), right);

    t.rows.append(sectionRow(QStringLiteral("Стойност")));
    valueRow(t, QStringLiteral("Отчетна стойност при завеждането"), QString(), a.cost.toString(), right);
    // The second cost line appears only if improvements or revaluations have moved the cost away
    // from the initial one; otherwise it would repeat the same amount.
    if (r.cost != a.cost)
        valueRow(t, QStringLiteral("Отчетна стойност с подобренията и оценките"), QString(), r.cost.toString(),
                 QStringLiteral("right bold"));
    if (a.salvage.cents != 0)
        valueRow(t, QStringLiteral("Остатъчна стойност"), QStringLiteral("не се амортизира"), a.salvage.toString(),
                 right);
    valueRow(t, QStringLiteral("Натрупана амортизация"), QString(), r.accumulated.toString(), right);
    // Once the asset is disposed of, its book value is shown as zero, although the accumulated
    // depreciation above is still printed as the register gives it. The tax value below follows
    // the same rule from its own cost and its own accumulation, so the two can differ for an asset
    // in use.
    valueRow(t, QStringLiteral("Балансова стойност"), QString(),
             (disposed ? Money{} : r.cost - r.accumulated).toString(), QStringLiteral("right bold"));
    valueRow(t, QStringLiteral("Данъчна стойност"),
             QStringLiteral("данъчна амортизируема стойност %1").arg(r.taxCost.toString()),
             (disposed ? Money{} : r.taxCost - r.taxAccumulated).toString(), right);
    // Both a disposal date and a reason are needed for this line. The amount is the one stored
    // with the disposal, which keeps it visible while the current book value reads zero.
    if (disposed && !a.disposalKind.isEmpty())
        valueRow(t, QStringLiteral("Отписан поради"), AssetLife::disposalTitle(a.disposalKind),
                 a.disposalBook.toString(), right);
    // Left out for disposed assets and for those under construction, neither of which is in use.
    if (!disposed && !construction)
        valueRow(t, QStringLiteral("Амортизация за %1").arg(periodLabel(year, month)), QString(),
                 service.dueFor(a, year, month, false).toString(), right);

    // No date range is passed here, only the asset id, whereas the movements view does the
    // opposite: id 0 and a real range.
    const QList<AssetEvent> history = AssetLife(ctx.db, ctx.user).events(a.id, QDate(), QDate());
    if (!history.isEmpty()) {
        t.rows.append(sectionRow(QStringLiteral("История")));
        for (const AssetEvent &e : history) {
            QString details = e.note;
            // Transfers and suspensions describe themselves through their own text fields, so the
            // note is moved behind that text and joined only when it is not empty. Every other
            // kind shows just the note.
            if (e.kind == QLatin1String("transfer") || e.kind == QLatin1String("suspension")) {
                details = e.kind == QLatin1String("transfer") ? QStringLiteral("%1 → %2").arg(e.fromText, e.toText)
                                                              : e.toText;
                if (!e.note.isEmpty())
                    details += QStringLiteral(" · ") + e.note;
            }
            Row row = plainRow({cell(QStringLiteral("%1 · %2").arg(date(e.date), AssetLife::eventTitle(e.kind))),
                                cell(details, QStringLiteral("muted")), eventAmountCell(e.amount)});
            // Ties the history line to the document behind the event.
            row.docId = e.documentId;
            t.rows.append(row);
        }
    }
    // Tax months recorded without a document can be taken back; of a
    // disposed asset, only those the disposal should have ended.
    const QList<int> taxMonths = AssetService::taxOnlyMonthsFrom(
        ctx.db, a.id, disposed ? a.disposedOn.year() * 12 + a.disposedOn.month() - 1 : 0);
    // The heading is added only if a line will follow it. An asset still held always has some
    // operations, while a disposed one has at most the tax months.
    if (!disposed || !taxMonths.isEmpty())
        t.rows.append(sectionRow(QStringLiteral("Действия")));
    // These operations change an asset that is still held. Commissioning is offered only during
    // construction and entering the month's output only for the units method; the rest are offered
    // in both situations.
    if (!disposed) {
        if (construction)
            actionRow(t, a.id, QStringLiteral("Въвеждане в експлоатация"),
                      QStringLiteral("прехвърля стойността по сметката на готовия актив"), QStringLiteral("Въведи"),
                      QStringLiteral("assetcommission"));
        actionRow(t, a.id, QStringLiteral("Подобрение"), QStringLiteral("последващи разходи, които увеличават стойността"),
                  QStringLiteral("Добави"), QStringLiteral("assetimprove"));
        actionRow(t, a.id, QStringLiteral("Преоценка или обезценка"),
                  QStringLiteral("с мемориален ордер; данъчният план не се променя"), QStringLiteral("Оцени"),
                  QStringLiteral("assetrevalue"));
        actionRow(t, a.id, QStringLiteral("Преместване"),
                  QStringLiteral("в друг обект, на друго място или при друго отговорно лице"), QStringLiteral("Премести"),
                  QStringLiteral("assetmove"));
        // Under IFRS an idle asset is depreciated all the same (МСС 16, т. 55).
        const bool ifrs = mainBookUnderIfrs(ctx.db);
        actionRow(t, a.id, QStringLiteral("Консервация"),
                  ifrs ? QStringLiteral("месеци, в които активът не се използва; счетоводната амортизация продължава "
                                        "(МСС 16, т. 55)")
                       : QStringLiteral("месеци, в които активът не се използва и не се амортизира"),
                  QStringLiteral("Спри"), QStringLiteral("assetsuspend"));
        if (a.method == QLatin1String("units"))
            actionRow(t, a.id, QStringLiteral("Произведено за месеца"),
                      QStringLiteral("за амортизацията според производителността"), QStringLiteral("Въведи"),
                      QStringLiteral("assetunits"));
        actionRow(t, a.id, QStringLiteral("Отписване"), QStringLiteral("продажба, брак или липса, с контировките"),
                  QStringLiteral("Отпиши"), QStringLiteral("assetdispose"));
    }
    // Stands outside the block above so that a disposed asset can reach it too. Up to three months
    // are listed in full; from four on, the text gives the count with the first and last month, so
    // the list must arrive in chronological order. The count fills the first marker, and the
    // paired call then fills the other two.
    if (!taxMonths.isEmpty())
        actionRow(t, a.id, AssetLife::taxMonthsTitle(),
                  taxMonths.size() <= 3
                      ? QStringLiteral("записани за %1").arg(AssetService::monthsText(taxMonths))
                      : QStringLiteral("записани за %1 месеца, от %2 до %3")
                            .arg(taxMonths.size())
                            .arg(AssetService::monthsText({taxMonths.constFirst()}),
                                 AssetService::monthsText({taxMonths.constLast()})),
                  QStringLiteral("Отмени"), QStringLiteral("assettaxmonths"));
    return t;
}

Table assetMovesView(const Context &ctx)
{
    const QDate period = assetPeriodOf(ctx);
    // Each bound falls back on its own. With only a start of 10.01.2024 and a period of March
    // 2024, the range runs from 10.01.2024 to 31.03.2024; with neither bound it is the whole month
    // of the period.
    const QDate from = ctx.from.isValid() ? ctx.from : period;
    const QDate to = ctx.to.isValid() ? ctx.to : period.addMonths(1).addDays(-1);
    Table t;
    t.title = QStringLiteral("Движение на активите");
    t.subtitle = ReportRange{from, to}.label();
    t.emptyText = QStringLiteral("През периода няма подобрения, оценки, премествания и отписвания.");
    t.buttons = {{QStringLiteral("Регистър"), QStringLiteral("go:fa.r"), false},
                 {QStringLiteral("Инвентаризации"), QStringLiteral("go:fa.cnt"), false}};
    t.columns = {tableColumn(QStringLiteral("Дата"), 92, 1, false), tableColumn(QStringLiteral("Инв. №"), 100, 1, false),
                 tableColumn(QStringLiteral("Актив"), 0, 1, false), tableColumn(QStringLiteral("Събитие"), 200, 1, false),
                 tableColumn(QStringLiteral("Подробности"), 360, 1, false),
                 tableColumn(QStringLiteral("Изменение, EUR"), 140, 0, true, true)};
    // Asset id 0 stands for all assets here, which is why these rows, unlike the history on a
    // card, carry the inventory number and name and link to the asset.
    for (const AssetEvent &e : AssetLife(ctx.db, ctx.user).events(0, from, to)) {
        // The note serves as the default and is replaced for suspensions and transfers, which show
        // their own texts in this shorter form.
        QString details = e.note;
        if (e.kind == QLatin1String("suspension"))
            details = e.toText;
        else if (e.kind == QLatin1String("transfer"))
            details = QStringLiteral("%1 → %2").arg(e.fromText, e.toText);
        Row row = plainRow({cell(date(e.date), QStringLiteral("mono")), cell(e.inventoryNo, QStringLiteral("mono")),
                            cell(e.assetName, QStringLiteral("bold")), cell(AssetLife::eventTitle(e.kind)),
                            cell(details, QStringLiteral("muted")), eventAmountCell(e.amount)});
        row.link = QStringLiteral("fa.card:%1").arg(e.assetId);
        t.rows.append(row);
    }
    return t;
}

Table fullyDepreciatedView(const Context &ctx)
{
    const QDate period = assetPeriodOf(ctx);
    Table t;
    t.title = QStringLiteral("Напълно амортизирани активи");
    t.subtitle = QStringLiteral("в употреба към %1").arg(date(period.addMonths(1).addDays(-1)));
    t.emptyText = QStringLiteral("Няма напълно амортизирани активи в употреба.");
    t.buttons = {{QStringLiteral("Регистър"), QStringLiteral("go:fa.r"), false}};
    t.columns = {tableColumn(QStringLiteral("Инв. №"), 100, 1, false), tableColumn(QStringLiteral("Актив"), 0, 1, false),
                 tableColumn(QStringLiteral("Обект и място"), 240, 1, false),
                 tableColumn(QStringLiteral("Отговорно лице"), 200, 1, false),
                 tableColumn(QStringLiteral("Въведен"), 90, 1, false),
                 tableColumn(QStringLiteral("Отчетна стойност"), 140, 0, true, true),
                 tableColumn(QStringLiteral("Остатъчна"), 120, 0, true, true)};
    Money cost;
    // The service decides which assets qualify as of the month; nothing is filtered here, and the
    // total covers exactly the rows it returned.
    for (const AssetRegisterRow &r : AssetLife(ctx.db, ctx.user).fullyDepreciated(period.year(), period.month())) {
        const FixedAsset &a = r.asset;
        // A zero salvage value is left blank, so the column shows an amount only where part of the
        // cost is kept out of depreciation.
        Row row = plainRow({cell(a.inventoryNo, QStringLiteral("mono")), cell(a.name, QStringLiteral("bold")),
                            cell(objectAndLocation(a), QStringLiteral("muted")),
                            cell(a.custodianName, QStringLiteral("muted")),
                            cell(a.commissionedOn.toString(QStringLiteral("MM.yyyy")), QStringLiteral("mono")),
                            cell(r.cost.toString(), QStringLiteral("right")),
                            cell(a.salvage.cents != 0 ? a.salvage.toString() : QString(), QStringLiteral("right"))});
        row.link = QStringLiteral("fa.card:%1").arg(a.id);
        t.rows.append(row);
        cost += r.cost;
    }
    // Only the cost is summed. The salvage column stays empty in the total line, but its cell is
    // still needed to match the seven columns.
    if (!t.rows.isEmpty())
        t.rows.append(plainRow({cell(QString()), cell(QStringLiteral("Общо")), cell(QString()), cell(QString()),
                                cell(QString()), cell(cost.toString(), QStringLiteral("right")), cell(QString())},
                               QStringLiteral("total")));
    return t;
}

namespace {

// What a count covers: its object, else its custodian, else everything.
QString assetCountScope(const AssetCount &c)
{
    // Ids below 1 mean that the scope is not set. If both an object and a custodian are given, the
    // object alone is named.
    if (c.objectId >= 1)
        return c.objectName;
    if (c.custodianId >= 1)
        return c.custodianName;
    return QStringLiteral("всички активи");
}

Table assetCountList(const AssetLife &life)
{
    Table t;
    t.title = QStringLiteral("Инвентаризации на активите");
    t.subtitle = QStringLiteral("сравнителни ведомости: по регистър срещу намерено");
    t.emptyText = QStringLiteral("Няма инвентаризации. „Нова инвентаризация“ взима активите на обект, на отговорно "
                                 "лице или всички.");
    t.buttons = {{QStringLiteral("Нова инвентаризация"), QStringLiteral("form:assetcount:new"), true},
                 {QStringLiteral("Етикети с баркод"), QStringLiteral("ui:assetLabels"), false}};
    t.columns = {tableColumn(QStringLiteral("Дата"), 100, 1, false), tableColumn(QStringLiteral("Обхват"), 0, 1, false),
                 tableColumn(QStringLiteral("Бележка"), 300, 1, false),
                 tableColumn(QStringLiteral("По регистър"), 120, 0, true),
                 tableColumn(QStringLiteral("Намерени"), 110, 0, true),
                 tableColumn(QStringLiteral("Състояние"), 130, 1, false)};
    // Each row sets what the register expected against what was found, and its link carries the
    // count's id, which assetCountsView reads to open the sheet instead of this list.
    for (const AssetCount &c : life.counts()) {
        Row row = plainRow({cell(date(c.date), QStringLiteral("mono")), cell(assetCountScope(c), QStringLiteral("bold")),
                            cell(c.note, QStringLiteral("muted")),
                            cell(QString::number(c.expected), QStringLiteral("right")),
                            cell(QString::number(c.found), QStringLiteral("right")),
                            c.closed ? cell(QStringLiteral("приключена"), QStringLiteral("ok"))
                                     : cell(QStringLiteral("в ход"), QStringLiteral("warn"))});
        row.link = QStringLiteral("fa.cnt:%1").arg(c.id);
        t.rows.append(row);
    }
    return t;
}

Table assetCountSheet(const AssetLife &life, const AssetCount &c)
{
    Table t;
    t.title = QStringLiteral("Сравнителна ведомост · %1").arg(assetCountScope(c));
    t.subtitle = QStringLiteral("към %1%2").arg(date(c.date), c.closed ? QStringLiteral(" · приключена") : QString());
    // Entering numbers and closing are offered only while the count is open; the button back to
    // all counts is appended in either case, so it comes last on an open sheet and stands alone on
    // a closed one.
    if (!c.closed)
        t.buttons = {{QStringLiteral("Въведи номер"), QStringLiteral("form:assetscan:%1").arg(c.id), true},
                     {QStringLiteral("Приключи"), QStringLiteral("form:assetcountclose:%1").arg(c.id), false}};
    t.buttons.append(Button{QStringLiteral("Всички инвентаризации"), QStringLiteral("go:fa.cnt"), false});
    t.columns = {tableColumn(QStringLiteral("Инв. №"), 100, 1, false), tableColumn(QStringLiteral("Актив"), 0, 1, false),
                 tableColumn(QStringLiteral("Място по регистър"), 220, 1, false),
                 tableColumn(QStringLiteral("Отговорно лице"), 180, 1, false),
                 tableColumn(QStringLiteral("Балансова"), 120, 0, true),
                 tableColumn(QStringLiteral("Резултат"), 150, 1, false), tableColumn(QString(), 120, 1, false)};
    // Gathered from the lines while the rows are built, for the chips at the end. Only missing
    // assets add to the value; a surplus is counted without an amount.
    int missing = 0;
    int surplus = 0;
    Money missingValue;
    for (const AssetCountLine &line : life.countLines(c.id)) {
        QString result;
        // Warning is the starting style, and only an asset both expected and found turns it to the
        // normal one, so the missing and surplus branches need not set it.
        QString style = QStringLiteral("warn");
        if (line.expected && line.found) {
            result = QStringLiteral("намерен");
            style = QStringLiteral("ok");
        } else if (line.expected) {
            result = QStringLiteral("липсва");
            ++missing;
            missingValue += line.bookValue;
        } else {
            result = QStringLiteral("излишък тук");
            ++surplus;
        }
        if (!line.note.isEmpty())
            result += QStringLiteral(" · ") + line.note;
        Row row = plainRow({cell(line.inventoryNo, QStringLiteral("mono")), cell(line.name, QStringLiteral("bold")),
                            cell(line.place, QStringLiteral("muted")), cell(line.custodian, QStringLiteral("muted")),
                            cell(line.bookValue.toString(), QStringLiteral("right")), cell(result, style)});
        // Marking is possible only while the count is open; lines of a closed one get neither a
        // button nor a key.
        if (!c.closed) {
            row.action = line.found ? QStringLiteral("Не е намерен") : QStringLiteral("Намерен");
            // The last number is the state to set, the opposite of the present one, and not the
            // current state. In count 4, asset 17 not yet found gives "assetcount:mark:4:17:1";
            // once found, its key ends in 0. The button text above flips in the same way, so the
            // two must be changed together.
            row.key = QStringLiteral("assetcount:mark:%1:%2:%3").arg(c.id).arg(line.assetId).arg(line.found ? 0 : 1);
        }
        t.rows.append(row);
    }
    // The first chip uses the counters stored on the count, while the next two use what was
    // tallied from the lines. Those appear only above zero, so a count without differences shows
    // just the first.
    t.chips.append(Chip{QStringLiteral("По регистър %1 · намерени %2").arg(c.expected).arg(c.found), false});
    if (missing > 0)
        t.chips.append(
            Chip{QStringLiteral("Липсват %1 с балансова стойност %2").arg(missing).arg(missingValue.toString()), true});
    if (surplus > 0)
        t.chips.append(Chip{QStringLiteral("Излишък %1").arg(surplus), true});
    return t;
}

} // namespace

Table assetCountsView(const Context &ctx)
{
    const AssetLife life(ctx.db, ctx.user);
    // Serves both the list and a single sheet, depending on the argument. An empty argument, one
    // that is not a number and an id with no count all fall through to the list, so a stale link
    // still ends on a usable page.
    if (!ctx.arg.isEmpty()) {
        bool ok = false;
        const qint64 id = ctx.arg.toLongLong(&ok);
        if (ok) {
            if (const std::optional<AssetCount> c = life.count(id))
                return assetCountSheet(life, *c);
        }
    }
    return assetCountList(life);
}

} // namespace tolmo::views
