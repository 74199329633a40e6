#pragma once

#include "services/company/CompanyAdmin.h"
#include "services/common/IdResult.h"

#include <QList>
#include <QString>

class QJsonArray;
class QJsonObject;

namespace tolmo {
class Database;
struct Document;

// One account of a chart resource, as read: nothing is validated until the
// database takes it.
struct AccountTemplate {
    QString code;
    QString name;
    QString kind;
    QString parent;    // empty: none (a one-character code)
    QString analytics; // empty: none
};

// The whole top-level object of a JSON file or resource. Throws DbError with
// "Липсва ресурс %1" when it cannot be opened and "Грешка в %1: %2" when it
// is not JSON; an array at the top gives an empty object.
QJsonObject loadJsonResource(const QString &path);

// The company record of a company file and the creation of a company in a
// file that holds none.
class CompanyService {
public:
    explicit CompanyService(const Database &db);

    bool isInitialized() const;
    // The row with id 1, or the defaults of CompanyInfo when there is none.
    CompanyInfo info() const;

    // The accounts of a chart resource in file order; an account without a
    // parent hangs under the first character of its code.
    static QList<AccountTemplate> loadChart(const QString &path);
    // The same from the "accounts" array of a chart or a seed.
    static QList<AccountTemplate> chartAccounts(const QJsonArray &accounts);
    // Inside the caller's transaction; DbError passes through.
    void insertChart(const QList<AccountTemplate> &accounts) const;
    // The accounts of the shipped chart whose codes the revenue agency's
    // list of accounts for SAF-T does not hold as they are, mapped to it.
    void mapChartForSaft() const;
    void insertCompany(const CompanyInfo &info) const;

    // The company row, the chart with its features, the default bank account
    // and cash desk, the twelve open months of the year, the bank-text
    // posting rules and, for a non-blank user name, the first user — all or
    // nothing. Never throws.
    IdResult create(const CompanyInfo &info, const QString &chartPath, int fiscalYear,
                    const QString &userName) const;

    // Turns a file without a company into the demo company of the seed
    // ":/seed/demo_zizedar.json" and the built-in extras, all or nothing:
    // on failure the file is left without a company and the error says why.
    // Never throws. Another seed file, of the same form, serves the tests.
    IdResult createDemo(const QString &seedPath = QStringLiteral(":/seed/demo_zizedar.json")) const;
    // The detail rows of a seed payroll or depreciation document (a draft or
    // a posted month), checked against what the payroll and the asset plans
    // compute for its month; DbError when the seed disagrees.
    void attachDemoPayroll(qint64 documentId, const Document &document) const;
    void attachDemoDepreciation(qint64 documentId, const Document &document) const;

private:
    const Database &db;
};

} // namespace tolmo
