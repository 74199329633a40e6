#pragma once

// What the controller tests share: a settings store and disk notice that do
// not depend on the machine, cheap password hashing, and a template company
// that each test copies.
#include "data/Database.h"
#include "services/CompanyService.h"
#include "services/UserService.h"

#include <QCoreApplication>
#include <QDate>
#include <QStandardPaths>

namespace tolmo::test {

inline const QString chief = QStringLiteral("Яна Главна");

inline void prepareAppTests()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("BM"));
    QCoreApplication::setApplicationName(QStringLiteral("Brinmark"));
    // The disk notice would otherwise depend on the machine the tests run on.
    qputenv("TOLMO_DISK_ENCRYPTION", "on");
    UserService::setTestPasswordIterations(1000);
}

// A company with its chief accountant and one accountant without passwords.
inline void createTemplateCompany(const QString &path)
{
    auto db = Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Проба ООД");
    const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"),
                                                        QDate::currentDate().year(), chief);
    if (!created.ok())
        qFatal("cannot create the template: %s", qPrintable(created.error));
    db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('boris', 'Борис Оперативен', "
                            "'accountant')"));
}

} // namespace tolmo::test
