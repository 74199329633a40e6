// The two VAT ledgers, the return and the VIES declaration of a month, all
// from one reading of the month's posted VAT entries.
#include "services/vat/VatService.h"

#include "data/Database.h"
#include "data/SqlRows.h"
#include "services/vat/VatRegistration.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

struct PeriodEntry {
    QString dealCode;
    Money base;
    Money vat;
    QString docCode;
    bool inReturn = true;
};

// The entries of one document in the period, with the document's head.
struct PeriodDocument {
    qint64 id = 0;
    QString typeCode;
    QString kind;
    QString number;
    QDate date;
    QString basis;
    QString partnerName;
    QString partnerVat;
    QString partnerEik;
    bool reversal = false;
    qint64 stornoOf = 0;
    QList<PeriodEntry> entries;
};

// With `heads` false only what the return's cells need is read: the
// entries by document, with no number, date, partner or order by date. The
// set-off reads the months before the return's own this way.
QList<PeriodDocument> readPeriod(const Database &db, const QString &key, bool heads)
{
    // The ledger number of a cash-accounting protocol is that of its
    // invoice, of a customs import the declaration's number. A busy month
    // has tens of thousands of entries: they are stepped on SQLite itself,
    // their codes shared from row to row.
    SqlRows q(db,
              !heads ? QStringLiteral(
                  "SELECT d.id, d.type_code, d.kind, NULL, NULL, NULL, NULL, NULL, NULL, d.storno_of IS NOT NULL, "
                  "v.deal_code, v.base_cents, v.vat_cents, COALESCE(v.doc_code, ''), v.in_return, COALESCE(d.storno_of, 0) "
                  "FROM vat_entries v JOIN documents d ON d.id = v.document_id "
                  "WHERE v.period = ? AND d.status = 'posted' ORDER BY d.id, v.id")
                     : QStringLiteral(
                         "SELECT d.id, d.type_code, d.kind, "
                         "CASE WHEN COALESCE(v.doc_code, '') IN ('91', '92', '93', '94') THEN COALESCE(r.number, d.number, '') "
                         "WHEN v.doc_code = '07' THEN COALESCE(d.note_reason, d.number, '') ELSE COALESCE(d.number, '') END, "
                         "d.doc_date, d.basis, COALESCE(p.name, d.partner_label, ''), COALESCE(p.vat_number, ''), "
                         "COALESCE(p.eik, ''), d.storno_of IS NOT NULL, v.deal_code, v.base_cents, v.vat_cents, "
                         "COALESCE(v.doc_code, ''), v.in_return, COALESCE(d.storno_of, 0) "
                         "FROM vat_entries v JOIN documents d ON d.id = v.document_id "
                         "LEFT JOIN partners p ON p.id = d.partner_id LEFT JOIN documents r ON r.id = d.related_doc_id "
                         "WHERE v.period = ? AND d.status = 'posted' ORDER BY d.doc_date, d.id, v.id"),
              {key});
    SharedTexts shared;
    QList<PeriodDocument> documents;
    while (q.next()) {
        const qint64 id = q.integer(0);
        if (documents.isEmpty() || documents.constLast().id != id) {
            PeriodDocument &d = documents.emplaceBack();
            d.id = id;
            d.typeCode = shared(q.bytes(1));
            d.kind = shared(q.bytes(2));
            if (heads) {
                d.number = q.text(3);
                d.date = fromIsoDate(q.text(4));
                d.basis = shared(q.bytes(5));
                d.partnerName = shared(q.bytes(6));
                d.partnerVat = shared(q.bytes(7));
                d.partnerEik = shared(q.bytes(8));
            }
            d.reversal = q.integer(9) != 0;
            d.stornoOf = q.integer(15);
        }
        PeriodEntry &e = documents.last().entries.emplaceBack();
        e.dealCode = shared(q.bytes(10));
        e.base = Money{q.integer(11)};
        e.vat = Money{q.integer(12)};
        e.docCode = shared(q.bytes(13));
        e.inReturn = q.integer(14) != 0;
    }
    return documents;
}

