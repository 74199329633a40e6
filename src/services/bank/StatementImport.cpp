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
};

} // namespace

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
        if (!statement.closing) {
            Money closing = Ledger(db).balance(bank, statement.date);
            for (const BankStatementLine &line : std::as_const(movements))
                closing += line.credit ? line.amount : -line.amount;
            statement.closing = closing;
        }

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

            EntryLine entry;
            entry.amount = line.amount;
            if (partner || invoice || inCurrency) {
                entry.debit = line.credit ? bank : QStringLiteral("401");
                entry.credit = line.credit ? QStringLiteral("411") : bank;
                entry.partnerId = partner ? partner->id : inCurrency ? inCurrency->partnerId : 0;
            } else {
                const QString text = line.details + QLatin1Char(' ') + line.name;
                const PostingRule *rule = nullptr;
                for (const PostingRule &r : std::as_const(rules)) {
                    if (text.contains(r.match, Qt::CaseInsensitive)) {
                        rule = &r;
                        break;
                    }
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
                    entry.debit = QStringLiteral("629");
                    entry.credit = bank;
                    entry.note = QStringLiteral("Банкови такси");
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
                if (line.credit)
                    entry.note = invoice ? QStringLiteral("Постъпление от %1 по ф-ра %2").arg(invoice->partnerName, invoice->number)
                                         : displayName.isEmpty() ? QStringLiteral("Неразпознато постъпление")
                                                                 : QStringLiteral("Постъпление от %1").arg(displayName);
                else
                    entry.note = invoice ? QStringLiteral("Плащане към %1 по ф-ра %2").arg(invoice->partnerName, invoice->number)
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
                const QString counter = line.credit ? QStringLiteral("411") : QStringLiteral("401");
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
            if (invoice) {
                const Money remainder = invoice->amount - invoice->paid - allocated.value(invoice->key);
                const Money settled = qMin(line.amount, remainder);
                allocated[invoice->key] += settled;
                booking.settlements.append(SettlementInput{int(booking.lines.size()), invoice->key, settled, Money{}});
                ++linked;
            }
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
            input.settlements = it->settlements;
            const IdResult saved = documents.saveLines(input, it->lines, false);
            if (!saved.ok())
                return saved;
            drafts.append({saved.id, it.key()});
        }
        const qint64 first = drafts.first().first;
        db.exec(QStringLiteral("INSERT INTO bank_statements (document_id, account_code, iban, statement_ref, statement_date, "
                               "opening_cents, closing_cents, file_name, imported_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {first, bank, statement.iban, statement.reference, isoDate(statement.date),
                 statement.opening ? QVariant(statement.opening->cents) : QVariant(QMetaType(QMetaType::LongLong)),
                 statement.closing->cents, fileName, user});
        const qint64 statementId = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        for (const auto &draft : std::as_const(drafts))
            db.exec(QStringLiteral("INSERT INTO bank_statement_documents (statement_id, document_id, booking_date) VALUES (?, ?, ?)"),
                    {statementId, draft.first, isoDate(draft.second)});
        writeAudit(db, user,
                   QStringLiteral("Импортирано извлечение от %1 — %2 движения (%3 свързани с фактури), записани като чернова")
                       .arg(label)
                       .arg(movements.size())
                       .arg(linked),
                   QStringLiteral("document"), first);
        tx.commit();
        return IdResult::success(first);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумите на извлечението са извън допустимия обхват."));
    }
}

BankReconciliation BankService::reconcile(const QString &accountCode) const
{
    BankReconciliation r;
    r.accountCode = accountCode;
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, statement_ref, statement_date, closing_cents, COALESCE(file_name, ''), document_id "
                                         "FROM bank_statements WHERE account_code = ? ORDER BY statement_date DESC, id DESC LIMIT 1"),
                          {accountCode});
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
