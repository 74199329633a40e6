#include "views/documents/DocumentPreview.h"

#include "data/Database.h"
#include "data/DocKind.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "data/ReferenceRepository.h"
#include "services/common/Access.h"
#include "services/company/CompanyService.h"
#include "services/vat/VatRegistration.h"
#include "services/vat/VatService.h"

#include <QVariantList>

namespace tolmo::views {

namespace {

const QString dateFormat = QStringLiteral("dd.MM.yyyy");

// The Bulgarian label, and on a document for an English-speaking partner
// " / " and the English one.
class Labels {
public:
    explicit Labels(bool english)
        : en(english)
    {
    }
    QString operator()(const QString &bg, const QString &english) const
    {
        return en ? bg + QStringLiteral(" / ") + english : bg;
    }
    bool en;
};

// 12,50 for a price with at most two decimals, else the decimal text.
QString priceText(Decimal price)
{
    if (price.value % 10000 == 0)
        return Money{price.value / 10000}.toString();
    return price.toString();
}

QVariantMap sum(const QString &label, const QString &value, bool strong = false)
{
    return QVariantMap{{QStringLiteral("label"), label},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("strong"), strong}};
}

QString joined(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &p : parts)
        if (!p.isEmpty())
            kept << p;
    return kept.join(separator);
}

