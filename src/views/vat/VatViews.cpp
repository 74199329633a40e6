#include "views/vat/VatViews.h"

#include "data/Database.h"
#include "data/Money.h"
#include "services/vat/VatService.h"
#include "views/vat/VatRegimeViews.h"
#include "services/common/CountText.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace tolmo::views {

namespace {

Column vatColumn(const QString &title, int width, int flex, bool right = false)
{
    return tableColumn(title, width, flex, right, right);
}

QString amountOrEmpty(Money amount)
{
    return amount.cents == 0 ? QString() : amount.toString();
}

Money sumOf(const QMap<int, Money> &columns, std::initializer_list<int> numbers)
{
    Money sum;
    for (int n : numbers)
        sum += columns.value(n);
    return sum;
}

Money otherSalesBases(const QMap<int, Money> &columns)
{
    return sumOf(columns, {17, 19, 20, 21, 22, 23, 24, 25});
}

Button button(const QString &label, const QString &key, bool primary = false)
{
    return Button{label, key, primary};
}

void ledgerHead(Table &t, const Context &ctx, const QString &title, const VatLedger &ledger)
{
    t.title = title;
    t.subtitle = taxPeriodSubtitle(ctx);
    t.emptyText = ledger.note.isEmpty() ? QStringLiteral("Няма документи в дневника за периода.") : ledger.note;
    t.buttons << button(QStringLiteral("Видове сделки"), QStringLiteral("go:vat.r"));
}

QList<Cell> rowHead(const VatLedgerRow &row)
{
    return {cell(QString::number(row.seq), QStringLiteral("muted")), cell(row.docCode, QStringLiteral("mono")),
            cell(row.number, QStringLiteral("mono")), cell(date(row.date), QStringLiteral("mono")),
            cell(row.partnerId, QStringLiteral("mono")), cell(row.partnerName, QStringLiteral("bold"))};
}

QList<Cell> totalHead()
{
    return {Cell(), Cell(), Cell(), Cell(), Cell(), cell(QStringLiteral("Общо"))};
}

void returnSectionRow(Table &t, const QString &title)
{
    Row row;
    row.kind = QStringLiteral("section");
    row.cells = {Cell(), cell(title), Cell()};
    t.rows << row;
}

void returnCellRow(Table &t, const VatReturn &r, const QString &code, const QString &label, bool strong)
{
    Row row;
    row.cells = {cell(code, QStringLiteral("mono bold")), cell(label, strong ? QStringLiteral("bold") : QString()),
                 cell(r.cells.value(code).toString(), strong ? QStringLiteral("right bold") : QStringLiteral("right"))};
    t.rows << row;
}

} // namespace

QString taxPeriodSubtitle(const Context &ctx)
{
    return QStringLiteral("данъчен период %1").arg(ctx.period.toString(QStringLiteral("MM.yyyy")));
}

