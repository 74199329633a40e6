// A document entered as a whole in the editor: its VAT deal, the live
// preview, and the save that may post it in the same step.
#include "services/documents/DocumentService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Money.h"
#include "services/documents/PostingRegistry.h"

#include <QVariant>

#include <stdexcept>

namespace tolmo {

namespace {

bool savedInForeignCurrency(const DocExtras &extras)
{
    return !extras.currency.isEmpty() && extras.currency != QLatin1String("EUR");
}

// A sale under OSS owes its tax to the member state of consumption, on the
// scheme's own account: it is no output VAT of the return here. The preview
// names the account the save makes.
void chargeToScheme(const Database &db, PostingResult &result, const QString &deal, const QList<VatEntry> &entries,
                    bool make)
{
    bool scheme = chargesRateOfMemberState(deal);
    for (const VatEntry &entry : entries)
        scheme = scheme || chargesRateOfMemberState(entry.dealCode);
    if (!scheme)
        return;
    const QString account = PostingRegistry::instance().vat().memberStateAccount(db, make);
    for (EntryLine &line : result.lines) {
        if (line.credit == QLatin1String("4532"))
            line.credit = account;
    }
}

QString supplierNoteHint()
{
    return QStringLiteral(" Намалението, за което доставчикът е издал кредитно известие, се въвежда към фактурата "
                          "за покупка: изберете я и „Кредитно известие от доставчика“.");
}

} // namespace

QString DocumentService::applyVatDeal(const DocumentInput &input, const QString &kindKey, PostingInput &posting,
                                      QString *dealCode) const
{
    if (dealCode)
        dealCode->clear();
    const bool sell = kindKey == QLatin1String("sell");
    const bool buy = kindKey == QLatin1String("buy");
    const bool vop = kindKey == QLatin1String("vop");
    if (!sell && !buy && !vop)
        return QString();

    const DocumentVatRules &vat = PostingRegistry::instance().vat();
    // An OSS sale charges the tax of the member state of consumption, which
    // does not depend on the registration at home.
    const QString unregistered = chargesRateOfMemberState(input.dealCode)
        ? QString()
        : vat.unregistered(database, input.date, kindKey);
    if (!unregistered.isEmpty()) {
        // No deal, so no VAT entry: a sale charges nothing and the VAT of a
        // purchase is part of its cost.
        if (vop || (sell && posting.vatRate.value != 0))
            return unregistered;
        posting.noCredit = true;
        return QString();
    }
    const DealPartner partner = dealPartnerOf(database, input.partnerId);
    QString code = input.dealCode;
    if (code.isEmpty()) {
        const bool hasVat = posting.base.percent(posting.vatRate).cents != 0;
        QString question;
        code = vat.documentDeal(kindKey, posting.vatRate.value, hasVat, partner,
                                posting.account.startsWith(QLatin1String("703")), false, &question);
        if (!question.isEmpty())
            return question;
        if (sell && (code == QLatin1String("20") || code == QLatin1String("09"))
            && cashMarkedBuyer(vat, database, input.date, partner))
            code += QStringLiteral("К");
    }

    const std::optional<LineDeal> deal = vat.deal(database, code);
    const QString side = sell ? QStringLiteral("sale") : (buy ? QStringLiteral("purchase") : QStringLiteral("both"));
    if (!deal || !deal->active || deal->side != side)
        return QStringLiteral("Изберете вид сделка по ЗДДС за този документ.");
    if (sell && !deal->vies.isEmpty() && !vat.viesBuyer(partner, deal->vies))
        return viesBuyerMissing();

    // An OSS sale takes the rate of the member state of consumption.
    if (sell && chargesRateOfMemberState(code)) {
        const QString refusal = vat.memberStateRate(database, input.extras.ossCountry, posting.vatRate);
        if (!refusal.isEmpty())
            return refusal;
    } else if (sell) {
        posting.vatRate = deal->rate.value_or(Decimal{});
    }
    posting.noCredit = deal->noCredit;
    // A protocol names what it self-charges: an intra-Community acquisition
    // of goods (sales column 13), or a supply received under чл. 82 (column
    // 14), a service among them.
    if (vop)
        posting.baseNote = deal->saleBase == 14 ? QStringLiteral("Данъчна основа по чл. 82")
                                                : QStringLiteral("Данъчна основа на ВОП");
    if (deal->partialCredit) {
        const std::optional<Decimal> coefficient = vat.partialCreditCoefficient(database, input.date.year());
        if (!coefficient)
            return QStringLiteral("За %1 г. няма коефициент за частичен данъчен кредит. Въведете го от „ДДС › Още › "
                                  "Частичен данъчен кредит“.")
                .arg(input.date.year());
        posting.coefficient = *coefficient;
    }
    if (dealCode)
        *dealCode = code;
    return QString();
}

PostingResult DocumentService::preview(const DocumentInput &input) const
{
    try {
        PostingInput posting = input.posting;
        QString kindKey;
        if (const std::optional<DocType> type = repository.docType(input.typeCode)) {
            kindKey = type->kind;
            if (const std::optional<DocKind> kind = docKindFromKey(type->kind))
                posting.kind = *kind;
        }
        const bool foreign = savedInForeignCurrency(input.extras) && input.extras.fxRate.value > 0;

        if (!input.docLines.isEmpty()) {
            const BuiltLines built = buildLines(input, posting.kind, false);
            PostingResult result = built;
            if (posting.kind == DocKind::sell)
                chargeToScheme(database, result, QString(), built.vatEntries, false);
            if (foreign)
                result.fxTotal = built.fxBase + (posting.kind == DocKind::vop ? Money{} : built.fxVat);
            return result;
        }

        const Money inCurrency = posting.base;
        if (foreign)
            posting.base = eurFromCurrency(posting.base, input.extras.fxRate);
        QString deal;
        const QString dealError = applyVatDeal(input, kindKey, posting, &deal);
        PostingResult result = engine.build(posting);
        if (posting.kind == DocKind::sell && dealError.isEmpty())
            chargeToScheme(database, result, deal, {}, false);
        if (!dealError.isEmpty() && input.partnerId >= 1) {
            result.error = dealError;
        } else if (foreign && isInvoiceKind(posting.kind)) {
            Money fxVat;
            if (posting.kind != DocKind::vop && result.vat && result.vat->cents != 0 && result.rate)
                fxVat = inCurrency.percent(*result.rate);
            result.fxTotal = inCurrency + fxVat;
        }
        return result;
    } catch (const DbError &e) {
        PostingResult result;
        result.error = e.message;
        return result;
    } catch (const std::overflow_error &) {
        PostingResult result;
        result.error = valueTooLarge();
        return result;
    }
}

IdResult DocumentService::save(const DocumentInput &input, bool post)
{
    try {
        // What decides the save (the rights, the period, the numbers, the
        // draft as stored) is read under the same lock as the write.
        Transaction tx(database);
        const std::optional<DocType> type = repository.docType(input.typeCode);
        if (!type || type->numbering == QLatin1String("original"))
            return IdResult::failure(QStringLiteral("Непознат вид документ."));
        QString refusal = deny(type->code, type->kind, "enter");
        if (refusal.isEmpty() && post)
            refusal = deny(type->code, type->kind, "post");
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<DocKind> kind = docKindFromKey(type->kind);
        if (!kind)
            return IdResult::failure(QStringLiteral("Непознат вид документ."));
        QString problem = checkDate(input.date);
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        const bool autoNumbered = type->numbering == QLatin1String("auto");
        const QString number = input.number.trimmed();
        if (!autoNumbered && number.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете номер на документа."));
        const bool invoice = isInvoiceKind(*kind);
        if (invoice && input.partnerId < 1)
            return IdResult::failure(QStringLiteral("Изберете контрагент."));

        const bool foreign = savedInForeignCurrency(input.extras);
        if (foreign) {
            const QString &currency = input.extras.currency;
            if (!invoice)
                return IdResult::failure(QStringLiteral("Валута се избира за фактури, известия и протоколи."));
            if (input.extras.fxRate.value <= 0)
                return IdResult::failure(QStringLiteral("Въведете курса на %1: колко единици са 1 EUR.").arg(currency));
            if (!database
                     .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM currencies WHERE code = ? AND active = 1)"),
                             {currency})
                     .toBool())
                return IdResult::failure(QStringLiteral("Валута %1 не е в номенклатурата на валутите.").arg(currency));
        }

        PostingInput posting = input.posting;
        posting.kind = *kind;

        PostingResult result;
        QList<DocLine> docLines;
        QList<VatEntry> vatEntries;
        Money fxBase;
        Money fxVat;
        QString deal;
        const bool withItems = !input.docLines.isEmpty();
        if (withItems) {
            if (!invoice)
                return IdResult::failure(
                    QStringLiteral("Редове със стоки и услуги имат фактурите, известията и протоколите."));
            const BuiltLines built = buildLines(input, *kind, false);
            result = built;
            docLines = built.docLines;
            vatEntries = built.vatEntries;
            fxBase = built.fxBase;
            fxVat = built.fxVat;
        } else {
            if (foreign) {
                fxBase = posting.base;
                posting.base = eurFromCurrency(posting.base, input.extras.fxRate);
            }
            problem = applyVatDeal(input, type->kind, posting, &deal);
            if (!problem.isEmpty())
                return IdResult::failure(problem);
            result = engine.build(posting);
            if (foreign && result.vat && result.vat->cents != 0 && result.rate)
                fxVat = fxBase.percent(*result.rate);
        }
        if (!result.error.isEmpty()) {
            // A purchase below zero is a supplier's credit note: it has a way
            // of its own, against the invoice it corrects.
            bool belowZero = !withItems && posting.base.cents < 0;
            for (const DocLine &line : input.docLines)
                belowZero = belowZero || line.quantity.value < 0 || line.price.value < 0;
            if (*kind == DocKind::buy && type->code == QStringLiteral("ФП") && belowZero)
                return IdResult::failure(result.error + supplierNoteHint());
            return IdResult::failure(result.error);
        }

        if (*kind == DocKind::sell)
            chargeToScheme(database, result, deal, vatEntries, true);

        if (!autoNumbered && duplicatesChecked()
            && repository.isDuplicate(type->code, input.partnerId, number, input.id))
            return IdResult::failure(QStringLiteral("Вече има фактура с този номер от същия доставчик."));

        Document document;
        if (input.id >= 1) {
            const QString refusal = storedDraft(input.id, type->code, false, document);
            if (!refusal.isEmpty())
                return IdResult::failure(refusal);
        }

        document.typeCode = type->code;
        document.kind = *kind;
        document.number = autoNumbered ? QString() : number;
        document.date = input.date;
        document.partnerId = input.partnerId;
        document.partnerName = input.partnerLabel;
        document.basis = input.basis.trimmed();
        // Saved again without one (the entry form has no due date), a draft
        // keeps the due date it came with.
        if (input.dueDate.isValid() || input.id < 1)
            document.dueDate = input.dueDate;
        if (invoice) {
            document.vatBase = result.base;
            document.vatAmount = result.vat;
            document.vatRate = result.rate;
        } else {
            document.vatBase.reset();
            document.vatAmount.reset();
            document.vatRate.reset();
        }
        document.lines = result.lines;
        document.docLines = docLines;
        document.extras = input.extras;
        if (foreign) {
            document.extras.fxBase = fxBase;
            document.extras.fxVat = fxVat;
        } else {
            document.extras.currency.clear();
            document.extras.fxRate = Decimal{};
            document.extras.fxBase = Money{};
            document.extras.fxVat = Money{};
        }
        markCurrency(document);

        if (!withItems && !deal.isEmpty() && document.vatBase) {
            VatEntry entry;
            entry.dealCode = deal;
            entry.base = *document.vatBase;
            entry.vat = document.vatAmount.value_or(Money{});
            entry.rate = document.vatRate.value_or(Decimal{});
            entry.period = input.date.toString(QStringLiteral("yyyy-MM"));
            entry.userChosen = !input.dealCode.isEmpty();
            if (posting.coefficient.value != Decimal::scale)
                entry.deductible = result.deductible;
            vatEntries = {entry};
        }

        // The areas adjust what the draft keeps: under the cash-accounting
        // regime, for one, its tax waits on accounts of its own.
        {
            const PostingContext context{database, user};
            for (const auto &participant : PostingRegistry::instance().participants()) {
                problem = participant->adjustDraft(context, *type, document, vatEntries);
                if (!problem.isEmpty())
                    return IdResult::failure(problem);
            }
        }

        problem = inactiveAccountError(document.lines);
        if (!problem.isEmpty())
            return IdResult::failure(problem);

        writeDraft(document, input);
        const qint64 id = document.id;
        repository.replaceDocLines(id, document.docLines);
        repository.saveExtras(id, document.extras);
        if (input.rangeId >= 1
            && !database
                    .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM doc_number_ranges r JOIN doc_types t ON "
                                           "COALESCE(t.series, t.code) = r.type_code WHERE r.id = ? AND t.code = ? "
                                           "AND r.active = 1)"),
                            {input.rangeId, type->code})
                    .toBool())
            return IdResult::failure(
                QStringLiteral("Избраната серия не е активна серия за документи %1.").arg(type->code));
        repository.setRange(id, input.rangeId);
        // A draft saved again without VAT (a deal or kind changed) must not
        // keep the entries of its earlier version: posting would report them.
        if (!vatEntries.isEmpty() || input.id >= 1)
            PostingRegistry::instance().vat().setEntries(database, id, vatEntries);
        SettlementService(database).replaceForDraft(id, input.settlements);
        if (post) {
            problem = fourEyesError(id);
            if (!problem.isEmpty())
                return IdResult::failure(problem + QStringLiteral(" Запишете документа като чернова."));
            postInTransaction(document, *type);
        } else {
            writeAudit(database, user, QStringLiteral("Записана чернова %1").arg(document.reference()),
                       QStringLiteral("document"), id);
        }
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(valueTooLarge());
    }
}

} // namespace tolmo
