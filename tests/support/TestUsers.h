#pragma once

#include <QString>

namespace tolmo::test {

// The chief accountant who creates the companies of the shared fixtures
// (login "yana.glavna"): one name, so that a test that builds on more than
// one fixture signs in as the user who made the company.
inline const QString chief = QStringLiteral("Яна Главна");

} // namespace tolmo::test
