/*
 * Turns one stored trade document into a self-contained HTML page, ready to be rendered as a PDF.
 * The entry point loads the document, then the company and the partner, picks wording by document
 * kind, and appends the markup strictly from top to bottom: heading, two party boxes, line table,
 * totals, footer. The company always fills the left box and the partner the right, so only the
 * captions tell who supplies whom. Text taken from records is escaped just before it enters the
 * markup, while finished fragments are passed on as they are.
 */
#include "views/sales/TradePdf.h"

#include "data/Database.h"
#include "data/ReferenceRepository.h"
#include "services/company/CompanyService.h"
#include "services/sales/TradeService.h"

#include <QStringList>

namespace tolmo::views {

namespace {

// Apply this exactly once to each plain value: a second pass would turn the ampersand of an
// existing entity into visible text, and no pass would let a "<" in a name start a tag.
QString escapedPdfText(const QString &text) { return text.toHtmlEscaped(); }

// Captions for the left and right party boxes, plus a footer pattern whose single %1 takes the
// formatted date.
struct KindTexts {
    QString left;
    QString right;
    QString dated;
};

KindTexts textsOf(const QString &kind)
{
    if (kind == QLatin1String("quote"))
        return {QStringLiteral("ДОСТАВЧИК"), QStringLiteral("ПОЛУЧАТЕЛ"), QStringLiteral("Офертата е валидна до %1")};
    if (kind == QLatin1String("proforma"))
        return {QStringLiteral("ДОСТАВЧИК"), QStringLiteral("ПОЛУЧАТЕЛ"), QStringLiteral("Плащане до %1")};
    // The company is the buyer here, so the roles swap through the captions while the boxes keep
    // their places.
    if (kind == QLatin1String("purchase_order"))
        return {QStringLiteral("ВЪЗЛОЖИТЕЛ"), QStringLiteral("ДОСТАВЧИК"), QStringLiteral("Срок за доставка: %1")};
    // Every kind not matched above ends here, an unknown one included, so the boxes never lack
    // captions.
    return {QStringLiteral("ДОСТАВЧИК"), QStringLiteral("ПОЛУЧАТЕЛ"), QStringLiteral("Срок за доставка: %1")};
}

// The caption is escaped here but the body is not: it must arrive as finished HTML with its values
// already escaped. Both go through one arg() call, so a "%1" inside the body is left alone instead
// of being taken as a placeholder.
QString box(const QString &caption, const QString &body)
{
    return QStringLiteral("<td width=\"50%\" style=\"border:1px solid #e3e9e5; padding:8px\">"
                          "<span style=\"font-size:8pt; color:#66736c; font-weight:600\">%1</span><br>%2</td>")
        .arg(escapedPdfText(caption), body);
}

} // namespace

// Returns nullopt only when the document cannot be loaded; missing partner data merely leaves
// parts of the page blank.
std::optional<TradePdfPage> tradePdfHtml(const Database &db, const QString &user, qint64 tradeId)
{
    const std::optional<TradeDoc> doc = TradeService(db, user).load(tradeId);
    if (!doc)
        return std::nullopt;
    const CompanyInfo company = CompanyService(db).info();
    // A partner that is not found becomes an empty record. Its name still prints, because that is
    // read from the document itself.
    const Partner partner = ReferenceRepository(db).partner(doc->partnerId).value_or(Partner{});
    const KindTexts texts = textsOf(doc->kind);
    const QString dateText = doc->date.toString(QStringLiteral("dd.MM.yyyy"));

    QString html = QStringLiteral("<html><body style=\"font-family:'Golos Text'; font-size:10pt; color:#18241f\">");
    html += QStringLiteral("<table width=\"100%\"><tr><td><span style=\"font-size:18pt; font-weight:700\">%1</span><br>"
                           "<span style=\"font-family:'JetBrains Mono'; color:#5d6b64\">№ %2 · %3</span></td>"
                           "<td align=\"right\" style=\"color:#8a5d0c; font-weight:600\">НЕ Е ДАНЪЧЕН ДОКУМЕНТ</td>"
                           "</tr></table><br>")
                .arg(escapedPdfText(TradeService::kindName(doc->kind).toUpper()), QString::number(doc->number), dateText);

    const QString companyBody = QStringLiteral("<b>%1</b><br><span style=\"color:#5d6b64\">ЕИК %2 · ИН по ДДС %3<br>%4</span>")
                                    .arg(escapedPdfText(company.name), escapedPdfText(company.eik), escapedPdfText(company.vatNumber), escapedPdfText(company.address));
    // Only filled-in values are collected, so the join leaves no stray separators: with a city but
    // no address, the second line is just the city, without a comma. The company box differs,
    // keeping its labels even when a value is empty.
    QStringList ids;
    if (!partner.eik.isEmpty())
        ids << QStringLiteral("ЕИК ") + partner.eik;
    if (!partner.vatNumber.isEmpty())
        ids << QStringLiteral("ИН по ДДС ") + partner.vatNumber;
    QStringList where;
    if (!partner.city.isEmpty())
        where << partner.city;
    if (!partner.address.isEmpty())
        where << partner.address;
    const QString partnerBody = QStringLiteral("<b>%1</b><br><span style=\"color:#5d6b64\">%2<br>%3</span>")
                                    .arg(escapedPdfText(doc->partnerName), escapedPdfText(ids.join(QStringLiteral(" · "))),
                                         escapedPdfText(where.join(QStringLiteral(", "))));
    html += QStringLiteral("<table width=\"100%\" cellspacing=\"6\"><tr>%1%2</tr></table><br>")
                .arg(box(texts.left, companyBody), box(texts.right, partnerBody));

    html += QStringLiteral("<table width=\"100%\" cellpadding=\"5\" style=\"border:1px solid #e3e9e5\">"
                           "<tr style=\"background:#f4f7f5; color:#5d6b64; font-size:8pt\"><td>№</td><td>СТОКА / УСЛУГА</td>"
                           "<td align=\"right\">К-ВО</td><td>МЯРКА</td><td align=\"right\">ЕД. ЦЕНА</td>"
                           "<td align=\"right\">ОТСТЪПКА</td><td align=\"right\">ДДС</td>"
                           "<td align=\"right\">СТОЙНОСТ БЕЗ ДДС, EUR</td></tr>");
    // Rows are numbered by position from 1, whatever the lines hold. A zero discount gives an
    // empty cell, whereas a zero VAT rate is still printed.
    for (int i = 0; i < doc->lines.size(); ++i) {
        const DocLine &line = doc->lines[i];
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td align=\"right\">%3</td><td>%4</td><td align=\"right\">%5</td>"
                               "<td align=\"right\">%6</td><td align=\"right\">%7</td><td align=\"right\">%8</td></tr>")
                    .arg(QString::number(i + 1), escapedPdfText(line.description), escapedPdfText(line.quantity.toString()), escapedPdfText(line.unit),
                         escapedPdfText(line.price.toString()),
                         line.discount.value == 0 ? QString() : escapedPdfText(line.discount.toString() + QStringLiteral(" %")),
                         escapedPdfText(line.vatRate.toString() + QStringLiteral(" %")), escapedPdfText(line.base.toString()));
    }
    html += QStringLiteral("</table><br>");
    // The sums come from the document's own base and VAT and are not added up from the rows; a
    // base of 100 with VAT of 20 shows a total of 120.
    html += QStringLiteral("<table align=\"right\" width=\"45%\" cellpadding=\"3\">"
                           "<tr><td>Без ДДС</td><td align=\"right\">%1</td></tr>"
                           "<tr><td>ДДС</td><td align=\"right\">%2</td></tr>"
                           "<tr style=\"font-weight:700; color:#1d5c45\"><td>Общо, EUR</td><td align=\"right\">%3</td></tr>"
                           "</table><br clear=\"all\"><hr>")
                .arg(escapedPdfText(doc->base.toString()), escapedPdfText(doc->vat.toString()), escapedPdfText((doc->base + doc->vat).toString()));

    // Footer parts stay plain text until they are joined, then are escaped together once. The date
    // is skipped when invalid, and the IBAN appears only on a proforma and only if the company has
    // one.
    QStringList footer;
    if (doc->validUntil.isValid())
        footer << texts.dated.arg(doc->validUntil.toString(QStringLiteral("dd.MM.yyyy")));
    if (doc->kind == QLatin1String("proforma") && !company.iban.isEmpty())
        footer << QStringLiteral("Плащане по сметка IBAN ") + company.iban;
    if (!doc->note.isEmpty())
        footer << doc->note;
    // This part is always added, so the footer is never empty; the company's representative stands
    // in when the document names no creator.
    footer << QStringLiteral("Съставил: ") + (doc->createdBy.isEmpty() ? company.representative : doc->createdBy);
    html += QStringLiteral("<p style=\"color:#5d6b64\">%1</p></body></html>").arg(escapedPdfText(footer.join(QStringLiteral(" · "))));
    return TradePdfPage{doc->reference(), html};
}

} // namespace tolmo::views
