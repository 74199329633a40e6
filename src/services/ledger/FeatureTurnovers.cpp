// Turnovers by one analytic feature: per account that keeps the feature and
// per value met on it, the posted debit and credit turnovers of a range.
#include "services/ledger/AnalyticsService.h"

#include "data/Database.h"
#include "services/ledger/ClosingEntries.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace tolmo {

namespace {

// How one feature reads from `ledger_lines` (alias l).
struct FeatureQuery {
    QString valueExpression;
    QString namesQuery; // id, text; empty = the value is its own name
    QVariantList valueArgs;
    QVariantList nameArgs;
    bool quantities = false;
    bool currency = false;
};

std::optional<FeatureQuery> featureQuery(const QString &feature)
{
    FeatureQuery f;
    if (feature == QLatin1String("partner")) {
        // ledger_lines gives the document's partner to lines without their own.
        f.valueExpression = QStringLiteral("l.partner_id");
        f.namesQuery = QStringLiteral("SELECT id, name FROM partners");
    } else if (feature == QLatin1String("employee")) {
        f.valueExpression = QStringLiteral("l.employee_id");
        f.namesQuery = QStringLiteral("SELECT id, name FROM employee_persons");
    } else if (feature == QLatin1String("item")) {
        f.valueExpression = QStringLiteral("l.item_id");
        f.namesQuery = QStringLiteral("SELECT id, code || ' · ' || name FROM stock_items");
        f.quantities = true;
    } else if (feature == QLatin1String("currency")) {
        f.valueExpression = QStringLiteral("l.currency");
        f.currency = true;
    } else if (feature == QLatin1String("quantity")) {
        f.valueExpression = QStringLiteral("l.unit");
        f.quantities = true;
    } else {
        const qint64 dimension = AnalyticsService::dimensionOf(feature);
        if (dimension == 0)
            return std::nullopt;
        f.valueExpression = QStringLiteral(
            "(SELECT x.value_id FROM entry_dims x WHERE x.entry_id = l.entry_id AND x.dimension_id = ?)");
        f.valueArgs = {dimension};
        f.namesQuery = QStringLiteral("SELECT id, code || ' · ' || name FROM dimension_values WHERE dimension_id = ?");
        f.nameArgs = {dimension};
    }
    return f;
}

QHash<QString, QString> namesOf(const Database &db, const QString &sql, const QVariantList &args)
{
    QHash<QString, QString> names;
    if (sql.isEmpty())
        return names;
    QSqlQuery q = db.exec(sql, args);
    while (q.next())
        names.insert(q.value(0).toString(), q.value(1).toString());
    return names;
}

} // namespace

QList<FeatureTurnover> AnalyticsService::turnovers(const QString &feature, const QDate &from, const QDate &to) const
{
    const std::optional<FeatureQuery> f = featureQuery(feature);
    if (!f)
        return {};

    QSet<QString> keeping;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT account_code FROM account_features WHERE feature = ?"), {feature});
        while (q.next())
            keeping.insert(q.value(0).toString());
    }
    if (keeping.isEmpty())
        return {};
    const QHash<QString, QString> valueNames = namesOf(db, f->namesQuery, f->nameArgs);
    const QHash<QString, QString> accountNames = namesOf(db, QStringLiteral("SELECT code, name FROM accounts"), {});

    const QString quantitySum =
        f->quantities ? QStringLiteral("SUM(COALESCE(l.quantity_micros, 0))") : QStringLiteral("0");
    const QString currencySum = f->currency ? QStringLiteral("SUM(COALESCE(l.fx_amount_cents, 0))") : QStringLiteral("0");
    // The closing entries would empty the result accounts and hide the
    // year's turnovers.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT l.debit_code, l.credit_code, %1 AS k, SUM(l.amount_cents), %2, %3 FROM ledger_lines l "
                       "WHERE l.doc_date BETWEEN ? AND ? AND %4 "
                       "AND (l.debit_code IN (SELECT account_code FROM account_features WHERE feature = ?) "
                       "OR l.credit_code IN (SELECT account_code FROM account_features WHERE feature = ?)) "
                       "GROUP BY l.debit_code, l.credit_code, k")
            .arg(f->valueExpression, quantitySum, currencySum, closing::isNotClosingDocument(QStringLiteral("l.document_id"))),
        f->valueArgs + QVariantList{isoDate(from), isoDate(to), feature, feature});

    // Keyed for the final order: account, then value by UTF-16 code units
    // with the lines without a value after every value of their account.
    using Key = std::pair<QString, QString>;
    std::map<Key, FeatureTurnover> rows;
    const auto rowOf = [&](const QString &account, const QString &value) -> FeatureTurnover & {
        const Key key{account, value.isEmpty() ? QString(QChar(0xFFFF)) : value};
        auto it = rows.find(key);
        if (it == rows.end()) {
            FeatureTurnover row;
            row.account = account;
            row.accountName = accountNames.value(account);
            row.value = value;
            if (value.isEmpty())
                row.valueName = QStringLiteral("(без стойност)");
            else
                row.valueName = f->namesQuery.isEmpty() ? value : valueNames.value(value, value);
            it = rows.emplace(key, row).first;
        }
        return it->second;
    };
    while (q.next()) {
        const QString debitCode = q.value(0).toString();
        const QString creditCode = q.value(1).toString();
        const QString value = q.value(2).isNull() ? QString() : q.value(2).toString();
        const Money amount{q.value(3).toLongLong()};
        const Decimal quantity{q.value(4).toLongLong()};
        const Money fx{q.value(5).toLongLong()};
        if (keeping.contains(debitCode)) {
            FeatureTurnover &row = rowOf(debitCode, value);
            row.debit += amount;
            row.debitQuantity.value += quantity.value;
            row.debitFx += fx;
        }
        if (keeping.contains(creditCode)) {
            FeatureTurnover &row = rowOf(creditCode, value);
            row.credit += amount;
            row.creditQuantity.value += quantity.value;
            row.creditFx += fx;
        }
    }

    QList<FeatureTurnover> result;
    result.reserve(qsizetype(rows.size()));
    for (auto &[key, row] : rows)
        result.append(std::move(row));
    return result;
}

} // namespace tolmo
