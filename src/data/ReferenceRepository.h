#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {

class Database;

// One row of the chart of accounts as the pickers show it; NULL texts read
// as empty texts.
struct Account {
    QString code;
    QString parent;    // empty when the account has no parent
    QString name;
    QString kind;      // "group", "active", "passive", "active_passive", "expense", "income", "off_balance"
    QString analytics; // empty when none
    bool active = true;
};

// One partner as the pickers show it; NULL texts read as empty texts.
struct Partner {
    qint64 id = 0;
    QString name;
    QString role;
    QString eik;
    QString vatNumber;
    QString city;
    QString country; // two letters, "BG" by default
    QString address;
};

// Read-only lists of the chart and the partners for the pickers. Every call
// runs one statement; a failed one throws DbError.
class ReferenceRepository {
public:
    explicit ReferenceRepository(const Database &database);

    // Every account, group and inactive ones too, in chart order: by class,
    // the class heading first, then by code as text.
    QList<Account> accounts() const;
    // Code to name of every account.
    QHash<QString, QString> accountNames() const;
    // The active partners in ascending id.
    QList<Partner> partners() const;
    // The partner with this id, active or not.
    std::optional<Partner> partner(qint64 id) const;

private:
    const Database &db;
};

} // namespace tolmo
