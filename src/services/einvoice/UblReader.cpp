/*
 * Reads a received UBL invoice or credit note into a UblInvoice in a single pass over the XML.
 * read() drives the pass: start() pushes an element and resets what it collects, text() puts a
 * value where the open elements say it belongs, and end() pops the element and files the finished
 * line, allowance, subtotal or attachment. These steps share the stack of local names and a set of
 * half-built items, so their order matters. Values that depend on something later in the file,
 * such as VAT totals and party tax numbers, are parked and placed once that is known. Unreadable
 * numbers become zero, while a wrong root, excessive nesting or a bad charge indicator stops the
 * reading.
 */
#include "services/einvoice/UblInvoice.h"

#include "services/common/OutsideXml.h"

#include <QPair>
#include <QStringList>
#include <QXmlStreamReader>

#include <new>
#include <optional>

namespace tolmo {

namespace {

// A number of the file in millionths. EN 16931 bounds the places of neither
// a quantity (BT-129) nor a price (BT-146), and programs write eight: places
// past the sixth are rounded half away from zero, never read as nothing.
std::optional<Decimal> exactOf(const QString &text)
{
    // "1.23456789" is cut to "1.234567" with "89" left over; the first dropped digit, 8, rounds it
    // up to 1.234568.
    const QString t = text.trimmed();
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    constexpr qsizetype kept = 6;
    // Numbers without a point or with up to six places need no rounding and go straight to the
    // parser. Past this test `rest` holds at least one character, so at(0) below is in range.
    if (dot < 0 || t.size() - dot - 1 <= kept)
        return Decimal::parse(t);
    const QStringView rest = QStringView(t).mid(dot + 1 + kept);
    // The dropped tail must be digits too: "1.2345678e3" is rejected instead of being read as
    // 1.234568 with its exponent lost.
    for (const QChar c : rest) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    std::optional<Decimal> d = Decimal::parse(t.left(dot + 1 + kept));
    // The sign comes from the text, not from the parsed value: "-0.0000005" is cut to zero, which
    // has lost its minus, and must still round to -0.000001.
    if (d && rest.at(0) >= QLatin1Char('5'))
        d->value += t.startsWith(QLatin1Char('-')) ? -1 : 1;
    return d;
}

// Makes text that is no number zero, so one unreadable figure does not stop the import of the
// whole file.
Decimal decimalOf(const QString &text)
{
    return exactOf(text).value_or(Decimal{});
}

// Goes from millionths to cents: "12.5" is 12500000, and divided by 10000 that is 1250 cents. Text
// that is no number gives zero.
Money amountOf(const QString &text)
{
    const std::optional<Decimal> d = exactOf(text);
    return d ? Money{roundedDivide(d->value, 10000)} : Money{};
}

// Looks at the first ten characters only, because an XML date may carry a zone such as "+02:00"
// after the day. Anything else gives an invalid QDate, which read() refuses for the issue date.
QDate dateOf(const QString &text)
{
    return QDate::fromString(text.trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
}

// UBL invoices nest a dozen levels at most; extensions may add a few. A file
// nested far deeper is no invoice, and every text would search that stack.
constexpr qsizetype ublNestingLimit = 64;

// One forward pass with a stack of the open elements' local names; each value
// is placed by its element, its parent and which aggregates are open.
class Reader {
public:
    // A Reader serves one file: nothing resets the collected invoice or the stack for a second
    // read().
    explicit Reader(const QByteArray &bytes)
        : xml(bytes)
    {
        outsidexml::guard(xml);
    }

    UblReadResult read();

private:
    bool isOpen(QLatin1String name) const { return stack.contains(name); }
    // Counts on the current element being on top of the stack, as it is in start() after the push
    // and in text(). In end() the element is already popped, so parent() would name the
    // grandparent there.
    QString parent() const { return stack.size() >= 2 ? stack.at(stack.size() - 2) : QString(); }
    bool inLine() const { return isOpen(QLatin1String("InvoiceLine")) || isOpen(QLatin1String("CreditNoteLine")); }
    // A line's sub-lines repeat the line's own elements (quantity, price,
    // amount, item) for the parts it is made of; read as the line's, the
    // last part would replace the line.
    bool inSubLine() const
    {
        return isOpen(QLatin1String("SubInvoiceLine")) || isOpen(QLatin1String("SubCreditNoteLine"));
    }
    static bool isSubLine(const QString &name)
    {
        return name == QLatin1String("SubInvoiceLine") || name == QLatin1String("SubCreditNoteLine");
    }

    bool start();
    void text(const QString &value);
    void end();
    void partyText(UblParty &p, const QString &name, const QString &value);
    void placeTaxTotals();
    void placeTaxScheme();
    // The value of a ChargeIndicator; a value that is no boolean sets `error`.
    bool chargeIndicator(const QString &value);

    QXmlStreamReader xml;
    UblInvoice inv;
    QStringList stack;
    bool rootSeen = false;
    QString error;

    UblLine line;
    Money lineAllowances;
    Money lineCharges;
    int allowanceCount = 0;
    Decimal multiplier;
    Decimal baseQuantity{Decimal::scale};
    bool lineCharge = false;
    Money lineChargeAmount;

    UblAllowance allowance;
    UblTaxSubtotal subtotal;
    UblEmbeddedFile embedded;
    QByteArray embeddedText; // the base64 of the open embedded file
    QString referenceId;
    // The open PartyTaxScheme's number and scheme: the number is a VAT
    // number only under the scheme "VAT", which comes after it.
    QString schemeCompanyId;
    QString schemeId;
    // The document's TaxTotal amounts with their currencies, placed once the
    // document's and the tax currency are both known.
    QList<QPair<QString, Money>> taxTotals;
    // The currency the document's totals are given in, for a file that
    // leaves out its currency code: the totals are in the document's own.
    QString totalsCurrency;
    bool currencyGiven = false;
};

// Whatever the outcome, the invoice read so far is returned with the error, and an empty error
// means success.
UblReadResult Reader::read()
{
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (!start())
                return {inv, error};
        } else if (token == QXmlStreamReader::Characters && !stack.isEmpty()) {
            if (!xml.isWhitespace()) {
                text(xml.text().toString().trimmed());
                // text() returns nothing; a bad ChargeIndicator is noticed through `error` and
                // ends the reading here.
                if (!error.isEmpty())
                    return {inv, error};
            }
        } else if (token == QXmlStreamReader::EndElement) {
            end();
        }
    }
    // A parser error also ends the loop, so it is tested before the required fields. Otherwise a
    // truncated file would be reported as one lacking a number or lines.
    if (xml.hasError())
        return {inv, QStringLiteral("XML файлът не може да бъде прочетен: %1 (ред %2).")
                         .arg(xml.errorString())
                         .arg(xml.lineNumber())};
    if (!rootSeen || inv.number.isEmpty() || !inv.issueDate.isValid() || inv.lines.isEmpty())
        return {inv, QStringLiteral("Във файла липсва номер, дата или редове на фактурата.")};
    // The currency must be settled before placeTaxTotals(), which sorts the VAT amounts by
    // comparing with it.
    if (!currencyGiven && !totalsCurrency.isEmpty())
        inv.currency = totalsCurrency;
    placeTaxTotals();
    return {inv, QString()};
}

bool Reader::start()
{
    const QString name = xml.name().toString();
    // An empty stack means this is the root, and its local name alone decides the kind of
    // document. A credit note gets type 381 in advance, which a type code in the file may replace.
    if (stack.isEmpty()) {
        if (name == QLatin1String("CreditNote")) {
            inv.creditNote = true;
            inv.typeCode = QStringLiteral("381");
        } else if (name != QLatin1String("Invoice")) {
            error = QStringLiteral("Файлът не е UBL фактура или кредитно известие (коренът е „%1“).").arg(name);
            return false;
        }
        rootSeen = true;
    }
    // Tested before the push, so 64 open elements are accepted and the next one inside them is
    // refused.
    if (stack.size() >= ublNestingLimit) {
        error = QStringLiteral("Файлът не е UBL фактура: елементите са вложени на повече от %1 нива.")
                    .arg(ublNestingLimit);
        return false;
    }
    // The extensions carry what parties agree beyond the invoice's model
    // (signatures, national fields), in elements of any name: an
    // AllowanceCharge there is none of the invoice's.
    if (name == QLatin1String("UBLExtensions")) {
        // Skipping consumes the closing tag as well. read() never sees an end for this element, so
        // it must not be pushed onto the stack.
        xml.skipCurrentElement();
        return true;
    }
    // Worked out before the push, since afterwards inSubLine() is true for the sub-line itself.
    // Only the outermost sub-line counts, not those nested within it.
    const bool subLineStarts = isSubLine(name) && !inSubLine();
    stack << name;
    if (subLineStarts)
        ++line.subLines;
    // Leaves before the resets below, so nothing inside a sub-line can wipe what was collected for
    // the line around it.
    if (inSubLine())
        return true;
    // Cleared at each scheme, so a number without its own scheme cannot inherit that of the scheme
    // before it.
    if (name == QLatin1String("PartyTaxScheme")) {
        schemeCompanyId.clear();
        schemeId.clear();
    }
    // Takes the first non-empty currencyID among the totals; read() falls back on it when the file
    // has no DocumentCurrencyCode.
    if (totalsCurrency.isEmpty() && parent() == QLatin1String("LegalMonetaryTotal"))
        totalsCurrency = xml.attributes().value(QLatin1String("currencyID")).toString().trimmed();
    if (name == QLatin1String("AdditionalDocumentReference")) {
        referenceId.clear();
    } else if (name == QLatin1String("EmbeddedDocumentBinaryObject")) {
        embedded = UblEmbeddedFile{};
        embedded.name = xml.attributes().value(QLatin1String("filename")).toString().trimmed();
        embedded.mimeCode = xml.attributes().value(QLatin1String("mimeCode")).toString().trimmed();
        embeddedText.clear();
    } else if (name == QLatin1String("AllowanceCharge")) {
        // It is not yet settled here whether this belongs to the document, a line or a price, so
        // both sets of fields are reset and end() chooses.
        allowance = UblAllowance{};
        lineCharge = false;
        lineChargeAmount = Money{};
    } else if (name == QLatin1String("InvoiceLine") || name == QLatin1String("CreditNoteLine")) {
        line = UblLine{};
        lineAllowances = lineCharges = Money{};
        allowanceCount = 0;
        multiplier = Decimal{};
        // A base quantity of one means that the price is already per unit, which holds unless the
        // file says otherwise.
        baseQuantity = Decimal{Decimal::scale};
    } else if (name == QLatin1String("TaxSubtotal")) {
        subtotal = UblTaxSubtotal{};
    } else if ((name == QLatin1String("InvoicedQuantity") || name == QLatin1String("CreditedQuantity")) && inLine()
               && !xml.attributes().isEmpty()) {
        line.unitCode = xml.attributes().value(QLatin1String("unitCode")).toString();
    } else if (name == QLatin1String("TaxAmount") && parent() == QLatin1String("TaxTotal") && stack.size() == 3) {
        // Only the document's own totals: a line may carry a TaxTotal of its
        // own, which must not replace the document's VAT.
        const QString currencyId = xml.attributes().value(QLatin1String("currencyID")).toString().trimmed();
        const Money value = amountOf(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        // readElementText() has consumed the closing tag, so end() will not run for this element
        // and its name is popped by hand. Without this, every later parent and depth test would be
        // off by one.
        stack.removeLast();
        taxTotals.append({currencyId, value});
    } else if (name == QLatin1String("EndpointID")) {
        const QString scheme = xml.attributes().value(QLatin1String("schemeID")).toString();
        if (isOpen(QLatin1String("AccountingSupplierParty")))
            inv.seller.endpointScheme = scheme;
        else
            inv.buyer.endpointScheme = scheme;
    }
    return true;
}

// With one currency there is one VAT amount, the document's, whatever the
// file repeats as its tax currency; only a TaxTotal in another currency
// than the document's is the VAT in the tax currency.
void Reader::placeTaxTotals()
{
    const QString document = inv.currency.trimmed().toUpper();
    const QString tax = inv.taxCurrency.trimmed().toUpper();
    // For an invoice in USD with EUR as tax currency, the EUR amount goes to
    // taxAmountInTaxCurrency and the USD one to taxAmount. With EUR for both, each amount goes to
    // taxAmount and the last one holds.
    const bool separate = !tax.isEmpty() && tax != document;
    for (const auto &[currencyId, value] : std::as_const(taxTotals)) {
        // An amount without a currencyID does not match the tax currency and so counts as the
        // document's.
        if (separate && currencyId.toUpper() == tax)
            inv.taxAmountInTaxCurrency = value;
        else
            inv.taxAmount = value;
    }
}

// Only the number under the scheme "VAT" (or a file that names no scheme)
// is the party's VAT identifier; the first such one holds.
void Reader::placeTaxScheme()
{
    // Called after PartyTaxScheme has been popped but while the party around it is still open. A
    // scheme under any other party finds no target and is dropped.
    UblParty *party = isOpen(QLatin1String("AccountingSupplierParty")) ? &inv.seller
                      : isOpen(QLatin1String("AccountingCustomerParty")) ? &inv.buyer
                                                                         : nullptr;
    if (!party || schemeCompanyId.isEmpty())
        return;
    const QString scheme = schemeId.trimmed().toUpper();
    if (scheme.isEmpty() || scheme == QLatin1String("VAT")) {
        // A later number never replaces an earlier one, so a party with two VAT registrations
        // keeps the first in the file.
        if (party->vatId.isEmpty())
            party->vatId = schemeCompanyId;
    } else if (party->otherTaxIds.size() < 4) {
        party->otherTaxIds << QStringLiteral("%1 (%2)").arg(schemeCompanyId.left(64), schemeId.trimmed().left(16));
    }
}

// xs:boolean: "true" or "1", "false" or "0", nothing else.
std::optional<bool> booleanOf(const QString &text)
{
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// Refuses rather than assumes a value, since taking a charge for an allowance would turn the sign
// of its amount. The false returned with the error has no effect, because read() stops right
// after.
bool Reader::chargeIndicator(const QString &value)
{
    const std::optional<bool> charge = booleanOf(value);
    if (!charge) {
        error = QStringLiteral("Стойността на ChargeIndicator във файла е „%1“, а трябва да е true или 1 за надбавка, "
                               "false или 0 за отстъпка.")
                    .arg(value.left(40));
        return false;
    }
    return *charge;
}

// Where two elements can fill one field, the legal entity wins: its CompanyID and RegistrationName
// overwrite, while the identification and trading name only fill an empty field. The result is
// thus the same in whichever order they come.
void Reader::partyText(UblParty &p, const QString &name, const QString &value)
{
    const QString up = parent();
    if (name == QLatin1String("ID") && up == QLatin1String("PartyIdentification")) {
        if (p.companyId.isEmpty())
            p.companyId = value;
    } else if (name == QLatin1String("Name") && up == QLatin1String("PartyName")) {
        if (p.name.isEmpty())
            p.name = value;
    } else if (name == QLatin1String("RegistrationName")) {
        p.name = value;
    } else if (name == QLatin1String("CompanyID") && up == QLatin1String("PartyTaxScheme")) {
        // Only parked here, because the scheme's ID that tells whether this is a VAT number
        // follows later; placeTaxScheme() decides at the closing tag.
        schemeCompanyId = value;
    } else if (name == QLatin1String("ID") && up == QLatin1String("TaxScheme") && isOpen(QLatin1String("PartyTaxScheme"))) {
        schemeId = value;
    } else if (name == QLatin1String("CompanyID") && up == QLatin1String("PartyLegalEntity")) {
        p.companyId = value;
    } else if (name == QLatin1String("EndpointID")) {
        p.endpointId = value;
    } else if (name == QLatin1String("StreetName")) {
        p.street = value;
    } else if (name == QLatin1String("CityName")) {
        p.city = value;
    } else if (name == QLatin1String("PostalZone")) {
        p.postalZone = value;
    } else if (name == QLatin1String("ElectronicMail")) {
        // The country is taken from the postal address alone, as the code may also occur elsewhere
        // within a party.
        p.email = value;
    } else if (name == QLatin1String("IdentificationCode") && isOpen(QLatin1String("PostalAddress"))) {
        p.country = value;
    }
}

// The branches go by the open aggregates and the first match returns, so their order is part of
// the logic. The same names, such as ID, Amount or Percent, occur in many places, and a line must
// claim its own before the document-level branches see them.
void Reader::text(const QString &value)
{
    const QString name = stack.last();
    const QString up = parent();
    if (isOpen(QLatin1String("AdditionalDocumentReference"))) {
        // Base64 is appended, not assigned, since the parser may hand over a long text in several
        // pieces.
        if (name == QLatin1String("EmbeddedDocumentBinaryObject"))
            embeddedText += value.toLatin1();
        else if (name == QLatin1String("ID") && up == QLatin1String("AdditionalDocumentReference"))
            referenceId = value;
        return;
    }
    if (inLine()) {
        if (inSubLine())
            return;
        // Stands before AllowanceCharge because a price can hold an AllowanceCharge of its own.
        // That discount is already in the net price, and its amount must not be taken for the
        // line's.
        if (isOpen(QLatin1String("Price"))) {
            if (name == QLatin1String("BaseQuantity"))
                baseQuantity = decimalOf(value);
            else if (name == QLatin1String("PriceAmount"))
                line.price = decimalOf(value);
        } else if (isOpen(QLatin1String("AllowanceCharge"))) {
            if (name == QLatin1String("Amount"))
                lineChargeAmount = amountOf(value);
            else if (name == QLatin1String("MultiplierFactorNumeric"))
                multiplier = decimalOf(value);
            else if (name == QLatin1String("ChargeIndicator"))
                lineCharge = chargeIndicator(value);
        } else if (isOpen(QLatin1String("ClassifiedTaxCategory"))) {
            if (name == QLatin1String("Percent"))
                line.vatPercent = decimalOf(value);
            else if (name == QLatin1String("ID") && up == QLatin1String("ClassifiedTaxCategory"))
                line.vatCategory = value;
        } else if (isOpen(QLatin1String("Item"))) {
            if (name == QLatin1String("ID") && up == QLatin1String("SellersItemIdentification"))
                line.sellersItemId = value;
            else if (name == QLatin1String("Description") && up == QLatin1String("Item"))
                line.description = value;
            else if (name == QLatin1String("Name") && up == QLatin1String("Item"))
                line.name = value;
        } else if (name == QLatin1String("InvoicedQuantity") || name == QLatin1String("CreditedQuantity")) {
            line.quantity = decimalOf(value);
        } else if (name == QLatin1String("LineExtensionAmount")) {
            // Kept twice: rounded to cents for the sums, and to six places so that an amount with
            // more than two can still be recognized.
            line.lineExtensionAmount = amountOf(value);
            line.lineExtensionExact = decimalOf(value);
        } else if (name == QLatin1String("ID")
                   && (up == QLatin1String("InvoiceLine") || up == QLatin1String("CreditNoteLine"))) {
            line.id = value;
        }
        return;
    }
    if (isOpen(QLatin1String("AccountingSupplierParty"))) {
        partyText(inv.seller, name, value);
        return;
    }
    if (isOpen(QLatin1String("AccountingCustomerParty"))) {
        partyText(inv.buyer, name, value);
        return;
    }
    if (isOpen(QLatin1String("TaxSubtotal"))) {
        // As in a line, the parent test separates the category's ID from that of the TaxScheme
        // inside it.
        if (name == QLatin1String("ID") && up == QLatin1String("TaxCategory"))
            subtotal.vatCategory = value;
        else if (name == QLatin1String("Percent"))
            subtotal.vatPercent = decimalOf(value);
        else if (name == QLatin1String("TaxableAmount"))
            subtotal.taxableAmount = amountOf(value);
        else if (name == QLatin1String("TaxAmount"))
            subtotal.taxAmount = amountOf(value);
        else if (name == QLatin1String("TaxExemptionReason"))
            subtotal.exemptionReason = value;
        return;
    }
    if (isOpen(QLatin1String("AllowanceCharge"))) {
        if (name == QLatin1String("ChargeIndicator"))
            allowance.charge = chargeIndicator(value);
        else if (name == QLatin1String("AllowanceChargeReason"))
            allowance.reason = value;
        else if (name == QLatin1String("Amount"))
            allowance.amount = amountOf(value);
        else if (name == QLatin1String("ID") && up == QLatin1String("TaxCategory"))
            allowance.vatCategory = value;
        else if (name == QLatin1String("Percent"))
            allowance.vatPercent = decimalOf(value);
        return;
    }
    if (isOpen(QLatin1String("LegalMonetaryTotal"))) {
        // Records which totals the file really states, each name once, because a total that is
        // missing and one given as 0.00 look the same in the amounts.
        if (up == QLatin1String("LegalMonetaryTotal") && !inv.totalsGiven.contains(name))
            inv.totalsGiven << name;
        if (name == QLatin1String("LineExtensionAmount"))
            inv.lineExtensionAmount = amountOf(value);
        else if (name == QLatin1String("TaxExclusiveAmount"))
            inv.taxExclusiveAmount = amountOf(value);
        else if (name == QLatin1String("TaxInclusiveAmount"))
            inv.taxInclusiveAmount = amountOf(value);
        else if (name == QLatin1String("AllowanceTotalAmount"))
            inv.allowanceTotalAmount = amountOf(value);
        else if (name == QLatin1String("ChargeTotalAmount"))
            inv.chargeTotalAmount = amountOf(value);
        else if (name == QLatin1String("PrepaidAmount"))
            inv.prepaidAmount = amountOf(value);
        else if (name == QLatin1String("PayableRoundingAmount"))
            inv.payableRoundingAmount = amountOf(value);
        else if (name == QLatin1String("PayableAmount"))
            inv.payableAmount = amountOf(value);
        return;
    }
    // Due dates here and at the top level fill the same field, and the one later in the file
    // holds. Account and bank branch both use an ID element, so the parent decides between IBAN
    // and BIC.
    if (isOpen(QLatin1String("PaymentMeans"))) {
        if (name == QLatin1String("PaymentMeansCode"))
            inv.paymentMeansCode = value;
        else if (name == QLatin1String("PaymentDueDate"))
            inv.dueDate = dateOf(value);
        else if (name == QLatin1String("PaymentID"))
            inv.paymentId = value;
        else if (name == QLatin1String("ID") && up == QLatin1String("PayeeFinancialAccount"))
            inv.payeeIban = value;
        else if (name == QLatin1String("ID") && up == QLatin1String("FinancialInstitutionBranch"))
            inv.payeeBic = value;
        return;
    }
    if (isOpen(QLatin1String("Delivery"))) {
        if (name == QLatin1String("ActualDeliveryDate"))
            inv.deliveryDate = dateOf(value);
        else if (name == QLatin1String("IdentificationCode"))
            inv.deliveryCountry = value;
        return;
    }
    if (isOpen(QLatin1String("BillingReference"))) {
        if (name == QLatin1String("ID"))
            inv.billingReference = value;
        else if (name == QLatin1String("IssueDate"))
            inv.billingReferenceDate = dateOf(value);
        return;
    }
    if (name == QLatin1String("ID") && up == QLatin1String("OrderReference")) {
        inv.orderReference = value;
        return;
    }
    if (name == QLatin1String("Note") && up == QLatin1String("PaymentTerms")) {
        inv.paymentTerms = value;
        return;
    }
    // From here on only direct children of the root count. Without this test the ID or Note of
    // some unhandled aggregate would replace the invoice's number or note.
    if (stack.size() != 2)
        return;
    if (name == QLatin1String("DocumentCurrencyCode")) {
        inv.currency = value;
        currencyGiven = true;
    } else if (name == QLatin1String("ID")) {
        inv.number = value;
    } else if (name == QLatin1String("IssueDate")) {
        inv.issueDate = dateOf(value);
    } else if (name == QLatin1String("DueDate")) {
        inv.dueDate = dateOf(value);
    } else if (name == QLatin1String("InvoiceTypeCode") || name == QLatin1String("CreditNoteTypeCode")) {
        inv.typeCode = value;
    } else if (name == QLatin1String("Note")) {
        inv.note = value;
    } else if (name == QLatin1String("TaxPointDate")) {
        inv.taxPointDate = dateOf(value);
    } else if (name == QLatin1String("TaxCurrencyCode")) {
        inv.taxCurrency = value;
    } else if (name == QLatin1String("BuyerReference")) {
        inv.buyerReference = value;
    }
}

void Reader::end()
{
    if (stack.isEmpty())
        return;
    // Pops sub-line elements, the sub-line itself included, without filing anything: an
    // AllowanceCharge in there must not add to the line's discount.
    if (inSubLine()) {
        stack.removeLast();
        return;
    }
    // The name is taken off first, so the isOpen() tests below ask about the elements around the
    // one that has just closed.
    const QString name = stack.takeLast();
    if (name == QLatin1String("PartyTaxScheme")) {
        placeTaxScheme();
        return;
    }
    if (name == QLatin1String("EmbeddedDocumentBinaryObject") && isOpen(QLatin1String("AdditionalDocumentReference"))) {
        // Relies on the reference's ID standing before its attachment; without an ID the field is
        // empty, as start() cleared it.
        embedded.id = referenceId;
        // Base64 is often wrapped in lines; the letters alone are the content.
        QByteArray letters;
        letters.reserve(embeddedText.size());
        for (const char c : std::as_const(embeddedText)) {
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                letters += c;
        }
        // Decoding aborts on any foreign character, which is why the white space was removed
        // above. On failure the data stays empty, but the file is still listed, so its name is not
        // lost.
        const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
            letters, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            embedded.data = *decoded;
        embeddedText.clear();
        inv.embeddedFiles << embedded;
        return;
    }
    if (name == QLatin1String("AllowanceCharge")) {
        if (inLine()) {
            // An allowance inside Price has already shaped the net price; adding it to the line
            // would count it twice.
            if (isOpen(QLatin1String("Price")))
                return;
            if (lineCharge) {
                lineCharges += lineChargeAmount;
            } else {
                lineAllowances += lineChargeAmount;
                // Counted so that the closing line can tell whether a single percentage explains
                // the whole discount.
                ++allowanceCount;
            }
        } else {
            inv.allowances << allowance;
        }
    } else if (name == QLatin1String("InvoiceLine") || name == QLatin1String("CreditNoteLine")) {
        // Done at the end of the line, when both price and base quantity are known. A price of
        // 250.00 for 100 units becomes 250000000 × 1000000 / 100000000 = 2500000, that is 2.50
        // each. A base of zero is ignored, and a negative one divides by its size and then turns
        // the sign.
        if (baseQuantity.value != 0 && baseQuantity.value != Decimal::scale)
            line.price = Decimal{mulDivRound(line.price.value, Decimal::scale, baseQuantity.value < 0
                                                                                   ? -baseQuantity.value
                                                                                   : baseQuantity.value)
                                 * (baseQuantity.value < 0 ? -1 : 1)};
        // Allowances of 5.00 and a charge of 2.00 give 3.00; a negative result is a net charge.
        line.allowance = lineAllowances - lineCharges;
        // With several allowances or any charge, no single percentage matches the amount, so zero
        // is stored, meaning none.
        line.discountPercent = allowanceCount == 1 && lineCharges.cents == 0 ? multiplier : Decimal{};
        inv.lines << line;
    } else if (name == QLatin1String("TaxSubtotal")) {
        inv.taxSubtotals << subtotal;
    }
}

} // namespace

UblReadResult readUbl(const QByteArray &bytes)
{
    // An invoice declares no entities; one that does could expand into
    // gigabytes inside the XML reader before any text reaches us.
    if (outsidexml::declaresDtd(bytes))
        return {UblInvoice{}, outsidexml::dtdRefusal()};
    // A file too large for the memory at hand is reported as an error with an empty invoice,
    // instead of the exception reaching the caller.
    try {
        return Reader(bytes).read();
    } catch (const std::bad_alloc &) {
        return {UblInvoice{}, outsidexml::noMemoryText()};
    }
}

} // namespace tolmo
