#pragma once

// The small company the bank's tests start from, with its accounts, its
// partners and the statements its bank sends, written by the schema.
#include "DocumentFixture.h"

#include "services/bank/BankService.h"
#include "services/bank/CashAccountService.h"
#include "services/documents/PostingRuleService.h"
#include "services/ledger/SettlementService.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace tolmo::test::bank {

using namespace tolmo;
using namespace tolmo::test;

inline const QString ownIban = QStringLiteral("BG80BNBG96611020345678");
inline const QString supplierIban = QStringLiteral("BG18RZBB91550123456789");
inline const QString otherIban = QStringLiteral("BG77STSA93001525465712");

class BankCompany : public DocumentCompany {
public:
    BankCompany()
    {
        ensureAccount(*db, QStringLiteral("629"));
        ensureAccount(*db, QStringLiteral("721"));
        ensureAccount(*db, QStringLiteral("621"));
        // The rules a new company gets: fees and commissions, interest by direction.
        PostingRuleService::insertDefaults(*db);
        db->exec(QStringLiteral("INSERT INTO company (id, name, eik) VALUES (1, 'Фирма „Пример“ ЕООД', '123456789')"));
        CashAccountService::seedDefaults(*db, ownIban);
        db->exec(QStringLiteral("UPDATE cash_accounts SET bic = 'BNBGBGSD' WHERE account_code = '503'"));
        supplier = partnerId(*db, QStringLiteral("Доставчик ООД"));
        client = partnerId(*db, QStringLiteral("Клиент ООД"));
        db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {QStringLiteral("bg18 rzbb 9155 0123 4567 89"), supplier});
    }

    BankService bank(const QString &user = QStringLiteral("Иван")) const { return BankService(*db, user); }
    CashAccountService cash(const QString &user = QStringLiteral("Иван")) const { return CashAccountService(*db, user); }

    // A posted invoice with its VAT base and VAT: an open item of its partner.
    // With a currency, fxBase and fxVat are the invoice's amounts in it; a
    // credit note (КИ) names the invoice it lowers.
    qint64 invoice(const QString &type, qint64 partner, const QString &number, qint64 base, qint64 vat,
                   const QDate &date = QDate(2026, 1, 10), const QString &currency = QString(), qint64 fxBase = 0,
                   qint64 fxVat = 0, qint64 related = 0)
    {
        const QString kind = type == QStringLiteral("ФП") ? QStringLiteral("buy") : QStringLiteral("sell");
        const QString debit = kind == QLatin1String("sell") ? receivableAccount : QStringLiteral("602");
        const QString credit = kind == QLatin1String("sell") ? QStringLiteral("702") : QStringLiteral("401");
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date, partner_id, vat_base_cents, vat_amount_cents, "
                                "currency, fx_base_cents, fx_vat_cents, related_doc_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {type, kind, isoDate(date), partner, base, vat, currency.isEmpty() ? QVariant() : QVariant(currency),
                  currency.isEmpty() ? QVariant() : QVariant(fxBase), currency.isEmpty() ? QVariant() : QVariant(fxVat),
                  related ? QVariant(related) : QVariant()});
        const qint64 id = db->scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
        const bool back = base + vat < 0; // a credit note turns the entry round
        db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, partner_id) "
                                "VALUES (?, 1, ?, ?, ?, ?)"),
                 {id, back ? credit : debit, back ? debit : credit, qAbs(base + vat), partner});
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = ? WHERE id = ?"), {number, id});
        return id;
    }

    QStringList lines(qint64 documentId) const
    {
        QSqlQuery q = db->exec(QStringLiteral("SELECT debit_code, credit_code, amount_cents, note, COALESCE(partner_id, 0) "
                                              "FROM entries WHERE document_id = ? ORDER BY line_no"),
                               {documentId});
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1/%2 %3 %4 p%5")
                       .arg(q.value(0).toString(), q.value(1).toString())
                       .arg(q.value(2).toLongLong())
                       .arg(q.value(3).toString())
                       .arg(q.value(4).toLongLong() ? QStringLiteral("+") : QStringLiteral("-"));
        return out;
    }

    // Every draft of the bank posted, oldest first.
    void postDrafts()
    {
        QSqlQuery q = db->exec(QStringLiteral("SELECT id FROM documents WHERE type_code = 'БИ' AND status = 'draft' ORDER BY doc_date, id"));
        QList<qint64> ids;
        while (q.next())
            ids << q.value(0).toLongLong();
        for (const qint64 id : ids) {
            const IdResult posted = DocumentService(*db, QStringLiteral("Иван"), PostingAccounts::standard()).post(id);
            QVERIFY2(posted.ok(), qPrintable(posted.error));
        }
    }

    // What the settlements of the statement's drafts settle: "number amount" each.
    QStringList settled() const
    {
        QSqlQuery q = db->exec(QStringLiteral("SELECT i.number, s.amount_cents, COALESCE(s.fx_amount_cents, 0) FROM settlements s "
                                              "JOIN documents i ON i.id = s.invoice_doc_id ORDER BY s.payment_doc_id, s.line_no"));
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1 %2%3").arg(q.value(0).toString()).arg(q.value(1).toLongLong())
                       .arg(q.value(2).toLongLong() ? QStringLiteral(" fx %1").arg(q.value(2).toLongLong()) : QString());
        return out;
    }

    QStringList statementRows() const
    {
        QSqlQuery q = db->exec(QStringLiteral("SELECT account_code, iban, statement_ref, statement_date, COALESCE(opening_cents, -1), "
                                              "closing_cents FROM bank_statements ORDER BY id"));
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4 %5→%6").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                           q.value(3).toString())
                       .arg(q.value(4).toLongLong()).arg(q.value(5).toLongLong());
        return out;
    }

    // What the bank's drafts bring in and take out of the account.
    QPair<qint64, qint64> draftMovement(const QString &bank = QStringLiteral("503")) const
    {
        QSqlQuery q = db->exec(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN debit_code = ? THEN amount_cents END), 0), "
                                              "COALESCE(SUM(CASE WHEN credit_code = ? THEN amount_cents END), 0) FROM entries e "
                                              "JOIN documents d ON d.id = e.document_id WHERE d.type_code = 'БИ'"),
                               {bank, bank});
        q.next();
        return {q.value(0).toLongLong(), q.value(1).toLongLong()};
    }

    // Another euro account of the company on that ledger account, named
    // "Сметка <code>".
    void bankAccount(const QString &code, const QString &iban, const QString &name = QString()) const
    {
        ensureAccount(*db, code);
        CashAccount a;
        a.kind = QStringLiteral("bank");
        a.name = name.isEmpty() ? QStringLiteral("Сметка ") + code : name;
        a.accountCode = code;
        a.iban = iban;
        QCOMPARE(cash().save(a).error, QString());
    }

    // A card account on the ledger account, settled to 503 with its fees on 629.
    IdResult cardAccount(const QString &code) const
    {
        ensureAccount(*db, code);
        CashAccount pos;
        pos.kind = QStringLiteral("pos");
        pos.name = code == QLatin1String("5031") ? QStringLiteral("ПОС") : QStringLiteral("ПОС терминал");
        pos.accountCode = code;
        pos.feeAccount = QStringLiteral("629");
        pos.settleAccountId = cash().defaultOf(QStringLiteral("bank"))->id;
        return cash().save(pos);
    }

    // What a partner's account shows in the posted books: debit less credit.
    qint64 partnerBalance(const QString &account, qint64 partner) const
    {
        return db->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = ? THEN e.amount_cents ELSE 0 END) "
                                         "- SUM(CASE WHEN e.credit_code = ? THEN e.amount_cents ELSE 0 END), 0) FROM entries e "
                                         "JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted' AND e.partner_id = ?"),
                          {account, account, partner})
            .toLongLong();
    }

    // What an invoice still asks, as the receivables and payables show it.
    qint64 stillOwed(qint64 invoiceId) const
    {
        const std::optional<OpenItem> item = SettlementService(*db).item(QStringLiteral("doc:%1").arg(invoiceId));
        return item ? (item->amount - item->paid).cents : -1;
    }

    qint64 supplier = 0;
    qint64 client = 0;
    QString receivableAccount = QStringLiteral("411"); // where invoice() books a sale
};

