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

// The rate an item's book value stands at: that of its latest revaluation
// that counts, else its document's; 0 when neither is known.
qint64 fxItemRate(const Database &db, const OpenItem &item)
{
    const QVariant revalued = db.scalar(
        QStringLiteral("SELECT f.rate_micros FROM fx_revaluations f JOIN documents p ON p.id = f.document_id "
                       "WHERE f.item_key = ? AND p.status = 'posted' AND NOT EXISTS "
                       "(SELECT 1 FROM documents r WHERE r.storno_of = p.id) ORDER BY f.as_of DESC, f.id DESC LIMIT 1"),
        {item.key});
    if (!revalued.isNull())
        return revalued.toLongLong();
    if (item.documentId > 0)
        return db.scalar(QStringLiteral("SELECT COALESCE(fx_rate_micros, 0) FROM documents WHERE id = ?"), {item.documentId})
            .toLongLong();
    return 0;
}

// The first year the company file keeps: that of its earliest opening
// balance or posted document; 0 when it keeps neither.
int fxFirstYear(const Database &db)
{
    return db.scalar(QStringLiteral("SELECT MIN(y) FROM (SELECT MIN(fiscal_year) AS y FROM opening_balances UNION ALL "
                                    "SELECT CAST(substr(MIN(doc_date), 1, 4) AS INTEGER) FROM documents "
                                    "WHERE status = 'posted')"))
        .toInt();
}

// The euro balance of an account at a date as the books will show it once
// every year is carried forward. Until a year's opening balances are
// written, the ledger starts that year from nothing, while the amount in the
// currency runs on from the years before: the balance then takes the
// previous year's closing, as a provisional carry-forward would.
Money fxBookBalance(const Database &db, const Ledger &ledger, const QString &account, const QDate &date)
{
    Money book = ledger.balance(account, date);
    const int first = fxFirstYear(db);
    for (int year = date.year(); first > 0 && year > first; --year) {
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM opening_balances WHERE fiscal_year = ?)"), {year}).toBool())
            break;
        book += ledger.balance(account, QDate(year - 1, 12, 31));
    }
    return book;
}

} // namespace

Money CurrencyService::fxBalance(const QString &account, const QString &currency, const QDate &date) const
{
    // The opening in the currency counts once, in the company's first year:
    // a later year carried forward from one kept here is its lines again.
    const int first = fxFirstYear(db);
    const Money opening{first > 0 && first <= date.year()
                            ? db.scalar(QStringLiteral("SELECT COALESCE(SUM(fx_amount_cents), 0) FROM opening_balances "
                                                       "WHERE fiscal_year = ? AND account_code = ? AND currency = ?"),
                                        {first, account, currency})
                                  .toLongLong()
                            : 0};
    return opening + Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN debit_code = ? THEN fx_amount_cents ELSE 0 END) "
                                          "- SUM(CASE WHEN credit_code = ? THEN fx_amount_cents ELSE 0 END), 0) "
                                          "FROM ledger_lines WHERE currency = ? AND doc_date <= ? "
                                          "AND (debit_code = ? OR credit_code = ?) AND fx_amount_cents IS NOT NULL"),
                           {account, account, currency, isoDate(date), account, account})
                     .toLongLong()};
}

QString CurrencyService::withoutCurrencyAmount(const QDate &date) const
{
    QSqlQuery accounts = db.exec(QStringLiteral("SELECT DISTINCT account_code, currency FROM cash_accounts "
                                                "WHERE active = 1 AND kind <> 'pos' AND currency <> 'EUR' ORDER BY account_code"));
    const int first = fxFirstYear(db);
    while (accounts.next()) {
        const QString account = accounts.value(0).toString();
        const QString currency = accounts.value(1).toString();
        if (first > 0 && first <= date.year()
            && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM opening_balances WHERE fiscal_year = ? AND account_code = ? "
                                        "AND amount_cents <> 0 AND (currency IS NOT ? OR fx_amount_cents IS NULL))"),
                         {first, account, currency})
                   .toBool())
            return QStringLiteral("Началното салдо на сметка %1 за %2 г. е без сумата в %3. Въведете я в „Начални салда“; "
                                  "без нея преоценката ще отпише парите по сметката.")
                .arg(account, QString::number(first), currency);
        // The revaluation's own lines restate the euro alone, and a reversed
        // document and its storno cancel each other.
        QSqlQuery line = db.exec(
            QStringLiteral("SELECT l.type_code, l.number, l.doc_date FROM ledger_lines l WHERE l.doc_date <= ? "
                           "AND (l.debit_code = ? OR l.credit_code = ?) AND l.amount_cents <> 0 "
                           "AND (l.currency IS NOT ? OR l.fx_amount_cents IS NULL) "
                           "AND l.document_id NOT IN (SELECT document_id FROM fx_revaluation_runs) "
                           "AND NOT EXISTS (SELECT 1 FROM documents d WHERE d.id = l.document_id AND d.storno_of IS NOT NULL) "
                           "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = l.document_id) "
                           "ORDER BY l.doc_date, l.document_id, l.line_no LIMIT 1"),
            {isoDate(date), account, account, currency});
        if (line.next()) {
            Document doc;
            doc.typeCode = line.value(0).toString();
            doc.number = line.value(1).toString();
            return QStringLiteral("%1 от %2 е осчетоводен по сметка %3 без сумата в %4; преоценката ще отпише парите му. "
                                  "Сторнирайте го и го въведете отново със сумата в %4.")
                .arg(doc.reference(), fromIsoDate(line.value(2).toString()).toString(QStringLiteral("dd.MM.yyyy")), account,
                     currency);
        }
    }
    return QString();
}

QList<FxPosition> CurrencyService::positions(const QDate &date) const
{
    QList<FxPosition> list;
    const SettlementService settlements(db);
    const FxItemAccounts accounts = fxItemAccounts(db, nullptr);
    for (const SettlementSide side : {SettlementSide::Receivable, SettlementSide::Payable}) {
        for (const OpenItem &item : settlements.foreignItemsAt(side, date)) {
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
        p.book = fxBookBalance(db, ledger, p.account, date);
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
        if (const QString later = laterRevaluation(item, date); !later.isEmpty())
            return IdResult::failure(later);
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

        const Money remainingEur = item.amount - item.paid;
        // The whole remainder paid at the rate the item stands at is worth
        // its book value: converting the currency again could differ by the
        // cent the invoice's base and VAT were each rounded to.
        const bool atOwnRate = !(eurAmount && eurAmount->cents >= 1) && amount == remainingFx
                               && fxItemRate(db, item) == used.value;
        const Money paidEur = eurAmount && eurAmount->cents >= 1 ? *eurAmount
                              : atOwnRate                        ? remainingEur
                                                                 : eurFromCurrency(amount, used);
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
