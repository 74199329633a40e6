// The SEPA credit-transfer file the bank takes: pain.001.001.03.
#include "services/bank/SepaFile.h"

#include "services/common/Identifiers.h"

#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace tolmo {

namespace {

// Whether XML 1.0 can carry the character at all (its production Char).
bool sepaCarried(char32_t c)
{
    // The gaps are deliberate: D800 to DFFF are surrogate halves, and FFFE and FFFF are no
    // characters. Tab, line feed and carriage return pass here, so they do not count as cleaned;
    // sepaText still turns them into spaces when it simplifies.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The text as the file carries it: what XML cannot carry made a blank,
// white space simplified, then the first `limit` characters, a character
// outside the basic plane counting as one. *cleaned is set when a character
// had to go.
QString sepaText(const QString &text, int limit, bool *cleaned)
{
    QString carried;
    carried.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A whole pair is copied without asking sepaCarried, since pairs encode only 10000 to
        // 10FFFF, which XML allows. The inner ++i steps over the low half, which would otherwise
        // be met alone on the next turn and replaced.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            carried += c;
            carried += text.at(++i);
        } else if (c.isSurrogate() || !sepaCarried(c.unicode())) {
            // A blank, not a deletion, keeps the words on both sides apart: "A", a control
            // character and "B" become "A B", not "AB".
            carried += QLatin1Char(' ');
            *cleaned = true;
        } else {
            carried += c;
        }
    }
    // Simplified before the cut, so that runs of white space do not use up the limit.
    carried = carried.simplified();
    qsizetype end = 0;
    // end counts UTF-16 units while characters counts whole characters. With limit 2, an "a", an
    // emoji and a "b" move end to 1 and then 3, so the emoji stays whole. The step of 2 cannot
    // pass the end, because lone halves were replaced above.
    for (int characters = 0; end < carried.size() && characters < limit; ++characters)
        end += carried.at(end).isHighSurrogate() ? 2 : 1;
    carried.truncate(end);
    return carried;
}

// The texts of one record of the file, cleaned together: the record is
// named once however many of its texts lost a character.
struct SepaRecordTexts {
    // Only ever raised, never lowered, by sepaText: use a new object for each record, or one
    // record's loss is reported for the next.
    bool cleaned = false;
    QString operator()(const QString &text, int limit) { return sepaText(text, limit, &cleaned); }
};

// Serves both sides of a transfer; element names the side. The IBAN is normalized on the way out
// but not validated, so that is up to whoever fills the batch.
void writeAccount(QXmlStreamWriter &xml, const QString &element, const QString &ibanText)
{
    xml.writeStartElement(element);
    xml.writeStartElement(QStringLiteral("Id"));
    xml.writeTextElement(QStringLiteral("IBAN"), iban::normalize(ibanText));
    xml.writeEndElement();
    xml.writeEndElement();
}