struct CamtEntry {
    QString amount; // "900.00", negative for money out
    QString name;
    QString iban;
    QString text;
    QString date = QStringLiteral("2026-02-05");
    bool reversal = false; // the bank returned or took back an earlier movement
};

// A camt.053.001.02 statement of the company's account with an interim
// balance only: the closing comes from the books. Written by the schema.
inline QByteArray camt(const QString &id, const QList<CamtEntry> &entries)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>"
                                 "<GrpHdr><MsgId>%1</MsgId><CreDtTm>2026-02-05T18:00:00</CreDtTm></GrpHdr>"
                                 "<Stmt><Id>%1</Id><CreDtTm>2026-02-05T18:00:00</CreDtTm>"
                                 "<Acct><Id><IBAN>%2</IBAN></Id><Ccy>EUR</Ccy></Acct>"
                                 "<Bal><Tp><CdOrPrtry><Cd>ITBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">0.00</Amt>"
                                 "<CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2026-02-05</Dt></Dt></Bal>")
                      .arg(id, ownIban);
    for (const CamtEntry &e : entries) {
        const bool in = !e.amount.startsWith(QLatin1Char('-'));
        const QString party = in ? QStringLiteral("Dbtr") : QStringLiteral("Cdtr");
        QString parties;
        if (!e.name.isEmpty())
            parties += QStringLiteral("<%1><Nm>%2</Nm></%1>").arg(party, e.name);
        if (!e.iban.isEmpty())
            parties += QStringLiteral("<%1Acct><Id><IBAN>%2</IBAN></Id></%1Acct>").arg(party, e.iban);
        QString details;
        if (!parties.isEmpty())
            details += QStringLiteral("<RltdPties>%1</RltdPties>").arg(parties);
        if (!e.text.isEmpty())
            details += QStringLiteral("<RmtInf><Ustrd>%1</Ustrd></RmtInf>").arg(e.text);
        xml += QStringLiteral("<Ntry><Amt Ccy=\"EUR\">%1</Amt><CdtDbtInd>%2</CdtDbtInd>%3<Sts>BOOK</Sts>"
                              "<BookgDt><Dt>%4</Dt></BookgDt><BkTxCd><Prtry><Cd>NTRF</Cd></Prtry></BkTxCd>%5</Ntry>")
                   .arg(in ? e.amount : e.amount.mid(1), in ? QStringLiteral("CRDT") : QStringLiteral("DBIT"),
                        e.reversal ? QStringLiteral("<RvslInd>true</RvslInd>") : QString(), e.date,
                        details.isEmpty() ? QString() : QStringLiteral("<NtryDtls><TxDtls>%1</TxDtls></NtryDtls>").arg(details));
    }
    return (xml + QStringLiteral("</Stmt></BkToCstmrStmt></Document>\n")).toUtf8();
}

