/*
 * Gathers what was typed into the form into one record, hands it to a service and reports the
 * outcome. input() only reads the fields, putting defaults where text does not parse, so saveNow()
 * tests the typed text itself where a default would hide a mistake. saveNow() first brings the
 * preview up to date, then takes one of two roads: trade documents go to TradeService, all others
 * through input() to DocumentService. Either way 0 means nothing was reported as saved and
 * setError() holds the reason, while success reloads the record for its reference and ends with a
 * signal.
 */
#include "DocumentForm.h"

#include "AnalyticFields.h"
#include "AppController.h"
#include "InvoiceLinesModel.h"
#include "LineGridModel.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/common/TypedDate.h"
#include "services/documents/DocumentService.h"
#include "services/sales/ReceivablesService.h"
#include "services/sales/TradeService.h"
#include "services/vat/OssService.h"

#include <QRegularExpression>

namespace {

using analyticfields::idOf;

// Kinds filled in by partner, tax base and VAT rate; input() gives every other kind a debit, a
// credit and an amount instead.
bool isInvoiceKind(const QString &kind)
{
    return kind == QLatin1String("sell") || kind == QLatin1String("buy") || kind == QLatin1String("vop");
}

} // namespace

tolmo::DocumentInput DocumentForm::input() const
{
    tolmo::DocumentInput in;
    in.id = m_editId;
    // A new document has no earlier revision to be compared with, so it carries -1.
    in.readRevision = m_editId > 0 ? m_editRevision : -1;
    in.typeCode = typeCode();
    in.date = tolmo::typedDate(m_date);
    in.number = m_number;
    in.rangeId = idOf(m_rangeId);
    in.basis = m_basis;
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    if (isInvoiceKind(m_kind)) {
        in.dealCode = m_deal;
        // A country left in the field from a sale is not passed on with a purchase.
        if (m_kind == QLatin1String("sell"))
            in.extras.ossCountry = m_ossCountry;
        in.partnerId = m_partnerId;
        // A draft's own due date (an e-invoice carries the supplier's)
        // stands while the partner and the date it was set against do; a
        // new invoice, or one given another partner or date, takes the
        // partner's terms.
        const bool keepDue = m_editId > 0 && storedDue.due.isValid() && storedDue.partnerId == m_partnerId
                             && storedDue.date == in.date;
        // Say the stored draft has partner 7, date 1 March and due date 15 March. Saved unchanged
        // it keeps 15 March; moved to 2 March it gets the partner's terms, or 1 April (30 days on)
        // when no database is open. If the typed date is invalid and nothing is kept, dueDate
        // stays unset.
        if (keepDue)
            in.dueDate = storedDue.due;
        else if (in.date.isValid())
            in.dueDate = db ? tolmo::ReceivablesService(*db, QString()).dueDate(m_partnerId, in.date)
                            : in.date.addDays(30);
        in.posting.account = m_account;
        in.posting.base = tolmo::Money::parse(m_base).value_or(tolmo::Money{});
        // The value is held multiplied by Decimal::scale, so this default means 20. It replaces
        // only a rate that fails to parse, not one that parses to a low number.
        in.posting.vatRate = tolmo::Decimal::parse(m_rate).value_or(tolmo::Decimal{20 * tolmo::Decimal::scale});
        in.extras.currency = m_currency;
        // These amounts belong to the partner they were stored with. Unlike the due date they
        // outlast a change of the document's date, but another partner drops them.
        if (m_editId > 0 && storedDue.partnerId == m_partnerId) {
            in.extras.prepaid = tolmo::Money{storedDue.prepaid};
            in.extras.fxPrepaid = tolmo::Money{storedDue.fxPrepaid};
            in.extras.statedVat = tolmo::Money{storedDue.statedVat};
        }
        // Without a currency, a rate still standing in the field is ignored.
        in.extras.fxRate = m_currency.isEmpty() ? tolmo::Decimal{}
                                                : tolmo::Decimal::parse(m_fxRate).value_or(tolmo::Decimal{});
        if (m_byLines) {
            // Problems in the lines are not asked for here; saveNow() reads the lines again to get
            // them before it saves.
            in.docLines = m_invoiceLines->lines(nullptr);
            in.extras.taxEventDate = tolmo::typedDate(m_taxEventDate);
            in.extras.paymentMethod = m_paymentMethod;
            in.extras.vatBasis = m_vatBasis.trimmed();
            if (m_kind == QLatin1String("sell") && app)
                in.extras.composer = app->userName();
            if (m_kind == QLatin1String("sell"))
                in.extras.saleWarehouseId = idOf(m_warehouseId);
        }
    } else {
        // The debit account's name wins when both accounts are in the map; the credit's is used
        // when only that one is. With neither, or for a kind other than bank and cash, the label
        // is one of the fixed texts below.
        const QString creditName = cashAccountNames.value(m_credit);
        const QString name = cashAccountNames.value(m_debit, creditName);
        if (!name.isEmpty() && (m_kind == QLatin1String("bank") || m_kind == QLatin1String("cash")))
            in.partnerLabel = name;
        else
            in.partnerLabel = m_kind == QLatin1String("bank")   ? QStringLiteral("Разплащателна сметка")
                              : m_kind == QLatin1String("cash") ? QStringLiteral("Каса")
                                                                : QStringLiteral("Вътрешен документ");
        in.posting.debit = m_debit;
        in.posting.credit = m_credit;
        in.posting.amount = tolmo::Money::parse(m_amount).value_or(tolmo::Money{});
        in.posting.note = m_basis;
        in.partnerId = idOf(analyticValues.value(QStringLiteral("partner")));
        if (!m_settleKey.isEmpty() && !m_settleOptions.isEmpty()) {
            // Only a key among the items now offered is handed over: one left
            // from another account or partner is dropped.
            for (const QVariant &entry : m_settleOptions) {
                const QVariantMap option = entry.toMap();
                if (option.value(QStringLiteral("value")).toString() != m_settleKey)
                    continue;
                // The whole amount of the document goes to the one chosen item.
                in.settlements.append(tolmo::SettlementInput{1, m_settleKey, in.posting.amount, tolmo::Money{}});
                // The item's own partner takes the place of the one from the analytic fields, so
                // the document and the item it settles name the same partner.
                in.partnerId = option.value(QStringLiteral("partnerId")).toLongLong();
                break;
            }
        }
    }
    // With several lines the form's own analytics stay out of the header; saveNow() may still put
    // an employee there from the grid.
    if (!m_multi)
        analyticfields::toLine(analyticValues, in.analytics);
    return in;
}

