// What a statement's movements are matched with: the numbers in payment
// texts, the open items they name, the payments they return, the lines the
// books already hold of them and the company's account a statement is of.
#include "services/bank/StatementMatching.h"

#include "services/bank/BankService.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "data/ReferenceRepository.h"
#include "services/common/Identifiers.h"
#include "services/currency/CurrencyService.h"
#include "services/common/Access.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/SettlementService.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo::statementmatch {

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

namespace {

// Each run of digits of a text, with where it starts, until f is done.
template <typename Visit>
void digitRuns(const QString &text, Visit f)
{
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
            qsizetype j = i;
            while (j < text.size() && text.at(j) >= QLatin1Char('0') && text.at(j) <= QLatin1Char('9'))
                ++j;
            if (f(text.mid(i, j - i), i))
                return;
            i = j;
        } else {
            ++i;
        }
    }
}

} // namespace

// The numbers written in a payment text, without their leading zeros: a
// number written as 045 or 0045 is found for the invoice 45, never 145 or 450.
// *written gets them as they stand, zeros and all.
QSet<QString> numbersIn(const QString &text, QSet<QString> *written)
{
    QSet<QString> out;
    digitRuns(text, [&](const QString &run, qsizetype) {
        out.insert(stripZeros(run));
        written->insert(run);
        return false;
    });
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
    qsizetype found = -1;
    digitRuns(text, [&](const QString &run, qsizetype at) {
        if (run == c.full || stripZeros(run) == c.number)
            found = at;
        return found >= 0;
    });
    return found;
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
        account = keptScalar(db, QStringLiteral("SELECT account_code FROM open_items WHERE id = ?"), {item.itemId}).toString();
    } else {
        account = keptScalar(db, receivable ? QStringLiteral("SELECT debit_code FROM entries WHERE document_id = ? AND debit_code LIKE '41%' "
                                                        "ORDER BY line_no LIMIT 1")
                                       : QStringLiteral("SELECT credit_code FROM entries WHERE document_id = ? AND credit_code LIKE '40%' "
                                                        "ORDER BY line_no LIMIT 1"),
                            {item.documentId})
                      .toString();
        // A credit note turns the entry round.
        if (account.isEmpty())
            account = keptScalar(db, receivable ? QStringLiteral("SELECT credit_code FROM entries WHERE document_id = ? AND credit_code LIKE '41%' "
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

void Side::load(const SettlementService &settlements, SettlementSide side)
{
        SettlementService::SideItems read = settlements.openAndOverpaid(side);
        items = std::move(read.open);
        overpaid = std::move(read.overpaid);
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


void Booking::append(const Booking &movement)
{
    const int base = int(lines.size());
    lines.append(movement.lines);
    for (SettlementInput s : movement.settlements) {
        s.lineNo += base;
        settlements.append(s);
    }
}

QString invoicesNamed(const QStringList &numbers)
{
    return numbers.size() > 1 ? QStringLiteral("ф-ри ") + numbers.join(QStringLiteral(", ")) : QStringLiteral("ф-ра ") + numbers.value(0);
}

// The most the banks may keep of a returned payment unstated: a return's
// charges are a few euro, so a larger gap between a payment and what came
// back (415,00 of 5 000,00) is no fee but a part sent back, or another
// payment, and the user says which. Charges the bank states count whatever
// their size.
constexpr qint64 unstatedReturnChargesCents = 5000; // 50,00 EUR

// A payment the bank returned, or money it took back, undoes the payment it
// reverses: a returned payment to a supplier is owed to the supplier again
// (Дт bank / Кт 401) and a client's reversed credit is owed by the client
// again (Дт 411 / Кт bank), on the partner's account the payment was booked
// on. The payment it reverses is the partner's posted payment of the same
// amount through the same account, on or before the day, the one whose
// invoice the text names, else the latest; what it settled is open again.
// A payment sent back by the payee's bank comes back whole, less what the
// banks kept: 415,00 back of a payment of 420,00 reopens the 420,00 and the
// 5,00 is the bank's fee (Дт 503 415,00, Дт 629 5,00 / Кт 401 420,00), as
// when the bank states its charges: a bank takes its charges from the sum
// it transfers only beside the full amount (Директива (ЕС) 2015/2366, чл.
// 81, ал. 2), never as a part of the payment kept by the payee. Such a
// return that no one payment explains (two payments larger than it, its
// text naming neither, or no payment at all) waits for the user. A reversal
// of a part of a payment (1 000,00 of 2 400,00) finds the larger payment
// the same way and reopens that much of what it settled.
Booking returnOfPayment(const Database &db, const BankStatementLine &line, const Partner &partner, const QString &bank,
                        const QDate &day, QHash<QString, Money> &reopened)
{
    struct Paid {
        qint64 payment = 0;
        int lineNo = 0;
        QString account;
        Money whole; // the payment's own line
        QList<QPair<QString, Money>> items;
        QStringList numbers;
    };
    // What the movement undoes when the bank states its charges: a credit
    // returns what it brings plus them, a debit takes back what it takes
    // less them.
    Money target = line.credit ? line.amount + line.charges : line.amount - line.charges;
    if (target.cents <= 0)
        target = line.amount;
    QList<Paid> found;
    const SettlementService settlements(db);
    // The partner's posted payments through the account, not reversed, of
    // at least the movement, on or before its day, settling items in euro or
    // in a currency. A return is money in for a payment that went out, and
    // the other way round.
    const auto paymentsFrom = [&](bool inCurrency) {
        const QString condition = line.credit ? QStringLiteral("e.credit_code = ? AND e.debit_code NOT LIKE '41%'")
                                              : QStringLiteral("e.debit_code = ? AND e.credit_code LIKE '41%'");
        return QStringLiteral("FROM settlements s JOIN documents p ON p.id = s.payment_doc_id "
                              "JOIN entries e ON e.document_id = p.id AND e.line_no = s.line_no "
                              "LEFT JOIN documents i ON i.id = s.invoice_doc_id LEFT JOIN open_items o ON o.id = s.open_item_id "
                              "WHERE p.status = 'posted' AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id) "
                              "AND s.amount_cents > 0 AND s.fx_amount_cents IS %2 AND e.partner_id = ? "
                              "AND e.amount_cents >= ? AND p.doc_date <= ? AND %1 ")
            .arg(condition, inCurrency ? QStringLiteral("NOT NULL") : QStringLiteral("NULL"));
    };
    {
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT s.payment_doc_id, s.line_no, CASE WHEN s.invoice_doc_id IS NULL THEN 'item:' || s.open_item_id "
                           "ELSE 'doc:' || s.invoice_doc_id END, s.amount_cents, COALESCE(i.number, o.number, ''), "
                           "CASE WHEN e.debit_code = ? THEN e.credit_code ELSE e.debit_code END, e.amount_cents ")
                + paymentsFrom(false)
                + QStringLiteral("ORDER BY e.amount_cents = ? DESC, p.doc_date DESC, p.id DESC, s.line_no, s.id"),
            {bank, partner.id, std::min(line.amount, target).cents, isoDate(day), bank, target.cents});
        while (q.next()) {
            const qint64 payment = q.value(0).toLongLong();
            const int lineNo = q.value(1).toInt();
            if (found.isEmpty() || found.constLast().payment != payment || found.constLast().lineNo != lineNo)
                found.append(Paid{payment, lineNo, q.value(5).toString(), Money{q.value(6).toLongLong()}, {}, {}});
            found.last().items.append({q.value(2).toString(), Money{q.value(3).toLongLong()}});
            found.last().numbers.append(q.value(4).toString());
        }
    }
    // A movement the bank states its charges of, or a payment sent back,
    // undoes one payment whole: one of the amount it accounts for, if any;
    // else a return is one of the larger payments, less what the banks kept.
    Money undone = line.amount;
    bool whole = false;
    if (line.charges.cents > 0 || (line.returned && line.credit)) {
        QList<Paid> exact;
        for (const Paid &p : std::as_const(found)) {
            if (p.whole == target)
                exact.append(p);
        }
        if (!exact.isEmpty()) {
            found = exact;
            undone = target;
        } else {
            whole = line.returned && line.credit;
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
        Money left = whole ? p.whole : undone;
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
    if (whole && !chosen) {
        // Not named, the return is the payment only when it is the one
        // payment it can be.
        const auto standing = std::count_if(found.cbegin(), found.cend(), stillPaid);
        const auto only = std::find_if(found.cbegin(), found.cend(), stillPaid);
        if (standing == 1)
            chosen = &*only;
    }
    for (qsizetype i = 0; !whole && !chosen && i < found.size(); ++i) {
        if (stillPaid(found.at(i)))
            chosen = &found.at(i);
    }
    // A payment whose invoice no longer stands paid in full, since a credit
    // note's refund took part of it back, reopens what still stands paid;
    // the rest stays owed on the partner's account (the client owes the
    // refund back too).
    Paid clipped;
    if (!whole && !chosen && !found.isEmpty()) {
        const auto named = std::find_if(found.cbegin(), found.cend(), [&](const Paid &p) {
            return std::any_of(p.numbers.cbegin(), p.numbers.cend(), isNamed);
        });
        const Paid &p = named != found.cend() ? *named : found.constFirst();
        clipped = Paid{p.payment, p.lineNo, p.account, p.whole, {}, {}};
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
    // Which payment came back is then the user's to say: the partner is
    // named in the text and chosen on the draft.
    const auto waitFor = [&](const QString &why) {
        EntryLine entry;
        entry.amount = line.amount;
        entry.debit = bank;
        entry.credit = QStringLiteral("401");
        entry.note = QStringLiteral("%1: върнато плащане към %2 от %3 EUR, %4")
                         .arg(unknownPaymentNote(), partner.name, line.amount.toString(), why);
        out.lines.append(entry);
        return out;
    };
    if (whole && !chosen) {
        if (std::any_of(found.cbegin(), found.cend(), stillPaid))
            return waitFor(QStringLiteral("по-малко от плащанията към него, без да е ясно кое от тях връща банката"));
        // A payment of an invoice in a currency is not tied to its return
        // here (what it reopens is the currency's): the user ties it.
        QSqlQuery fx = db.exec(QStringLiteral("SELECT e.amount_cents, s.fx_amount_cents, COALESCE(i.currency, o.currency, ''), "
                                              "COALESCE(i.number, o.number, '') ")
                                   + paymentsFrom(true) + QStringLiteral("ORDER BY p.doc_date DESC, p.id DESC LIMIT 1"),
            {partner.id, line.amount.cents, isoDate(day), bank});
        if (fx.next())
            return waitFor(QStringLiteral("за плащане от %1 EUR (%2 %3) по ф-ра %4, което е във валута и се свързва с "
                                          "връщането ръчно")
                               .arg(Money{fx.value(0).toLongLong()}.toString(), Money{fx.value(1).toLongLong()}.toString(),
                                    fx.value(2).toString(), fx.value(3).toString()));
        return waitFor(QStringLiteral("без осчетоводено плащане към него, което банката да връща"));
    }
    if (whole && (chosen->whole - line.amount - line.charges).cents > unstatedReturnChargesCents)
        return waitFor(QStringLiteral("с %1 EUR по-малко от плащането от %2 EUR по %3, %4")
                           .arg((chosen->whole - line.amount).toString(), chosen->whole.toString(),
                                invoicesNamed(chosen->numbers),
                                line.charges.cents > 0
                                    ? QStringLiteral("от които банката посочва за такси %1 EUR").arg(line.charges.toString())
                                    : QStringLiteral("без банката да посочва такси за разликата")));
    if (whole)
        undone = chosen->whole;
    // What the banks kept of the payment, or charged besides taking it back.
    BankStatementLine kept = line;
    kept.charges = line.credit ? undone - line.amount : line.amount - undone;
    EntryLine entry;
    entry.amount = line.credit ? line.amount : undone;
    entry.partnerId = partner.id;
    const QString account = chosen ? chosen->account : line.credit ? QStringLiteral("401") : QStringLiteral("411");
    entry.debit = line.credit ? bank : account;
    entry.credit = line.credit ? account : bank;
    const QString of = chosen ? QStringLiteral(" по ") + invoicesNamed(chosen->numbers) : QString();
    entry.note = (line.credit ? QStringLiteral("Върнато плащане към %1%2") : QStringLiteral("Сторнирано постъпление от %1%2"))
                     .arg(partner.name, of);
    out.lines.append(entry);
    if (kept.charges.cents > 0) {
        EntryLine fee = bankCharge(kept, bank);
        if (line.credit) {
            // The fee makes up the rest of the payment on its account.
            fee.credit = account;
            fee.partnerId = partner.id;
            fee.note = QStringLiteral("Банкова такса при връщане на плащане от %1 EUR към %2").arg(undone.toString(), partner.name);
        }
        out.lines.append(fee);
    }
    if (chosen) {
        // On a credit the fee's line reopens what the bank's line does not.
        Money onMain = entry.amount;
        for (const auto &[key, amount] : chosen->items) {
            const Money main = std::min(onMain, amount);
            onMain -= main;
            if (main.cents > 0)
                out.settlements.append(SettlementInput{1, key, -main, Money{}});
            if (amount > main)
                out.settlements.append(SettlementInput{2, key, main - amount, Money{}});
            reopened[key] += amount;
        }
    }
    return out;
}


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
                       "AND NOT EXISTS (SELECT 1 FROM bank_statement_matches m WHERE m.document_id = d.id AND m.line_no = e.line_no "
                       "AND m.account_code = ?) "
                       "ORDER BY d.doc_date, d.id, e.line_no"),
        {bank, bank, isoDate(from), isoDate(to), bank, bank});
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

IdResult ensureTransitAccount(const Database &db)
{
    try {
        if (accountExists(db, transitAccount))
            return IdResult::success();
        return ChartService(db, access::System)
            .save(AccountInput{transitAccount, QStringLiteral("Парични средства в път"), QStringLiteral("active"), QString(),
                               QString(), true},
                  true);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// The account a statement names, as its file writes it: its IBAN, else the
// bank's own number of the account.
QString statementAccount(const BankStatement &statement)
{
    if (iban::isValid(statement.iban))
        return iban::format(statement.iban);
    return statement.account.simplified();
}

namespace {

QString digitsOf(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    }
    while (out.startsWith(QLatin1Char('0')))
        out.remove(0, 1);
    return out;
}

// Whether a bank's own number of an account ("96611020345678",
// "37040044/532013000", "1291.99.348EUR") is the account of this IBAN: the
// number closes the IBAN's domestic part, and a bank code before a slash
// stands in it.
bool numberOfIban(const QString &written, const QString &ibanText)
{
    const QString own = iban::normalize(ibanText);
    if (own.isEmpty())
        return false;
    if (iban::normalize(written) == own)
        return true;
    const QString domestic = own.mid(4);
    QString bankDigits = domestic;
    bankDigits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    const QStringList parts = written.split(QLatin1Char('/'));
    const QString number = digitsOf(parts.constLast());
    if (number.size() < 6 || !bankDigits.endsWith(number))
        return false;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString code = digitsOf(parts.at(i));
        if (!code.isEmpty() && !bankDigits.contains(code))
            return false;
    }
    return true;
}

} // namespace

// The one active bank account of the company that a statement's account is.
std::optional<CashAccount> registeredAccount(const QList<CashAccount> &banks, const QString &written)
{
    if (written.isEmpty())
        return std::nullopt;
    std::optional<CashAccount> found;
    for (const CashAccount &a : banks) {
        if (numberOfIban(written, a.iban)) {
            if (found)
                return std::nullopt;
            found = a;
        }
    }
    return found;
}

std::optional<Booked> transferBooked(const Database &db, const QString &bank, const QString &other, const BankStatementLine &line,
                                    const QDate &day, const QSet<QPair<qint64, int>> &taken)
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT d.id, e.line_no, d.type_code || ' ' || COALESCE(d.number, ''), d.doc_date, d.status = 'posted' "
                       "FROM entries e JOIN documents d ON d.id = e.document_id "
                       "WHERE e.debit_code = ? AND e.credit_code = ? AND e.amount_cents = ? AND d.doc_date BETWEEN ? AND ? "
                       "AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
                       "AND NOT EXISTS (SELECT 1 FROM bank_statement_matches m WHERE m.document_id = d.id "
                       "AND m.line_no = e.line_no AND m.account_code = ?) "
                       "AND NOT EXISTS (SELECT 1 FROM bank_statement_documents b JOIN bank_statements s ON s.id = b.statement_id "
                       "WHERE b.document_id = d.id AND s.account_code = ?) "
                       "AND NOT EXISTS (SELECT 1 FROM bank_statements s WHERE s.document_id = d.id AND s.account_code = ?) "
                       "ORDER BY abs(julianday(d.doc_date) - julianday(?)), d.id, e.line_no"),
        {line.credit ? bank : other, line.credit ? other : bank, line.amount.cents, isoDate(day.addDays(-bookedDaysApart)),
         isoDate(day.addDays(bookedDaysApart)), bank, bank, bank, isoDate(day)});
    while (q.next()) {
        const QPair<qint64, int> key{q.value(0).toLongLong(), q.value(1).toInt()};
        if (taken.contains(key))
            continue;
        Booked b;
        b.documentId = key.first;
        b.lineNo = key.second;
        b.date = fromIsoDate(q.value(3).toString());
        b.reference = QStringLiteral("%1 от %2").arg(q.value(2).toString().trimmed(), b.date.toString(QStringLiteral("dd.MM.yyyy")));
        b.credit = line.credit;
        b.amount = line.amount;
        b.posted = q.value(4).toBool();
        b.taken = true;
        return b;
    }
    return std::nullopt;
}

