#include "services/bank/CashAccountService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/bank/SepaFile.h"
#include "services/common/Access.h"
#include "services/common/Identifiers.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

const QString columns = QStringLiteral(
    "id, kind, name, account_code, currency, COALESCE(iban, ''), COALESCE(bic, ''), COALESCE(bank_name, ''), "
    "cash_limit_cents, COALESCE(fee_account, ''), COALESCE(settle_account_id, 0), is_default, active");

CashAccount readAccount(const QSqlQuery &q)
{
    CashAccount a;
    a.id = q.value(0).toLongLong();
    a.kind = q.value(1).toString();
    a.name = q.value(2).toString();
    a.accountCode = q.value(3).toString();
    a.currency = q.value(4).toString();
    a.iban = q.value(5).toString();
    a.bic = q.value(6).toString();
    a.bankName = q.value(7).toString();
    if (!q.value(8).isNull())
        a.cashLimit = Money{q.value(8).toLongLong()};
    a.feeAccount = q.value(9).toString();
    a.settleAccountId = q.value(10).toLongLong();
    a.isDefault = q.value(11).toInt() != 0;
    a.active = q.value(12).toInt() != 0;
    return a;
}

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

bool postable(const Database &db, const QString &code)
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' "
                                    "AND active = 1)"),
                     {code})
        .toBool();
}

} // namespace

CashAccountService::CashAccountService(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

QString CashAccountService::kindName(const QString &kind)
{
    if (kind == QLatin1String("bank"))
        return QStringLiteral("Банкова сметка");
    if (kind == QLatin1String("cash"))
        return QStringLiteral("Каса");
    if (kind == QLatin1String("pos"))
        return QStringLiteral("Карти и ПОС");
    return kind;
}

QList<CashAccount> CashAccountService::accounts(const QString &kind, bool activeOnly) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM cash_accounts WHERE (? = '' OR kind = ?) AND (active = 1 OR ? = 0) "
                                         "ORDER BY CASE kind WHEN 'bank' THEN 1 WHEN 'cash' THEN 2 ELSE 3 END, "
                                         "is_default DESC, account_code")
                              .arg(columns),
                          // A null text would bind as NULL, and NULL = '' is not true.
                          {kind.isEmpty() ? QStringLiteral("") : kind, kind.isEmpty() ? QStringLiteral("") : kind,
                           activeOnly ? 1 : 0});
    QList<CashAccount> out;
    while (q.next())
        out.append(readAccount(q));
    return out;
}

std::optional<CashAccount> CashAccountService::account(qint64 id) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM cash_accounts WHERE id = ?").arg(columns), {id});
    if (!q.next())
        return std::nullopt;
    return readAccount(q);
}

std::optional<CashAccount> CashAccountService::byLedger(const QString &accountCode) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM cash_accounts WHERE account_code = ?").arg(columns), {accountCode});
    if (!q.next())
        return std::nullopt;
    return readAccount(q);
}

