#include "services/einvoice/UblInvoice.h"

#include <QHash>

namespace tolmo {

namespace {

const QHash<QString, QString> &unitCodes()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("бр"), QStringLiteral("H87")},   {QStringLiteral("кг"), QStringLiteral("KGM")},
        {QStringLiteral("г"), QStringLiteral("GRM")},    {QStringLiteral("т"), QStringLiteral("TNE")},
        {QStringLiteral("л"), QStringLiteral("LTR")},    {QStringLiteral("м"), QStringLiteral("MTR")},
        {QStringLiteral("м2"), QStringLiteral("MTK")},   {QStringLiteral("м3"), QStringLiteral("MTQ")},
        {QStringLiteral("ч"), QStringLiteral("HUR")},    {QStringLiteral("ден"), QStringLiteral("DAY")},
        {QStringLiteral("мес"), QStringLiteral("MON")},  {QStringLiteral("км"), QStringLiteral("KMT")},
        {QStringLiteral("компл"), QStringLiteral("SET")}, {QStringLiteral("оп"), QStringLiteral("XPK")},
        {QStringLiteral("кВтч"), QStringLiteral("KWH")},
    };
    return table;
}

const QHash<QString, QString> &unitsByCode()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const QHash<QString, QString> &forward = unitCodes();
        for (auto it = forward.begin(); it != forward.end(); ++it)
            t.insert(it.value(), it.key());
        t.insert(QStringLiteral("C62"), QStringLiteral("бр"));
        t.insert(QStringLiteral("EA"), QStringLiteral("бр"));
        return t;
    }();
    return table;
}

// The EAS codes of VAT numbers, by country. Spain's is 9920 (Agencia
// Española de Administración Tributaria).
const QHash<QString, QString> &vatSchemes()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("HU"), QStringLiteral("9910")}, {QStringLiteral("AT"), QStringLiteral("9914")},
        {QStringLiteral("ES"), QStringLiteral("9920")}, {QStringLiteral("AD"), QStringLiteral("9922")},
        {QStringLiteral("AL"), QStringLiteral("9923")}, {QStringLiteral("BA"), QStringLiteral("9924")},
        {QStringLiteral("BE"), QStringLiteral("9925")}, {QStringLiteral("BG"), QStringLiteral("9926")},
        {QStringLiteral("CH"), QStringLiteral("9927")}, {QStringLiteral("CY"), QStringLiteral("9928")},
        {QStringLiteral("CZ"), QStringLiteral("9929")}, {QStringLiteral("DE"), QStringLiteral("9930")},
        {QStringLiteral("EE"), QStringLiteral("9931")}, {QStringLiteral("GB"), QStringLiteral("9932")},
        {QStringLiteral("GR"), QStringLiteral("9933")}, {QStringLiteral("HR"), QStringLiteral("9934")},
        {QStringLiteral("IE"), QStringLiteral("9935")}, {QStringLiteral("LI"), QStringLiteral("9936")},
        {QStringLiteral("LT"), QStringLiteral("9937")}, {QStringLiteral("LU"), QStringLiteral("9938")},
        {QStringLiteral("LV"), QStringLiteral("9939")}, {QStringLiteral("MC"), QStringLiteral("9940")},
        {QStringLiteral("ME"), QStringLiteral("9941")}, {QStringLiteral("MK"), QStringLiteral("9942")},
        {QStringLiteral("MT"), QStringLiteral("9943")}, {QStringLiteral("NL"), QStringLiteral("9944")},
        {QStringLiteral("PL"), QStringLiteral("9945")}, {QStringLiteral("PT"), QStringLiteral("9946")},
        {QStringLiteral("RO"), QStringLiteral("9947")}, {QStringLiteral("RS"), QStringLiteral("9948")},
        {QStringLiteral("SI"), QStringLiteral("9949")}, {QStringLiteral("SK"), QStringLiteral("9950")},
        {QStringLiteral("SM"), QStringLiteral("9951")}, {QStringLiteral("TR"), QStringLiteral("9952")},
        {QStringLiteral("VA"), QStringLiteral("9953")}, {QStringLiteral("FR"), QStringLiteral("9957")},
    };
    return table;
}

} // namespace

