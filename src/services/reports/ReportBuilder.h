#pragma once

#include "services/common/IdResult.h"
#include "services/reports/ReportRange.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace tolmo {
class Database;

// A report definition over the posted ledger: group fields, sums, filters.
struct ReportSpec {
    qint64 id = 0;
    QString name;
    QStringList groups;
    QStringList measures = {QStringLiteral("debit"), QStringLiteral("credit")};
    QString accounts;
    QString counters;
    qint64 partnerId = 0; // 0: every partner; below 0: a stored one that is none
    QString docType;
    QString text;
};

struct ReportResultRow {
    QStringList cells;
    QList<qint64> values;
    qint64 documentId = 0;
    QString account;
};

struct ReportResult {
    QStringList groupTitles;
    QStringList measureTitles;
    QList<bool> countColumns;
    QList<ReportResultRow> rows;
    QList<qint64> totals;
};

using ReportChoice = std::pair<QString, QString>; // key, title

// The saved reports and their runs. Only the keys of the program's own field
// and sum lists reach the SQL text; every typed value is bound.
class ReportBuilder {
public:
    ReportBuilder(const Database &db, QString user);

    QList<ReportChoice> fields() const;
    static QList<ReportChoice> measures();
    QList<ReportSpec> templates() const;
    std::optional<ReportSpec> load(qint64 id) const;
    // The first reason the definition cannot run; empty when it can.
    QString problem(const ReportSpec &spec) const;
    IdResult save(const ReportSpec &spec) const;
    // Deletes the report and the schedules that send it.
    IdResult remove(qint64 id) const;
    // Empty when the definition does not validate.
    ReportResult run(const ReportSpec &spec, const ReportRange &range) const;

    static QString toJson(const ReportSpec &spec);
    static ReportSpec fromJson(const QString &json);

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
