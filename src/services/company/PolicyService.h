#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QMap>
#include <QString>

namespace tolmo {
class Database;

// The company's accounting policy as the settings hold it.
struct AccountingPolicy {
    Money assetThreshold;              // 0: no threshold
    QString stockMethod;               // "average" when unset
    QMap<QString, Decimal> deprRates;  // tax category ("I".."VII") -> annual rate in percent
    bool stornoReverse = false;
    bool fourEyes = false;
};

// Reads the accounting policy and saves its threshold and depreciation rates.
class PolicyService {
public:
    PolicyService(const Database &db, QString user);

    static QString stockMethodTitle(const QString &key);
    AccountingPolicy policy() const;
    // `rates`: category -> the rate as typed; categories left out keep their
    // stored rates.
    IdResult save(Money threshold, const QMap<QString, QString> &rates) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
