// A bank statement becomes draft bank documents, one per booking date: each
// movement recognised by its counterparty, the invoice it pays and the rule
// for its text.
#include "services/bank/BankService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/ReferenceRepository.h"
#include "services/common/Access.h"
#include "services/common/Identifiers.h"
#include "services/currency/CurrencyService.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingRuleService.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/PeriodService.h"
#include "services/ledger/SettlementService.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace tolmo {

namespace {

const QString billingType = QStringLiteral("БИ");

// An open item ready for matching: its number without leading zeros, found
// once, so that a statement of thousands of lines never compiles a pattern
// per candidate.
struct Candidate {
    const OpenItem *item = nullptr;
    QString full;              // the number as stored, when it is all digits
    QString number;            // leading zeros removed while more than one character remains
    bool digitsOnly = false;
    QRegularExpression pattern; // only for numbers that are not all digits
};

QString stripZeros(const QString &number)
{
    qsizetype i = 0;
    while (i + 1 < number.size() && number.at(i) == QLatin1Char('0'))
        ++i;
    return number.mid(i);
}

bool allDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !text.isEmpty();
}

// Payment texts nearly always end "от 01.02.2026": the digits of a date
// (dd.mm.yyyy, d.m.yy or yyyy-mm-dd, with ".", "/" or "-") name no invoice.
QString withoutDates(const QString &text)
{
    static const QRegularExpression dates(QStringLiteral(
        "(?<!\\d)(?:(\\d{1,2})([./-])(\\d{1,2})\\2(?:\\d{4}|\\d{2})|\\d{4}([./-])(\\d{1,2})\\4(\\d{1,2}))(?!\\d)"));
    QString out = text;
    QRegularExpressionMatchIterator it = dates.globalMatch(text);
    QList<QPair<qsizetype, qsizetype>> spans;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int day = m.capturedLength(1) ? m.captured(1).toInt() : m.captured(6).toInt();
        const int month = m.capturedLength(1) ? m.captured(3).toInt() : m.captured(5).toInt();
        if (day >= 1 && day <= 31 && month >= 1 && month <= 12)
            spans.append({m.capturedStart(0), m.capturedLength(0)});
    }
    for (qsizetype i = spans.size() - 1; i >= 0; --i)
        out.replace(spans.at(i).first, spans.at(i).second, QStringLiteral(" "));
    return out;
}

// The numbers written in a payment text, without their leading zeros: a
// number written as 045 or 0045 is found for the invoice 45, never 145 or 450.
// *written gets them as they stand, zeros and all.
QSet<QString> numbersIn(const QString &text, QSet<QString> *written)
{
    QSet<QString> out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
            qsizetype j = i;
            while (j < text.size() && text.at(j) >= QLatin1Char('0') && text.at(j) <= QLatin1Char('9'))
                ++j;
            out.insert(stripZeros(text.mid(i, j - i)));
            written->insert(text.mid(i, j - i));
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

// Where a payment text first names an item's number, or -1: a number
// written with or without its leading zeros, as numbersIn reads them.
qsizetype positionIn(const QString &text, const Candidate &c)
{
    if (!c.digitsOnly) {
        const QRegularExpressionMatch m = c.pattern.match(text);
        return m.hasMatch() ? m.capturedStart(0) : -1;
    }
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
            qsizetype j = i;
            while (j < text.size() && text.at(j) >= QLatin1Char('0') && text.at(j) <= QLatin1Char('9'))
                ++j;
            const QString token = text.mid(i, j - i);
            if (token == c.full || stripZeros(token) == c.number)
                return i;
            i = j;
        } else {
            ++i;
        }
    }
    return -1;
}

// The partner's account an item is owed on: a company that keeps its clients
// on 4111 is paid on 4111, or the invoice stays open there while 411 goes
// below zero.
QString accountOfItem(const Database &db, const OpenItem &item, QHash<QString, QString> &known)
{
    const auto found = known.constFind(item.key);
    if (found != known.constEnd())
        return *found;
    const bool receivable = item.side == SettlementSide::Receivable;
    QString account;
    if (item.itemId != 0) {
        account = db.scalar(QStringLiteral("SELECT account_code FROM open_items WHERE id = ?"), {item.itemId}).toString();
    } else {
        account = db.scalar(receivable ? QStringLiteral("SELECT debit_code FROM entries WHERE document_id = ? AND debit_code LIKE '41%' "
                                                        "ORDER BY line_no LIMIT 1")
                                       : QStringLiteral("SELECT credit_code FROM entries WHERE document_id = ? AND credit_code LIKE '40%' "
                                                        "ORDER BY line_no LIMIT 1"),
                            {item.documentId})
                      .toString();
        // A credit note turns the entry round.
        if (account.isEmpty())
            account = db.scalar(receivable ? QStringLiteral("SELECT credit_code FROM entries WHERE document_id = ? AND credit_code LIKE '41%' "
                                                            "ORDER BY line_no LIMIT 1")
                                           : QStringLiteral("SELECT debit_code FROM entries WHERE document_id = ? AND debit_code LIKE '40%' "
                                                            "ORDER BY line_no LIMIT 1"),
                                {item.documentId})
                          .toString();
    }
    if (account.isEmpty())
        account = receivable ? QStringLiteral("411") : QStringLiteral("401");
    known.insert(item.key, account);
    return account;
}

struct Side {
    QList<OpenItem> items;
    QList<Candidate> candidates;
    QHash<qint64, QList<int>> byPartner;