// The numbers of the posted credit notes standing against an invoice.
QStringList creditNoteNumbers(const Database &db, const OpenItem &item, QHash<qint64, QStringList> &known)
{
    if (item.documentId <= 0)
        return {};
    const auto found = known.constFind(item.documentId);
    if (found != known.constEnd())
        return *found;
    QStringList numbers;
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(n.number, '') FROM documents n WHERE n.related_doc_id = ? "
                                         "AND n.type_code IN ('КИ', 'КИП') AND n.status = 'posted' "
                                         "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = n.id)"),
                          {item.documentId});
    while (q.next())
        numbers.append(q.value(0).toString());
    known.insert(item.documentId, numbers);
    return numbers;
}


std::optional<CurrencyPart> currencyPartOf(const OpenItem &item, const BankStatementLine &line, const std::optional<FxRate> &dayRate)
{
    const Money remainingFx = item.fxAmount - item.fxPaid;
    const Money bookRest = item.amount - item.paid;
    if (remainingFx.cents < 1 || bookRest.cents < 1)
        return std::nullopt;
    const bool instructed = line.instructedCurrency == item.currency && line.instructedAmount.cents > 0;
    const bool rated = dayRate && dayRate->rate.value >= 1;
    const Decimal rate = rated ? dayRate->rate : Decimal{mulDivRound(remainingFx.cents, Decimal::scale, bookRest.cents)};
    const Money value = instructed ? line.instructedAmount : currencyFromEur(line.amount, rate);
    // A payment short of what the invoice asks is a part of it, worth the
    // currency it buys at the day's rate; one more than 5 % over it is no
    // payment of this invoice alone.
    if ((value.cents - remainingFx.cents) * 100 > remainingFx.cents * 5)
        return std::nullopt;
    CurrencyPart part;
    part.fx = std::min(value, remainingFx);
    part.book = part.fx == remainingFx ? bookRest : Money{mulDivRound(bookRest.cents, part.fx.cents, remainingFx.cents)};
    if (part.fx == value)
        part.euro = line.amount;
    else if (instructed)
        part.euro = Money{mulDivRound(line.amount.cents, part.fx.cents, value.cents)};
    else
        part.euro = Money{mulDivRound(part.fx.cents, Decimal::scale, rate.value)};
    // Without a rate of the day the invoice's own is the day's: nothing
    // moved, so the part is worth its book value.
    if (!rated && !instructed) {
        part.euro = part.fx == remainingFx ? std::min(bookRest, line.amount) : line.amount;
        part.book = part.fx == remainingFx ? bookRest : std::min(part.euro, bookRest);
    }
    part.euro = std::min(part.euro, line.amount);
    if (part.euro.cents < 1)
        return std::nullopt;
    return part;
}

