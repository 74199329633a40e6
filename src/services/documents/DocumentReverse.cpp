// Cancelling and copying documents: a posted document is never changed, it is
// reversed by a storno or, for a sales invoice, by a credit note; drafts may
// be deleted; any document may be copied into a new draft.
#include "services/documents/DocumentService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Money.h"
#include "services/documents/DocumentNoteParts.h"
#include "services/documents/PostingRegistry.h"
#include "services/ledger/ClosingEntries.h"
#include "services/ledger/PeriodService.h"

#include <QSqlQuery>

#include <algorithm>
#include <stdexcept>

namespace tolmo {

namespace {

const QString missingDocument = QStringLiteral("Документът не съществува.");
const QString onlySalesInvoice = QStringLiteral("Кредитно известие се издава само към фактура за продажба.");

std::optional<Money> negated(const std::optional<Money> &value)
{
    if (!value)
        return std::nullopt;
    return Money{-value->cents};
}

bool reverseMode(const Database &db)
{
    return settingText(db, QStringLiteral("storno_reverse")) == QLatin1String("1");
}

// Why the storno of a closing cannot be dated on the closing's own day:
// that month is closed. Months are reopened from the latest one back, so
// the sentence names every month to open; empty when the month is open.
QString closedClosingMonth(const Database &db, const QString &user, const Document &closingDocument)
{
    const QDate day = closingDocument.date;
    if (!PeriodService(db, user).isClosed(day))
        return {};
    const QString month = periodLabel(day.year(), day.month());
    QSqlQuery latest = db.exec(QStringLiteral("SELECT year, month FROM periods WHERE status = 'closed' "
                                              "ORDER BY year DESC, month DESC LIMIT 1"));
    const QString last = latest.next() ? periodLabel(latest.value(0).toInt(), latest.value(1).toInt()) : month;
    const QString toOpen = last == month ? QStringLiteral("го")
                                         : QStringLiteral("периодите от %1 назад до %2").arg(last, month);
    return QStringLiteral("%1 се сторнира с датата си %2: приключването принадлежи на %3 г. Период %4 е приключен; "
                          "отключете %5 от Файл › Периоди и сторнирайте отново.")
        .arg(closingDocument.reference(), day.toString(QStringLiteral("dd.MM.yyyy")), QString::number(day.year()), month, toOpen);
}

} // namespace

void DocumentService::copyVatEntries(qint64 fromId, qint64 toId, const QDate &date, bool negate) const
{
    const DocumentVatRules &vat = PostingRegistry::instance().vat();
    QList<VatEntry> entries = vat.entries(database, fromId);
    const QString period = date.toString(QStringLiteral("yyyy-MM"));
    for (VatEntry &entry : entries) {
        if (negate) {
            entry.base = Money{-entry.base.cents};
            entry.vat = Money{-entry.vat.cents};
            // The VAT return sums the deductible part where one is recorded:
            // left positive, a storno would keep a tax credit for VAT it
            // cancels.
            entry.deductible = negated(entry.deductible);
        }
        entry.period = period;
    }
    vat.setEntries(database, toId, entries);
}

void DocumentService::reverseEffects(qint64 reversed, qint64 reversal, const QDate &date) const
{
    const PostingContext context{database, user};
    for (const auto &participant : PostingRegistry::instance().participants())
        participant->reverse(context, reversed, reversal, date);
}

QString DocumentService::stornoLeavesInvoiceWhole(const Document &source) const
{
    if (source.typeCode == QStringLiteral("ФА") || source.typeCode == QStringLiteral("ФП")) {
        const QString standing = notes::standingNotes(database, source.id);
        if (!standing.isEmpty())
            return QStringLiteral("Към фактурата има известия (%1). Първо сторнирайте известията.").arg(standing);
        return {};
    }
    // Without the debit note the invoice must still cover its credit notes.
    const bool supplier = source.typeCode == QStringLiteral("ДИП");
    if ((source.typeCode != QStringLiteral("ДИ") && !supplier) || source.extras.relatedDocId < 1)
        return {};
    const Money noteTotal{source.vatBase.value_or(Money{}).cents + source.vatAmount.value_or(Money{}).cents};
    const Money left{invoiceBalance(source.extras.relatedDocId).cents - noteTotal.cents};
    if (left.cents >= 0)
        return {};
    return QStringLiteral("Без дебитното известие кредитните известия към фактурата ще я надвишат с %1 EUR. "
                          "Първо сторнирайте кредитните известия (%2).")
        .arg(Money{-left.cents}.toString(),
             notes::standingNotes(database, source.extras.relatedDocId,
                                  supplier ? QStringLiteral("КИП") : QStringLiteral("КИ")));
}

QDate DocumentService::stornoDay(qint64 id, const QDate &today) const
{
    const std::optional<Document> source = repository.load(id);
    if (!source)
        return {};
    if (source->typeCode == closing::documentType())
        return source->date;
    const QDate monthEnd(source->date.year(), source->date.month(), source->date.daysInMonth());
    const QDate day = std::clamp(today, source->date, monthEnd);
    if (day == today || !checkDate(day).isEmpty())
        return today;
    // A reversal in a year whose income and expenses are closed would stand
    // outside its result.
    const bool yearClosed =
        database.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents d WHERE d.type_code = ? AND d.status = 'posted' "
                                       "AND d.storno_of IS NULL AND d.doc_date BETWEEN ? AND ? AND NOT EXISTS (SELECT 1 FROM "
                                       "documents s WHERE s.storno_of = d.id))"),
                        {closing::documentType(), isoDate(QDate(day.year(), 1, 1)), isoDate(QDate(day.year(), 12, 31))})
            .toBool();
    const DocumentVatRules &vat = PostingRegistry::instance().vat();
    if (yearClosed || (!vat.entries(database, id).isEmpty() && vat.isFiled(database, day.year(), day.month())))
        return today;
    return day;
}

