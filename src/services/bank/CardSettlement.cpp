// The settlement of card payments: a member of the cash accounts, kept here
// beside the document service through which it saves its bank document.
#include "services/bank/CashAccountService.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/Ledger.h"

namespace tolmo {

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
        const Money balance = Ledger(db).balance(card->accountCode, date);
        if (balance < amount)
            return IdResult::failure(QStringLiteral("По „%1“ към %2 има %3 EUR плащания с карти, а се отчитат %4 EUR.")
                                         .arg(card->name, date.toString(QStringLiteral("dd.MM.yyyy")), balance.toString(),
                                              amount.toString()));
        QList<EntryLine> lines;
        EntryLine net;
        net.debit = settle->accountCode;
        net.credit = card->accountCode;
        net.amount = amount - fee;
        net.note = QStringLiteral("Постъпление от плащания с карти");
        lines.append(net);
        if (fee.cents > 0) {
            EntryLine charge;
            charge.debit = card->feeAccount;
            charge.credit = card->accountCode;
            charge.amount = fee;
            charge.note = QStringLiteral("Такса за плащания с карти");
            lines.append(charge);
        }
        DocumentInput input;
        input.typeCode = QStringLiteral("БИ");
        input.date = date;
        input.partnerLabel = settle->name;
        input.basis = QStringLiteral("Отчитане на плащанията с карти · %1").arg(card->name);
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("bank");
        return documents.saveLines(input, lines, post);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