Table dealsReview(const Context &ctx)
{
    const int year = ctx.period.year();
    const int month = ctx.period.month();
    const VatService vat(ctx.db);
    const bool filed = vat.isFiled(year, month);
    QHash<QString, VatDeal> deals;
    for (const VatDeal &deal : vat.deals(QString(), false))
        deals.insert(deal.code, deal);

    Table t;
    t.title = QStringLiteral("Видове сделки по ЗДДС");
    t.subtitle = taxPeriodSubtitle(ctx) + (filed ? QStringLiteral(" · периодът е подаден, сделките не се променят")
                                                 : QStringLiteral(" · видът определя колоните в дневниците"));
    t.emptyText = QStringLiteral("Няма документи с ДДС за периода.");
    t.columns = {vatColumn(QStringLiteral("Дата"), 92, 1),       vatColumn(QStringLiteral("Документ"), 120, 1),
                 vatColumn(QStringLiteral("Контрагент"), 0, 1),  vatColumn(QStringLiteral("Основа"), 110, 0, true),
                 vatColumn(QStringLiteral("ДДС"), 100, 0, true), vatColumn(QStringLiteral("Вид сделка"), 0, 3),
                 vatColumn(QStringLiteral("Определен"), 120, 1), vatColumn(QString(), 90, 1)};

    const QString filter = ctx.filter.trimmed();
    QSqlQuery q = ctx.db.exec(
        QStringLiteral("SELECT d.id, d.doc_date, d.type_code, COALESCE(d.number, ''), "
                       "COALESCE(p.name, d.partner_label, ''), v.deal_code, v.base_cents, v.vat_cents, v.source, "
                       "(SELECT COUNT(*) FROM vat_entries x WHERE x.document_id = d.id) "
                       "FROM vat_entries v JOIN documents d ON d.id = v.document_id "
                       "LEFT JOIN partners p ON p.id = d.partner_id "
                       "WHERE d.status = 'posted' AND v.period = ? ORDER BY d.doc_date, d.id, v.id"),
        {VatService::periodKey(year, month)});
    while (q.next()) {
        const QString number = q.value(3).toString();
        const QString partner = q.value(4).toString();
        const auto deal = deals.constFind(q.value(5).toString());
        const QString dealName = deal == deals.cend() ? QString() : deal->name;
        const QString dealCode = deal == deals.cend() ? QString() : deal->code;
        if (!filter.isEmpty() && !partner.contains(filter, Qt::CaseInsensitive)
            && !number.contains(filter, Qt::CaseInsensitive) && !dealName.contains(filter, Qt::CaseInsensitive)
            && !dealCode.contains(filter, Qt::CaseInsensitive))
            continue;
        const bool chosen = q.value(8).toString() == QLatin1String("user");
        Row row;
        row.docId = q.value(0).toLongLong();
        row.cells = {
            cell(date(fromIsoDate(q.value(1).toString())), QStringLiteral("mono")),
            cell(q.value(2).toString() + QLatin1Char(' ') + number, QStringLiteral("mono bold")),
            cell(partner),
            cell(Money{q.value(6).toLongLong()}.toString(), QStringLiteral("right")),
            cell(amountOrEmpty(Money{q.value(7).toLongLong()}), QStringLiteral("right")),
            cell(deal == deals.cend() ? QString() : deal->name + QStringLiteral(" · ") + deal->reporting),
            chosen ? cell(QStringLiteral("избран"), QStringLiteral("ok"))
                   : cell(QStringLiteral("автоматично"), QStringLiteral("muted")),
        };
        // The change of deal works on a document of one VAT entry only; a
        // button on the others would open a form that can only refuse.
        if (!filed && q.value(9).toLongLong() == 1) {
            row.action = QStringLiteral("Смени");
            row.key = QStringLiteral("form:vatdeal:%1").arg(row.docId);
        } else {
            row.cells << Cell();
        }
        t.rows << row;
    }
    return t;
}

Table purchaseLedgerView(const Context &ctx)
{
    const VatLedger ledger = VatService(ctx.db).purchaseLedger(ctx.period.year(), ctx.period.month());
    Table t;
    ledgerHead(t, ctx, QStringLiteral("Дневник за покупките"), ledger);
    t.columns = {vatColumn(QStringLiteral("№"), 36, 1),
                 vatColumn(QStringLiteral("Вид"), 40, 1),
                 vatColumn(QStringLiteral("Документ"), 108, 1),
                 vatColumn(QStringLiteral("Дата"), 92, 1),
                 vatColumn(QStringLiteral("ИН по ДДС"), 124, 1),
                 vatColumn(QStringLiteral("Контрагент"), 0, 1),
                 vatColumn(QStringLiteral("Предмет"), 0, 1),
                 vatColumn(QStringLiteral("Без ДК · к. 9"), 140, 0, true),
                 vatColumn(QStringLiteral("ДО · к. 10, 12"), 150, 0, true),
                 vatColumn(QStringLiteral("ДДС · к. 11, 13"), 130, 0, true)};
    const QString right = QStringLiteral("right");
    for (const VatLedgerRow &r : ledger.rows) {
        Row row;
        row.docId = r.documentId;
        row.cells = rowHead(r);
        row.cells << cell(r.basis, QStringLiteral("muted"))
                  << cell(amountOrEmpty(sumOf(r.columns, {9, 15})), right)
                  << cell(sumOf(r.columns, {10, 12}).toString(), right)
                  << cell(sumOf(r.columns, {11, 13}).toString(), right);
        t.rows << row;
    }
    if (!ledger.rows.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        total.cells = totalHead();
        total.cells << Cell() << cell(sumOf(ledger.totals, {9, 15}).toString(), right)
                    << cell(sumOf(ledger.totals, {10, 12}).toString(), right)
                    << cell(sumOf(ledger.totals, {11, 13}).toString(), right);
        t.rows << total;
    }
    return t;
}

