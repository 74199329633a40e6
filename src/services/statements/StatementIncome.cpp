// The turnovers of a range as the income statement takes them.
#include "services/statements/StatementEngine.h"

#include "data/Database.h"
#include "services/payroll/HrService.h"
#include "services/ledger/ClosingEntries.h"
#include "services/sales/ImpairedItems.h"
#include "services/taxes/ProfitTaxService.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo::statements {

LineValues incomeValues(const Database &db, const QList<MapRow> &rows, const ReportRange &range, bool secondBook,
                        LedgerMemo &memo)
{
    LineValues out;
    QHash<QString, Money> debit, credit;
    const QString from = isoDate(range.from);
    const QString to = isoDate(range.to);
    // The turnovers of the range from the ledger amounts the other
    // statements of the call share, less the closing entries'. Only the
    // accounts of income and expenses and those the form's map names can
    // give a row.
    QStringList prefixes{QStringLiteral("6"), QStringLiteral("7")};
    for (const MapRow &row : rows)
        prefixes << row.prefix;
    const QHash<QString, Amounts> &amounts = memo.accountAmountsOf(db, range, prefixes);
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
        if (it->debit.cents != 0)
            debit.insert(it.key(), it->debit);
        if (it->credit.cents != 0)
            credit.insert(it.key(), it->credit);
    }
    for (const AccountPair &pair : closingPairs(db, range)) {
        debit[pair.debit] -= pair.amount;
        credit[pair.credit] -= pair.amount;
    }
    if (secondBook) {
        QSqlQuery b = db.exec(QStringLiteral("SELECT debit_code, credit_code, SUM(amount_cents) FROM book_adjustments "
                                             "WHERE kind = 'adjust' AND doc_date BETWEEN ? AND ? "
                                             "GROUP BY debit_code, credit_code"),
                              {from, to});
        while (b.next()) {
            const Money amount{b.value(2).toLongLong()};
            debit[b.value(0).toString()] += amount;
            credit[b.value(1).toString()] += amount;
        }
    }
    // The program's own postings of some kinds go to the lines the map's
    // rows of their kind give for their accounts, whatever those accounts'
    // own rows say: their documents name them. Without such a row they stay
    // where their accounts put them.
    const QList<MapRow> postings = loadPostingRows(db, QStringLiteral("PL"));
    // The statement is by nature: what production costs shows on the lines
    // of its elements, and the products and work in progress it made show as
    // the change of their stock. The cost charged to an order (Дт 308 Кт
    // 604) or taken off the sale of products (Дт 701 Кт 303) therefore
    // comes off neither the expense nor the revenue, materials issued to
    // production are materials consumed, and the change of 303 and 308 from
    // those movements is a line of its own. Their other changes (a
    // write-down, a count surplus) stay where their own accounts put them.
    // A later change of a material's value that reached a product already
    // sold (a supplier's rebate, freight spread after the sale) comes to
    // the sale's cost between 701 and the material's account: it is the
    // materials consumed made cheaper or dearer, never revenue (СС 2 т. 5;
    // ЗСч, приложение 3). The lines are those the map's rows of production
    // give for the stock account.
    // A movement between two stock accounts has no line of its own
    // accounts to stay on: with the accountant's row of its kind taken
    // away it takes the shipped row's line, so the result never loses it.
    const QList<MapRow> shippedPostings = loadPostingRows(db, QStringLiteral("PL"), true);
    const auto productionLine = [&](const QString &measure, const QString &account) {
        const QString line = postingLine(postings, measure, account);
        return line.isEmpty() ? postingLine(shippedPostings, measure, account) : line;
    };
    const auto materialsLine = [&](const QString &account) { return productionLine(productionMaterialsMeasure, account); };
    Money productionChange;
    // The accounts of products and work in progress are those the balance
    // sheet's map puts on their lines: the product's 303 and whichever
    // account an order keeps its work in progress on.
    const ProductionStock made = productionStock(db);
    {
        // Their lines are found through each side's index, a range of codes
        // each, rather than by reading every line of the range; a line with
        // both sides among them is read once, as the debit's.
        const QString posted = QStringLiteral(" CROSS JOIN documents d ON d.id = e.document_id WHERE %1"
                                              " AND d.doc_date BETWEEN ? AND ? AND d.status = 'posted' AND %2")
                                   .arg(QStringLiteral("%1"), closing::isNotClosingDocument(QStringLiteral("d.id")));
        // The prefixes are the map's text: they are bound, never written
        // into the statement.
        const auto anyOf = [&](const QString &column, QVariantList &binds) {
            QStringList globs;
            for (const QString &prefix : made.prefixes) {
                globs << QStringLiteral("%1 GLOB ?").arg(column);
                binds << QString(prefix + QLatin1Char('*'));
            }
            return globs.isEmpty() ? QStringLiteral("0") : QStringLiteral("(%1)").arg(globs.join(QStringLiteral(" OR ")));
        };
        QStringList parts;
        QVariantList binds;
        for (const QString &prefix : made.prefixes) {
            parts << QStringLiteral("SELECT e.debit_code, e.credit_code, e.amount_cents FROM entries e"
                                    " INDEXED BY entries_debit_cover")
                         + posted.arg(QStringLiteral("e.debit_code GLOB ?"));
            binds << QString(prefix + QLatin1Char('*')) << from << to;
        }
        for (const QString &prefix : made.prefixes) {
            QVariantList own{QString(prefix + QLatin1Char('*'))};
            const QString debitProduct = anyOf(QStringLiteral("e.debit_code"), own);
            parts << QStringLiteral("SELECT e.debit_code, e.credit_code, e.amount_cents FROM entries e"
                                    " INDEXED BY entries_credit_cover")
                         + posted.arg(QStringLiteral("e.credit_code GLOB ? AND NOT %1").arg(debitProduct));
            binds << own << from << to;
        }
        for (const QString &side : {QStringLiteral("credit"), QStringLiteral("debit")}) {
            // 701 on the other side; the material's account on this one.
            const QString sales = side == QLatin1String("credit") ? QStringLiteral("e.debit_code")
                                                                   : QStringLiteral("e.credit_code");
            const QString stock = QStringLiteral("e.%1_code").arg(side);
            QVariantList own;
            const QString notMade = anyOf(stock, own);
            parts << QStringLiteral("SELECT e.debit_code, e.credit_code, e.amount_cents FROM entries e INDEXED BY %1")
                         .arg(side == QLatin1String("credit") ? QStringLiteral("entries_debit_cover")
                                                              : QStringLiteral("entries_credit_cover"))
                     + posted.arg(QStringLiteral("%1 GLOB '701*' AND %2 GLOB '30*' AND NOT %3")
                                      .arg(sales, stock, notMade));
            binds << own << from << to;
        }
        QSqlQuery q = db.exec(QStringLiteral("SELECT debit_code, credit_code, SUM(amount_cents) FROM (")
                                  + parts.join(QStringLiteral(" UNION ALL "))
                                  + QStringLiteral(") GROUP BY debit_code, credit_code"),
                              binds);
        const auto product = [&made](const QString &code) { return made.holds(code); };
        while (q.next()) {
            const QString d = q.value(0).toString();
            const QString c = q.value(1).toString();
            const Money amount{q.value(2).toLongLong()};
            if (d.startsWith(QLatin1String("701")) && !product(c)) {
                const QString line = materialsLine(c);
                if (!line.isEmpty()) {
                    debit[d] -= amount;
                    addValue(out, line, amount, c);
                }
                continue;
            }
            if (c.startsWith(QLatin1String("701")) && !product(d)) {
                const QString line = materialsLine(d);
                if (!line.isEmpty()) {
                    credit[c] -= amount;
                    addValue(out, line, -amount, d);
                }
                continue;
            }
            if (product(d) == product(c))
                continue;
            const QString other = product(d) ? c : d;
            if (product(d)) {
                if (other.startsWith(QLatin1Char('6'))) {
                    credit[other] -= amount;
                } else if (other.startsWith(QLatin1Char('7'))) {
                    continue;
                } else if (other.startsWith(QLatin1String("30"))) {
                    const QString line = materialsLine(other);
                    if (!line.isEmpty())
                        addValue(out, line, amount, other);
                }
                productionChange += amount;
            } else {
                if (other.startsWith(QLatin1String("70"))) {
                    debit[other] -= amount;
                } else if (other.startsWith(QLatin1Char('6')) || other.startsWith(QLatin1Char('7'))) {
                    continue;
                } else if (other.startsWith(QLatin1String("30"))) {
                    // Back to the materials from production (a rebate that
                    // made the product cheaper, written as its own entry):
                    // materials consumed the less.
                    const QString line = materialsLine(other);
                    if (!line.isEmpty())
                        addValue(out, line, -amount, other);
                }
                productionChange -= amount;
            }
        }
    }
    if (productionChange.cents != 0 && !made.prefixes.isEmpty()) {
        const QString products = made.prefixes.constFirst();
        const bool up = productionChange.cents > 0;
        const QString line = productionLine(up ? productionIncreaseMeasure : productionDecreaseMeasure, products);
        if (!line.isEmpty())
            addValue(out, line, up ? productionChange : -productionChange, products);
    }
    // The impairments of the register's assets, and the write-downs of stock
    // and of receivables, are expenses of their own lines whatever expense
    // account the user chose for them. A reversed one and its storno both
    // stay on the expense account, where they cancel.
    {
        const QString live = QStringLiteral("d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 "
                                            "FROM documents x WHERE x.storno_of = d.id) AND d.doc_date BETWEEN ? AND ?");
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT '%2', e.debit_code, SUM(e.amount_cents) FROM asset_events ev "
                           "CROSS JOIN fixed_assets a ON a.id = ev.asset_id CROSS JOIN documents d ON d.id = "
                           "ev.document_id CROSS JOIN entries e ON e.document_id = d.id WHERE ev.kind = 'impairment' "
                           "AND e.credit_code = a.account_code AND e.debit_code GLOB '6*' AND %1 GROUP BY 2 "
                           "UNION ALL SELECT '%3', e.debit_code, SUM(e.amount_cents) FROM (SELECT DISTINCT "
                           "document_id FROM stock_adjustments WHERE kind = 'impairment') sa CROSS JOIN documents d "
                           "ON d.id = sa.document_id CROSS JOIN entries e ON e.document_id = d.id "
                           "WHERE e.debit_code GLOB '6*' AND %1 GROUP BY 2")
                .arg(live, assetImpairmentMeasure, currentImpairmentMeasure),
            {from, to, from, to});
        while (q.next()) {
            const Money amount{q.value(2).toLongLong()};
            const QString account = q.value(1).toString();
            const QString line = postingLine(postings, q.value(0).toString(), account);
            if (amount.cents == 0 || line.isEmpty())
                continue;
            debit[account] -= amount;
            addValue(out, line, amount, account);
        }
        // An impairment of a receivable is taken back in the year it is
        // reversed (its storno), or in part when the receivable is written
        // off and the customer had paid more than the part not impaired:
        // each year shows what it charged and what it took back, so the
        // year of the impairment keeps it however it ends later.
        const QString impairedItem = QStringLiteral(
            "(d.id IN (SELECT document_id FROM impairments) OR d.storno_of IN (SELECT document_id FROM impairments) "
            "OR (e.credit_code GLOB '6*' AND EXISTS (SELECT 1 FROM settlements s JOIN impairments i ON i.item_key = "
            "CASE WHEN s.invoice_doc_id IS NULL THEN 'item:' || s.open_item_id ELSE 'doc:' || s.invoice_doc_id END "
            "JOIN entries ie ON ie.document_id = i.document_id WHERE s.payment_doc_id = d.id AND ie.credit_code = "
            "e.debit_code AND ie.debit_code = e.credit_code)))");
        // Only the documents the rule can name are read: the impairments,
        // their stornos and the payments that settled an impaired item.
        const QString named = QStringLiteral("SELECT document_id FROM impairments UNION SELECT x.id FROM impairments i "
                                             "CROSS JOIN documents x ON x.storno_of = i.document_id "
                                             "UNION SELECT payment_id FROM (%1)")
                                  .arg(impairedSettlementsSql());
        QSqlQuery receivables = db.exec(
            QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents) FROM (%2) n CROSS JOIN documents d "
                           "ON d.id = n.document_id CROSS JOIN entries e ON e.document_id = d.id WHERE d.status = "
                           "'posted' AND d.doc_date BETWEEN ? AND ? AND (e.debit_code GLOB '6*' OR e.credit_code "
                           "GLOB '6*') AND %1 GROUP BY 1, 2")
                .arg(impairedItem, named),
            {from, to});
        while (receivables.next()) {
            const Money amount{receivables.value(2).toLongLong()};
            const QString debitAccount = receivables.value(0).toString();
            const QString creditAccount = receivables.value(1).toString();
            const bool charged = debitAccount.startsWith(QLatin1Char('6'));
            const QString line =
                postingLine(postings, currentImpairmentMeasure, charged ? debitAccount : creditAccount);
            if (amount.cents == 0 || line.isEmpty())
                continue;
            if (charged) {
                debit[debitAccount] -= amount;
                addValue(out, line, amount, debitAccount);
            } else {
                credit[creditAccount] -= amount;
                addValue(out, line, -amount, creditAccount);
            }
        }
        // A fixed asset sold: the carrying amount it left with is part of the
        // other expenses, the invoice that sold it part of the other income.
        QSqlQuery sold = db.exec(
            QStringLiteral("SELECT '%2', e.debit_code, SUM(e.amount_cents) FROM asset_events ev "
                           "CROSS JOIN fixed_assets a ON a.id = ev.asset_id CROSS JOIN documents d ON d.id = "
                           "ev.document_id CROSS JOIN entries e ON e.document_id = d.id WHERE ev.kind = 'disposal' "
                           "AND a.disposal_kind = 'sale' AND e.credit_code = a.account_code AND e.debit_code GLOB '6*' "
                           "AND %1 GROUP BY 2 "
                           "UNION ALL SELECT '%3', e.credit_code, SUM(e.amount_cents) FROM (SELECT DISTINCT "
                           "f.disposal_sale_document_id AS id FROM fixed_assets f WHERE f.disposal_kind = 'sale') s "
                           "CROSS JOIN documents d ON d.id = s.id CROSS JOIN entries e ON e.document_id = d.id "
                           "WHERE e.credit_code GLOB '7*' AND %1 GROUP BY 2")
                .arg(live, assetSoldCarryingMeasure, assetSoldIncomeMeasure),
            {from, to, from, to});
        while (sold.next()) {
            const Money amount{sold.value(2).toLongLong()};
            const QString account = sold.value(1).toString();
            const QString line = postingLine(postings, sold.value(0).toString(), account);
            if (amount.cents != 0 && !line.isEmpty())
                addValue(out, line, amount, account);
        }
    }
    // The compensated absences of the year are the pay the provision for
    // unused leave charged, less what it took back: a part of the wages'
    // line wherever its account puts them.
    {
        QSqlQuery leave = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents) FROM %1 WHERE "
                                                 "d.status = 'posted' AND d.doc_date BETWEEN ? AND ? GROUP BY 1, 2")
                                      .arg(HrService::leaveProvisionLines(HrService::LeaveProvisionPart::Pay)),
                                  {from, to});
        while (leave.next()) {
            const Money amount{leave.value(2).toLongLong()};
            const bool charged = leave.value(0).toString().startsWith(QLatin1Char('6'));
            const QString account = leave.value(charged ? 0 : 1).toString();
            const QString line = postingLine(postings, leaveProvisionMeasure, account);
            if (!line.isEmpty() && account.startsWith(QLatin1Char('6')))
                addValue(out, line, charged ? amount : -amount, account);
        }
    }
    // Accounts whose credits and debits go to rows of their own (sales of
    // goods): their debits against stock or non-current assets are the
    // carrying amount of what was sold, and their credits against them (the
    // goods a customer returned, taken back into stock, a sale reversed) the
    // carrying amount taken back: a lower carrying amount sold, not revenue
    // (ЗСч, приложение 3; СС 2, т. 5; СС 18).
    QStringList splitAccounts;
    {
        QSet<QString> turned;
        for (auto it = debit.cbegin(); it != debit.cend(); ++it)
            turned.insert(it.key());
        for (auto it = credit.cbegin(); it != credit.cend(); ++it)
            turned.insert(it.key());
        for (const QString &code : std::as_const(turned)) {
            bool debitRow = false, creditRow = false;
            for (const MapRow &row : matchRows(rows, code)) {
                debitRow = debitRow || row.measure == QLatin1String("debit_turnover");
                creditRow = creditRow || row.measure == QLatin1String("credit_turnover");
            }
            if (debitRow && creditRow)
                splitAccounts << code;
        }
        std::sort(splitAccounts.begin(), splitAccounts.end());
    }
    QHash<QString, Money> debitFromAssets;
    QHash<QString, Money> creditFromAssets;
    if (!splitAccounts.isEmpty()) {
        // By account and the asset account on the other side: a credit is
        // goods taken back only against an account the same account's
        // carrying amounts went to in the period (Дт 304 / Кт 702 after
        // Дт 702 / Кт 304). Goods given for a machine or for materials
        // (Дт 204 / Кт 702) are revenue like any sale.
        QHash<QString, QHash<QString, Money>> debitsTo;
        QHash<QString, QHash<QString, Money>> creditsFrom;
        QVariantList values{from, to};
        QStringList marks;
        for (const QString &code : std::as_const(splitAccounts)) {
            values << code;
            marks << QStringLiteral("?");
        }
        values << from << to;
        for (const QString &code : std::as_const(splitAccounts))
            values << code;
        const QString side = QStringLiteral("SELECT %3, e.%1, e.%2, SUM(e.amount_cents) FROM entries e"
                                            " JOIN documents d ON d.id = e.document_id"
                                            " WHERE d.doc_date BETWEEN ? AND ? AND d.status = 'posted'"
                                            " AND %4 AND e.%1 IN (%5)"
                                            " AND (e.%2 GLOB '2*' OR e.%2 GLOB '3*')"
                                            " GROUP BY e.%1, e.%2");
        const QString notClosing = closing::isNotClosingDocument(QStringLiteral("d.id"));
        const QString in = marks.join(QLatin1Char(','));
        QSqlQuery q = db.exec(side.arg(QStringLiteral("debit_code"), QStringLiteral("credit_code"), QStringLiteral("1"),
                                       notClosing, in)
                                  + QStringLiteral(" UNION ALL ")
                                  + side.arg(QStringLiteral("credit_code"), QStringLiteral("debit_code"),
                                             QStringLiteral("0"), notClosing, in),
                              values);
        while (q.next())
            (q.value(0).toInt() == 1 ? debitsTo : creditsFrom)[q.value(1).toString()][q.value(2).toString()] +=
                Money{q.value(3).toLongLong()};
        if (secondBook) {
            QSqlQuery b = db.exec(QStringLiteral("SELECT debit_code, credit_code, SUM(amount_cents) FROM book_adjustments "
                                                 "WHERE kind = 'adjust' AND doc_date BETWEEN ? AND ? "
                                                 "AND (credit_code GLOB '[23]*' OR debit_code GLOB '[23]*') GROUP BY 1, 2"),
                                  {from, to});
            while (b.next()) {
                const QString debitCode = b.value(0).toString();
                const QString creditCode = b.value(1).toString();
                const Money amount{b.value(2).toLongLong()};
                if (creditCode.startsWith(QLatin1Char('2')) || creditCode.startsWith(QLatin1Char('3')))
                    debitsTo[debitCode][creditCode] += amount;
                if (debitCode.startsWith(QLatin1Char('2')) || debitCode.startsWith(QLatin1Char('3')))
                    creditsFrom[creditCode][debitCode] += amount;
            }
        }
        for (auto it = debitsTo.cbegin(); it != debitsTo.cend(); ++it)
            for (auto a = it->cbegin(); a != it->cend(); ++a)
                debitFromAssets[it.key()] += *a;
        // The accounts each account's carrying amounts ever went to, up to
        // the period's end: a return this year of goods sold the year
        // before is goods taken back too.
        QHash<QString, QSet<QString>> soldFrom;
        for (auto it = debitsTo.cbegin(); it != debitsTo.cend(); ++it)
            for (auto a = it->cbegin(); a != it->cend(); ++a)
                soldFrom[it.key()].insert(a.key());
        QVariantList before{to};
        for (const QString &code : std::as_const(splitAccounts))
            before << code;
        QSqlQuery earlier = db.exec(QStringLiteral("SELECT DISTINCT e.debit_code, e.credit_code FROM entries e"
                                                   " JOIN documents d ON d.id = e.document_id"
                                                   " WHERE d.doc_date <= ? AND d.status = 'posted' AND e.debit_code IN (%1)"
                                                   " AND (e.credit_code GLOB '2*' OR e.credit_code GLOB '3*')")
                                        .arg(in),
                                    before);
        while (earlier.next())
            soldFrom[earlier.value(0).toString()].insert(earlier.value(1).toString());
        for (auto it = creditsFrom.cbegin(); it != creditsFrom.cend(); ++it) {
            const QSet<QString> accounts = soldFrom.value(it.key());
            for (auto a = it->cbegin(); a != it->cend(); ++a)
                if (accounts.contains(a.key()))
                    creditFromAssets[it.key()] += *a;
        }
    }
    // The tax's own orders are the profit tax on the row the map gives
    // them, whatever expense account they were booked to; the deferred
    // tax's own orders are part of the tax expense (СС 12; МСС 12.58) and
    // go by the same row.
    for (const QMap<QString, ProfitTaxService::AccruedTax> &accruedTax :
         {ProfitTaxService::accruedTaxByAccount(db, range.from, range.to),
          ProfitTaxService::deferredTaxByAccount(db, range.from, range.to)}) {
        for (auto it = accruedTax.cbegin(); it != accruedTax.cend(); ++it) {
            const QString &account = it.key();
            const QString line = postingLine(postings, profitTaxMeasure, account);
            if (line.isEmpty())
                continue;
            addValue(out, line, it->charged - it->reduced, account);
            if (account.startsWith(QLatin1Char('6')) || account.startsWith(QLatin1Char('7'))) {
                debit[account] -= it->charged;
                credit[account] -= it->reduced;
            }
        }
    }
    // The tax on expenses is no tax on the profit (ЗКПО, чл. 204 and 218):
    // its own orders stay where their accounts put them, except on the
    // profit tax's line, where they take the line of their kind's row,
    // the shipped one where the accountant's is gone or names that line.
    const QMap<QString, ProfitTaxService::AccruedTax> expenseTax =
        ProfitTaxService::accruedExpenseTaxByAccount(db, range.from, range.to);
    for (auto it = expenseTax.cbegin(); it != expenseTax.cend(); ++it) {
        const QString &account = it.key();
        if (!account.startsWith(QLatin1Char('6')))
            continue;
        const QList<MapRow> own = matchRows(rows, account);
        if (std::none_of(own.cbegin(), own.cend(), [](const MapRow &row) { return row.lineCode == profitTaxLine; }))
            continue;
        QString line = postingLine(postings, expenseTaxMeasure, account);
        if (line.isEmpty() || line == profitTaxLine)
            line = postingLine(shippedPostings, expenseTaxMeasure, account);
        if (line.isEmpty() || line == profitTaxLine)
            continue;
        addValue(out, line, it->charged - it->reduced, account);
        debit[account] -= it->charged;
        credit[account] -= it->reduced;
    }
    const QSet<QString> excluded = excludedAccounts(db);
    QSet<QString> seen;
    for (auto it = debit.cbegin(); it != debit.cend(); ++it)
        seen.insert(it.key());
    for (auto it = credit.cbegin(); it != credit.cend(); ++it)
        seen.insert(it.key());
    QStringList codes(seen.cbegin(), seen.cend());
    std::sort(codes.begin(), codes.end());
    for (const QString &code : std::as_const(codes)) {
        const Money d = debit.value(code);
        const Money c = credit.value(code);
        if ((d.cents == 0 && c.cents == 0) || excluded.contains(code))
            continue;
        const QList<MapRow> matched = matchRows(rows, code);
        if (matched.isEmpty()) {
            if (code.startsWith(QLatin1Char('6')) || code.startsWith(QLatin1Char('7')))
                out.unmapped.append(code);
            continue;
        }
        // the other debits of a split account (returns, discounts) lessen
        // its revenue, its credits against stock its carrying amount sold
        const bool split = splitAccounts.contains(code);
        const Money carryingSold = split ? std::min(debitFromAssets.value(code), d) : d;
        const Money carryingBack = split ? std::min(creditFromAssets.value(code), c) : Money{};
        for (const MapRow &row : matched) {
            Money value;
            if (split && row.measure == QLatin1String("debit_turnover"))
                value = carryingSold - carryingBack;
            else if (split && row.measure == QLatin1String("credit_turnover"))
                value = (c - carryingBack) - (d - carryingSold);
            else
                value = measureValue(row.measure, d - c, d, c);
            addValue(out, row.lineCode, value, code);
        }
    }
    return out;
}

} // namespace tolmo::statements
