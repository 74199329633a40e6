#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QStringList>

namespace tolmo {
class Database;

// What the account form and the chart import hand to ChartService::save.
struct AccountInput {
    QString code;      // trimmed by save
    QString name;      // trimmed by save
    QString kind;      // one of ChartService::kinds(), exactly
    QString parent;    // empty: derived from the code
    QString analytics; // empty: none
    bool active = true;
};

struct ChartImportResult {
    int added = 0;
    int updated = 0;
    QStringList errors; // empty: success
};

// Whether an account with exactly this code exists; with `postableOnly` it
// must also be active and not a group.
bool accountExists(const Database &db, const QString &code, bool postableOnly = false);

// What the program posts to the account by itself, each named as the
// accountant knows it ("вземанията от клиенти по фактурите", "касата
// „Каса“"): the accounts of invoices, VAT and the year's result, those of
// cash desks, bank accounts and stock items, and those the company's
// settings name. Such an account must stay postable; empty when nothing
// binds it.
QStringList postingBindings(const Database &db, const QString &code);
// Why the account cannot become a group: "Сметка %1 не може да стане
// групова: на нея програмата осчетоводява …"; empty when it may.
QString postingAccountGroupRefusal(const Database &db, const QString &code);
// Why nothing can be posted to the account: it is missing or inactive
// ("Няма активна сметка %1."), or it is a group, which says so.
QString unpostableAccountText(const Database &db, const QString &code);

// The chart of accounts: a tree by code prefix whose one-digit sections and
// every account with sub-accounts are groups, which take no postings.
class ChartService {
public:
    ChartService(const Database &db, QString user);

    static QStringList kinds();
    // The title of a kind key; any other text comes back unchanged.
    static QString kindName(const QString &key);
    // The six analytics texts, the empty one (none) first.
    static QStringList analyticsOptions();

    // Entry lines of drafts count as well as posted ones, and so do opening
    // balances of any year.
    bool hasMovements(const QString &code) const;
    IdResult save(const AccountInput &input, bool isNew) const;
    // "сметка; наименование; вид; аналитичност" lines; keeps nothing when a
    // single line is refused.
    ChartImportResult importCsv(const QString &text) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