// With no BIC it writes NOTPROVIDED as the identification, so that the agent element is never left
// empty. The debtor's agent relies on this; the creditor's is written only when its BIC is known.
void writeAgent(QXmlStreamWriter &xml, const QString &element, const QString &bic)
{
    xml.writeStartElement(element);
    xml.writeStartElement(QStringLiteral("FinInstnId"));
    if (!bic.isEmpty()) {
        xml.writeTextElement(QStringLiteral("BIC"), bic);
    } else {
        xml.writeStartElement(QStringLiteral("Othr"));
        xml.writeTextElement(QStringLiteral("Id"), QStringLiteral("NOTPROVIDED"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
}

} // namespace

QString sepaNotComposed()
{
    return QStringLiteral("Файлът за банката не може да бъде съставен и не е записан.");
}

QString sepaCleanedNote(const QStringList &cleaned)
{
    if (cleaned.isEmpty())
        return QString();
    return QStringLiteral("Знаци, които файлът за банката не допуска, са заменени с интервал в %1.")
        .arg(cleaned.join(QStringLiteral(", ")));
}

bool isValidBic(const QString &bic)
{
    // Compiled on the first call and then reused. The last group matches whole or not at all, so
    // "ABCDEFGH12", with two characters of a branch, is refused.
    static const QRegularExpression form(QStringLiteral("^[A-Z]{6}[A-Z0-9]{2}([A-Z0-9]{3})?$"));
    return form.match(bic).hasMatch();
}

// Elements are written in the sequence the schema prescribes, so moving a block can make the file
// invalid even though the XML stays well formed. *cleaned is replaced, not added to, and only on
// success.
QByteArray writeSepaCreditTransfer(const SepaBatch &batch, QStringList *cleaned)
{
    // Summed before anything is written, because the group header carries the total and the count
    // ahead of the payments.
    Money total;
    for (const SepaPayment &payment : batch.payments)
        total += payment.amount;
    const QString count = QString::number(batch.payments.size());
    QStringList records;
    // One object for all the payer's texts: the name, the message id and the block id make a
    // single record in the note.
    SepaRecordTexts header;

    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    // Given before the start element, the namespace is declared on Document, and the elements
    // inside inherit it.
    xml.writeDefaultNamespace(QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.001.03"));
    xml.writeStartElement(QStringLiteral("Document"));
    xml.writeStartElement(QStringLiteral("CstmrCdtTrfInitn"));

    // Cleaned once and used three times: as initiating party, as debtor, and in the note about
    // replaced characters.
    const QString debtorName = header(batch.debtorName, 70);
    xml.writeStartElement(QStringLiteral("GrpHdr"));
    xml.writeTextElement(QStringLiteral("MsgId"), header(batch.messageId, 35));
    xml.writeTextElement(QStringLiteral("CreDtTm"), batch.createdAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    xml.writeTextElement(QStringLiteral("NbOfTxs"), count);
    xml.writeTextElement(QStringLiteral("CtrlSum"), total.toPlainString());
    xml.writeStartElement(QStringLiteral("InitgPty"));
    xml.writeTextElement(QStringLiteral("Nm"), debtorName);
    xml.writeEndElement();
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("PmtInf"));
    xml.writeTextElement(QStringLiteral("PmtInfId"), header(batch.messageId + QStringLiteral("-1"), 35));
    xml.writeTextElement(QStringLiteral("PmtMtd"), QStringLiteral("TRF"));
    xml.writeTextElement(QStringLiteral("NbOfTxs"), count);
    // Same count and total as in the group header, because this single block holds every payment.
    // A second block would need sums of its own.
    xml.writeTextElement(QStringLiteral("CtrlSum"), total.toPlainString());
    xml.writeStartElement(QStringLiteral("PmtTpInf"));
    xml.writeStartElement(QStringLiteral("SvcLvl"));
    xml.writeTextElement(QStringLiteral("Cd"), QStringLiteral("SEPA"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeTextElement(QStringLiteral("ReqdExctnDt"), batch.executionDate.toString(Qt::ISODate));
    xml.writeStartElement(QStringLiteral("Dbtr"));
    xml.writeTextElement(QStringLiteral("Nm"), debtorName);
    xml.writeEndElement();
    writeAccount(xml, QStringLiteral("DbtrAcct"), batch.debtorIban);
    writeAgent(xml, QStringLiteral("DbtrAgt"), batch.debtorBic);
    xml.writeTextElement(QStringLiteral("ChrgBr"), QStringLiteral("SLEV"));
    // Must stay after the last use of header, the block id above, or a character replaced there
    // would go unreported.
    if (header.cleaned)
        records << QStringLiteral("данните на платеца „%1“").arg(debtorName);

    for (const SepaPayment &payment : batch.payments) {
        SepaRecordTexts texts;
        // Both texts are kept in variables because they also name the transfer in the note at the
        // end of the loop.
        const QString endToEnd = texts(payment.endToEndId, 35);
        const QString creditor = texts(payment.creditorName, 70);
        xml.writeStartElement(QStringLiteral("CdtTrfTxInf"));
        xml.writeStartElement(QStringLiteral("PmtId"));
        xml.writeTextElement(QStringLiteral("EndToEndId"), endToEnd);
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("Amt"));
        xml.writeStartElement(QStringLiteral("InstdAmt"));
        xml.writeAttribute(QStringLiteral("Ccy"), QStringLiteral("EUR"));
        // Written as characters, not with writeTextElement, because the start element has to stay
        // open for the currency attribute.
        xml.writeCharacters(payment.amount.toPlainString());
        xml.writeEndElement();
        xml.writeEndElement();
        // The identification decides: a payment with only the ultimate debtor's name gets no
        // UltmtDbtr at all, and the name is not even cleaned.
        if (!payment.ultimateDebtorId.isEmpty()) {
            xml.writeStartElement(QStringLiteral("UltmtDbtr"));
            xml.writeTextElement(QStringLiteral("Nm"), texts(payment.ultimateDebtorName, 70));
            xml.writeStartElement(QStringLiteral("Id"));
            xml.writeStartElement(QStringLiteral("OrgId"));
            xml.writeStartElement(QStringLiteral("Othr"));
            xml.writeTextElement(QStringLiteral("Id"), texts(payment.ultimateDebtorId, 35));
            xml.writeEndElement();
            xml.writeEndElement();
            xml.writeEndElement();
            xml.writeEndElement();
        }
        if (!payment.creditorBic.isEmpty())
            writeAgent(xml, QStringLiteral("CdtrAgt"), payment.creditorBic);
        xml.writeStartElement(QStringLiteral("Cdtr"));
        xml.writeTextElement(QStringLiteral("Nm"), creditor);
        xml.writeEndElement();
        writeAccount(xml, QStringLiteral("CdtrAcct"), payment.creditorIban);
        // The schema wants at least one character where a text is written.
        const QString remittance = texts(payment.remittance, 140);
        // Tested after cleaning: a remittance of blanks or control characters alone has become
        // empty by now and is left out.
        if (!remittance.isEmpty()) {
            xml.writeStartElement(QStringLiteral("RmtInf"));
            xml.writeTextElement(QStringLiteral("Ustrd"), remittance);
            xml.writeEndElement();
        }
        xml.writeEndElement();
        // Checked once the remittance, the last text, has been through texts. Several damaged
        // texts still give one entry.
        if (texts.cleaned)
            records << QStringLiteral("превода %1 към „%2“").arg(endToEnd, creditor);
    }
    // Also closes the elements still open: PmtInf, CstmrCdtTrfInitn and Document.
    xml.writeEndDocument();
    // Leaves before *cleaned is touched, so on an empty result the caller's list still holds what
    // it held before.
    if (xml.hasError())
        return {};
    bytes.append('\n');
    if (cleaned)
        *cleaned = records;
    return bytes;
}

} // namespace tolmo
