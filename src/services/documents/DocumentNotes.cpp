// Credit and debit notes with item lines against a posted invoice: those the
// company issues against its sales invoice (the customer owes less: goods
// returned, price reduced; or more), and those a supplier issued against a
// purchase invoice, entered under the supplier's number. A credit note never
// takes more than the invoice still has after its earlier notes, and never
// takes back more goods than the invoice issued.
#include "services/documents/DocumentService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Money.h"
#include "services/documents/DocumentNoteParts.h"
#include "services/documents/PostingRegistry.h"

#include <QMap>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <stdexcept>

namespace tolmo {

namespace {

const QString creditCode = QStringLiteral("КИ");
const QString supplierCredit = QStringLiteral("КИП");
const QString supplierDebit = QStringLiteral("ДИП");
const QString protocolCode = QStringLiteral("ПР");

// Whether a protocol already corrects a protocol for the supplier's note of
// that number.
bool protocolNoteEntered(const Database &db, qint64 partnerId, const QString &number)
{
    return db
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents WHERE type_code = 'ПР' AND status = 'posted' "
                               "AND related_doc_id IS NOT NULL AND partner_id = ? AND note_reason = ? AND NOT EXISTS "
                               "(SELECT 1 FROM documents r WHERE r.storno_of = documents.id))"),
                  {partnerId, number})
        .toBool();
}

bool inForeignCurrency(const DocExtras &extras)
{
    return !extras.currency.isEmpty() && extras.currency != QLatin1String("EUR");
}

// The invoice line of the same catalogue item whose deal and account a note
// line inherits; the last one when the invoice sold the item on several lines.
const DocLine *invoiceLineOf(const Document &invoice, qint64 itemId)
{
    if (itemId < 1)
        return nullptr;
    const DocLine *found = nullptr;
    for (const DocLine &line : invoice.docLines) {
        if (line.itemId == itemId)
            found = &line;
    }
    return found;
}

// A note line without deal or account takes those of the invoice, so that a
// note reports under the same VAT deal and books to the same income account
// as what it corrects; whatever stays empty the line builder defaults.
void completeFromInvoice(QList<DocLine> &lines, const Document &invoice, const Database &db)
{
    // A purchase or a protocol booked its cost on the debit side, a sale its
    // income on the credit side of the first line.
    const bool purchase = invoice.kind == DocKind::buy || invoice.kind == DocKind::vop;
    QString firstDeal;
    if (invoice.docLines.isEmpty()) {
        const QList<VatEntry> entries = PostingRegistry::instance().vat().entries(db, invoice.id);
        if (!entries.isEmpty())
            firstDeal = entries.first().dealCode;
    }
    for (DocLine &line : lines) {
        const DocLine *source = invoiceLineOf(invoice, line.itemId);
        // A supplier's note changes the price of what the invoice bought:
        // without an item of its own a line corrects the invoice's first.
        if (!source && purchase && !invoice.docLines.isEmpty())
            source = &invoice.docLines.first();
        if (line.dealCode.isEmpty()) {
            if (invoice.docLines.isEmpty())
                line.dealCode = firstDeal;
            else if (source)
                line.dealCode = source->dealCode;
        }
        if (line.accountCode.isEmpty()) {
            if (!invoice.docLines.isEmpty()) {
                if (source)
                    line.accountCode = source->accountCode;
            } else if (!invoice.lines.isEmpty()) {
                line.accountCode = purchase ? invoice.lines.first().debit : invoice.lines.first().credit;
            }
        }
    }
}

QString rateList(const QList<Decimal> &rates)
{
    QStringList texts;
    for (const Decimal &rate : rates)
        texts << rate.toString() + QStringLiteral(" %");
    return texts.join(QStringLiteral(" и "));
}

