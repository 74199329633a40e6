#include "SalesBench.h"

#include "data/Database.h"
#include "data/Money.h"
#include "services/common/Access.h"
#include "services/common/LegalParams.h"
#include "services/sales/ReceivablesService.h"
#include "views/sales/SalesViews.h"

#include <QDir>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo::bench {

namespace {

constexpr int salesPartners = 20000;
constexpr int documents = 100000;
constexpr int openInvoices = 30000;

// 30 000 posted sales invoices (200 of them to the first customer, the rest
// spread over the others), each with its two entry lines, and 70 000 other
// posted documents spread over 2026.
void fillSalesYear(const Database &db)
{
    Transaction tx(db);
    QSqlQuery partner(db.handle());
    partner.prepare(QStringLiteral("INSERT INTO partners (name, country, vat_number) VALUES (?, 'BG', ?)"));
    for (int i = 1; i <= salesPartners; ++i) {
        partner.addBindValue(QStringLiteral("Клиент %1 ООД").arg(i));
        partner.addBindValue(QStringLiteral("BG%1").arg(100000000 + i));
        if (!partner.exec())
            throw DbError(partner.lastError().text());
    }
    QSqlQuery doc(db.handle());
    doc.prepare(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, partner_id, basis, status, "
                               "vat_base_cents, vat_amount_cents, vat_rate_micros, due_date) "
                               "VALUES (?, ?, ?, ?, ?, ?, 'draft', ?, ?, ?, ?)"));
    QSqlQuery entry(db.handle());
    entry.prepare(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, "
                                 "partner_id) VALUES (?, ?, ?, ?, ?, ?)"));
    int sales = 0;
    for (int i = 0; i < documents; ++i) {
        const QDate date = QDate(2026, 1, 1).addDays(i * 365 / documents);
        const bool sale = i % 10 < 3 && sales < openInvoices;
        const qint64 base = 10000 + (i % 977) * 100;
        const int customer = sale ? (sales < 200 ? 1 : 2 + sales % (salesPartners - 1)) : 1 + i % salesPartners;
        doc.addBindValue(sale ? QStringLiteral("ФА") : QStringLiteral("МО"));
        doc.addBindValue(sale ? QStringLiteral("sell") : QStringLiteral("order"));
        doc.addBindValue(QStringLiteral("%1").arg(i + 1, 10, 10, QLatin1Char('0')));
        doc.addBindValue(isoDate(date));
        doc.addBindValue(customer);
        doc.addBindValue(sale ? QStringLiteral("Продажба") : QStringLiteral("Операция"));
        doc.addBindValue(sale ? QVariant(base) : QVariant());
        doc.addBindValue(sale ? QVariant(base / 5) : QVariant());
        doc.addBindValue(sale ? QVariant(qint64(20000000)) : QVariant());
        doc.addBindValue(sale ? QVariant(isoDate(date.addDays(14))) : QVariant());
        if (!doc.exec())
            throw DbError(doc.lastError().text());
        const qint64 id = doc.lastInsertId().toLongLong();
        const QStringList lines = sale ? QStringList{QStringLiteral("411/702"), QStringLiteral("411/4532")}
                                       : QStringList{QStringLiteral("602/401")};
        for (int l = 0; l < lines.size(); ++l) {
            const QStringList accounts = lines[l].split(QLatin1Char('/'));
            entry.addBindValue(id);
            entry.addBindValue(l + 1);
            entry.addBindValue(accounts[0]);
            entry.addBindValue(accounts[1]);
            entry.addBindValue(l == 0 ? base : base / 5);
            entry.addBindValue(customer);
            if (!entry.exec())
                throw DbError(entry.lastError().text());
        }
        if (sale)
            ++sales;
    }
    // Entry lines go in while the documents are drafts; then all are posted.
    db.exec(QStringLiteral("UPDATE documents SET status = 'posted', posted_by = 'Система', "
                           "posted_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE status = 'draft'"));
    tx.commit();
}

} // namespace

