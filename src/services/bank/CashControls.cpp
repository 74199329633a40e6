// Cash controls at posting: the legal limit of cash payments and the cash on
// hand of every cash desk.
#include "services/bank/CashAccountService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "data/Document.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/SettlementService.h"
#include "services/common/LegalParams.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QList>
#include <QSqlQuery>
#include <QVariant>

#include <utility>

namespace tolmo {

namespace {

bool switchOn(const Database &db, const QString &key)
{
    const QVariant value = db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    return !(value.isValid() && !value.isNull() && value.toString() == QLatin1String("0"));
}

struct Desk {
    QString name;
    QString account;
};

// A document's cash to or from one payee, one way, and what earlier
// documents paid that payee in cash on the same basis.
struct CashPayment {
    Money amount;
    Money earlier;
};

// Who a cash line pays or is paid by, with its direction; empty for what
// ЗОПБ чл. 2 leaves out: money between the company's own accounts (т. 1)
// and pay under the Labour Code (т. 6). A line without its own partner is
// the voucher's payee's, named by record or only by label. The day's
// takings of a till, taken in with no payee, are many buyers' payments.
QString payeeKey(const Document &document, const EntryLine &line, bool in, const QSet<QString> &ownAccounts)
{
    const QString counter = in ? line.credit : line.debit;
    if (counter.startsWith(QLatin1String("50")) || ownAccounts.contains(counter) || counter.startsWith(QLatin1String("421")))
        return QString();
    const QString way = in ? QStringLiteral("in:") : QStringLiteral("out:");
    if (line.partnerId > 0)
        return way + QStringLiteral("p:") + QString::number(line.partnerId);
    if (document.partnerId > 0)
        return way + QStringLiteral("p:") + QString::number(document.partnerId);
    const QString label = document.partnerName.simplified();
    if (!label.isEmpty())
        return way + QStringLiteral("l:") + label;
    if (in && counter.startsWith(QLatin1String("70")))
        return QString();
    return way + QStringLiteral("v");
}

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QLatin1Char(','));
}

QHash<QString, CashPayment> cashPayments(const Database &db, const Document &document, const QSet<QString> &ownAccounts,
                                         const QList<Desk> &desks)
{
    QSet<QString> deskAccounts;
    for (const Desk &desk : desks)
        deskAccounts.insert(desk.account);
    QHash<QString, CashPayment> out;
    for (const EntryLine &line : document.lines) {
        const bool in = deskAccounts.contains(line.debit);
        const bool outOf = deskAccounts.contains(line.credit);
        if (in == outOf)
            continue;
        const QString key = payeeKey(document, line, in, ownAccounts);
        if (!key.isEmpty())
            out[key].amount += line.amount;
    }
    const QString basis = document.basis.trimmed();
    if (basis.isEmpty() || out.isEmpty())
        return out;
    // Parts paid earlier under the same basis to the same payee: posted,
    // neither reversed nor a reversal.
    const QStringList desksList(deskAccounts.cbegin(), deskAccounts.cend());
    const QStringList ownList(ownAccounts.cbegin(), ownAccounts.cend());
    for (auto it = out.begin(); it != out.end(); ++it) {
        const QString &key = it.key();
        const bool in = key.startsWith(QLatin1String("in:"));
        const QString payee = key.mid(key.indexOf(QLatin1Char(':')) + 1);
        if (payee == QLatin1String("v"))
            continue; // a voucher that names no payee cannot be tied to another
        const bool byRecord = payee.startsWith(QLatin1String("p:"));
        const QString desk = in ? QStringLiteral("e.debit_code") : QStringLiteral("e.credit_code");
        const QString counter = in ? QStringLiteral("e.credit_code") : QStringLiteral("e.debit_code");
        const QString sql =
            QStringLiteral("SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e JOIN documents d ON d.id = e.document_id "
                           "WHERE d.status = 'posted' AND d.id <> ? AND d.storno_of IS NULL AND d.type_code NOT IN ('СТ', 'ПС') "
                           "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) AND trim(d.basis) = ? "
                           "AND %1 IN (%2) AND %3 NOT LIKE '50%' AND %3 NOT LIKE '421%' AND %3 NOT IN (%4) AND %5")
                .arg(desk, placeholders(desksList.size()), counter, placeholders(ownList.size()),
                     byRecord ? QStringLiteral("COALESCE(NULLIF(e.partner_id, 0), d.partner_id) = ?")
                              : QStringLiteral("COALESCE(e.partner_id, 0) = 0 AND COALESCE(d.partner_id, 0) = 0 "
                                               "AND trim(d.partner_label) = ?"));
        QList<QVariant> values{document.id, basis};
        for (const QString &a : desksList)
            values.append(a);
        for (const QString &a : ownList)
            values.append(a);
        values.append(byRecord ? QVariant(payee.mid(2).toLongLong()) : QVariant(payee.mid(2)));
        it->earlier = Money{db.scalar(sql, values).toLongLong()};
    }
    return out;
}

} // namespace