// One transaction of an entry of a camt.053.001.02 statement written by
// the schema: its own amount and, when the bank gives them, the amount the
// payer instructed and the charges the bank took.
struct CamtTx {
    QString amount; // "400.00"
    QString name;
    QString iban;
    QString text;
    QString instructed;
    QString charges;
    QString bearer; // SHAR, DEBT, CRED
    QString instructedCurrency = QStringLiteral("EUR");
    // The reason a payment of the company's came back (AC04); its parties
    // are then those of that payment: the company paid `name`, unless
    // `returnedByPayee` names `name` as the one sending it back.
    QString returnReason;
    bool returnedByPayee = false;
};

struct CamtBooking {
    QString amount;
    bool credit = true;
    QList<CamtTx> transactions;
    int batch = 0; // Btch/NbOfTxs, 0 = no batch
};

// A statement of the company's account as a bank writes it, opening and
// closing balances and all.
inline QByteArray schemaCamt(const QString &id, const QDate &day, qint64 openingCents, const QList<CamtBooking> &entries)
{
    const QString date = day.toString(Qt::ISODate);
    qint64 closing = openingCents;
    QString body;
    for (const CamtBooking &e : entries) {
        const qint64 cents = qRound64(e.amount.toDouble() * 100);
        closing += e.credit ? cents : -cents;
        QString details;
        if (e.batch > 0)
            details += QStringLiteral("<Btch><NbOfTxs>%1</NbOfTxs></Btch>").arg(e.batch);
        for (const CamtTx &t : e.transactions) {
            details += QStringLiteral("<TxDtls><AmtDtls>");
            if (!t.instructed.isEmpty())
                details += QStringLiteral("<InstdAmt><Amt Ccy=\"%2\">%1</Amt></InstdAmt>").arg(t.instructed, t.instructedCurrency);
            details += QStringLiteral("<TxAmt><Amt Ccy=\"EUR\">%1</Amt></TxAmt></AmtDtls>").arg(t.amount);
            const bool returned = !t.returnReason.isEmpty();
            if (returned)
                details += QStringLiteral("<BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>ICDT</Cd><SubFmlyCd>RRTN</SubFmlyCd></Fmly>"
                                          "</Domn></BkTxCd>");
            if (!t.charges.isEmpty())
                details += QStringLiteral("<Chrgs><Amt Ccy=\"EUR\">%1</Amt><Br>%2</Br></Chrgs>").arg(t.charges, t.bearer);
            const QString party = e.credit != (returned && !t.returnedByPayee) ? QStringLiteral("Dbtr") : QStringLiteral("Cdtr");
            const QString company = party == QLatin1String("Dbtr") ? QStringLiteral("Cdtr") : QStringLiteral("Dbtr");
            const QString other = QStringLiteral("<%1><Nm>%2</Nm></%1><%1Acct><Id><IBAN>%3</IBAN></Id></%1Acct>").arg(party, t.name, t.iban);
            const QString itself = returned ? QStringLiteral("<%1><Nm>Фирма „Пример“ ЕООД</Nm></%1><%1Acct><Id><IBAN>%2</IBAN></Id>"
                                                             "</%1Acct>")
                                                  .arg(company, ownIban)
                                            : QString();
            // The schema takes the debtor before the creditor.
            details += QStringLiteral("<RltdPties>%1</RltdPties><RmtInf><Ustrd>%2</Ustrd></RmtInf>")
                           .arg(party == QLatin1String("Dbtr") ? other + itself : itself + other, t.text);
            if (returned)
                details += QStringLiteral("<RtrInf><Rsn><Cd>%1</Cd></Rsn></RtrInf>").arg(t.returnReason);
            details += QStringLiteral("</TxDtls>");
        }
        body += QStringLiteral("<Ntry><Amt Ccy=\"EUR\">%1</Amt><CdtDbtInd>%2</CdtDbtInd><Sts>BOOK</Sts>"
                               "<BookgDt><Dt>%3</Dt></BookgDt><BkTxCd><Prtry><Cd>NTRF</Cd></Prtry></BkTxCd>"
                               "<NtryDtls>%4</NtryDtls></Ntry>")
                    .arg(e.amount, e.credit ? QStringLiteral("CRDT") : QStringLiteral("DBIT"), date, details);
    }
    auto balance = [&](const QString &type, qint64 cents) {
        return QStringLiteral("<Bal><Tp><CdOrPrtry><Cd>%1</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">%2</Amt>"
                              "<CdtDbtInd>%3</CdtDbtInd><Dt><Dt>%4</Dt></Dt></Bal>")
            .arg(type, Money{qAbs(cents)}.toPlainString(), cents < 0 ? QStringLiteral("DBIT") : QStringLiteral("CRDT"), date);
    };
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>"
                          "<GrpHdr><MsgId>%1</MsgId><CreDtTm>%2T18:00:00</CreDtTm></GrpHdr>"
                          "<Stmt><Id>%1</Id><CreDtTm>%2T18:00:00</CreDtTm><Acct><Id><IBAN>%3</IBAN></Id><Ccy>EUR</Ccy></Acct>"
                          "%4%5%6</Stmt></BkToCstmrStmt></Document>\n")
        .arg(id, date, ownIban, balance(QStringLiteral("OPBD"), openingCents), balance(QStringLiteral("CLBD"), closing), body)
        .toUtf8();
}

// What xmllint says of a camt.053 file against the official schema; empty
// when it validates, or when xmllint or the schema is absent.
inline QString camtSchemaErrors(const QByteArray &xml)
{
    const QString schema = QStringLiteral(BRINMARK_VALIDATORS_DIR "/sepa/camt.053.001.02.xsd");
    if (!QFile::exists(schema) || QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        return QString();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("camt.xml")));
    file.open(QIODevice::WriteOnly);
    file.write(xml);
    file.close();
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, file.fileName()});
    lint.waitForFinished(30000);
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}

} // namespace tolmo::test::bank