IdResult DocumentService::storno(qint64 id, const QDate &date)
{
    try {
        // Whether the document may be reversed is read inside the write: two
        // programs reversing it at once would otherwise both find it standing.
        Transaction tx(database);
        const std::optional<Document> source = repository.load(id);
        if (!source)
            return IdResult::failure(missingDocument);
        QString problem = deny(source->typeCode, docKindKey(source->kind), "post");
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        if (!source->posted)
            return IdResult::failure(
                QStringLiteral("Само осчетоводен документ може да бъде сторниран. Черновата може да се изтрие."));
        if (source->stornoOf >= 1)
            return IdResult::failure(QStringLiteral("Сторно документ не може да бъде сторниран."));
        if (source->reversed)
            return IdResult::failure(QStringLiteral("Документът вече е сторниран."));
        // A closing belongs to its year: reversed on a later day it would
        // leave that year without its closing for good (the year holds the
        // closing, not its storno) and bring the year's income and expenses
        // into the year of the storno. Whoever asks, it is reversed on its
        // own day.
        const bool closingDocument = source->typeCode == closing::documentType();
        const QDate day = closingDocument ? source->date : date;
        problem = closingDocument ? closedClosingMonth(database, user, *source) : QString();
        if (problem.isEmpty())
            problem = checkDate(day);
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        problem = stornoLeavesInvoiceWhole(*source);
        if (!problem.isEmpty())
            return IdResult::failure(problem);

        const bool reverse = reverseMode(database);
        Document doc;
        doc.typeCode = QStringLiteral("СТ");
        doc.kind = source->kind;
        doc.number = source->number;
        doc.partnerId = source->partnerId;
        doc.partnerName = source->partnerName;
        doc.date = day;
        doc.basis = QStringLiteral("Сторно на %1 %2").arg(source->typeCode, source->number);
        doc.stornoOf = source->id;
        doc.paid = true;
        doc.vatBase = negated(source->vatBase);
        doc.vatAmount = negated(source->vatAmount);
        doc.vatRate = source->vatRate;
        doc.lines = reverse ? reverseLines(source->lines) : stornoLines(source->lines);

        doc.id = repository.insertDraft(doc);
        copyVatEntries(source->id, doc.id, day, true);
        reverseEffects(source->id, doc.id, day);
        const DocumentVatRules &vat = PostingRegistry::instance().vat();
        if (!vat.entries(database, doc.id).isEmpty() && vat.isFiled(database, day.year(), day.month()))
            return IdResult::failure(QStringLiteral("ДДС за %1 е подаден в НАП. Сторнирайте с дата в неподаден период.")
                                         .arg(day.toString(QStringLiteral("MM.yyyy"))));
        repository.markPosted(doc.id, source->number, std::nullopt, user);
        writeAudit(database, user,
                   QStringLiteral("Сторниран документ %1 %2")
                       .arg(source->reference(),
                            reverse ? QStringLiteral("с обратна статия") : QStringLiteral("с червено сторно")),
                   QStringLiteral("document"), doc.id);
        tx.commit();
        return IdResult::success(doc.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(valueTooLarge());
    }
}

IdResult DocumentService::creditNote(qint64 invoiceId, const QDate &date)
{
    try {
        const std::optional<Document> invoice = repository.load(invoiceId);
        if (!invoice)
            return IdResult::failure(onlySalesInvoice);
        QString problem = deny(invoice->typeCode, docKindKey(invoice->kind), "post");
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        if (invoice->typeCode != QStringLiteral("ФА"))
            return IdResult::failure(onlySalesInvoice);
        if (!invoice->posted)
            return IdResult::failure(QStringLiteral("Фактурата не е осчетоводена."));
        if (invoice->reversed)
            return IdResult::failure(QStringLiteral("Към фактурата вече има кредитно известие или сторно."));
        problem = checkDate(date);
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        // The note copies the whole invoice, so with notes of its own still
        // standing it would take back what they already took or leave what
        // they added on a cancelled invoice.
        const QString standing = notes::standingNotes(database, invoice->id);
        if (!standing.isEmpty())
            return IdResult::failure(
                QStringLiteral("Към фактурата има известия (%1), от нея остават %2 EUR. Издайте кредитно известие "
                               "за остатъка по редове или първо сторнирайте известията.")
                    .arg(standing, invoiceBalance(invoice->id).toString()));
        const std::optional<DocType> type = repository.docType(QStringLiteral("КИ"));
        if (!type)
            return IdResult::failure(QStringLiteral("Липсва вид документ „Кредитно известие“."));

        Document note = notes::header(*invoice, type->code, QStringLiteral("Кредитно известие"), date);
        note.stornoOf = invoice->id;
        note.vatBase = Money{-invoice->vatBase.value_or(Money{}).cents};
        note.vatAmount = Money{-invoice->vatAmount.value_or(Money{}).cents};
        note.vatRate = invoice->vatRate;
        note.lines = stornoLines(invoice->lines);
        for (EntryLine &line : note.lines)
            line.note.replace(QStringLiteral("Сторно: "), QStringLiteral("Кредитно известие: "));
        // The note takes back the invoice in the invoice's own currency, so
        // that its totals, its print and its e-invoice match its 411 line.
        const bool foreign = !invoice->extras.currency.isEmpty() && invoice->extras.currency != QLatin1String("EUR");
        if (foreign) {
            note.extras.currency = invoice->extras.currency;
            note.extras.fxRate = invoice->extras.fxRate;
            note.extras.fxBase = Money{-invoice->extras.fxBase.cents};
            note.extras.fxVat = Money{-invoice->extras.fxVat.cents};
        }

        Transaction tx(database);
        note.id = repository.insertDraft(note);
        if (foreign)
            repository.saveExtras(note.id, note.extras);
        // The note of an OSS sale keeps its member state and kind of supply.
        database.exec(QStringLiteral("UPDATE documents SET oss_country = i.oss_country, oss_kind = i.oss_kind FROM "
                                     "documents i WHERE i.id = ? AND documents.id = ? AND i.oss_country IS NOT NULL"),
                      {invoice->id, note.id});
        copyVatEntries(invoice->id, note.id, date, true);
        reverseEffects(invoice->id, note.id, date);
        problem = notes::filedVatRefusal(database, date);
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        notes::postNumbered(database, repository, note, *type, 0, user, *invoice);
        tx.commit();
        return IdResult::success(note.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(valueTooLarge());
    }
}

IdResult DocumentService::clone(qint64 id, const QDate &date)
{
    try {
        const std::optional<Document> source = repository.load(id);
        if (!source)
            return IdResult::failure(missingDocument);
        QString problem = deny(source->typeCode, docKindKey(source->kind), "enter");
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        if (source->stornoOf >= 1)
            return IdResult::failure(
                QStringLiteral("Сторно документ или кредитно известие не може да бъде клониран."));
        problem = checkDate(date);
        if (!problem.isEmpty())
            return IdResult::failure(problem);

        // The copy keeps the payment term, not the due date itself.
        const QDate dueDate = source->dueDate.isValid() && source->date.isValid()
                                  ? date.addDays(source->date.daysTo(source->dueDate))
                                  : QDate();

        if (!source->docLines.isEmpty()) {
            DocumentInput input;
            input.typeCode = source->typeCode;
            input.date = date;
            input.partnerId = source->partnerId;
            if (source->partnerId < 1)
                input.partnerLabel = source->partnerName;
            input.basis = source->basis;
            input.dueDate = dueDate;
            input.docLines = source->docLines;
            input.extras = source->extras;
            input.extras.taxEventDate = QDate();
            const std::optional<DocType> type = repository.docType(source->typeCode);
            const bool numberedByHand = type && type->numbering != QLatin1String("auto");
            if (numberedByHand)
                input.number = QStringLiteral("(копие)");
            const IdResult saved = save(input, false);
            if (saved.ok() && numberedByHand)
                database.exec(QStringLiteral("UPDATE documents SET number = NULL WHERE id = ? AND status = 'draft'"),
                              {saved.id});
            return saved;
        }

        Document copy = *source;
        copy.id = 0;
        copy.number.clear();
        copy.date = date;
        copy.posted = false;
        copy.stornoOf = 0;
        copy.reversed = false;
        copy.paid = false;
        copy.dueDate = dueDate;
        copy.createdBy.clear();
        copy.postedBy.clear();
        DocExtras extras = source->extras;
        extras.taxEventDate = QDate();
        extras.relatedDocId = 0;
        extras.noteReason.clear();

        Transaction tx(database);
        copy.id = repository.insertDraft(copy, std::nullopt, user);
        repository.saveExtras(copy.id, extras);
        copyVatEntries(source->id, copy.id, date, false);
        writeAudit(database, user, QStringLiteral("Клониран %1 като чернова").arg(source->reference()),
                   QStringLiteral("document"), copy.id);
        tx.commit();
        return IdResult::success(copy.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(valueTooLarge());
    }
}

IdResult DocumentService::deleteDraft(qint64 id)
{
    try {
        // Read inside the write: a draft another program posts meanwhile
        // is no longer deleted.
        Transaction tx(database);
        const std::optional<Document> document = repository.load(id);
        if (!document)
            return IdResult::failure(missingDocument);
        QString problem = deny(document->typeCode, docKindKey(document->kind), "delete");
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        if (document->posted)
            return IdResult::failure(QStringLiteral("Осчетоводен документ не може да бъде изтрит. Сторнирайте го."));
        problem = checkDate(document->date);
        if (!problem.isEmpty())
            return IdResult::failure(problem);

        repository.deleteDraft(id);
        writeAudit(database, user, QStringLiteral("Изтрита чернова %1").arg(document->reference()),
                   QStringLiteral("document"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult DocumentService::setPaid(qint64 id, bool paid)
{
    try {
        const std::optional<Document> document = repository.load(id);
        if (!document)
            return IdResult::failure(missingDocument);
        const QString problem = deny(document->typeCode, docKindKey(document->kind), "enter");
        if (!problem.isEmpty())
            return IdResult::failure(problem);

        Transaction tx(database);
        repository.setPaid(id, paid);
        writeAudit(database, user,
                   QStringLiteral("%1 %2").arg(paid ? QStringLiteral("Отбелязан като платен")
                                                    : QStringLiteral("Отбелязан като неплатен"),
                                               document->reference()),
                   QStringLiteral("document"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
