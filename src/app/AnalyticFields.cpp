#include "AnalyticFields.h"

#include "data/Database.h"
#include "data/Document.h"
#include "services/ledger/AnalyticsService.h"

#include <QMap>
#include <QSqlQuery>
#include <QVariantMap>

namespace analyticfields {

namespace {

QVariantMap option(const QString &value, const QString &text)
{
    return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
}

QVariantList optionsOf(const tolmo::Database &db, const QString &sql, const QString &empty)
{
    QVariantList list{option(QString(), empty)};
    QSqlQuery q = db.exec(sql);
    while (q.next())
        list.append(option(q.value(0).toString(), q.value(1).toString()));
    return list;
}

tolmo::Decimal decimalOf(const QString &text)
{
    return tolmo::Decimal::parse(text).value_or(tolmo::Decimal{});
}

} // namespace

qint64 idOf(const QString &text)
{
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok, 10);
    return ok ? id : 0;
}

QVariantList build(const tolmo::Database &db, const QStringList &accounts, const Values &values, bool allowPartner,
                   const QVariantList &partnerOptions, QString &signature)
{
    tolmo::AnalyticsService service(db, QString());
    QMap<QString, bool> kept;
    for (const QString &account : accounts) {
        if (account.isEmpty())
            continue;
        for (const tolmo::AccountFeature &feature : service.accountFeatures(account))
            kept[feature.feature] = kept.value(feature.feature) || feature.required;
    }
    QVariantList fields;
    if (kept.isEmpty())
        return fields;
    auto add = [&](const QString &key, const QString &label, const QString &type, const QVariantList &options,
                   bool required) {
        fields.append(QVariantMap{{QStringLiteral("key"), key},
                                  {QStringLiteral("label"), required ? label + QStringLiteral(" *") : label},
                                  {QStringLiteral("type"), type},
                                  {QStringLiteral("options"), options},
                                  {QStringLiteral("value"), values.value(key)}});
        signature += QLatin1Char('|') + key + (required ? QStringLiteral("!") : QString())
                     + QString::number(options.size());
    };
    const QString combo = QStringLiteral("combo");
    const QString number = QStringLiteral("number");
    const QString text = QStringLiteral("text");
    for (const QString &key : service.allFeatures()) {
        if (!kept.contains(key))
            continue;
        const bool required = kept.value(key);
        if (key == QLatin1String("partner")) {
            if (!allowPartner)
                continue;
            QVariantList options{option(QString(), QStringLiteral("без контрагент"))};
            options.append(partnerOptions);
            add(key, QStringLiteral("Контрагент"), combo, options, required);
        } else if (key == QLatin1String("quantity")) {
            add(key, QStringLiteral("Количество"), number, {}, required);
            add(QStringLiteral("unit"), QStringLiteral("Мярка"), text, {}, false);
        } else if (key == QLatin1String("currency")) {
            add(key, QStringLiteral("Валута"), combo,
                optionsOf(db, QStringLiteral("SELECT DISTINCT currency, currency FROM exchange_rates ORDER BY currency"),
                          QStringLiteral("в евро")),
                required);
            add(QStringLiteral("fxRate"), QStringLiteral("Курс за 1 EUR"), number, {}, false);
        } else if (key == QLatin1String("item")) {
            add(key, QStringLiteral("Стока"), combo,
                optionsOf(db,
                          QStringLiteral("SELECT id, code || ' · ' || name FROM stock_items WHERE active = 1 "
                                         "ORDER BY code"),
                          QStringLiteral("без стока")),
                required);
        } else if (key == QLatin1String("employee")) {
            add(key, QStringLiteral("Служител"), combo,
                optionsOf(db, QStringLiteral("SELECT e.id, p.name FROM employees e JOIN persons p ON p.id = e.person_id WHERE e.left_on IS NULL "
                                                 "ORDER BY p.name"),
                          QStringLiteral("без служител")),
                required);
        } else if (key.startsWith(QLatin1String("dim:"))) {
            // The id is a number read back out of the key, so the text put
            // into the statement is digits only.
            const qint64 dimension = idOf(key.mid(4));
            add(key, service.featureName(key), combo,
                optionsOf(db,
                          QStringLiteral("SELECT id, code || ' · ' || name FROM dimension_values WHERE active = 1 "
                                         "AND dimension_id = %1 ORDER BY code")
                              .arg(dimension),
                          QStringLiteral("без стойност")),
                required);
        }
    }
    return fields;
}

void toLine(const Values &values, tolmo::EntryLine &line)
{
    line.quantity = decimalOf(values.value(QStringLiteral("quantity")));
    line.unit = values.value(QStringLiteral("unit")).trimmed();
    line.currency = values.value(QStringLiteral("currency"));
    line.fxRate = decimalOf(values.value(QStringLiteral("fxRate")));
    line.itemId = idOf(values.value(QStringLiteral("item")));
    line.employeeId = idOf(values.value(QStringLiteral("employee")));
    line.dims.clear();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!it.key().startsWith(QLatin1String("dim:")))
            continue;
        const qint64 dimension = idOf(it.key().mid(4));
        const qint64 value = idOf(it.value());
        if (dimension > 0 && value > 0)
            line.dims[dimension] = value;
    }
}

Values fromLine(const tolmo::EntryLine &line)
{
    Values values;
    if (line.quantity.value != 0) {
        values.insert(QStringLiteral("quantity"), line.quantity.toString());
        values.insert(QStringLiteral("unit"), line.unit);
    }
    if (!line.currency.isEmpty()) {
        values.insert(QStringLiteral("currency"), line.currency);
        values.insert(QStringLiteral("fxRate"), line.fxRate.toString());
    }
    if (line.itemId > 0)
        values.insert(QStringLiteral("item"), QString::number(line.itemId));
    if (line.employeeId > 0)
        values.insert(QStringLiteral("employee"), QString::number(line.employeeId));
    for (const auto &[dimension, value] : line.dims)
        values.insert(QStringLiteral("dim:%1").arg(dimension), QString::number(value));
    return values;
}

bool complete(const tolmo::Database &db, const QString &key, Values &values)
{
    if (key == QLatin1String("item")) {
        const qint64 item = idOf(values.value(QStringLiteral("item")));
        if (!values.value(QStringLiteral("unit")).isEmpty() || item <= 0)
            return false;
        values.insert(QStringLiteral("unit"),
                      db.scalar(QStringLiteral("SELECT unit FROM stock_items WHERE id = ?"), {item}).toString());
        return true;
    }
    if (key == QLatin1String("currency")) {
        const QString currency = values.value(QStringLiteral("currency"));
        if (!values.value(QStringLiteral("fxRate")).isEmpty() || currency.isEmpty())
            return false;
        const qint64 micros = db.scalar(QStringLiteral("SELECT rate_micros FROM exchange_rates WHERE currency = ? "
                                                       "ORDER BY rate_date DESC LIMIT 1"),
                                        {currency})
                                  .toLongLong();
        if (micros < 1)
            return false;
        values.insert(QStringLiteral("fxRate"), tolmo::Decimal{micros}.toString());
        return true;
    }
    return false;
}

} // namespace analyticfields
