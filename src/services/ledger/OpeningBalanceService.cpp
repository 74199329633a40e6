#include "services/ledger/OpeningBalanceService.h"
#include "services/common/ImportText.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/Ledger.h"
#include "services/common/CountText.h"

#include <QHash>
#include <QSqlQuery>

#include <limits>
#include <map>
#include <utility>

namespace tolmo {

namespace {

const QString openingBalancesEntity = QStringLiteral("opening_balances");

// Expense and income accounts close into the result every year: they never
// carry a balance into the next one.
bool isResultAccount(const QString &code)
{
    return code.startsWith(QLatin1Char('6')) || code.startsWith(QLatin1Char('7'));
}

const QString openingBalancesTooLarge =
    QStringLiteral("Сумата е твърде голяма: общо началните салда за годината надхвърлят допустимия размер.");

} // namespace

OpeningBalanceService::OpeningBalanceService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QList<OpeningBalance> OpeningBalanceService::balances(int year) const
{
    QList<OpeningBalance> list;
    QSqlQuery q = db.exec(QStringLiteral(
                              "SELECT b.rowid, b.account_code, COALESCE(a.name, ''), COALESCE(b.partner_id, 0), "
                              "COALESCE(p.name, ''), b.amount_cents, COALESCE(b.currency, ''), "
                              "COALESCE(b.fx_amount_cents, 0), COALESCE(b.employee_id, 0), COALESCE(e.name, '') "
                              "FROM opening_balances b "
                              "LEFT JOIN accounts a ON a.code = b.account_code "
                              "LEFT JOIN partners p ON p.id = b.partner_id "
                              "LEFT JOIN employee_persons e ON e.id = b.employee_id "
                              "WHERE b.fiscal_year = ? "
                              "ORDER BY b.account_code, b.partner_id IS NOT NULL, p.name, e.name, b.rowid"),
                          {year});
    while (q.next()) {
        OpeningBalance b;
        b.id = q.value(0).toLongLong();
        b.accountCode = q.value(1).toString();
        b.accountName = q.value(2).toString();
        b.partnerId = q.value(3).toLongLong();
        b.partnerName = q.value(4).toString();
        b.amount = Money{q.value(5).toLongLong()};
        b.currency = q.value(6).toString();
        b.fxAmount = Money{q.value(7).toLongLong()};
        b.employeeId = q.value(8).toLongLong();
        b.employeeName = q.value(9).toString();
        list.append(b);
    }
    return list;
}

Money OpeningBalanceService::difference(int year) const
{
    return Ledger(db).openingDifference(year);
}

bool OpeningBalanceService::fitsYear(int year, const QString &account, qint64 partnerId, Money amount,
                                     qint64 employeeId) const
{
    // The same bound as for an import: the sizes of all the year's balances,
    // with this one in place of the row it replaces, add up within range.
    qint64 gross = 0;
    const auto add = [&gross](qint64 cents) {
        if (cents == std::numeric_limits<qint64>::min())
            return false;
        return !__builtin_add_overflow(gross, cents < 0 ? -cents : cents, &gross);
    };
    QSqlQuery q = db.exec(QStringLiteral("SELECT amount_cents FROM opening_balances WHERE fiscal_year = ? "
                                         "AND NOT (account_code = ? AND COALESCE(partner_id, 0) = ? "
                                         "AND COALESCE(employee_id, 0) = ?)"),
                          {year, account, partnerId > 0 ? partnerId : 0, employeeId > 0 ? employeeId : 0});
    while (q.next())
        if (!add(q.value(0).toLongLong()))
            return false;
    return add(amount.cents);
}

bool OpeningBalanceService::locked(int year) const
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM periods WHERE year = ? AND status = 'closed')"), {year})
        .toBool();
}

QString OpeningBalanceService::checkYear(int year) const
{
    const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
    if (!refusal.isEmpty())
        return refusal;
    if (locked(year))
        return QStringLiteral("В %1 г. има приключени периоди; началните салда не могат да се променят.").arg(year);
    return {};
}