    void load(const SettlementService &settlements, SettlementSide side)
    {
        items = settlements.items(side, true);
        candidates.reserve(items.size());
        for (const OpenItem &item : std::as_const(items)) {
            Candidate c;
            c.item = &item;
            c.number = stripZeros(item.number);
            c.digitsOnly = allDigits(c.number);
            if (c.digitsOnly)
                c.full = item.number;
            if (!c.number.isEmpty() && !c.digitsOnly)
                c.pattern = QRegularExpression(QStringLiteral("(?<!\\d)0*%1(?!\\d)").arg(QRegularExpression::escape(c.number)));
            byPartner[item.partnerId].append(int(candidates.size()));
            candidates.append(c);
        }
    }
};

struct Booking {
    QList<EntryLine> lines;
    QList<SettlementInput> settlements;

    // One movement's lines, its settlements naming the first of them.
    void append(const Booking &movement)
    {
        const int base = int(lines.size());
        lines.append(movement.lines);
        for (SettlementInput s : movement.settlements) {
            s.lineNo += base;
            settlements.append(s);
        }
    }
};

// A payment the bank returned, or money it took back, undoes the payment it
// reverses: a returned payment to a supplier is owed to the supplier again
// (Дт bank / Кт 401) and a client's reversed credit is owed by the client
// again (Дт 411 / Кт bank), on the partner's account the payment was booked
// on. The payment it reverses is the partner's posted payment of the same
// amount through the same account, on or before the day, the one whose
// invoice the text names, else the latest; what it settled is open again.
// A part of a payment sent back (1 000,00 of 2 400,00) finds the larger
// payment the same way and reopens that much of what it settled.
Booking returnOfPayment(const Database &db, const BankStatementLine &line, const Partner &partner, const QString &bank,
                        const QDate &day, QHash<QString, Money> &reopened)
{
    struct Paid {
        qint64 payment = 0;
        int lineNo = 0;
        QString account;
        QList<QPair<QString, Money>> items;
        QStringList numbers;
    };
    QList<Paid> found;
    const SettlementService settlements(db);
    {
        // A return is money in for a payment that went out, and the other way round.
        const QString condition = line.credit ? QStringLiteral("e.credit_code = ? AND e.debit_code NOT LIKE '41%'")
                                              : QStringLiteral("e.debit_code = ? AND e.credit_code LIKE '41%'");
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT s.payment_doc_id, s.line_no, CASE WHEN s.invoice_doc_id IS NULL THEN 'item:' || s.open_item_id "
                           "ELSE 'doc:' || s.invoice_doc_id END, s.amount_cents, COALESCE(i.number, o.number, ''), "
                           "CASE WHEN e.debit_code = ? THEN e.credit_code ELSE e.debit_code END "
                           "FROM settlements s JOIN documents p ON p.id = s.payment_doc_id "
                           "JOIN entries e ON e.document_id = p.id AND e.line_no = s.line_no "
                           "LEFT JOIN documents i ON i.id = s.invoice_doc_id LEFT JOIN open_items o ON o.id = s.open_item_id "
                           "WHERE p.status = 'posted' AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id) "
                           "AND s.amount_cents > 0 AND s.fx_amount_cents IS NULL AND e.partner_id = ? "
                           "AND e.amount_cents >= ? AND p.doc_date <= ? AND %1 "
                           "ORDER BY e.amount_cents = ? DESC, p.doc_date DESC, p.id DESC, s.line_no, s.id")
                .arg(condition),
            {bank, partner.id, line.amount.cents, isoDate(day), bank, line.amount.cents});
        while (q.next()) {
            const qint64 payment = q.value(0).toLongLong();
            const int lineNo = q.value(1).toInt();
            if (found.isEmpty() || found.constLast().payment != payment || found.constLast().lineNo != lineNo)
                found.append(Paid{payment, lineNo, q.value(5).toString(), {}, {}});
            found.last().items.append({q.value(2).toString(), Money{q.value(3).toLongLong()}});
            found.last().numbers.append(q.value(4).toString());
        }
    }
    QSet<QString> written;
    const QSet<QString> numbers = numbersIn(withoutDates(line.details), &written);
    const auto isNamed = [&](const QString &n) { return !n.isEmpty() && (written.contains(n) || numbers.contains(stripZeros(n))); };
    // What a return reopens of each payment: all it settled, or for a part
    // sent back that part, item by item: first the invoices its text names
    // (600,00 back "ф-ра 5" of 960,00 for invoices 3 and 5 reopens invoice
    // 5), then the rest in the order settled.
    for (Paid &p : found) {
        QList<qsizetype> order;
        for (qsizetype i = 0; i < p.items.size(); ++i) {
            if (isNamed(p.numbers.at(i)))
                order.append(i);
        }
        for (qsizetype i = 0; i < p.items.size(); ++i) {
            if (!isNamed(p.numbers.at(i)))
                order.append(i);
        }
        Money left = line.amount;
        QList<QPair<QString, Money>> portions;
        QStringList portionNumbers;
        for (const qsizetype i : std::as_const(order)) {
            if (left.cents <= 0)
                break;
            const Money part = std::min(left, p.items.at(i).second);
            portions.append({p.items.at(i).first, part});
            portionNumbers.append(p.numbers.at(i));
            left -= part;
        }
        p.items = portions;
        p.numbers = portionNumbers;
    }
    // What a payment settled must still stand paid to be reopened.
    auto stillPaid = [&](const Paid &p) {
        for (const auto &[key, amount] : p.items) {
            const std::optional<OpenItem> item = settlements.item(key);
            if (!item || item->paid - reopened.value(key) < amount)
                return false;
        }
        return true;
    };
    const Paid *chosen = nullptr;
    for (const Paid &p : std::as_const(found)) {
        const bool named = std::any_of(p.numbers.cbegin(), p.numbers.cend(), isNamed);
        if (named && stillPaid(p)) {
            chosen = &p;
            break;
        }
    }
    for (qsizetype i = 0; !chosen && i < found.size(); ++i) {
        if (stillPaid(found.at(i)))
            chosen = &found.at(i);
    }
    // A payment whose invoice no longer stands paid in full, since a credit
    // note's refund took part of it back, reopens what still stands paid;
    // the rest stays owed on the partner's account (the client owes the
    // refund back too).
    Paid clipped;
    if (!chosen && !found.isEmpty()) {
        const auto named = std::find_if(found.cbegin(), found.cend(), [&](const Paid &p) {
            return std::any_of(p.numbers.cbegin(), p.numbers.cend(), isNamed);
        });
        const Paid &p = named != found.cend() ? *named : found.constFirst();
        clipped = Paid{p.payment, p.lineNo, p.account, {}, {}};
        for (qsizetype k = 0; k < p.items.size(); ++k) {
            const std::optional<OpenItem> item = settlements.item(p.items.at(k).first);
            const Money standing = item ? item->paid - reopened.value(p.items.at(k).first) : Money{};
            if (standing.cents > 0) {
                clipped.items.append({p.items.at(k).first, std::min(standing, p.items.at(k).second)});
                clipped.numbers.append(p.numbers.at(k));
            }
        }
        if (!clipped.items.isEmpty())
            chosen = &clipped;
    }

    Booking out;
    EntryLine entry;
    entry.amount = line.amount;
    entry.partnerId = partner.id;
    const QString account = chosen ? chosen->account : line.credit ? QStringLiteral("401") : QStringLiteral("411");
    entry.debit = line.credit ? bank : account;
    entry.credit = line.credit ? account : bank;
    const QString of = chosen ? QStringLiteral(" по ф-ра %1").arg(chosen->numbers.join(QStringLiteral(", "))) : QString();
    entry.note = (line.credit ? QStringLiteral("Върнато плащане към %1%2") : QStringLiteral("Сторнирано постъпление от %1%2"))
                     .arg(partner.name, of);
    out.lines.append(entry);
    if (chosen) {
        for (const auto &[key, amount] : chosen->items) {
            out.settlements.append(SettlementInput{1, key, -amount, Money{}});
            reopened[key] += amount;
        }
    }
    return out;
}

