#include "data/ReferenceRepository.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"

#include <QSqlQuery>

namespace tolmo {

namespace {

const char *const kPartnerColumns =
    "SELECT id, name, COALESCE(role, ''), COALESCE(eik, ''), COALESCE(vat_number, ''), "
    "COALESCE(city, ''), COALESCE(country, 'BG'), COALESCE(address, '') FROM partners ";

Partner partnerOf(const QSqlQuery &q)
{
    Partner p;
    p.id = q.value(0).toLongLong();
    p.name = q.value(1).toString();
    p.role = q.value(2).toString();
    p.eik = q.value(3).toString();
    p.vatNumber = q.value(4).toString();
    p.city = q.value(5).toString();
    p.country = q.value(6).toString();
    p.address = q.value(7).toString();
    return p;
}

} // namespace

ReferenceRepository::ReferenceRepository(const Database &database)
    : db(database)
{
}

QList<Account> ReferenceRepository::accounts() const
{
    // The code is compared as text, never as a number: a sub-account follows
    // its parent ("4", "401", "4011", "411") and "10" precedes "101" and "11".
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT code, COALESCE(parent_code, ''), name, kind, COALESCE(analytics, ''), active "
        "FROM accounts ORDER BY substr(code, 1, 1), length(code) > 1, code"));
    QList<Account> list;
    while (q.next()) {
        Account a;
        a.code = q.value(0).toString();
        a.parent = q.value(1).toString();
        a.name = q.value(2).toString();
        a.kind = q.value(3).toString();
        a.analytics = q.value(4).toString();
        a.active = q.value(5).toLongLong() != 0;
        list.append(a);
    }
    return list;
}

QHash<QString, QString> ReferenceRepository::accountNames() const
{
    // Read with every page of the journal: stepped on the kept statement,
    // without the driver's row of variants.
    SqlRows q(keptStatement(db, QStringLiteral("SELECT code, name FROM accounts")), {});
    QHash<QString, QString> names;
    names.reserve(512);
    while (q.next())
        names.insert(q.text(0), q.text(1));
    return names;
}

QList<Partner> ReferenceRepository::partners() const
{
    QSqlQuery q = db.exec(QString::fromUtf8(kPartnerColumns) + QStringLiteral("WHERE active = 1 ORDER BY id"));
    QList<Partner> list;
    while (q.next())
        list.append(partnerOf(q));
    return list;
}

std::optional<Partner> ReferenceRepository::partner(qint64 id) const
{
    QSqlQuery q = db.exec(QString::fromUtf8(kPartnerColumns) + QStringLiteral("WHERE id = ?"), {id});
    if (!q.next())
        return std::nullopt;
    return partnerOf(q);
}

} // namespace tolmo
