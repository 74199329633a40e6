// The cash flow statement, by the direct method from the account map and by
// the indirect method from the result and the changes of the balance sheet.
#include "services/statements/StatementForms.h"

#include "data/Database.h"
#include "services/ledger/ClosingEntries.h"
#include "services/statements/StatementEngine.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo {

using namespace statements;

namespace {

struct RangeFlows {
    QHash<QString, Money> receipts;
    QHash<QString, Money> payments;
    Money start;
    Money end;
    QStringList unmapped;
    // What the payments that settled invoices for non-current assets took
    // to the investing lines out of the lines of the payables they went
    // through.
    Money investingThroughPayables;
};

bool isCashAccount(const QString &account, const QStringList &cashPrefixes)
{
    for (const QString &prefix : cashPrefixes) {
        if (!prefix.isEmpty() && account.startsWith(prefix))
            return true;
    }
    return false;
}

// A fixed asset bought on a supplier's invoice is paid through the payable
// like any supply, yet paying for it is investing. A payment line linked to
// such an invoice takes the invoice's share of non-current assets in what it
// credited to that payable (the VAT going with it) to the line of the asset
// account; the rest stays on the payable's line.
void moveAssetPayments(const Database &db, const ReportRange &range, const QStringList &cashPrefixes,
                       const QList<MapRow> &flowRows, RangeFlows &f)
{
    const QString assetSide = QStringLiteral("(a.debit_code GLOB '20*' OR a.debit_code GLOB '21*')");
    QSqlQuery q = db.exec(
        QStringLiteral("WITH linked AS (SELECT s.invoice_doc_id AS id, e.debit_code AS payable, e.credit_code AS cash,"
                       " SUM(s.amount_cents) AS settled FROM documents p"
                       " JOIN settlements s ON s.payment_doc_id = p.id"
                       " JOIN entries e ON e.document_id = p.id AND e.line_no = s.line_no"
                       " WHERE p.status = 'posted' AND p.doc_date BETWEEN ? AND ? AND s.invoice_doc_id IS NOT NULL"
                       " GROUP BY 1, 2, 3)"
                       " SELECT l.payable, l.cash, l.settled,"
                       " (SELECT a.debit_code FROM entries a WHERE a.document_id = l.id AND a.credit_code = l.payable"
                       "  AND %1 GROUP BY a.debit_code ORDER BY SUM(a.amount_cents) DESC, a.debit_code LIMIT 1),"
                       " (SELECT COALESCE(SUM(a.amount_cents), 0) FROM entries a WHERE a.document_id = l.id"
                       "  AND a.credit_code = l.payable AND %1),"
                       " (SELECT COALESCE(SUM(a.amount_cents), 0) FROM entries a WHERE a.document_id = l.id"
                       "  AND a.credit_code = l.payable AND NOT a.debit_code GLOB '453*')"
                       " FROM linked l JOIN documents v ON v.id = l.id AND v.status = 'posted'")
            .arg(assetSide),
        {isoDate(range.from), isoDate(range.to)});
    while (q.next()) {
        const QString payable = q.value(0).toString();
        if (!isCashAccount(q.value(1).toString(), cashPrefixes) || isCashAccount(payable, cashPrefixes))
            continue;
        const Money settled{q.value(2).toLongLong()};
        const qint64 assets = q.value(4).toLongLong();
        if (assets <= 0)
            continue;
        const qint64 total = q.value(5).toLongLong();
        const Money moved = total > assets ? Money{mulDivRound(settled.cents, assets, total)} : settled;
        const QList<MapRow> from = matchRows(flowRows, payable);
        const QList<MapRow> to = matchRows(flowRows, q.value(3).toString());
        if (from.isEmpty() || to.isEmpty() || from.first().lineCode == to.first().lineCode)
            continue;
        f.payments[from.first().lineCode] -= moved;
        f.payments[to.first().lineCode] += moved;
        f.investingThroughPayables += moved;
    }
}

// The tax withheld from a dividend is part of what the distribution paid
// out, though it is paid to the budget through the same account as the tax
// withheld from wages. A payment of that account for exactly the tax of a
// dividend withheld on or before it is taken as that tax (the oldest
// dividend first, each payment once) and moved to the line of the
// dividend's payable.
void moveDividendTax(const Database &db, const ReportRange &range, const QStringList &cashPrefixes,
                     const QList<MapRow> &flowRows, RangeFlows &f)
{
    struct Withheld {
        QString date;
        qint64 cents;
        QString taxAccount;
        QString payable;
    };
    QList<Withheld> withheld;
    QSqlQuery w = db.exec(QStringLiteral("SELECT w.pay_date, w.tax_cents, e.credit_code, e.debit_code FROM withholding w"
                                         " JOIN documents d ON d.id = w.document_id AND d.status = 'posted'"
                                         " JOIN entries e ON e.document_id = d.id AND e.note = ?"
                                         " WHERE w.kind = 'dividend' AND w.tax_cents > 0 AND w.pay_date <= ?"
                                         " AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id"
                                         " AND x.status = 'posted')"
                                         " ORDER BY w.pay_date, w.id"),
                          {QStringLiteral("Удържан данък при източника"), isoDate(range.to)});
    QStringList taxAccounts;
    while (w.next()) {
        withheld.append({w.value(0).toString(), w.value(1).toLongLong(), w.value(2).toString(), w.value(3).toString()});
        if (!taxAccounts.contains(withheld.last().taxAccount))
            taxAccounts.append(withheld.last().taxAccount);
    }
    if (withheld.isEmpty())
        return;
    struct Paid {
        QString date;
        qint64 cents;
        QString account;
        bool taken = false;
    };
    QList<Paid> paid;
    QStringList marks;
    QVariantList values{isoDate(range.to)};
    for (const QString &account : std::as_const(taxAccounts)) {
        marks << QStringLiteral("?");
        values << account;
    }
    QSqlQuery p = db.exec(QStringLiteral("SELECT d.doc_date, e.amount_cents, e.debit_code, e.credit_code FROM entries e"
                                         " JOIN documents d ON d.id = e.document_id"
                                         " WHERE d.status = 'posted' AND d.doc_date <= ? AND e.debit_code IN (%1)"
                                         " ORDER BY d.doc_date, e.id")
                              .arg(marks.join(QLatin1Char(','))),
                          values);
    while (p.next()) {
        if (isCashAccount(p.value(3).toString(), cashPrefixes))
            paid.append({p.value(0).toString(), p.value(1).toLongLong(), p.value(2).toString()});
    }
    const QString from = isoDate(range.from);
    for (const Withheld &tax : std::as_const(withheld)) {
        for (Paid &payment : paid) {
            if (payment.taken || payment.account != tax.taxAccount || payment.cents != tax.cents
                || payment.date < tax.date)
                continue;
            payment.taken = true;
            if (payment.date < from)
                break;
            const QList<MapRow> out = matchRows(flowRows, tax.taxAccount);
            const QList<MapRow> to = matchRows(flowRows, tax.payable);
            if (!out.isEmpty() && !to.isEmpty() && out.first().lineCode != to.first().lineCode) {
                f.payments[out.first().lineCode] -= Money{payment.cents};
                f.payments[to.first().lineCode] += Money{payment.cents};
            }
            break;
        }
    }
}

RangeFlows flowsOfRange(const Database &db, const ReportRange &range, const QStringList &cashPrefixes,
                        const QList<MapRow> &flowRows, LedgerMemo &memo)
{
    RangeFlows f;
    // The cash accounts' lines are few beside the ledger's: they are found
    // through each side's index, a range of codes for each cash prefix, and
    // only they are grouped. A line with cash on both sides is found twice
    // and read once.
    QStringList sides;
    QVariantList values;
    for (const char *side : {"debit", "credit"}) {
        for (const QString &prefix : cashPrefixes) {
            if (prefix.isEmpty())
                continue;
            // Every code that starts with the prefix lies from it to the
            // prefix with its last character raised by one (for the digits
            // and letters of a chart; past them, from the prefix on).
            QString past = prefix;
            const bool plain = past.back().unicode() < 0x7f;
            past.back() = QChar(past.back().unicode() + 1);
            sides << QStringLiteral("SELECT e.id FROM entries e INDEXED BY entries_%1_cover WHERE e.%1_code >= ? AND "
                                    "%3 AND substr(e.%1_code, 1, %2) = ?")
                         .arg(QLatin1String(side))
                         .arg(prefix.size())
                         .arg(plain ? QStringLiteral("e.%1_code < ?").arg(QLatin1String(side)) : QStringLiteral("1"));
            values << prefix;
            if (plain)
                values << past;
            values << prefix;
        }
    }
    values << isoDate(range.from) << isoDate(range.to);
    QSqlQuery q;
    if (!sides.isEmpty())
        q = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents)"
                                   " FROM (%1) c CROSS JOIN entries e ON e.id = c.id"
                                   " CROSS JOIN documents d ON d.id = e.document_id"
                                   " WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ?"
                                   " GROUP BY e.debit_code, e.credit_code")
                        .arg(sides.join(QStringLiteral(" UNION "))),
                    values);
    while (q.isActive() && q.next()) {
        const QString debit = q.value(0).toString();
        const QString credit = q.value(1).toString();
        const Money sum{q.value(2).toLongLong()};
        const bool cashIn = isCashAccount(debit, cashPrefixes);
        const bool cashOut = isCashAccount(credit, cashPrefixes);
        if (cashIn == cashOut)
            continue;
        const QString other = cashIn ? credit : debit;
        const QList<MapRow> matched = matchRows(flowRows, other);
        if (matched.isEmpty())
            continue;
        const MapRow &row = matched.first();
        (cashIn ? f.receipts : f.payments)[row.lineCode] += sum;
        if (row.prefix.isEmpty() && !f.unmapped.contains(other))
            f.unmapped.append(other);
    }
    moveAssetPayments(db, range, cashPrefixes, flowRows, f);
    moveDividendTax(db, range, cashPrefixes, flowRows, f);
    const QHash<QString, Amounts> &amounts = memo.accountAmounts(db, range, false);
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
        if (!isCashAccount(it.key(), cashPrefixes))
            continue;
        f.start += it->opening;
        f.end += it->opening + it->debit - it->credit;
    }
    std::sort(f.unmapped.begin(), f.unmapped.end());
    return f;
}

} // namespace