VatLedgerRow rowHead(const PeriodDocument &d)
{
    VatLedgerRow row;
    for (const PeriodEntry &e : d.entries) {
        if (!e.docCode.isEmpty()) {
            row.docCode = e.docCode;
            break;
        }
    }
    if (row.docCode.isEmpty()) {
        if (d.kind == QLatin1String("vop"))
            row.docCode = QStringLiteral("09");
        else if (d.typeCode == QStringLiteral("ДИ") || d.typeCode == QStringLiteral("ДИП"))
            row.docCode = QStringLiteral("02");
        else if (d.reversal || d.typeCode == QStringLiteral("КИ") || d.typeCode == QStringLiteral("КИП"))
            row.docCode = QStringLiteral("03");
        else
            row.docCode = QStringLiteral("01");
    }
    row.documentId = d.id;
    row.number = d.number;
    row.date = d.date;
    row.basis = d.basis;
    row.partnerId = d.partnerVat.isEmpty() ? d.partnerEik : d.partnerVat;
    row.partnerName = d.partnerName;
    for (const PeriodEntry &e : d.entries)
        row.inReturn = row.inReturn && e.inReturn;
    return row;
}

void addTo(QMap<int, Money> &columns, int column, Money amount)
{
    columns[column] += amount;
}

void finish(VatLedger &ledger, VatLedgerRow &&row)
{
    row.seq = int(ledger.rows.size()) + 1;
    if (row.inReturn) {
        for (auto it = row.columns.cbegin(); it != row.columns.cend(); ++it)
            ledger.totals[it.key()] += it.value();
    }
    ledger.rows.append(std::move(row));
}

using DealTable = QHash<QString, VatDeal>;

void addSales(VatLedger &ledger, const PeriodDocument &d, const DealTable &deals)
{
    VatLedgerRow row;
    bool any = false;
    for (const PeriodEntry &e : d.entries) {
        const auto deal = deals.constFind(e.dealCode);
        if (deal == deals.cend() || (deal->saleBase == 0 && deal->saleVat == 0))
            continue;
        any = true;
        if (deal->saleBase != 0)
            addTo(row.columns, deal->saleBase, e.base);
        if (deal->saleVat != 0) {
            addTo(row.columns, deal->saleVat, e.vat);
            addTo(row.columns, 10, e.vat);
        }
        if (deal->inTotal)
            addTo(row.columns, 9, e.base);
    }
    if (!any)
        return;
    VatLedgerRow head = rowHead(d);
    head.columns = std::move(row.columns);
    head.columns[9] += Money{};
    head.columns[10] += Money{};
    finish(ledger, std::move(head));
}

void addPurchases(VatLedger &ledger, const PeriodDocument &d, const DealTable &deals)
{
    QMap<int, Money> columns;
    bool any = false;
    for (const PeriodEntry &e : d.entries) {
        const auto deal = deals.constFind(e.dealCode);
        if (deal == deals.cend() || (deal->purchaseBase == 0 && deal->purchaseVat == 0))
            continue;
        any = true;
        if (deal->purchaseBase != 0)
            addTo(columns, deal->purchaseBase, deal->noCredit ? e.base + e.vat : e.base);
        if (deal->purchaseVat != 0)
            addTo(columns, deal->purchaseVat, e.vat);
    }
    if (!any)
        return;
    VatLedgerRow head = rowHead(d);
    head.columns = std::move(columns);
    finish(ledger, std::move(head));
}

// A customer's row is dropped only when each of its three amounts is zero:
// a supply of goods and a credit note of services that happen to cancel out
// are still two facts the declaration must show.
QList<ViesRow> viesRows(const QList<PeriodDocument> &documents, const DealTable &deals)
{
    QMap<QString, ViesRow> byKey;
    for (const PeriodDocument &d : documents) {
        for (const PeriodEntry &e : d.entries) {
            const auto deal = deals.constFind(e.dealCode);
            if (deal == deals.cend() || deal->vies.isEmpty())
                continue;
            const QString key = d.partnerVat.isEmpty() ? d.partnerEik : d.partnerVat;
            ViesRow &row = byKey[key];
            row.vatNumber = key;
            row.name = d.partnerName;
            if (deal->vies == QLatin1String("goods"))
                row.goods += e.base;
            else if (deal->vies == QLatin1String("triangular"))
                row.triangular += e.base;
            else
                row.services += e.base;
        }
    }
    QList<ViesRow> rows;
    for (const ViesRow &row : std::as_const(byKey)) {
        if (row.goods.cents != 0 || row.triangular.cents != 0 || row.services.cents != 0)
            rows.append(row);
    }
    return rows;
}

