#include "views/sales/SalesViews.h"

#include "data/Database.h"
#include "data/DocKind.h"
#include "data/Document.h"
#include "data/Money.h"
#include "services/common/Identifiers.h"
#include "services/common/LegalParams.h"
#include "services/ledger/Ledger.h"
#include "services/sales/ReceivablesService.h"
#include "services/common/CountText.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstdlib>

namespace tolmo::views {

namespace {

QString orEmpty(Money amount) { return amount.cents == 0 ? QString() : amount.toString(); }

Money remainderOf(const OpenItem &item) { return item.reversed ? Money{} : item.amount - item.paid; }

} // namespace

// ---- invoice journals ----

Table invoiceJournalView(const Context &ctx, bool sales)
{
    Table t;
    t.title = sales ? QStringLiteral("Издадени фактури") : QStringLiteral("Фактури от доставчици");
    // The journal runs on past the current period: the invoices of the
    // months after it, worked in before it closes, are listed too.
    t.subtitle = QStringLiteral("от период %1 нататък").arg(ctx.period.toString(QStringLiteral("MM.yyyy")));
    const QString search = ctx.filter.trimmed();
    t.emptyText = search.isEmpty() ? QStringLiteral("Няма фактури за периода.")
                                   : QStringLiteral("Няма фактури, които отговарят на търсенето.");
    t.columns << tableColumn(QStringLiteral("Дата"), 92, 1);
    if (!sales)
        t.columns << tableColumn(QStringLiteral("Вид"), 44, 1);
    t.columns << tableColumn(QStringLiteral("Номер"), 108, 1)
              << tableColumn(sales ? QStringLiteral("Клиент") : QStringLiteral("Доставчик"), 0, 1)
              << tableColumn(QStringLiteral("Основание"), 0, 1) << amountCol(QStringLiteral("Данъчна основа"), 128)
              << amountCol(QStringLiteral("ДДС"), 96) << amountCol(QStringLiteral("Общо, EUR"), 110)
              << tableColumn(QStringLiteral("Плащане"), 200, 1);

    // Two reads whatever the number of rows: the register and the invoice
    // headers from the period on (the entry lines are not needed here).
    const QHash<qint64, OpenItem> items = SettlementService(ctx.db).invoiceItems(ctx.period);
    QList<Document> docs;
    {
        QSqlQuery q = ctx.db.exec(
            QStringLiteral("SELECT d.id, d.type_code, d.kind, COALESCE(d.number, ''), d.doc_date, "
                           "COALESCE(p.name, d.partner_label, ''), d.basis, d.status, COALESCE(d.storno_of, 0), "
                           "d.vat_base_cents, d.vat_amount_cents FROM documents d LEFT JOIN partners p ON p.id = d.partner_id "
                           "WHERE d.doc_date >= ? AND d.vat_base_cents IS NOT NULL AND d.kind IN (%1) "
                           "ORDER BY d.doc_date, d.id")
                .arg(sales ? QStringLiteral("'sell'") : QStringLiteral("'buy', 'vop'")),
            {isoDate(ctx.period)});
        while (q.next()) {
            Document doc;
            doc.id = q.value(0).toLongLong();
            doc.typeCode = q.value(1).toString();
            doc.kind = docKindFromKey(q.value(2).toString()).value_or(DocKind::order);
            doc.number = q.value(3).toString();
            doc.date = fromIsoDate(q.value(4).toString());
            doc.partnerName = q.value(5).toString();
            doc.basis = q.value(6).toString();
            doc.posted = q.value(7).toString() == QLatin1String("posted");
            doc.stornoOf = q.value(8).toLongLong();
            doc.vatBase = Money{q.value(9).toLongLong()};
            if (!q.value(10).isNull())
                doc.vatAmount = Money{q.value(10).toLongLong()};
            docs.append(doc);
        }
    }
    Money bases;
    Money vats;
    Money totals;
    for (const Document &doc : docs) {
        if (!search.isEmpty()) {
            const QString joined = QStringList{doc.partnerName, doc.basis, doc.number, doc.typeCode, doc.reference()}.join(
                QLatin1Char(' '));
            if (!joined.contains(search, Qt::CaseInsensitive))
                continue;
        }
        const QString status = doc.typeCode == QStringLiteral("КИ") || doc.typeCode == QStringLiteral("КИП")
                                   ? QStringLiteral("Кредитно известие")
                                   : paymentStatusText(items.value(doc.id), doc.posted, doc.stornoOf > 0);
        QString style = QStringLiteral("muted");
        if (status == QStringLiteral("Сторнирана"))
            style = QStringLiteral("danger");
        else if (status == QStringLiteral("Платена"))
            style = QStringLiteral("ok");
        else if (status == QStringLiteral("Чернова"))
            style = QStringLiteral("warn");
        const Money vat = doc.vatAmount.value_or(Money{});
        const Money total = doc.total();
        Row row;
        row.docId = doc.id;
        row.cells << cell(date(doc.date), QStringLiteral("mono"));
        if (!sales)
            row.cells << cell(doc.typeCode, QStringLiteral("mono green"));
        row.cells << cell(doc.number.isEmpty() ? QStringLiteral("—") : doc.number, QStringLiteral("mono"))
                  << cell(doc.partnerName, QStringLiteral("bold")) << cell(doc.basis, QStringLiteral("muted"))
                  << cell(doc.vatBase->toString(), QStringLiteral("right")) << cell(vat.toString(), QStringLiteral("right"))
                  << cell(total.toString(), QStringLiteral("right bold")) << cell(status, style);
        t.rows << row;
        bases += *doc.vatBase;
        vats += vat;
        totals += total;
    }
    if (!t.rows.isEmpty()) {
        QList<Cell> cells{Cell()};
        if (!sales)
            cells << Cell();
        cells << Cell() << cell(QStringLiteral("Общо")) << Cell() << cell(bases.toString(), QStringLiteral("right"))
              << cell(vats.toString(), QStringLiteral("right")) << cell(totals.toString(), QStringLiteral("right"))
              << Cell();
        t.rows << totalRow(cells);
    }
    return t;
}

// ---- receivables and payables ----

// What was owed stands at the chosen day, else at the month's end as the
// partner balances do; the month still running stands at today, so nothing
// counts as past due on a day that has not come.
QDate owedOn(const Context &ctx)
{
    if (ctx.to.isValid())
        return ctx.to;
    const QDate end = ctx.period.addMonths(1).addDays(-1);
    return ctx.today.isValid() && ctx.today < end && ctx.today >= ctx.period ? ctx.today : end;
}

// The keys of the items still open now: an item open on an earlier day but
// paid since offers no payment.
QSet<QString> openNow(const Context &ctx, SettlementSide side)
{
    QSet<QString> keys;
    for (const OpenItem &item : SettlementService(ctx.db).items(side, true))
        keys.insert(item.key);
    return keys;
}

QList<Chip> controlAccountChips(const Context &ctx, SettlementSide side, const QList<OpenItem> &items,
                                const QDate &asOf)
{
    const bool receivable = side == SettlementSide::Receivable;
    // The account of each item: the partner line of its invoice, the account
    // of an opening item. Read in two grouped queries, not one per item.
    QHash<qint64, QString> docAccounts;
    {
        QSqlQuery q = ctx.db.exec(
            receivable ? QStringLiteral("SELECT document_id, MIN(debit_code) FROM entries WHERE debit_code LIKE '41%' "
                                        "GROUP BY document_id")
                       : QStringLiteral("SELECT document_id, MIN(credit_code) FROM entries WHERE credit_code LIKE '40%' "
                                        "GROUP BY document_id"));
        while (q.next())
            docAccounts.insert(q.value(0).toLongLong(), q.value(1).toString());
    }
    QHash<qint64, QString> itemAccounts;
    {
        QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT id, account_code FROM open_items"));
        while (q.next())
            itemAccounts.insert(q.value(0).toLongLong(), q.value(1).toString());
    }
    const QString control = receivable ? QStringLiteral("411") : QStringLiteral("401");
    QMap<QString, Money> totals;
    totals.insert(control, Money{});
    for (const OpenItem &item : items) {
        QString account = item.itemId > 0 ? itemAccounts.value(item.itemId) : docAccounts.value(item.documentId);
        if (account.isEmpty())
            account = control;
        totals[account] += remainderOf(item);
    }
    QList<Chip> chips;
    const Ledger ledger(ctx.db);
    for (auto it = totals.cbegin(); it != totals.cend(); ++it) {
        Money balance = ledger.balance(it.key(), asOf);
        if (!receivable)
            balance = -balance;
        QString text = QStringLiteral("Сметка %1: %2").arg(it.key(), balance.toString());
        Chip chip;
        if (balance == it.value()) {
            text += QStringLiteral(" ✓");
        } else {
            text += QStringLiteral(" · разлика %1").arg(Money{std::llabs((balance - it.value()).cents)}.toString());
            chip.warn = true;
        }
        chip.text = text;
        chips << chip;
    }
    return chips;
}

Table receivablesView(const Context &ctx)
{
    Table t;
    const QDate asOf = owedOn(ctx);
    t.title = QStringLiteral("Вземания от клиенти");
    t.subtitle = QStringLiteral("възрастов анализ към %1").arg(date(asOf));
    t.emptyText = QStringLiteral("Няма неплатени вземания.");
    t.buttons << Button{QStringLiteral("По клиенти"), QStringLiteral("go:sales.age"), false}
              << Button{QStringLiteral("Лихви за забава"), QStringLiteral("go:sales.int"), false};
    t.columns << tableColumn(QStringLiteral("Клиент"), 0, 1) << tableColumn(QStringLiteral("Фактура"), 108, 1)
              << tableColumn(QStringLiteral("Дата"), 92, 1) << tableColumn(QStringLiteral("Падеж"), 92, 1)
              << amountCol(QStringLiteral("В срок"), 88) << amountCol(QStringLiteral("До 30 дни"), 88)
              << amountCol(QStringLiteral("31–60"), 88) << amountCol(QStringLiteral("61–90"), 88)
              << amountCol(QStringLiteral("Над 90"), 88) << amountCol(QStringLiteral("Общо, EUR"), 104);
    const QList<OpenItem> items = SettlementService(ctx.db).itemsAt(SettlementSide::Receivable, asOf, true);
    const bool foreign = std::any_of(items.begin(), items.end(), [](const OpenItem &i) { return !i.currency.isEmpty(); });
    if (foreign)
        t.columns << tableColumn(QString(), 112, 1);
    const QSet<QString> open = foreign ? openNow(ctx, SettlementSide::Receivable) : QSet<QString>();
    Money total;
    const PaymentDays days = ReceivablesService(ctx.db, ctx.user).paymentDays(asOf);
    for (const OpenItem &item : items) {
        const int overdue = days.daysLate(item.dueDate, asOf);
        const int bucket = overdue <= 0 ? 0 : overdue <= 30 ? 1 : overdue <= 60 ? 2 : overdue <= 90 ? 3 : 4;
        const Money remainder = remainderOf(item);
        Row row;
        row.docId = item.documentId;
        row.cells << cell(item.partnerName, QStringLiteral("bold")) << cell(item.number, QStringLiteral("mono"))
                  << cell(date(item.date), QStringLiteral("mono")) << cell(date(item.dueDate), QStringLiteral("mono"));
        for (int b = 0; b < 5; ++b)
            row.cells << cell(b == bucket ? remainder.toString() : QString(),
                              b < 2 ? QStringLiteral("right") : QStringLiteral("right danger"));
        row.cells << cell(remainder.toString(), QStringLiteral("right bold"));
        if (!item.currency.isEmpty() && open.contains(item.key)) {
            row.action = QStringLiteral("Плащане ") + item.currency;
            row.key = QStringLiteral("form:fxpay:") + item.key;
        } else if (foreign) {
            row.cells << Cell();
        }
        t.rows << row;
        total += remainder;
    }
    if (!t.rows.isEmpty()) {
        QList<Cell> cells{cell(QStringLiteral("Общо"))};
        cells << blanks(8) << cell(total.toString(), QStringLiteral("right"));
        t.rows << totalRow(cells);
    }
    t.chips << controlAccountChips(ctx, SettlementSide::Receivable, items, asOf);
    // A receivable paid since its impairment: the allowance it no longer
    // needs is offered for release.
    for (const ReleasableImpairment &r : ReceivablesService(ctx.db, ctx.user).releasableImpairments())
        t.buttons << Button{QStringLiteral("Възстанови обезценка %1 EUR по %2").arg(r.allowance.toString(), r.item.reference()),
                            QStringLiteral("form:claim:") + r.item.key, false};
    return t;
}

Table payablesView(const Context &ctx)
{
    Table t;
    const QDate asOf = owedOn(ctx);
    t.title = QStringLiteral("Задължения и предстоящи плащания");
    t.subtitle = QStringLiteral("към %1").arg(date(asOf));
    t.emptyText = QStringLiteral("Няма неплатени задължения.");
    t.buttons << Button{QStringLiteral("По доставчици"), QStringLiteral("go:buy.age"), false}
              << Button{QStringLiteral("Одобрение на плащанията"), QStringLiteral("form:payapproval"), false};
    t.columns << tableColumn(QStringLiteral("Доставчик"), 0, 1) << tableColumn(QStringLiteral("Фактура"), 108, 1)
              << tableColumn(QStringLiteral("Дата"), 92, 1) << tableColumn(QStringLiteral("Падеж"), 92, 1)
              << tableColumn(QStringLiteral("Остават"), 150, 1) << amountCol(QStringLiteral("Сума, EUR"), 120)
              << tableColumn(QStringLiteral("Статус"), 0, 2) << tableColumn(QString(), 100, 1);
    const ReceivablesService receivables(ctx.db, ctx.user);
    const QList<OpenItem> items = SettlementService(ctx.db).itemsAt(SettlementSide::Payable, asOf, true);
    const QSet<QString> open = openNow(ctx, SettlementSide::Payable);
    Money total;
    // Late only after the next working day when the due date is a day off.
    const PaymentDays days = receivables.paymentDays(asOf);
    for (const OpenItem &item : items) {
        const int late = days.daysLate(item.dueDate, asOf);
        const qint64 d = !item.dueDate.isValid() ? 0 : late > 0 ? -late : asOf.daysTo(days.lastDayToPay(item.dueDate));
        QString due;
        if (item.dueDate.isValid())
            due = d < 0    ? QStringLiteral("просрочена %1").arg(countText(-d, QStringLiteral("ден"), QStringLiteral("дни")))
                  : d != 0 ? QStringLiteral("след %1").arg(countText(d, QStringLiteral("ден"), QStringLiteral("дни")))
                  : asOf == ctx.today ? QStringLiteral("днес")
                                      : QStringLiteral("на %1").arg(date(asOf));
        qint64 orderId = 0;
        QString payee;
        if (item.ordered) {
            QSqlQuery order = ctx.db.exec(
                QStringLiteral("SELECT id, COALESCE(creditor_name, ''), COALESCE(creditor_iban, '') FROM payment_orders "
                               "WHERE exported_at IS NULL AND (invoice_doc_id = ? OR open_item_id = ?) "
                               "ORDER BY id DESC LIMIT 1"),
                {item.documentId != 0 ? item.documentId : -1, item.itemId != 0 ? item.itemId : -1});
            if (order.next()) {
                orderId = order.value(0).toLongLong();
                // The approver sees the payee and IBAN the file will carry,
                // as they were when the payment was ordered.
                payee = QStringLiteral("%1, %2").arg(order.value(1).toString(), iban::format(order.value(2).toString()));
            }
        }
        const QString approval = orderId != 0 ? receivables.approvalState(orderId) : QString();
        const bool approved = orderId != 0 && receivables.isApproved(orderId);
        const Money remainder = remainderOf(item);
        Row row;
        row.docId = item.documentId;
        row.cells << cell(item.partnerName, QStringLiteral("bold")) << cell(item.number, QStringLiteral("mono"))
                  << cell(date(item.date), QStringLiteral("mono")) << cell(date(item.dueDate), QStringLiteral("mono"))
                  << cell(due, d > 7 ? QStringLiteral("muted") : QStringLiteral("warn"))
                  << cell(remainder.toString(), QStringLiteral("right bold"));
        if (!open.contains(item.key))
            row.cells << cell(QStringLiteral("Уредена след %1").arg(date(asOf)), QStringLiteral("muted"));
        else if (item.ordered)
            row.cells << (approval.isEmpty() ? cell(QStringLiteral("Наредена"), QStringLiteral("ok"))
                          : approved ? cell(QStringLiteral("Наредена · ") + approval, QStringLiteral("ok"))
                                     : cell(QStringLiteral("Наредена · %1 · %2").arg(approval, payee),
                                            QStringLiteral("warn")));
        else if (item.exported)
            row.cells << cell(QStringLiteral("Изпратена към банката"), QStringLiteral("ok"));
        else if (item.pending.cents >= 1)
            row.cells << cell(QStringLiteral("Плащане в чернова"), QStringLiteral("warn"));
        else if (!item.currency.isEmpty())
            row.cells << cell(QStringLiteral("Неплатена · %1 %2")
                                  .arg((item.reversed ? Money{} : item.fxAmount - item.fxPaid).toString(), item.currency),
                              QStringLiteral("muted"));
        else
            row.cells << cell(QStringLiteral("Неплатена"), QStringLiteral("muted"));
        if (!open.contains(item.key)) {
            row.cells << Cell();
        } else if (!item.currency.isEmpty()) {
            row.action = QStringLiteral("Плати");
            row.key = QStringLiteral("form:fxpay:") + item.key;
        } else if (item.ordered || item.exported) {
            if (orderId == 0 || approved) {
                row.cells << Cell();
            } else {
                row.action = QStringLiteral("Одобри");
                row.key = QStringLiteral("payorder:approve:%1").arg(orderId);
            }
        } else {
            row.action = QStringLiteral("Нареди");
            row.key = QStringLiteral("order:") + item.key;
        }
        t.rows << row;
        total += remainder;
    }
    if (!t.rows.isEmpty()) {
        QList<Cell> cells{cell(QStringLiteral("Общо"))};
        cells << blanks(4) << cell(total.toString(), QStringLiteral("right")) << Cell();
        t.rows << totalRow(cells);
    }
    t.chips << controlAccountChips(ctx, SettlementSide::Payable, items, asOf);
    return t;
}

// ---- ageing ----

namespace {

Table partnerAgeingView(const Context &ctx, SettlementSide side, qint64 partnerId)
{
    const bool receivable = side == SettlementSide::Receivable;
    const ReceivablesService receivables(ctx.db, ctx.user);
    Table t;
    t.title = ctx.db.scalar(QStringLiteral("SELECT name FROM partners WHERE id = ?"), {partnerId}).toString();
    QString term = QStringLiteral("30 дни");
    const qint64 termId = receivables.partnerTerm(partnerId);
    if (termId != 0)
        for (const PaymentTerm &candidate : receivables.terms(false))
            if (candidate.id == termId)
                term = candidate.name.toLower();
    const QDate asOf = owedOn(ctx);
    t.subtitle = (receivable ? QStringLiteral("неплатени вземания към %1") : QStringLiteral("неплатени задължения към %1"))
                     .arg(date(asOf))
                 + QStringLiteral(" · плащане: %1").arg(term);
    t.emptyText = receivable ? QStringLiteral("Клиентът няма неплатени вземания.")
                             : QStringLiteral("Към доставчика няма неплатени задължения.");
    t.buttons << Button{receivable ? QStringLiteral("Всички клиенти") : QStringLiteral("Всички доставчици"),
                        receivable ? QStringLiteral("go:sales.age") : QStringLiteral("go:buy.age"), false}
              << Button{QStringLiteral("Условия"), QStringLiteral("form:partner:%1").arg(partnerId), false};
    if (receivable) {
        const CreditPosition credit = receivables.credit(partnerId);
        if (credit.hasLimit)
            t.chips << Chip{QStringLiteral("Лимит %1 · свободен %2")
                                .arg(credit.limit.toString(), (credit.limit - credit.owed).toString()),
                            credit.limit < credit.owed};
    }
    t.columns << tableColumn(QStringLiteral("Документ"), 0, 1) << tableColumn(QStringLiteral("Дата"), 92, 1)
              << tableColumn(QStringLiteral("Падеж"), 92, 1) << tableColumn(QStringLiteral("Просрочие"), 110, 1)
              << amountCol(QStringLiteral("Сума"), 110) << amountCol(QStringLiteral("Платено"), 110)
              << amountCol(QStringLiteral("Остатък, EUR"), 120) << tableColumn(QString(), 150, 1);
    Money total;
    const QSet<QString> open = openNow(ctx, side);
    const PaymentDays days = receivables.paymentDays(asOf);
    for (const OpenItem &item : SettlementService(ctx.db).itemsAt(side, asOf, true)) {
        if (item.partnerId != partnerId)
            continue;
        const int overdue = days.daysLate(item.dueDate, asOf);
        const Money remainder = remainderOf(item);
        QString reference = item.reference();
        if (!item.currency.isEmpty())
            reference = QStringLiteral("%1 · %2 %3")
                            .arg(reference, (item.reversed ? Money{} : item.fxAmount - item.fxPaid).toString(),
                                 item.currency);
        Row row;
        row.docId = item.documentId;
        row.cells << cell(reference, QStringLiteral("mono bold")) << cell(date(item.date), QStringLiteral("mono"))
                  << cell(date(item.dueDate), QStringLiteral("mono"))
                  << (overdue <= 0 ? cell(QStringLiteral("в срок"), QStringLiteral("muted"))
                                   : cell(countText(overdue, QStringLiteral("ден"), QStringLiteral("дни")),
                                          overdue <= 60 ? QStringLiteral("warn") : QStringLiteral("danger")))
                  << cell(item.amount.toString(), QStringLiteral("right"))
                  << cell(orEmpty(item.paid), QStringLiteral("right muted"))
                  << cell(remainder.toString(), QStringLiteral("right bold"));
        // What was settled since is no longer there to impair or write off.
        if (open.contains(item.key)) {
            row.action = receivable ? QStringLiteral("Обезцени / отпиши") : QStringLiteral("Отпиши");
            row.key = QStringLiteral("form:claim:") + item.key;
        } else {
            row.cells << Cell();
        }
        t.rows << row;
        total += remainder;
    }
    if (!t.rows.isEmpty()) {
        QList<Cell> cells{cell(QStringLiteral("Общо"))};
        cells << blanks(5) << cell(total.toString(), QStringLiteral("right")) << Cell();
        t.rows << totalRow(cells);
    }
    return t;
}

Table ageingView(const Context &ctx, SettlementSide side)
{
    const qint64 partner = argId(ctx);
    if (partner > 0)
        return partnerAgeingView(ctx, side, partner);
    const bool receivable = side == SettlementSide::Receivable;
    const ReceivablesService receivables(ctx.db, ctx.user);
    Table t;
    const QDate asOf = owedOn(ctx);
    t.title = receivable ? QStringLiteral("Вземания по клиенти") : QStringLiteral("Задължения по доставчици");
    t.subtitle = QStringLiteral("възрастов анализ към %1").arg(date(asOf));
    t.emptyText = receivable ? QStringLiteral("Няма неплатени вземания.") : QStringLiteral("Няма неплатени задължения.");
    if (receivable)
        t.buttons << Button{QStringLiteral("По фактури"), QStringLiteral("go:sales.rec"), false}
                  << Button{QStringLiteral("Лихви за забава"), QStringLiteral("go:sales.int"), false}
                  << Button{QStringLiteral("Кредитен контрол"), QStringLiteral("form:creditctl"), false};
    else
        t.buttons << Button{QStringLiteral("По фактури"), QStringLiteral("go:buy.pay"), false}
                  << Button{QStringLiteral("Одобрение на плащанията"), QStringLiteral("form:payapproval"), false};
    t.columns << tableColumn(receivable ? QStringLiteral("Клиент") : QStringLiteral("Доставчик"), 0, 1)
              << tableColumn(QStringLiteral("Бр."), 44, 0, true) << amountCol(QStringLiteral("В срок"), 100)
              << amountCol(QStringLiteral("До 30 дни"), 100) << amountCol(QStringLiteral("31–60"), 96)
              << amountCol(QStringLiteral("61–90"), 96) << amountCol(QStringLiteral("Над 90"), 96)
              << amountCol(QStringLiteral("Общо, EUR"), 110);
    if (receivable)
        t.columns << amountCol(QStringLiteral("Лимит"), 100) << amountCol(QStringLiteral("Свободен"), 100);
    const QString search = ctx.filter.trimmed();
    // The limits of all customers in one read, not one per row.
    QHash<qint64, Money> limits;
    if (receivable) {
        QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT id, credit_limit_cents FROM partners WHERE credit_limit_cents IS NOT NULL"));
        while (q.next())
            limits.insert(q.value(0).toLongLong(), Money{q.value(1).toLongLong()});
    }
    const QList<AgeingRow> rows = receivables.ageing(side, asOf);
    // What each customer owes today, from the open items, for its free limit.
    const QHash<qint64, Money> owed = receivable && !limits.isEmpty() ? receivables.owed() : QHash<qint64, Money>();
    int count = 0;
    Money sums[5];
    for (const AgeingRow &a : rows) {
        if (!search.isEmpty() && !a.partnerName.contains(search, Qt::CaseInsensitive))
            continue;
        Row row;
        row.link = QStringLiteral("%1.age:%2").arg(receivable ? QStringLiteral("sales") : QStringLiteral("buy"))
                       .arg(a.partnerId);
        const Money buckets[5] = {a.notDue, a.due1to30, a.due31to60, a.due61to90, a.dueOver90};
        row.cells << cell(a.partnerName, QStringLiteral("bold")) << cell(QString::number(a.count), QStringLiteral("right muted"));
        for (int b = 0; b < 5; ++b) {
            row.cells << cell(orEmpty(buckets[b]), b < 2 ? QStringLiteral("right") : QStringLiteral("right danger"));
            sums[b] += buckets[b];
        }
        row.cells << cell(a.total().toString(), QStringLiteral("right bold"));
        if (receivable) {
            if (limits.contains(a.partnerId)) {
                const Money limit = limits.value(a.partnerId);
                const Money free = limit - owed.value(a.partnerId);
                row.cells << cell(limit.toString(), QStringLiteral("right muted"))
                          << cell(free.toString(), free.cents < 0 ? QStringLiteral("right danger") : QStringLiteral("right"));
            } else {
                row.cells << cell(QString(), QStringLiteral("right muted")) << cell(QString(), QStringLiteral("right"));
            }
        }
        count += a.count;
        t.rows << row;
    }
    if (!t.rows.isEmpty()) {
        QList<Cell> cells{cell(QStringLiteral("Общо")), cell(QString::number(count), QStringLiteral("right"))};
        Money grand;
        for (const Money &sum : sums) {
            cells << cell(orEmpty(sum), QStringLiteral("right"));
            grand += sum;
        }
        cells << cell(grand.toString(), QStringLiteral("right"));
        if (receivable)
            cells << Cell() << Cell();
        t.rows << totalRow(cells);
    }
    return t;
}

} // namespace

Table receivablesAgeingView(const Context &ctx) { return ageingView(ctx, SettlementSide::Receivable); }
Table payablesAgeingView(const Context &ctx) { return ageingView(ctx, SettlementSide::Payable); }

// ---- late interest ----

Table lateInterestView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Лихви за забава");
    t.buttons << Button{QStringLiteral("Вземания"), QStringLiteral("go:sales.age"), false}
              << Button{QStringLiteral("Годишна лихва"), QStringLiteral("form:legal:interest.late_rate"), false}
              << Button{QStringLiteral("Дни в годината"), QStringLiteral("form:legal:interest.day_basis"), false};
    t.columns << tableColumn(QStringLiteral("Документ"), 0, 1) << tableColumn(QStringLiteral("От"), 92, 1)
              << tableColumn(QStringLiteral("До"), 92, 1) << tableColumn(QStringLiteral("Дни"), 60, 0, true)
              << amountCol(QStringLiteral("Главница"), 120) << amountCol(QStringLiteral("Лихва, EUR"), 120)
              << tableColumn(QString(), 110, 1);
    QString error;
    QList<LateInterestLine> lines;
    try {
        lines = ReceivablesService(ctx.db, ctx.user).interest(ctx.today, 0, &error);
    } catch (const std::overflow_error &) {
        // A rate or an amount beyond the range of amounts: the user reads why.
        t.subtitle = QStringLiteral("сумата е твърде голяма");
        t.emptyText = QStringLiteral("Лихвата излиза извън допустимия обхват на сумите. Проверете годишната лихва и "
                                     "дните в годината.");
        return t;
    }
    if (!error.isEmpty()) {
        t.subtitle = QStringLiteral("липсва параметър");
        t.emptyText = QStringLiteral("Въведете годишната лихва за забава и дните в годината с бутоните горе. Програмата "
                                     "не носи вградени стойности за тях.");
        return t;
    }
    const QString rate = legal::value(ctx.db, QStringLiteral("interest.late_rate"), ctx.today)
                             .value_or(QString())
                             .replace(QLatin1Char('.'), QLatin1Char(','));
    const QString basis = legal::value(ctx.db, QStringLiteral("interest.day_basis"), ctx.today).value_or(QString());
    t.subtitle = QStringLiteral("към %1 · %2 % годишно · %3 дни в годината").arg(date(ctx.today), rate, basis);
    t.emptyText = QStringLiteral("Няма просрочени вземания с неначислена лихва.");
    QHash<qint64, Money> byPartner;
    for (const LateInterestLine &line : lines)
        byPartner[line.partnerId] += line.interest;
    qint64 previous = 0;
    Money grand;
    for (const LateInterestLine &line : lines) {
        if (line.partnerId != previous) {
            Row heading = salesSectionRow({cell(QStringLiteral("%1 · %2 EUR")
                                               .arg(line.partnerName, byPartner.value(line.partnerId).toString()),
                                           QStringLiteral("bold"))});
            heading.action = QStringLiteral("Начисли");
            heading.key = QStringLiteral("form:interest:%1").arg(line.partnerId);
            t.rows << heading;
            previous = line.partnerId;
        }
        Row row;
        row.cells << cell(line.reference, QStringLiteral("mono")) << cell(date(line.from), QStringLiteral("mono"))
                  << cell(date(line.to), QStringLiteral("mono")) << cell(QString::number(line.days), QStringLiteral("right"))
                  << cell(line.principal.toString(), QStringLiteral("right"))
                  << cell(line.interest.toString(), QStringLiteral("right bold")) << Cell();
        t.rows << row;
        grand += line.interest;
    }
    if (!t.rows.isEmpty()) {
        QList<Cell> cells{cell(QStringLiteral("Общо"))};
        cells << blanks(4) << cell(grand.toString(), QStringLiteral("right")) << Cell();
        t.rows << totalRow(cells);
    }
    return t;
}

// ---- the router ----

Builder salesBuilder(const QString &head)
{
    static const QHash<QString, Builder> builders{
        {QStringLiteral("sales.inv"), [](const Context &ctx) { return invoiceJournalView(ctx, true); }},
        {QStringLiteral("buy.inv"), [](const Context &ctx) { return invoiceJournalView(ctx, false); }},
        {QStringLiteral("sales.rec"), receivablesView},
        {QStringLiteral("buy.pay"), payablesView},
        {QStringLiteral("sales.age"), receivablesAgeingView},
        {QStringLiteral("buy.age"), payablesAgeingView},
        {QStringLiteral("sales.int"), lateInterestView},
        {QStringLiteral("sales.q"), quotesView},
        {QStringLiteral("sales.o"), salesOrdersView},
        {QStringLiteral("buy.o"), purchaseOrdersView},
        {QStringLiteral("sales.td"), tradeDocView},
        // The card of an order to a supplier, under the view right of purchases.
        {QStringLiteral("buy.td"), purchaseOrderCardView},
        {QStringLiteral("sales.pl"), priceListsView},
        {QStringLiteral("sales.sub"), subscriptionsView},
    };
    return builders.value(head);
}

} // namespace tolmo::views
