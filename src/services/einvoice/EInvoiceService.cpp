/*
 * Turns a posted sales document from the books into a UBL e-invoice and writes it to a file. The
 * work sits in build, which loads the document, its partner and the company, fills one UblInvoice,
 * derives the VAT breakdown and the totals from the lines and ends by collecting the business
 * rules the result breaks. xml serializes that invoice when there is no problem, and exportTo
 * wraps xml with the permission check, the file write and the audit record. A credit note is
 * negative in the books and positive in the e-invoice, so signs are turned on the way.
 */
#include "services/einvoice/EInvoiceService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "data/ReferenceRepository.h"
#include "services/common/Access.h"
#include "services/common/FileWriteFailure.h"
#include "services/common/MemberStates.h"
#include "services/common/SafeFileName.h"
#include "services/company/CompanyService.h"
#include "services/vat/VatRegistration.h"
#include "services/vat/VatService.h"

#include <QSaveFile>

#include <cstdlib>
#include <stdexcept>

namespace tolmo {

namespace {

const QString notAnInvoice =
    QStringLiteral("Електронна фактура се прави от издадена фактура, дебитно или кредитно известие.");

// Ends build early: the invoice stays at its defaults, and the one message makes `problems`
// non-empty, which is what xml tests before writing.
EInvoiceBuildResult refused(const QString &message)
{
    EInvoiceBuildResult r;
    r.problems << message;
    return r;
}

bool anotherMemberState(const QString &country)
{
    const QString upper = country.toUpper();
    return states::isMemberState(country) && upper != QLatin1String("BG");
}

// BG123456789 from "bg 123 456 789"; a number without its country letters
// gets them.
QString vatIdentifier(const QString &vatNumber, const QString &country)
{
    // simplified() first turns tabs and line breaks into plain spaces, so that removing the space
    // character catches them too.
    QString id = vatNumber.simplified().remove(QLatin1Char(' ')).toUpper();
    if (id.isEmpty())
        return id;
    // Both leading characters must be letters to count as a country prefix: "U12345678" with
    // country "AT" has one and becomes "ATU12345678". The size test comes first and keeps at(1) in
    // range.
    if (id.size() < 3 || !id.at(0).isLetter() || !id.at(1).isLetter())
        id.prepend(country.toUpper());
    return id;
}

Money absolute(Money m)
{
    return m.cents < 0 ? -m : m;
}

// build asks for a label for categories other than S and Z, so the text at the end is the one
// category E gets.
QString exemptionLabel(const QString &category)
{
    if (category == QLatin1String("K"))
        return QStringLiteral("Intra-community supply");
    if (category == QLatin1String("G"))
        return QStringLiteral("Export outside the EU");
    if (category == QLatin1String("O"))
        return QStringLiteral("Not subject to VAT");
    if (category == QLatin1String("AE"))
        return QStringLiteral("Reverse charge");
    return QStringLiteral("Exempt from VAT");
}

// Compares the exact text of the method. An empty or unlisted method falls through to "30", the
// code for which build names the company's IBAN on an invoice.
QString paymentCode(const QString &method)
{
    if (method == QStringLiteral("в брой"))
        return QStringLiteral("10");
    if (method == QStringLiteral("с карта"))
        return QStringLiteral("48");
    if (method == QStringLiteral("с прихващане"))
        return QStringLiteral("97");
    return QStringLiteral("30");
}

} // namespace

// The database is kept by reference and must outlive the service.
EInvoiceService::EInvoiceService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

// The order of the tests is the rule: a positive rate gives S whatever the deal is, and the deal
// and its VIES kind are consulted only at a rate of zero or below. What no test claims ends as Z.
QString EInvoiceService::vatCategory(const QString &deal, const QString &kind, const Decimal &rate,
                                     const QString &country)
{
    if (rate.value > 0)
        return QStringLiteral("S");
    if (deal == QStringLiteral("ВОД") || kind == QLatin1String("goods"))
        return QStringLiteral("K");
    if (deal == QStringLiteral("У21") || deal == QStringLiteral("ТРИ") || kind == QLatin1String("triangular")
        || kind == QLatin1String("services"))
        return QStringLiteral("AE");
    if (deal == QStringLiteral("ОСВ") || deal == QStringLiteral("ОСИ"))
        return QStringLiteral("E");
    // The buyer's country decides this deal: "DE" gives AE, while "US" gives G.
    if (deal == QStringLiteral("Д69"))
        return anotherMemberState(country) ? QStringLiteral("AE") : QStringLiteral("G");
    // At a zero rate this deal counts as an export only for a buyer outside the EU; one in
    // Bulgaria or another member state falls through to Z.
    if (deal == QStringLiteral("ИЗН") && !anotherMemberState(country) && country.toUpper() != QLatin1String("BG"))
        return QStringLiteral("G");
    return QStringLiteral("Z");
}

EInvoiceBuildResult EInvoiceService::build(qint64 documentId) const
{
    const DocumentRepository repository(db);
    const std::optional<Document> loaded = repository.load(documentId);
    // A storno cancels a document in the books; it is no invoice to send.
    if (!loaded || loaded->kind != DocKind::sell || !loaded->vatBase || loaded->typeCode == QStringLiteral("СТ"))
        return refused(notAnInvoice);
    // `doc` points into `loaded`. The check above also guarantees that vatBase has a value, which
    // the header line further down dereferences without asking again.
    const Document &doc = *loaded;
    if (!doc.posted)
        return refused(QStringLiteral("Документът е чернова: електронна фактура се прави от осчетоводен документ с номер."));
    const std::optional<Partner> partner = doc.partnerId > 0 ? ReferenceRepository(db).partner(doc.partnerId)
                                                             : std::optional<Partner>();
    if (!partner)
        return refused(QStringLiteral("Документът няма контрагент."));

    EInvoiceBuildResult result;
    UblInvoice &inv = result.invoice;
    const bool credit = doc.typeCode == QStringLiteral("КИ");
    if (credit) {
        inv.creditNote = true;
        inv.typeCode = QStringLiteral("381");
    } else if (doc.typeCode == QStringLiteral("ДИ")) {
        inv.typeCode = QStringLiteral("383");
    }
    // Turns the header's VAT amount: -20.00 in a credit note's books becomes 20.00. The lines
    // follow their own flag, turnLines, because they may come from another document.
    const qint64 sign = credit ? -1 : 1;
    auto turned = [sign](Money m) { return Money{m.cents * sign}; };

    inv.number = doc.number;
    inv.issueDate = doc.date;
    inv.dueDate = doc.dueDate;
    inv.taxPointDate = doc.extras.taxEventDate;
    inv.note = doc.basis;
    // From here on `foreign` selects the fx amounts of the lines and header instead of the plain
    // ones; an empty currency counts as EUR.
    const bool foreign = !doc.extras.currency.isEmpty() && doc.extras.currency != QLatin1String("EUR");
    inv.currency = foreign ? doc.extras.currency : QStringLiteral("EUR");

    // An explicit relation wins over the storno link. The related document gives the billing
    // reference, the date for the VAT registration test and, for a credit note without lines, the
    // lines themselves.
    const qint64 relatedId = doc.extras.relatedDocId > 0 ? doc.extras.relatedDocId : doc.stornoOf;
    const std::optional<Document> related = relatedId > 0 ? repository.load(relatedId) : std::optional<Document>();
    if (related) {
        inv.billingReference = related->number;
        inv.billingReferenceDate = related->date;
    }
    inv.orderReference = db.scalar(QStringLiteral("SELECT t.number FROM trade_invoices i JOIN trade_docs t ON t.id = "
                                                  "i.trade_doc_id WHERE i.document_id = ? AND t.kind = 'sales_order' "
                                                  "LIMIT 1"),
                                   {documentId})
                             .toString();
    // The reference is never left empty: the buyer's registration number, else the VAT number,
    // else "NA".
    inv.buyerReference = !partner->eik.isEmpty()         ? partner->eik
                         : !partner->vatNumber.isEmpty() ? partner->vatNumber
                                                         : QStringLiteral("NA");

    const CompanyInfo company = CompanyService(db).info();
    inv.seller.name = company.name;
    inv.seller.vatId = vatIdentifier(company.vatNumber, QStringLiteral("BG"));
    inv.seller.companyId = company.eik;
    inv.seller.street = company.address;
    inv.seller.country = QStringLiteral("BG");
    // The endpoint is copied from the VAT number before the step for sales outside VAT clears
    // vatId; taken later, it would be empty for those documents.
    inv.seller.endpointId = inv.seller.vatId;
    inv.seller.endpointScheme = inv.seller.vatId.isEmpty() ? QString() : ublVatScheme(QStringLiteral("BG"));

    const QString country = partner->country.isEmpty() ? QStringLiteral("BG") : partner->country.toUpper();
    inv.buyer.name = partner->name;
    inv.buyer.vatId = vatIdentifier(partner->vatNumber, country);
    inv.buyer.companyId = partner->eik;
    inv.buyer.street = partner->address;
    inv.buyer.city = partner->city;
    inv.buyer.country = country;
    inv.buyer.endpointId = inv.buyer.vatId;
    if (!inv.buyer.vatId.isEmpty()) {
        // Greek VAT numbers start with EL while the country code is GR, and ublVatScheme looks up
        // by country.
        QString prefix = inv.buyer.vatId.left(2);
        if (prefix == QLatin1String("EL"))
            prefix = QStringLiteral("GR");
        inv.buyer.endpointScheme = ublVatScheme(prefix);
    }
    inv.buyer.email =
        db.scalar(QStringLiteral("SELECT COALESCE(email, '') FROM partners WHERE id = ?"), {doc.partnerId}).toString();
    // What the company sold before its VAT registration (a note follows its
    // invoice) is outside the scope of VAT: category O, which names the VAT
    // number of neither party (BR-O-02); the electronic addresses stay.
    const bool outsideVat = !VatRegistration(db).covers(related ? related->date : doc.date);
    if (outsideVat) {
        inv.seller.vatId.clear();
        inv.buyer.vatId.clear();
    }

    const QString method = doc.extras.paymentMethod;
    const QString code = paymentCode(method);
    const QString methodText = method.isEmpty() ? QStringLiteral("по банков път") : method;
    // An invoice always gets a means code, and the IBAN with the document number as payment
    // reference only for "30". The method is written out as terms when there is no due date to
    // state.
    if (!credit) {
        inv.paymentMeansCode = code;
        if (code == QLatin1String("30")) {
            inv.payeeIban = QString(company.iban).remove(QLatin1Char(' '));
            inv.paymentId = doc.number;
        }
        if (!doc.dueDate.isValid())
            inv.paymentTerms = methodText;
    } else if (code != QLatin1String("30")) {
        // A credit note pays back to the customer: it never names an account
        // of the company to be paid into.
        inv.paymentMeansCode = code;
        if (!doc.dueDate.isValid())
            inv.paymentTerms = methodText;
    } else {
        // A credit note settled by bank gets no means code at all; the method, with the due date
        // if there is one, goes into the terms as text.
        inv.paymentTerms = doc.dueDate.isValid()
                               ? QStringLiteral("%1, срок %2").arg(methodText, doc.dueDate.toString(QStringLiteral("dd.MM.yyyy")))
                               : methodText;
    }

    // The source lines: the note's own, else those of the invoice a credit
    // note reverses (with their own signs), else one line from the header.
    QList<DocLine> lines;
    // Says whether the chosen lines carry the negative signs of a credit note. The note's own
    // lines and the line made from the header do; lines borrowed from the reversed invoice are
    // already positive.
    bool turnLines = credit;
    if (!doc.docLines.isEmpty()) {
        lines = doc.docLines;
    } else if (credit && related && !related->docLines.isEmpty()) {
        lines = related->docLines;
        turnLines = false;
    } else {
        // The header line imitates a stored one, signs included. A credit note with base -100.00
        // gets quantity -1, price 100.00 and base -100.00; the loop below turns this into 1 ×
        // 100.00 = 100.00, so no allowance appears.
        DocLine l;
        l.description = doc.basis.isEmpty() ? QStringLiteral("Доставка") : doc.basis;
        l.quantity = Decimal{credit ? -Decimal::scale : Decimal::scale};
        l.unit.clear();
        const Money priceMoney = absolute(foreign ? doc.extras.fxBase : *doc.vatBase);
        // A Decimal counts millionths, so one cent is 10000 of them.
        l.price = Decimal{priceMoney.cents * 10000};
        l.discount = Decimal{};
        l.vatRate = doc.vatRate.value_or(Decimal{});
        l.base = *doc.vatBase;
        l.vat = doc.vatAmount.value_or(Money{});
        l.fxBase = doc.extras.fxBase;
        l.fxVat = doc.extras.fxVat;
        const VatService vat(db, user);
        // The header names no deal, so the first VAT entry of the document supplies it. A credit
        // note made as a storno may have no entries of its own and then uses those of the invoice
        // it reverses.
        QList<VatEntry> entries = vat.entries(documentId);
        if (entries.isEmpty() && credit && doc.stornoOf > 0 && related)
            entries = vat.entries(related->id);
        if (!entries.isEmpty()) {
            l.dealCode = entries.first().dealCode;
            const std::optional<VatDeal> deal = vat.deal(l.dealCode);
            // The rate of a sale deal replaces the header's, and a sale deal without a rate means
            // zero. For a deal of another side the header's rate stays.
            if (deal && deal->side == QLatin1String("sale"))
                l.vatRate = deal->rate.value_or(Decimal{});
        }
        lines << l;
    }

    const VatService vat(db, user);
    // VIES kind and legal basis by deal code, so that each distinct code is looked up once however
    // many lines share it.
    QHash<QString, QString> kinds;
    QHash<QString, QString> bases;
    int number = 0;
    for (const DocLine &source : lines) {
        const qint64 s = turnLines ? -1 : 1;
        const Decimal quantity{source.quantity.value * s};
        const Money base{(foreign ? source.fxBase : source.base).cents * s};
        const Money lineVat{(foreign ? source.fxVat : source.vat).cents * s};
        UblLine l;
        l.id = QString::number(++number);
        const QString name = source.description.simplified();
        l.name = name.isEmpty() ? QStringLiteral("Доставка") : name;
        if (source.itemId > 0)
            l.sellersItemId =
                db.scalar(QStringLiteral("SELECT code FROM stock_items WHERE id = ?"), {source.itemId}).toString();
        l.quantity = quantity;
        l.unitCode = ublUnitCode(source.unit);
        l.price = source.price;
        l.lineExtensionAmount = base;
        // Millionths times millionths divided by 10^10 gives cents: 3 × 2.50 is 3000000 × 2500000
        // / 10^10 = 750. With a line base of 7.00 the allowance becomes 0.50; a base above the
        // gross makes it negative, which UblLine reads as a charge.
        const Money gross{mulDivRound(quantity.value, source.price.value, qint64(10000000000))};
        l.allowance = gross - base;
        l.discountPercent = source.discount;
        if (!kinds.contains(source.dealCode)) {
            kinds.insert(source.dealCode, db.scalar(QStringLiteral("SELECT vies FROM vat_deals WHERE code = ?"),
                                                    {source.dealCode})
                                              .toString());
            const std::optional<VatDeal> deal = vat.deal(source.dealCode);
            bases.insert(source.dealCode, deal ? deal->basis.simplified() : QString());
        }
        // Outside the scope of VAT the deal no longer matters: every line becomes O at zero
        // percent and they share one breakdown row.
        l.vatCategory = outsideVat ? QStringLiteral("O")
                                   : vatCategory(source.dealCode, kinds.value(source.dealCode), source.vatRate, country);
        l.vatPercent = outsideVat ? Decimal{} : source.vatRate;
        inv.lines << l;

        // The breakdown has one row for each pair of category and percentage, in the order the
        // lines first bring them.
        auto row = std::find_if(inv.taxSubtotals.begin(), inv.taxSubtotals.end(), [&l](const UblTaxSubtotal &t) {
            return t.vatCategory == l.vatCategory && t.vatPercent == l.vatPercent;
        });
        if (row == inv.taxSubtotals.end()) {
            UblTaxSubtotal t;
            t.vatCategory = l.vatCategory;
            t.vatPercent = l.vatPercent;
            if (t.vatCategory != QLatin1String("S") && t.vatCategory != QLatin1String("Z")) {
                // The document's own basis comes first, then the missing registration, then the
                // deal's basis. The row is created by the first line of its group, so that line's
                // deal gives the text for later lines of other deals too.
                const QString basis = !doc.extras.vatBasis.isEmpty() ? doc.extras.vatBasis
                                      : outsideVat ? QStringLiteral("доставчикът не е регистриран по ЗДДС")
                                                   : bases.value(source.dealCode);
                t.exemptionReason = exemptionLabel(t.vatCategory);
                if (!basis.isEmpty())
                    t.exemptionReason += QStringLiteral(" · ") + basis;
            }
            inv.taxSubtotals << t;
            // Appending may move the list's storage, so the iterator is taken anew before it is
            // used below.
            row = inv.taxSubtotals.end() - 1;
        }
        // Rows and document totals grow by the same amounts, so the breakdown adds up to the
        // totals by construction. The header's sums are not used here.
        row->taxableAmount += base;
        row->taxAmount += lineVat;
        inv.lineExtensionAmount += base;
        inv.taxAmount += lineVat;
    }
    // No document-level allowance or charge is created, which is why the total without VAT equals
    // the sum of the lines.
    inv.taxExclusiveAmount = inv.lineExtensionAmount;
    inv.taxInclusiveAmount = inv.lineExtensionAmount + inv.taxAmount;
    inv.payableAmount = inv.taxInclusiveAmount;
    // The VAT in EUR comes from the header, since the lines were summed in the foreign currency.
    if (foreign) {
        inv.taxCurrency = QStringLiteral("EUR");
        inv.taxAmountInTaxCurrency = turned(doc.vatAmount.value_or(Money{}));
    }
    // An intra-community supply must state when and where the goods went; the document's date
    // stands in for a missing tax event date.
    for (const UblTaxSubtotal &t : inv.taxSubtotals) {
        if (t.vatCategory == QLatin1String("K")) {
            inv.deliveryDate = doc.extras.taxEventDate.isValid() ? doc.extras.taxEventDate : doc.date;
            inv.deliveryCountry = country;
        }
    }
    // Runs last because the rules compare the totals, the breakdown and the parties as finally
    // filled.
    result.problems = ublProblems(inv);
    return result;
}

QByteArray EInvoiceService::xml(qint64 documentId, QString *error) const
{
    const EInvoiceBuildResult built = build(documentId);
    if (!built.problems.isEmpty()) {
        if (error)
            *error = built.problems.join(QLatin1Char(' '));
        return {};
    }
    // Reached with an empty problem list only, as writeUbl itself checks nothing.
    return writeUbl(built.invoice);
}

QString EInvoiceService::fileName(qint64 documentId) const
{
    const QString number =
        db.scalar(QStringLiteral("SELECT COALESCE(number, '') FROM documents WHERE id = ?"), {documentId}).toString();
    if (number.isEmpty())
        return QStringLiteral("faktura.xml");
    return safeFileName(number + QStringLiteral(".xml"), QStringLiteral("faktura.xml"));
}

// Failures come back as an IdResult, including DbError and std::overflow_error thrown on the way.
// build, xml and fileName have no such catch, so their direct callers must expect exceptions.
IdResult EInvoiceService::exportTo(qint64 documentId, const QString &path) const
{
    try {
        // Asked before the document is loaded, so a user without the right learns nothing about it
        // from the message.
        const QString refusal = access::denied(db, user, QStringLiteral("sales.view"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QString error;
        const QByteArray bytes = xml(documentId, &error);
        // Empty bytes are the sign of refusal from xml, and `error` then holds the joined
        // problems.
        if (bytes.isEmpty())
            return IdResult::failure(error);
        // QSaveFile writes to a temporary file and replaces the target in commit(). If opening,
        // writing or committing fails, a file already at `path` keeps its content.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return IdResult::failure(fileWriteFailure(path, &file));
        // Recorded after the commit, so that a failed write leaves no entry claiming an export.
        writeAudit(db, user, QStringLiteral("Записана електронна фактура (UBL) %1").arg(fileName(documentId)),
                   QStringLiteral("document"), documentId);
        return IdResult::success(documentId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &e) {
        return IdResult::failure(QString::fromUtf8(e.what()));
    }
}

} // namespace tolmo
