#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"
#include "services/reports/ReportRange.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

struct AllocationTarget {
    qint64 valueId = 0;
    QString code;
    QString name;
    Decimal weight; // 0 for the keys revenue and direct
};

// Shares the expenses on some accounts of one centre (a value of a
// dimension; none: the lines without a value) among other centres.
struct AllocationRule {
    qint64 id = 0;
    QString name;
    qint64 dimensionId = 0;
    qint64 sourceValueId = 0; // 0: the lines without a value in the dimension
    QString sourceName;
    QString accounts = QStringLiteral("6");
    QString keyKind = QStringLiteral("fixed"); // "fixed", "revenue" or "direct"
    QString keyLabel;
    bool active = true;
    QList<AllocationTarget> targets;
};

// Rules that allocate common costs to cost centres and projects. Nothing is
// posted: the allocation is computed on demand.
class AllocationService {
public:
    AllocationService(const Database &db, QString user);

    static QString keyTitle(const QString &keyKind);
    // Account prefixes typed as "602, 603" or "602 603": the digits of each,
    // or nothing when a piece is not all digits or there is none.
    static std::optional<QStringList> accountPrefixes(const QString &text);
    // Every piece made of decimal digits, in order; the first other piece
    // goes to `bad` when it is given and still empty.
    static QStringList prefixList(const QString &text, QString *bad);

    // By name; each with its source's name and its targets by value code.
    QList<AllocationRule> rules(bool activeOnly) const;
    std::optional<AllocationRule> load(qint64 id) const;
    // "ТЪРГ=60; СКЛ=40" for fixed weights, "ТЪРГ; СКЛ" for the other keys.
    QString targetsText(const AllocationRule &rule) const;
    // The targets of `rule` are ignored: they are read from the text.
    IdResult save(const AllocationRule &rule, const QString &targetsText) const;
    // Deletes the rule with its targets; neither needs to exist.
    IdResult remove(qint64 id) const;
    // By dimension value id (0: no value): what each centre receives
    // (positive) or gives away (negative) under the active rules.
    QHash<qint64, qint64> allocated(qint64 dimensionId, const ReportRange &range) const;

    // One rule's shares of a source amount, the last target taking the
    // remainder; empty when the weights add up to nothing.
    static QList<qint64> shares(qint64 source, const QList<qint64> &weights);

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