CashFlow StatementForms::cashFlow(const ReportRange &range) const
{
    const SharedReads call(*this);
    CashFlow cf;
    cf.range = range;
    cf.previousRange = previousOf(range, false);
    const Def def = loadDef(db, QStringLiteral("CF"), ifrs());
    QStringList cashPrefixes;
    QList<MapRow> flowRows;
    for (const MapRow &row : loadMap(db, QStringLiteral("CF"))) {
        if (row.measure == QLatin1String("cash"))
            cashPrefixes.append(row.prefix);
        else
            flowRows.append(row);
    }
    const RangeFlows now = flowsOfRange(db, range, cashPrefixes, flowRows, call.memo());
    const RangeFlows before = flowsOfRange(db, cf.previousRange, cashPrefixes, flowRows, call.memo());
    // Books that start with this year's openings know of the year before
    // only its closing cash, the cash this year starts with.
    const int y = range.from.year();
    const bool previousHasData =
        db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM opening_balances WHERE fiscal_year = ?) OR EXISTS "
                                 "(SELECT 1 FROM ledger_lines WHERE doc_date BETWEEN ? AND ?)"),
                  {y - 1, isoDate(cf.previousRange.from), isoDate(cf.previousRange.to)})
            .toBool();
    const Money previousEnd =
        !previousHasData && cf.previousRange.to == range.from.addDays(-1) ? now.start : before.end;
    const QHash<QString, Money> receipts = finish(def, now.receipts);
    const QHash<QString, Money> payments = finish(def, now.payments);
    const QHash<QString, Money> previousReceipts = finish(def, before.receipts);
    const QHash<QString, Money> previousPayments = finish(def, before.payments);
    for (const FormLine &line : def.lines) {
        CashFlowLine l;
        l.code = line.code;
        l.label = line.label;
        l.kind = line.kind;
        l.level = line.level;
        l.receipts = receipts.value(line.code);
        l.payments = payments.value(line.code);
        l.previousReceipts = previousReceipts.value(line.code);
        l.previousPayments = previousPayments.value(line.code);
        if (line.code == QLatin1String("61570")) {
            l.receipts = now.start;
            l.previousReceipts = before.start;
        } else if (line.code == QLatin1String("61580")) {
            l.receipts = now.end;
            l.previousReceipts = previousEnd;
        }
        cf.lines.append(l);
    }
    cf.unmapped = now.unmapped;
    cf.assetPayments = now.investingThroughPayables;
    cf.previousAssetPayments = before.investingThroughPayables;
    return cf;
}