Money total(const QMap<int, Money> &totals, int column)
{
    return totals.value(column);
}

// The month as its own documents give it: the ledgers, VIES and the return's
// cells up to 60.
VatService::Month ownMonth(const Database &db, const DealTable &table, int year, int monthNumber, bool heads = true)
{
    VatService::Month result;
    const QString unregistered = VatRegistration(db).monthNote(year, monthNumber);
    result.sales.note = unregistered;
    result.purchases.note = unregistered;
    result.vatReturn.note = unregistered;
    const QList<PeriodDocument> documents =
        unregistered.isEmpty() ? readPeriod(db, VatService::periodKey(year, monthNumber), heads) : QList<PeriodDocument>();
    // A purchase booked wrong and reversed within the month was never the
    // supplier's to report: both leave the purchase ledger, and the right
    // invoice stands alone under the supplier's number. A reversal of a
    // month already filed stays as its correction.
    QSet<qint64> reversedWithin;
    {
        QSet<qint64> inMonth;
        for (const PeriodDocument &d : documents)
            inMonth.insert(d.id);
        for (const PeriodDocument &d : documents) {
            if (d.stornoOf > 0 && inMonth.contains(d.stornoOf) && d.kind != QLatin1String("sell")) {
                reversedWithin.insert(d.id);
                reversedWithin.insert(d.stornoOf);
            }
        }
    }
    for (const PeriodDocument &d : documents) {
        addSales(result.sales, d, table);
        if (!reversedWithin.contains(d.id))
            addPurchases(result.purchases, d, table);
    }
    if (heads)
        result.vies = viesRows(documents, table);

    VatReturn &r = result.vatReturn;
    r.year = year;
    r.month = monthNumber;
    r.salesRows = int(result.sales.rows.size());
    r.purchaseRows = int(result.purchases.rows.size());
    const auto S = [&](int n) { return total(result.sales.totals, n); };
    const auto P = [&](int n) { return total(result.purchases.totals, n); };
    r.cells[QStringLiteral("01")] = S(9);
    r.cells[QStringLiteral("20")] = S(10);
    r.cells[QStringLiteral("11")] = S(11);
    r.cells[QStringLiteral("21")] = S(12);
    r.cells[QStringLiteral("12")] = S(13) + S(14);
    r.cells[QStringLiteral("22")] = S(15);
    r.cells[QStringLiteral("23")] = S(16);
    r.cells[QStringLiteral("13")] = S(17);
    r.cells[QStringLiteral("24")] = S(18);
    r.cells[QStringLiteral("14")] = S(19);
    r.cells[QStringLiteral("15")] = S(20);
    r.cells[QStringLiteral("16")] = S(21);
    r.cells[QStringLiteral("17")] = S(22);
    r.cells[QStringLiteral("18")] = S(23);
    r.cells[QStringLiteral("19")] = S(24);
    r.cells[QStringLiteral("30")] = P(9);
    r.cells[QStringLiteral("31")] = P(10);
    r.cells[QStringLiteral("41")] = P(11);
    r.cells[QStringLiteral("32")] = P(12);
    r.cells[QStringLiteral("42")] = P(13);
    r.cells[QStringLiteral("43")] = P(14);
    if (P(13).cents != 0) {
        r.coefficient =
            db.scalar(QStringLiteral("SELECT coefficient_micros FROM vat_coefficients WHERE year = ?"), {year})
                .toLongLong();
    }
    const Money credit = P(11) + Money{mulDivRound(P(13).cents, r.coefficient, Decimal::scale)} + P(14);
    const Money charged = S(10);
    r.cells[QStringLiteral("40")] = credit;
    r.cells[QStringLiteral("50")] = charged > credit ? charged - credit : Money{};
    r.cells[QStringLiteral("60")] = credit > charged ? credit - charged : Money{};
    return result;
}

