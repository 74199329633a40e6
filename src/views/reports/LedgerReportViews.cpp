// The trial balance, the general ledger, the chronological register, the
// chess board and the partner balances with the partner card.
#include "views/reports/LedgerReportViews.h"

#include "data/Database.h"
#include "data/ReferenceRepository.h"
#include "services/bank/CashAccountService.h"
#include "services/reports/Reports.h"
#include "views/ScreenRegistry.h"
#include "views/TableExport.h"
#include "services/common/CountText.h"

#include <QIODevice>

#include <QSqlQuery>

namespace tolmo::views {

namespace {

qint64 screenRows = ledgerScreenCap;

// Each end on its own: the chosen date, else the current period's month.
ReportRange screenRange(const Context &ctx)
{
    return ReportRange{ctx.from.isValid() ? ctx.from : ctx.period,
                       ctx.to.isValid() ? ctx.to : ctx.period.addMonths(1).addDays(-1)};
}

QString trimmedFilter(const Context &ctx)
{
    return ctx.filter.trimmed();
}

// The search of the title bar stays from one view to the next: when it is
// what leaves a report without rows, the report says so and names it.
QString emptyText(const QString &filter, const QString &plain)
{
    if (filter.isEmpty())
        return plain;
    return QStringLiteral("Няма редове, които съдържат „%1“ от търсенето. Изчистете търсенето, за да видите всички.")
        .arg(filter);
}

// A row passes when the filter is empty or one of its texts holds it.
bool passes(const QString &filter, std::initializer_list<QString> texts)
{
    if (filter.isEmpty())
        return true;
    for (const QString &t : texts) {
        if (t.contains(filter, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

Cell amountCell(Money m, const QString &style, bool blankWhenZero)
{
    return cell(blankWhenZero && m.cents == 0 ? QString() : m.toString(), style);
}

Row ledgerSectionRow(int columns)
{
    Row r;
    r.kind = QStringLiteral("section");
    for (int i = 0; i < columns; ++i)
        r.cells << cell(QString());
    return r;
}

Column ledgerColumn(const char *title, int width, int flex, bool right, bool amount = false)
{
    Column c;
    c.title = QString::fromUtf8(title);
    c.width = width;
    c.flex = flex;
    c.right = right;
    c.amount = amount;
    return c;
}

QString capChip(qint64 shown, qint64 all)
{
    return QStringLiteral("Показани са първите %1 от %2 реда; изнесете справката за всички").arg(shown).arg(all);
}

// ---- trial balance

Table trialBalanceView(const Context &ctx)
{
    const TrialBalance tb = Reports(ctx.db, false).trialBalance(screenRange(ctx), ctx.analytic);
    const QString filter = trimmedFilter(ctx);
    Table t;
    t.title = QStringLiteral("Оборотна ведомост");
    t.subtitle = (ctx.analytic ? QStringLiteral("аналитична") : QStringLiteral("синтетична")) + QStringLiteral(" · ")
                 + tb.range.label() + QStringLiteral(" · щракнете сметка за главна книга");
    t.emptyText = emptyText(filter, QStringLiteral("Няма движения за периода."));
    t.buttons << Button{QStringLiteral("По признаци"), QStringLiteral("go:rep.an"), false};
    t.columns << ledgerColumn("Сметка", 64, 1, false) << ledgerColumn("Наименование", 0, 1, false);
    for (const char *title : {"Начално Дт", "Начално Кт", "Оборот Дт", "Оборот Кт", "Крайно Дт", "Крайно Кт"})
        t.columns << ledgerColumn(title, 112, 0, true, true);

    auto amounts = [](Row &r, const TrialRow &tr, const QString &style) {
        const Money closing = tr.opening + tr.debit - tr.credit;
        r.cells << amountCell(tr.opening.cents > 0 ? tr.opening : Money{}, style, true)
                << amountCell(tr.opening.cents < 0 ? -tr.opening : Money{}, style, true)
                << amountCell(tr.debit, style, true) << amountCell(tr.credit, style, true)
                << amountCell(closing.cents > 0 ? closing : Money{}, style, true)
                << amountCell(closing.cents < 0 ? -closing : Money{}, style, true);
    };
    for (const TrialRow &tr : tb.rows) {
        Row r;
        switch (tr.kind) {
        case TrialRowKind::Section:
            if (!filter.isEmpty())
                continue;
            r = ledgerSectionRow(8);
            r.cells[0] = cell(tr.code, QStringLiteral("mono"));
            r.cells[1] = cell(QStringLiteral("Раздел %1 · %2").arg(tr.code, tr.name));
            break;
        case TrialRowKind::Group:
            if (!passes(filter, {tr.code, tr.name}))
                continue;
            r.cells << cell(tr.code, QStringLiteral("mono bold")) << cell(tr.name, QStringLiteral("bold"));
            amounts(r, tr, QStringLiteral("right bold"));
            break;
        case TrialRowKind::Account:
            if (!passes(filter, {tr.code, tr.name}))
                continue;
            r.cells << cell(tr.code, QStringLiteral("mono bold")) << cell(tr.name);
            amounts(r, tr, QStringLiteral("right"));
            r.link = QStringLiteral("rep.gl:") + tr.code;
            break;
        case TrialRowKind::Partner:
            if (!passes(filter, {tr.code, tr.name}))
                continue;
            r.cells << cell(QString()) << cell(QChar(0x2003) + tr.name, QStringLiteral("muted"));
            amounts(r, tr, QStringLiteral("right muted"));
            if (tr.partnerId > 0)
                r.link = QStringLiteral("rep.pc:") + QString::number(tr.partnerId);
            break;
        }
        t.rows << r;
    }
    if (filter.isEmpty() && !tb.rows.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        total.cells << cell(QString()) << cell(QStringLiteral("Общо"));
        for (Money m : {tb.openingDebit, tb.openingCredit, tb.debit, tb.credit, tb.closingDebit, tb.closingCredit})
            total.cells << amountCell(m, QStringLiteral("right"), false);
        t.rows << total;
    }
    const bool balanced =
        tb.openingDebit == tb.openingCredit && tb.debit == tb.credit && tb.closingDebit == tb.closingCredit;
    t.chips << Chip{balanced ? QStringLiteral("Дт = Кт ✓") : QStringLiteral("Дт ≠ Кт"), !balanced};
    return t;
}

// ---- general ledger and the ledger block of the partner card

QList<Column> ledgerColumns()
{
    return {ledgerColumn("Дата", 92, 1, false),     ledgerColumn("Документ", 104, 1, false),
            ledgerColumn("Контрагент", 0, 1, false), ledgerColumn("Текст", 0, 1, false),
            ledgerColumn("Кор. сметка", 92, 1, false), ledgerColumn("Дебит", 112, 0, true, true),
            ledgerColumn("Кредит", 112, 0, true, true), ledgerColumn("Салдо", 130, 0, true, true)};
}

Row openingRow(const LedgerCard &card)
{
    Row opening;
    opening.cells << cell(date(card.range.from), QStringLiteral("mono muted")) << cell(QString()) << cell(QString())
                  << cell(QStringLiteral("Начално салдо"), QStringLiteral("muted")) << cell(QString())
                  << cell(QString()) << cell(QString())
                  << cell(balanceText(card.opening.cents), QStringLiteral("right muted"));
    return opening;
}

Row ledgerCardRow(const LedgerCardRow &line, bool partnerColumn, const QString &accountCell)
{
    Row r;
    r.docId = line.documentId;
    r.cells << cell(date(line.date), QStringLiteral("mono")) << cell(line.reference, QStringLiteral("mono"));
    if (!accountCell.isEmpty())
        r.cells << cell(accountCell, QStringLiteral("mono muted"));
    else
        r.cells << cell(partnerColumn ? line.partner : QString());
    r.cells << cell(line.text, QStringLiteral("muted")) << cell(line.counterAccount, QStringLiteral("mono bold"))
            << amountCell(line.debit, QStringLiteral("right"), true)
            << amountCell(line.credit, QStringLiteral("right"), true)
            << cell(balanceText(line.balance.cents), QStringLiteral("right"));
    return r;
}

Row cardTotal(const LedgerCard &card)
{
    Row total;
    total.kind = QStringLiteral("total");
    total.cells << cell(QString()) << cell(QString()) << cell(QString())
                << cell(QStringLiteral("Оборот и крайно салдо")) << cell(QString())
                << amountCell(card.debit, QStringLiteral("right"), false)
                << amountCell(card.credit, QStringLiteral("right"), false)
                << cell(balanceText(card.closing().cents), QStringLiteral("right"));
    return total;
}

void ledgerRows(Table &t, const LedgerCard &card, bool partnerColumn, const QString &accountCell = QString())
{
    t.rows << openingRow(card);
    for (const LedgerCardRow &line : card.rows)
        t.rows << ledgerCardRow(line, partnerColumn, accountCell);
    t.rows << cardTotal(card);
}

QString ledgerAccount(const Context &ctx)
{
    const QString filter = trimmedFilter(ctx);
    if (!filter.isEmpty() && filter.at(0).isDigit()
        && ctx.db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group')"),
                         {filter})
               .toBool())
        return filter;
    if (!ctx.arg.isEmpty())
        return ctx.arg;
    // The bank account the rest of the program treats as the default, so that
    // a company whose only bank account is not marked default still opens on it.
    if (const std::optional<CashAccount> bank = CashAccountService(ctx.db, ctx.user).defaultOf(QStringLiteral("bank")))
        return bank->accountCode;
    return ctx.db.scalar(QStringLiteral("SELECT code FROM accounts WHERE kind <> 'group' ORDER BY code LIMIT 1"))
        .toString();
}

QString generalLedgerTitle(const QString &account, const LedgerCard &card)
{
    return QStringLiteral("Главна книга · %1 %2").arg(account, card.name);
}

// `cap` 0: every line.
Table generalLedgerTable(const Context &ctx, qint64 cap)
{
    const QString account = ledgerAccount(ctx);
    const LedgerCard card = Reports(ctx.db, false).generalLedger(account, screenRange(ctx), cap);
    Table t;
    t.title = generalLedgerTitle(account, card);
    t.subtitle = card.range.label()
                 + QStringLiteral(" · друга сметка: въведете я в търсенето или я изберете в оборотната ведомост");
    t.columns = ledgerColumns();
    ledgerRows(t, card, true);
    t.chips << Chip{QStringLiteral("Крайно салдо ") + balanceText(card.closing().cents), false};
    if (card.omitted > 0)
        t.chips << Chip{capChip(card.rows.size(), card.rows.size() + card.omitted), true};
    return t;
}

Table generalLedgerView(const Context &ctx)
{
    return generalLedgerTable(ctx, screenRows);
}

// ---- chronological register

QList<Column> chronologicalColumns()
{
    return {ledgerColumn("№", 44, 1, false),          ledgerColumn("Дата", 92, 1, false),  ledgerColumn("Документ", 104, 1, false),
            ledgerColumn("Контрагент", 0, 1, false),  ledgerColumn("Основание", 0, 1, false), ledgerColumn("Дебит", 70, 1, false),
            ledgerColumn("Кредит", 70, 1, false),     ledgerColumn("Сума, EUR", 120, 0, true, true)};
}

bool chronologicalPasses(const QString &filter, const ChronoRow &e)
{
    return passes(filter, {e.reference, e.partner, e.basis, e.note, e.debitAccount, e.creditAccount});
}

Row chronologicalRow(const ChronoRow &e)
{
    Row r;
    r.docId = e.documentId;
    r.cells << cell(QString::number(e.number), QStringLiteral("muted")) << cell(date(e.date), QStringLiteral("mono"))
            << cell(e.reference, QStringLiteral("mono")) << cell(e.partner)
            << cell(e.note.isEmpty() ? e.basis : e.note, QStringLiteral("muted"))
            << cell(e.debitAccount, QStringLiteral("mono bold")) << cell(e.creditAccount, QStringLiteral("mono bold"))
            << amountCell(e.amount, QStringLiteral("right"), false);
    return r;
}

Row chronologicalTotal(Money total)
{
    Row r;
    r.kind = QStringLiteral("total");
    r.cells << cell(QString()) << cell(QString()) << cell(QString()) << cell(QStringLiteral("Общо")) << cell(QString())
            << cell(QString()) << cell(QString()) << amountCell(total, QStringLiteral("right"), false);
    return r;
}

// `cap` 0: every line.
Table chronologicalTable(const Context &ctx, qint64 cap)
{
    const ReportRange range = screenRange(ctx);
    const QString filter = trimmedFilter(ctx);
    Table t;
    t.title = QStringLiteral("Хронологичен регистър");
    t.emptyText = emptyText(filter, QStringLiteral("Няма осчетоводени статии за периода."));
    t.columns = chronologicalColumns();
    qint64 shown = 0;
    Money total;
    Reports(ctx.db, false).visitChronological(range, [&](const ChronoRow &e) {
        if (!chronologicalPasses(filter, e))
            return true;
        ++shown;
        total += e.amount;
        if (cap <= 0 || shown <= cap) // beyond the cap: counted and summed, not drawn
            t.rows << chronologicalRow(e);
        return true;
    });
    t.subtitle = QStringLiteral("всички осчетоводени статии · %1 · %2")
                     .arg(range.label(), countText(shown, QStringLiteral("запис"), QStringLiteral("записа")));
    if (cap > 0 && shown > cap)
        t.chips << Chip{capChip(cap, shown), true};
    if (shown > 0)
        t.rows << chronologicalTotal(total);
    return t;
}

Table chronologicalView(const Context &ctx)
{
    return chronologicalTable(ctx, screenRows);
}

// ---- chess board

Table chessBoardView(const Context &ctx)
{
    const ReportRange range = screenRange(ctx);
    const ChessBoard board = Reports(ctx.db, false).chessBoard(range);
    Table t;
    t.title = QStringLiteral("Шахматна ведомост");
    t.subtitle = range.label() + QStringLiteral(" · редове: дебит, колони: кредит");
    t.emptyText = QStringLiteral("Няма осчетоводени статии за периода.");
    t.columns << ledgerColumn("Дт \\ Кт", 70, 1, false);
    for (const QString &credit : board.creditAccounts) {
        Column c = ledgerColumn("", 0, 1, true, true);
        c.title = credit;
        t.columns << c;
    }
    t.columns << ledgerColumn("Общо Дт", 104, 0, true, true);
    for (const QString &debit : board.debitAccounts) {
        Row r;
        r.link = QStringLiteral("rep.gl:") + debit;
        r.cells << cell(debit, QStringLiteral("mono bold"));
        for (const QString &credit : board.creditAccounts)
            r.cells << amountCell(board.cells.value({debit, credit}), QStringLiteral("right"), true);
        r.cells << amountCell(board.debitTotals.value(debit), QStringLiteral("right bold"), false);
        t.rows << r;
    }
    if (!t.rows.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        total.cells << cell(QStringLiteral("Общо Кт"));
        for (const QString &credit : board.creditAccounts)
            total.cells << amountCell(board.creditTotals.value(credit), QStringLiteral("right"), false);
        total.cells << amountCell(board.total, QStringLiteral("right"), false);
        t.rows << total;
    }
    return t;
}

// ---- partner balances and the partner card

Table partnerListView(const Context &ctx)
{
    // The month still running stands at today, as the receivables and
    // payables beside it do; a chosen range stands at its own end.
    ReportRange range = screenRange(ctx);
    if (!ctx.to.isValid() && ctx.today.isValid() && ctx.today < range.to && ctx.today >= range.from)
        range.to = ctx.today;
    const Reports reports(ctx.db, false);
    const QStringList accounts = reports.partnerAccounts();
    const QList<PartnerBalance> balances = reports.partnerBalances(range);
    const QHash<QString, QString> names = ReferenceRepository(ctx.db).accountNames();
    const QString filter = trimmedFilter(ctx);
    Table t;
    t.title = QStringLiteral("Салда по контрагенти");
    t.subtitle = QStringLiteral("към %1 · щракнете контрагент за картона му").arg(date(range.to));
    t.emptyText = emptyText(filter, QStringLiteral("Няма салда по контрагенти."));
    t.columns << ledgerColumn("Контрагент", 0, 1, false) << ledgerColumn("Вид", 170, 1, false);
    for (const QString &code : accounts) {
        Column c = ledgerColumn("", 170, 0, true, true);
        c.title = code + QLatin1Char(' ') + names.value(code);
        t.columns << c;
    }
    t.columns << ledgerColumn("Салдо", 140, 0, true, true);
    QList<Money> totals(accounts.size());
    for (const PartnerBalance &b : balances) {
        if (!passes(filter, {b.name, b.role}))
            continue;
        Row r;
        r.cells << cell(b.name, QStringLiteral("bold")) << cell(b.role, QStringLiteral("muted"));
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            const Money m = b.balances.value(accounts.at(i));
            r.cells << cell(m.cents == 0 ? QString() : balanceText(m.cents), QStringLiteral("right"));
            totals[i] += m;
        }
        r.cells << cell(balanceText(b.total().cents), QStringLiteral("right bold"));
        if (b.partnerId > 0)
            r.link = QStringLiteral("rep.pc:") + QString::number(b.partnerId);
        t.rows << r;
    }
    if (!t.rows.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        total.cells << cell(QStringLiteral("Общо")) << cell(QString());
        Money all;
        for (const Money &m : std::as_const(totals)) {
            total.cells << cell(balanceText(m.cents), QStringLiteral("right"));
            all += m;
        }
        total.cells << cell(balanceText(all.cents), QStringLiteral("right"));
        t.rows << total;
    }
    return t;
}

Table partnerCardView(const Context &ctx, qint64 partnerId)
{
    const ReportRange range = screenRange(ctx);
    const std::optional<Partner> partner = ReferenceRepository(ctx.db).partner(partnerId);
    const QList<LedgerCard> cards = Reports(ctx.db, false).partnerCard(partnerId, range);
    Table t;
    t.title = QStringLiteral("Картон на контрагент · ") + (partner ? partner->name : QString::number(partnerId));
    t.subtitle = range.label();
    if (partner && !partner->vatNumber.isEmpty())
        t.subtitle += QStringLiteral(" · ИН по ДДС ") + partner->vatNumber;
    t.emptyText = QStringLiteral("Няма движения по сметките за разчети с този контрагент.");
    t.buttons << Button{QStringLiteral("Всички"), QStringLiteral("go:rep.pc"), false};
    t.columns = ledgerColumns();
    t.columns[2] = ledgerColumn("Сметка", 72, 1, false);
    const QHash<QString, QString> names = ReferenceRepository(ctx.db).accountNames();
    Money balance;
    for (const LedgerCard &card : cards) {
        Row section = ledgerSectionRow(8);
        section.cells[0] = cell(card.account, QStringLiteral("mono"));
        section.cells[3] = cell(card.account + QLatin1Char(' ') + card.name);
        t.rows << section;
        ledgerRows(t, card, false, card.account);
        balance += card.closing();
    }
    t.chips << Chip{QStringLiteral("Салдо ") + balanceText(balance.cents), false};
    return t;
}

Table partnerView(const Context &ctx)
{
    bool ok = false;
    const qint64 id = ctx.arg.toLongLong(&ok);
    return ok && id >= 1 ? partnerCardView(ctx, id) : partnerListView(ctx);
}

} // namespace

qint64 ledgerScreenRows()
{
    return screenRows;
}

void setLedgerScreenRows(qint64 rows)
{
    screenRows = rows > 0 ? rows : ledgerScreenCap;
}

bool streamsExport(const QString &viewKey)
{
    const ViewKey key = ViewKey::parse(viewKey);
    return key.module == QLatin1String("rep") && (key.sub == QLatin1String("ch") || key.sub == QLatin1String("gl"));
}

bool writeLedgerCsv(const Context &ctx, const QString &viewKey, QIODevice &out, const QString &company)
{
    if (!streamsExport(viewKey))
        return false;
    const Reports reports(ctx.db, false);
    if (ViewKey::parse(viewKey).sub == QLatin1String("gl")) {
        // one account's lines: the whole card, without the screen's cap
        const QString account = ledgerAccount(ctx);
        Table head;
        head.columns = ledgerColumns();
        bool ok = true;
        auto write = [&](const QByteArray &bytes) { return ok = ok && out.write(bytes) == bytes.size(); };
        const LedgerCard card = reports.visitGeneralLedger(
            account, screenRange(ctx),
            [&](const LedgerCard &start) {
                head.title = generalLedgerTitle(account, start);
                head.subtitle = start.range.label();
                return write(csvHead(head, company)) && write(csvRow(head, openingRow(start)));
            },
            [&](const LedgerCardRow &line) { return write(csvRow(head, ledgerCardRow(line, true, QString()))); });
        return write(csvRow(head, cardTotal(card)));
    }
    const ReportRange range = screenRange(ctx);
    const QString filter = trimmedFilter(ctx);
    Table head;
    head.title = QStringLiteral("Хронологичен регистър");
    head.subtitle = QStringLiteral("всички осчетоводени статии · %1").arg(range.label());
    head.columns = chronologicalColumns();
    bool ok = out.write(csvHead(head, company)) >= 0;
    Money total;
    qint64 shown = 0;
    reports.visitChronological(range, [&](const ChronoRow &e) {
        if (!chronologicalPasses(filter, e))
            return true;
        ++shown;
        total += e.amount;
        ok = out.write(csvRow(head, chronologicalRow(e))) >= 0;
        return ok;
    });
    if (ok && shown > 0)
        ok = out.write(csvRow(head, chronologicalTotal(total))) >= 0;
    return ok;
}

Table ledgerExportTable(const Context &ctx, const QString &viewKey)
{
    if (!streamsExport(viewKey))
        return Table();
    return ViewKey::parse(viewKey).sub == QLatin1String("gl") ? generalLedgerTable(ctx, 0) : chronologicalTable(ctx, 0);
}

Builder ledgerReportBuilder(const QString &sub)
{
    if (sub == QLatin1String("tb"))
        return trialBalanceView;
    if (sub == QLatin1String("gl"))
        return generalLedgerView;
    if (sub == QLatin1String("ch"))
        return chronologicalView;
    if (sub == QLatin1String("cb"))
        return chessBoardView;
    if (sub == QLatin1String("pc"))
        return partnerView;
    return Builder();
}

} // namespace tolmo::views