QVariantMap build(const Database &db, const Document &doc)
{
    const QHash<QString, QString> accountNames = ReferenceRepository(db).accountNames();
    const CompanyInfo company = CompanyService(db).info();
    const bool invoice = doc.vatBase.has_value();
    const bool sale = doc.kind == DocKind::sell;
    const bool foreign = invoice && !doc.extras.currency.isEmpty() && doc.extras.currency != QLatin1String("EUR");
    const QString currency = foreign ? doc.extras.currency : QStringLiteral("EUR");
    bool english = false;
    if (invoice && sale && doc.partnerId >= 1)
        english = db.scalar(QStringLiteral("SELECT language FROM partners WHERE id = ?"), {doc.partnerId}).toString()
                  == QLatin1String("en");
    const Labels L(english);
    // A sale of a day before the VAT registration charges no VAT and names
    // no VAT number of the company (ЗДДС, чл. 113, ал. 9).
    const bool outsideVat = invoice && sale && !VatRegistration(db).covers(doc.date);
    QStringList companyIds{L(QStringLiteral("ЕИК"), QStringLiteral("UIC")) + QLatin1Char(' ') + company.eik};
    if (!outsideVat && !company.vatNumber.isEmpty())
        companyIds << L(QStringLiteral("ИН по ДДС"), QStringLiteral("VAT ID")) + QLatin1Char(' ') + company.vatNumber;

    QVariantMap companyBox{
        {QStringLiteral("name"), company.name},
        {QStringLiteral("l1"), companyIds.join(QStringLiteral(" · "))},
        {QStringLiteral("l2"), company.address + QStringLiteral(" · МОЛ ") + company.representative}};
    QVariantMap partnerBox{{QStringLiteral("name"), doc.partnerName},
                           {QStringLiteral("l1"), QString()},
                           {QStringLiteral("l2"), QString()}};
    if (doc.partnerId > 0) {
        if (const std::optional<Partner> p = ReferenceRepository(db).partner(doc.partnerId)) {
            QStringList ids;
            if (!p->eik.isEmpty())
                ids << L(QStringLiteral("ЕИК"), QStringLiteral("UIC")) + QLatin1Char(' ') + p->eik;
            if (!p->vatNumber.isEmpty())
                ids << L(QStringLiteral("ИН по ДДС"), QStringLiteral("VAT ID")) + QLatin1Char(' ') + p->vatNumber;
            partnerBox[QStringLiteral("name")] = p->name;
            partnerBox[QStringLiteral("l1")] = ids.join(QStringLiteral(" · "));
            partnerBox[QStringLiteral("l2")] = joined({p->city, p->address}, QStringLiteral(", "));
        }
    }
    QVariantList boxes;
    if (invoice && sale) {
        companyBox[QStringLiteral("label")] = L(QStringLiteral("ДОСТАВЧИК"), QStringLiteral("SUPPLIER"));
        partnerBox[QStringLiteral("label")] = L(QStringLiteral("ПОЛУЧАТЕЛ"), QStringLiteral("CUSTOMER"));
        boxes << companyBox << partnerBox;
    } else if (invoice) {
        partnerBox[QStringLiteral("label")] = QStringLiteral("ДОСТАВЧИК");
        companyBox[QStringLiteral("label")] = QStringLiteral("ПОЛУЧАТЕЛ");
        boxes << partnerBox << companyBox;
    } else {
        companyBox[QStringLiteral("label")] = QStringLiteral("ПРЕДПРИЯТИЕ");
        boxes << companyBox
              << QVariantMap{{QStringLiteral("label"), QStringLiteral("ОСНОВАНИЕ")},
                             {QStringLiteral("name"), doc.basis},
                             {QStringLiteral("l1"), doc.partnerName},
                             {QStringLiteral("l2"), QString()}};
    }

    const QString dueLabel = L(QStringLiteral("Сума за плащане"), QStringLiteral("Total due")) + QStringLiteral(", ")
                             + currency;
    const Money due = foreign ? doc.fxTotal() : doc.total();
    QVariantList lines;
    QVariantList sums;
    const QVariantMap notCharged = sum(L(QStringLiteral("Не се начислява ДДС: доставчикът не е регистриран по ЗДДС"),
                                         QStringLiteral("No VAT charged: the supplier is not registered for VAT")),
                                       QString());
    if (!doc.docLines.isEmpty()) {
        int no = 0;
        for (const DocLine &l : doc.docLines) {
            lines << QVariantMap{
                {QStringLiteral("no"), ++no},
                {QStringLiteral("label"), l.description},
                {QStringLiteral("qty"), l.quantity.toString()},
                {QStringLiteral("unit"), l.unit},
                {QStringLiteral("price"), priceText(l.price)},
                {QStringLiteral("discount"),
                 l.discount.value == 0 ? QString() : l.discount.toString() + QStringLiteral(" %")},
                {QStringLiteral("rate"), outsideVat ? L(QStringLiteral("без ДДС"), QStringLiteral("no VAT"))
                                                    : l.vatRate.toString() + QStringLiteral(" %")},
                {QStringLiteral("value"), (foreign ? l.fxBase : l.base).toString()}};
        }
        const VatService vat(db);
        for (const VatEntry &e : vat.entries(doc.id)) {
            Money base = e.base;
            Money tax = e.vat;
            if (foreign) {
                base = tax = Money{};
                for (const DocLine &l : doc.docLines) {
                    if (l.dealCode == e.dealCode && l.vatRate == e.rate) {
                        base += l.fxBase;
                        tax += l.fxVat;
                    }
                }
            }
            const std::optional<VatDeal> deal = vat.deal(e.dealCode);
            if (e.rate.value != 0) {
                sums << sum(L(QStringLiteral("Данъчна основа"), QStringLiteral("Taxable amount"))
                                + QStringLiteral(" %1 %").arg(e.rate.toString()),
                            base.toString());
                const QString taxLabel = doc.kind == DocKind::vop
                                             ? QStringLiteral("ДДС %1 %, самоначислен с протокол").arg(e.rate.toString())
                                             : L(QStringLiteral("ДДС"), QStringLiteral("VAT"))
                                                   + QStringLiteral(" %1 %").arg(e.rate.toString());
                sums << sum(taxLabel, tax.toString());
            } else {
                sums << sum(L(QStringLiteral("Данъчна основа"), QStringLiteral("Taxable amount"))
                                + QStringLiteral(" · %1").arg(deal ? deal->name.toLower() : e.dealCode),
                            base.toString());
                if (deal && !deal->basis.isEmpty() && doc.extras.vatBasis.isEmpty())
                    sums << sum(L(QStringLiteral("Основание"), QStringLiteral("Legal basis")) + QStringLiteral(": ")
                                    + deal->basis,
                                QString());
            }
        }
        if (!doc.extras.vatBasis.isEmpty())
            sums << sum(L(QStringLiteral("Основание"), QStringLiteral("Legal basis")) + QStringLiteral(": ")
                            + doc.extras.vatBasis,
                        QString());
        if (outsideVat)
            sums << notCharged;
        sums << sum(dueLabel, due.toString(), true);
    } else if (invoice) {
        const Money taxable = foreign ? doc.extras.fxBase : *doc.vatBase;
        const Money tax = foreign ? doc.extras.fxVat : doc.vatAmount.value_or(Money{});
        lines << QVariantMap{{QStringLiteral("label"), doc.basis},
                             {QStringLiteral("value"), taxable.toString()},
                             {QStringLiteral("strong"), false}};
        if (outsideVat) {
            sums << notCharged;
        } else {
            // The rate is on the invoice whoever reads it (ЗДДС чл. 114,
            // ал. 1, т. 11), and at 0 % the law that frees the supply (т. 12).
            const QString rate = doc.vatRate.value_or(Decimal{}).toString();
            sums << sum(L(QStringLiteral("Данъчна основа"), QStringLiteral("Taxable amount")), taxable.toString());
            sums << sum(doc.kind == DocKind::vop ? QStringLiteral("ДДС %1 %, самоначислен с протокол").arg(rate)
                                                 : L(QStringLiteral("ДДС"), QStringLiteral("VAT")) + QStringLiteral(" %1 %").arg(rate),
                        tax.toString());
            if (doc.vatRate.value_or(Decimal{}).value == 0 && doc.extras.vatBasis.isEmpty()) {
                const VatService vat(db);
                for (const VatEntry &e : vat.entries(doc.id)) {
                    const std::optional<VatDeal> deal = vat.deal(e.dealCode);
                    if (deal && !deal->basis.isEmpty()) {
                        sums << sum(L(QStringLiteral("Основание"), QStringLiteral("Legal basis")) + QStringLiteral(": ")
                                        + deal->basis,
                                    QString());
                        break;
                    }
                }
            }
            if (!doc.extras.vatBasis.isEmpty())
                sums << sum(L(QStringLiteral("Основание"), QStringLiteral("Legal basis")) + QStringLiteral(": ")
                                + doc.extras.vatBasis,
                            QString());
        }
        sums << sum(dueLabel, due.toString(), true);
    } else {
        sums << sum(QStringLiteral("Сума на статиите, EUR"), doc.linesTotal().toString(), true);
    }
    if (foreign) {
        sums << sum(L(QStringLiteral("Курс"), QStringLiteral("Exchange rate"))
                        + QStringLiteral(": 1 EUR = %1 %2").arg(doc.extras.fxRate.toString(), currency),
                    QString());
        sums << sum(L(QStringLiteral("Данъчна основа в евро"), QStringLiteral("Taxable amount in EUR")),
                    doc.vatBase->toString());
        sums << sum(L(QStringLiteral("ДДС в евро"), QStringLiteral("VAT in EUR")),
                    doc.vatAmount.value_or(Money{}).toString());
    }

    // An invoice or a note goes to the customer: the seller's own entries
    // stay in the books, out of its preview and its PDF alike.
    QVariantList entries;
    const bool forThePartner = invoice && sale;
    for (const EntryLine &e : forThePartner ? QList<EntryLine>() : doc.lines) {
        entries << QVariantMap{
            {QStringLiteral("debit"), e.debit + QLatin1Char(' ') + accountNames.value(e.debit)},
            {QStringLiteral("credit"), e.credit + QLatin1Char(' ') + accountNames.value(e.credit)},
            {QStringLiteral("amount"), e.amount.toString()}};
    }

    QString title = documentTitle(doc.typeCode).toUpper();
    if (english)
        title += doc.typeCode == QStringLiteral("КИ")   ? QStringLiteral(" / CREDIT NOTE")
                 : doc.typeCode == QStringLiteral("ДИ") ? QStringLiteral(" / DEBIT NOTE")
                                                       : QStringLiteral(" / INVOICE");
    const QString tag = !doc.posted ? L(QStringLiteral("ЧЕРНОВА"), QStringLiteral("DRAFT"))
                        : invoice   ? L(QStringLiteral("ОРИГИНАЛ"), QStringLiteral("ORIGINAL"))
                                    : QStringLiteral("ОСЧЕТОВОДЕН");

    QString foot;
    if (invoice) {
        QStringList parts;
        if (doc.extras.relatedDocId > 0) {
            if (const std::optional<Document> related = DocumentRepository(db).load(doc.extras.relatedDocId))
                parts << L(QStringLiteral("Към фактура"), QStringLiteral("To invoice"))
                             + QStringLiteral(" № %1 / %2").arg(related->number, related->date.toString(dateFormat));
        }
        if (!doc.extras.noteReason.isEmpty())
            parts << L(QStringLiteral("Основание за известието"), QStringLiteral("Reason")) + QStringLiteral(": ")
                         + doc.extras.noteReason;
        const QDate taxEvent = doc.extras.taxEventDate.isValid() ? doc.extras.taxEventDate : doc.date;
        parts << L(QStringLiteral("Дата на данъчното събитие"), QStringLiteral("Date of supply")) + QStringLiteral(": ")
                     + taxEvent.toString(dateFormat);
        QString method = doc.extras.paymentMethod;
        if (method.isEmpty())
            method = L(QStringLiteral("по банков път"), QStringLiteral("bank transfer"));
        else if (method == QStringLiteral("в брой"))
            method = L(method, QStringLiteral("cash"));
        else if (method == QStringLiteral("с карта"))
            method = L(method, QStringLiteral("card"));
        else if (method == QStringLiteral("с прихващане"))
            method = L(method, QStringLiteral("set-off"));
        parts << L(QStringLiteral("Плащане"), QStringLiteral("Payment")) + QStringLiteral(": ") + method;
        if (doc.dueDate.isValid())
            parts << L(QStringLiteral("Срок"), QStringLiteral("Due date")) + QStringLiteral(": ")
                         + doc.dueDate.toString(dateFormat);
        if (!doc.extras.place.isEmpty())
            parts << L(QStringLiteral("Място на издаване"), QStringLiteral("Place of issue")) + QStringLiteral(": ")
                         + doc.extras.place;
        parts << L(QStringLiteral("Съставил"), QStringLiteral("Issued by")) + QStringLiteral(": ")
                     + (doc.extras.composer.isEmpty() ? company.representative : doc.extras.composer);
        if (!doc.extras.recipient.isEmpty())
            parts << L(QStringLiteral("Получил"), QStringLiteral("Received by")) + QStringLiteral(": ")
                         + doc.extras.recipient;
        foot = parts.join(QStringLiteral(" · "));
    } else {
        foot = QStringLiteral("Съставил: ") + company.representative;
    }

    return QVariantMap{{QStringLiteral("id"), doc.id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("tag"), tag},
                       {QStringLiteral("currency"), currency},
                       {QStringLiteral("english"), english},
                       {QStringLiteral("number"),
                        doc.number.isEmpty() ? QStringLiteral("без номер") : QStringLiteral("№ ") + doc.number},
                       {QStringLiteral("date"), doc.date.toString(dateFormat)},
                       {QStringLiteral("boxes"), boxes},
                       {QStringLiteral("hasLines"), invoice},
                       {QStringLiteral("lines"), lines},
                       {QStringLiteral("detailed"), !doc.docLines.isEmpty()},
                       {QStringLiteral("sums"), sums},
                       {QStringLiteral("entries"), entries},
                       {QStringLiteral("foot"), foot}};
}