QString OpeningBalanceService::currencyProblem(Money amount, const QString &currency, Money fxAmount) const
{
    if (currency.isEmpty())
        return fxAmount.cents == 0 ? QString() : QStringLiteral("Изберете валутата на сумата във валута.");
    if (currency == QLatin1String("EUR"))
        return QStringLiteral("Салдото в евро няма сума във валута; оставете валутата празна.");
    if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM currencies WHERE code = ?)"), {currency}).toBool())
        return QStringLiteral("Валута %1 не е в номенклатурата на валутите.").arg(currency);
    if (fxAmount.cents == 0 || (fxAmount.cents > 0) != (amount.cents > 0))
        return QStringLiteral("Въведете сумата в %1 от същата страна като сумата в евро.").arg(currency);
    return QString();
}

IdResult OpeningBalanceService::set(int year, const QString &account, qint64 partnerId, Money amount) const
{
    return set(year, account, partnerId, amount, QString(), Money{});
}

IdResult OpeningBalanceService::set(int year, const QString &account, qint64 partnerId, Money amount,
                                    const QString &currencyCode, Money fxAmount) const
{
    return store(year, account, partnerId, 0, amount, currencyCode, fxAmount);
}

IdResult OpeningBalanceService::setForEmployee(int year, const QString &account, qint64 employeeId, Money amount) const
{
    try {
        if (employeeId <= 0)
            return set(year, account, 0, amount);
        if (!account.startsWith(QStringLiteral("422")))
            return IdResult::failure(QStringLiteral("Служител се посочва само при салдо по сметка 422 „Подотчетни лица“."));
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM employees WHERE id = ?)"), {employeeId}).toBool())
            return IdResult::failure(QStringLiteral("Няма такъв служител."));
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
    return store(year, account, 0, employeeId, amount, QString(), Money{});
}