Table salesLedgerView(const Context &ctx)
{
    const VatLedger ledger = VatService(ctx.db).salesLedger(ctx.period.year(), ctx.period.month());
    Table t;
    ledgerHead(t, ctx, QStringLiteral("Дневник за продажбите"), ledger);
    t.columns = {vatColumn(QStringLiteral("№"), 36, 1),
                 vatColumn(QStringLiteral("Вид"), 40, 1),
                 vatColumn(QStringLiteral("Документ"), 108, 1),
                 vatColumn(QStringLiteral("Дата"), 92, 1),
                 vatColumn(QStringLiteral("ИН по ДДС"), 112, 1),
                 vatColumn(QStringLiteral("Контрагент"), 0, 1),
                 vatColumn(QStringLiteral("ДО 20 % · к. 11"), 112, 0, true),
                 vatColumn(QStringLiteral("ДДС · к. 12"), 100, 0, true),
                 vatColumn(QStringLiteral("ДО · к. 13, 14"), 112, 0, true),
                 vatColumn(QStringLiteral("ДДС · к. 15"), 100, 0, true),
                 vatColumn(QStringLiteral("Други · к. 17–25"), 130, 0, true)};
    const QString right = QStringLiteral("right");
    // The last total covers every listed row, also those kept out of the
    // return; the others follow the ledger's totals.
    Money others;
    for (const VatLedgerRow &r : ledger.rows) {
        Row row;
        row.docId = r.documentId;
        row.cells = rowHead(r);
        const Money other = otherSalesBases(r.columns);
        others += other;
        row.cells << cell(amountOrEmpty(r.columns.value(11)), right) << cell(amountOrEmpty(r.columns.value(12)), right)
                  << cell(amountOrEmpty(sumOf(r.columns, {13, 14})), right)
                  << cell(amountOrEmpty(r.columns.value(15)), right) << cell(amountOrEmpty(other), right);
        t.rows << row;
    }
    if (!ledger.rows.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        total.cells = totalHead();
        total.cells << cell(ledger.totals.value(11).toString(), right)
                    << cell(ledger.totals.value(12).toString(), right)
                    << cell(sumOf(ledger.totals, {13, 14}).toString(), right)
                    << cell(ledger.totals.value(15).toString(), right) << cell(others.toString(), right);
        t.rows << total;
    }
    return t;
}