// A note changes the base and the tax of the invoice it is issued to (ЗДДС,
// чл. 115), so it is taxed at a rate of the invoice: the invoice's only one,
// or one of its own when it has several, under the invoice's deal of that
// rate. Empty when the lines fit, else why not.
QString bindToInvoiceRates(QList<DocLine> &lines, const QList<VatEntry> &entries, const QList<Decimal> &rates,
                           const Database &db)
{
    if (rates.isEmpty())
        return {};
    for (DocLine &line : lines) {
        if (rates.size() == 1)
            line.vatRate = rates.first();
        else if (!rates.contains(line.vatRate))
            return QStringLiteral("Фактурата е с ДДС %1: известието към нея не може да е с %2 %.")
                .arg(rateList(rates), line.vatRate.toString());
        bool fits = false;
        if (!line.dealCode.isEmpty()) {
            const std::optional<LineDeal> deal = PostingRegistry::instance().vat().deal(db, line.dealCode);
            fits = deal && (!deal->rate || *deal->rate == line.vatRate);
        }
        if (fits)
            continue;
        for (const VatEntry &e : entries) {
            if (e.rate == line.vatRate) {
                line.dealCode = e.dealCode;
                break;
            }
        }
    }
    return {};
}

QDate noteDueDate(const Document &invoice, const QDate &date, bool credit)
{
    if (credit)
        return QDate();
    if (invoice.dueDate.isValid() && invoice.date.isValid())
        return date.addDays(invoice.date.daysTo(invoice.dueDate));
    return date.addDays(30);
}

} // namespace

namespace notes {

Document header(const Document &invoice, const QString &typeCode, const QString &title, const QDate &date)
{
    Document note;
    note.typeCode = typeCode;
    note.kind = invoice.kind == DocKind::buy || invoice.kind == DocKind::vop ? invoice.kind : DocKind::sell;
    note.date = date;
    note.partnerId = invoice.partnerId;
    note.partnerName = invoice.partnerName;
    note.basis = QStringLiteral("%1 към ф-ра %2 от %3")
                     .arg(title, invoice.number, invoice.date.toString(QStringLiteral("dd.MM.yyyy")));
    return note;
}

QString filedVatRefusal(const Database &db, const QDate &date)
{
    if (!PostingRegistry::instance().vat().isFiled(db, date.year(), date.month()))
        return {};
    return QStringLiteral("ДДС за %1 е подаден в НАП. Издайте известието с дата в неподаден период.")
        .arg(date.toString(QStringLiteral("MM.yyyy")));
}

void postNumbered(const Database &db, const DocumentRepository &repository, Document &note, const DocType &type,
                  qint64 rangeId, const QString &user, const Document &invoice, const QString &auditMore)
{
    const qint64 seq = repository.takeNextNumber(type.code, rangeId);
    note.number = DocumentRepository::formatNumber(seq, type.padWidth);
    repository.markPosted(note.id, note.number, seq, user);
    // The note's reference holds the number just taken.
    writeAudit(db, user, QStringLiteral("Издадено %1 към %2").arg(note.reference(), invoice.reference()) + auditMore,
               QStringLiteral("document"), note.id);
}

QString standingNotes(const Database &db, qint64 invoiceId, const QString &typeCode)
{
    QStringList references;
    QSqlQuery query = db.exec(
        QStringLiteral("SELECT n.type_code, n.number FROM documents n WHERE n.related_doc_id = ? "
                       "AND n.status = 'posted' AND n.type_code IN ('КИ', 'ДИ', 'КИП', 'ДИП') AND (COALESCE(?, '') = '' OR n.type_code = ?) "
                       "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = n.id AND r.status = 'posted') "
                       "ORDER BY n.doc_date, n.id"),
        {invoiceId, typeCode, typeCode});
    while (query.next()) {
        Document note;
        note.typeCode = query.value(0).toString();
        note.number = query.value(1).toString();
        references << note.reference();
    }
    return references.join(QStringLiteral(", "));
}

} // namespace notes

IdResult DocumentService::supplierNoteLines(bool credit, qint64 invoiceId, const QString &number, const QDate &date,
                                            const QList<DocLine> &lines, const QString &reason)
{
    return noteLines(credit ? supplierCredit : supplierDebit, invoiceId, date, lines, reason, number);
}

IdResult DocumentService::creditNoteLines(qint64 invoiceId, const QDate &date, const QList<DocLine> &lines,
                                          const QString &reason)
{
    return noteLines(creditCode, invoiceId, date, lines, reason);
}

IdResult DocumentService::debitNoteLines(qint64 invoiceId, const QDate &date, const QList<DocLine> &lines,
                                         const QString &reason)
{
    return noteLines(QStringLiteral("ДИ"), invoiceId, date, lines, reason);
}

