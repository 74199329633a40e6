// The settlement of card payments: a member of the cash accounts, kept here
// beside the document service through which it saves its bank document.
#include "services/bank/CashAccountService.h"

#include "data/Database.h"
#include "data/Document.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/Ledger.h"

#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace tolmo {

namespace {

// The money of card payments that a bank statement brought before their
// settlement was entered.
struct ArrivedNet {
    qint64 documentId = 0;
    int lineNo = 0;
    QString reference;   // "БИ 12 от 03.07.2026"
    QString account;     // the line's credit account
    Money amount;
    bool onCard = false; // booked from the card account, not on 411
    bool posted = false;
};

// The statement's line of the net amount into the settlement's bank account
// within a few days of the settlement, from the card account or from 411
// with no partner, that no standing settlement has taken.
std::optional<ArrivedNet> arrivedNet(const Database &db, const CashAccount &settle, const CashAccount &card, Money net,
                                     const QDate &date)
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT d.id, e.line_no, d.type_code || ' ' || COALESCE(d.number, '') || ' от ' || "
                       "strftime('%d.%m.%Y', d.doc_date), e.credit_code, e.credit_code = ?, d.status = 'posted' "
                       "FROM entries e JOIN documents d ON d.id = e.document_id "
                       "WHERE e.debit_code = ? AND e.amount_cents = ? AND d.doc_date BETWEEN ? AND ? "
                       "AND (e.credit_code = ? OR (e.credit_code = '411' AND COALESCE(e.partner_id, 0) = 0 "
                       "AND EXISTS (SELECT 1 FROM bank_statement_documents b WHERE b.document_id = d.id))) "
                       "AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
                       "AND NOT EXISTS (SELECT 1 FROM card_settlement_ties t JOIN documents s ON s.id = t.document_id "
                       "WHERE t.paid_document_id = d.id AND t.paid_line_no = e.line_no "
                       "AND NOT EXISTS (SELECT 1 FROM documents sr WHERE sr.storno_of = s.id)) "
                       "ORDER BY abs(julianday(d.doc_date) - julianday(?)), d.id, e.line_no LIMIT 1"),
        {card.accountCode, settle.accountCode, net.cents, isoDate(date.addDays(-5)), isoDate(date.addDays(5)), card.accountCode,
         isoDate(date)});
    if (!q.next())
        return std::nullopt;
    ArrivedNet a;
    a.documentId = q.value(0).toLongLong();
    a.lineNo = q.value(1).toInt();
    a.reference = q.value(2).toString().replace(QStringLiteral("  "), QStringLiteral(" "));
    a.account = q.value(3).toString();
    a.amount = net;
    a.onCard = q.value(4).toBool();
    a.posted = q.value(5).toBool();
    return a;
}

} // namespace

IdResult CashAccountService::settlePos(qint64 accountId, const QDate &date, Money amount, Money fee, bool post) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("bank.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<CashAccount> card = account(accountId);
        if (!card || card->kind != QLatin1String("pos"))
            return IdResult::failure(QStringLiteral("Изберете сметка за плащания с карти."));
        const std::optional<CashAccount> settle = account(card->settleAccountId);
        if (!settle)
            return IdResult::failure(QStringLiteral("Сметката за карти няма банкова сметка за постъпленията."));
        if (!date.isValid())
            return IdResult::failure(QStringLiteral("Въведете дата."));
        if (amount.cents <= 0 || fee.cents < 0 || fee >= amount)
            return IdResult::failure(QStringLiteral("Въведете сумата на плащанията с карти и таксата; таксата е по-малка от сумата."));
        // The bank's statement may have brought the money already, booked
        // from the card account (Дт 503 / Кт 5033) or, as an unknown
        // receipt, on 411 with no partner: the settlement then books the
        // fee, and moves such a receipt off 411 to the card account.
        const std::optional<ArrivedNet> arrived = arrivedNet(db, *settle, *card, amount - fee, date);
        const Money balance = Ledger(db).balance(card->accountCode, date);
        const Money covered = balance + (arrived && arrived->onCard && arrived->posted ? arrived->amount : Money{});
        if (covered < amount)
            return IdResult::failure(QStringLiteral("По „%1“ към %2 има %3 EUR плащания с карти, а се отчитат %4 EUR.")
                                         .arg(card->name, date.toString(QStringLiteral("dd.MM.yyyy")), covered.toString(),
                                              amount.toString()));
        QList<EntryLine> lines;
        if (!arrived || !arrived->onCard) {
            EntryLine net;
            net.debit = arrived ? arrived->account : settle->accountCode;
            net.credit = card->accountCode;
            net.amount = amount - fee;
            net.note = arrived ? QStringLiteral("Постъпление от плащания с карти по %1").arg(arrived->reference)
                               : QStringLiteral("Постъпление от плащания с карти");
            lines.append(net);
        }
        if (fee.cents > 0) {
            EntryLine charge;
            charge.debit = card->feeAccount;
            charge.credit = card->accountCode;
            charge.amount = fee;
            charge.note = QStringLiteral("Такса за плащания с карти");
            lines.append(charge);
        }
        if (lines.isEmpty())
            return IdResult::failure(QStringLiteral("Постъплението от плащанията с карти е осчетоводено с %1 и таксата е 0,00: "
                                                    "няма какво да се отчете.")
                                         .arg(arrived->reference));
        DocumentInput input;
        input.typeCode = QStringLiteral("БИ");
        input.date = date;
        input.partnerLabel = settle->name;
        input.basis = QStringLiteral("Отчитане на плащанията с карти · %1").arg(card->name);
        if (arrived)
            input.basis += QStringLiteral(" · постъплението от %1 EUR е по %2").arg((amount - fee).toString(), arrived->reference);
        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("bank");
        const IdResult saved = documents.saveLines(input, lines, post);
        if (!saved.ok())
            return saved;
        if (arrived)
            db.exec(QStringLiteral("INSERT INTO card_settlement_ties (document_id, paid_document_id, paid_line_no) VALUES (?, ?, ?)"),
                    {saved.id, arrived->documentId, arrived->lineNo});
        tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