Table vatReturnView(const Context &ctx)
{
    const int year = ctx.period.year();
    const int month = ctx.period.month();
    const VatService vat(ctx.db);
    const VatReturn r = vat.vatReturn(year, month);
    const bool filed = vat.isFiled(year, month);

    Table t;
    t.title = QStringLiteral("Справка-декларация по ЗДДС");
    t.subtitle = taxPeriodSubtitle(ctx);
    t.columns = {vatColumn(QStringLiteral("Клетка"), 70, 1), vatColumn(QStringLiteral("Показател"), 0, 1),
                 vatColumn(QStringLiteral("Сума, EUR"), 170, 0, true)};
    if (!r.note.isEmpty()) {
        // Nothing to file or to pay for a month without registration.
        t.emptyText = r.note;
        t.chips << Chip{QStringLiteral("Не се подава"), false};
        return t;
    }
    if (filed) {
        t.subtitle += QStringLiteral(" · ") + vat.filedNote(year, month);
    } else {
        const QDate due = vat.returnDeadline(year, month);
        if (due.isValid())
            t.subtitle += QStringLiteral(" · подаване до %1").arg(date(due));
    }
    const Money due = r.cells.value(QStringLiteral("50"));
    const Money refund = r.cells.value(QStringLiteral("60"));
    // What is paid is the tax for payment that earlier refunds did not
    // cover (cell 71).
    const Money payable = r.cells.value(QStringLiteral("71"));
    if (r.cells.contains(QStringLiteral("71")) && payable.cents >= 1)
        t.buttons << button(QStringLiteral("Нареди плащането"),
                            QStringLiteral("form:budgetpay:new:tax:%1:ДДС за %2")
                                .arg(payable.toString(), ctx.period.toString(QStringLiteral("MM.yyyy"))));
    t.buttons << button(QStringLiteral("Видове сделки"), QStringLiteral("go:vat.r"));
    const QString fileKey = QStringLiteral("vat:filed:%1-%2:%3").arg(year).arg(month);
    if (filed)
        t.buttons << button(QStringLiteral("Отмени подаването"), fileKey.arg(0));
    else
        t.buttons << button(QStringLiteral("Отбележи като подадена"), fileKey.arg(1), true);

    const auto always = [&](const char *code, const QString &label, bool strong = false) {
        returnCellRow(t, r, QLatin1String(code), label, strong);
    };
    const auto nonZero = [&](const char *code, const QString &label) {
        const QString key = QLatin1String(code);
        if (r.cells.contains(key) && r.cells.value(key).cents != 0)
            returnCellRow(t, r, key, label, false);
    };
    returnSectionRow(t, QStringLiteral("Раздел А · Данни за начисления ДДС"));
    always("01", QStringLiteral("Общ размер на данъчните основи за облагане с ДДС"));
    always("11", QStringLiteral("Данъчна основа на облагаемите доставки със ставка 20 %"));
    always("21", QStringLiteral("Начислен ДДС 20 %"));
    always("12", QStringLiteral("Данъчна основа на ВОП и на получени доставки по чл. 82, ал. 2–6"));
    always("22", QStringLiteral("Начислен ДДС за ВОП и за получени доставки по чл. 82, ал. 2–6"));
    always("13", QStringLiteral("Данъчна основа на облагаемите доставки със ставка 9 %"));
    always("24", QStringLiteral("Начислен ДДС 9 %"));
    always("14", QStringLiteral("Данъчна основа на доставките със ставка 0 % по глава трета"));
    always("15", QStringLiteral("Данъчна основа на ВОД"));
    nonZero("16", QStringLiteral("Данъчна основа на доставки по чл. 140, 146 и 173"));
    nonZero("17", QStringLiteral("Данъчна основа на услуги по чл. 21, ал. 2 в друга държава членка"));
    nonZero("18", QStringLiteral("Данъчна основа на доставки по чл. 69, ал. 2"));
    nonZero("19", QStringLiteral("Данъчна основа на освободени доставки и освободени ВОП"));
    always("20", QStringLiteral("Всичко начислен ДДС"), true);
    returnSectionRow(t, QStringLiteral("Раздел Б · Данни за упражненото право на данъчен кредит"));
    always("30", QStringLiteral("Данъчна основа на получените доставки без право на данъчен кредит"));
    always("31", QStringLiteral("Данъчна основа на получените доставки с право на пълен данъчен кредит"));
    always("41", QStringLiteral("ДДС с право на пълен данъчен кредит"));
    nonZero("32", QStringLiteral("Данъчна основа на получените доставки с право на частичен данъчен кредит"));
    nonZero("42", QStringLiteral("ДДС с право на частичен данъчен кредит"));
    always("40", QStringLiteral("Общо данъчен кредит"), true);
    returnSectionRow(t, QStringLiteral("Раздел В · Резултат за периода"));
    if (r.cells.contains(QStringLiteral("50")) && due.cents > 0) {
        always("50", QStringLiteral("ДДС за внасяне"), true);
        always("70", QStringLiteral("Данък за внасяне от кл. 50, приспаднат по чл. 92, ал. 1 ЗДДС"));
        always("71", QStringLiteral("Данък за внасяне от кл. 50, ефективно внесен"), true);
    } else if (r.cells.contains(QStringLiteral("60")) && refund.cents != 0) {
        always("60", QStringLiteral("ДДС за възстановяване"), true);
        nonZero("80", QStringLiteral("ДДС за възстановяване от кл. 60 по чл. 92, ал. 1 ЗДДС"));
        nonZero("81", QStringLiteral("ДДС за възстановяване от кл. 60 по чл. 92, ал. 3 ЗДДС"));
        nonZero("82", QStringLiteral("ДДС за възстановяване от кл. 60 по чл. 92, ал. 4 ЗДДС"));
    } else {
        always("50", QStringLiteral("ДДС за внасяне"), true);
    }
    for (const QString &note : r.setOffNotes) {
        Row row;
        row.cells = {Cell(), cell(note), Cell()};
        t.rows << row;
    }

    if (r.cells.contains(QStringLiteral("60")) && refund.cents > 0)
        t.chips << Chip{QStringLiteral("За възстановяване ") + refund.toString(), false};
    else
        t.chips << Chip{QStringLiteral("За внасяне ") + payable.toString(), false};
    return t;
}

