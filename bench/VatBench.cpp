#include "VatBench.h"

#include "LedgerFloor.h"
#include "VatFloor.h"

#include "data/Database.h"
#include "services/vat/NapFiles.h"
#include "services/vat/PartialCreditService.h"
#include "services/vat/VatService.h"
#include "services/reports/Reports.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace tolmo::bench {

namespace {

// Documents of `months` months from January 2026, `perMonth` each, half
// sales and half purchases, each with one VAT entry of a common deal.
void fillVatMonths(const Database &db, int months, int perMonth)
{
    Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO partners (name, country, vat_number) VALUES "
                           "('Клиент ООД', 'BG', 'BG123456789'), ('Müller GmbH', 'DE', 'DE123456789'), "
                           "('Доставчик АД', 'BG', 'BG111111110')"));
    QSqlQuery doc(db.handle());
    doc.prepare(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, partner_id, basis, status) "
                               "VALUES (?, ?, ?, ?, ?, 'Стоки', 'posted')"));
    QSqlQuery vat(db.handle());
    vat.prepare(QStringLiteral("INSERT INTO vat_entries (document_id, deal_code, base_cents, vat_cents, rate_micros, "
                               "period) VALUES (?, ?, ?, ?, ?, ?)"));
    static const char *const sales[] = {"20", "20", "09", "ВОД", "ОСВ"};
    static const char *const purchases[] = {"ПДК", "ПДК", "ЧДК", "БДК", "ВОП"};
    int number = 0;
    for (int m = 0; m < months; ++m) {
        const QDate first(2026, 1 + m, 1);
        const QString period = first.toString(QStringLiteral("yyyy-MM"));
        for (int i = 0; i < perMonth; ++i) {
            const bool sale = i % 2 == 0;
            const QString deal = QString::fromUtf8(sale ? sales[i / 2 % 5] : purchases[i / 2 % 5]);
            const qint64 base = 10000 + (i % 977) * 100;
            const qint64 rate = deal == QLatin1String("09") ? 9 : (deal == QStringLiteral("ВОД") || deal == QStringLiteral("ОСВ")) ? 0 : 20;
            doc.addBindValue(sale ? QStringLiteral("ФА") : QStringLiteral("ФП"));
            doc.addBindValue(sale ? QStringLiteral("sell") : (deal == QStringLiteral("ВОП") ? QStringLiteral("vop") : QStringLiteral("buy")));
            doc.addBindValue(QStringLiteral("%1").arg(++number, 10, 10, QLatin1Char('0')));
            doc.addBindValue(first.addDays(i % first.daysInMonth()).toString(Qt::ISODate));
            doc.addBindValue(1 + i % 3);
            if (!doc.exec())
                throw DbError(doc.lastError().text());
            vat.addBindValue(doc.lastInsertId());
            vat.addBindValue(deal);
            vat.addBindValue(base);
            vat.addBindValue(base * rate / 100);
            vat.addBindValue(rate * 1000000);
            vat.addBindValue(period);
            if (!vat.exec())
                throw DbError(vat.lastError().text());
        }
    }
    tx.commit();
}

VatMonthFloor programFigures(const VatService::Month &m)
{
    return {int(m.sales.rows.size()), int(m.purchases.rows.size()),
            m.vatReturn.cells.value(QStringLiteral("01")).cents, m.vatReturn.cells.value(QStringLiteral("20")).cents};
}

// The VAT month with its four files beside its floor, in turn, the best of
// each kept; the floor's figures checked against the program's.
std::vector<Figure> vatMonthFigures(const Database &db, const NapHeader &header, const QString &name,
                                    const QString &extra)
{
    qsizetype bytes = 0;
    VatMonthFloor shown;
    VatMonthFloor least;
    const Timed t = bestOfMs(
        5,
        [&] {
            const VatService::Month m = VatService(db).month(header.year, header.month);
            const NapFiles files = buildNapFiles(header, m.vatReturn, m.sales, m.purchases, m.vies);
            shown = programFigures(m);
            bytes = files.declaration.size() + files.sales.size() + files.purchases.size() + files.vies.size();
        },
        [&] { least = vatMonthFloor(db, header.year, header.month); });
    const QString same = shown == least ? QStringLiteral("same figures") : QStringLiteral("FIGURES DIFFER");
    return ratioFigures(name, name + QStringLiteral(", its least SQL"), t,
                        QStringLiteral("best of 5, in turn with its floor; %1 ledger rows, %2 bytes; cells 01 %3, "
                                       "20 %4; %5; goal under 1000 ms%6")
                            .arg(shown.salesRows + shown.purchaseRows)
                            .arg(bytes)
                            .arg(Money{shown.cell01}.toString(), Money{shown.cell20}.toString(), same, extra),
                        4.5);
}

} // namespace

