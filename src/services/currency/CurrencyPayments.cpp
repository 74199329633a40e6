#include "services/currency/CurrencyService.h"

#include "data/Database.h"
#include "data/Document.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/SettlementService.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>

namespace tolmo {

namespace {

struct FxCashAccount {
    QString kind;
    QString name;
    QString ledger;
    QString currency;
};

std::optional<FxCashAccount> fxActiveCashAccount(const Database &db, qint64 id)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT kind, name, account_code, currency FROM cash_accounts WHERE id = ? AND active = 1"),
                          {id});
    if (!q.next())
        return std::nullopt;
    return FxCashAccount{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
}

// The ledger accounts items stand on: the partner line of each invoice (a
// sub-account of 411 or 401 where the company keeps them) and the account
// of each opening item, read in grouped queries rather than one per item.
struct FxItemAccounts {
    QHash<qint64, QString> receivableDocs;
    QHash<qint64, QString> payableDocs;
    QHash<qint64, QString> openingItems;

    QString of(const OpenItem &item) const
    {
        const bool receivable = item.side == SettlementSide::Receivable;
        QString code = item.itemId > 0 ? openingItems.value(item.itemId)
                                       : (receivable ? receivableDocs : payableDocs).value(item.documentId);
        if (code.isEmpty())
            code = receivable ? QStringLiteral("411") : QStringLiteral("401");
        return code;
    }
};

// Those of `only`, else of every item in a currency.
FxItemAccounts fxItemAccounts(const Database &db, const OpenItem *only)
{
    FxItemAccounts accounts;
    const QString docFilter =
        only ? QStringLiteral(" AND document_id = %1").arg(only->documentId)
             : QStringLiteral(" AND document_id IN (SELECT id FROM documents WHERE currency IS NOT NULL AND currency <> '')");
    if (!only || only->documentId > 0) {
        QSqlQuery r = db.exec(QStringLiteral("SELECT document_id, debit_code FROM entries WHERE debit_code LIKE '41%'%1 "
                                             "ORDER BY document_id, line_no DESC")
                                  .arg(docFilter));
        while (r.next()) // the last write of a document is its first line
            accounts.receivableDocs.insert(r.value(0).toLongLong(), r.value(1).toString());
        QSqlQuery p = db.exec(QStringLiteral("SELECT document_id, credit_code FROM entries WHERE credit_code LIKE '40%'%1 "
                                             "ORDER BY document_id, line_no DESC")
                                  .arg(docFilter));
        while (p.next())
            accounts.payableDocs.insert(p.value(0).toLongLong(), p.value(1).toString());
    }
    if (!only || only->itemId > 0) {
        QSqlQuery o = only ? db.exec(QStringLiteral("SELECT id, account_code FROM open_items WHERE id = ?"), {only->itemId})
                           : db.exec(QStringLiteral("SELECT id, account_code FROM open_items"));
        while (o.next())
            accounts.openingItems.insert(o.value(0).toLongLong(), o.value(1).toString());
    }
    return accounts;
}

bool fxItemOpen(const OpenItem &item)
{
    if (item.reversed)
        return false;
    return item.currency.isEmpty() ? item.paid < item.amount : item.fxPaid < item.fxAmount;
}

} // namespace

Money CurrencyService::fxBalance(const QString &account, const QString &currency, const QDate &date) const
{
    return Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN debit_code = ? THEN fx_amount_cents ELSE 0 END) "
                                          "- SUM(CASE WHEN credit_code = ? THEN fx_amount_cents ELSE 0 END), 0) "
                                          "FROM ledger_lines WHERE currency = ? AND doc_date <= ? "
                                          "AND (debit_code = ? OR credit_code = ?) AND fx_amount_cents IS NOT NULL"),
                           {account, account, currency, isoDate(date), account, account})
                     .toLongLong()};
}

QList<FxPosition> CurrencyService::positions(const QDate &date) const
{
    QList<FxPosition> list;
    const SettlementService settlements(db);
    const FxItemAccounts accounts = fxItemAccounts(db, nullptr);
    for (const SettlementSide side : {SettlementSide::Receivable, SettlementSide::Payable}) {
        for (const OpenItem &item : settlements.foreignItems(side)) {
            if (item.date > date)
                continue;
            FxPosition p;
            p.kind = side == SettlementSide::Receivable ? QStringLiteral("receivable") : QStringLiteral("payable");
            p.key = item.key;
            p.partnerId = item.partnerId;
            p.account = accounts.of(item);
            p.label = QStringLiteral("%1 · %2").arg(item.partnerName, item.reference());
            p.currency = item.currency;
            p.amount = item.fxAmount - item.fxPaid;
            p.book = item.amount - item.paid;
            list.append(p);
        }
    }
    const Ledger ledger(db);
    QSqlQuery q = db.exec(QStringLiteral("SELECT name, account_code, currency FROM cash_accounts "
                                         "WHERE active = 1 AND kind <> 'pos' AND currency <> 'EUR' "
                                         "ORDER BY CASE kind WHEN 'bank' THEN 1 WHEN 'cash' THEN 2 ELSE 3 END, "
                                         "is_default DESC, account_code"));
    while (q.next()) {
        FxPosition p;
        p.kind = QStringLiteral("cash");
        p.account = q.value(1).toString();
        p.label = q.value(0).toString();
        p.currency = q.value(2).toString();
        p.amount = fxBalance(p.account, p.currency, date);
        p.book = ledger.balance(p.account, date);
        if (p.amount.cents != 0 || p.book.cents != 0)
            list.append(p);
    }
    // One lookup per currency: a month end may hold thousands of invoices in
    // a handful of currencies.
    QHash<QString, std::optional<FxRate>> rates;
    for (FxPosition &p : list) {
        auto found = rates.constFind(p.currency);
        if (found == rates.constEnd())
            found = rates.insert(p.currency, rate(p.currency, date));
        p.rate = *found;
        p.value = p.rate ? eurFromCurrency(p.amount, p.rate->rate) : Money{};
    }
    return list;
}

