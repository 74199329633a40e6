#pragma once

// The least SQL that gives a VAT month's figures, beside which the VAT
// month, the checklist and the year's closing question are timed.

#include "data/Database.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace tolmo::bench {

// What the least SQL gives of a VAT month: the rows of each ledger and the
// return's cells 01 and 20.
struct VatMonthFloor {
    int salesRows = 0;
    int purchaseRows = 0;
    qint64 cell01 = 0;
    qint64 cell20 = 0;

    bool operator==(const VatMonthFloor &) const = default;
};

// The least SQL that gives a VAT month's figures: every VAT entry of the
// month's posted documents stepped once in the ledgers' order, with the
// document's number, date and basis and the partner's name and numbers the
// rows show, beside the deal's ledger columns; and the VAT charged and
// credited of each of the three months before, which the set-off reads,
// summed by SQL. Unlike the program it builds no row and writes no file.
inline VatMonthFloor vatMonthFloor(const Database &db, int year, int month)
{
    VatMonthFloor f;
    QSqlQuery q(db.handle());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT d.id, COALESCE(d.number, ''), d.doc_date, d.basis, COALESCE(p.name, d.partner_label, ''), "
        "COALESCE(p.vat_number, ''), COALESCE(p.eik, ''), COALESCE(k.sale_base, 0) <> 0 OR COALESCE(k.sale_vat, 0) <> 0, "
        "COALESCE(k.purchase_base, 0) <> 0 OR COALESCE(k.purchase_vat, 0) <> 0, COALESCE(k.sale_vat, 0) <> 0, k.in_total, "
        "v.base_cents, v.vat_cents FROM vat_entries v JOIN documents d ON d.id = v.document_id "
        "JOIN vat_deals k ON k.code = v.deal_code LEFT JOIN partners p ON p.id = d.partner_id "
        "WHERE v.period = ? AND d.status = 'posted' ORDER BY d.doc_date, d.id, v.id"));
    q.addBindValue(QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0')));
    if (!q.exec())
        throw DbError(q.lastError().text());
    qint64 document = 0;
    bool sale = false;
    bool purchase = false;
    qsizetype shown = 0;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        if (id != document) {
            f.salesRows += sale ? 1 : 0;
            f.purchaseRows += purchase ? 1 : 0;
            document = id;
            sale = purchase = false;
            for (int column = 1; column <= 6; ++column)
                shown += q.value(column).toString().size();
        }
        sale = sale || q.value(7).toBool();
        purchase = purchase || q.value(8).toBool();
        if (q.value(9).toBool())
            f.cell20 += q.value(12).toLongLong();
        if (q.value(10).toBool())
            f.cell01 += q.value(11).toLongLong();
    }
    f.salesRows += sale ? 1 : 0;
    f.purchaseRows += purchase ? 1 : 0;
    Q_UNUSED(shown);
    const QDate first(year, month, 1);
    QStringList before;
    for (int back = 1; back <= 3; ++back)
        before << first.addMonths(-back).toString(QStringLiteral("yyyy-MM"));
    QSqlQuery earlier = db.exec(
        QStringLiteral("SELECT v.period, SUM(CASE WHEN COALESCE(k.sale_vat, 0) <> 0 THEN v.vat_cents ELSE 0 END), "
                       "SUM(CASE WHEN k.purchase_vat IN (11, 14) THEN v.vat_cents ELSE 0 END) FROM vat_entries v "
                       "JOIN documents d ON d.id = v.document_id JOIN vat_deals k ON k.code = v.deal_code "
                       "WHERE v.period IN (?, ?, ?) AND d.status = 'posted' GROUP BY v.period"),
        {before.at(0), before.at(1), before.at(2)});
    while (earlier.next()) {
    }
    return f;
}

} // namespace tolmo::bench