// A line of the books that a statement's movement may already be: posted
// on the bank account, neither reversed nor a reversal, neither made by an
// import nor tied to a movement of an earlier statement.
struct Booked {
    qint64 documentId = 0;
    int lineNo = 0;
    QString reference; // "БИ 3 от 15.06.2026"
    QDate date;
    bool credit = true; // money into the account
    Money amount;
    qint64 partnerId = 0;
    qint64 employeeId = 0;
    bool cardSettlement = false; // the other side is an account of card payments
    bool taken = false;
};

// How far the day a payment was entered by hand may lie from the day the
// bank booked it: a payment made on a Friday is on the statement of Monday.
constexpr int bookedDaysApart = 5;

QList<Booked> bookedLines(const Database &db, const QString &bank, const QDate &from, const QDate &to)
{
    QList<Booked> out;
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT d.id, e.line_no, d.type_code || ' ' || COALESCE(d.number, ''), d.doc_date, e.debit_code = ?, "
                       "e.amount_cents, COALESCE(e.partner_id, 0), "
                       "EXISTS (SELECT 1 FROM cash_accounts c WHERE c.kind = 'pos' AND c.account_code = "
                       "CASE WHEN e.debit_code = ? THEN e.credit_code ELSE e.debit_code END), COALESCE(e.employee_id, 0) "
                       "FROM entries e JOIN documents d ON d.id = e.document_id "
                       "WHERE d.status = 'posted' AND d.storno_of IS NULL AND d.doc_date BETWEEN ? AND ? "
                       "AND ? IN (e.debit_code, e.credit_code) AND e.debit_code <> e.credit_code "
                       "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
                       "AND NOT EXISTS (SELECT 1 FROM bank_statement_documents b WHERE b.document_id = d.id) "
                       "AND NOT EXISTS (SELECT 1 FROM bank_statements b WHERE b.document_id = d.id) "
                       "AND NOT EXISTS (SELECT 1 FROM bank_statement_matches m WHERE m.document_id = d.id AND m.line_no = e.line_no) "
                       "ORDER BY d.doc_date, d.id, e.line_no"),
        {bank, bank, isoDate(from), isoDate(to), bank});
    while (q.next()) {
        Booked b;
        b.documentId = q.value(0).toLongLong();
        b.lineNo = q.value(1).toInt();
        b.date = fromIsoDate(q.value(3).toString());
        b.reference = QStringLiteral("%1 от %2").arg(q.value(2).toString().trimmed(), b.date.toString(QStringLiteral("dd.MM.yyyy")));
        b.credit = q.value(4).toBool();
        b.amount = Money{q.value(5).toLongLong()};
        b.partnerId = q.value(6).toLongLong();
        b.cardSettlement = q.value(7).toBool();
        b.employeeId = q.value(8).toLongLong();
        out.append(b);
    }
    return out;
}

} // namespace

QString unknownPaymentNote()
{
    return QStringLiteral("Неразпознато плащане");
}

QString unassignedPaymentProblem(const Document &document)
{
    for (const EntryLine &line : document.lines) {
        if (line.note == unknownPaymentNote() && line.partnerId <= 0 && line.debit.startsWith(QLatin1String("40")))
            return QStringLiteral("Неразпознато плащане за %1 EUR: изберете сметката или доставчика, по които е, преди да "
                                  "осчетоводите.")
                .arg(line.amount.toString());
    }
    return QString();
}

IdResult BankService::importCamt(const QByteArray &bytes, const QString &fileName) const
{
    return importStatement(bytes, fileName, 0);
}

