#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tolmo {
class Database;
struct OpenItem;

// One currency of the nomenclature. The euro is the ledger's own currency
// and never a row.
struct Currency {
    QString code;
    QString name;
    bool active = true;
};

// The rate found for a currency at a date: units of the currency for 1 EUR.
struct FxRate {
    Decimal rate;
    QDate date;     // the date of the rate used
    QString source; // "евро", "фиксиран", "ЕЦБ" or "ръчно"
};

// One open position in a currency at a date: an unpaid receivable or
// payable, or the balance of a bank account or cash desk kept in a currency.
struct FxPosition {
    QString kind;    // "receivable", "payable" or "cash"
    QString key;     // open-item key; empty for a bank or cash account
    qint64 partnerId = 0;
    QString account; // the ledger account the item or the money stands on
    QString label;   // "partner · reference", or the account's name
    QString currency;
    Money amount;    // remaining (item) or balance (account), in the currency
    Money book;      // the same in euro as the ledger carries it
    std::optional<FxRate> rate; // none when the currency has no rate yet
    Money value;     // amount at the rate; 0 without a rate
};

// The currency nomenclature, the lookup of exchange rates, payments in a
// currency and the revaluation of what is held or owed in one.
class CurrencyService {
public:
    CurrencyService(const Database &db, QString user);

    // Ordered by code; with activeOnly only the currencies offered for new
    // documents.
    QList<Currency> currencies(bool activeOnly) const;
    // EUR (or no code) is 1 and BGN its fixed 1.95583; any other currency
    // takes its latest stored rate on or before the date, else nothing.
    std::optional<FxRate> rate(const QString &code, const QDate &date) const;
    // The second currency of the reports (setting report.currency2); "BGN"
    // when the setting is empty or missing.
    QString reportCurrency() const;

    // Adds a currency or changes the name and active flag of one; the code
    // is stored trimmed and in capitals.
    IdResult saveCurrency(const QString &code, const QString &name, bool active) const;
    // A rate typed by hand for a currency of the nomenclature; it replaces a
    // downloaded rate of the same day.
    IdResult setRate(const QString &code, const QDate &date, const Decimal &rate) const;
    // The accounts of positive and negative exchange differences: the
    // settings fx.gain_account and fx.loss_account, else 724 and 624.
    QString gainAccount() const;
    QString lossAccount() const;
    IdResult setAccounts(const QString &gain, const QString &loss) const;
    // "BGN" or an active currency of the nomenclature.
    IdResult setReportCurrency(const QString &code) const;
    // Adds the gain and loss accounts to the chart when they are missing, as
    // the system user: a payment or revaluation must not fail for want of a
    // right to the chart.
    IdResult ensureDifferenceAccounts() const;

    // ---- payments and positions (CurrencyPayments) ----
    // Pays an open item in its currency from a bank account or cash desk; the
    // item is settled at its book value and the rest is an exchange
    // difference on the same document. A given euro amount (from the bank
    // statement) fixes the rate.
    IdResult pay(const QString &key, const QDate &date, qint64 cashAccountId, const Money &amount, const Decimal &rate,
                 bool post, const std::optional<Money> &eurAmount) const;
    // Receivables, then payables, then bank and cash accounts in a currency.
    QList<FxPosition> positions(const QDate &date) const;
    // The amount in the currency on the account itself (no sub-accounts),
    // from the first posted line up to the date.
    Money fxBalance(const QString &account, const QString &currency, const QDate &date) const;

    // ---- period-end revaluation (CurrencyRevaluation) ----
    // One memorial order restating every position at the rate of the date.
    IdResult revalue(const QDate &date, bool post) const;
    // Why an item in a currency cannot be paid on a day: a revaluation dated
    // after it already restates the item, and the payment would settle at
    // the later value; empty when none does.
    QString laterRevaluation(const OpenItem &item, const QDate &date) const;

private:
    // The first line or opening balance of a bank or cash account kept in a
    // currency that carries euro without its amount in the currency, named
    // in a refusal; empty when there is none. Restated from its currency,
    // such money would be written off.
    QString withoutCurrencyAmount(const QDate &date) const;

    const Database &db;
    QString user;
};

} // namespace tolmo
