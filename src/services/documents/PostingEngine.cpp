#include "services/documents/PostingEngine.h"

#include <utility>

namespace tolmo {

EntryLine makeEntry(const QString &debit, const QString &credit, Money amount, const QString &note)
{
    EntryLine line;
    line.debit = debit;
    line.credit = credit;
    line.amount = amount;
    line.note = note;
    return line;
}

QString vatNote(Decimal rate)
{
    return QStringLiteral("ДДС %1 %").arg(rate.toString());
}

namespace {

const QString &withoutCredit()
{
    static const QString text = QStringLiteral(" без право на данъчен кредит");
    return text;
}

} // namespace

PostingAccounts PostingAccounts::standard()
{
    return PostingAccounts{QStringLiteral("411"), QStringLiteral("401"), QStringLiteral("4531"),
                           QStringLiteral("4532")};
}

PostingEngine::PostingEngine(PostingAccounts postingAccounts)
    : accounts(std::move(postingAccounts))
{
}

PostingResult PostingEngine::build(const PostingInput &input) const
{
    PostingResult result;

    if (!isInvoiceKind(input.kind)) {
        const QString note = input.note.trimmed();
        result.lines.append(makeEntry(input.debit, input.credit, input.amount,
                                  note.isEmpty() ? QStringLiteral("Операция") : note));
        result.total = input.amount;
        if (input.amount.cents <= 0 || input.debit.isEmpty() || input.credit.isEmpty() || input.debit == input.credit)
            result.error = QStringLiteral("Въведете сума и различни сметки по дебит и кредит.");
        return result;
    }

    const Money base = input.base;
    const Money vat = base.percent(input.vatRate);
    result.base = base;
    result.vat = vat;
    result.rate = input.vatRate;
    const QString note = vatNote(input.vatRate);
    const QString baseNote = input.baseNote.isEmpty() ? QStringLiteral("Данъчна основа") : input.baseNote;

    switch (input.kind) {
    case DocKind::sell:
        result.lines.append(makeEntry(accounts.receivable, input.account, base, baseNote));
        if (vat.cents != 0)
            result.lines.append(makeEntry(accounts.receivable, accounts.outputVat, vat, note));
        result.total = base + vat;
        break;
    case DocKind::buy: {
        // The part of the VAT without a tax credit is a cost of the purchase
        // itself, so the two VAT lines always carry the whole VAT.
        const Money deductible = input.noCredit
            ? Money{}
            : Money{mulDivRound(vat.cents, input.coefficient.value, Decimal::scale)};
        result.lines.append(makeEntry(input.account, accounts.payable, base, baseNote));
        if (deductible.cents != 0)
            result.lines.append(makeEntry(accounts.inputVat, accounts.payable, deductible, note));
        if (vat != deductible)
            result.lines.append(makeEntry(input.account, accounts.payable, vat - deductible, note + withoutCredit()));
        result.deductible = deductible;
        result.total = base + vat;
        break;
    }
    default: // vop: the VAT is charged by the buyer itself and not owed to the supplier
        result.lines.append(makeEntry(input.account, accounts.payable, base,
                                      input.baseNote.isEmpty() ? QStringLiteral("Данъчна основа на ВОП") : input.baseNote));
        if (vat.cents != 0) {
            result.lines.append(makeEntry(input.noCredit ? input.account : accounts.inputVat, accounts.outputVat, vat,
                                      QStringLiteral("Самоначислен ") + note
                                          + (input.noCredit ? withoutCredit() : QString())));
        }
        result.total = base;
        break;
    }

    if (base.cents <= 0)
        result.error = QStringLiteral("Въведете данъчна основа, по-голяма от нула.");
    else if (input.account.isEmpty())
        result.error = QStringLiteral("Изберете сметка.");
    return result;
}

QList<EntryLine> stornoLines(const QList<EntryLine> &lines)
{
    QList<EntryLine> out;
    out.reserve(lines.size());
    for (const EntryLine &source : lines) {
        EntryLine line = source;
        line.amount = -source.amount;
        line.quantity = Decimal{-source.quantity.value};
        line.fxAmount = -source.fxAmount;
        line.note = QStringLiteral("Сторно: ") + source.note;
        out.append(line);
    }
    return out;
}

QList<EntryLine> reverseLines(const QList<EntryLine> &lines)
{
    QList<EntryLine> out;
    out.reserve(lines.size());
    for (const EntryLine &source : lines) {
        EntryLine line = source;
        std::swap(line.debit, line.credit);
        line.note = QStringLiteral("Обратна статия: ") + source.note;
        out.append(line);
    }
    return out;
}

} // namespace tolmo