QString ublUnitCode(const QString &unit)
{
    QString key = unit.trimmed().toLower();
    if (key.endsWith(QLatin1Char('.')))
        key.chop(1);
    if (key == QStringLiteral("квтч"))
        key = QStringLiteral("кВтч");
    return unitCodes().value(key, QStringLiteral("C62"));
}

QString unitFromUblCode(const QString &code)
{
    return unitsByCode().value(code.trimmed().toUpper());
}

QString ublVatScheme(const QString &country)
{
    return vatSchemes().value(country.trimmed().toUpper());
}

QStringList ublSumDisagreements(const UblInvoice &inv)
{
    QStringList out;
    const auto given = [&inv](const char *total) { return inv.totalsGiven.contains(QLatin1String(total)); };
    const QString currency = inv.currency.trimmed().isEmpty() ? QStringLiteral("EUR") : inv.currency.trimmed().toUpper();
    Money lines;
    qint64 exactMicros = 0;
    for (const UblLine &l : inv.lines) {
        lines += l.lineExtensionAmount;
        exactMicros += l.lineExtensionExact.value;
    }
    // Line amounts of more than two places add up unrounded (BR-DEC-23).
    const Money exact{roundedDivide(exactMicros, 10000)};
    if (given("LineExtensionAmount") && lines != inv.lineExtensionAmount && exact != inv.lineExtensionAmount)
        out << QStringLiteral("редовете дават %1 %3, а сборът им във файла е %2 %3 (BR-CO-10)")
                   .arg(lines.toString(), inv.lineExtensionAmount.toString(), currency);
    // Without their totals the document's allowances and charges add up
    // themselves (BR-CO-11, BR-CO-12).
    Money allowances;
    Money charges;
    for (const UblAllowance &a : inv.allowances)
        (a.charge ? charges : allowances) += a.amount;
    const Money net = inv.lineExtensionAmount - (given("AllowanceTotalAmount") ? inv.allowanceTotalAmount : allowances)
                      + (given("ChargeTotalAmount") ? inv.chargeTotalAmount : charges);
    if (given("LineExtensionAmount") && given("TaxExclusiveAmount") && net != inv.taxExclusiveAmount)
        out << QStringLiteral("сборът на редовете с отстъпките и надбавките е %1 %3, а сумата без ДДС е %2 %3 (BR-CO-13)")
                   .arg(net.toString(), inv.taxExclusiveAmount.toString(), currency);
    // Files written to UBL 2.1 before EN 16931 (its own examples among them)
    // put the rounding of the payable into the total with VAT as well: a
    // difference of exactly that rounding is the file's rounding, not sums
    // that disagree.
    const Money gross = inv.taxExclusiveAmount + inv.taxAmount;
    if (given("TaxExclusiveAmount") && given("TaxInclusiveAmount") && gross != inv.taxInclusiveAmount
        && gross + inv.payableRoundingAmount != inv.taxInclusiveAmount)
        out << QStringLiteral("сумата без ДДС и ДДС дават %1 %3, а сумата с ДДС е %2 %3 (BR-CO-15)")
                   .arg(gross.toString(), inv.taxInclusiveAmount.toString(), currency);
    return out;
}

