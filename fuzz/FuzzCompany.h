#pragma once

// The company every import fuzz target works on: created once from the chart
// prototype, then given the target's own rows.
#include "data/Database.h"
#include "services/company/CompanyService.h"

#include <QCoreApplication>

namespace fuzz {

inline const tolmo::Database &company(const char *program, const QString &seedScript)
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(program), nullptr};
    // Both live until the process ends: destroying them from exit handlers,
    // after Qt's own globals are gone, would crash.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    static const tolmo::Database *const db = [&seedScript] {
        tolmo::Database *database = tolmo::Database::openInMemory().release();
        tolmo::CompanyInfo info;
        info.name = QStringLiteral("Фъз");
        if (!tolmo::CompanyService(*database).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026,
                                                     QStringLiteral("Главна"))
                 .ok())
            __builtin_trap();
        database->execScript(seedScript);
        return database;
    }();
    return *db;
}

} // namespace fuzz