Table viesView(const Context &ctx)
{
    const VatService::Month month = VatService(ctx.db).month(ctx.period.year(), ctx.period.month());
    const QList<ViesRow> &rows = month.vies;
    Table t;
    t.title = QStringLiteral("VIES декларация");
    t.subtitle = taxPeriodSubtitle(ctx);
    t.emptyText = month.vatReturn.note.isEmpty()
        ? QStringLiteral("Няма вътреобщностни доставки за периода. VIES декларация не се подава.")
        : month.vatReturn.note;
    t.columns = {vatColumn(QStringLiteral("Получател"), 0, 1),          vatColumn(QStringLiteral("ИН по ДДС"), 150, 1),
                 vatColumn(QStringLiteral("ВОД на стоки"), 130, 0, true), vatColumn(QStringLiteral("Тристранни"), 120, 0, true),
                 vatColumn(QStringLiteral("Услуги чл. 21"), 130, 0, true), vatColumn(QStringLiteral("Общо"), 130, 0, true)};
    const QString right = QStringLiteral("right");
    for (const ViesRow &v : rows) {
        Row row;
        row.cells = {cell(v.name, QStringLiteral("bold")), cell(v.vatNumber, QStringLiteral("mono")),
                     cell(amountOrEmpty(v.goods), right), cell(amountOrEmpty(v.triangular), right),
                     cell(amountOrEmpty(v.services), right),
                     cell((v.goods + v.triangular + v.services).toString(), QStringLiteral("right bold"))};
        t.rows << row;
    }
    return t;
}

Table taxCalendarView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Данъчен календар");
    t.subtitle = QStringLiteral("предстоящи срокове · събота и неделя се отместват към следващия работен ден");
    t.columns = {vatColumn(QStringLiteral("Срок"), 120, 1), vatColumn(QStringLiteral("Задължение"), 0, 1),
                 vatColumn(QStringLiteral("За период"), 150, 1), vatColumn(QStringLiteral("Остават"), 150, 1)};
    for (const TaxDeadline &d : VatService(ctx.db).calendar(ctx.today, 3)) {
        const qint64 days = ctx.today.daysTo(d.date);
        Row row;
        row.cells = {cell(date(d.date), QStringLiteral("mono bold")), cell(d.title),
                     cell(d.period, QStringLiteral("muted")),
                     cell(days == 0 ? QStringLiteral("днес") : QStringLiteral("след %1").arg(countText(days, QStringLiteral("ден"), QStringLiteral("дни"))),
                          days < 8 ? QStringLiteral("warn") : QStringLiteral("muted"))};
        t.rows << row;
    }
    return t;
}

Builder vatBuilder(const QString &sub)
{
    if (sub == QLatin1String("r"))
        return dealsReview;
    if (sub == QLatin1String("p"))
        return purchaseLedgerView;
    if (sub == QLatin1String("s"))
        return salesLedgerView;
    if (sub == QLatin1String("d"))
        return vatReturnView;
    if (sub == QLatin1String("v"))
        return viesView;
    if (sub == QLatin1String("k"))
        return taxCalendarView;
    if (sub == QLatin1String("pc"))
        return partialCreditView;
    if (sub == QLatin1String("ca"))
        return cashVatView;
    if (sub == QLatin1String("oss"))
        return ossView;
    if (sub == QLatin1String("is"))
        return intrastatView;
    return {};
}

} // namespace tolmo::views
