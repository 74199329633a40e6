#include "services/einvoice/UblInvoice.h"

#include <QXmlStreamWriter>

#include <cstdlib>

namespace tolmo {

namespace {

const QString invoiceNs = QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:Invoice-2");
const QString creditNoteNs = QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2");
const QString cacNs = QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2");
const QString cbcNs = QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2");

// 20, 9.5, 0.000001, -0.25: no trailing zeros, no decimal comma.
QString decimalText(Decimal d)
{
    const bool negative = d.value < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(d.value) : quint64(d.value);
    QString text = QString::number(magnitude / quint64(Decimal::scale));
    const quint64 fraction = magnitude % quint64(Decimal::scale);
    if (fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + text : text;
}

class Writer {
public:
    Writer(const UblInvoice &invoice, QByteArray *out)
        : inv(invoice), xml(out)
    {
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(2);
    }

    void write();

private:
    void cbc(const QString &name, const QString &value) { xml.writeTextElement(cbcNs, name, value); }
    void optional(const QString &name, const QString &value)
    {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            cbc(name, trimmed);
    }
    void date(const QString &name, const QDate &d) { cbc(name, d.toString(Qt::ISODate)); }
    void amount(const QString &name, Money m, const QString &currency)
    {
        xml.writeStartElement(cbcNs, name);
        xml.writeAttribute(QStringLiteral("currencyID"), currency);
        xml.writeCharacters(m.toPlainString());
        xml.writeEndElement();
    }
    void amount(const QString &name, Money m) { amount(name, m, inv.currency); }
    void open(const QString &name) { xml.writeStartElement(cacNs, name); }
    void close() { xml.writeEndElement(); }

    void party(const UblParty &p);
    void taxCategory(const QString &element, const QString &category, Decimal percent, const QString &reason);
    void line(const UblLine &l);

    const UblInvoice &inv;
    QXmlStreamWriter xml;
};

void Writer::write()
{
    xml.writeStartDocument(QStringLiteral("1.0"));
    const QString rootNs = inv.creditNote ? creditNoteNs : invoiceNs;
    xml.writeDefaultNamespace(rootNs);
    xml.writeNamespace(cacNs, QStringLiteral("cac"));
    xml.writeNamespace(cbcNs, QStringLiteral("cbc"));
    xml.writeStartElement(rootNs, inv.creditNote ? QStringLiteral("CreditNote") : QStringLiteral("Invoice"));

    cbc(QStringLiteral("CustomizationID"), ublCustomizationId);
    cbc(QStringLiteral("ProfileID"), ublProfileId);
    cbc(QStringLiteral("ID"), inv.number);
    date(QStringLiteral("IssueDate"), inv.issueDate);
    const bool taxPoint = inv.taxPointDate.isValid() && inv.taxPointDate != inv.issueDate;
    if (!inv.creditNote) {
        if (inv.dueDate.isValid())
            date(QStringLiteral("DueDate"), inv.dueDate);
        cbc(QStringLiteral("InvoiceTypeCode"), inv.typeCode);
        optional(QStringLiteral("Note"), inv.note);
        if (taxPoint)
            date(QStringLiteral("TaxPointDate"), inv.taxPointDate);
    } else {
        if (taxPoint)
            date(QStringLiteral("TaxPointDate"), inv.taxPointDate);
        cbc(QStringLiteral("CreditNoteTypeCode"), inv.typeCode);
        optional(QStringLiteral("Note"), inv.note);
    }
    cbc(QStringLiteral("DocumentCurrencyCode"), inv.currency);
    optional(QStringLiteral("TaxCurrencyCode"), inv.taxCurrency);
    optional(QStringLiteral("BuyerReference"), inv.buyerReference);
    if (!inv.orderReference.isEmpty()) {
        open(QStringLiteral("OrderReference"));
        cbc(QStringLiteral("ID"), inv.orderReference);
        close();
    }
    if (!inv.billingReference.isEmpty()) {
        open(QStringLiteral("BillingReference"));
        open(QStringLiteral("InvoiceDocumentReference"));
        cbc(QStringLiteral("ID"), inv.billingReference);
        if (inv.billingReferenceDate.isValid())
            date(QStringLiteral("IssueDate"), inv.billingReferenceDate);
        close();
        close();
    }
    open(QStringLiteral("AccountingSupplierParty"));
    party(inv.seller);
    close();
    open(QStringLiteral("AccountingCustomerParty"));
    party(inv.buyer);
    close();

    if (inv.deliveryDate.isValid() || !inv.deliveryCountry.isEmpty()) {
        open(QStringLiteral("Delivery"));
        if (inv.deliveryDate.isValid())
            date(QStringLiteral("ActualDeliveryDate"), inv.deliveryDate);
        if (!inv.deliveryCountry.isEmpty()) {
            open(QStringLiteral("DeliveryLocation"));
            open(QStringLiteral("Address"));
            open(QStringLiteral("Country"));
            cbc(QStringLiteral("IdentificationCode"), inv.deliveryCountry);
            close();
            close();
            close();
        }
        close();
    }
    if (!inv.paymentMeansCode.isEmpty()) {
        open(QStringLiteral("PaymentMeans"));
        cbc(QStringLiteral("PaymentMeansCode"), inv.paymentMeansCode);
        if (inv.creditNote && inv.dueDate.isValid())
            date(QStringLiteral("PaymentDueDate"), inv.dueDate);
        optional(QStringLiteral("PaymentID"), inv.paymentId);
        if (!inv.payeeIban.isEmpty()) {
            open(QStringLiteral("PayeeFinancialAccount"));
            cbc(QStringLiteral("ID"), inv.payeeIban);
            if (!inv.payeeBic.isEmpty()) {
                open(QStringLiteral("FinancialInstitutionBranch"));
                cbc(QStringLiteral("ID"), inv.payeeBic);
                close();
            }
            close();
        }
        close();
    }
    if (!inv.paymentTerms.isEmpty()) {
        open(QStringLiteral("PaymentTerms"));
        cbc(QStringLiteral("Note"), inv.paymentTerms);
        close();
    }
    for (const UblAllowance &a : inv.allowances) {
        open(QStringLiteral("AllowanceCharge"));
        cbc(QStringLiteral("ChargeIndicator"), a.charge ? QStringLiteral("true") : QStringLiteral("false"));
        cbc(QStringLiteral("AllowanceChargeReason"),
            !a.reason.isEmpty() ? a.reason : (a.charge ? QStringLiteral("Charge") : QStringLiteral("Discount")));
        amount(QStringLiteral("Amount"), a.amount);
        taxCategory(QStringLiteral("TaxCategory"), a.vatCategory, a.vatPercent, {});
        close();
    }
    open(QStringLiteral("TaxTotal"));
    amount(QStringLiteral("TaxAmount"), inv.taxAmount);
    static const QStringList exempt{QStringLiteral("AE"), QStringLiteral("E"), QStringLiteral("K"),
                                    QStringLiteral("G"), QStringLiteral("O")};
    for (const UblTaxSubtotal &s : inv.taxSubtotals) {
        open(QStringLiteral("TaxSubtotal"));
        amount(QStringLiteral("TaxableAmount"), s.taxableAmount);
        amount(QStringLiteral("TaxAmount"), s.taxAmount);
        taxCategory(QStringLiteral("TaxCategory"), s.vatCategory, s.vatPercent,
                    exempt.contains(s.vatCategory) ? s.exemptionReason : QString());
        close();
    }
    close();
    if (!inv.taxCurrency.isEmpty()) {
        open(QStringLiteral("TaxTotal"));
        amount(QStringLiteral("TaxAmount"), inv.taxAmountInTaxCurrency, inv.taxCurrency);
        close();
    }
    open(QStringLiteral("LegalMonetaryTotal"));
    amount(QStringLiteral("LineExtensionAmount"), inv.lineExtensionAmount);
    amount(QStringLiteral("TaxExclusiveAmount"), inv.taxExclusiveAmount);
    amount(QStringLiteral("TaxInclusiveAmount"), inv.taxInclusiveAmount);
    if (inv.allowanceTotalAmount.cents != 0)
        amount(QStringLiteral("AllowanceTotalAmount"), inv.allowanceTotalAmount);
    if (inv.chargeTotalAmount.cents != 0)
        amount(QStringLiteral("ChargeTotalAmount"), inv.chargeTotalAmount);
    if (inv.prepaidAmount.cents != 0)
        amount(QStringLiteral("PrepaidAmount"), inv.prepaidAmount);
    if (inv.payableRoundingAmount.cents != 0)
        amount(QStringLiteral("PayableRoundingAmount"), inv.payableRoundingAmount);
    amount(QStringLiteral("PayableAmount"), inv.payableAmount);
    close();
    for (const UblLine &l : inv.lines)
        line(l);
    xml.writeEndElement();
    xml.writeEndDocument();
}

void Writer::party(const UblParty &p)
{
    open(QStringLiteral("Party"));
    xml.writeStartElement(cbcNs, QStringLiteral("EndpointID"));
    xml.writeAttribute(QStringLiteral("schemeID"), p.endpointScheme);
    xml.writeCharacters(p.endpointId);
    xml.writeEndElement();
    if (!p.companyId.isEmpty()) {
        open(QStringLiteral("PartyIdentification"));
        cbc(QStringLiteral("ID"), p.companyId);
        close();
    }
    open(QStringLiteral("PartyName"));
    cbc(QStringLiteral("Name"), p.name);
    close();
    open(QStringLiteral("PostalAddress"));
    optional(QStringLiteral("StreetName"), p.street);
    optional(QStringLiteral("CityName"), p.city);
    optional(QStringLiteral("PostalZone"), p.postalZone);
    open(QStringLiteral("Country"));
    cbc(QStringLiteral("IdentificationCode"), p.country);
    close();
    close();
    if (!p.vatId.isEmpty()) {
        open(QStringLiteral("PartyTaxScheme"));
        cbc(QStringLiteral("CompanyID"), p.vatId);
        open(QStringLiteral("TaxScheme"));
        cbc(QStringLiteral("ID"), QStringLiteral("VAT"));
        close();
        close();
    }
    open(QStringLiteral("PartyLegalEntity"));
    cbc(QStringLiteral("RegistrationName"), p.name);
    optional(QStringLiteral("CompanyID"), p.companyId);
    close();
    if (!p.email.isEmpty()) {
        open(QStringLiteral("Contact"));
        cbc(QStringLiteral("ElectronicMail"), p.email);
        close();
    }
    close();
}

void Writer::taxCategory(const QString &element, const QString &category, Decimal percent, const QString &reason)
{
    open(element);
    cbc(QStringLiteral("ID"), category);
    if (category != QLatin1String("O"))
        cbc(QStringLiteral("Percent"), decimalText(percent));
    optional(QStringLiteral("TaxExemptionReason"), reason);
    open(QStringLiteral("TaxScheme"));
    cbc(QStringLiteral("ID"), QStringLiteral("VAT"));
    close();
    close();
}

void Writer::line(const UblLine &l)
{
    open(inv.creditNote ? QStringLiteral("CreditNoteLine") : QStringLiteral("InvoiceLine"));
    cbc(QStringLiteral("ID"), l.id);
    xml.writeStartElement(cbcNs, inv.creditNote ? QStringLiteral("CreditedQuantity") : QStringLiteral("InvoicedQuantity"));
    xml.writeAttribute(QStringLiteral("unitCode"), l.unitCode);
    xml.writeCharacters(decimalText(l.quantity));
    xml.writeEndElement();
    amount(QStringLiteral("LineExtensionAmount"), l.lineExtensionAmount);
    if (l.allowance.cents != 0) {
        const bool charge = l.allowance.cents < 0;
        const bool withPercent = !charge && l.discountPercent.value != 0;
        const Money base = l.allowance + l.lineExtensionAmount;
        const bool multiplier =
            withPercent && std::llabs((base.percent(l.discountPercent) - l.allowance).cents) <= 2;
        open(QStringLiteral("AllowanceCharge"));
        cbc(QStringLiteral("ChargeIndicator"), charge ? QStringLiteral("true") : QStringLiteral("false"));
        cbc(QStringLiteral("AllowanceChargeReason"),
            charge ? QStringLiteral("Charge")
                   : (withPercent ? QStringLiteral("Discount %1 %").arg(decimalText(l.discountPercent))
                                  : QStringLiteral("Discount")));
        if (multiplier)
            cbc(QStringLiteral("MultiplierFactorNumeric"), decimalText(l.discountPercent));
        amount(QStringLiteral("Amount"), charge ? -l.allowance : l.allowance);
        if (multiplier)
            amount(QStringLiteral("BaseAmount"), base);
        close();
    }
    open(QStringLiteral("Item"));
    optional(QStringLiteral("Description"), l.description);
    cbc(QStringLiteral("Name"), l.name);
    if (!l.sellersItemId.isEmpty()) {
        open(QStringLiteral("SellersItemIdentification"));
        cbc(QStringLiteral("ID"), l.sellersItemId);
        close();
    }
    taxCategory(QStringLiteral("ClassifiedTaxCategory"), l.vatCategory, l.vatPercent, {});
    close();
    open(QStringLiteral("Price"));
    xml.writeStartElement(cbcNs, QStringLiteral("PriceAmount"));
    xml.writeAttribute(QStringLiteral("currencyID"), inv.currency);
    xml.writeCharacters(decimalText(l.price));
    xml.writeEndElement();
    close();
    close();
}

} // namespace

QByteArray writeUbl(const UblInvoice &invoice)
{
    QByteArray out;
    Writer(invoice, &out).write();
    return out;
}

} // namespace tolmo
