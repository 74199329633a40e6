// The annual adjustment of the partial tax credit: a protocol of 31
// December with its VAT entry in column 14 of the purchase ledger.
#include "services/vat/PartialCreditService.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/vat/VatService.h"

#include <QVariant>

namespace tolmo {

IdResult PartialCreditService::adjust(int year, Decimal k, const QString &account, bool post) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("vat.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (k.value < 0 || k.value > Decimal::scale || k.value % 10000 != 0)
            return IdResult::failure(QStringLiteral("Коефициентът за годината е от 0 до 1 с два знака след запетаята."));
        const AnnualAdjustment figures = annual(year);
        if (figures.documentId >= 1)
            return IdResult::failure(QStringLiteral("Годишната корекция за %1 г. вече е направена. Сторнирайте или "
                                                    "изтрийте я, за да я направите наново.")
                                         .arg(year));
        if (figures.vat.cents == 0)
            return IdResult::failure(
                QStringLiteral("През %1 г. няма покупки с право на частичен данъчен кредит.").arg(year));
        if (!figures.coefficient)
            return IdResult::failure(QStringLiteral("За %1 г. няма въведен коефициент.").arg(year));
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' AND "
                                      "active = 1)"),
                       {account})
                 .toBool())
            return IdResult::failure(QStringLiteral("Изберете сметката, която поема разликата (разходната, по която е "
                                                    "отишъл данъкът без право на кредит)."));
        const VatService vat(db, user);
        if (vat.isFiled(year, 12))
            return IdResult::failure(QStringLiteral("ДДС за 12.%1 е подаден в НАП. Корекцията се посочва в последния "
                                                    "данъчен период на годината.")
                                         .arg(year));
        const Money final{mulDivRound(figures.vat.cents, k.value, Decimal::scale)};
        const Money declared = final - figures.credit;
        const Money booked = final - figures.deducted;

        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = QDate(year, 12, 31);
        input.partnerLabel = QStringLiteral("Вътрешен документ");
        input.basis = QStringLiteral("Протокол за годишна корекция на частичния данъчен кредит за %1 г.: коефициент "
                                     "%2 вместо %3")
                          .arg(QString::number(year), k.toString(), figures.coefficient->toString());
        const auto line = [](const QString &debit, const QString &credit, Money amount, const QString &note) {
            EntryLine l;
            l.debit = debit;
            l.credit = credit;
            l.amount = amount;
            l.note = note;
            return l;
        };
        const QString vatAccount = QStringLiteral("4531");
        QList<EntryLine> lines;
        if (booked.cents > 0) {
            lines << line(vatAccount, account, booked, QStringLiteral("Годишна корекция: увеличение на данъчния кредит"));
        } else if (booked.cents < 0) {
            lines << line(account, vatAccount, -booked, QStringLiteral("Годишна корекция: намаление на данъчния кредит"));
        } else if (declared.cents == 0) {
            return IdResult::failure(QStringLiteral("Коефициентът за годината е същият и няма разлика за корекция."));
        } else {
            // Nothing to move in the ledger, but the return reports the
            // difference: two lines that cancel out carry the protocol.
            lines << line(vatAccount, account, Money{1}, QStringLiteral("Годишна корекция"))
                  << line(account, vatAccount, Money{1}, QStringLiteral("Годишна корекция"));
        }

        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("vat");
        const IdResult saved = documents.saveLines(input, lines, false);
        if (!saved.ok())
            return saved;
        VatEntry entry;
        entry.dealCode = QStringLiteral("ГКР");
        entry.vat = declared;
        entry.period = VatService::periodKey(year, 12);
        entry.userChosen = true;
        entry.docCode = QStringLiteral("09");
        entry.inReturn = true;
        vat.setEntries(saved.id, {entry});
        if (post) {
            const IdResult posted = documents.post(saved.id);
            if (!posted.ok())
                return posted;
        }
        if (!coefficient(year + 1))
            db.exec(QStringLiteral("INSERT INTO vat_coefficients (year, coefficient_micros, note, set_by) VALUES (?, ?, "
                                   "?, ?)"),
                    {year + 1, k.value, QStringLiteral("по оборотите за %1 г.").arg(year), user});
        tx.commit();
        return IdResult::success(saved.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
