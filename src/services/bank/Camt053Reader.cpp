// Bank-to-customer statements in ISO 20022 camt.053: one forward pass over
// the XML, elements known by their local names and the path to them.
#include "services/bank/BankStatement.h"

#include "services/common/Identifiers.h"
#include "services/common/OutsideXml.h"

#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>
#include <QXmlStreamReader>

namespace tolmo {

namespace {

QDate dateOf(const QString &text)
{
    return QDate::fromString(text.left(10), Qt::ISODate);
}

struct Reading {
    QStringList path;
    QString joined; // the path joined with "/", kept beside it for the suffix tests

    bool endsWith(QLatin1String suffix) const
    {
        return joined.endsWith(suffix) && (joined.size() == suffix.size() || joined.at(joined.size() - suffix.size() - 1) == QLatin1Char('/'));
    }
    void push(const QString &name)
    {
        path.append(name);
        if (!joined.isEmpty())
            joined.append(QLatin1Char('/'));
        joined.append(name);
    }
    void pop()
    {
        if (path.isEmpty())
            return;
        joined.chop(path.constLast().size());
        if (joined.endsWith(QLatin1Char('/')))
            joined.chop(1);
        path.removeLast();
    }
};

struct Balance {
    QString type;
    QString amount;
    bool credit = true;
    QDate date;
};

// One transaction of an entry's details, or what the entry itself says
// outside them.
struct Transaction {
    QString amount;      // AmtDtls/TxAmt, else the transaction's own Amt
    QString instructed;  // AmtDtls/InstdAmt: what the payer sent
    QString instructedCurrency;
    QStringList charges; // each charge's amount
    bool chargesOutside = false; // ChrgInclInd false: billed apart, not taken from the amount
    QString debtorName, debtorIban, creditorName, creditorIban;
    QStringList remittance;
    QString additional;
    // The money is a payment sent back (RtrInf, or the bank's code of a
    // return, RRTN): its parties are those of the payment it returns.
    bool returned = false;
};

struct Entry {
    BankStatementLine line;
    QString amount;
    QString currency;
    QString status; // BOOK, PDNG or INFO; empty in files that do not say
    Transaction own; // the entry's own amount details and charges
    QList<Transaction> transactions;
    bool inTransaction = false;
    QString batchCount; // Btch/NbOfTxs
    QString additional;
};

// ISO 20022 writes amounts with up to five decimals. Zeros past the cents
// are only the form; any other digit there is a fraction of a cent, which no
// account holds.
enum class AmountFault { None, Invalid, Fraction };

std::optional<Money> camtAmount(const QString &text, AmountFault &fault)
{
    static const QRegularExpression longDecimals(QStringLiteral("^(-?\\d+\\.\\d{2})(\\d{1,3})$"));
    const QRegularExpressionMatch m = longDecimals.match(text);
    if (m.hasMatch()) {
        if (m.captured(2).count(QLatin1Char('0')) != m.captured(2).size()) {
            fault = AmountFault::Fraction;
            return std::nullopt;
        }
        const std::optional<Money> amount = Money::parse(m.captured(1));
        fault = amount ? AmountFault::None : AmountFault::Invalid;
        return amount;
    }
    const std::optional<Money> amount = Money::parse(text);
    fault = amount ? AmountFault::None : AmountFault::Invalid;
    return amount;
}

// What a transaction's fields mean for the line it becomes: its parties by
// the direction of the money, its texts, and the charges the bank took.
// Charges are taken from the amount unless the file says they were billed
// apart; where the instructed amount is given in the account's currency it
// must agree with them, or they are left out of the line.
QString fillLine(BankStatementLine &line, const Transaction &tx, const QString &currency, const QString &statementIban)
{
    // A return comes back for a payment that went the other way: money in
    // returns the company's payment to its payee, who is the other party.
    line.reversal = line.reversal || tx.returned;
    line.returned = line.returned || tx.returned;
    const bool payer = line.credit != line.reversal;
    QString name = payer ? tx.debtorName : tx.creditorName;
    QString account = iban::normalize(payer ? tx.debtorIban : tx.creditorIban);
    // The account the statement is of is the company itself, never the
    // other party: a bank that names the parties of a return the other way
    // round gives the company on the side read first.
    // Where both sides are the company, or the other names nobody, the
    // company stays: money to itself, which the import tells apart.
    const bool ownSide = !statementIban.isEmpty() && account == statementIban;
    if (ownSide || (line.reversal && name.isEmpty() && account.isEmpty())) {
        const QString otherName = payer ? tx.creditorName : tx.debtorName;
        const QString otherAccount = iban::normalize(payer ? tx.creditorIban : tx.debtorIban);
        if (!(otherName.isEmpty() && otherAccount.isEmpty()) && !(ownSide && otherAccount == statementIban)) {
            name = otherName;
            account = otherAccount;
        }
    }
    line.name = name;
    line.iban = account;
    QStringList details = tx.remittance;
    if (!tx.additional.isEmpty() && !details.contains(tx.additional))
        details.append(tx.additional);
    line.details = details.join(QLatin1Char(' '));

    if (!tx.instructed.isEmpty() && !tx.instructedCurrency.isEmpty() && tx.instructedCurrency != currency) {
        AmountFault fault = AmountFault::None;
        if (const std::optional<Money> instructed = camtAmount(tx.instructed, fault); instructed && instructed->cents > 0) {
            line.instructedCurrency = tx.instructedCurrency.left(3);
            line.instructedAmount = *instructed;
        }
    }
    Money charges;
    for (const QString &text : tx.charges) {
        AmountFault fault = AmountFault::None;
        const std::optional<Money> amount = camtAmount(text, fault);
        if (!amount)
            return QStringLiteral("Невалидна сума на банкова такса: %1").arg(text.left(40));
        charges += amount->cents < 0 ? -*amount : *amount;
    }
    if (charges.cents <= 0 || tx.chargesOutside || charges > line.amount)
        return QString();
    if (!tx.instructed.isEmpty() && (tx.instructedCurrency.isEmpty() || tx.instructedCurrency == currency)) {
        AmountFault fault = AmountFault::None;
        const std::optional<Money> instructed = camtAmount(tx.instructed, fault);
        if (!instructed || (line.credit ? line.amount + charges : line.amount - charges) != *instructed)
            return QString();
    }
    line.charges = charges;
    return QString();
}

// The entry's lines: one per transaction of a batch, each with its own
// amount, parties and text (the amounts adding up to the entry's, with any
// charges the bank took from the whole), else the entry as one line.
QString entryLines(const Entry &entry, const Money &amount, const QString &statementIban, QList<BankStatementLine> &out)
{
    BankStatementLine base = entry.line;
    base.amount = amount;
    const QString named = QStringLiteral("%1 EUR от %2%3")
                              .arg(amount.toString(), base.date.toString(QStringLiteral("dd.MM.yyyy")),
                                   base.reference.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(base.reference.left(40)));
    const int declared = entry.batchCount.toInt();
    if (entry.transactions.size() < 2) {
        Transaction tx = entry.transactions.value(0);
        if (tx.instructed.isEmpty()) {
            tx.instructed = entry.own.instructed;
            tx.instructedCurrency = entry.own.instructedCurrency;
        }
        if (tx.charges.isEmpty()) {
            tx.charges = entry.own.charges;
            tx.chargesOutside = entry.own.chargesOutside;
        }
        tx.returned = tx.returned || entry.own.returned;
        if (!entry.additional.isEmpty() && tx.additional.isEmpty())
            tx.additional = entry.additional;
        else if (!entry.additional.isEmpty() && !tx.remittance.contains(entry.additional))
            tx.remittance.append(entry.additional);
        // A batch the bank gives without each payment's details names one
        // payer only, if any: it is one sum to be told apart by hand.
        if (declared > 1) {
            tx.debtorName.clear();
            tx.debtorIban.clear();
            tx.creditorName.clear();
            tx.creditorIban.clear();
            tx.remittance.append(QStringLiteral("(пакет от %1 плащания)").arg(declared));
        }
        BankStatementLine line = base;
        if (const QString error = fillLine(line, tx, entry.currency, statementIban); !error.isEmpty())
            return error;
        out.append(line);
        return QString();
    }
    Money sum;
    QList<BankStatementLine> lines;
    for (const Transaction &tx : entry.transactions) {
        QString text = tx.amount;
        if (text.isEmpty() && (tx.instructedCurrency.isEmpty() || tx.instructedCurrency == entry.currency))
            text = tx.instructed;
        AmountFault fault = AmountFault::None;
        const std::optional<Money> part = text.isEmpty() ? std::nullopt : camtAmount(text, fault);
        if (!part)
            return QStringLiteral("Движението за %1 събира %2 плащания, а за някое от тях банката не дава сума; "
                                  "поискайте извлечението с подробностите на всяко плащане.")
                .arg(named)
                .arg(entry.transactions.size());
        BankStatementLine line = base;
        line.amount = part->cents < 0 ? -*part : *part;
        if (const QString error = fillLine(line, tx, entry.currency, statementIban); !error.isEmpty())
            return error;
        sum += line.amount;
        lines.append(line);
    }
    // Charges the bank took from the batch as a whole are its fee alone.
    Money whole;
    for (const QString &text : entry.own.charges) {
        AmountFault fault = AmountFault::None;
        if (const std::optional<Money> charge = camtAmount(text, fault))
            whole += charge->cents < 0 ? -*charge : *charge;
    }
    if (sum != amount && whole.cents > 0 && !entry.own.chargesOutside
        && (base.credit ? sum - whole : sum + whole) == amount) {
        BankStatementLine fee = base;
        fee.credit = false;
        fee.amount = whole;
        fee.charges = whole;
        fee.details = QStringLiteral("Банкова такса");
        lines.append(fee);
        sum = amount;
    }
    if (sum != amount)
        return QStringLiteral("Движението за %1 събира %2 плащания за %3 EUR общо, което не е сумата му; "
                              "поискайте извлечението с подробностите на всяко плащане.")
            .arg(named)
            .arg(entry.transactions.size())
            .arg(sum.toString());
    out.append(lines);
    return QString();
}

} // namespace

namespace {

StatementReadResult readCamt053Unguarded(const QByteArray &data)
{
    StatementReadResult result;
    if (data.size() > maxStatementBytes) {
        result.error = QStringLiteral("Файлът е по-голям от %1 MB и не може да бъде банково извлечение.")
                           .arg(maxStatementBytes / (1024 * 1024));
        return result;
    }
    // Each element left open costs the XML reader a few hundred bytes: a
    // statement the size of the limit made of opening tags alone would
    // hold gigabytes.
    if (outsidexml::nestedDeeperThan(data)) {
        result.error = QStringLiteral("Файлът съдържа елементи, вложени на повече от %1 нива; банковите извлечения "
                                      "нямат такива и файлът не се чете.")
                           .arg(outsidexml::maxNesting);
        return result;
    }
    QXmlStreamReader xml(data);
    // A statement names no entities; the few a hostile file could declare are
    // not expanded beyond this, and none is ever fetched from outside.
    outsidexml::guard(xml);
    Reading at;
    BankStatement statement;
    bool inStatement = false;
    bool openingBooked = false; // the statement gave an OPBD balance
    Balance balance;
    bool inBalance = false;
    Entry entry;
    bool inEntry = false;

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            result.error = QStringLiteral("Файлът съдържа декларация DOCTYPE (ред %1); банковите извлечения "
                                          "нямат такава и файлът не се чете.")
                               .arg(xml.lineNumber());
            return result;
        }
        if (token == QXmlStreamReader::EntityReference) {
            result.error = QStringLiteral("Файлът съдържа препратка към обект „%1“ (ред %2) и не се чете.")
                               .arg(xml.name().toString().left(40))
                               .arg(xml.lineNumber());
            return result;
        }
        if (token == QXmlStreamReader::StartElement) {
            const QString name = xml.name().toString();
            at.push(name);
            if (name == QLatin1String("Stmt")) {
                statement = BankStatement();
                openingBooked = false;
                inStatement = true;
            } else if (inStatement && name == QLatin1String("Ntry")) {
                entry = Entry();
                inEntry = true;
            } else if (inStatement && !inEntry && name == QLatin1String("Bal")) {
                balance = Balance();
                inBalance = true;
            } else if (inEntry && name == QLatin1String("TxDtls")) {
                entry.transactions.append(Transaction());
                entry.inTransaction = true;
            } else if (inEntry && entry.inTransaction && name == QLatin1String("RtrInf")) {
                entry.transactions.last().returned = true;
            }
            if (inStatement && (inBalance || inEntry) && name == QLatin1String("Amt")) {
                const QString currency = xml.attributes().value(QLatin1String("Ccy")).toString();
                if (statement.currency.isEmpty())
                    statement.currency = currency;
                if (inEntry && at.endsWith(QLatin1String("Ntry/Amt")))
                    entry.currency = currency;
                else if (inEntry && at.endsWith(QLatin1String("AmtDtls/InstdAmt/Amt")))
                    (entry.inTransaction ? entry.transactions.last() : entry.own).instructedCurrency = currency;
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (xml.isWhitespace())
                continue;
            const QString text = xml.text().toString().trimmed();
            if (inBalance) {
                if (at.endsWith(QLatin1String("Tp/CdOrPrtry/Cd")))
                    balance.type = text;
                else if (at.endsWith(QLatin1String("Bal/Amt")))
                    balance.amount = text;
                else if (at.endsWith(QLatin1String("Bal/CdtDbtInd")))
                    balance.credit = text == QLatin1String("CRDT");
                else if (at.endsWith(QLatin1String("Bal/Dt/Dt")) || at.endsWith(QLatin1String("Bal/Dt/DtTm")))
                    balance.date = dateOf(text);
            } else if (inEntry && entry.inTransaction) {
                Transaction &tx = entry.transactions.last();
                if (at.endsWith(QLatin1String("AmtDtls/TxAmt/Amt")) || at.endsWith(QLatin1String("TxDtls/Amt")))
                    tx.amount = at.endsWith(QLatin1String("TxDtls/Amt")) && !tx.amount.isEmpty() ? tx.amount : text;
                else if (at.endsWith(QLatin1String("AmtDtls/InstdAmt/Amt")))
                    tx.instructed = text;
                else if (at.endsWith(QLatin1String("Chrgs/Amt")) || at.endsWith(QLatin1String("Chrgs/Rcrd/Amt")))
                    tx.charges.append(text);
                else if (at.endsWith(QLatin1String("Chrgs/Rcrd/ChrgInclInd")))
                    tx.chargesOutside = text == QLatin1String("false");
                else if (at.endsWith(QLatin1String("RltdPties/Dbtr/Nm")) || at.endsWith(QLatin1String("RltdPties/Dbtr/Pty/Nm")))
                    tx.debtorName = text;
                else if (at.endsWith(QLatin1String("RltdPties/Cdtr/Nm")) || at.endsWith(QLatin1String("RltdPties/Cdtr/Pty/Nm")))
                    tx.creditorName = text;
                else if (at.endsWith(QLatin1String("RltdPties/DbtrAcct/Id/IBAN")))
                    tx.debtorIban = text;
                else if (at.endsWith(QLatin1String("RltdPties/CdtrAcct/Id/IBAN")))
                    tx.creditorIban = text;
                else if (at.endsWith(QLatin1String("RmtInf/Ustrd")))
                    tx.remittance.append(text);
                else if (at.endsWith(QLatin1String("TxDtls/AddtlTxInf")))
                    tx.additional = text;
                else if (at.endsWith(QLatin1String("TxDtls/BkTxCd/Domn/Fmly/SubFmlyCd")) && text == QLatin1String("RRTN"))
                    tx.returned = true;
            } else if (inEntry) {
                if (at.endsWith(QLatin1String("Ntry/Amt")))
                    entry.amount = text;
                else if (at.endsWith(QLatin1String("Ntry/AmtDtls/InstdAmt/Amt")))
                    entry.own.instructed = text;
                else if (at.endsWith(QLatin1String("Ntry/Chrgs/Amt")) || at.endsWith(QLatin1String("Ntry/Chrgs/Rcrd/Amt")))
                    entry.own.charges.append(text);
                else if (at.endsWith(QLatin1String("Ntry/Chrgs/Rcrd/ChrgInclInd")))
                    entry.own.chargesOutside = text == QLatin1String("false");
                else if (at.endsWith(QLatin1String("Btch/NbOfTxs")))
                    entry.batchCount = text;
                else if (at.endsWith(QLatin1String("Ntry/BkTxCd/Domn/Fmly/SubFmlyCd")) && text == QLatin1String("RRTN"))
                    entry.own.returned = true;
                else if (at.endsWith(QLatin1String("Ntry/Sts")) || at.endsWith(QLatin1String("Ntry/Sts/Cd")))
                    entry.status = text;
                else if (at.endsWith(QLatin1String("Ntry/CdtDbtInd")))
                    entry.line.credit = text == QLatin1String("CRDT");
                else if (at.endsWith(QLatin1String("Ntry/RvslInd")))
                    entry.line.reversal = text == QLatin1String("true") || text == QLatin1String("1");
                else if (at.endsWith(QLatin1String("Ntry/BookgDt/Dt")) || at.endsWith(QLatin1String("Ntry/BookgDt/DtTm")))
                    entry.line.date = dateOf(text);
                else if (at.endsWith(QLatin1String("Ntry/AcctSvcrRef")))
                    entry.line.reference = text;
                else if (at.endsWith(QLatin1String("Ntry/AddtlNtryInf")))
                    entry.additional = text;
            } else if (inStatement) {
                const qsizetype n = at.path.size();
                if (n >= 2 && at.path.at(n - 2) == QLatin1String("Stmt") && at.path.at(n - 1) == QLatin1String("Id"))
                    statement.reference = text;
                else if (at.endsWith(QLatin1String("Stmt/LglSeqNb")))
                    statement.number = text.trimmed();
                else if (at.endsWith(QLatin1String("Stmt/ElctrncSeqNb")) && statement.number.isEmpty())
                    statement.number = text.trimmed();
                else if (at.endsWith(QLatin1String("Stmt/Acct/Id/IBAN"))) {
                    statement.iban = iban::normalize(text);
                    statement.account = text;
                } else if (at.endsWith(QLatin1String("Stmt/Acct/Id/Othr/Id")) && statement.account.isEmpty())
                    statement.account = text;
                else if (at.endsWith(QLatin1String("Stmt/Acct/Ccy")))
                    statement.currency = text;
                else if (at.endsWith(QLatin1String("Stmt/CreDtTm")) && statement.date.isNull())
                    statement.date = dateOf(text);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QString name = xml.name().toString();
            if (inEntry && name == QLatin1String("TxDtls"))
                entry.inTransaction = false;
            if (inBalance && name == QLatin1String("Bal")) {
                AmountFault fault = AmountFault::None;
                const std::optional<Money> amount = camtAmount(balance.amount, fault);
                if (!amount) {
                    result.error = fault == AmountFault::Fraction
                                       ? QStringLiteral("Сумата на салдо %1 съдържа части от цента.").arg(balance.amount.left(40))
                                       : QStringLiteral("Невалидна сума на салдо: %1").arg(balance.amount.left(40));
                    return result;
                }
                const Money signedAmount = balance.credit ? *amount : -*amount;
                // The statement's own opening stands over the previous
                // statement's closing, whichever the file gives first.
                if (balance.type == QLatin1String("OPBD")) {
                    statement.opening = signedAmount;
                    openingBooked = true;
                } else if (balance.type == QLatin1String("PRCD")) {
                    if (!openingBooked)
                        statement.opening = signedAmount;
                } else if (balance.type == QLatin1String("CLBD")) {
                    statement.closing = signedAmount;
                    if (balance.date.isValid())
                        statement.date = balance.date;
                }
                inBalance = false;
            } else if (inEntry && name == QLatin1String("Ntry") && !entry.status.isEmpty()
                       && entry.status != QLatin1String("BOOK")) {
                // A pending or information entry is not on the account yet:
                // the balances count booked entries only.
                inEntry = false;
            } else if (inEntry && name == QLatin1String("Ntry")) {
                AmountFault fault = AmountFault::None;
                const std::optional<Money> amount = camtAmount(entry.amount, fault);
                if (!amount) {
                    result.error = fault == AmountFault::Fraction
                                       ? QStringLiteral("Сумата на движение %1 съдържа части от цента.").arg(entry.amount.left(40))
                                       : QStringLiteral("Невалидна сума на движение: %1").arg(entry.amount.left(40));
                    return result;
                }
                if (const QString error = entryLines(entry, amount->cents < 0 ? -*amount : *amount, statement.iban,
                                                     statement.lines);
                    !error.isEmpty()) {
                    result.error = error;
                    return result;
                }
                inEntry = false;
            } else if (inStatement && name == QLatin1String("Stmt")) {
                result.statements.append(statement);
                inStatement = false;
            }
            at.pop();
        }
    }
    if (xml.hasError()) {
        result.error = QStringLiteral("Файлът не е валиден XML: %1 (ред %2)").arg(xml.errorString()).arg(xml.lineNumber());
        result.statements.clear();
    } else if (result.statements.isEmpty()) {
        result.error = QStringLiteral("Файлът не съдържа банково извлечение (camt.053).");
    } else {
        for (const BankStatement &s : std::as_const(result.statements)) {
            result.error = balanceProblem(s);
            if (!result.error.isEmpty())
                break;
        }
    }
    return result;
}

} // namespace

StatementReadResult readCamt053(const QByteArray &data)
{
    // Sums of absurd amounts overflow; the file is then refused like any other bad file.
    try {
        return readCamt053Unguarded(data);
    } catch (const std::overflow_error &) {
        StatementReadResult result;
        result.error = QStringLiteral("Файлът съдържа сума извън допустимия обхват.");
        return result;
    }
}

} // namespace tolmo
