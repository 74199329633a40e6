#include "SalesBench.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/LegalParams.h"
#include "services/sales/ReceivablesService.h"
#include "views/sales/SalesViews.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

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
    int rows = 0;
    const double journal = medianMs(5, [&] { rows = int(views::invoiceJournalView(ctx, true).rows.size()); });
    figures.push_back({QStringLiteral("sales invoice journal of a month (%1 rows)").arg(rows), journal,
                       QStringLiteral("ms"), QStringLiteral("goal < 300 ms, median of 5")});

    const ReceivablesService receivables(*db, access::System);
    int customers = 0;
    const double ageing = medianMs(5, [&] { customers = int(receivables.ageing(SettlementSide::Receivable, today).size()); });
    figures.push_back({QStringLiteral("ageing of all customers (%1 rows, %2 items)").arg(customers).arg(openInvoices),
                       ageing, QStringLiteral("ms"), QStringLiteral("goal < 500 ms, median of 5")});

    int lines = 0;
    const double interest = medianMs(5, [&] { lines = int(receivables.interest(today, 1, nullptr).size()); });
    figures.push_back({QStringLiteral("late interest of one customer (%1 items)").arg(lines), interest,
                       QStringLiteral("ms"), QStringLiteral("median of 5")});
    return figures;
}

} // namespace tolmo::bench