QList<Decimal> DocumentService::invoiceRates(qint64 invoiceId) const
{
    QList<Decimal> rates;
    for (const VatEntry &e : PostingRegistry::instance().vat().entries(database, invoiceId)) {
        if (!rates.contains(e.rate))
            rates.append(e.rate);
    }
    std::sort(rates.begin(), rates.end(), [](const Decimal &a, const Decimal &b) { return a.value < b.value; });
    return rates;
}

QString DocumentService::rateRemainderRefusal(qint64 invoiceId, const QList<VatEntry> &noteEntries) const
{
    QMap<qint64, Money> asked;
    for (const VatEntry &e : noteEntries)
        asked[e.rate.value] -= e.base;
    QMap<qint64, Money> left;
    // The invoice, its posted notes and the stornos of either, as in the
    // invoice's balance.
    QSqlQuery q = database.exec(QStringLiteral("SELECT id FROM documents WHERE status = 'posted' AND (id = ? OR "
                                               "related_doc_id = ? OR storno_of = ? OR storno_of IN (SELECT id FROM "
                                               "documents WHERE related_doc_id = ? AND status = 'posted'))"),
                                {invoiceId, invoiceId, invoiceId, invoiceId});
    QList<qint64> ids;
    while (q.next())
        ids << q.value(0).toLongLong();
    q.finish();
    for (const qint64 id : std::as_const(ids)) {
        for (const VatEntry &e : PostingRegistry::instance().vat().entries(database, id))
            left[e.rate.value] += e.base;
    }
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        const Money rest = std::max(left.value(it.key()), Money{});
        if (it.value() > rest)
            return QStringLiteral("Известието е за основа %1 EUR с ДДС %2 %, а от фактурата с тази ставка остават %3 EUR.")
                .arg(it.value().toString(), Decimal{it.key()}.toString(), rest.toString());
    }
    return {};
}

Money DocumentService::invoiceBalance(qint64 invoiceId) const
{
    // A storno of a note carries the note's amounts negated, so a cancelled
    // note gives back what it took from the invoice; the storno or the whole
    // credit note of the invoice itself leaves nothing.
    return Money{database
                     .scalar(QStringLiteral("SELECT COALESCE(SUM(COALESCE(vat_base_cents, 0) + "
                                            "COALESCE(vat_amount_cents, 0)), 0) FROM documents WHERE status = "
                                            "'posted' AND (id = ? OR related_doc_id = ? OR storno_of = ? "
                                            "OR storno_of IN (SELECT id FROM documents "
                                            "WHERE related_doc_id = ? AND status = 'posted'))"),
                             {invoiceId, invoiceId, invoiceId, invoiceId})
                     .toLongLong()};
}

