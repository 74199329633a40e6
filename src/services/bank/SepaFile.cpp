// The SEPA credit-transfer file the bank takes: pain.001.001.03.
#include "services/bank/SepaFile.h"

#include "services/common/Identifiers.h"

#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace tolmo {

namespace {

QString limited(const QString &text, int limit)
{
    return text.simplified().left(limit);
}

void writeAccount(QXmlStreamWriter &xml, const QString &element, const QString &ibanText)
{
    xml.writeStartElement(element);
    xml.writeStartElement(QStringLiteral("Id"));
    xml.writeTextElement(QStringLiteral("IBAN"), iban::normalize(ibanText));
    xml.writeEndElement();
    xml.writeEndElement();
}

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

bool isValidBic(const QString &bic)
{
    static const QRegularExpression form(QStringLiteral("^[A-Z]{6}[A-Z0-9]{2}([A-Z0-9]{3})?$"));
    return form.match(bic).hasMatch();
}

QByteArray writeSepaCreditTransfer(const SepaBatch &batch)
{
    Money total;
    for (const SepaPayment &payment : batch.payments)
        total += payment.amount;
    const QString count = QString::number(batch.payments.size());

    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.001.03"));
    xml.writeStartElement(QStringLiteral("Document"));
    xml.writeStartElement(QStringLiteral("CstmrCdtTrfInitn"));

    xml.writeStartElement(QStringLiteral("GrpHdr"));
    xml.writeTextElement(QStringLiteral("MsgId"), limited(batch.messageId, 35));
    xml.writeTextElement(QStringLiteral("CreDtTm"), batch.createdAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    xml.writeTextElement(QStringLiteral("NbOfTxs"), count);
    xml.writeTextElement(QStringLiteral("CtrlSum"), total.toPlainString());
    xml.writeStartElement(QStringLiteral("InitgPty"));
    xml.writeTextElement(QStringLiteral("Nm"), limited(batch.debtorName, 70));
    xml.writeEndElement();
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("PmtInf"));
    xml.writeTextElement(QStringLiteral("PmtInfId"), limited(batch.messageId + QStringLiteral("-1"), 35));
    xml.writeTextElement(QStringLiteral("PmtMtd"), QStringLiteral("TRF"));
    xml.writeTextElement(QStringLiteral("NbOfTxs"), count);
    xml.writeTextElement(QStringLiteral("CtrlSum"), total.toPlainString());
    xml.writeStartElement(QStringLiteral("PmtTpInf"));
    xml.writeStartElement(QStringLiteral("SvcLvl"));
    xml.writeTextElement(QStringLiteral("Cd"), QStringLiteral("SEPA"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeTextElement(QStringLiteral("ReqdExctnDt"), batch.executionDate.toString(Qt::ISODate));
    xml.writeStartElement(QStringLiteral("Dbtr"));
    xml.writeTextElement(QStringLiteral("Nm"), limited(batch.debtorName, 70));
    xml.writeEndElement();
    writeAccount(xml, QStringLiteral("DbtrAcct"), batch.debtorIban);
    writeAgent(xml, QStringLiteral("DbtrAgt"), batch.debtorBic);
    xml.writeTextElement(QStringLiteral("ChrgBr"), QStringLiteral("SLEV"));

    for (const SepaPayment &payment : batch.payments) {
        xml.writeStartElement(QStringLiteral("CdtTrfTxInf"));
        xml.writeStartElement(QStringLiteral("PmtId"));
        xml.writeTextElement(QStringLiteral("EndToEndId"), limited(payment.endToEndId, 35));
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("Amt"));
        xml.writeStartElement(QStringLiteral("InstdAmt"));
        xml.writeAttribute(QStringLiteral("Ccy"), QStringLiteral("EUR"));
        xml.writeCharacters(payment.amount.toPlainString());
        xml.writeEndElement();
        xml.writeEndElement();
        if (!payment.ultimateDebtorId.isEmpty()) {
            xml.writeStartElement(QStringLiteral("UltmtDbtr"));
            xml.writeTextElement(QStringLiteral("Nm"), limited(payment.ultimateDebtorName, 70));
            xml.writeStartElement(QStringLiteral("Id"));
            xml.writeStartElement(QStringLiteral("OrgId"));
            xml.writeStartElement(QStringLiteral("Othr"));
            xml.writeTextElement(QStringLiteral("Id"), limited(payment.ultimateDebtorId, 35));
            xml.writeEndElement();
            xml.writeEndElement();
            xml.writeEndElement();
            xml.writeEndElement();
        }
        if (!payment.creditorBic.isEmpty())
            writeAgent(xml, QStringLiteral("CdtrAgt"), payment.creditorBic);
        xml.writeStartElement(QStringLiteral("Cdtr"));
        xml.writeTextElement(QStringLiteral("Nm"), limited(payment.creditorName, 70));
        xml.writeEndElement();
        writeAccount(xml, QStringLiteral("CdtrAcct"), payment.creditorIban);
        // The schema wants at least one character where a text is written.
        if (!payment.remittance.simplified().isEmpty()) {
            xml.writeStartElement(QStringLiteral("RmtInf"));
            xml.writeTextElement(QStringLiteral("Ustrd"), limited(payment.remittance, 140));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    bytes.append('\n');
    return bytes;
}

} // namespace tolmo
