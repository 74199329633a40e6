#include "services/vat/ImportService.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/vat/VatRegistration.h"
#include "services/vat/VatService.h"

#include <QVariant>

#include <utility>

namespace tolmo {

ImportService::ImportService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

IdResult ImportService::declare(const CustomsDeclaration &d, bool post) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("buy.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString number = d.number.simplified();
        if (number.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете номера на митническата декларация."));
        if (!d.date.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата на митническата декларация."));
        if (d.duty.cents < 0 || d.base.cents < 0 || d.vat.cents < 0 || (d.duty.cents == 0 && d.vat.cents == 0))
            return IdResult::failure(QStringLiteral("Въведете митото или данъка, начислен от митницата."));
        if (d.vat.cents != 0 && d.base.cents == 0)
            return IdResult::failure(QStringLiteral("Въведете данъчната основа при вноса: митническата стойност с "
                                                    "митата, таксите и разходите до първото местоназначение (ЗДДС, "
                                                    "чл. 55)."));
        const auto postable = [this](const QString &code) {
            return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' "
                                            "AND active = 1)"),
                             {code})
                .toBool();
        };
        // Without registration the import VAT gives no credit: it is part of
        // the cost of the goods and reported nowhere.
        const bool registered = VatRegistration(db).covers(d.date);
        const bool noCredit = d.noCredit || !registered;
        const bool costNeeded = d.duty.cents != 0 || noCredit;
        if (!postable(d.payableAccount) || (costNeeded && !postable(d.costAccount)) || d.costAccount == d.payableAccount)
            return IdResult::failure(QStringLiteral("Изберете сметка за митото (стоките или разход) и различна сметка за "
                                                    "задължението към митницата."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents d WHERE d.type_code = 'МД' AND "
                                     "d.note_reason = ? AND (d.status = 'draft' OR NOT EXISTS (SELECT 1 FROM documents "
                                     "x WHERE x.storno_of = d.id)) AND d.storno_of IS NULL)"),
                      {number})
                .toBool())
            return IdResult::failure(QStringLiteral("Митническа декларация № %1 вече е въведена.").arg(number));
        const VatService vat(db, user);
        if (registered && d.vat.cents != 0 && vat.isFiled(d.date.year(), d.date.month()))
            return IdResult::failure(
                QStringLiteral("ДДС за %1 е подаден в НАП.").arg(d.date.toString(QStringLiteral("MM.yyyy"))));

        DocumentInput input;
        input.typeCode = QStringLiteral("МД");
        input.date = d.date;
        input.partnerId = d.partnerId;
        input.partnerLabel = QStringLiteral("Митница");
        const QString goods = d.goods.simplified();
        input.basis = QStringLiteral("Внос по митническа декларация № %1%2")
                          .arg(number, goods.isEmpty() ? QString() : QStringLiteral(": ") + goods);
        const auto line = [&d](const QString &debit, Money amount, const QString &note) {
            EntryLine l;
            l.debit = debit;
            l.credit = d.payableAccount;
            l.amount = amount;
            l.note = note;
            l.partnerId = d.partnerId;
            return l;
        };
        QList<EntryLine> lines;
        if (d.duty.cents != 0)
            lines << line(d.costAccount, d.duty, QStringLiteral("Мито и такси при вноса"));
        if (d.vat.cents != 0)
            lines << (noCredit ? line(d.costAccount, d.vat, QStringLiteral("ДДС при вноса без право на данъчен кредит"))
                                 : line(QStringLiteral("4531"), d.vat, QStringLiteral("ДДС при вноса")));

        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("buy");
        const IdResult saved = documents.saveLines(input, lines, false);
        if (!saved.ok())
            return saved;
        db.exec(QStringLiteral("UPDATE documents SET note_reason = ? WHERE id = ?"), {number, saved.id});
        if (registered && d.vat.cents != 0) {
            VatEntry entry;
            entry.dealCode = d.noCredit ? QStringLiteral("БДК") : QStringLiteral("ПДК");
            entry.base = d.base;
            entry.vat = d.vat;
            entry.rate = Decimal{roundedDivide(mulDivRound(d.vat.cents, 100000000, 1), d.base.cents)};
            entry.period = vat.reportingPeriod(d.date, true);
            entry.userChosen = true;
            entry.docCode = QStringLiteral("07");
            entry.inReturn = true;
            vat.setEntries(saved.id, {entry});
        }
        if (post) {
            const IdResult posted = documents.post(saved.id);
            if (!posted.ok())
                return posted;
        }
        tx.commit();
        return IdResult::success(saved.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

} // namespace tolmo
