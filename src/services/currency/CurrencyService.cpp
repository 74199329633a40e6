/*
 * Keeps the currency list, answers which rate applies on a day and stores the settings for the
 * exchange difference accounts and the second report currency. The rate lookup settles EUR and BGN
 * in code and asks the exchange_rates table for the rest. The methods that save user input share
 * one order: ask for the right, check the input, then write the rows and an audit entry in one
 * transaction committed last. They turn a DbError into a failed IdResult, while the plain readers
 * have no catch of their own.
 */
#include "services/currency/CurrencyService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/ledger/ChartService.h"

#include <QSqlQuery>
#include <QVariant>

#include <utility>

namespace tolmo {

// The database is held by reference, so it must outlive the service.
CurrencyService::CurrencyService(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

QList<Currency> CurrencyService::currencies(bool activeOnly) const
{
    QList<Currency> list;
    // One statement serves both cases: with activeOnly the parameter is 1, "? = 0" is false and
    // the row must be active; otherwise it is 0 and inactive rows pass too.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT code, name, active FROM currencies WHERE active = 1 OR ? = 0 ORDER BY code"),
        {activeOnly ? 1 : 0});
    while (q.next())
        list.append(Currency{q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong() != 0});
    return list;
}

std::optional<FxRate> CurrencyService::rate(const QString &code, const QDate &date) const
{
    // Decimal counts millionths, so its scale stands for 1 and 1955830 below for 1.95583. Both
    // fixed rates carry the date asked for.
    if (code.isEmpty() || code == QLatin1String("EUR"))
        return FxRate{Decimal{Decimal::scale}, date, QStringLiteral("евро")};
    // The lev is pegged: no stored row may change its rate.
    if (code == QLatin1String("BGN"))
        return FxRate{Decimal{1955830}, date, QStringLiteral("фиксиран")};
    // With rates stored for 3 and 7 March, a lookup for 5 March takes that of 3 March and returns
    // that date, not the one asked for; a lookup for 2 March finds none.
    QSqlQuery q = db.exec(QStringLiteral("SELECT rate_micros, rate_date, source FROM exchange_rates "
                                         "WHERE currency = ? AND rate_date <= ? ORDER BY rate_date DESC LIMIT 1"),
                          {code, isoDate(date)});
    if (!q.next())
        return std::nullopt;
    return FxRate{Decimal{q.value(0).toLongLong()}, fromIsoDate(q.value(1).toString()), q.value(2).toString()};
}

QString CurrencyService::reportCurrency() const
{
    // A setting of blanks counts as empty. The code is not compared with the nomenclature here;
    // setReportCurrency does that when it saves.
    const QString code = settingText(db, QStringLiteral("report.currency2")).trimmed();
    return code.isEmpty() ? QStringLiteral("BGN") : code;
}

namespace {

QString currencySetting(const Database &db, const QString &key, const QString &fallback)
{
    const QString value = settingText(db, key).trimmed();
    return value.isEmpty() ? fallback : value;
}

void writeCurrencySetting(const Database &db, const QString &key, const QString &value)
{
    // Opens no transaction: the callers hold one, so that the setting and its audit entry are
    // committed together.
    db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
            {key, value});
}

// False for a group account, an inactive one and a code the chart does not have.
bool currencyPostable(const Database &db, const QString &code)
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' AND active = 1)"),
                     {code})
        .toBool();
}

} // namespace