bool CashAccountService::blocksNegative() const { return switchOn(db, QStringLiteral("cash.block_negative")); }

bool CashAccountService::blocksLimit() const { return switchOn(db, QStringLiteral("cash.block_limit")); }

IdResult CashAccountService::setControls(bool blockNegative, bool blockLimit) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("admin.settings")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        const QString upsert = QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                              "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
        db.exec(upsert, {QStringLiteral("cash.block_negative"), blockNegative ? QStringLiteral("1") : QStringLiteral("0")});
        db.exec(upsert, {QStringLiteral("cash.block_limit"), blockLimit ? QStringLiteral("1") : QStringLiteral("0")});
        auto word = [](bool on) { return on ? QStringLiteral("се спира") : QStringLiteral("се допуска"); };
        writeAudit(db, user,
                   QStringLiteral("Променен контрол на касата: отрицателна наличност %1, плащане над ограничението %2")
                       .arg(word(blockNegative), word(blockLimit)),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString CashAccountService::cashProblem(const Document &document) const
{
    // A storno only undoes what was allowed once, and the closing entry moves
    // balances that are already there.
    if (document.typeCode == QStringLiteral("СТ") || document.typeCode == QStringLiteral("ПС"))
        return QString();

    // Inactive desks count too: money on them is still money.
    QList<Desk> desks;
    QSet<QString> ownAccounts; // every bank, card and cash account of the company
    {
        QSqlQuery &q = keptStatement(db, QStringLiteral("SELECT name, account_code, kind FROM cash_accounts "
                                                        "ORDER BY is_default DESC, account_code"))
                           .run({});
        while (q.next()) {
            ownAccounts.insert(q.value(1).toString());
            if (q.value(2).toString() == QLatin1String("cash"))
                desks.append(Desk{q.value(0).toString(), q.value(1).toString()});
        }
        q.finish();
    }
    if (desks.isEmpty())
        return QString();

    const bool negative = blocksNegative();
    const bool limited = blocksLimit();
    if (!negative && !limited)
        return QString();

    Money limit;
    if (limited) {
        if (const auto text = legal::value(db, QStringLiteral("cash.payment_limit"), document.date))
            limit = Money::parse(*text).value_or(Money{});
    }

    // The law also forbids cash for a part of a payment under one contract
    // that reaches the limit: the invoice a line settles is that contract.
    QHash<int, OpenItem> settledBy;
    if (limited && limit.cents > 0 && document.id > 0) {
        const SettlementService settlements(db);
        const QList<SettlementInput> inputs = settlements.forDocument(document.id);
        if (!inputs.isEmpty()) {
            const QHash<QString, OpenItem> items = settlements.itemsOf(inputs);
            for (const SettlementInput &input : inputs) {
                const auto item = items.constFind(input.key);
                if (item != items.constEnd() && item->amount >= limit
                    && (!settledBy.contains(input.lineNo) || item->amount > settledBy.value(input.lineNo).amount))
                    settledBy.insert(input.lineNo, *item);
            }
        }
    }

    // What the document pays each payee in cash, one way: ЗОПБ чл. 3 ал. 1
    // limits a payment, and two lines of one voucher to one payee (two
    // invoices paid at once) are one payment. Earlier cash payments to the
    // same payee on the same basis are parts of it too (т. 2).
    QHash<QString, CashPayment> payees;
    if (limited && limit.cents > 0)
        payees = cashPayments(db, document, ownAccounts, desks);

    for (const Desk &desk : desks) {
        Money receipts;
        Money payments;
        int lineNo = 0;
        for (const EntryLine &line : document.lines) {
            ++lineNo;
            const bool in = line.debit == desk.account;
            const bool out = line.credit == desk.account;
            if (in)
                receipts += line.amount;
            if (out)
                payments += line.amount;
            const auto payment = (in || out) ? payees.constFind(payeeKey(document, line, in, ownAccounts)) : payees.constEnd();
            if (payment != payees.constEnd() && payment->amount >= limit) {
                return QStringLiteral("Плащането в брой от %1 EUR достига ограничението от %2 EUR (Закон за "
                                      "ограничаване на плащанията в брой). Платете по банка или изключете "
                                      "контрола от „Банка и каса › Сметки и каси“.")
                    .arg(payment->amount.toString(), limit.toString());
            }
            if (payment != payees.constEnd() && payment->amount + payment->earlier >= limit) {
                return QStringLiteral("Плащането в брой от %1 EUR е част от плащанията по „%2“ за %3 EUR, които "
                                      "достигат ограничението от %4 EUR (Закон за ограничаване на плащанията в брой). "
                                      "Платете по банка или изключете контрола от „Банка и каса › Сметки и каси“.")
                    .arg(payment->amount.toString(), document.basis.simplified(),
                         (payment->amount + payment->earlier).toString(), limit.toString());
            }
            if ((in || out) && settledBy.contains(lineNo)) {
                const OpenItem &item = settledBy[lineNo];
                return QStringLiteral("Плащането в брой от %1 EUR е част от %2 за %3 EUR, която достига ограничението "
                                      "от %4 EUR (Закон за ограничаване на плащанията в брой). Платете по банка или "
                                      "изключете контрола от „Банка и каса › Сметки и каси“.")
                    .arg(line.amount.toString(), item.reference(), item.amount.toString(), limit.toString());
            }
        }
        if (negative && payments > receipts) {
            // The desk must hold enough on every later day as well, up to
            // its last document and across year ends: a payment entered late
            // under an earlier date takes the money the documents after it
            // already paid out. A later year runs on from this year's
            // documents, not from openings carried forward before this one
            // came.
            const Ledger ledger(db);
            const Money net = receipts - payments;
            Money held = ledger.balance(desk.account, document.date);
            // A year not carried forward yet (January before the openings
            // are written) runs on from the earlier years' documents: the
            // desk still holds what it held on 31 December.
            const int firstYear = db.scalar(QStringLiteral("SELECT MIN(doc_date) FROM documents WHERE status = 'posted'"))
                                      .toString().left(4).toInt();
            for (int year = document.date.year(); year > firstYear && firstYear > 0; --year) {
                if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM opening_balances WHERE fiscal_year = ?)"), {year})
                        .toBool())
                    break;
                held += ledger.balance(desk.account, QDate(year - 1, 12, 31));
            }
            QDate day = document.date;
            QSqlQuery later = db.exec(
                QStringLiteral("SELECT doc_date, SUM(CASE WHEN debit_code = ? THEN amount_cents ELSE 0 END) "
                               "- SUM(CASE WHEN credit_code = ? THEN amount_cents ELSE 0 END) FROM ledger_lines "
                               "WHERE (debit_code = ? OR credit_code = ?) AND doc_date > ? "
                               "GROUP BY doc_date ORDER BY doc_date"),
                {desk.account, desk.account, desk.account, desk.account, isoDate(document.date)});
            while (true) {
                if (held + net < Money{0}) {
                    const Money available = held + receipts;
                    return QStringLiteral("%1 няма достатъчна наличност към %2: налични са %3 EUR, а документът "
                                          "изплаща %4 EUR.")
                        .arg(desk.name, day.toString(QStringLiteral("dd.MM.yyyy")), available.toString(),
                             payments.toString());
                }
                if (!later.next())
                    break;
                day = fromIsoDate(later.value(0).toString());
                held += Money{later.value(1).toLongLong()};
            }
        }
    }
    return QString();
}

} // namespace tolmo
