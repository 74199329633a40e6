// A bank statement becomes draft bank documents, one per booking date: each
// movement recognised by its counterparty, the invoice it pays and the rule
// for its text.
#include "services/bank/BankService.h"
#include "services/bank/StatementMatching.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "data/ReferenceRepository.h"
#include "services/common/Access.h"
#include "services/common/Identifiers.h"
#include "services/currency/CurrencyService.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingRuleService.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/PeriodService.h"
#include "services/ledger/SettlementService.h"
#include "services/sales/ReceivablesService.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <deque>
#include <optional>
#include <stdexcept>

namespace tolmo {

using namespace statementmatch;

namespace {

const QString billingType = QStringLiteral("БИ");

} // namespace

namespace {

// The account a statement is recorded under, which with its reference
// makes a second import of it a repeat: its IBAN, else the account's.
QString recordedIban(const BankStatement &statement, const CashAccount &account)
{
    if (iban::isValid(statement.iban))
        return statement.iban;
    const QString own = iban::normalize(account.iban);
    return own.isEmpty() ? QStringLiteral("сметка ") + account.accountCode : own;
}

} // namespace

QString unknownPaymentNote()
{
    return QStringLiteral("Неразпознато плащане");
}

QString unassignedPaymentProblem(const Document &document)
{
    for (const EntryLine &line : document.lines) {
        if (!line.note.startsWith(unknownPaymentNote()) || line.partnerId > 0)
            continue;
        if (line.debit.startsWith(QLatin1String("40")))
            return QStringLiteral("Неразпознато плащане за %1 EUR: изберете сметката или доставчика, по които е, преди да "
                                  "осчетоводите.")
                .arg(line.amount.toString());
        // A return the statement could not put to a partner.
        if (line.credit.startsWith(QLatin1String("40")) || line.debit.startsWith(QLatin1String("41")))
            return QStringLiteral("Върнато плащане за %1 EUR: изберете контрагента, чието плащане е върнато, преди да "
                                  "осчетоводите.")
                .arg(line.amount.toString());
    }
    return QString();
}

IdResult BankService::importCamt(const QByteArray &bytes, const QString &fileName) const
{
    return importStatement(bytes, fileName, 0);
}

IdResult BankService::importStatement(const QByteArray &bytes, const QString &fileName, qint64 cashAccountId,
                                      QStringList *skipped) const
{
    if (skipped)
        skipped->clear();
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
        const QList<CashAccount> banks = cash.accounts(QStringLiteral("bank"), true);
        // A bank's export for a period holds a statement per day, and one of
        // several accounts a statement per account and day: they come in
        // together or not at all, each with its own duplicate check, record
        // and documents, and each on its own account.
        QList<const BankStatement *> taken;
        for (const BankStatement &statement : std::as_const(read.statements)) {
            const bool moves = std::any_of(statement.lines.cbegin(), statement.lines.cend(),
                                           [](const BankStatementLine &line) { return line.amount.cents != 0; });
            // A day without movements in such an export has nothing to book.
            if (moves || read.statements.size() == 1)
                taken.append(&statement);
        }
        QStringList named; // the accounts the file holds, as it writes them
        for (const BankStatement &statement : std::as_const(read.statements)) {
            const QString written = statementAccount(statement);
            if (!written.isEmpty() && !named.contains(written))
                named.append(written);
        }
        if (named.size() > 1) {
            // An account whose statements book nothing need not be known.
            QStringList unknown;
            for (const BankStatement *statement : std::as_const(taken)) {
                const QString written = statementAccount(*statement);
                if (!written.isEmpty() && !unknown.contains(written) && !registeredAccount(banks, written))
                    unknown.append(written);
            }
            if (!unknown.isEmpty())
                return IdResult::failure(
                    QStringLiteral("Файлът съдържа извлечения на %1 сметки: %2. %3 Регистрирайте %4 в „Банка и каса › Сметки "
                                   "и каси“ с IBAN или импортирайте извлеченията на всяка сметка поотделно.")
                        .arg(named.size())
                        .arg(named.join(QStringLiteral(", ")),
                             unknown.size() == 1 ? QStringLiteral("Сметка %1 не е регистрирана във фирмата.").arg(unknown.first())
                                                 : QStringLiteral("Сметки %1 не са регистрирани във фирмата.")
                                                       .arg(unknown.join(QStringLiteral(", "))),
                             unknown.size() == 1 ? QStringLiteral("я") : QStringLiteral("ги")));
        }
        QSet<QPair<QString, QString>> seen; // (account, reference) within the file
        QStringList repeated;              // statements imported before, left out
        Transaction tx(db);
        qint64 first = 0;
        for (const BankStatement *taking : std::as_const(taken)) {
            const BankStatement &statement = *taking;
            std::optional<CashAccount> account;
            if (named.size() > 1) {
                account = registeredAccount(banks, statementAccount(statement));
                if (!account) {
                    account = cashAccountId >= 1 ? cash.account(cashAccountId) : cash.defaultOf(QStringLiteral("bank"));
                    if (!account || account->kind != QLatin1String("bank"))
                        return IdResult::failure(QStringLiteral("Изберете банковата сметка, за която е извлечението."));
                }
            } else if (iban::isValid(statement.iban)) {
                for (const CashAccount &a : banks) {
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
            // Two statements of one account under one reference are no
            // repeat of an earlier import: the file itself holds them twice.
            if (seen.contains({account->accountCode, statement.reference}))
                return IdResult::failure(QStringLiteral("Файлът съдържа два пъти извлечение %1 на сметка „%2“.")
                                             .arg(statement.reference, account->name));
            seen.insert({account->accountCode, statement.reference});
            // A bank's export of several days or accounts overlaps what came
            // in before: a statement already imported, closing as it did
            // then, is left out and named, and the rest come in. One that
            // closes otherwise under the same number is no repeat.
            if (const QVariant stored = db.scalar(QStringLiteral("SELECT closing_cents FROM bank_statements WHERE iban = ? "
                                                                 "AND statement_ref IN (?, ?) ORDER BY id LIMIT 1"),
                                                  {recordedIban(statement, *account), statement.reference,
                                                   statement.formerReference.isEmpty() ? statement.reference
                                                                                       : statement.formerReference});
                stored.isValid()) {
                if (taken.size() == 1)
                    return IdResult::failure(QStringLiteral("Извлечение %1 вече е импортирано.").arg(statement.reference));
                if (statement.closing && statement.closing->cents != stored.toLongLong())
                    return IdResult::failure(QStringLiteral("Извлечение %1 на сметка „%2“ вече е импортирано с крайно салдо %3 EUR, "
                                                            "а файлът го дава с %4 EUR.")
                                                 .arg(statement.reference, account->name, Money{stored.toLongLong()}.toString(),
                                                      statement.closing->toString()));
                repeated.append(named.size() > 1 ? QStringLiteral("%1 на сметка „%2“").arg(statement.reference, account->name)
                                                 : statement.reference);
                continue;
            }
            const IdResult imported = bookStatement(statement, *account, fileName, label);
            if (!imported.ok())
                return imported;
            if (first == 0)
                first = imported.id;
        }
        if (first == 0 && !repeated.isEmpty())
            return IdResult::failure(repeated.size() == 1
                                         ? QStringLiteral("Извлечение %1 вече е импортирано.").arg(repeated.first())
                                         : QStringLiteral("Извлеченията на файла вече са импортирани: %1.")
                                               .arg(repeated.join(QStringLiteral(", "))));
        if (first == 0)
            return IdResult::failure(QStringLiteral("Извлечението няма движения."));
        tx.commit();
        if (skipped)
            *skipped = repeated;
        return IdResult::success(first);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult BankService::importParsed(const BankStatement &statement, const CashAccount &account, const QString &fileName,
                                   const QString &label) const
{
    try {
        Transaction tx(db);
        const IdResult imported = bookStatement(statement, account, fileName, label);
        if (imported.ok())
            tx.commit();
        return imported;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult BankService::bookStatement(BankStatement statement, const CashAccount &account, const QString &fileName,
                                    const QString &label) const
{
    try {
        statement.iban = recordedIban(statement, account);
        if (!statement.currency.isEmpty() && statement.currency != QLatin1String("EUR"))
            return IdResult::failure(QStringLiteral("Извлечението е във валута %1; поддържат се извлечения в EUR.").arg(statement.currency));
        // A statement that names no currency (every CSV file) would be booked
        // in euro on an account kept in another currency.
        if (account.currency != QLatin1String("EUR"))
            return IdResult::failure(QStringLiteral("Сметка „%1“ е във валута %2; поддържат се извлечения в EUR.")
                                         .arg(account.name, account.currency));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM bank_statements WHERE iban = ? AND statement_ref IN (?, ?))"),
                      {statement.iban, statement.reference,
                       statement.formerReference.isEmpty() ? statement.reference : statement.formerReference})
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
            QSqlQuery q = db.exec(QStringLiteral("SELECT id, name, iban FROM employee_persons WHERE iban IS NOT NULL AND iban <> '' "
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
        // What this statement refunds of the invoices paid beyond what their
        // credit notes left them asking, which each side read with its items.
        QHash<QString, Money> refundedNow;
        QHash<qint64, QStringList> noteNumbers; // of the overpaid invoices, read when first asked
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
        // The company's other accounts by their IBAN, in any currency, and
        // the lines of transfers between them that this statement tied.
        QHash<QString, CashAccount> ownByIban;
        for (const CashAccount &a : CashAccountService(db, user).accounts(QString(), false)) {
            const QString key = iban::normalize(a.iban);
            if (!key.isEmpty() && !ownByIban.contains(key))
                ownByIban.insert(key, a);
        }
        const QString ownIban = iban::normalize(account.iban);
        const QString companyName =
            partyName(db.scalar(QStringLiteral("SELECT COALESCE(name, '') FROM company ORDER BY id LIMIT 1")).toString());
        const std::optional<CashAccount> cashDesk = CashAccountService(db, user).defaultOf(QStringLiteral("cash"));
        std::deque<Booked> transfers;
        QSet<QPair<qint64, int>> transfersTaken;
        QMap<QDate, QStringList> tiedNotes;
        QMap<QDate, Booking> bookings; // each movement on its own booking date
        int linked = 0;
        bool differences = false;
        const CurrencyService currencies(db, user);
        // The card accounts whose payments the bank settles to this account,
        // and what this statement took off each.
        QList<CashAccount> cards;
        for (const CashAccount &a : CashAccountService(db, user).accounts(QStringLiteral("pos"), false)) {
            if (a.settleAccountId == account.id)
                cards.append(a);
        }
        QHash<QString, Money> cardsTaken;
        // What each employee is owed on 421 and owes on 422, as this
        // statement leaves it, and whether 422 is needed.
        QHash<QPair<qint64, QString>, Money> employeeBalances;
        bool needsAccountable = false;
        bool needsTransit = false;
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
        auto bookMovement = [&](const BankStatementLine &line) {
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
            // Money to or from the company itself is no partner's: it moves
            // between the company's own accounts (another of its accounts by
            // the IBAN, in any currency, or its cash desk for cash taken out
            // or paid in), booked once between the two: the other account's
            // statement ties to the line. Where the other account is not
            // known, the money is in transit on 509 until the user names it.
            const auto ownAccount = ownByIban.constFind(lineIban);
            const bool toOwnAccount = !lineIban.isEmpty() && ownAccount != ownByIban.constEnd() && ownAccount->accountCode != bank;
            const bool toItself = !toOwnAccount
                && ((!lineIban.isEmpty() && (lineIban == ownIban || lineIban == iban::normalize(statement.iban)))
                    || (!companyName.isEmpty() && partyName(line.name) == companyName));
            if (toOwnAccount || toItself) {
                const QDate on = day(line);
                std::optional<CashAccount> own;
                if (toOwnAccount)
                    own = *ownAccount;
                else if (cashDesk && cashDesk->accountCode != bank && cashDesk->currency == QLatin1String("EUR")
                         && cashDeskText().match(line.details + QLatin1Char(' ') + line.name).hasMatch())
                    own = cashDesk;
                // The amount in the other account's currency: what the payer
                // instructed in it, else the euro at the day's rate.
                std::optional<Money> fx;
                std::optional<FxRate> rate;
                if (own && own->currency != QLatin1String("EUR")) {
                    if (line.instructedCurrency == own->currency && line.instructedAmount.cents > 0)
                        fx = line.instructedAmount;
                    else if ((rate = currencies.rate(own->currency, on)))
                        fx = Money{mulDivRound(line.amount.cents, rate->rate.value, Decimal::scale)};
                }
                if (!own || (own->currency != QLatin1String("EUR") && !fx)) {
                    const QString which = !own ? QStringLiteral("изберете сметката, по която е")
                                               : QStringLiteral("сметка „%1“ е в %2 и няма курс за %3; въведете сумата в %2")
                                                     .arg(own->name, own->currency, on.toString(QStringLiteral("dd.MM.yyyy")));
                    bookings[on].lines.append(movementLine(
                        line.credit, bank, transitAccount, line.amount,
                        (line.credit ? QStringLiteral("Превод от собствена сметка в път: %1") : QStringLiteral("Превод към собствена сметка в път: %1"))
                                .arg(which)
                            + (line.details.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(line.details))));
                    needsTransit = true;
                    return;
                }
                if (std::optional<Booked> other = transferBooked(db, bank, own->accountCode, line, on, transfersTaken)) {
                    transfersTaken.insert({other->documentId, other->lineNo});
                    transfers.push_back(*other);
                    tied.append(&transfers.back());
                    tiedNotes[on].append(QStringLiteral("Вече е осчетоводено с %1").arg(other->reference));
                    // Booked on another day than this bank booked it, the
                    // transfer moves this account's side to its own day: the
                    // money is on its way between the two days.
                    if (other->date != on && !periods.isClosed(other->date)) {
                        const QString toward = line.credit ? QStringLiteral("Превод от собствена сметка „%1“").arg(own->name)
                                                           : QStringLiteral("Превод към собствена сметка „%1“").arg(own->name);
                        bookings[on].lines.append(movementLine(
                            line.credit, bank, transitAccount, line.amount,
                            QStringLiteral("%1: в път %2 %3")
                                .arg(toward, other->date < on ? QStringLiteral("от") : QStringLiteral("до"),
                                     other->date.toString(QStringLiteral("dd.MM.yyyy")))));
                        bookings[other->date].lines.append(
                            movementLine(!line.credit, bank, transitAccount, line.amount,
                                         QStringLiteral("%1, осчетоводен с %2").arg(toward, other->reference)));
                        needsTransit = true;
                    }
                    return;
                }
                EntryLine moved = movementLine(
                    line.credit, bank, own->accountCode, line.amount,
                    (own->kind == QLatin1String("cash")
                         ? (line.credit ? QStringLiteral("Внесено от каса „%1“") : QStringLiteral("Изтеглено в брой за каса „%1“"))
                         : (line.credit ? QStringLiteral("Превод от собствена сметка „%1“") : QStringLiteral("Превод към собствена сметка „%1“")))
                        .arg(own->name));
                if (fx) {
                    moved.currency = own->currency;
                    moved.fxAmount = *fx;
                    moved.fxRate = Decimal{mulDivRound(fx->cents, Decimal::scale, line.amount.cents)};
                    moved.note += QStringLiteral(": %1 %2").arg(fx->toString(), own->currency);
                }
                bookings[on].lines.append(moved);
                return;
            }

            const bool toEmployee = !byIban && !lineIban.isEmpty() && employeeByIban.contains(lineIban);
            const QPair<qint64, QString> employee = toEmployee ? employeeByIban.value(lineIban) : QPair<qint64, QString>();
            if (toEmployee)
                partner = nullptr;

            if (line.reversal && partner) {
                bookings[day(line)].append(returnOfPayment(db, line, *partner, bank, day(line), reopened));
                return;
            }
            // Money sent back by a party the books do not know is neither a
            // receipt nor anyone's payment: it waits for the user to name the
            // partner whose payment it returns.
            if (line.reversal && !toEmployee && (!line.name.isEmpty() || !lineIban.isEmpty())) {
                bookings[day(line)].lines.append(movementLine(
                    line.credit, bank, line.credit ? QStringLiteral("401") : QStringLiteral("411"), line.amount,
                    QStringLiteral("%1: %2 %3").arg(unknownPaymentNote(),
                                                    line.credit ? QStringLiteral("върнато плащане към")
                                                                : QStringLiteral("сторнирано постъпление от"),
                                                    line.name.isEmpty() ? line.iban : line.name)));
                return;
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
                    return;
                }
            }

            if (toEmployee) {
                // Only pay goes to 421. Travel money is paid besides the pay
                // and accounted for (КТ чл. 215), so a transfer whose text
                // names a trip or an accountable sum, or one beyond what is
                // owed to the person on 421 that names neither pay nor an
                // advance on it, is an accountable sum on 422 in the person's
                // name; money back is such a sum returned while the person
                // still owes one.
                const QDate on = day(line);
                const QString words = line.details + QLatin1Char(' ') + line.name;
                bool accountable = accountableText().match(words).hasMatch();
                if (!accountable && !payText(!line.credit).match(words).hasMatch()) {
                    const Money held = employeeBalance(db, employee.first, line.credit ? QStringLiteral("422") : QStringLiteral("421"),
                                                       on, employeeBalances);
                    accountable = line.credit ? held >= line.amount : held < line.amount;
                }
                const QString account = accountable ? QStringLiteral("422") : QStringLiteral("421");
                needsAccountable = needsAccountable || accountable;
                EntryLine pay = movementLine(
                    line.credit, bank, account, line.amount,
                    (accountable ? (line.credit ? QStringLiteral("Върната подотчетна сума от %1") : QStringLiteral("Подотчетна сума на %1"))
                                 : (line.credit ? QStringLiteral("Възстановена сума от %1") : QStringLiteral("Изплатено на %1")))
                            .arg(employee.second)
                        + (line.details.isEmpty() ? QString() : QStringLiteral(": ") + line.details));
                pay.employeeId = employee.first;
                bookings[on].lines.append(pay);
                if (accountable)
                    employeeBalances[{employee.first, QStringLiteral("422")}] += line.credit ? -line.amount : line.amount;
                else
                    employeeBalances[{employee.first, QStringLiteral("421")}] += line.credit ? line.amount : -line.amount;
                return;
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

            // A euro payment of an invoice in a currency. Its value in the
            // currency is what the payer instructed where the bank converted
            // it, else its euro amount at the day's rate (the invoice's own
            // rate when the day has none). Up to 5 % over what the invoice
            // still asks, as far as a bank's buying rate strays from the
            // reference rate, or any part of it, it is linked to the invoice.
            // It settles at most what the invoice asks, and only the change
            // of the settled part's value is an exchange difference (МСС
            // 21.28): two payments of half at two rates each settle their
            // half at its own. What it pays beyond stays with the partner,
            // and what it falls short stays owed in the currency. A payment
            // further over is no payment of this invoice alone, so it stays
            // with the partner and its note names the invoice.
            const OpenItem *inCurrency = nullptr;
            std::optional<CurrencyPart> currencyPart;
            if (invoice && !invoice->currency.isEmpty()) {
                inCurrency = invoice;
                invoice = nullptr;
                if (allocated.value(inCurrency->key).cents == 0)
                    currencyPart = currencyPartOf(*inCurrency, line, currencies.rate(inCurrency->currency, day(line)));
                if (!partner)
                    partner = activeById.value(inCurrency->partnerId, nullptr);
            }
            const bool currencySettled = currencyPart.has_value();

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
                const QList<OpenItem> &overpaidItems = line.credit ? payables.overpaid : receivables.overpaid;
                QSet<QString> written;
                const QSet<QString> numbers = numbersIn(text, &written);
                const auto named = [&](const QString &number) {
                    return !number.isEmpty() && (written.contains(number) || numbers.contains(stripZeros(number)));
                };
                const OpenItem *sameAmount = nullptr;
                for (const OpenItem &it : overpaidItems) {
                    const Money over = it.paid - it.amount - refundedNow.value(it.key);
                    if (it.partnerId != partner->id || over.cents <= 0)
                        continue;
                    // The refund names the invoice, or the credit note that
                    // left it overpaid.
                    const QStringList notes = creditNoteNumbers(db, it, noteNumbers);
                    if (named(it.number) || std::any_of(notes.cbegin(), notes.cend(), named)) {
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
                entry = movementLine(line.credit, bank, accountOfItem(db, *overpaid, itemAccounts), refunded,
                                     (line.credit ? QStringLiteral("Възстановено от %1 по ф-ра %2")
                                                  : QStringLiteral("Възстановено на %1 по ф-ра %2"))
                                         .arg(partner->name, overpaid->number),
                                     partner->id);
                Booking &booking = bookings[day(line)];
                booking.lines.append(entry);
                booking.settlements.append(SettlementInput{int(booking.lines.size()), overpaid->key, -refunded, Money{}});
                ++linked;
                // What is sent beyond the overpayment is no refund: it waits
                // for the user to name its account before the draft posts.
                if (line.amount > refunded) {
                    const Money rest = line.amount - refunded;
                    booking.lines.append(movementLine(line.credit, bank, line.credit ? QStringLiteral("411") : QStringLiteral("401"),
                                                      rest,
                                                      line.credit ? QStringLiteral("Неразпознато постъпление")
                                                                  : QStringLiteral("%1: %2 EUR над надплатеното на %3 по ф-ра %4")
                                                                        .arg(unknownPaymentNote(), rest.toString(), partner->name,
                                                                             overpaid->number)));
                }
                return;
            }
            // The acquirer's credit of card payments that no settlement has
            // booked yet takes them off the card account that settles here
            // (Дт 503 / Кт 5033); the settlement then books the fee.
            if (!partner && !invoice && !inCurrency && line.credit && !line.reversal && !cards.isEmpty()
                && cardSettlementText().match(line.details + QLatin1Char(' ') + line.name).hasMatch()) {
                const QDate on = day(line);
                for (const CashAccount &card : std::as_const(cards)) {
                    const Money open = Ledger(db).balance(card.accountCode, on) - cardsTaken.value(card.accountCode);
                    if (open < line.amount)
                        continue;
                    cardsTaken[card.accountCode] += line.amount;
                    entry.debit = bank;
                    entry.credit = card.accountCode;
                    entry.note = QStringLiteral("Постъпление от плащания с карти · %1").arg(card.name);
                    bookings[on].lines.append(entry);
                    return;
                }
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
                const QString fx = (currencyPart ? currencyPart->fx : inCurrency->fxAmount - inCurrency->fxPaid).toString()
                                   + QLatin1Char(' ') + inCurrency->currency;
                entry.note = (line.credit ? QStringLiteral("Постъпление от %1") : QStringLiteral("Плащане към %1")).arg(reference)
                             + (currencySettled ? QStringLiteral(": %1").arg(fx)
                                                : QStringLiteral(" в %1 — не е свързано с фактурата").arg(inCurrency->currency));
            }
            if (entry.note.isEmpty()) {
                QStringList numbers;
                for (const OpenItem *it : std::as_const(invoices))
                    numbers.append(it->number);
                const QString of = invoicesNamed(numbers);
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
                const CurrencyPart &part = *currencyPart;
                const Money paidOver = line.amount - part.euro;
                entry.amount = part.euro;
                entry.currency = inCurrency->currency;
                entry.fxAmount = part.fx;
                entry.fxRate = Decimal{mulDivRound(part.fx.cents, Decimal::scale, part.euro.cents)};
                booking.lines.append(entry);
                booking.settlements.append(SettlementInput{int(booking.lines.size()), inCurrency->key, part.book, part.fx});
                allocated[inCurrency->key] += part.book;
                ++linked;
                const QString counter = accountOfItem(db, *inCurrency, itemAccounts);
                const Money difference = line.credit ? part.euro - part.book : part.book - part.euro;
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
                if (paidOver.cents > 0) {
                    booking.lines.append(movementLine(line.credit, bank, counter, paidOver,
                                                      (line.credit ? QStringLiteral("Надплатено от %1 по ф-ра %2")
                                                                   : QStringLiteral("Надплатено на %1 по ф-ра %2"))
                                                          .arg(inCurrency->partnerName, inCurrency->number),
                                                      inCurrency->partnerId));
                }
                return;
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
        };
        for (const BankStatementLine &movement : std::as_const(movements)) {
            // A movement the bank took its charges from settles what the
            // payer sent or the payee got, and the charges are its fee.
            const bool charged = movement.charges.cents > 0 && !movement.reversal;
            const QDate on = day(movement);
            if (charged && movement.charges >= movement.amount) {
                bookings[on].lines.append(bankCharge(movement, bank));
                continue;
            }
            BankStatementLine line = movement;
            if (charged)
                line.amount = movement.credit ? movement.amount + movement.charges : movement.amount - movement.charges;
            const auto before = bookings.constFind(on);
            const qsizetype linesBefore = before == bookings.constEnd() ? 0 : before->lines.size();
            const qsizetype tiedBefore = tied.size();
            bookMovement(line);
            const auto after = bookings.find(on);
            if (charged && tied.size() == tiedBefore && after != bookings.end() && after->lines.size() > linesBefore)
                takeCharges(*after, linesBefore, movement, bank);
        }

        // A statement without its balances closes at the books plus what it
        // brings; what the books held of it already is in their balance.
        if (!statement.closing) {
            Money closing = Ledger(db).balance(bank, statement.date);
            for (const BankStatementLine &line : std::as_const(movements))
                closing += line.credit ? line.amount : -line.amount;
            for (const Booked *b : std::as_const(tied)) {
                if (b->posted && b->date <= statement.date)
                    closing -= b->credit ? b->amount : -b->amount;
            }
            statement.closing = closing;
        }

        if (differences) {
            if (const IdResult accounts = currencies.ensureDifferenceAccounts(); !accounts.ok())
                return accounts;
        }
        if (needsTransit) {
            if (const IdResult transit = ensureTransitAccount(db); !transit.ok())
                return transit;
        }
        if (needsAccountable) {
            if (const IdResult accountable = ReceivablesService(db, user).ensureAccountableAccount(); !accountable.ok())
                return accountable;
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
            keptExec(db, QStringLiteral("INSERT INTO bank_statement_documents (statement_id, document_id, booking_date) VALUES (?, ?, ?)"),
                    {statementId, draft.first, isoDate(draft.second)});
        for (const Booked *b : std::as_const(tied))
            keptExec(db, QStringLiteral("INSERT INTO bank_statement_matches (statement_id, document_id, line_no, account_code) "
                                        "VALUES (?, ?, ?, ?)"),
                    {statementId, b->documentId, b->lineNo, bank});
        QString action = QStringLiteral("Импортирано извлечение от %1 — %2 движения (%3 свързани с фактури), записани като чернова")
                             .arg(label)
                             .arg(movements.size() - tied.size())
                             .arg(linked);
        if (!tied.isEmpty())
            action += QStringLiteral("; %1 вече осчетоводени").arg(tied.size());
        writeAudit(db, user, action, QStringLiteral("document"), first);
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
    // statement imported before the movements kept their own dates. A
    // draft of a later day is not in the balance of the statement's day
    // once posted either: the other side of a transfer in transit.
    const QVariant movement = db.scalar(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = ? THEN e.amount_cents ELSE 0 END) "
                       "- SUM(CASE WHEN e.credit_code = ? THEN e.amount_cents ELSE 0 END), 0) "
                       "FROM entries e JOIN documents d ON d.id = e.document_id WHERE d.status = 'draft' AND d.doc_date <= ? "
                       "AND d.id IN (SELECT document_id FROM bank_statement_documents WHERE statement_id = ? AND document_id IS NOT NULL "
                       "UNION SELECT document_id FROM bank_statement_matches WHERE statement_id = ? UNION SELECT ?)"),
        {accountCode, accountCode, isoDate(r.statementDate), statementId, statementId, documentId});
    r.draftMovement = Money{movement.toLongLong()};
    return r;
}

} // namespace tolmo
