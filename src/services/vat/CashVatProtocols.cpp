// The protocols of cash-accounting VAT: each payment of an invoice under the
// regime moves its share of the tax out of the waiting account and into the
// return of the payment's month.
#include "services/vat/CashVatService.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/vat/VatService.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

// The share of an amount that a running total of payments has reached.
Money shareOf(Money amount, Money paid, Money gross)
{
    // Nothing paid moves nothing, whatever the sign: an unpaid credit note
    // keeps its reduction waiting, and at the regime's end it is charged.
    if (paid.cents == 0)
        return Money{};
    if (gross.cents >= 1 && paid < gross)
        return Money{mulDivRound(amount.cents, paid.cents, gross.cents)};
    return amount;
}

QString dayText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

IdResult CashVatService::issueProtocols(int year, int month, QStringList *skipped) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("vat.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QDate first(year, month, 1);
        if (!first.isValid())
            return IdResult::failure(QStringLiteral("Невалиден месец."));
        const QDate end = first.addMonths(1).addDays(-1);
        const CashVatRegime r = regime();
        const VatService vat(db, user);

        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("vat");
        QStringList passedOver;
        qint64 issued = 0;
        // Writes and posts one protocol of the invoice moving `tax` from the
        // waiting account; the payment is null for the regime's end.
        const auto issueProtocol = [&](const CashVatItem &invoice, qint64 partner, const QDate &date,
                                       const QString &basis, EntryLine line, const QList<VatEntry> &shares,
                                       Money base, Money tax, const QVariant &paymentId) {
            DocumentInput input;
            input.typeCode = QStringLiteral("ПК");
            input.date = date;
            input.partnerId = partner;
            input.basis = basis;
            line.amount = tax;
            if (tax.cents < 0) {
                std::swap(line.debit, line.credit);
                line.amount = -tax;
            }
            line.partnerId = partner;
            const IdResult saved = documents.saveLines(input, {line}, false);
            if (!saved.ok())
                return saved;
            db.exec(QStringLiteral("UPDATE documents SET related_doc_id = ? WHERE id = ?"),
                    {invoice.documentId, saved.id});
            vat.setEntries(saved.id, shares);
            db.exec(QStringLiteral("INSERT INTO cash_vat_protocols (document_id, invoice_doc_id, payment_doc_id, "
                                   "base_cents, vat_cents) VALUES (?, ?, ?, ?, ?)"),
                    {saved.id, invoice.documentId, paymentId, base.cents, tax.cents});
            const IdResult posted = documents.post(saved.id);
            if (posted.ok())
                ++issued;
            return posted;
        };
        for (const CashVatItem &invoice : items(true)) {
            const QList<VatEntry> entries = vat.entries(invoice.documentId);
            if (entries.isEmpty())
                continue;
            const qint64 partner =
                db.scalar(QStringLiteral("SELECT COALESCE(partner_id, 0) FROM documents WHERE id = ?"),
                          {invoice.documentId})
                    .toLongLong();
            // The supplier's protocol reports the tax that became chargeable,
            // the buyer's the tax credit (чл. 151в, ал. 3 and чл. 151г, ал. 8),
            // whether the buyer applies the regime itself or not.
            const QString docCode = invoice.sale ? QStringLiteral("91") : QStringLiteral("92");
            // The deals of the ordinary regime that the protocol reports.
            QList<QString> deals;
            for (const VatEntry &e : entries)
                deals << db.scalar(QStringLiteral("SELECT CASE code WHEN '20К' THEN '20' WHEN '09К' THEN '09' WHEN "
                                                  "'ПДКК' THEN 'ПДК' ELSE code END FROM vat_deals WHERE code = ?"),
                                   {e.dealCode})
                             .toString();
            const Money gross = invoice.base + invoice.vat;
            // The protocol's entry of the invoice's i-th deal, in the month of the day.
            const auto dealShare = [&](qsizetype i, Money base, Money tax, const QDate &day) {
                VatEntry share;
                share.dealCode = deals.at(i).isEmpty() ? entries.at(i).dealCode : deals.at(i);
                share.base = base;
                share.vat = tax;
                share.rate = entries.at(i).rate;
                share.period = VatService::periodKey(day.year(), day.month());
                share.userChosen = true;
                share.docCode = docCode;
                share.inReturn = true;
                return share;
            };
            // A sale whose tax became chargeable when the regime ended: the
            // payments that come after are ordinary payments.
            const bool endsWithRegime = CashVatService::chargedAtExit(invoice, r);
            Money before;
            for (const CashVatPayment &payment : payments(invoice.documentId)) {
                if (endsWithRegime && payment.date > r.until)
                    break;
                const Money after = before + payment.amount;
                // Each deal of the invoice moves its own share: rounding the
                // running shares and taking differences makes the shares of
                // all payments add up to the deal's base and tax exactly.
                QList<VatEntry> shares;
                Money baseShare;
                Money taxShare;
                for (qsizetype i = 0; i < entries.size(); ++i) {
                    const VatEntry &e = entries.at(i);
                    const VatEntry share =
                        dealShare(i, shareOf(e.base, after, gross) - shareOf(e.base, before, gross),
                                  shareOf(e.vat, after, gross) - shareOf(e.vat, before, gross), payment.date);
                    baseShare += share.base;
                    taxShare += share.vat;
                    if (share.base.cents != 0 || share.vat.cents != 0)
                        shares << share;
                }
                before = after;
                if (payment.hasProtocol || payment.date > end || taxShare.cents == 0)
                    continue;
                if (vat.isFiled(payment.date.year(), payment.date.month())) {
                    // A filed return is never changed: the share waits for a
                    // correction and the other payments go ahead.
                    passedOver << QStringLiteral("%1 по %2").arg(dayText(payment.date), invoice.reference);
                    continue;
                }
                const QString basis =
                    (invoice.sale ? QStringLiteral("Протокол по чл. 151в, ал. 3 ЗДДС към %1 от %2: плащане %3 с %4, "
                                                   "изискуем данък %5")
                                  : QStringLiteral("Протокол за данъчен кредит по чл. 151г ЗДДС към %1 от %2: плащане "
                                                   "%3 с %4, данък %5"))
                        .arg(invoice.reference, dayText(invoice.date), payment.amount.toString(),
                             payment.reference.simplified(), taxShare.toString());
                EntryLine line;
                line.debit = invoice.sale ? r.deferredOutput : QStringLiteral("4531");
                line.credit = invoice.sale ? QStringLiteral("4532") : r.deferredInput;
                line.note = invoice.sale ? QStringLiteral("Изискуем ДДС при плащане")
                                         : QStringLiteral("Данъчен кредит при плащане");
                const IdResult posted = issueProtocol(invoice, partner, payment.date, basis, line, shares, baseShare,
                                                      taxShare, payment.documentId);
                if (!posted.ok())
                    return posted;
            }
            if (!endsWithRegime || r.until > end || hasExitProtocol(invoice.documentId))
                continue;
            // The regime ends with tax still waiting on what is unpaid: it
            // becomes chargeable on the regime's last day, by a protocol for
            // the unpaid rest of each deal.
            QList<VatEntry> rest;
            Money restBase;
            Money restTax;
            for (qsizetype i = 0; i < entries.size(); ++i) {
                const VatEntry &e = entries.at(i);
                const VatEntry share = dealShare(i, e.base - shareOf(e.base, before, gross),
                                                 e.vat - shareOf(e.vat, before, gross), r.until);
                restBase += share.base;
                restTax += share.vat;
                if (share.base.cents != 0 || share.vat.cents != 0)
                    rest << share;
            }
            if (restTax.cents == 0)
                continue;
            if (vat.isFiled(r.until.year(), r.until.month())) {
                passedOver << QStringLiteral("%1 по %2").arg(dayText(r.until), invoice.reference);
                continue;
            }
            EntryLine line;
            line.debit = r.deferredOutput;
            line.credit = QStringLiteral("4532");
            line.note = QStringLiteral("Изискуем ДДС при прекратяване на касовата отчетност");
            const IdResult posted = issueProtocol(
                invoice, partner, r.until,
                QStringLiteral("Протокол към %1 от %2: касовата отчетност се прекратява на %3, неплатено %4, "
                               "изискуем данък %5")
                    .arg(invoice.reference, dayText(invoice.date), dayText(r.until), (gross - before).toString(),
                         restTax.toString()),
                line, rest, restBase, restTax, QVariant());
            if (!posted.ok())
                return posted;
        }
        if (skipped)
            *skipped = passedOver;
        if (issued == 0) {
            QString text = QStringLiteral("Няма плащания по фактури с касова отчетност без протокол до %1.").arg(dayText(end));
            if (!passedOver.isEmpty())
                text += QStringLiteral(" В подадени данъчни периоди са плащанията от %1; за тях се подава "
                                       "коригираща декларация.")
                            .arg(passedOver.join(QStringLiteral(", ")));
            return IdResult::failure(text);
        }
        tx.commit();
        return IdResult::success(issued);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
