#pragma once

#include "data/Money.h"
#include "services/reports/ReportRange.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// One row of segment results.
struct SegmentRow {
    qint64 id = 0; // the dimension value, partner or item; 0 for the lines without one
    QString code;
    QString name;
    Money revenue;
    Money cost;
    Money allocated; // positive where the row receives cost; 0 by partner and by item
};

// Revenue and cost of a range by the values of a dimension (with the
// allocated costs), by partner or by item. Reads only.
class SegmentService {
public:
    explicit SegmentService(const Database &db);

    QList<SegmentRow> byDimension(qint64 dimensionId, const ReportRange &range) const;
    QList<SegmentRow> byPartner(const ReportRange &range) const;
    QList<SegmentRow> byItem(const ReportRange &range) const;

private:
    const Database &db;
};

} // namespace tolmo