std::vector<Figure> salesFigures(const QString &dir)
{
    auto db = Database::open(QDir(dir).filePath(QStringLiteral("sales.bmk")));
    for (const char *code : {"411", "702", "4532", "602", "401"})
        db->exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, kind) VALUES (?, ?, 'active_passive')"),
                 {QString::fromLatin1(code), QString::fromLatin1(code)});
    fillSalesYear(*db);
    legal::detail::store(*db, QStringLiteral("interest.late_rate"), QDate(2025, 1, 1), QStringLiteral("10"),
                         QStringLiteral("бенч"), QStringLiteral(""), access::System);
    legal::detail::store(*db, QStringLiteral("interest.day_basis"), QDate(2025, 1, 1), QStringLiteral("365"),
                         QStringLiteral("бенч"), QStringLiteral(""), access::System);

    std::vector<Figure> figures;
    const QDate today(2026, 12, 31);
    views::Context ctx{*db, access::System, QString(), QDate(2026, 12, 1), today, QString(), QDate(), QDate(), false};
    // The journal beside its floor, in turn: the month's invoices from on,
    // their partners and what each still owes, in one read, with the
    // column totals the journal shows.
    int rows = 0;
    QString shownTotals;
    int leastRows = 0;
    QString leastTotals;
    const Timed journal = bestOfMs(
        5,
        [&] {
            const views::Table t = views::invoiceJournalView(ctx, true);
            rows = int(t.rows.size()) - (t.rows.isEmpty() ? 0 : 1);
            if (!t.rows.isEmpty()) {
                const QList<views::Cell> &cells = t.rows.last().cells;
                shownTotals = cells[4].text + QLatin1Char('/') + cells[5].text + QLatin1Char('/') + cells[6].text;
            }
        },
        [&] {
            QSqlQuery q(db->handle());
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT d.id, d.doc_date, d.number, COALESCE(p.name, d.partner_label, ''), d.basis, "
                                     "d.vat_base_cents, COALESCE(d.vat_amount_cents, 0), ib.amount_cents, ib.paid_cents, "
                                     "ib.reversed FROM documents d LEFT JOIN partners p ON p.id = d.partner_id "
                                     "LEFT JOIN item_balances ib ON ib.document_id = d.id WHERE d.doc_date >= ? "
                                     "AND d.vat_base_cents IS NOT NULL AND d.kind = 'sell' ORDER BY d.doc_date, d.id"));
            q.addBindValue(isoDate(ctx.period));
            q.exec();
            qint64 bases = 0;
            qint64 vats = 0;
            leastRows = 0;
            while (q.next()) {
                ++leastRows;
                bases += q.value(5).toLongLong();
                vats += q.value(6).toLongLong();
            }
            leastTotals = Money{bases}.toString() + QLatin1Char('/') + Money{vats}.toString() + QLatin1Char('/')
                + Money{bases + vats}.toString();
        });
    for (Figure &f : ratioFigures(QStringLiteral("sales invoice journal of a month (%1 rows)").arg(rows),
                                  QStringLiteral("sales invoice journal, least SQL of the same rows"), journal,
                                  QStringLiteral("best of 5, in turn with its floor; %1; goal < 300 ms")
                                      .arg(agreement(rows == leastRows && shownTotals == leastTotals,
                                                     QStringLiteral("rows and totals"))),
                                  3))
        figures.push_back(f);

    // The ageing beside its floor: each customer's open invoices counted
    // and summed from the balances the posting keeps.
    const ReceivablesService receivables(*db, access::System);
    QList<AgeingRow> aged;
    QHash<qint64, std::pair<int, qint64>> leastAged;
    const Timed ageing = bestOfMs(
        5, [&] { aged = receivables.ageing(SettlementSide::Receivable, today); },
        [&] {
            leastAged.clear();
            QSqlQuery q(db->handle());
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT partner_id, COUNT(*), SUM(amount_cents - paid_cents) FROM item_balances "
                                     "WHERE side = 'R' AND reversed = 0 AND paid_cents < amount_cents AND doc_date <= ? "
                                     "GROUP BY partner_id"));
            q.addBindValue(isoDate(today));
            q.exec();
            while (q.next())
                leastAged.insert(q.value(0).toLongLong(), {q.value(1).toInt(), q.value(2).toLongLong()});
            // What the customers' accounts hold, which the items may not
            // exceed: the ageing agrees with the ledger.
            QSqlQuery accounts(db->handle());
            accounts.setForwardOnly(true);
            accounts.exec(QStringLiteral("SELECT partner_id, SUM(balance_cents) FROM partner_balances "
                                         "WHERE account_code >= '41' AND account_code < '42' GROUP BY partner_id"));
            while (accounts.next()) {
                const auto it = leastAged.find(accounts.value(0).toLongLong());
                if (it != leastAged.end())
                    it->second = std::min(it->second, std::max<qint64>(accounts.value(1).toLongLong(), 0));
            }
        });
    bool sameAged = aged.size() == leastAged.size();
    for (const AgeingRow &row : std::as_const(aged))
        sameAged = sameAged && leastAged.value(row.partnerId) == std::pair<int, qint64>{row.count, row.total().cents};
    for (Figure &f : ratioFigures(QStringLiteral("ageing of all customers (%1 rows, %2 items)").arg(aged.size()).arg(openInvoices),
                                  QStringLiteral("ageing of all customers, least SQL of the same sums and balances"), ageing,
                                  QStringLiteral("best of 5, in turn with its floor; %1; the ageing also takes "
                                                 "back what was paid after the day and dates each item's lateness "
                                                 "by working days; goal < 500 ms")
                                      .arg(agreement(sameAged, QStringLiteral("customers, counts and sums"))),
                                  4))
        figures.push_back(f);

    int lines = 0;
    const double interest = medianMs(5, [&] { lines = int(receivables.interest(today, 1, nullptr).size()); });
    figures.push_back({QStringLiteral("late interest of one customer (%1 items)").arg(lines), interest,
                       QStringLiteral("ms"), QStringLiteral("median of 5")});
    return figures;
}

} // namespace tolmo::bench
