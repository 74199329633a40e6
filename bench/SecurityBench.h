#pragma once

#include <QString>

#include <vector>

namespace tolmo::bench {

struct SecurityFigure {
    QString name;
    double value;
    QString unit;
    QString note;
};

// One password check at the production number of rounds, on a company file
// in `folder`, and a verified backup of the company file `company` (the
// synthetic year) into the backups folder beside it.
std::vector<SecurityFigure> securityFigures(const QString &folder, const QString &company);

} // namespace tolmo::bench