QString escapedValue(const QVariant &v)
{
    return v.toString().toHtmlEscaped();
}

} // namespace

QVariantMap documentPreview(const Database &db, const QString &user, qint64 id, QString *refusal)
{
    try {
        const std::optional<Document> doc = DocumentRepository(db).load(id);
        if (!doc)
            return {};
        const QString denied =
            access::denied(db, user, access::moduleOf(doc->typeCode, docKindKey(doc->kind)) + QStringLiteral(".view"));
        if (!denied.isEmpty()) {
            if (refusal)
                *refusal = denied;
            return {};
        }
        return build(db, *doc);
    } catch (const DbError &e) {
        qWarning("Preview failed: %s", e.message.toLocal8Bit().constData());
        return {};
    }
}

QString documentPdfTitle(const QVariantMap &pv)
{
    return pv.value(QStringLiteral("title")).toString() + QLatin1Char(' ') + pv.value(QStringLiteral("number")).toString();
}

QString documentPdfHtml(const QVariantMap &pv, int logoHeight)
{
    const bool english = pv.value(QStringLiteral("english")).toBool();
    auto heading = [english](const char *bg, const char *en, const QString &joiner) {
        return english ? QString::fromUtf8(bg) + joiner + QString::fromUtf8(en) : QString::fromUtf8(bg);
    };
    const QString br = QStringLiteral("<br/>");
    const QString slash = QStringLiteral(" / ");
    const QString currency = pv.value(QStringLiteral("currency")).toString();
    QString h;
    h += QStringLiteral("<html><body style=\"font-family:'Golos Text'; font-size:10pt; color:#18241f\">");
    if (logoHeight > 0)
        h += QStringLiteral("<img src=\"tolmo-logo\" height=\"%1\"/><br/><br/>").arg(logoHeight);
    h += QStringLiteral("<table width=\"100%\"><tr><td><span style=\"font-size:18pt; font-weight:700\">%1</span><br/>"
                        "<span style=\"font-family:'JetBrains Mono'; color:#5d6b64\">%2 · %3</span></td>"
                        "<td align=\"right\" style=\"color:#1d5c45; font-weight:600\">%4</td></tr></table><br/>")
             .arg(escapedValue(pv.value(QStringLiteral("title"))), escapedValue(pv.value(QStringLiteral("number"))),
                  escapedValue(pv.value(QStringLiteral("date"))), escapedValue(pv.value(QStringLiteral("tag"))));
    h += QStringLiteral("<table width=\"100%\" cellspacing=\"6\"><tr>");
    for (const QVariant &b : pv.value(QStringLiteral("boxes")).toList()) {
        const QVariantMap box = b.toMap();
        h += QStringLiteral("<td width=\"50%\" style=\"border:1px solid #e3e9e5; padding:8px\">"
                            "<span style=\"font-size:8pt; color:#66736c; font-weight:600\">%1</span><br/><b>%2</b><br/>"
                            "<span style=\"color:#5d6b64\">%3<br/>%4</span></td>")
                 .arg(escapedValue(box.value(QStringLiteral("label"))), escapedValue(box.value(QStringLiteral("name"))),
                      escapedValue(box.value(QStringLiteral("l1"))), escapedValue(box.value(QStringLiteral("l2"))));
    }
    h += QStringLiteral("</tr></table><br/>");
    const QVariantList lines = pv.value(QStringLiteral("lines")).toList();
    const QString headRow = QStringLiteral("<tr style=\"background:#f4f7f5; color:#5d6b64; font-size:8pt\">");
    if (pv.value(QStringLiteral("detailed")).toBool()) {
        h += QStringLiteral("<table width=\"100%\" cellpadding=\"5\" style=\"border:1px solid #e3e9e5\">") + headRow;
        h += QStringLiteral("<td>№</td><td>%1</td><td align=\"right\">%2</td><td>%3</td><td align=\"right\">%4</td>"
                            "<td align=\"right\">%5</td><td align=\"right\">%6</td><td align=\"right\">%7, %8</td></tr>")
                 .arg(heading("СТОКА / УСЛУГА", "DESCRIPTION", br), heading("К-ВО", "QTY", br),
                      heading("МЯРКА", "UNIT", br), heading("ЕД. ЦЕНА", "UNIT PRICE", br),
                      heading("ОТСТЪПКА", "DISCOUNT", br), heading("ДДС", "VAT", br),
                      heading("ДАНЪЧНА ОСНОВА", "AMOUNT", br), currency);
        for (const QVariant &v : lines) {
            const QVariantMap l = v.toMap();
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td align=\"right\">%3</td><td>%4</td>"
                                "<td align=\"right\">%5</td><td align=\"right\">%6</td><td align=\"right\">%7</td>"
                                "<td align=\"right\">%8</td></tr>")
                     .arg(l.value(QStringLiteral("no")).toString(), escapedValue(l.value(QStringLiteral("label"))),
                          escapedValue(l.value(QStringLiteral("qty"))), escapedValue(l.value(QStringLiteral("unit"))),
                          escapedValue(l.value(QStringLiteral("price"))), escapedValue(l.value(QStringLiteral("discount"))),
                          escapedValue(l.value(QStringLiteral("rate"))), escapedValue(l.value(QStringLiteral("value"))));
        }
        h += QStringLiteral("</table><br/>");
    } else if (pv.value(QStringLiteral("hasLines")).toBool()) {
        h += QStringLiteral("<table width=\"100%\" cellpadding=\"6\" style=\"border:1px solid #e3e9e5\">") + headRow;
        h += QStringLiteral("<td>%1</td><td align=\"right\">%2, %3</td></tr>")
                 .arg(heading("ОПИСАНИЕ НА ДОСТАВКАТА", "DESCRIPTION", slash),
                      heading("ДАНЪЧНА ОСНОВА", "AMOUNT", slash), currency);
        for (const QVariant &v : lines) {
            const QVariantMap l = v.toMap();
            h += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>")
                     .arg(escapedValue(l.value(QStringLiteral("label"))), escapedValue(l.value(QStringLiteral("value"))));
        }
        h += QStringLiteral("</table><br/>");
    }
    h += QStringLiteral("<table align=\"right\" width=\"45%\" cellpadding=\"3\">");
    for (const QVariant &v : pv.value(QStringLiteral("sums")).toList()) {
        const QVariantMap s = v.toMap();
        h += s.value(QStringLiteral("strong")).toBool() ? QStringLiteral("<tr style=\"font-weight:700; color:#1d5c45\">")
                                                        : QStringLiteral("<tr>");
        h += QStringLiteral("<td>%1</td><td align=\"right\">%2</td></tr>")
                 .arg(escapedValue(s.value(QStringLiteral("label"))), escapedValue(s.value(QStringLiteral("value"))));
    }
    h += QStringLiteral("</table><br clear=\"all\"/><br/>");
    const QVariantList entries = pv.value(QStringLiteral("entries")).toList();
    if (!english && !entries.isEmpty()) {
        h += QStringLiteral("<p style=\"font-size:8pt; color:#66736c; font-weight:600\">СЧЕТОВОДНА СТАТИЯ</p>"
                            "<table width=\"100%\" cellpadding=\"4\">");
        for (const QVariant &v : entries) {
            const QVariantMap e = v.toMap();
            h += QStringLiteral("<tr><td><b style=\"color:#1d5c45\">Дт</b> %1</td><td><b style=\"color:#1d5c45\">Кт</b> "
                                "%2</td><td align=\"right\"><b>%3</b></td></tr>")
                     .arg(escapedValue(e.value(QStringLiteral("debit"))), escapedValue(e.value(QStringLiteral("credit"))),
                          escapedValue(e.value(QStringLiteral("amount"))));
        }
    } else {
        h += QStringLiteral("<table width=\"100%\">");
    }
    h += QStringLiteral("</table><hr/><p style=\"color:#5d6b64\">%1</p></body></html>")
             .arg(escapedValue(pv.value(QStringLiteral("foot"))));
    return h;
}

} // namespace tolmo::views
