#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tolmo {
class Database;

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

// The currency nomenclature and the lookup of exchange rates.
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

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