// A service's sentence about its n-th line names the grid's own row, where
// blank rows count.
QString DocumentForm::numberedError(const QString &text, const QList<int> &numbers) const
{
    static const QRegularExpression pattern(QStringLiteral("^Ред (\\d+): "));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return text;
    // With numbers 1, 3, 4 (the grid's second row is blank) "Ред 2: " becomes "Ред 3: ". A number
    // too big for int reads as 0 and, like one past the end of the list, leaves the text as it
    // was.
    const int n = match.captured(1).toInt();
    if (n < 1 || n > numbers.size())
        return text;
    return QStringLiteral("Ред %1: ").arg(numbers.at(n - 1)) + text.mid(match.capturedLength());
}

qint64 DocumentForm::save(bool post)
{
    return guarded<qint64>(0, [&] { return saveNow(post); });
}

qint64 DocumentForm::saveNow(bool post)
{
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    if (!db) {
        setError(QStringLiteral("Няма отворена фирма."));
        return 0;
    }
    // The settlement offered must be the one of the fields as they are now.
    flushPreview();
    // This branch returns on its own and does not look at post: a trade document is saved the same
    // way for either value.
    if (isTrade()) {
        tolmo::TradeDoc doc;
        doc.id = m_tradeId;
        doc.kind = m_kind;
        doc.date = tolmo::typedDate(m_date);
        doc.partnerId = m_partnerId;
        doc.note = m_basis;
        doc.validUntil = tolmo::typedDate(m_validUntil);
        doc.status = QStringLiteral("open");
        QString problem;
        doc.lines = m_invoiceLines->lines(&problem);
        if (!problem.isEmpty()) {
            setError(problem);
            return 0;
        }
        if (!doc.date.isValid()) {
            setError(QStringLiteral("Въведете дата във вида дд.мм.гггг."));
            return 0;
        }
        // An empty field and unreadable text both give an invalid date, so the text tells them
        // apart: blank means no term, anything else must parse.
        if (!m_validUntil.trimmed().isEmpty() && !doc.validUntil.isValid()) {
            setError(QStringLiteral("Срокът е във вида дд.мм.гггг."));
            return 0;
        }
        tolmo::TradeService service(*db, app->userName());
        const tolmo::IdResult result = service.save(doc);
        if (!result.ok()) {
            setError(numberedError(result.error, m_invoiceLines->lineNumbers()));
            return 0;
        }
        // The record is already saved here; if it cannot be loaded again, only the reference is
        // missing from the message.
        const std::optional<tolmo::TradeDoc> stored = service.load(result.id);
        app->documentsModified();
        Q_EMIT tradeSaved(result.id,
                          QStringLiteral("Записана %1").arg(stored ? stored->reference().toLower() : QString()));
        return result.id;
    }

    tolmo::DocumentInput in = input();
    if (!in.date.isValid()) {
        setError(QStringLiteral("Въведете дата във вида дд.мм.гггг."));
        return 0;
    }
    tolmo::DocumentService service(*db, app->userName(),
                                   tolmo::PostingAccounts{QStringLiteral("411"), QStringLiteral("401"),
                                                          QStringLiteral("4531"), QStringLiteral("4532")});
    tolmo::IdResult result;
    QList<int> numbers;
    if (m_multi) {
        QString problem;
        const QList<tolmo::EntryLine> gridLines = m_grid->lines(&problem);
        if (!problem.isEmpty()) {
            setError(problem);
            return 0;
        }
        // The header takes the first employee found: lines with employeeId 0, 12 and 15 give 12.
        // If no line has one, the header is left alone.
        if (orderType == QStringLiteral("АО")) {
            for (const tolmo::EntryLine &line : gridLines) {
                if (line.employeeId > 0) {
                    in.analytics.employeeId = line.employeeId;
                    break;
                }
            }
        }
        numbers = m_grid->lineNumbers();
        service.userEntry = true;
        result = service.saveLines(in, gridLines, post);
    } else if (m_byLines && isInvoice()) {
        QString problem;
        // Called only for the problem text; the lines themselves are already in the input.
        m_invoiceLines->lines(&problem);
        if (!problem.isEmpty()) {
            setError(problem);
            return 0;
        }
        // A blank tax event date is allowed and goes on as an invalid date; only typed text that
        // cannot be read is refused.
        if (!m_taxEventDate.trimmed().isEmpty() && !in.extras.taxEventDate.isValid()) {
            setError(QStringLiteral("Датата на данъчното събитие е във вида дд.мм.гггг."));
            return 0;
        }
        numbers = m_invoiceLines->lineNumbers();
        result = service.save(in, post);
    } else {
        const bool invoice = isInvoice();
        // input() has already turned unreadable text into a default amount, so the field is parsed
        // once more to catch it. Only readability is tested here. On this path numbers stays
        // empty, so numberedError() passes the service's text on unchanged.
        if (!tolmo::Money::parse(invoice ? m_base : m_amount)) {
            setError(invoice ? QStringLiteral("Въведете данъчна основа, по-голяма от нула.")
                             : QStringLiteral("Въведете сума и различни сметки по дебит и кредит."));
            return 0;
        }
        result = service.save(in, post);
    }
    if (!result.ok()) {
        setError(numberedError(result.error, numbers));
        return 0;
    }
    // Read back for the reference and the new revision; the save stands even when nothing comes
    // back, and the messages then do without the reference.
    const std::optional<tolmo::Document> stored = service.repository.load(result.id);
    const QString reference = stored ? stored->reference() : QString();
    // Saved again from this form, the draft is compared with what it wrote.
    if (stored && !post && result.id == m_editId)
        m_editRevision = stored->revision;
    QString message = (post ? QStringLiteral("Осчетоводен документ ") : QStringLiteral("Записана чернова ")) + reference;
    // A back-dated sale may put later sales past the threshold of distance
    // sales: the accountant learns which and what to do.
    if (const QString notice = post ? tolmo::OssService(*db, app->userName()).displacedNotice(result.id) : QString();
        !notice.isEmpty())
        message += QStringLiteral(". ") + notice;
    app->rememberUndo(post ? QStringLiteral("posted") : QStringLiteral("draft"), result.id,
                      stored ? reference : QStringLiteral("Документът"));
    app->documentsModified();
    Q_EMIT saved(result.id, message);
    return result.id;
}
