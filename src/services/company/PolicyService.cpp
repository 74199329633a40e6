/*
 * Reads the accounting policy from text values in the settings table and saves the part of it that
 * can be edited here. The two directions differ in strictness: policy() replaces or leaves out
 * what it cannot parse, while save() refuses the whole change at the first bad value. save()
 * writes the asset threshold and the depreciation rates; the stock method and the two flags are
 * only read.
 */
#include "services/company/PolicyService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QStringList>

namespace tolmo {

namespace {

// The tax categories of fixed assets, in the order every loop follows.
const QStringList categories = {QStringLiteral("I"),  QStringLiteral("II"), QStringLiteral("III"),
                                QStringLiteral("IV"), QStringLiteral("V"),  QStringLiteral("VI"),
                                QStringLiteral("VII")};
// Followed by the category, as in "policy.depr_rate.II". Both policy() and save() build their keys
// from it, so changing it would cut off the rates already stored.
const QString ratePrefix = QStringLiteral("policy.depr_rate.");

QString setting(const Database &db, const QString &key)
{
    return db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key}).toString();
}

void writeSetting(const Database &db, const QString &key, const QString &value)
{
    db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                           "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
            {key, value});
}

} // namespace

PolicyService::PolicyService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QString PolicyService::stockMethodTitle(const QString &key)
{
    if (key == QLatin1String("average"))
        return QStringLiteral("Средно претеглена стойност");
    // An unknown key is shown as it is, so a title is never blank for a method that has a key.
    return key;
}

AccountingPolicy PolicyService::policy() const
{
    AccountingPolicy p;
    p.assetThreshold = Money::parse(setting(db, QStringLiteral("policy.asset_threshold"))).value_or(Money{});
    p.stockMethod = setting(db, QStringLiteral("policy.stock_method"));
    if (p.stockMethod.isEmpty())
        p.stockMethod = QStringLiteral("average");
    for (const QString &category : categories) {
        // A category whose setting does not parse is left out of the map, so whoever reads
        // deprRates must expect missing entries.
        const std::optional<Decimal> rate = Decimal::parse(setting(db, ratePrefix + category));
        if (rate)
            p.deprRates.insert(category, *rate);
    }
    // Only the exact text "1" turns a flag on; any other value counts as off.
    p.stornoReverse = setting(db, QStringLiteral("storno_reverse")) == QLatin1String("1");
    p.fourEyes = setting(db, QStringLiteral("four_eyes")) == QLatin1String("1");
    return p;
}

// The rates are texts as typed, keyed by category. A category missing from the map keeps its
// stored rate, and a key outside the known categories is ignored.
IdResult PolicyService::save(Money threshold, const QMap<QString, QString> &rates) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (threshold.cents < 0)
            return IdResult::failure(QStringLiteral("Прагът на същественост не може да е отрицателен."));

        // Rates are collected first and written later, so a bad rate in category VII also stops
        // the threshold and the six before it from being saved.
        QList<QPair<QString, QString>> accepted;
        for (const QString &category : categories) {
            if (!rates.contains(category))
                continue;
            QString typed = rates.value(category);
            // Both decimal signs are accepted: "12,5" is parsed as "12.5".
            typed.replace(QLatin1Char(','), QLatin1Char('.'));
            const std::optional<Decimal> rate = Decimal::parse(typed.trimmed());
            // The value is held multiplied by Decimal::scale, hence the scaled limit. Zero is
            // refused and exactly 100 is accepted.
            if (!rate || rate->value <= 0 || rate->value > 100 * Decimal::scale)
                return IdResult::failure(QStringLiteral("Нормата за категория %1 е между 0 и 100 %.").arg(category));
            // Stores the parsed number's own text, not the typed one, with a point as the decimal
            // sign.
            accepted.append({category, rate->toString().replace(QLatin1Char(','), QLatin1Char('.'))});
        }

        // The settings and their audit entry are committed together, so neither is kept without
        // the other.
        Transaction tx(db);
        writeSetting(db, QStringLiteral("policy.asset_threshold"), threshold.toPlainString());
        for (const auto &[category, value] : accepted)
            writeSetting(db, ratePrefix + category, value);
        writeAudit(db, user, QStringLiteral("Променена счетоводна политика"), QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