IdResult OpeningBalanceService::store(int year, const QString &account, qint64 partnerId, qint64 employeeId,
                                      Money amount, const QString &currencyCode, Money fxAmount) const
{
    try {
        const QString currency = currencyCode.trimmed().toUpper();
        const QString refusal = checkYear(year);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!accountExists(db, account, true))
            return IdResult::failure(QStringLiteral("Няма активна аналитична сметка %1.").arg(account));
        if (isResultAccount(account))
            return IdResult::failure(QStringLiteral("Сметките за разходи и приходи нямат начално салдо."));
        if (partnerId > 0
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM partners WHERE id = ?)"), {partnerId}).toBool())
            return IdResult::failure(QStringLiteral("Няма такъв контрагент."));
        if (!fitsYear(year, account, partnerId, amount, employeeId))
            return IdResult::failure(openingBalancesTooLarge);
        if (amount.cents != 0) {
            if (const QString problem = currencyProblem(amount, currency, fxAmount); !problem.isEmpty())
                return IdResult::failure(problem);
        }

        Transaction tx(db);
        // NULL partners are distinct for the table's UNIQUE, so the one row
        // per account, year and partner-or-none (and on 422 employee-or-none)
        // is kept here.
        db.exec(QStringLiteral("DELETE FROM opening_balances WHERE fiscal_year = ? AND account_code = ? "
                               "AND COALESCE(partner_id, 0) = ? AND COALESCE(employee_id, 0) = ?"),
                {year, account, partnerId > 0 ? partnerId : 0, employeeId > 0 ? employeeId : 0});
        if (amount.cents != 0)
            db.exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents, "
                                   "currency, fx_amount_cents, employee_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {account, year, partnerId > 0 ? QVariant(partnerId) : QVariant(QMetaType(QMetaType::LongLong)),
                     amount.cents, currency.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(currency),
                     currency.isEmpty() ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(fxAmount.cents),
                     employeeId > 0 ? QVariant(employeeId) : QVariant(QMetaType(QMetaType::LongLong))});
        QString what;
        if (amount.cents == 0)
            what = QStringLiteral("изтрито");
        else if (amount.cents > 0)
            what = amount.toString() + QStringLiteral(" Дт");
        else
            what = (-amount).toString() + QStringLiteral(" Кт");
        if (!currency.isEmpty() && amount.cents != 0)
            what += QStringLiteral(" (%1 %2)").arg((fxAmount.cents < 0 ? -fxAmount : fxAmount).toString(), currency);
        writeAudit(db, user, QStringLiteral("Начално салдо %1 г. по сметка %2: %3").arg(QString::number(year), account, what),
                   openingBalancesEntity);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult OpeningBalanceService::remove(qint64 id) const
{
    int year = 0;
    QString account;
    qint64 partner = 0;
    qint64 employee = 0;
    try {
        QSqlQuery q = db.exec(QStringLiteral("SELECT fiscal_year, account_code, COALESCE(partner_id, 0), "
                                             "COALESCE(employee_id, 0) FROM opening_balances WHERE rowid = ?"),
                              {id});
        if (!q.next())
            return IdResult::failure(QStringLiteral("Записът не съществува."));
        year = q.value(0).toInt();
        account = q.value(1).toString();
        partner = q.value(2).toLongLong();
        employee = q.value(3).toLongLong();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
    return store(year, account, partner, employee, Money{}, QString(), Money{});
}

IdResult OpeningBalanceService::importCsv(int year, const QString &text, bool fromLeva) const
{
    try {
        const QString refusal = checkYear(year);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);

        // A partner is named by its exact name or its EIK, or else by its name
        // in any letter case. A key that fits several partners names none of
        // them: taking one would put a balance on the wrong partner without a
        // word. The exact spelling goes first, so that two partners whose
        // names differ only in letter case can still be told apart.
        QHash<QString, QList<qint64>> exactKeys;
        QHash<QString, QList<qint64>> foldedKeys;
        {
            QSqlQuery q = db.exec(QStringLiteral("SELECT id, name, COALESCE(eik, '') FROM partners"));
            const auto add = [](QHash<QString, QList<qint64>> &keys, const QString &key, qint64 id) {
                QList<qint64> &ids = keys[key];
                if (!ids.contains(id))
                    ids.append(id);
            };
            while (q.next()) {
                const qint64 id = q.value(0).toLongLong();
                const QString name = q.value(1).toString();
                add(exactKeys, name, id);
                add(foldedKeys, name.toLower(), id);
                const QString eik = q.value(2).toString();
                if (!eik.isEmpty())
                    add(exactKeys, eik, id);
            }
        }

        // Postability of each account asked once, however many lines name it.
        QHash<QString, bool> allowed;
        const auto accountAllowed = [&](const QString &code) {
            auto it = allowed.constFind(code);
            if (it != allowed.constEnd())
                return it.value();
            const bool ok = !isResultAccount(code) && accountExists(db, code, true);
            allowed.insert(code, ok);
            return ok;
        };

        std::map<std::pair<QString, qint64>, qint64> sums;
        // What the lines of an account and partner hold in a currency.
        std::map<std::pair<QString, qint64>, std::pair<QString, qint64>> fxSums;
        // Every total the ledger and the window make of these balances (per
        // account, debit and credit columns, the year's difference) is at
        // most the sum of their sizes: while that fits, they all do.
        qint64 gross = 0;
        int accepted = 0;
        // Quoted as spreadsheets quote: a partner's name with ";" is one
        // field, and so is an amount a program wrote in quotes.
        for (const importtext::DelimitedRecord &record : importtext::delimitedRecords(text)) {
            const int lineNo = record.line;
            const QStringList &fields = record.fields;
            const QString &account = fields.at(0);
            // Header lines only before the first balance: later, a line of
            // text is a mistake to be shown, not skipped.
            if (accepted == 0 && !account.isEmpty() && !importtext::startsWithDigit(account))
                continue;
            if (fields.size() < 4)
                return IdResult::failure(
                    QStringLiteral("Ред %1: очакват се 4 полета: сметка;контрагент;дебит;кредит.").arg(lineNo));
            if (!accountAllowed(account))
                return IdResult::failure(
                    QStringLiteral("Ред %1: сметка %2 не може да има начално салдо.").arg(QString::number(lineNo), account));

            const QString &partnerField = fields.at(1);
            qint64 partnerId = 0;
            if (!partnerField.isEmpty()) {
                QList<qint64> found = exactKeys.value(partnerField);
                if (found.isEmpty())
                    found = foldedKeys.value(partnerField.toLower());
                if (found.isEmpty())
                    return IdResult::failure(QStringLiteral("Ред %1: няма контрагент „%2“ (име или ЕИК).")
                                                 .arg(QString::number(lineNo), partnerField));
                if (found.size() > 1)
                    return IdResult::failure(
                        QStringLiteral("Ред %1: „%2“ отговаря на повече от един контрагент; посочете ЕИК или точното "
                                       "наименование.")
                            .arg(QString::number(lineNo), partnerField));
                partnerId = found.first();
            }

            Money side[2];
            for (int s = 0; s < 2; ++s) {
                const QString field = fields.at(2 + s).trimmed();
                if (field.isEmpty())
                    continue;
                const std::optional<Money> parsed = Money::parse(field);
                if (!parsed || parsed->cents < 0)
                    return IdResult::failure(QStringLiteral("Ред %1: невалидна сума.").arg(lineNo));
                side[s] = *parsed;
            }
            Money amount = side[0] - side[1]; // both non-negative: cannot overflow
            if (fromLeva)
                amount = eurFromBgn(amount);
            QString currency;
            Money fxAmount;
            if (fields.size() > 4) {
                currency = fields.at(4).toUpper();
                const QString fxField = fields.size() > 5 ? fields.at(5).trimmed() : QString();
                if (!currency.isEmpty() || !fxField.isEmpty()) {
                    const std::optional<Money> parsed = Money::parse(fxField);
                    if (currency.isEmpty() || !parsed || parsed->cents <= 0)
                        return IdResult::failure(
                            QStringLiteral("Ред %1: след кредита се очакват валута и сума във валута, например USD;11000,00.")
                                .arg(lineNo));
                    fxAmount = amount.cents < 0 ? -*parsed : *parsed;
                    if (const QString problem = currencyProblem(amount, currency, fxAmount); !problem.isEmpty())
                        return IdResult::failure(QStringLiteral("Ред %1: %2").arg(QString::number(lineNo), problem));
                }
            }
            if (!currency.isEmpty()) {
                auto &[fxCurrency, fxSum] = fxSums[{account, partnerId}];
                if (!fxCurrency.isEmpty() && fxCurrency != currency)
                    return IdResult::failure(QStringLiteral("Ред %1: сметка %2 е с друга валута на по-горен ред.")
                                                 .arg(QString::number(lineNo), account));
                fxCurrency = currency;
                if (__builtin_add_overflow(fxSum, fxAmount.cents, &fxSum))
                    return IdResult::failure(
                        QStringLiteral("Ред %1: сумата е твърде голяма; общо началните салда надхвърлят допустимия размер.")
                            .arg(lineNo));
            }
            qint64 &sum = sums[{account, partnerId}];
            // Thousands of huge amounts on one account must not wrap round
            // into a plausible figure.
            if (__builtin_add_overflow(sum, amount.cents, &sum)
                || __builtin_add_overflow(gross, side[0].cents, &gross)
                || __builtin_add_overflow(gross, side[1].cents, &gross))
                return IdResult::failure(
                    QStringLiteral("Ред %1: сумата е твърде голяма; общо началните салда надхвърлят допустимия размер.")
                        .arg(lineNo));
            ++accepted;
        }
        if (accepted == 0)
            return IdResult::failure(QStringLiteral("Файлът няма редове с начални салда."));

        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM opening_balances WHERE fiscal_year = ?"), {year});
        for (const auto &[key, cents] : sums) {
            if (cents == 0)
                continue;
            const auto fx = fxSums.find(key);
            const bool inCurrency = fx != fxSums.end();
            keptExec(db, QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents, "
                                        "currency, fx_amount_cents) VALUES (?, ?, ?, ?, ?, ?)"),
                         {key.first, year,
                          key.second > 0 ? QVariant(key.second) : QVariant(QMetaType(QMetaType::LongLong)), cents,
                          inCurrency ? QVariant(fx->second.first) : QVariant(QMetaType(QMetaType::QString)),
                          inCurrency ? QVariant(fx->second.second) : QVariant(QMetaType(QMetaType::LongLong))});
        }
        writeAudit(db, user,
                   QStringLiteral("Импортирани начални салда за %1 г. (%2)%3")
                       .arg(QString::number(year), countText(accepted, QStringLiteral("ред"), QStringLiteral("реда")),
                            fromLeva ? QStringLiteral(", суми от лева по 1,95583") : QString()),
                   openingBalancesEntity);
        tx.commit();
        return IdResult::success(accepted);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
