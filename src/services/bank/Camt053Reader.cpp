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

struct Entry {
    BankStatementLine line;
    QString amount;
    QString status; // BOOK, PDNG or INFO; empty in files that do not say
    QString debtorName, debtorIban, creditorName, creditorIban;
    QStringList remittance;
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
            } else if (inStatement && (inBalance || inEntry) && name == QLatin1String("Amt")) {
                if (statement.currency.isEmpty())
                    statement.currency = xml.attributes().value(QLatin1String("Ccy")).toString();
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
            } else if (inEntry) {
                if (at.endsWith(QLatin1String("Ntry/Amt")))
                    entry.amount = text;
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
                else if (at.endsWith(QLatin1String("RltdPties/Dbtr/Nm")) || at.endsWith(QLatin1String("RltdPties/Dbtr/Pty/Nm")))
                    entry.debtorName = text;
                else if (at.endsWith(QLatin1String("RltdPties/Cdtr/Nm")) || at.endsWith(QLatin1String("RltdPties/Cdtr/Pty/Nm")))
                    entry.creditorName = text;
                else if (at.endsWith(QLatin1String("RltdPties/DbtrAcct/Id/IBAN")))
                    entry.debtorIban = text;
                else if (at.endsWith(QLatin1String("RltdPties/CdtrAcct/Id/IBAN")))
                    entry.creditorIban = text;
                else if (at.endsWith(QLatin1String("RmtInf/Ustrd")))
                    entry.remittance.append(text);
            } else if (inStatement) {
                const qsizetype n = at.path.size();
                if (n >= 2 && at.path.at(n - 2) == QLatin1String("Stmt") && at.path.at(n - 1) == QLatin1String("Id"))
                    statement.reference = text;
                else if (at.endsWith(QLatin1String("Stmt/LglSeqNb")))
                    statement.number = text.trimmed();
                else if (at.endsWith(QLatin1String("Stmt/ElctrncSeqNb")) && statement.number.isEmpty())
                    statement.number = text.trimmed();
                else if (at.endsWith(QLatin1String("Stmt/Acct/Id/IBAN")))
                    statement.iban = iban::normalize(text);
                else if (at.endsWith(QLatin1String("Stmt/Acct/Ccy")))
                    statement.currency = text;
                else if (at.endsWith(QLatin1String("Stmt/CreDtTm")) && statement.date.isNull())
                    statement.date = dateOf(text);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QString name = xml.name().toString();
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
                BankStatementLine line = entry.line;
                line.amount = amount->cents < 0 ? -*amount : *amount;
                // The counterparty is the payer of a credit and the payee of a
                // debit. A reversal keeps the parties of the movement it
                // undoes, or turns them round, as the bank chooses: the side
                // that is not the company's own account is the partner.
                const bool payer = line.credit != line.reversal;
                QString name = payer ? entry.debtorName : entry.creditorName;
                QString account = iban::normalize(payer ? entry.debtorIban : entry.creditorIban);
                if (line.reversal && ((name.isEmpty() && account.isEmpty()) || account == statement.iban)) {
                    name = payer ? entry.creditorName : entry.debtorName;
                    account = iban::normalize(payer ? entry.creditorIban : entry.debtorIban);
                }
                line.name = name;
                line.iban = account;
                QStringList details = entry.remittance;
                if (!entry.additional.isEmpty() && !details.contains(entry.additional))
                    details.append(entry.additional);
                line.details = details.join(QLatin1Char(' '));
                statement.lines.append(line);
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
