#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tolmo {
class Database;

// One document worth a second look.
struct Anomaly {
    QString kind;  // "duplicate", "similar", "amount", "future" or "late"
    QString title; // kindTitle(kind)
    QString text;  // why, with the partner's name
    qint64 documentId = 0; // the later document of a pair
    QString ref;   // "12-15" for a pair (earlier first), "40" for one document
    QString label; // type code and number
    QDate date;
    Money amount;  // the document's total
    bool severe = false; // a supplier number entered twice
};

// Looks through the documents of a range for supplier numbers entered twice,
// equal totals a few days apart, totals far above the partner's usual one,
// future dates and late postings. One statement reads the documents for all
// kinds; pairs and histories are grouped in memory, never read per document.
class AnomalyService {
public:
    AnomalyService(const Database &db, QString user);

    static QString kindTitle(const QString &kind);

    // The findings about documents dated from..to that nobody marked as
    // reviewed, kind by kind. DbError passes through.
    QList<Anomaly> find(const QDate &from, const QDate &to, const QDate &today) const;

    // Needs "ops.enter"; marking a finding twice keeps the first marking.
    IdResult acknowledge(const QString &kind, const QString &ref) const;
    int acknowledged() const;
    // Shows every reviewed finding again; needs "ops.enter" and is audited.
    IdResult forgetAcknowledged() const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