FormStatement StatementForms::cashFlowIndirect(const ReportRange &range) const
{
    const SharedReads call(*this);
    const CashFlow cf = cashFlow(range);
    const FormStatement pl = incomeStatement(range);
    const Def bsDef = loadDef(db, QStringLiteral("BS"), ifrs());
    const QList<MapRow> bsMap = loadMap(db, QStringLiteral("BS"));

    FormStatement st;
    st.form = QStringLiteral("CFI");
    st.range = range;
    st.previousRange = cf.previousRange;
    st.unmapped = cf.unmapped;
    // Each line and what it is made of, in the order the section explains
    // its cash: "pl:" a line of the income statement, "bs:" the change of a
    // line of the balance sheet over the range, "cf:" the net cash of a line
    // of the direct method, "cash:" its cash on a day, and the figures read
    // of the range's operations without cash by name.
    const struct {
        const char *code;
        const char *label;
        const char *kind;
        int level;
        const char *formula;
    } layout[] = {
        {"IA", "А. Парични потоци от основна дейност", "header", 0, ""},
        {"I01", "Счетоводна печалба (загуба) преди данъци", "line", 1, "pl:14100 - pl:19100"},
        {"I02", "Амортизация и обезценка на дълготрайни активи", "line", 1, "pl:10410"},
        {"I03", "Намаление (увеличение) на материалните запаси", "line", 1, "- bs:03100"},
        {"I04", "Намаление (увеличение) на вземанията и на разходите за бъдещи периоди", "line", 1,
         "- bs:03200 - bs:04000"},
        {"I05", "Увеличение (намаление) на задълженията, провизиите и приходите за бъдещи периоди", "line", 1,
         "bs:07000 + bs:06000 + bs:08000 - bs:07100 - bs:07200"},
        // The tax accrued is no cash; with the change of what is owed for
        // it (in I05) it leaves the tax paid. Its deferred part is the
        // change of the deferred tax asset, and of the liability among the
        // provisions (in I05): neither is cash.
        {"I07", "Разходи за данъци от печалбата", "line", 1, "- pl:14200 - bs:02400"},
        // A distribution to the owners turns equity into a payable (in I05)
        // without cash; what of it was paid leaves through section А.
        {"I08", "Разпределени дивиденти", "line", 1, "- distributed"},
        // An asset bought on credit raises the payables (and the VAT to
        // reclaim) without cash, and its payment is investing: neither
        // belongs to the operating flows the changes of the balances give.
        {"I09", "Дълготрайни активи, придобити или платени чрез разчети", "line", 1, "assets_through_payables"},
        {"I06", "Други корекции и непарични операции", "line", 1, "result_without_cash"},
        // The section's total is the cash it moved, as the direct method
        // gives it.
        {"I0T", "Общо за раздел А", "total", 0, "cf:61530"},
        {"I10", "Б. Парични потоци от инвестиционна дейност", "line", 0, "cf:61540"},
        {"I20", "В. Парични потоци от финансова дейност", "line", 0, "cf:61550"},
        {"I30", "Г. Изменение на паричните средства през периода (А+Б+В)", "total", 0, "cf:61560"},
        {"I40", "Д. Парични средства в началото на периода", "line", 0, "cash:61570"},
        {"I50", "Е. Парични средства в края на периода", "line", 0, "cash:61580"},
    };
    QStringList cashPrefixes;
    for (const MapRow &row : loadMap(db, QStringLiteral("CF"))) {
        if (row.measure == QLatin1String("cash"))
            cashPrefixes.append(row.prefix);
    }
    // What of the payables for non-current assets was settled without cash
    // in the range: a loan that paid the supplier, an offset. The asset and
    // the payable that bought it are one transaction without cash, which
    // leaves the flows; only the asset's VAT stays in the receivables. The
    // invoice is the one the settlement names, else the partner's latest
    // invoice for such assets on that payable; its share of assets (with
    // their VAT) in what it owed is what counts. The invoices for assets
    // are few and read once, with what each owed on each payable; the
    // payments are matched to them here rather than each looked up.
    struct AssetInvoice {
        qint64 id = 0;
        QString date;
        bool bought = false; // a posted purchase, which a payment without a settlement may take
        QStringList partners; // the partners of its lines for assets
        qint64 assets = 0;
        qint64 base = 0;
        qint64 owed = 0;
    };
    // By payable, the latest invoice first.
    QHash<QString, QList<AssetInvoice>> assetInvoices;
    bool assetInvoicesRead = false;
    const auto readAssetInvoices = [&] {
        assetInvoicesRead = true;
        QSqlQuery q = db.exec(QStringLiteral(
            "WITH bought AS (SELECT a.document_id AS id, a.credit_code AS payable, group_concat(DISTINCT "
            "COALESCE(a.partner_id, v.partner_id)) AS partners FROM entries a CROSS JOIN documents v ON v.id = "
            "a.document_id WHERE (a.debit_code GLOB '20*' OR a.debit_code GLOB '21*') AND a.credit_code GLOB '40*' "
            "GROUP BY 1, 2) "
            "SELECT b.id, b.payable, v.doc_date, v.kind = 'buy' AND v.status = 'posted', COALESCE(b.partners, ''), "
            "COALESCE(SUM(CASE WHEN e.debit_code GLOB '20*' OR e.debit_code GLOB '21*' THEN e.amount_cents END), 0), "
            "COALESCE(SUM(CASE WHEN NOT e.debit_code GLOB '453*' THEN e.amount_cents END), 0), "
            "COALESCE(SUM(e.amount_cents), 0) FROM bought b CROSS JOIN documents v ON v.id = b.id "
            "CROSS JOIN entries e ON e.document_id = b.id AND e.credit_code = b.payable "
            "GROUP BY b.id, b.payable ORDER BY v.doc_date DESC, b.id DESC"));
        while (q.next()) {
            AssetInvoice invoice;
            invoice.id = q.value(0).toLongLong();
            invoice.date = q.value(2).toString();
            invoice.bought = q.value(3).toBool();
            invoice.partners = q.value(4).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            invoice.assets = q.value(5).toLongLong();
            invoice.base = q.value(6).toLongLong();
            invoice.owed = q.value(7).toLongLong();
            assetInvoices[q.value(1).toString()].append(invoice);
        }
    };
    const auto settledWithoutCash = [&](const ReportRange &r) {
        Money out;
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT e.amount_cents, e.credit_code, (SELECT s.invoice_doc_id FROM settlements s "
                           "WHERE s.payment_doc_id = d.id AND s.line_no = e.line_no AND s.invoice_doc_id IS NOT NULL "
                           "LIMIT 1), e.debit_code, d.doc_date, COALESCE(e.partner_id, d.partner_id) FROM entries e "
                           "INDEXED BY entries_debit_cover CROSS JOIN documents d ON d.id = e.document_id WHERE "
                           "e.debit_code GLOB '40*' AND d.status = 'posted' AND d.doc_date BETWEEN ? AND ? AND "
                           "NOT e.credit_code GLOB '40*' AND NOT e.credit_code GLOB '453*'"),
            {isoDate(r.from), isoDate(r.to)});
        while (q.next()) {
            if (isCashAccount(q.value(1).toString(), cashPrefixes))
                continue;
            if (!assetInvoicesRead)
                readAssetInvoices();
            const QList<AssetInvoice> invoices = assetInvoices.value(q.value(3).toString());
            const AssetInvoice *invoice = nullptr;
            if (!q.value(2).isNull()) {
                const qint64 named = q.value(2).toLongLong();
                for (const AssetInvoice &candidate : invoices) {
                    if (candidate.id == named) {
                        invoice = &candidate;
                        break;
                    }
                }
            } else if (!q.value(5).isNull()) {
                const QString partner = q.value(5).toString();
                const QString day = q.value(4).toString();
                for (const AssetInvoice &candidate : invoices) {
                    if (candidate.bought && candidate.date <= day && candidate.partners.contains(partner)) {
                        invoice = &candidate;
                        break;
                    }
                }
            }
            if (!invoice || invoice->assets <= 0 || invoice->base <= 0)
                continue;
            const qint64 amount = std::min(q.value(0).toLongLong(), invoice->owed);
            out += Money{mulDivRound(amount, invoice->assets, invoice->base)};
        }
        return out;
    };
    // What moved the result in the range without cash and without touching
    // the balances the other lines change: an expense or income booked
    // against equity, a loan or a non-current asset. The carrying amount of
    // an asset sold, scrapped or lost is the usual one; interest accrued on
    // a loan's own account and work capitalised into an asset are others.
    // Depreciation and the impairments of the register's assets are their
    // own line; the closing of the year is no operation. Beside it, in the
    // same pass over the range's lines, what turned equity into a payable
    // (a distribution) and what non-current assets were bought on credit.
    struct NonCash {
        Money distributed;
        Money assetsOnCredit;
        Money result;
    };
    const auto nonCash = [this](const ReportRange &r) {
        // Every line of the range is looked at, so its accounts are told by
        // plain comparisons of their codes ("between 10 and 15" is the
        // accounts 10 to 14 and their analytics), which cost far less per
        // line than a pattern.
        const auto from = [](const char *column, const char *low, const char *high) {
            return QStringLiteral("(%1 >= '%2' AND %1 < '%3')")
                .arg(QLatin1String(column), QLatin1String(low), QLatin1String(high));
        };
        const auto other = [&](const char *c) {
            return QStringLiteral("(%1 AND NOT %2 AND NOT %3)").arg(from(c, "1", "3"), from(c, "12", "13"), from(c, "24", "25"));
        };
        const auto result = [&](const char *c) { return from(c, "6", "8"); };
        // The side of income or expense first: it rules out most lines.
        const QString resultLine = QStringLiteral("((%1 AND %2) OR (%3 AND %4))")
                                       .arg(result("e.debit_code"), other("e.credit_code"), result("e.credit_code"),
                                            other("e.debit_code"));
        const QString distributed = from("e.debit_code", "10", "15");
        const QString assets = from("e.debit_code", "20", "22");
        const QString onCredit = QStringLiteral("(%1 AND (%2 OR %3))").arg(from("e.credit_code", "4", "5"), distributed, assets);
        const QString signedAmount = QStringLiteral("(CASE WHEN %1 THEN e.amount_cents ELSE -e.amount_cents END)")
                                         .arg(other("e.credit_code"));
        NonCash out;
        QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN %2 AND %3 THEN e.amount_cents ELSE 0 END), 0), "
                                             "COALESCE(SUM(CASE WHEN %2 AND %4 THEN e.amount_cents ELSE 0 END), 0), "
                                             "COALESCE(SUM(CASE WHEN %1 THEN %5 ELSE 0 END), 0) "
                                             "FROM documents d INDEXED BY documents_cover"
                                             " CROSS JOIN entries e INDEXED BY entries_cover ON e.document_id = d.id"
                                             " WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ? AND (%1 OR %2)")
                                  .arg(resultLine, onCredit, distributed, assets, signedAmount),
                              {isoDate(r.from), isoDate(r.to)});
        if (q.next()) {
            out.distributed = Money{q.value(0).toLongLong()};
            out.assetsOnCredit = Money{q.value(1).toLongLong()};
            out.result = Money{q.value(2).toLongLong()};
        }
        // The closings and the impairments of the register's assets are
        // few documents: what their lines put in the sum above comes off it
        // again, read from them alone.
        out.result -= Money{
            db.scalar(QStringLiteral("SELECT COALESCE(SUM(%2), 0) FROM (SELECT d.id FROM documents d WHERE %3 UNION "
                                     "SELECT ev.document_id FROM asset_events ev WHERE ev.kind = 'impairment') x "
                                     "CROSS JOIN documents d ON d.id = x.id CROSS JOIN entries e ON e.document_id = d.id "
                                     "WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ? AND %1 AND (%3 OR EXISTS "
                                     "(SELECT 1 FROM asset_events ev JOIN fixed_assets a ON a.id = ev.asset_id WHERE "
                                     "ev.document_id = d.id AND ev.kind = 'impairment' AND e.credit_code = a.account_code))")
                          .arg(resultLine, signedAmount, closing::isClosingDocument(QStringLiteral("d.id"))),
                      {isoDate(r.from), isoDate(r.to)})
                .toLongLong()};
        return out;
    };
    const bool previousInBooks =
        db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM opening_balances WHERE fiscal_year <= ?) OR EXISTS "
                                 "(SELECT 1 FROM ledger_lines WHERE doc_date <= ?)"),
                  {st.previousRange.to.year(), isoDate(st.previousRange.to)})
            .toBool();
    QHash<QString, Money> columns[2];
    for (int column = 0; column < 2; ++column) {
        const bool prev = column == 1;
        const ReportRange r = prev ? cf.previousRange : range;
        const QHash<QString, Money> end =
            finish(bsDef, balanceValues(db, bsMap, r, false, false, call.memo()).values);
        const QHash<QString, Money> start =
            finish(bsDef, balanceValues(db, bsMap, r, true, false, call.memo()).values);
        const auto delta = [&](const char *code) {
            const QString c = QString::fromLatin1(code);
            return end.value(c) - start.value(c);
        };
        // A year before the books began may show its income statement as
        // entered, but its balances and cash are not known: its column of
        // the indirect method stays empty rather than half filled.
        const auto plLine = [&](const char *code) {
            const QString c = QString::fromLatin1(code);
            return prev ? (previousInBooks ? pl.previous(c) : Money{}) : pl.amount(c);
        };
        const auto net = [&](const char *code) {
            const CashFlowLine *l = cf.line(QString::fromLatin1(code));
            if (!l)
                return Money{0};
            return prev ? l->previousReceipts - l->previousPayments : l->receipts - l->payments;
        };
        const auto cashOn = [&](const char *code) {
            const CashFlowLine *l = cf.line(QString::fromLatin1(code));
            return l ? (prev ? l->previousReceipts : l->receipts) : Money{0};
        };
        QHash<QString, Money> &v = columns[column];
        const NonCash withoutCash = nonCash(r);
        const QHash<QString, Money> named{
            {QStringLiteral("distributed"), withoutCash.distributed},
            {QStringLiteral("assets_through_payables"),
             (prev ? cf.previousAssetPayments : cf.assetPayments) - withoutCash.assetsOnCredit + settledWithoutCash(r)},
            {QStringLiteral("result_without_cash"), withoutCash.result},
        };
        const auto term = [&](const QString &name) {
            const QByteArray code = name.section(QLatin1Char(':'), 1).toLatin1();
            if (name.startsWith(QLatin1String("pl:")))
                return plLine(code.constData());
            if (name.startsWith(QLatin1String("bs:")))
                return delta(code.constData());
            if (name.startsWith(QLatin1String("cf:")))
                return net(code.constData());
            if (name.startsWith(QLatin1String("cash:")))
                return cashOn(code.constData());
            return named.value(name);
        };
        Money explained;
        for (const auto &row : layout) {
            const QStringList parts = QString::fromLatin1(row.formula).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.isEmpty())
                continue;
            Money sum;
            bool minus = false;
            for (const QString &part : parts) {
                if (part == QLatin1String("+") || part == QLatin1String("-")) {
                    minus = part == QLatin1String("-");
                    continue;
                }
                sum += minus ? -term(part) : term(part);
            }
            const QString code = QString::fromLatin1(row.code);
            v[code] = sum;
            if (code.startsWith(QLatin1String("I0")) && code != QLatin1String("I0T"))
                explained += sum;
        }
        // What the lines of section А leave unexplained of its cash is no
        // line of its own: the screen names it, so that the operation
        // behind it is found.
        if (const Money rest = v.value(QStringLiteral("I0T")) - explained; rest.cents != 0 && !prev)
            st.notes.append(QStringLiteral("Раздел А не обяснява %1 (операция без пари)").arg(rest.toString()));
    }
    for (const auto &row : layout) {
        FormLine line;
        line.code = QString::fromLatin1(row.code);
        line.label = QString::fromUtf8(row.label);
        line.kind = QString::fromLatin1(row.kind);
        line.level = row.level;
        line.amount = columns[0].value(line.code);
        line.previous = columns[1].value(line.code);
        st.lines.append(line);
    }
    return st;
}

} // namespace tolmo