IdResult CurrencyService::saveCurrency(const QString &codeText, const QString &nameText, bool active) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("nom.manage")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString code = codeText.trimmed().toUpper();
        // Checked after trimming and capitals, so " usd " passes as USD while "US1" fails. The A
        // to Z range also refuses Cyrillic letters that look like Latin ones.
        bool letters = code.size() == 3;
        for (const QChar c : code)
            letters = letters && c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        if (!letters)
            return IdResult::failure(QStringLiteral("Кодът на валутата е от три латински букви, например USD."));
        // rate() answers EUR before it reads the table, so a row for it would have no use in the
        // lookup.
        if (code == QLatin1String("EUR"))
            return IdResult::failure(QStringLiteral("Еврото е валутата на счетоводството и не се добавя."));
        const QString name = nameText.simplified();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете наименование на валутата."));
        Transaction tx(db);
        // Must be read before the upsert, after which the row exists in either case; it chooses
        // between "changed" and "added" in the audit entry.
        const bool existed = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM currencies WHERE code = ?)"), {code}).toBool();
        db.exec(QStringLiteral("INSERT INTO currencies (code, name, active) VALUES (?, ?, ?) "
                               "ON CONFLICT (code) DO UPDATE SET name = excluded.name, active = excluded.active"),
                {code, name, active ? 1 : 0});
        writeAudit(db, user, (existed ? QStringLiteral("Променена валута %1") : QStringLiteral("Добавена валута %1")).arg(code),
                   QStringLiteral("currency"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult CurrencyService::setRate(const QString &code, const QDate &date, const Decimal &rate) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("nom.manage")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        // The code is matched exactly as given, without trimming or capitals. An inactive currency
        // still takes a rate, since its flag is not asked for.
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM currencies WHERE code = ?)"), {code}).toBool())
            return IdResult::failure(QStringLiteral("Изберете валута от номенклатурата."));
        if (!date.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата на курса."));
        if (rate.value <= 0)
            return IdResult::failure(
                QStringLiteral("Курсът е колко единици от валутата са 1 EUR и е по-голям от нула."));
        Transaction tx(db);
        // The table holds one rate for a day and currency, so a second entry replaces the first.
        // The source written here is what RateService::store looks at when it is told to keep
        // hand-entered rates.
        db.exec(QStringLiteral("INSERT OR REPLACE INTO exchange_rates (rate_date, currency, rate_micros, source) "
                               "VALUES (?, ?, ?, 'ръчно')"),
                {isoDate(date), code, rate.value});
        writeAudit(db, user,
                   QStringLiteral("Въведен курс на %1 за %2: %3")
                       .arg(code, date.toString(QStringLiteral("dd.MM.yyyy")), rate.toString()),
                   QStringLiteral("exchange_rates"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// The setting is read on each call, so an account chosen through setAccounts applies from the next
// call on.
QString CurrencyService::gainAccount() const
{
    return currencySetting(db, QStringLiteral("fx.gain_account"), QStringLiteral("724"));
}

QString CurrencyService::lossAccount() const
{
    return currencySetting(db, QStringLiteral("fx.loss_account"), QStringLiteral("624"));
}

IdResult CurrencyService::setAccounts(const QString &gain, const QString &loss) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("admin.settings")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        // The default codes get no exception: 724 and 624 are refused as well until the chart has
        // them as active accounts that are not groups.
        if (!currencyPostable(db, gain) || !currencyPostable(db, loss) || gain == loss)
            return IdResult::failure(QStringLiteral("Изберете две различни сметки, по които се осчетоводява: за "
                                                    "положителните и за отрицателните курсови разлики."));
        Transaction tx(db);
        writeCurrencySetting(db, QStringLiteral("fx.gain_account"), gain);
        writeCurrencySetting(db, QStringLiteral("fx.loss_account"), loss);
        writeAudit(db, user, QStringLiteral("Сметки за курсови разлики: %1 и %2").arg(gain, loss), QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult CurrencyService::setReportCurrency(const QString &code) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("admin.settings")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        // The lev needs no row because rate() knows it without one. EUR and an empty code are
        // refused, as saveCurrency lets neither become a row; choosing BGN gives the same result
        // as an empty setting.
        if (code != QLatin1String("BGN")
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM currencies WHERE code = ? AND active = 1)"), {code}).toBool())
            return IdResult::failure(QStringLiteral("Изберете лев или валута от номенклатурата."));
        Transaction tx(db);
        writeCurrencySetting(db, QStringLiteral("report.currency2"), code);
        writeAudit(db, user, QStringLiteral("Втора валута на справките: %1").arg(code), QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult CurrencyService::ensureDifferenceAccounts() const
{
    try {
        // The codes follow the settings, while the names and kinds are fixed: if the gain setting
        // holds a code missing from the chart, that code is created as the income account.
        const struct {
            QString code;
            QString name;
            QString kind;
        } wanted[] = {{gainAccount(), QStringLiteral("Приходи от валутни операции"), QStringLiteral("income")},
                      {lossAccount(), QStringLiteral("Разходи по валутни операции"), QStringLiteral("expense")}};
        const ChartService chart(db, access::System);
        for (const auto &account : wanted) {
            // An account already under the code is left as it is, with its name and kind not
            // compared. This also lets a repeated call pass over what an earlier one created.
            if (accountExists(db, account.code))
                continue;
            const IdResult created = chart.save(AccountInput{account.code, account.name, account.kind, QString(), QString(), true}, true);
            // The first refusal ends the loop and goes to the caller unchanged, so the loss
            // account is not tried when the gain account fails.
            if (!created.ok())
                return created;
        }
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
