#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class QDate;

namespace tolmo {
class Database;

// One row of the account map: the balance of the old account moves to the
// new one.
struct AccountMapping {
    qint64 id = 0;
    QString oldCode;
    QString oldName;
    QString newCode;
    QString newName;
    QString note;
    Money balance; // of the old account at the date asked for, debit positive
};

// The account map: which old account becomes which new one when the company
// moves to another chart, and the memorial order that carries the old
// balances over.
class AccountMapService {
public:
    AccountMapService(const Database &db, QString user);

    // Ordered by old code; balances 0 for an invalid date.
    QList<AccountMapping> map(const QDate &date) const;
    // id 0 or less = a new row. Keeps every old account once and no account
    // both old and new. A failed statement throws DbError.
    IdResult saveMap(qint64 id, const QString &oldCode, const QString &newCode, const QString &note) const;
    IdResult removeMap(qint64 id) const;
    // One memorial order that moves every old account's balance (per
    // partner) to its new account at the date; when posted, the old
    // accounts become inactive. The new document's id.
    IdResult transferBalances(const QDate &date, bool post) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
