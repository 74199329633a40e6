#include "services/currency/CurrencyService.h"

#include "data/Database.h"

#include <QSqlQuery>
#include <QVariant>

#include <utility>

namespace tolmo {

CurrencyService::CurrencyService(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

QList<Currency> CurrencyService::currencies(bool activeOnly) const
{
    QList<Currency> list;
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT code, name, active FROM currencies WHERE active = 1 OR ? = 0 ORDER BY code"),
        {activeOnly ? 1 : 0});
    while (q.next())
        list.append(Currency{q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong() != 0});
    return list;
}

std::optional<FxRate> CurrencyService::rate(const QString &code, const QDate &date) const
{
    if (code.isEmpty() || code == QLatin1String("EUR"))
        return FxRate{Decimal{Decimal::scale}, date, QStringLiteral("евро")};
    // The lev is pegged: no stored row may change its rate.
    if (code == QLatin1String("BGN"))
        return FxRate{Decimal{1955830}, date, QStringLiteral("фиксиран")};
    QSqlQuery q = db.exec(QStringLiteral("SELECT rate_micros, rate_date, source FROM exchange_rates "
                                         "WHERE currency = ? AND rate_date <= ? ORDER BY rate_date DESC LIMIT 1"),
                          {code, isoDate(date)});
    if (!q.next())
        return std::nullopt;
    return FxRate{Decimal{q.value(0).toLongLong()}, fromIsoDate(q.value(1).toString()), q.value(2).toString()};
}

QString CurrencyService::reportCurrency() const
{
    const QString code = settingText(db, QStringLiteral("report.currency2")).trimmed();
    return code.isEmpty() ? QStringLiteral("BGN") : code;
}

} // namespace tolmo