IdResult CurrencyService::pay(const QString &key, const QDate &date, qint64 cashAccountId, const Money &amount,
                              const Decimal &givenRate, bool post, const std::optional<Money> &eurAmount) const
{
    try {
        Decimal used = givenRate;
        if (eurAmount && eurAmount->cents > 0 && amount.cents > 0)
            used = Decimal{mulDivRound(amount.cents, Decimal::scale, eurAmount->cents)};

        const std::optional<OpenItem> found = SettlementService(db).item(key);
        if (!found || !fxItemOpen(*found))
            return IdResult::failure(QStringLiteral("Изберете неплатена фактура."));
        const OpenItem &item = *found;
        const QString reference = item.reference();
        if (item.currency.isEmpty())
            return IdResult::failure(
                QStringLiteral("%1 е в евро и се плаща с обикновен банков или касов документ.").arg(reference));
        if (item.pending.cents >= 1)
            return IdResult::failure(
                QStringLiteral("По %1 има плащане в чернова. Осчетоводете го или го изтрийте.").arg(reference));
        const Money remainingFx = item.fxAmount - item.fxPaid;
        if (amount.cents < 1 || amount > remainingFx)
            return IdResult::failure(
                QStringLiteral("Сумата е до остатъка по %1: %2 %3.").arg(reference, remainingFx.toString(), item.currency));
        if (used.value < 1)
            return IdResult::failure(QStringLiteral("Въведете курса на плащането: колко %1 са 1 EUR.").arg(item.currency));
        const std::optional<FxCashAccount> cash = fxActiveCashAccount(db, cashAccountId);
        if (!cash || cash->kind == QLatin1String("pos"))
            return IdResult::failure(QStringLiteral("Изберете банкова сметка или каса."));
        if (cash->currency != QLatin1String("EUR") && cash->currency != item.currency)
            return IdResult::failure(
                QStringLiteral("„%1“ е в %2, а %3 е в %4. Изберете сметка в същата валута или в евро.")
                    .arg(cash->name, cash->currency, reference, item.currency));
        if (const IdResult accounts = ensureDifferenceAccounts(); !accounts.ok())
            return accounts;

        const Money paidEur = eurAmount && eurAmount->cents >= 1 ? *eurAmount : eurFromCurrency(amount, used);
        const Money remainingEur = item.amount - item.paid;
        // The last payment takes the whole remaining book value, so rounding
        // never leaves a cent open on the item.
        const Money bookPart = amount == remainingFx ? remainingEur
                                                     : Money{mulDivRound(remainingEur.cents, amount.cents, remainingFx.cents)};
        if (paidEur.cents < 1)
            return IdResult::failure(QStringLiteral("Сумата е твърде малка за този курс."));
        // A settlement carries at least a cent of the item's book value; a
        // part worth less would only be refused by the company file.
        if (bookPart.cents < 1)
            return IdResult::failure(QStringLiteral("Частта от %1 е под 1 цент по счетоводство. Платете по-голяма сума.")
                                         .arg(reference));

        const bool receivable = item.side == SettlementSide::Receivable;
        // The item's own account: an invoice booked on a sub-account of 411
        // must be closed on that sub-account, not on 411.
        const QString counter = fxItemAccounts(db, &item).of(item);
        DocumentInput input;
        input.typeCode = cash->kind == QLatin1String("bank") ? QStringLiteral("БИ")
                                                            : (receivable ? QStringLiteral("ПКО") : QStringLiteral("РКО"));
        input.date = date;
        input.partnerId = item.partnerId;
        input.partnerLabel = cash->name;
        input.basis = (receivable ? QStringLiteral("Постъпление от %1 по %2: %3 %4") : QStringLiteral("Плащане към %1 по %2: %3 %4"))
                          .arg(item.partnerName, reference, amount.toString(), item.currency);
        EntryLine payment;
        payment.debit = receivable ? cash->ledger : counter;
        payment.credit = receivable ? counter : cash->ledger;
        payment.amount = paidEur;
        payment.note = input.basis;
        payment.partnerId = item.partnerId;
        payment.currency = item.currency;
        payment.fxAmount = amount;
        payment.fxRate = used;
        QList<EntryLine> lines{payment};
        const Money difference = receivable ? paidEur - bookPart : bookPart - paidEur;
        if (difference.cents != 0) {
            EntryLine line;
            if (difference.cents > 0) {
                line.debit = counter;
                line.credit = gainAccount();
                line.amount = difference;
            } else {
                line.debit = lossAccount();
                line.credit = counter;
                line.amount = -difference;
            }
            line.note = QStringLiteral("Курсова разлика по %1").arg(reference);
            line.partnerId = item.partnerId;
            lines.append(line);
        }
        input.settlements = {SettlementInput{1, item.key, bookPart, amount}};
        DocumentService documents(db, user, PostingAccounts::standard());
        return documents.saveLines(input, lines, post);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

} // namespace tolmo