std::vector<Figure> vatFigures(const QString &dir)
{
    auto db = Database::open(QDir(dir).filePath(QStringLiteral("vat.bmk")));
    // Six months of 20 000 documents; each ВОП protocol is a row of both
    // ledgers, so March holds a little over 20 000 ledger rows.
    fillVatMonths(*db, 6, 20000);
    NapHeader header;
    header.vatNumber = QStringLiteral("BG123456786");
    header.companyName = QStringLiteral("Бенч ООД");
    header.year = 2026;
    header.month = 3;
    std::vector<Figure> figures =
        vatMonthFigures(*db, header, QStringLiteral("VAT month: return, both ledgers and the four NAP files"), QString());
    // The partial-credit basis over the same half year: taxed and exempt
    // sales, and purchases with full, partial and no credit.
    // Against the least SQL of the same two terms: the year's sales ledger
    // bases of the posted documents whose entries of the month all enter
    // the return, summed by their column in one pass through the period
    // index; the half year sold no fixed asset, so nothing is left out.
    const PartialCreditService partial(*db, QString());
    const int entries = db->scalar(QStringLiteral("SELECT COUNT(*) FROM vat_entries")).toInt();
    PartialCreditBasis shown;
    Money leastCreditable;
    Money leastTotal;
    const Timed basis = bestOfMs(
        5, [&] { shown = partial.basis(2026); },
        [&] {
            leastCreditable = leastTotal = Money{};
            QSqlQuery q = floorQuery(
                *db,
                QStringLiteral("SELECT k.sale_base, SUM(v.base_cents) FROM vat_entries v JOIN documents d ON d.id = "
                               "v.document_id JOIN vat_deals k ON k.code = v.deal_code WHERE v.period BETWEEN ? AND ? "
                               "AND d.status = 'posted' AND k.outside_coefficient = 0 AND k.sale_base IN (11, 17, 19, 20, "
                               "21, 22, 23, 24, 25) AND NOT EXISTS (SELECT 1 FROM vat_entries o WHERE o.document_id = "
                               "v.document_id AND o.period = v.period AND o.in_return = 0) GROUP BY k.sale_base"),
                {VatService::periodKey(2026, 1), VatService::periodKey(2026, 12)});
            while (q.next()) {
                const Money amount{q.value(1).toLongLong()};
                leastTotal += amount;
                if (q.value(0).toInt() != 24)
                    leastCreditable += amount;
            }
        });
    for (const Figure &f :
         ratioFigures(QStringLiteral("partial-credit basis of the half year"),
                      QStringLiteral("partial-credit basis, its least SQL"), basis,
                      QStringLiteral("best of 5, in turn with its floor; %1 VAT entries; coefficient %2; %3; goal under 500")
                          .arg(entries)
                          .arg(shown.coefficient.toString())
                          .arg(agreement(shown.creditable == leastCreditable && shown.total == leastTotal
                                             && shown.total.cents > 0,
                                         QStringLiteral("terms"))),
                      1.5))
        figures.push_back(f);
    return figures;
}

std::vector<Figure> busyYearVatFigures(const QString &company, int year)
{
    std::vector<Figure> figures;
    auto db = Database::open(company);
    NapHeader header;
    header.vatNumber = db->scalar(QStringLiteral("SELECT COALESCE(vat_number, '') FROM company WHERE id = 1")).toString();
    header.companyName = db->scalar(QStringLiteral("SELECT COALESCE(name, '') FROM company WHERE id = 1")).toString();
    header.year = year;
    header.month = 3;
    for (const Figure &f :
         vatMonthFigures(*db, header, QStringLiteral("VAT month of March: return, both ledgers and the four NAP files"),
                         header.vatNumber.isEmpty() ? QStringLiteral("; THE YEAR HAS NO VAT NUMBER") : QString()))
        figures.push_back(f);

    // The partner with the most lines on the partner accounts, over the year.
    const qint64 partner = db->scalar(QStringLiteral(
        "SELECT e.partner_id FROM entries e JOIN account_features f ON f.feature = 'partner'"
        " AND f.account_code IN (e.debit_code, e.credit_code) WHERE e.partner_id IS NOT NULL"
        " GROUP BY e.partner_id ORDER BY COUNT(*) DESC, e.partner_id LIMIT 1")).toLongLong();
    const Reports reports(*db, false);
    qsizetype cards = 0, lines = 0;
    const double card = medianMs(5, [&] {
        const QList<LedgerCard> found = reports.partnerCard(partner, ReportRange{QDate(year, 1, 1), QDate(year, 12, 31)});
        cards = found.size();
        lines = 0;
        for (const LedgerCard &c : found)
            lines += c.rows.size();
    });
    figures.push_back({QStringLiteral("partner card of the busiest partner"), card, QStringLiteral("ms"),
                       QStringLiteral("median of 5; partner %1, %2 accounts, %3 lines").arg(partner).arg(cards).arg(lines)});
    return figures;
}

} // namespace tolmo::bench