// The words an acquirer writes on the credit of card payments ("BORICA AD,
// POS SETTLEMENT 30.06.2026", "Плащания с карти", "картови плащания"),
// whole words: a client named "Картинг клуб" or "Картонпак" pays its own
// invoices. A terminal is named with its number. Only a credit no partner
// or invoice claims is read for them, and the card account must hold it; a
// credit they miss waits on 411 until the settlement moves it.
const QRegularExpression &cardSettlementText()
{
    static const QRegularExpression words(
        QStringLiteral("\\bPOS\\b|\\bПОС\\b|BORICA|БОРИКА|\\bCARDS?\\b|\\bкарт(?:а|и|ов[а-я]*)\\b|"
                       "\\bтерминал[а-я]*\\s*(?:№\\s*)?\\d|ACQUIR|ЕКВАЙР"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return words;
}

QString partyName(const QString &name)
{
    QString out = name.toCaseFolded();
    static const QRegularExpression marks(QStringLiteral("[\"'„“”«»]"));
    out.remove(marks);
    return out.simplified();
}

// Cash taken out for the cash desk or paid in from it ("Теглене в брой за
// каса", "Внасяне на каса").
const QRegularExpression &cashDeskText()
{
    static const QRegularExpression words(
        QStringLiteral("теглене|изтеглен|в брой|\bкаса(?:та)?\b|банкомат|\bATM\b|\bАТМ\b|внасяне|внесен|вноска на каса|"
                       "cash withdrawal|cash deposit"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return words;
}

// A trip or a sum to be accounted for ("Аванс командировка Варна").
const QRegularExpression &accountableText()
{
    static const QRegularExpression words(
        QStringLiteral("командиров|пътни|дневни|квартирни|подотчет|за разходи|служебн[аи] разход|travel|\\btrip\\b|per diem"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return words;
}

// Pay named as such ("Аванс заплата 03.2026"), and money sent that names
// an advance and no trip ("Аванс 03.2026"): the Labour Code pays pay
// "авансово или окончателно" each month (КТ чл. 270, ал. 2), and the
// month's payroll takes such an advance off what it pays. Money back that
// names an advance is what is left of one, known by what the person owes.
const QRegularExpression &payText(bool sent)
{
    static const QRegularExpression advance(QStringLiteral("заплат|възнагражд|аванс|\\bсалари|\\bsalary|\\bwages?\\b|\\bpayroll\\b"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption);
    if (sent)
        return advance;
    static const QRegularExpression words(QStringLiteral("заплат|възнагражд|\\bсалари|\\bsalary|\\bwages?\\b|\\bpayroll\\b"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::UseUnicodePropertiesOption);
    return words;
}

// What is owed to an employee on 421 (credit less debit), or what the
// employee owes on 422 (debit less credit): the year's opening and the
// posted books of the year up to the day, as this statement moved it since.
Money employeeBalance(const Database &db, qint64 employeeId, const QString &account, const QDate &day,
                      const QHash<QPair<qint64, QString>, Money> &moved)
{
    const bool owedTo = account == QLatin1String("421");
    const qint64 cents =
        db.scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.credit_code LIKE ? THEN e.amount_cents ELSE 0 END) "
                                 "- SUM(CASE WHEN e.debit_code LIKE ? THEN e.amount_cents ELSE 0 END), 0) "
                                 "FROM entries e JOIN documents d ON d.id = e.document_id "
                                 "WHERE d.status = 'posted' AND e.employee_id = ? AND d.doc_date BETWEEN ? AND ? "
                                 "AND (e.debit_code LIKE ? OR e.credit_code LIKE ?)"),
                  {account + QLatin1Char('%'), account + QLatin1Char('%'), employeeId, isoDate(QDate(day.year(), 1, 1)),
                   isoDate(day), account + QLatin1Char('%'), account + QLatin1Char('%')})
            .toLongLong();
    const Money opening = Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM opening_balances "
                                                         "WHERE employee_id = ? AND account_code LIKE ? AND fiscal_year = ?"),
                                          {employeeId, account + QLatin1Char('%'), day.year()})
                                    .toLongLong()};
    const Money credits = Money{cents} - opening; // openings are debit balances
    return (owedTo ? credits : -credits) + moved.value({employeeId, account});
}

// A line of a movement between the bank and the account across from it:
// money in is Дт bank / Кт that account, money out the other way round.
EntryLine movementLine(bool credit, const QString &bank, const QString &counter, Money amount, const QString &note,
                       qint64 partnerId)
{
    EntryLine line;
    line.amount = amount;
    line.debit = credit ? bank : counter;
    line.credit = credit ? counter : bank;
    line.note = note;
    line.partnerId = partnerId;
    return line;
}

// The bank's fee of a movement: Дт 629 / Кт bank.
EntryLine bankCharge(const BankStatementLine &movement, const QString &bank)
{
    EntryLine fee;
    fee.debit = QStringLiteral("629");
    fee.credit = bank;
    fee.amount = movement.charges;
    fee.note = QStringLiteral("Банкова такса");
    return fee;
}

// The charges of a movement booked at what it settles: a payment out stays
// with its payee and the bank pays the fee beside it; a payment in keeps the
// bank at what came in and the fee makes up the rest of what the payer paid,
// on the payer's account (Дт 503 997,50, Дт 629 2,50 / Кт 411 1 000,00), so
// that the invoice is paid whole.
void takeCharges(Booking &booking, qsizetype from, const BankStatementLine &movement, const QString &bank)
{
    EntryLine &main = booking.lines[from];
    if (!movement.credit || main.debit != bank || !main.currency.isEmpty() || main.amount <= movement.charges) {
        booking.lines.append(bankCharge(movement, bank));
        return;
    }
    main.amount -= movement.charges;
    EntryLine fee = bankCharge(movement, bank);
    fee.credit = main.credit;
    fee.partnerId = main.partnerId;
    fee.employeeId = main.employeeId;
    const Money kept = main.amount;
    booking.lines.append(fee);
    const int mainNo = int(from) + 1;
    const int feeNo = int(booking.lines.size());
    // What the main line settles beyond its own amount moves to the fee's.
    Money over = -kept;
    for (const SettlementInput &s : std::as_const(booking.settlements)) {
        if (s.lineNo == mainNo)
            over += s.amount;
    }
    for (qsizetype i = booking.settlements.size() - 1; i >= 0 && over.cents > 0; --i) {
        SettlementInput &s = booking.settlements[i];
        if (s.lineNo != mainNo || s.amount.cents <= 0)
            continue;
        const Money moved = std::min(over, s.amount);
        s.amount -= moved;
        over -= moved;
        booking.settlements.append(SettlementInput{feeNo, s.key, moved, Money{}});
    }
    booking.settlements.removeIf([](const SettlementInput &s) { return s.amount.cents == 0; });
}

} // namespace tolmo::statementmatch