IdResult BankService::importStatement(const QByteArray &bytes, const QString &fileName, qint64 cashAccountId) const
{
    StatementReadResult read;
    QString label;
    switch (detectStatementFormat(bytes)) {
    case StatementFormat::Camt053:
        read = readCamt053(bytes);
        label = QStringLiteral("CAMT.053");
        break;
    case StatementFormat::Mt940:
        read = readMt940(bytes);
        label = QStringLiteral("MT940");
        break;
    case StatementFormat::Csv:
        // A PDF, an archive or any file with NUL bytes is no text at all;
        // read as CSV it would only be told it lacks a heading row.
        if (bytes.contains('\0') || bytes.startsWith("%PDF") || bytes.startsWith("PK\x03\x04")
            || bytes.startsWith("PK\x05\x06"))
            return IdResult::failure(QStringLiteral("Файлът не е банково извлечение (CAMT.053, MT940 или CSV)."));
        read = readStatementCsv(decodeBankText(bytes));
        label = QStringLiteral("CSV");
        break;
    }
    if (!read.error.isEmpty())
        return IdResult::failure(read.error);
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("bank.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const CashAccountService cash(db, user);
        // A bank's export for a period holds a statement per day: they come in
        // together or not at all, each with its own duplicate check, record
        // and documents.
        Transaction tx(db);
        qint64 first = 0;
        for (const BankStatement &statement : std::as_const(read.statements)) {
            const bool moves = std::any_of(statement.lines.cbegin(), statement.lines.cend(),
                                           [](const BankStatementLine &line) { return line.amount.cents != 0; });
            // A day without movements in such an export has nothing to book.
            if (!moves && read.statements.size() > 1)
                continue;
            std::optional<CashAccount> account;
            if (iban::isValid(statement.iban)) {
                for (const CashAccount &a : cash.accounts(QStringLiteral("bank"), true)) {
                    if (iban::normalize(a.iban) == statement.iban)
                        account = a;
                }
                if (!account)
                    return IdResult::failure(QStringLiteral("Сметка %1 не е регистрирана във фирмата.").arg(iban::format(statement.iban)));
            } else {
                account = cashAccountId >= 1 ? cash.account(cashAccountId) : cash.defaultOf(QStringLiteral("bank"));
                if (!account || account->kind != QLatin1String("bank"))
                    return IdResult::failure(QStringLiteral("Изберете банковата сметка, за която е извлечението."));
            }
            const IdResult imported = importParsed(statement, *account, fileName, label);
            if (!imported.ok())
                return imported;
            if (first == 0)
                first = imported.id;
        }
        if (first == 0)
            return IdResult::failure(QStringLiteral("Извлечението няма движения."));
        tx.commit();
        return IdResult::success(first);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult BankService::importParsed(BankStatement statement, const CashAccount &account, const QString &fileName,
                                   const QString &label) const
{
    try {
        if (!iban::isValid(statement.iban)) {
            const QString own = iban::normalize(account.iban);
            statement.iban = own.isEmpty() ? QStringLiteral("сметка ") + account.accountCode : own;
        }
        if (!statement.currency.isEmpty() && statement.currency != QLatin1String("EUR"))
            return IdResult::failure(QStringLiteral("Извлечението е във валута %1; поддържат се извлечения в EUR.").arg(statement.currency));
        // A statement that names no currency (every CSV file) would be booked
        // in euro on an account kept in another currency.
        if (account.currency != QLatin1String("EUR"))
            return IdResult::failure(QStringLiteral("Сметка „%1“ е във валута %2; поддържат се извлечения в EUR.")
                                         .arg(account.name, account.currency));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM bank_statements WHERE iban = ? AND statement_ref = ?)"),
                      {statement.iban, statement.reference})
                .toBool())
            return IdResult::failure(QStringLiteral("Извлечение %1 вече е импортирано.").arg(statement.reference));
        // A movement of nothing books nothing; it is left out, not fatal.
        QList<BankStatementLine> movements;
        for (const BankStatementLine &line : std::as_const(statement.lines)) {
            if (line.amount.cents != 0)
                movements.append(line);
        }
        if (movements.isEmpty())
            return IdResult::failure(QStringLiteral("Извлечението няма движения."));
        if (!statement.date.isValid())
            statement.date = QDate::currentDate();
        const QString bank = account.accountCode;

        // Loaded once per import: partners by their IBAN, open items by partner.
        const QList<Partner> partners = ReferenceRepository(db).partners();
        QHash<qint64, const Partner *> activeById;
        QHash<QString, const Partner *> activeByName;
        for (const Partner &p : partners) {
            activeById.insert(p.id, &p);
            const QString key = p.name.toCaseFolded();
            if (!activeByName.contains(key))
                activeByName.insert(key, &p);
        }
        QHash<QString, qint64> idByIban; // every partner, active or not: the lowest id wins
        {
            QSqlQuery q = db.exec(QStringLiteral("SELECT id, iban FROM partners WHERE iban IS NOT NULL AND iban <> '' ORDER BY id"));
            while (q.next()) {
                const QString key = q.value(1).toString().toUpper().remove(QLatin1Char(' '));
                if (!idByIban.contains(key))
                    idByIban.insert(key, q.value(0).toLongLong());
            }
        }
        // Employees by their IBAN: a transfer to one of them is pay, which
        // settles that person on 421, not a supplier's payment.
        QHash<QString, QPair<qint64, QString>> employeeByIban;
        {
            QSqlQuery q = db.exec(QStringLiteral("SELECT id, name, iban FROM employees WHERE iban IS NOT NULL AND iban <> '' "
                                                 "ORDER BY id"));
            while (q.next()) {
                const QString key = iban::normalize(q.value(2).toString());
                if (!key.isEmpty() && !employeeByIban.contains(key))
                    employeeByIban.insert(key, {q.value(0).toLongLong(), q.value(1).toString()});
            }
        }
        const SettlementService settlements(db);
        Side receivables;
        receivables.load(settlements, SettlementSide::Receivable);
        Side payables;
        payables.load(settlements, SettlementSide::Payable);
        QList<PostingRule> rules;
        for (const PostingRule &rule : PostingRuleService(db, user).rules(true)) {
            if (rule.kind == QLatin1String("bank_text"))
                rules.append(rule);
        }

        QHash<QString, Money> allocated;
        QHash<QString, Money> reopened; // by returns of this statement
        // Invoices paid beyond what their credit notes left them asking, read
        // when a movement first needs them, and what this statement refunds.
        std::optional<QList<OpenItem>> overpaidReceivables;
        std::optional<QList<OpenItem>> overpaidPayables;
        QHash<QString, Money> refundedNow;
        QHash<QString, QString> itemAccounts; // the partner's account of each item settled
        // What the books already hold of the statement: a payment entered by
        // hand before the statement came, the settlement of card payments.
        QList<Booked> booked;
        {
            QDate first, last;
            for (const BankStatementLine &line : std::as_const(movements)) {
                const QDate d = line.date.isValid() ? line.date : statement.date;
                if (!first.isValid() || d < first)
                    first = d;
                if (!last.isValid() || d > last)
                    last = d;
            }
            booked = bookedLines(db, bank, first.addDays(-bookedDaysApart), last.addDays(bookedDaysApart));
        }
        QList<const Booked *> tied;
        QMap<QDate, QStringList> tiedNotes;
        QMap<QDate, Booking> bookings; // each movement on its own booking date
        int linked = 0;
        bool differences = false;
        const CurrencyService currencies(db, user);
        // A movement the bank dated in a month the books have closed is
        // taken on the statement's date: the statement still comes in.
        const PeriodService periods(db, user);
        QHash<QDate, bool> closedDays;
        auto day = [&](const BankStatementLine &line) {
            if (!line.date.isValid() || line.date == statement.date)
                return statement.date;
            auto found = closedDays.constFind(line.date);
            if (found == closedDays.constEnd())
                found = closedDays.insert(line.date, periods.isClosed(line.date));
            return *found ? statement.date : line.date;
        };
        for (const BankStatementLine &line : std::as_const(movements)) {
            const Partner *partner = nullptr;
            const QString lineIban = iban::normalize(line.iban);
            bool byIban = false;
            if (!lineIban.isEmpty()) {
                const auto found = idByIban.constFind(lineIban);
                if (found != idByIban.constEnd()) {
                    byIban = true;
                    partner = activeById.value(*found, nullptr);
                }
            }
            if (!byIban && !line.name.isEmpty())
                partner = activeByName.value(line.name.toCaseFolded(), nullptr);
            const QString displayName = partner ? partner->name : line.name;

            // Pay to an employee's IBAN, or what an employee sent back.
            const bool toEmployee = !byIban && !lineIban.isEmpty() && employeeByIban.contains(lineIban);
            const QPair<qint64, QString> employee = toEmployee ? employeeByIban.value(lineIban) : QPair<qint64, QString>();
            if (toEmployee)
                partner = nullptr;

            if (line.reversal && partner) {
                bookings[day(line)].append(returnOfPayment(db, line, *partner, bank, day(line), reopened));
                continue;
            }

            // The same money of the same partner, or a card settlement's
            // proceeds, on the books within a few days is that movement: tied
            // to it, it books nothing. The nearest day wins.
            if (!line.reversal) {
                Booked *match = nullptr;
                const QDate on = day(line);
                for (Booked &b : booked) {
                    if (b.taken || b.credit != line.credit || b.amount != line.amount || qAbs(b.date.daysTo(on)) > bookedDaysApart)
                        continue;
                    const bool same = toEmployee ? b.employeeId == employee.first && b.partnerId == 0
                                      : partner  ? b.partnerId == partner->id
                                                 : b.partnerId == 0 && b.cardSettlement && line.credit;
                    if (same && (!match || qAbs(b.date.daysTo(on)) < qAbs(match->date.daysTo(on))))
                        match = &b;
                }
                if (match) {
                    match->taken = true;
                    tied.append(match);
                    tiedNotes[on].append(QStringLiteral("Вече е осчетоводено с %1").arg(match->reference));
                    continue;
                }
            }

            if (toEmployee) {
                EntryLine pay;
                pay.amount = line.amount;
                pay.debit = line.credit ? bank : QStringLiteral("421");
                pay.credit = line.credit ? QStringLiteral("421") : bank;
                pay.employeeId = employee.first;
                pay.note = (line.credit ? QStringLiteral("Възстановена сума от %1") : QStringLiteral("Изплатено на %1"))
                               .arg(employee.second)
                           + (line.details.isEmpty() ? QString() : QStringLiteral(": ") + line.details);
                bookings[day(line)].lines.append(pay);
                continue;
            }

            const Side &side = line.credit ? receivables : payables;
            const OpenItem *invoice = nullptr;
            const QString text = withoutDates(line.details);
            QSet<QString> numbers;
            QSet<QString> written;
            bool numbersRead = false;
            // First the numbers written out whole with their zeros, then the
            // shorter readings: "0000000002" names the invoice 0000000002
            // before any other that a stray "2" could name.
            auto consider = [&](int index, bool whole) {
                const Candidate &c = side.candidates.at(index);
                const Money remainder = c.item->reversed ? Money{} : c.item->amount - c.item->paid;
                if (!(remainder > allocated.value(c.item->key)) || c.number.isEmpty())
                    return false;
                if (c.digitsOnly) {
                    if (!numbersRead) {
                        numbers = numbersIn(text, &written);
                        numbersRead = true;
                    }
                    return whole ? written.contains(c.full) : numbers.contains(c.number);
                }
                return !whole && c.pattern.match(text).hasMatch();
            };
            for (const bool whole : {true, false}) {
                if (partner) {
                    for (const int index : side.byPartner.value(partner->id)) {
                        if (consider(index, whole)) {
                            invoice = side.candidates.at(index).item;
                            break;
                        }
                    }
                } else {
                    for (int index = 0; index < side.candidates.size(); ++index) {
                        if (consider(index, whole)) {
                            invoice = side.candidates.at(index).item;
                            break;
                        }
                    }
                }
                if (invoice)
                    break;
            }

            // A euro payment of an invoice in a currency: the bank converted
            // what the partner paid. It settles the invoice's whole remaining
            // currency amount when its euro amount, at the day's rate (else
            // the invoice's own), comes within 5 % of it, which is as far as
            // a bank's buying rate strays from the reference rate; the rest
            // to the book value is an exchange difference. A part payment or
            // an overpayment says nothing of its currency amount, so it stays
            // with the partner and its note names the invoice.
            const OpenItem *inCurrency = nullptr;
            bool currencySettled = false;
            if (invoice && !invoice->currency.isEmpty()) {
                inCurrency = invoice;
                invoice = nullptr;
                const Money remainingFx = inCurrency->fxAmount - inCurrency->fxPaid;
                const Money bookRest = inCurrency->amount - inCurrency->paid;
                if (allocated.value(inCurrency->key).cents == 0 && remainingFx.cents >= 1 && bookRest.cents >= 1) {
                    const std::optional<FxRate> dayRate = currencies.rate(inCurrency->currency, day(line));
                    const Decimal rate = dayRate && dayRate->rate.value >= 1
                                             ? dayRate->rate
                                             : Decimal{mulDivRound(remainingFx.cents, Decimal::scale, bookRest.cents)};
                    const Money converted = currencyFromEur(line.amount, rate);
                    currencySettled = qAbs(converted.cents - remainingFx.cents) * 100 <= remainingFx.cents * 5;
                }
                if (!partner)
                    partner = activeById.value(inCurrency->partnerId, nullptr);
            }

            // One payment may name several invoices of its partner ("ф-ри 3
            // и 5"): it settles them in the order written, as far as it goes.
            QList<const OpenItem *> invoices;
            if (invoice) {
                QList<QPair<qsizetype, const OpenItem *>> named;
                for (const int index : side.byPartner.value(invoice->partnerId)) {
                    const Candidate &c = side.candidates.at(index);
                    if (!c.item->currency.isEmpty() || c.number.isEmpty() || c.item->reversed
                        || !(c.item->amount - c.item->paid > allocated.value(c.item->key)))
                        continue;
                    const qsizetype at = positionIn(text, c);
                    if (at >= 0)
                        named.append({at, c.item});
                }
                std::stable_sort(named.begin(), named.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
                for (const auto &n : std::as_const(named))
                    invoices.append(n.second);
                // The invoice found first keeps its place when the text
                // names it only in a form the positions do not read.
                if (!invoices.contains(invoice))
                    invoices.prepend(invoice);
                // Only what the amount reaches of them is named and settled:
                // an amount equal to their remainders settles each one.
                if (invoices.size() > 1) {
                    Money left = line.amount;
                    QList<const OpenItem *> reached;
                    for (const OpenItem *it : std::as_const(invoices)) {
                        if (left.cents <= 0)
                            break;
                        reached.append(it);
                        left -= it->amount - it->paid - allocated.value(it->key);
                    }
                    invoices = reached;
                }
            }

            // Money back to a client whose invoice a credit note left paid
            // beyond what it asks (or from a supplier the same way) is the
            // refund of that overpayment: it is booked on the invoice's own
            // account, Дт 411 / Кт bank for the client, and lowers what the
            // invoice stands paid, not an advance to a supplier on 401.
            const OpenItem *overpaid = nullptr;
            Money refunded;
            if (partner && !invoice && !inCurrency) {
                std::optional<QList<OpenItem>> &loaded = line.credit ? overpaidPayables : overpaidReceivables;
                if (!loaded) {
                    QList<OpenItem> list = settlements.load(line.credit ? SettlementSide::Payable : SettlementSide::Receivable,
                                                            QString());
                    list.removeIf([](const OpenItem &it) { return it.reversed || !it.currency.isEmpty() || !(it.paid > it.amount); });
                    loaded = std::move(list);
                }
                QSet<QString> written;
                const QSet<QString> numbers = numbersIn(text, &written);
                const OpenItem *sameAmount = nullptr;
                for (const OpenItem &it : std::as_const(*loaded)) {
                    const Money over = it.paid - it.amount - refundedNow.value(it.key);
                    if (it.partnerId != partner->id || over.cents <= 0)
                        continue;
                    if (!it.number.isEmpty() && (written.contains(it.number) || numbers.contains(stripZeros(it.number)))) {
                        overpaid = &it;
                        break;
                    }
                    if (!sameAmount && over == line.amount)
                        sameAmount = &it;
                }
                if (!overpaid)
                    overpaid = sameAmount;
                if (overpaid) {
                    refunded = std::min(line.amount, overpaid->paid - overpaid->amount - refundedNow.value(overpaid->key));
                    refundedNow[overpaid->key] += refunded;
                }
            }

            EntryLine entry;
            entry.amount = line.amount;
            if (overpaid) {
                const QString account = accountOfItem(db, *overpaid, itemAccounts);
                entry.debit = line.credit ? bank : account;
                entry.credit = line.credit ? account : bank;
                entry.partnerId = partner->id;
                entry.note = (line.credit ? QStringLiteral("Възстановено от %1 по ф-ра %2") : QStringLiteral("Възстановено на %1 по ф-ра %2"))
                                 .arg(partner->name, overpaid->number);
                Booking &booking = bookings[day(line)];
                booking.lines.append(entry);
                booking.settlements.append(SettlementInput{int(booking.lines.size()), overpaid->key, -refunded, Money{}});
                ++linked;
                continue;
            }
            if (partner || invoice || inCurrency) {
                const OpenItem *item = invoice ? invoice : inCurrency;
                const QString account = item ? accountOfItem(db, *item, itemAccounts)
                                             : line.credit ? QStringLiteral("411") : QStringLiteral("401");
                entry.debit = line.credit ? bank : account;
                entry.credit = line.credit ? account : bank;
                entry.partnerId = partner ? partner->id : inCurrency ? inCurrency->partnerId : 0;
            } else {
                const QString text = line.details + QLatin1Char(' ') + line.name;
                // A rule that names the account for this direction comes
                // before one that names the other side: interest received
                // and interest paid share their text, not their account.
                const PostingRule *rule = nullptr;
                for (const PostingRule &r : std::as_const(rules)) {
                    if (!text.contains(r.match, Qt::CaseInsensitive))
                        continue;
                    const bool ownSide = line.credit ? !r.credit.isEmpty() : !r.debit.isEmpty();
                    if (ownSide) {
                        rule = &r;
                        break;
                    }
                    if (!rule)
                        rule = &r;
                }
                if (rule) {
                    // The direction of the money puts the bank on its side; the
                    // rule only names the account on the other side.
                    QString counter = line.credit ? (rule->credit.isEmpty() ? rule->debit : rule->credit)
                                                  : (rule->debit.isEmpty() ? rule->credit : rule->debit);
                    if (counter == bank)
                        counter = counter == rule->debit ? rule->credit : rule->debit;
                    entry.debit = line.credit ? bank : counter;
                    entry.credit = line.credit ? counter : bank;
                    entry.note = rule->note.isEmpty() ? line.details : rule->note;
                } else if (line.credit) {
                    entry.debit = bank;
                    entry.credit = QStringLiteral("411");
                } else if (!line.name.isEmpty() || !line.iban.isEmpty()) {
                    entry.debit = QStringLiteral("401");
                    entry.credit = bank;
                } else {
                    // Money out with no payee and no rule is not a bank fee by
                    // default: the line waits on 401 with no partner until the
                    // user names the account or the supplier.
                    entry.debit = QStringLiteral("401");
                    entry.credit = bank;
                    entry.note = unknownPaymentNote();
                }
            }
            if (inCurrency) {
                const QString reference = inCurrency->partnerName + QStringLiteral(" по ф-ра ") + inCurrency->number;
                const QString fx = (inCurrency->fxAmount - inCurrency->fxPaid).toString() + QLatin1Char(' ') + inCurrency->currency;
                entry.note = (line.credit ? QStringLiteral("Постъпление от %1") : QStringLiteral("Плащане към %1")).arg(reference)
                             + (currencySettled ? QStringLiteral(": %1").arg(fx)
                                                : QStringLiteral(" в %1 — не е свързано с фактурата").arg(inCurrency->currency));
            }
            if (entry.note.isEmpty()) {
                QStringList numbers;
                for (const OpenItem *it : std::as_const(invoices))
                    numbers.append(it->number);
                const QString of = numbers.size() > 1 ? QStringLiteral("ф-ри ") + numbers.join(QStringLiteral(", "))
                                                      : QStringLiteral("ф-ра ") + numbers.value(0);
                if (line.credit)
                    entry.note = invoice ? QStringLiteral("Постъпление от %1 по %2").arg(invoice->partnerName, of)
                                         : displayName.isEmpty() ? QStringLiteral("Неразпознато постъпление")
                                                                 : QStringLiteral("Постъпление от %1").arg(displayName);
                else
                    entry.note = invoice ? QStringLiteral("Плащане към %1 по %2").arg(invoice->partnerName, of)
                                         : QStringLiteral("Плащане към %1")
                                               .arg(displayName.isEmpty() ? QStringLiteral("неизвестен получател") : displayName);
            }

            Booking &booking = bookings[day(line)];
            if (currencySettled) {
                const Money remainingFx = inCurrency->fxAmount - inCurrency->fxPaid;
                const Money bookRest = inCurrency->amount - inCurrency->paid;
                entry.currency = inCurrency->currency;
                entry.fxAmount = remainingFx;
                entry.fxRate = Decimal{mulDivRound(remainingFx.cents, Decimal::scale, line.amount.cents)};
                booking.lines.append(entry);
                booking.settlements.append(SettlementInput{int(booking.lines.size()), inCurrency->key, bookRest, remainingFx});
                allocated[inCurrency->key] += bookRest;
                ++linked;
                const QString counter = accountOfItem(db, *inCurrency, itemAccounts);
                const Money difference = line.credit ? line.amount - bookRest : bookRest - line.amount;
                if (difference.cents != 0) {
                    differences = true;
                    EntryLine exchange;
                    exchange.debit = difference.cents > 0 ? counter : currencies.lossAccount();
                    exchange.credit = difference.cents > 0 ? currencies.gainAccount() : counter;
                    exchange.amount = difference.cents > 0 ? difference : -difference;
                    exchange.note = QStringLiteral("Курсова разлика по %1").arg(inCurrency->reference());
                    exchange.partnerId = inCurrency->partnerId;
                    booking.lines.append(exchange);
                }
                continue;
            }
            booking.lines.append(entry);
            Money left = line.amount;
            for (const OpenItem *it : std::as_const(invoices)) {
                const Money remainder = it->amount - it->paid - allocated.value(it->key);
                const Money settled = qMin(left, remainder);
                if (settled.cents <= 0)
                    break;
                allocated[it->key] += settled;
                left -= settled;
                booking.settlements.append(SettlementInput{int(booking.lines.size()), it->key, settled, Money{}});
            }
            if (invoice)
                ++linked;
        }

        // A statement without its balances closes at the books plus what it
        // brings; what the books held of it already is in their balance.
        if (!statement.closing) {
            Money closing = Ledger(db).balance(bank, statement.date);
            for (const BankStatementLine &line : std::as_const(movements))
                closing += line.credit ? line.amount : -line.amount;
            for (const Booked *b : std::as_const(tied)) {
                if (b->date <= statement.date)
                    closing -= b->credit ? b->amount : -b->amount;
            }
            statement.closing = closing;
        }

        Transaction tx(db);
        if (differences) {
            if (const IdResult accounts = currencies.ensureDifferenceAccounts(); !accounts.ok())
                return accounts;
        }
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("bank");
        QList<QPair<qint64, QDate>> drafts;
        for (auto it = bookings.cbegin(); it != bookings.cend(); ++it) {
            DocumentInput input;
            input.typeCode = billingType;
            input.date = it.key();
            input.partnerLabel = account.name.isEmpty() ? QStringLiteral("Разплащателна сметка") : account.name;
            input.basis = QStringLiteral("Импорт от %1 за %2").arg(label, it.key().toString(QStringLiteral("dd.MM.yyyy")));
            // The bank's number and date of the statement, as on its paper,
            // so that the journal can be held against it.
            if (!statement.number.isEmpty())
                input.basis = QStringLiteral("Извлечение № %1 от %2 · ")
                                  .arg(statement.number, statement.date.toString(QStringLiteral("dd.MM.yyyy")))
                              + input.basis;
            for (auto note = tiedNotes.cbegin(); note != tiedNotes.cend(); ++note) {
                // What was tied on a day without a draft is named on the first.
                if (note.key() == it.key() || (it == bookings.cbegin() && !bookings.contains(note.key()))) {
                    for (const QString &text : note.value())
                        input.basis += QStringLiteral(" · ") + text;
                }
            }
            input.settlements = it->settlements;
            const IdResult saved = documents.saveLines(input, it->lines, false);
            if (!saved.ok())
                return saved;
            drafts.append({saved.id, it.key()});
        }
        // A statement whose every movement is on the books already makes no
        // draft; it is still recorded, and its result is the first document
        // it was tied to.
        const qint64 first = drafts.isEmpty() ? tied.first()->documentId : drafts.first().first;
        db.exec(QStringLiteral("INSERT INTO bank_statements (document_id, account_code, iban, statement_ref, statement_date, "
                               "opening_cents, closing_cents, file_name, imported_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {drafts.isEmpty() ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(first), bank, statement.iban,
                 statement.reference, isoDate(statement.date),
                 statement.opening ? QVariant(statement.opening->cents) : QVariant(QMetaType(QMetaType::LongLong)),
                 statement.closing->cents, fileName, user});
        const qint64 statementId = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        for (const auto &draft : std::as_const(drafts))
            db.exec(QStringLiteral("INSERT INTO bank_statement_documents (statement_id, document_id, booking_date) VALUES (?, ?, ?)"),
                    {statementId, draft.first, isoDate(draft.second)});
        for (const Booked *b : std::as_const(tied))
            db.exec(QStringLiteral("INSERT INTO bank_statement_matches (statement_id, document_id, line_no) VALUES (?, ?, ?)"),
                    {statementId, b->documentId, b->lineNo});
        QString action = QStringLiteral("Импортирано извлечение от %1 — %2 движения (%3 свързани с фактури), записани като чернова")
                             .arg(label)
                             .arg(movements.size() - tied.size())
                             .arg(linked);
        if (!tied.isEmpty())
            action += QStringLiteral("; %1 вече осчетоводени").arg(tied.size());
        writeAudit(db, user, action, QStringLiteral("document"), first);
        tx.commit();
        return IdResult::success(first);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумите на извлечението са извън допустимия обхват."));
    }
}