QStringList ublProblems(const UblInvoice &inv)
{
    QStringList out;
    auto add = [&out](const QString &message) {
        if (!out.contains(message))
            out << message;
    };
    if (inv.number.trimmed().isEmpty() || !inv.issueDate.isValid())
        add(QStringLiteral("Документът няма номер или дата (BR-02, BR-03)."));
    if (inv.seller.name.isEmpty() || inv.buyer.name.isEmpty())
        add(QStringLiteral("Липсва име на доставчика или на получателя (BR-06, BR-07)."));
    if (inv.seller.country.size() != 2 || inv.buyer.country.size() != 2)
        add(QStringLiteral("Липсва държава в адреса на доставчика или на получателя (BR-09, BR-11)."));
    if (inv.seller.endpointId.isEmpty() || inv.seller.endpointScheme.isEmpty())
        add(QStringLiteral("Доставчикът няма електронен адрес: нужен е ИН по ДДС на фирмата (PEPPOL-EN16931-R020)."));
    if (inv.buyer.endpointId.isEmpty() || inv.buyer.endpointScheme.isEmpty())
        add(QStringLiteral("Получателят няма електронен адрес: нужен е ИН по ДДС на контрагента от държава в "
                           "списъка на схемите (PEPPOL-EN16931-R010)."));
    if (inv.buyerReference.isEmpty() && inv.orderReference.isEmpty())
        add(QStringLiteral("Липсва референция на купувача или номер на поръчка (PEPPOL-EN16931-R003)."));
    if (inv.lines.isEmpty())
        add(QStringLiteral("Документът няма редове (BR-16)."));
    if (inv.taxSubtotals.isEmpty())
        add(QStringLiteral("Липсва разбивка по ДДС (BR-CO-18)."));
    if ((inv.paymentMeansCode == QLatin1String("30") || inv.paymentMeansCode == QLatin1String("58"))
        && inv.payeeIban.isEmpty())
        add(QStringLiteral("За плащане по банков път е нужен IBAN на фирмата (BR-61)."));
    if (inv.payableAmount.cents > 0 && !inv.dueDate.isValid() && inv.paymentTerms.isEmpty())
        add(QStringLiteral("Липсва падеж или условия на плащане."));
    if (!inv.taxCurrency.isEmpty() && inv.taxCurrency == inv.currency)
        add(QStringLiteral("Валутата за ДДС съвпада с валутата на документа (PEPPOL-EN16931-R005)."));
    for (const UblLine &l : inv.lines) {
        if (l.name.trimmed().isEmpty())
            add(QStringLiteral("Ред %1 няма наименование (BR-25).").arg(l.id));
        if (l.price.value < 0)
            add(QStringLiteral("Ред %1 е с отрицателна цена (BR-27).").arg(l.id));
    }
    if (inv.taxSubtotals.isEmpty())
        return out;
    static const QStringList needReason{QStringLiteral("E"), QStringLiteral("K"), QStringLiteral("G"),
                                        QStringLiteral("O"), QStringLiteral("AE")};
    bool outside = false;
    bool inside = false;
    bool intraOrReverse = false;
    for (const UblTaxSubtotal &s : inv.taxSubtotals) {
        if (needReason.contains(s.vatCategory) && s.exemptionReason.trimmed().isEmpty()) {
            // The rules of an intra-Community supply carry the tag IC, not K.
            const QString rule = s.vatCategory == QLatin1String("K") ? QStringLiteral("IC") : s.vatCategory;
            add(QStringLiteral("За категория %1 е нужно основание за неначисляване на ДДС (BR-%2-10).")
                    .arg(s.vatCategory, rule));
        }
        if (s.vatCategory == QLatin1String("K") && (!inv.deliveryDate.isValid() || inv.deliveryCountry.isEmpty()))
            add(QStringLiteral("За вътреобщностна доставка са нужни дата на доставката и държава на получаване "
                               "(BR-IC-11, BR-IC-12)."));
        if (s.vatCategory == QLatin1String("O"))
            outside = true;
        else
            inside = true;
        if (s.vatCategory == QLatin1String("K") || s.vatCategory == QLatin1String("AE"))
            intraOrReverse = true;
    }
    if (inside && inv.seller.vatId.isEmpty())
        add(QStringLiteral("Доставчикът няма ИН по ДДС, а документът е с доставки по ДДС (BR-S-02 и сродните)."));
    if (intraOrReverse && inv.buyer.vatId.isEmpty())
        add(QStringLiteral("Получателят няма ИН по ДДС, а доставката е вътреобщностна или с обратно начисляване "
                           "(BR-IC-02, BR-AE-02)."));
    if (outside && inside)
        add(QStringLiteral("Доставки извън обхвата на ДДС не се смесват с други в един документ (BR-O-11)."));
    return out;
}

} // namespace tolmo