std::optional<CashAccount> CashAccountService::defaultOf(const QString &kind) const
{
    const QList<CashAccount> list = accounts(kind, true);
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

IdResult CashAccountService::save(const CashAccount &input) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("admin.company")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString &kind = input.kind;
        if (kind != QLatin1String("bank") && kind != QLatin1String("cash") && kind != QLatin1String("pos"))
            return IdResult::failure(QStringLiteral("Изберете вид: банкова сметка, каса или карти."));
        const QString name = input.name.simplified();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете наименование."));
        if (!postable(db, input.accountCode))
            return IdResult::failure(QStringLiteral("Изберете активна сметка от сметкоплана, по която се осчетоводява."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM cash_accounts WHERE account_code = ? AND id <> ?)"),
                      {input.accountCode, input.id})
                .toBool())
            return IdResult::failure(QStringLiteral("Сметка %1 вече е на друга банкова сметка или каса. Всяка има своя "
                                                    "сметка в сметкоплана.")
                                         .arg(input.accountCode));
        const QString currency = input.currency.trimmed().toUpper();
        static const QRegularExpression threeLetters(QStringLiteral("^[A-Z]{3}$"));
        if (!threeLetters.match(currency).hasMatch())
            return IdResult::failure(QStringLiteral("Валутата е трибуквен код, например EUR или USD."));
        if (currency != QLatin1String("EUR")
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM currencies WHERE code = ? AND active = 1)"), {currency})
                    .toBool())
            return IdResult::failure(QStringLiteral("Валута %1 не е в номенклатурата на валутите („Номенклатури › "
                                                    "Валутни курсове › Валути“).")
                                         .arg(currency));
        const QString ibanText = iban::normalize(input.iban);
        if (kind == QLatin1String("bank") && !ibanText.isEmpty() && !iban::isValid(ibanText))
            return IdResult::failure(QStringLiteral("Невалиден IBAN."));
        // A BIC of the wrong form would make the bank refuse the whole SEPA file.
        const QString bic = input.bic.trimmed().toUpper();
        if (kind == QLatin1String("bank") && !bic.isEmpty() && !isValidBic(bic))
            return IdResult::failure(QStringLiteral("Невалиден BIC „%1“: 8 или 11 латински букви и цифри, например UNCRBGSF.")
                                         .arg(bic.left(20)));
        if (!ibanText.isEmpty()
            && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM cash_accounts WHERE iban = ? AND id <> ?)"),
                         {ibanText, input.id})
                   .toBool())
            return IdResult::failure(QStringLiteral("Вече има сметка с този IBAN."));
        if (input.cashLimit && input.cashLimit->cents < 0)
            return IdResult::failure(QStringLiteral("Лимитът на касата не може да е отрицателен."));
        if (kind == QLatin1String("pos")) {
            const std::optional<CashAccount> settle = account(input.settleAccountId);
            if (!settle || settle->kind != QLatin1String("bank"))
                return IdResult::failure(QStringLiteral("Изберете банковата сметка, в която постъпват плащанията с карти."));
            if (!postable(db, input.feeAccount))
                return IdResult::failure(QStringLiteral("Изберете сметка за разхода за таксата на банката."));
        }
        if (input.id >= 1 && input.isDefault && !input.active)
            return IdResult::failure(QStringLiteral("Сметката по подразбиране не може да е неактивна."));

        Transaction tx(db);
        const bool alone = !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM cash_accounts WHERE kind = ? AND id <> ?)"),
                                      {kind, input.id})
                                .toBool();
        const bool isDefault = input.isDefault || alone;
        const bool bank = kind == QLatin1String("bank");
        const QVariant null{QMetaType(QMetaType::QString)};
        const QVariantList values{
            kind,
            name,
            input.accountCode,
            currency,
            bank ? textOrNull(ibanText) : null,
            bank ? textOrNull(bic) : null,
            bank ? textOrNull(input.bankName.trimmed()) : null,
            kind == QLatin1String("cash") && input.cashLimit ? QVariant(input.cashLimit->cents) : QVariant(QMetaType(QMetaType::LongLong)),
            kind == QLatin1String("pos") ? textOrNull(input.feeAccount.trimmed()) : null,
            kind == QLatin1String("pos") ? QVariant(input.settleAccountId) : QVariant(QMetaType(QMetaType::LongLong)),
            isDefault ? 1 : 0,
            input.active ? 1 : 0,
        };
        qint64 id = input.id;
        if (id < 1) {
            db.exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, currency, iban, bic, bank_name, "
                                   "cash_limit_cents, fee_account, settle_account_id, is_default, active) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    values);
            id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        } else {
            QVariantList withId = values;
            withId.append(id);
            db.exec(QStringLiteral("UPDATE cash_accounts SET kind = ?, name = ?, account_code = ?, currency = ?, iban = ?, "
                                   "bic = ?, bank_name = ?, cash_limit_cents = ?, fee_account = ?, settle_account_id = ?, "
                                   "is_default = ?, active = ? WHERE id = ?"),
                    withId);
        }
        if (isDefault)
            db.exec(QStringLiteral("UPDATE cash_accounts SET is_default = 0 WHERE kind = ? AND id <> ?"), {kind, id});
        if (currency != QLatin1String("EUR"))
            db.exec(QStringLiteral("INSERT OR IGNORE INTO account_features (account_code, feature) VALUES (?, 'currency')"),
                    {input.accountCode});
        writeAudit(db, user,
                   QStringLiteral("%1 %2 „%3“ по сметка %4")
                       .arg(input.id < 1 ? QStringLiteral("Добавена") : QStringLiteral("Променена"),
                            kindName(kind).toLower(), name, input.accountCode),
                   QStringLiteral("cash_account"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

void CashAccountService::seedDefaults(const Database &db, const QString &ibanText)
{
    const QString normalized = iban::normalize(ibanText);
    // An invalid IBAN would be refused by the bank account form later; the
    // account itself is still wanted, so it is created without one.
    const QVariant boundIban =
        iban::isValid(normalized) ? QVariant(normalized) : QVariant(QMetaType(QMetaType::QString));
    db.exec(QStringLiteral("INSERT OR IGNORE INTO cash_accounts (kind, name, account_code, iban, is_default) "
                           "SELECT 'bank', name, code, ?, 1 FROM accounts WHERE code = '503' AND kind <> 'group'"),
            {boundIban});
    db.exec(QStringLiteral("INSERT OR IGNORE INTO cash_accounts (kind, name, account_code, is_default) "
                           "SELECT 'cash', name, code, 1 FROM accounts WHERE code = '501' AND kind <> 'group'"));
}

} // namespace tolmo