BankReconciliation BankService::reconcile(const QString &accountCode, const QDate &asOf) const
{
    BankReconciliation r;
    r.accountCode = accountCode;
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, statement_ref, statement_date, closing_cents, COALESCE(file_name, ''), document_id "
                                         "FROM bank_statements WHERE account_code = ? AND statement_date <= ? "
                                         "ORDER BY statement_date DESC, id DESC LIMIT 1"),
                          {accountCode, asOf.isValid() ? isoDate(asOf) : QStringLiteral("9999-12-31")});
    if (!q.next())
        return r;
    r.hasStatement = true;
    const qint64 statementId = q.value(0).toLongLong();
    r.statementRef = q.value(1).toString();
    r.statementDate = fromIsoDate(q.value(2).toString());
    r.closing = Money{q.value(3).toLongLong()};
    r.fileName = q.value(4).toString();
    const QVariant documentId = q.value(5);
    r.bookBalance = Ledger(db).balance(accountCode, r.statementDate);
    // The statement's drafts: one per booking date, or the one document of a
    // statement imported before the movements kept their own dates.
    const QVariant movement = db.scalar(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = ? THEN e.amount_cents ELSE 0 END) "
                       "- SUM(CASE WHEN e.credit_code = ? THEN e.amount_cents ELSE 0 END), 0) "
                       "FROM entries e JOIN documents d ON d.id = e.document_id WHERE d.status = 'draft' AND d.id IN "
                       "(SELECT document_id FROM bank_statement_documents WHERE statement_id = ? AND document_id IS NOT NULL "
                       "UNION SELECT ?)"),
        {accountCode, accountCode, statementId, documentId});
    r.draftMovement = Money{movement.toLongLong()};
    return r;
}

} // namespace tolmo
