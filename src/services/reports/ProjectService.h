#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

struct Project {
    qint64 id = 0;
    qint64 valueId = 0; // the project's value in the projects dimension
    QString code;
    QString name;
    QString kind = QStringLiteral("project"); // "project", "contract", "construction", "grant"
    qint64 partnerId = 0;
    QString partnerName;
    QString contractNo;
    QDate contractDate;
    QDate startDate;
    QDate endDate;
    Money contract;
    Money plannedCost;
    std::optional<Decimal> completion; // an entered percent
    bool closed = false;
    QString note;
};

struct BudgetLine {
    qint64 id = 0;
    qint64 projectId = 0;
    QString code;
    QString name;
    Money amount;
    QString accounts;
    Money spent;
};

struct ProjectState {
    Project project;
    Money revenue;
    Money cost;
    std::optional<Decimal> completion;
    Money dueRevenue;
};

struct RevenueAndCost {
    Money revenue;
    Money cost;
};

// What revenue and cost are summed by: a dimension's values, partners or
// items. The program's own keys only: no caller hands SQL text over.
struct RevenueKey {
    enum Kind { DimensionValue, Partner, Item } kind = DimensionValue;
    qint64 dimensionId = 0; // for DimensionValue
    qint64 only = 0;        // when above 0, only this key's lines
};

// Revenue and cost per key over the posted lines dated from `from` to `to`,
// on classes 6 and 7, outside the closing entries; lines without a key
// count under 0.
QHash<qint64, RevenueAndCost> revenueAndCostBy(const Database &db, const RevenueKey &key, const QDate &from,
                                               const QDate &to);

// Projects and contracts with their budgets.
class ProjectService {
public:
    ProjectService(const Database &db, QString user);

    // The projects dimension's id; 0 when there is none yet.
    qint64 dimension() const;
    static QString kindTitle(const QString &kind);
    QList<Project> list(bool activeOnly) const;
    std::optional<Project> load(qint64 id) const;
    IdResult save(const Project &project) const;
    ProjectState state(const Project &project, const QDate &date) const;
    QList<BudgetLine> budget(qint64 projectId, const QDate &date) const;
    IdResult saveBudgetLine(const BudgetLine &line) const;
    // An id that matches no row still succeeds and is audited.
    IdResult removeBudgetLine(qint64 id) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
