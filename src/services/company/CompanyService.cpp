/*
 * Reads and writes the single row that describes a company, and fills an empty file with the books
 * of a new one. create() ties the rest together: it parses the chart's JSON into AccountTemplate
 * values, then writes the company row, the accounts, their SAF-T mapping and the seeded defaults
 * inside one Transaction. DbError is the failure signal throughout; the insert helpers let it pass
 * and create() turns it into a failed IdResult. Those helpers open no transaction themselves, so
 * another caller that needs them to succeed or fail together must hold one.
 */
#include "services/company/CompanyService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/ledger/AnalyticsService.h"
#include "services/bank/CashAccountService.h"
#include "services/common/Identifiers.h"
#include "services/ledger/PeriodService.h"
#include "services/documents/PostingRuleService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSqlQuery>

namespace tolmo {

namespace {

// An empty text becomes a null QVariant of type QString, which is bound as SQL NULL. For the
// optional company fields, info() reverses this with COALESCE, so an empty field comes back as an
// empty text.
QVariant infoTextOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

} // namespace

QJsonObject loadJsonResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Липсва ресурс %1").arg(path));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw DbError(QStringLiteral("Грешка в %1: %2").arg(path, parseError.errorString()));
    return document.object();
}

CompanyService::CompanyService(const Database &database) : db(database) {}

bool CompanyService::isInitialized() const
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM company)")).toBool();
}

CompanyInfo CompanyService::info() const
{
    CompanyInfo info;
    // The value(n) calls below depend on the order of this column list. A new column belongs at
    // the end, as vat_registered_until has index 12; one put in the middle would shift every field
    // after it.
    QSqlQuery query = db.exec(QStringLiteral(
        "SELECT name, COALESCE(eik, ''), COALESCE(vat_number, ''), COALESCE(address, ''), "
        "COALESCE(representative, ''), accounting_basis, currency, vat_period, COALESCE(vat_registered_on, ''), "
        "COALESCE(iban, ''), legal_form, size_category, COALESCE(vat_registered_until, '') FROM company WHERE id = 1"));
    if (!query.next())
        return info;
    info.name = query.value(0).toString();
    info.eik = query.value(1).toString();
    info.vatNumber = query.value(2).toString();
    info.address = query.value(3).toString();
    info.representative = query.value(4).toString();
    info.accountingBasis = query.value(5).toString();
    info.currency = query.value(6).toString();
    info.vatPeriod = query.value(7).toString();
    info.vatRegisteredOn = fromIsoDate(query.value(8).toString());
    info.iban = query.value(9).toString();
    info.legalForm = query.value(10).toString();
    info.sizeCategory = query.value(11).toString();
    info.vatRegisteredUntil = fromIsoDate(query.value(12).toString());
    return info;
}

QList<AccountTemplate> CompanyService::loadChart(const QString &path)
{
    // A document without an "accounts" array gives an empty list here, not an error, because
    // QJsonValue converts a missing value to an empty array.
    return chartAccounts(loadJsonResource(path).value(QStringLiteral("accounts")).toArray());
}

QList<AccountTemplate> CompanyService::chartAccounts(const QJsonArray &accounts)
{
    QList<AccountTemplate> list;
    list.reserve(accounts.size());
    for (const QJsonValue &element : accounts) {
        const QJsonObject o = element.toObject();
        AccountTemplate t;
        t.code = o.value(QStringLiteral("code")).toString();
        t.name = o.value(QStringLiteral("name")).toString();
        t.kind = o.value(QStringLiteral("kind")).toString();
        t.parent = o.value(QStringLiteral("parent")).toString();
        t.analytics = o.value(QStringLiteral("analytics")).toString();
        // Code "411" without a parent goes under "4", while "4" itself keeps an empty parent and
        // is stored with NULL as a top-level account. A parent given in the JSON is left as it is.
        if (t.parent.isEmpty() && t.code.size() > 1)
            t.parent = t.code.left(1);
        list.append(t);
    }
    return list;
}

void CompanyService::insertChart(const QList<AccountTemplate> &accounts) const
{
    // Accounts are written in list order, so the order of the chart file is also the order of
    // insertion.
    for (const AccountTemplate &t : accounts) {
        keptExec(db, QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind, analytics) VALUES (?, ?, ?, ?, ?)"),
                     {t.code, infoTextOrNull(t.parent), t.name, t.kind, infoTextOrNull(t.analytics)});
        // Called once the account's own row is in, since the features are attached by its code. It
        // runs for accounts with an empty analytics text too.
        AnalyticsService::seedFromDescription(db, t.code, t.analytics);
    }
}

