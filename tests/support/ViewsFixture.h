#pragma once

#include "LedgerFixture.h"
#include "TestUsers.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/company/CompanyService.h"
#include "views/Table.h"

#include <QDate>
#include <QString>
#include <QTest>

#include <memory>

namespace tolmo::test {

// The users of the company every views test works in besides its chief
// accountant (`chief`, who created it): an accountant and an auditor
// (built-in roles), and a user of a custom role that holds no right at all.
inline const QString accountant = QStringLiteral("Оператор");
inline const QString auditor = QStringLiteral("Одитор");
inline const QString nobody = QStringLiteral("Без права");

// A company of 2026 with the chart prototype, its twelve open months and the
// four users above.
inline std::unique_ptr<Database> openCompany()
{
    auto db = Database::openInMemory();
    CompanyInfo info;
    info.name = QStringLiteral("Тест ООД");
    info.eik = QStringLiteral("123456786");
    info.vatNumber = QStringLiteral("BG123456786");
    info.address = QStringLiteral("София, ул. Тест 1");
    info.representative = QStringLiteral("Мария Иванова");
    const IdResult created =
        CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, chief);
    if (!created.ok())
        qFatal("cannot create the test company: %s", qPrintable(created.error));
    db->execScript(QStringLiteral(
        "INSERT INTO roles (code, name) VALUES ('empty', 'Без права');\n"
        "INSERT INTO users (id, login, full_name, role) VALUES (10, 'op', 'Оператор', 'accountant'),\n"
        " (11, 'aud', 'Одитор', 'auditor'), (12, 'none', 'Без права', 'empty');\n"));
    return db;
}

inline views::Context contextFor(const Database &db, const QString &user, const QDate &period)
{
    return views::Context{db, user, QString(), period, QDate(2026, 3, 20), QString(), QDate(), QDate(), false};
}

// The chips of a table as "text", a warning one as "!text", joined by " | ".
inline QString chipsOf(const views::Table &t)
{
    QStringList out;
    for (const views::Chip &c : t.chips)
        out << (c.warn ? QStringLiteral("!") : QString()) + c.text;
    return out.join(QStringLiteral(" | "));
}

} // namespace tolmo::test
