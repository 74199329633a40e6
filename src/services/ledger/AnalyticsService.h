#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QDate;

namespace tolmo {
class Database;
struct Document;
struct EntryLine;

// One feature an account keeps ("partner", "quantity", "currency", "item",
// "employee" or "dim:<dimension id>") and whether every line on it must
// carry a value for it.
struct AccountFeature {
    QString feature;
    bool required = false;
};

// A free dimension the company defines itself (cost centre, project, ...).
struct Dimension {
    qint64 id = 0;
    QString code;
    QString name;
    bool active = true;
    int valueCount = 0; // its values, active or not
};

struct DimensionValue {
    qint64 id = 0;
    qint64 dimensionId = 0;
    QString code;
    QString name;
    bool active = true;
};

// The turnover of one account with one value of a feature over a range.
// Amounts are cents (a red storno reduces them); quantities and amounts in
// currency are summed only for the features that are about them.
struct FeatureTurnover {
    QString account;
    QString accountName;
    QString value;     // id in decimal, currency code or unit; empty = no value
    QString valueName; // what the report shows for the value
    Money debit;
    Money credit;
    Decimal debitQuantity;
    Decimal creditQuantity;
    Money debitFx;
    Money creditFx;
};

// The analytic features of accounts: which values (partner, employee, item,
// quantity, currency, free dimensions) entry lines on an account carry, and
// which of them it requires. The user name may be empty where only `apply`
// and `missing` are called.
class AnalyticsService {
public:
    // Modes of setAccountFeatures, one per feature key.
    enum FeatureMode : int { NotKept = 0, Kept = 1, Required = 2 };

    AnalyticsService(const Database &db, QString user);

    // "partner", "quantity", "currency", "item", "employee", in this order.
    static QStringList fixedFeatures();
    // The fixed features, then "dim:<id>" of every active dimension in list order.
    QStringList allFeatures() const;
    // Ordered by sort, then code.
    QList<Dimension> dimensions(bool activeOnly) const;
    // "Контрагент", ..., a dimension's name (empty when there is no such
    // dimension); any other key comes back unchanged.
    QString featureName(const QString &key) const;
    // The dimension id of "dim:<id>"; 0 for any other key.
    static qint64 dimensionOf(const QString &key);

    // Ordered by feature key.
    QList<AccountFeature> accountFeatures(const QString &accountCode) const;
    QSet<QString> featuresOf(const QString &accountCode) const;
    // modes: feature key -> FeatureMode. Keys missing from the map stay as
    // they are.
    IdResult setAccountFeatures(const QString &accountCode, const QMap<QString, int> &modes) const;

    // Gives a new account the features its descriptive analytics text stands
    // for: "по контрагенти" partner, "по служители" employee, "по стоки,
    // количествено" item and quantity; any other text none. Features already
    // kept stay as they are (a required one stays required). Runs inside the
    // caller's transaction, checks no right and writes no audit entry.
    static void seedFromDescription(const Database &db, const QString &accountCode, const QString &analytics);

    // Ordered by code.
    QList<DimensionValue> values(qint64 dimensionId, bool activeOnly) const;
    // id 0 or less = a new dimension. Dimensions are never deleted, only
    // made inactive.
    IdResult saveDimension(qint64 id, const QString &code, const QString &name, bool active) const;
    // id below 1 = a new value; a value never moves to another dimension.
    IdResult saveValue(qint64 id, qint64 dimensionId, const QString &code, const QString &name, bool active) const;
    // Refused while any entry line uses the value.
    IdResult removeValue(qint64 valueId) const;

    // Fills the document-level analytic values of `header` into the lines
    // whose accounts keep them; a value a line already carries is never
    // replaced. The partner is not filled: the document's partner stands for
    // lines without one.
    void apply(QList<EntryLine> &lines, const EntryLine &header) const;
    // The sentence naming the first required value a line of the document
    // lacks; empty when nothing is missing (always for storno documents and
    // closing entries).
    QString missing(const Document &document) const;

    // The posted turnovers of every account that keeps the feature, per
    // value of the feature, dated from `from` to `to` inclusive; closing
    // entries of the year left out. Ordered by account, then value as text,
    // the lines without a value last. Only reads and checks no right.
    QList<FeatureTurnover> turnovers(const QString &feature, const QDate &from, const QDate &to) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