void CompanyService::mapChartForSaft() const
{
    // Deferred expenses wait on 490, a balance account of the chart; the
    // tax authority's list keeps them under 651. The corporate tax owed is
    // its 4521, and other expenses its 60909.
    static const char *const map[][2] = {{"490", "651"}, {"452", "4521"}, {"609", "60909"}};
    // Selecting from accounts means that a chart without one of these codes gets no mapping for
    // it, and that the chart must be inserted first. OR IGNORE keeps a mapping that already
    // exists. The SAF-T code fills the first placeholder and the account code the second, so the
    // arguments are in the reverse order of the pair.
    for (const auto &[code, saft] : map)
        db.exec(QStringLiteral("INSERT OR IGNORE INTO saft_accounts (account_code, saft_code) "
                               "SELECT code, ? FROM accounts WHERE code = ?"),
                {QString::fromLatin1(saft), QString::fromLatin1(code)});
}

// Always writes id 1, the row that info() reads.
void CompanyService::insertCompany(const CompanyInfo &info) const
{
    // A company with no valid VAT registration date gets NULL in the column, not a malformed date
    // text.
    const QVariant registered = info.vatRegisteredOn.isValid() ? QVariant(isoDate(info.vatRegisteredOn))
                                                               : QVariant(QMetaType(QMetaType::QString));
    // The legal form and size category go through arg() because a null QString would be bound as
    // NULL, while the result of arg() is an empty but non-null text. The optional fields take the
    // opposite way, through infoTextOrNull().
    db.exec(QStringLiteral("INSERT INTO company (id, name, eik, vat_number, address, representative, accounting_basis, "
                           "currency, vat_period, vat_registered_on, iban, legal_form, size_category) VALUES (1, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {info.name, infoTextOrNull(info.eik), infoTextOrNull(info.vatNumber), infoTextOrNull(info.address),
             infoTextOrNull(info.representative), info.accountingBasis, info.currency, info.vatPeriod, registered,
             infoTextOrNull(info.iban), QStringLiteral("%1").arg(info.legalForm),
             QStringLiteral("%1").arg(info.sizeCategory)}); // '' rather than NULL
}

IdResult CompanyService::create(const CompanyInfo &info, const QString &chartPath, int fiscalYear,
                                const QString &userName) const
{
    // Every step, the first look at the file included, is caught: a file
    // that cannot even be read must end in a message, not an exception
    // through the caller that is about to delete the new file.
    try {
        // Any existing company row stops the creation, before the chart is read or anything is
        // written.
        if (isInitialized())
            return IdResult::failure(QStringLiteral("Файлът вече съдържа фирма."));
        // Trimming serves only this test; the name is stored exactly as it was given.
        if (info.name.trimmed().isEmpty())
            return IdResult::failure(QStringLiteral("Въведете наименование на фирмата."));

        // Read before anything is written: a broken resource leaves the file untouched.
        const QList<AccountTemplate> chart = loadChart(chartPath);

        // All writes from here to commit() belong together: a DbError from any of them jumps to
        // the catch below before commit() is reached, so no half-built company remains.
        Transaction tx(db);
        insertCompany(info);
        insertChart(chart);
        // Must follow insertChart(), because it looks up the codes in the accounts table and would
        // map nothing while that is empty.
        mapChartForSaft();
        CashAccountService::seedDefaults(db, info.iban);
        PeriodService(db, userName).ensureYear(fiscalYear);
        PostingRuleService::insertDefaults(db);
        // A null, empty or blank name creates no user, and the company is still created.
        const QString fullName = userName.trimmed();
        if (!fullName.isEmpty()) {
            // The login is the slug with its hyphens turned into dots: a slug "a-b" gives the
            // login "a.b".
            const QString login = ids::slug(fullName).replace(QLatin1Char('-'), QLatin1Char('.'));
            db.exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES (?, ?, 'chief_accountant')"),
                    {login, fullName});
        }
        // A null name would reach the log's NOT NULL column as NULL; an
        // unnamed creator is recorded as the empty name instead.
        const QString auditUser = userName.isNull() ? QStringLiteral("") : userName;
        // Written inside the transaction, so the log never tells of a company whose creation was
        // not committed. It records the name as passed in, whereas the users row holds the trimmed
        // one.
        writeAudit(db, auditUser, QStringLiteral("Създадена фирма %1").arg(info.name), QStringLiteral("company"), 0);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
