// A received e-invoice as a purchase draft: the supplier found or added, the
// lines with their rates, the currency rate, and the file attached.
#include "services/einvoice/EInvoiceService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/attachments/AttachmentService.h"
#include "services/common/Identifiers.h"
#include "services/common/MemberStates.h"
#include "services/common/OutsideXml.h"
#include "services/company/CompanyService.h"
#include "services/currency/CurrencyService.h"
#include "services/documents/DocumentService.h"
#include "services/documents/LineAmounts.h"
#include "services/documents/PostingRuleService.h"
#include "services/masterdata/PartnerService.h"
#include "services/sales/ReceivablesService.h"
#include "services/vat/VatRegistration.h"
#include "services/vat/VatService.h"

#include <QSqlQuery>

#include <new>
#include <optional>
#include <stdexcept>

namespace tolmo {

namespace {

const QString dateFormat = QStringLiteral("dd.MM.yyyy");
constexpr qsizetype textLimit = 200;

QString compactUpper(const QString &text)
{
    return text.simplified().remove(QLatin1Char(' ')).toUpper();
}

Decimal fromMoney(Money amount)
{
    qint64 value = 0;
    if (__builtin_mul_overflow(amount.cents, Decimal::scale / 100, &value))
        throw std::overflow_error("Amount beyond six decimals");
    return Decimal{value};
}

Decimal percent(int whole)
{
    return Decimal{whole * Decimal::scale};
}

// A VAT number's two-letter country prefix, so that a number stored without
// it still matches; nothing for a number too short or without letters.
QString withoutPrefix(const QString &vat)
{
    if (vat.size() <= 2 || !vat.at(0).isLetter() || !vat.at(1).isLetter())
        return QString();
    return vat.mid(2);
}

// The supplier among the partners, and a partner whose name the seller's
// takes when the numbers found nobody.
struct SupplierMatch {
    qint64 id = 0; // 0 = none
    QString sameName;
};

// The partner named like the seller, letter case and spacing aside (the
// register keeps "Бор ООД" and "БОР ООД" apart, a supplier is one of them);
// the exact name first, else the oldest.
std::optional<QPair<qint64, QString>> partnerNamed(const Database &db, const QString &sellerName)
{
    const QString name = sellerName.simplified();
    if (name.isEmpty())
        return std::nullopt;
    const QString folded = name.toCaseFolded();
    std::optional<QPair<qint64, QString>> found;
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, name FROM partners ORDER BY id"));
    while (q.next()) {
        const QString stored = q.value(1).toString();
        if (stored == name)
            return QPair<qint64, QString>(q.value(0).toLongLong(), stored);
        if (!found && stored.simplified().toCaseFolded() == folded)
            found = QPair<qint64, QString>(q.value(0).toLongLong(), stored);
    }
    return found;
}

// By VAT number, else by EIK. Only a file that names neither is matched by
// name: numbers that match nobody are another company, or a forged invoice
// in the name of a real supplier, and must not be filed under it.
SupplierMatch findSupplier(const Database &db, const UblParty &seller, const QString &vat, const QString &country)
{
    if (!vat.isEmpty()) {
        // A number of the file with its prefix matches one kept without it.
        // A tax number of a country outside the Union carries no prefix in
        // the file and may carry its country's letters in the partners; a
        // bare number of the Union's is no number of any partner's.
        const QString bare = withoutPrefix(vat);
        const bool thirdCountry = !states::isMemberStateForGoods(country) && country != QLatin1String("GB");
        const QString other = !bare.isEmpty() ? bare : thirdCountry ? country + vat : vat;
        const QVariant id =
            db.scalar(QStringLiteral("SELECT id FROM partners WHERE replace(upper(COALESCE(vat_number, '')), ' ', '') "
                                     "IN (?, ?) ORDER BY id LIMIT 1"),
                      {vat, other});
        if (id.isValid() && !id.isNull())
            return {id.toLongLong(), QString()};
    }
    const QString eik = seller.companyId.trimmed();
    if (!eik.isEmpty()) {
        const QVariant id = db.scalar(QStringLiteral("SELECT id FROM partners WHERE eik = ? ORDER BY id LIMIT 1"), {eik});
        if (id.isValid() && !id.isNull())
            return {id.toLongLong(), QString()};
    }
    const std::optional<QPair<qint64, QString>> named = partnerNamed(db, seller.name);
    if (!named)
        return {};
    if (vat.isEmpty() && eik.isEmpty())
        return {named->first, QString()};
    return {0, named->second};
}

// The rate of a line or allowance: 20 % self-charged on a reverse-charge
// protocol, nothing where the supplier charged its own country's VAT, else
// the file's rate of a standard-rated line.
Decimal lineRate(bool reverseCharge, bool foreignVat, const QString &category, const Decimal &rate)
{
    if (reverseCharge)
        return percent(20);
    if (foreignVat)
        return Decimal{};
    return category == QLatin1String("S") ? rate : Decimal{};
}

// The deal of a line of a reverse-charge protocol: goods from another member
// state are an intra-Community acquisition, every other supply whose tax the
// recipient owes (a service, a supply under чл. 163а) one received under
// чл. 82.
QString reverseDeal(const QString &category, bool euSeller)
{
    return category == QLatin1String("K") && euSeller ? QStringLiteral("ВОП") : QStringLiteral("ОН");
}

// The country of a VAT number's prefix, Greece's EL as GR; empty for a
// number without two letters in front.
QString vatCountry(const QString &vat)
{
    if (withoutPrefix(vat).isEmpty())
        return QString();
    const QString prefix = vat.left(2);
    return prefix == QLatin1String("EL") ? QStringLiteral("GR") : prefix;
}

// The posted purchase invoice of the supplier that a received note names,
// or the protocol by which the company charged itself the tax of that
// invoice (it keeps the supplier's number); 0 when there is none.
qint64 correctedInvoice(const Database &db, qint64 partnerId, const QString &number)
{
    if (partnerId < 1 || number.isEmpty())
        return 0;
    return db
        .scalar(QStringLiteral("SELECT id FROM documents d WHERE status = 'posted' AND partner_id = ? AND storno_of IS NULL "
                               "AND ((type_code = 'ФП' AND number = ?) OR (type_code = 'ПР' AND kind = 'vop' AND "
                               "related_doc_id IS NULL AND note_reason = ?)) AND NOT EXISTS (SELECT 1 FROM documents r "
                               "WHERE r.storno_of = d.id) ORDER BY id DESC LIMIT 1"),
                {partnerId, number, number})
        .toLongLong();
}

// A received note or a negative invoice turned into the credit note it is:
// the positive amounts of a note, so that lines and charges read as in one.
void asCreditNote(UblInvoice &invoice)
{
    for (UblLine &line : invoice.lines) {
        line.quantity = Decimal{-line.quantity.value};
        line.lineExtensionAmount = Money{} - line.lineExtensionAmount;
    }
    for (UblAllowance &allowance : invoice.allowances)
        allowance.amount = Money{} - allowance.amount;
    invoice.taxAmount = Money{} - invoice.taxAmount;
    invoice.taxInclusiveAmount = Money{} - invoice.taxInclusiveAmount;
}

} // namespace

EInvoiceImportResult EInvoiceService::import(const QByteArray &bytes, const QString &fileName, bool textsBeside) const
{
    EInvoiceImportResult result;
    auto fail = [](const QString &error) { return EInvoiceImportResult{0, error, QString()}; };
    try {
        const UblReadResult read = readUbl(bytes);
        if (!read.error.isEmpty())
            return fail(read.error);
        // A file whose own sums disagree says two amounts for one document,
        // and which one the supplier meant no import can tell.
        const QStringList disagreements = ublSumDisagreements(read.invoice);
        if (!disagreements.isEmpty())
            return fail(QStringLiteral("Сумите във файла %1 от „%2“ не си съответстват (EN 16931): %3. Файлът не е "
                                       "внесен: поискайте от доставчика поправен.")
                            .arg(read.invoice.number, read.invoice.seller.name.simplified(),
                                 disagreements.join(QStringLiteral("; "))));
        UblInvoice invoice = read.invoice;
        // A supplier's note corrects the purchase invoice it names, and so
        // does an invoice below zero: in Bulgaria a decrease is documented by
        // a credit note.
        const bool negativeInvoice = !invoice.creditNote && invoice.taxInclusiveAmount.cents < 0;
        const bool debitNote = !invoice.creditNote && !negativeInvoice && invoice.typeCode.trimmed() == QLatin1String("383");
        const bool supplierNote = invoice.creditNote || negativeInvoice || debitNote;
        if (negativeInvoice)
            asCreditNote(invoice);
        // A document of nothing moves no account and no ledger: refused with
        // that said, not with the advice given to a negative invoice.
        if (read.invoice.taxInclusiveAmount.cents == 0 && read.invoice.taxExclusiveAmount.cents == 0
            && read.invoice.taxAmount.cents == 0 && read.invoice.payableAmount.cents == 0) {
            const QString title = invoice.creditNote ? QStringLiteral("Кредитното известие")
                                  : debitNote        ? QStringLiteral("Дебитното известие")
                                                     : QStringLiteral("Фактурата");
            return fail(QStringLiteral("%1 %2 от „%3“ е на стойност 0,00 %4: няма какво да се осчетоводи.")
                            .arg(title, invoice.number, invoice.seller.name.simplified(),
                                 invoice.currency.trimmed().isEmpty() ? QStringLiteral("EUR")
                                                                      : invoice.currency.trimmed().toUpper()));
        }

        QStringList notes;
        auto note = [&notes](const QString &text) {
            if (!notes.contains(text))
                notes << text;
        };
        const UblParty &seller = invoice.seller;
        // In the form every partner's number is kept in (a Swiss
        // "CHE-123.456.788 MWST" as CHE123456788MWST), so that the next file
        // of the seller finds the supplier the first one made.
        const QString vat = ids::normalizeVat(seller.vatId);
        const QString addressCountry =
            seller.country.trimmed().isEmpty() ? QStringLiteral("BG") : seller.country.trimmed().toUpper();
        // A supplier may be registered for VAT where it has a fixed
        // establishment or a tax representative, not where its address is:
        // the VAT number says where it supplies from.
        const QString numberCountry = vatCountry(vat);
        const QString country = numberCountry.isEmpty() || !ids::isValidVatNumber(vat) ? addressCountry : numberCountry;
        // An XI number trades goods within the Union (ЗДДС, чл. 168а): the
        // category K it may invoice under is an intra-Community supply.
        const bool euSeller = country != QLatin1String("BG") && states::isMemberStateForGoods(country);

        for (const QString &other : seller.otherTaxIds)
            note(QStringLiteral("Номерът %1 на доставчика е по друга данъчна схема и не е ИН по ДДС: доставчикът е "
                                "взет без него.")
                     .arg(other));
        for (const UblLine &line : std::as_const(invoice.lines)) {
            if (line.subLines > 0)
                note(QStringLiteral("Ред %1 „%2“ има подредове (%3): взети са количеството, цената и сумата на самия "
                                    "ред.")
                         .arg(line.id, line.name.simplified().left(textLimit))
                         .arg(line.subLines));
        }

        const SupplierMatch match = findSupplier(db, seller, vat, country);
        qint64 partnerId = match.id;
        qint64 invoiceId = 0;
        if (supplierNote) {
            const QString title = debitNote ? QStringLiteral("Дебитното известие") : QStringLiteral("Кредитното известие");
            const QString what = negativeInvoice
                ? QStringLiteral("Фактурата %1 е с отрицателна сума (%2 %3): намалението се въвежда като кредитно "
                                 "известие към фактурата, която коригира.")
                      .arg(invoice.number, read.invoice.taxInclusiveAmount.toString(),
                           invoice.currency.trimmed().isEmpty() ? QStringLiteral("EUR") : invoice.currency.trimmed())
                : QStringLiteral("%1 %2 е от доставчика „%3“.").arg(title, invoice.number, seller.name.simplified());
            const QString named = invoice.billingReference.trimmed();
            if (named.isEmpty())
                return fail(what + QStringLiteral(" Във файла не е посочена фактурата, към която е. Въведете го от "
                                                  "фактурата за покупка („Покупки › Известие от доставчика“)."));
            invoiceId = correctedInvoice(db, partnerId, named);
            if (invoiceId == 0)
                return fail(what + QStringLiteral(" Сред осчетоводените фактури за покупка от „%1“ няма фактура %2. "
                                                  "Осчетоводете фактурата и внесете файла отново.")
                                       .arg(seller.name.simplified(), named));
        }

        Transaction tx(db);
        if (partnerId == 0) {
            PartnerInput partner;
            partner.name = seller.name;
            if (!match.sameName.isEmpty()) {
                // The register keeps names apart: the new partner carries its
                // number in its name until the user sorts the two out.
                const QString number = vat.isEmpty() ? seller.companyId.trimmed() : vat;
                partner.name = QStringLiteral("%1 (%2)").arg(seller.name.simplified(), number);
                note(QStringLiteral("Внимание: съществува контрагент „%1“ с други номера.").arg(match.sameName));
            }
            partner.role = euSeller ? QStringLiteral("Доставчик от ЕС") : QStringLiteral("Доставчик");
            partner.eik = country == QLatin1String("BG") ? seller.companyId : QString();
            partner.vatNumber = vat;
            partner.city = seller.city;
            partner.country = country;
            partner.iban = invoice.payeeIban;
            partner.active = true;
            partner.email = seller.email;
            partner.address = seller.street;
            if (country != addressCountry)
                note(QStringLiteral("ИН по ДДС %1 е от %2, а адресът на доставчика е в %3: контрагентът е записан с "
                                    "държава %2.")
                         .arg(vat, country, addressCountry));
            // Only what the partners' rules refuse is left out, each named:
            // a mistyped IBAN costs the supplier's account, never its EIK.
            if (!partner.iban.trimmed().isEmpty() && !iban::isValid(partner.iban)) {
                note(QStringLiteral("IBAN %1 от файла е невалиден и не е записан при контрагента.")
                         .arg(partner.iban.trimmed().left(64)));
                partner.iban.clear();
            }
            if (!partner.email.trimmed().isEmpty() && !PartnerService::emailValid(partner.email)) {
                note(QStringLiteral("Имейлът „%1“ от файла е невалиден и не е записан при контрагента.")
                         .arg(partner.email.trimmed().left(100)));
                partner.email.clear();
            }
            if (!partner.eik.trimmed().isEmpty() && !ids::eikError(partner.eik).isEmpty()
                && !ids::isValidEgn(partner.eik)) {
                note(QStringLiteral("ЕИК %1 от файла е невалиден и не е записан при контрагента.")
                         .arg(partner.eik.trimmed().left(64)));
                partner.eik.clear();
            }
            const PartnerService partners(db, user);
            const IdResult added = partners.save(partner);
            if (!added.ok())
                return fail(QStringLiteral("Доставчикът „%1“ не е в контрагентите и не може да бъде добавен: %2 "
                                           "Добавете го и внесете файла отново.")
                                .arg(seller.name, added.error));
            partnerId = added.id;
            note(QStringLiteral("Добавен е нов контрагент „%1“: проверете данните му.").arg(partner.name));
        }

        const QString ours = compactUpper(CompanyService(db).info().vatNumber);
        const QString buyer = compactUpper(invoice.buyer.vatId);
        if (!ours.isEmpty() && !buyer.isEmpty() && ours != buyer && ours.mid(2) != buyer && buyer.mid(2) != ours)
            note(QStringLiteral("Получателят във файла е %1 (%2), а не тази фирма.")
                     .arg(invoice.buyer.name, invoice.buyer.vatId));

        bool anyVat = false;
        bool reverseCategory = false;
        for (const UblTaxSubtotal &row : invoice.taxSubtotals) {
            if (row.taxAmount.cents != 0)
                anyVat = true;
            if (row.vatCategory == QLatin1String("K") || row.vatCategory == QLatin1String("AE"))
                reverseCategory = true;
        }
        // A company not yet registered for VAT charges no tax on what it
        // receives: the invoice is a purchase without a protocol, and any VAT
        // the supplier charged is part of the cost.
        const QString unregistered = VatRegistration(db).documentNote(invoice.issueDate, QStringLiteral("buy"));
        if (!unregistered.isEmpty())
            note(unregistered);
        // The recipient owes the tax of a supply from another member state, of
        // a service from outside the EU (чл. 82 ал. 2) and of a Bulgarian
        // supplier's supply under чл. 163а alike: each is a protocol.
        const bool reverseCharge = unregistered.isEmpty() && !anyVat && reverseCategory;
        const bool foreignVat = anyVat && country != QLatin1String("BG");
        // Another country's VAT says the supply took place there (a hotel
        // abroad, goods dispatched from outside the country): outside the
        // act, in neither ledger. The user changes the deal where it was not.
        const QString lineDeal = foreignVat && unregistered.isEmpty() ? QStringLiteral("ИЗВ") : QString();
        const auto dealOf = [&](const QString &category) {
            return reverseCharge ? reverseDeal(category, euSeller) : lineDeal;
        };

        DocumentInput input;
        input.typeCode = reverseCharge ? QStringLiteral("ПР") : QStringLiteral("ФП");
        input.date = invoice.issueDate;
        input.number = invoice.number;
        // A protocol takes a number of the company's own; it keeps the
        // supplier's, which the supplier's notes name.
        if (reverseCharge)
            input.extras.noteReason = invoice.number;
        input.partnerId = partnerId;
        const QString basis = invoice.note.simplified().left(textLimit);
        input.basis = !basis.isEmpty() ? basis
                      : supplierNote ? QStringLiteral("Електронно известие %1").arg(invoice.number)
                                     : QStringLiteral("Електронна фактура %1").arg(invoice.number);
        input.dueDate = invoice.dueDate.isValid() ? invoice.dueDate
                                                  : ReceivablesService(db, user).dueDate(partnerId, invoice.issueDate);
        const QDate event = invoice.taxPointDate.isValid() ? invoice.taxPointDate : invoice.deliveryDate;
        if (event.isValid() && event != invoice.issueDate)
            input.extras.taxEventDate = event;

        const QString currency = invoice.currency.trimmed().toUpper();
        const bool euro = currency.isEmpty() || currency == QLatin1String("EUR");
        if (supplierNote) {
            // The note takes the currency and rate of the invoice it corrects.
            const std::optional<Document> corrected = DocumentRepository(db).load(invoiceId);
            const QString own = corrected ? corrected->extras.currency : QString();
            const bool ownEuro = own.isEmpty() || own == QLatin1String("EUR");
            if (ownEuro != euro || (!euro && own != currency))
                return fail(QStringLiteral("Известието е в %1, а фактурата %2 е в %3.")
                                .arg(euro ? QStringLiteral("EUR") : currency, invoice.billingReference.trimmed(),
                                     ownEuro ? QStringLiteral("EUR") : own));
        } else if (!euro) {
            // The base is converted at the rate of the day the tax became
            // chargeable, the tax event, not of the day the invoice was written.
            const QDate rateDay = event.isValid() ? event : invoice.issueDate;
            const std::optional<FxRate> rate = CurrencyService(db, user).rate(currency, rateDay);
            if (!rate)
                return fail(QStringLiteral("Фактурата е в %1, а няма курс към %2. Изтеглете курсовете или въведете "
                                           "курса и внесете файла отново.")
                                .arg(currency, rateDay.toString(dateFormat)));
            input.extras.currency = currency;
            input.extras.fxRate = rate->rate;
            // The credit is the tax the invoice states in euro.
            if (!reverseCharge && unregistered.isEmpty() && !foreignVat
                && invoice.taxCurrency.trimmed().toUpper() == QLatin1String("EUR")
                && invoice.taxAmountInTaxCurrency.cents > 0)
                input.extras.statedVat = invoice.taxAmountInTaxCurrency;
            note(QStringLiteral("Курс %1 %2 за 1 EUR от %3: сменете го в черновата, ако е друг.")
                     .arg(rate->rate.toString(), currency, rate->date.toString(dateFormat)));
        }
        const QString shownCurrency = euro ? QStringLiteral("EUR") : currency;

        if (const std::optional<PostingRule> rule = PostingRuleService(db, user).forPartner(partnerId);
            rule && rule->active && !rule->debit.isEmpty())
            input.posting.account = rule->debit;

        // The lines of one rate and deal as the file adds them up and as the
        // draft rounds them one by one, for lines of more than two places.
        struct LineGroup {
            Decimal rate;
            QString deal;
            qint64 exactMicros = 0;
            Money rounded;
            bool morePlaces = false;
        };
        QList<LineGroup> groups;
        for (const UblLine &line : invoice.lines) {
            DocLine out;
            const QString description = line.name.simplified().left(textLimit);
            out.description = description;
            out.unit = unitFromUblCode(line.unitCode);
            out.quantity = line.quantity;
            out.price = line.price;
            out.discount = line.discountPercent;
            out.vatRate = lineRate(reverseCharge, foreignVat, line.vatCategory, line.vatPercent);
            out.dealCode = dealOf(line.vatCategory);
            bool ok = true;
            if (lineBase(out.quantity, out.price, out.discount, &ok) != line.lineExtensionAmount || !ok) {
                out.discount = Decimal{};
                if (line.quantity.value == 0)
                    out.price = Decimal{};
                else if (line.quantity.value > 0)
                    out.price = Decimal{mulDivRound(line.lineExtensionAmount.cents, Decimal::scale * 10000, line.quantity.value)};
                else
                    out.price = Decimal{mulDivRound(-line.lineExtensionAmount.cents, Decimal::scale * 10000, -line.quantity.value)};
                ok = true;
                const bool fits = out.price.value >= 0
                                  && lineBase(out.quantity, out.price, out.discount, &ok) == line.lineExtensionAmount && ok;
                if (!fits) {
                    const bool negative = line.lineExtensionAmount.cents < 0;
                    out.quantity = percent(negative ? -1 : 1);
                    out.price = fromMoney(negative ? Money{} - line.lineExtensionAmount : line.lineExtensionAmount);
                    out.unit.clear();
                    out.description = QStringLiteral("%1 (%2 × %3)")
                                          .arg(description, line.quantity.toString(), line.price.toString())
                                          .left(textLimit);
                }
            }
            input.docLines << out;
            const bool morePlaces = line.lineExtensionExact.value % 10000 != 0
                                    && roundedDivide(line.lineExtensionExact.value, 10000) == line.lineExtensionAmount.cents;
            auto group = std::find_if(groups.begin(), groups.end(), [&](const LineGroup &g) {
                return g.rate == out.vatRate && g.deal == out.dealCode;
            });
            if (group == groups.end())
                group = groups.insert(groups.end(), LineGroup{out.vatRate, out.dealCode, 0, Money{}, false});
            group->exactMicros += morePlaces ? line.lineExtensionExact.value : line.lineExtensionAmount.cents * 10000;
            group->rounded += lineBase(out.quantity, out.price, out.discount, &ok);
            group->morePlaces = group->morePlaces || morePlaces;
        }
        // Line amounts of more than two places (EN 16931 BR-DEC-23 allows
        // two) add up to the file's total only unrounded: the draft keeps the
        // file's total and puts what rounding each line leaves on a line of
        // its own, in the lines' rate and deal, as for the payable's rounding.
        for (const LineGroup &group : std::as_const(groups)) {
            const Money difference = Money{roundedDivide(group.exactMicros, 10000)} - group.rounded;
            if (!group.morePlaces || difference.cents == 0)
                continue;
            DocLine out;
            out.description = QStringLiteral("Закръгляване на редовете");
            out.quantity = percent(difference.cents < 0 ? -1 : 1);
            out.price = fromMoney(difference.cents < 0 ? Money{} - difference : difference);
            out.vatRate = group.rate;
            out.dealCode = group.deal;
            input.docLines << out;
            note(QStringLiteral("Сумите на редовете във файла са с повече от два знака след запетаята (EN 16931, "
                                "BR-DEC-23): закръглени поотделно, те дават %1 %3, а без закръгляване — %2 %3. "
                                "Разликата е на ред „Закръгляване на редовете“.")
                     .arg(group.rounded.toString(), (group.rounded + difference).toString(), shownCurrency));
        }

        for (const UblAllowance &allowance : invoice.allowances) {
            DocLine out;
            const QString reason = allowance.reason.left(textLimit);
            out.description = !reason.isEmpty() ? reason
                              : allowance.charge ? QStringLiteral("Надбавка")
                                                 : QStringLiteral("Отстъпка");
            // A charge below zero lowers the total as an allowance does.
            const bool negative = allowance.amount.cents < 0;
            out.quantity = percent(allowance.charge != negative ? 1 : -1);
            out.price = fromMoney(negative ? Money{} - allowance.amount : allowance.amount);
            out.vatRate = lineRate(reverseCharge, foreignVat, allowance.vatCategory, allowance.vatPercent);
            out.dealCode = dealOf(allowance.vatCategory);
            input.docLines << out;
        }

        // The payable's rounding is owed to the supplier but is no supply:
        // a line outside the act, in neither ledger. A protocol owes the
        // supplier its base, which the rounding does not change, and a note
        // corrects its invoice's supplies alone.
        const Money rounding = supplierNote ? Money{} : invoice.payableRoundingAmount;
        const bool roundingLine = rounding.cents != 0 && !reverseCharge;
        if (rounding.cents != 0 && reverseCharge)
            note(QStringLiteral("Закръгляването на сумата за плащане с %1 %2 не е в протокола: добавете го при "
                                "плащането.")
                     .arg(rounding.toString(), shownCurrency));

        if (foreignVat) {
            DocLine out;
            out.description = QStringLiteral("ДДС на държавата на доставчика (%1)").arg(country);
            out.quantity = percent(1);
            out.price = fromMoney(invoice.taxAmount);
            out.vatRate = Decimal{};
            out.dealCode = lineDeal;
            input.docLines << out;
            note(QStringLiteral("Във фактурата има %1 %2 ДДС на %3: записан е като част от разхода, без данъчен кредит.")
                     .arg(invoice.taxAmount.toString(), shownCurrency, country));
            if (!lineDeal.isEmpty())
                note(QStringLiteral("Видът сделка е „Покупка извън обхвата на ЗДДС“ и фактурата не влиза в дневника "
                                    "за покупките: сменете го, ако доставката е с място на изпълнение в България."));
        }

        if (roundingLine) {
            DocLine out;
            out.description = QStringLiteral("Закръгляване на сумата за плащане");
            out.quantity = percent(rounding.cents < 0 ? -1 : 1);
            out.price = fromMoney(rounding.cents < 0 ? Money{} - rounding : rounding);
            out.vatRate = Decimal{};
            out.dealCode = unregistered.isEmpty() ? QStringLiteral("ИЗВ") : QString();
            input.docLines << out;
        }

        // What the file says was paid before is owed no more: the invoice
        // keeps its whole amount and asks the payable. An advance larger
        // than the invoice leaves the supplier owing the difference back.
        const Money prepaid = invoice.prepaidAmount;
        const Money fileTotal = invoice.taxInclusiveAmount + (roundingLine ? rounding : Money{});
        const bool keepPrepaid = !supplierNote && prepaid.cents > 0;
        if (keepPrepaid) {
            if (euro) {
                input.extras.prepaid = prepaid;
            } else {
                input.extras.fxPrepaid = prepaid;
                input.extras.prepaid = eurFromCurrency(prepaid, input.extras.fxRate);
            }
        }

        DocumentService documents(db, user, PostingAccounts::standard());
        // A note is entered against its invoice and posted at once, like one
        // entered by hand, so the remainder of the invoice bounds it.
        const IdResult saved = supplierNote
            ? documents.noteLines(debitNote ? QStringLiteral("ДИП") : QStringLiteral("КИП"), invoiceId,
                                  invoice.issueDate, input.docLines, input.basis, invoice.number)
            : documents.save(input, false);
        if (!saved.ok())
            return fail(saved.error);
        const qint64 id = saved.id;

        const std::optional<Document> draft = documents.repository.load(id);
        if (!draft)
            return fail(QStringLiteral("Черновата не може да бъде прочетена."));
        const Money drafted = euro ? draft->total() : draft->fxTotal();
        const Money total = supplierNote && !debitNote ? Money{} - drafted : drafted;
        if (total != fileTotal)
            note(QStringLiteral("Сумата по файла е %1 %3, а черновата е за %2 %3: проверете редовете и ставките.")
                     .arg(fileTotal.toString(), total.toString(), shownCurrency));
        // The stated euro VAT replaces the converted one only where the
        // draft has one taxed group to carry it.
        if (input.extras.statedVat.cents != 0 && draft->vatAmount.value_or(Money{}) != input.extras.statedVat)
            note(QStringLiteral("ДДС по фактурата е %1 EUR, а в черновата е %2 EUR: проверете ставките.")
                     .arg(input.extras.statedVat.toString(), draft->vatAmount.value_or(Money{}).toString()));
        // The payable is the total less what was paid, plus the rounding
        // (EN 16931 BR-CO-16); a file whose payable says otherwise is posted
        // by its totals, and the difference is named.
        const Money filePayable =
            read.invoice.taxInclusiveAmount - read.invoice.prepaidAmount + read.invoice.payableRoundingAmount;
        if (read.invoice.payableAmount != filePayable)
            note(QStringLiteral("Сумата за плащане по файла е %1 %4, а от сумите му следват %2 %4 (разлика %3 %4): "
                                "документът е по сумите на редовете, проверете го с доставчика.")
                     .arg(read.invoice.payableAmount.toString(), filePayable.toString(),
                          (read.invoice.payableAmount - filePayable).toString(), shownCurrency));
        if (prepaid.cents != 0) {
            if (keepPrepaid && prepaid > total)
                note(QStringLiteral("По файла вече са платени %1 %2, повече от сумата на фактурата %3 %2: доставчикът "
                                    "дължи връщане на %4 %2.")
                         .arg(prepaid.toString(), shownCurrency, total.toString(), (prepaid - total).toString()));
            else if (keepPrepaid)
                note(QStringLiteral("По файла вече са платени %1 %2: на доставчика се дължат %3 %2.")
                         .arg(prepaid.toString(), shownCurrency, (total - prepaid).toString()));
            else
                note(QStringLiteral("По файла вече са платени %1 %2.").arg(prepaid.toString(), shownCurrency));
        }

        const QString attachmentName = fileName.isEmpty() ? invoice.number + QStringLiteral(".xml") : fileName;
        const AttachmentService attachments(db, user);
        const AttachmentService::TextReading reading =
            textsBeside ? AttachmentService::TextReading::Beside : AttachmentService::TextReading::Now;
        QList<QPair<QString, QString>> textsToRead;
        // The texts read now share one budget, the XML's first.
        TextBudget budget;
        const auto attach = [&](const QString &name, const QByteArray &content) {
            const IdResult added = attachments.add(name, content, QStringLiteral("document"), id, 0,
                                                   QStringLiteral("е-фактура"), reading, &budget);
            if (added.ok() && textsBeside) {
                if (const std::optional<Attachment> a = attachments.attachment(added.id))
                    textsToRead.append({a->sha256, a->fileName});
            }
            return added;
        };
        const IdResult attached = attach(attachmentName, bytes);
        if (!attached.ok())
            note(QStringLiteral("Файлът не беше прикачен към документа: %1").arg(attached.error));
        // The files the invoice carries are attached one by one as well; the
        // XML above keeps them whole in any case.
        QStringList notAttached;
        for (qsizetype i = 0; i < invoice.embeddedFiles.size(); ++i) {
            const UblEmbeddedFile &file = invoice.embeddedFiles.at(i);
            const QString named = !file.name.isEmpty() ? file.name
                                  : !file.id.isEmpty() ? file.id
                                                       : QStringLiteral("приложение-%1").arg(i + 1);
            if (i >= maxEmbeddedFiles) {
                notAttached.append(QStringLiteral("„%1“").arg(named.left(textLimit)));
                continue;
            }
            const IdResult kept = file.data.isEmpty()
                ? IdResult::failure(QStringLiteral("Съдържанието му не може да бъде прочетено."))
                : attach(named, file.data);
            if (!kept.ok())
                note(QStringLiteral("Приложението „%1“ от файла не е прикачено отделно: %2 То остава в прикачения XML.")
                         .arg(named.left(textLimit), kept.error));
        }
        if (!budget.unread.isEmpty()) {
            QStringList named;
            for (const QString &name : budget.unread)
                named.append(QStringLiteral("„%1“").arg(name.left(textLimit)));
            note(QStringLiteral("Текстът на %1 не е прочетен за търсене: файлът носи повече текст, отколкото един внос "
                                "чете. Те се намират по име и бележка.")
                     .arg(named.join(QStringLiteral(", "))));
        }
        if (!notAttached.isEmpty())
            note(QStringLiteral("Файлът носи %1 приложения; отделно са прикачени първите %2, а %3 остават в прикачения XML.")
                     .arg(invoice.embeddedFiles.size())
                     .arg(maxEmbeddedFiles)
                     .arg(notAttached.join(QStringLiteral(", "))));

        writeAudit(db, user,
                   (supplierNote ? QStringLiteral("Внесено електронно известие %1 от %2")
                                 : QStringLiteral("Внесена електронна фактура %1 от %2"))
                       .arg(invoice.number, seller.name),
                   QStringLiteral("document"), id);
        tx.commit();
        result.id = id;
        result.textsToRead = textsToRead;
        result.posted = supplierNote;
        result.note = notes.join(QLatin1Char(' '));
        return result;
    } catch (const DbError &e) {
        return fail(e.message);
    } catch (const std::bad_alloc &) {
        return fail(outsidexml::noMemoryText());
    } catch (const std::exception &) {
        // An amount beyond what cents and six decimals can hold.
        return fail(QStringLiteral("Сумите във файла са твърде големи, за да бъдат внесени."));
    }
}

} // namespace tolmo