bool settingOn(const Database &db, const char *key)
{
    return db.scalar(QStringLiteral("SELECT COALESCE(MAX(value), '') FROM settings WHERE key = ?"),
                     {QString::fromLatin1(key)})
               .toString()
        == QLatin1String("1");
}

// Cells 70 to 82. Tax for refund under ЗДДС, чл. 92, ал. 1 (cell 80) is set
// off against the tax for payment of the three periods counted from its
// own, the oldest refund first; the tax for payment left over is paid (71),
// and a refund left after its third period is refunded. A company that
// claims its refunds within 30 days (ал. 3 or 4) reports them in 81 or 82,
// and those are not set off.
//
// A refund still open in the month is one of the two months before; the
// part of the older one left for this month depends on the month between,
// which had no tax for payment when the younger one is a refund. So the
// months from the third before on give every open refund exactly.
void setOff(const Database &db, const DealTable &table, VatReturn &r)
{
    const bool paragraph3 = settingOn(db, VatService::refund30Days3);
    const bool paragraph4 = !paragraph3 && settingOn(db, VatService::refund30Days4);
    const QString refundCell = paragraph3 ? QStringLiteral("81") : paragraph4 ? QStringLiteral("82") : QStringLiteral("80");
    struct OpenRefund {
        QDate month;
        Money left;
    };
    QList<OpenRefund> open;
    const QDate current(r.year, r.month, 1);
    for (int back = 3; back >= 0; --back) {
        const QDate period = current.addMonths(-back);
        // Refunds whose three periods ended before this month are no
        // longer set off.
        while (!open.isEmpty() && open.first().month.addMonths(2) < period)
            open.removeFirst();
        const VatReturn own = back == 0 ? r : ownMonth(db, table, period.year(), period.month(), false).vatReturn;
        const Money due = own.note.isEmpty() ? own.cells.value(QStringLiteral("50")) : Money{};
        const Money refund = own.note.isEmpty() ? own.cells.value(QStringLiteral("60")) : Money{};
        Money setOffHere;
        QStringList notes;
        for (OpenRefund &o : open) {
            const Money take = std::min(o.left, due - setOffHere);
            if (take.cents <= 0)
                continue;
            o.left -= take;
            setOffHere += take;
            notes << QStringLiteral("Приспаднат ДДС за възстановяване от %1: %2")
                         .arg(o.month.toString(QStringLiteral("MM.yyyy")), take.toString());
        }
        for (const OpenRefund &o : std::as_const(open)) {
            if (o.month.addMonths(2) == period && o.left.cents > 0)
                notes << QStringLiteral("От ДДС за възстановяване за %1 остават %2 след третия период: "
                                        "възстановяват се по чл. 92, ал. 1 ЗДДС.")
                             .arg(o.month.toString(QStringLiteral("MM.yyyy")), o.left.toString());
        }
        if (refund.cents > 0 && refundCell == QLatin1String("80"))
            open.append(OpenRefund{period, refund});
        if (back == 0) {
            r.cells[QStringLiteral("70")] = setOffHere;
            r.cells[QStringLiteral("71")] = due - setOffHere;
            r.cells[QStringLiteral("80")] = Money{};
            r.cells[QStringLiteral("81")] = Money{};
            r.cells[QStringLiteral("82")] = Money{};
            r.cells[refundCell] = refund;
            r.setOffNotes = notes;
        }
    }
}

} // namespace

VatService::Month VatService::month(int year, int monthNumber) const
{
    DealTable table;
    for (const VatDeal &deal : deals(QString(), false))
        table.insert(deal.code, deal);
    Month result = ownMonth(db, table, year, monthNumber);
    if (result.vatReturn.note.isEmpty())
        setOff(db, table, result.vatReturn);
    return result;
}

VatLedger VatService::salesLedger(int year, int monthNumber) const
{
    return month(year, monthNumber).sales;
}

VatLedger VatService::purchaseLedger(int year, int monthNumber) const
{
    return month(year, monthNumber).purchases;
}

VatReturn VatService::vatReturn(int year, int monthNumber) const
{
    return month(year, monthNumber).vatReturn;
}

QList<ViesRow> VatService::vies(int year, int monthNumber) const
{
    return month(year, monthNumber).vies;
}

} // namespace tolmo