IdResult DocumentService::noteLines(const QString &typeCode, qint64 invoiceId, const QDate &date,
                                    const QList<DocLine> &lines, const QString &reason, const QString &supplierNumber)
{
    const bool credit = typeCode == creditCode || typeCode == supplierCredit;
    const QString title = credit ? QStringLiteral("Кредитно известие") : QStringLiteral("Дебитно известие");
    try {
        const std::optional<Document> invoice = repository.load(invoiceId);
        if (invoice) {
            const QString refusal = deny(invoice->typeCode, docKindKey(invoice->kind), "post");
            if (!refusal.isEmpty())
                return IdResult::failure(refusal);
        }
        // A note corrects an invoice, never another note: the sentence names
        // the invoice the earlier one was issued to.
        if (invoice && invoice->extras.relatedDocId >= 1) {
            const std::optional<Document> first = repository.load(invoice->extras.relatedDocId);
            if (first)
                return IdResult::failure(QStringLiteral("%1 е корекция на %2. Въведете известието към %2.")
                                             .arg(invoice->reference(), first->reference()));
        }
        // A supplier's note corrects a purchase invoice, or the protocol by
        // which the company charged itself the tax of the supply (чл. 117
        // ЗДДС); the company issues its own against a sales invoice only.
        const bool protocol = invoice && invoice->typeCode == protocolCode && invoice->kind == DocKind::vop;
        const bool purchase = invoice && (invoice->typeCode == QStringLiteral("ФП") || protocol);
        if (!invoice || (invoice->typeCode != QStringLiteral("ФА") && !purchase))
            return IdResult::failure(QStringLiteral("%1 се издава към фактура за продажба.").arg(title));
        // The recipient who owes the tax corrects it by a protocol of its
        // own in the note's month (чл. 115 and 117 ЗДДС): negative for a
        // credit note, positive for a debit note.
        const QString code = protocol ? protocolCode
                             : purchase ? (credit ? supplierCredit : supplierDebit)
                                        : (credit ? creditCode : QStringLiteral("ДИ"));
        const QString number = supplierNumber.simplified();
        if (purchase && number.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете номера на известието от доставчика."));
        if (!invoice->posted)
            return IdResult::failure(QStringLiteral("Фактурата не е осчетоводена."));
        if (invoice->reversed)
            return IdResult::failure(QStringLiteral("Фактурата е сторнирана изцяло."));
        QString problem = checkDate(date);
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        if (date < invoice->date)
            return IdResult::failure(QStringLiteral("Известието не може да е с дата преди фактурата."));
        const QString why = reason.simplified();
        if (why.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете основанието за издаване на известието."));
        const std::optional<DocType> type = repository.docType(code);
        if (!type)
            return IdResult::failure(QStringLiteral("Липсва вид документ „%1“.").arg(title));
        // The supplier's note belongs to the month of its own date, like the
        // company's: a filed month stays as it was filed.
        problem = notes::filedVatRefusal(database, date);
        if (!problem.isEmpty())
            return IdResult::failure(purchase ? problem.replace(QStringLiteral("Издайте известието"),
                                                                QStringLiteral("Известието се въвежда"))
                                              : problem);
        if (purchase && duplicatesChecked()
            && (protocol ? protocolNoteEntered(database, invoice->partnerId, number)
                         : repository.isDuplicate(code, invoice->partnerId, number, 0)))
            return IdResult::failure(QStringLiteral("Вече има известие с този номер от същия доставчик."));

        DocumentInput input;
        input.typeCode = code;
        input.date = date;
        input.partnerId = invoice->partnerId;
        input.docLines = lines;
        completeFromInvoice(input.docLines, *invoice, database);
        const QList<Decimal> rates = invoiceRates(invoice->id);
        problem = bindToInvoiceRates(input.docLines, PostingRegistry::instance().vat().entries(database, invoice->id),
                                     rates, database);
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        if (purchase && !protocol && !credit) {
            // A supplier's credit note may send goods back; a debit note
            // changes the price, and goods delivered beyond the invoice
            // come in with a document of their own.
            for (qsizetype i = 0; i < input.docLines.size(); ++i) {
                const DocLine &line = input.docLines.at(i);
                if (line.itemId >= 1 && PostingRegistry::instance().lineItem(database, line.itemId).goods)
                    return IdResult::failure(
                        QStringLiteral("Ред %1: дебитното известие от доставчика променя цената. Доставената "
                                       "допълнително стока се заприходява с отделна фактура.")
                            .arg(i + 1));
            }
        }
        const bool foreign = inForeignCurrency(invoice->extras);
        if (foreign) {
            input.extras.currency = invoice->extras.currency;
            input.extras.fxRate = invoice->extras.fxRate;
        }
        // A note to a sale of the OSS scheme changes that state's tax at
        // the invoice's rate (ЗДДС, чл. 115; Directive 2006/112/ЕО, чл. 90),
        // also of a sale an older version kept without its state.
        bool ossSale =
            database.scalar(QStringLiteral("SELECT oss_country IS NOT NULL FROM documents WHERE id = ?"), {invoice->id})
                .toBool();
        for (const VatEntry &entry : PostingRegistry::instance().vat().entries(database, invoice->id))
            ossSale = ossSale || chargesRateOfMemberState(entry.dealCode);
        BuiltLines built = buildLines(input, invoice->kind, credit, ossSale);
        if (!built.error.isEmpty())
            return IdResult::failure(built.error);
        for (const VatEntry &e : built.vatEntries) {
            if (!rates.isEmpty() && !rates.contains(e.rate))
                return IdResult::failure(QStringLiteral("Фактурата е с ДДС %1: известието към нея не може да е с %2 %.")
                                             .arg(rateList(rates), e.rate.toString()));
        }
        // A note corrects its invoice: one issued before the company was
        // registered for VAT stays without VAT, whenever the note is dated.
        const QString unregistered =
            PostingRegistry::instance().vat().unregistered(database, invoice->date, docKindKey(invoice->kind));
        if (!unregistered.isEmpty()) {
            if (built.vat.value_or(Money{}).cents != 0)
                return IdResult::failure(unregistered);
            built.vatEntries.clear();
        }
        const Money total = built.base.value_or(Money{}) + built.vat.value_or(Money{});
        // The line builder checks the value of a debit note only; a credit
        // note of negative quantities would raise what the customer owes.
        if (credit && total.cents >= 0)
            return IdResult::failure(QStringLiteral("Стойността на документа трябва да е по-голяма от нула."));
        const Money balance = invoiceBalance(invoice->id);
        if (credit && balance < -total)
            return IdResult::failure(QStringLiteral("Известието е за %1 EUR, а от фактурата остават %2 EUR.")
                                         .arg((-total).toString(), balance.toString()));
        // Of an invoice taxed at several rates, a credit note lowers the base
        // at its own rate, and no more than the invoice still has at it
        // (ЗДДС, чл. 115): a supply at 9 % never turns negative because the
        // one at 20 % beside it is larger.
        if (credit && rates.size() > 1) {
            const QString refusal = rateRemainderRefusal(invoice->id, built.vatEntries);
            if (!refusal.isEmpty())
                return IdResult::failure(refusal);
        }

        Document note = notes::header(*invoice, code, title, date);
        if (protocol) {
            // The protocol names the supplier's note and invoice, and keeps
            // the note's number as the protocol it corrects keeps the
            // invoice's.
            const QString supplierInvoice = invoice->extras.noteReason.isEmpty() ? invoice->number : invoice->extras.noteReason;
            note.basis = QStringLiteral("Протокол по чл. 117 ЗДДС към %1 № %2 към ф-ра %3: %4")
                             .arg(title.toLower(), number, supplierInvoice, why);
        }
        note.dueDate = noteDueDate(*invoice, date, credit);
        note.vatBase = built.base;
        note.vatAmount = built.vat;
        note.vatRate = built.rate;
        note.lines = built.lines;
        note.docLines = built.docLines;
        note.extras.relatedDocId = invoice->id;
        note.extras.noteReason = protocol ? number : why;
        if (foreign) {
            note.extras.currency = invoice->extras.currency;
            note.extras.fxRate = invoice->extras.fxRate;
            note.extras.fxBase = built.fxBase;
            note.extras.fxVat = built.fxVat;
        }
        markCurrency(note);

        Transaction tx(database);
        note.id = repository.insertDraft(note, std::nullopt, user);
        repository.replaceDocLines(note.id, note.docLines);
        repository.saveExtras(note.id, note.extras);
        // A note of an OSS sale belongs to the same member state and kind of
        // supply, so that it changes the OSS quarter of its own date.
        database.exec(QStringLiteral("UPDATE documents SET oss_country = i.oss_country, oss_kind = i.oss_kind FROM "
                                     "documents i WHERE i.id = ? AND documents.id = ? AND i.oss_country IS NOT NULL"),
                      {invoice->id, note.id});
        PostingRegistry::instance().vat().setEntries(database, note.id, built.vatEntries);
        // Goods a credit note takes back return to stock.
        const PostingContext context{database, user};
        for (const auto &participant : PostingRegistry::instance().participants())
            participant->postNote(context, note, invoice->id);
        const QString auditMore = QStringLiteral(" за %1 EUR: %2").arg(total.toString(), why);
        if (purchase && !protocol) {
            // The supplier numbered it; the audit names what it corrects.
            note.number = number;
            repository.markPosted(note.id, number, std::nullopt, user);
            writeAudit(database, user,
                       QStringLiteral("Въведено %1 към %2").arg(note.reference(), invoice->reference()) + auditMore,
                       QStringLiteral("document"), note.id);
        } else {
            notes::postNumbered(database, repository, note, *type, repository.rangeOf(invoice->id), user, *invoice,
                                auditMore);
        }
        tx.commit();
        return IdResult::success(note.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(valueTooLarge());
    }
}

} // namespace tolmo
