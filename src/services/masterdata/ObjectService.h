#pragma once

#include "services/common/IdResult.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tolmo {
class Database;

// An office, shop, warehouse or work site of the company.
struct CompanyObject {
    qint64 id = 0; // 0 or less: a new object
    QString code;
    QString name;
    QString kind = QStringLiteral("office");
    QString address;
    bool active = true;
};

// The company's objects; fixed assets and warehouses point to them by id.
class ObjectService {
public:
    ObjectService(const Database &db, QString user);

    // (key, title) of the five kinds.
    static QList<QPair<QString, QString>> kinds();
    // The title of a kind key; any other text comes back unchanged.
    static QString kindTitle(const QString &key);

    // Active objects first, each group by code.
    QList<CompanyObject> objects() const;
    std::optional<CompanyObject> object(qint64 id) const;
    IdResult save(const CompanyObject &object) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
