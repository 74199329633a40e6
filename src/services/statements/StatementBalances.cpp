// The balances of a day as the balance sheet takes them: the closing of
// the year, the depreciation shared over the asset rows, the partners' sides.
#include "services/statements/StatementEngine.h"

#include "data/Database.h"
#include "services/ledger/ClosingEntries.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <optional>

namespace tolmo::statements {

// Adds up the entries of the posted closing documents dated in the range, both ends included, into
// one total for each debit and credit pair. INDEXED BY makes SQLite refuse the statement when the
// named index doesn't exist, so dropping or renaming documents_cover_type or entries_cover breaks
// this query. CROSS JOIN keeps documents as the outer table.
QList<AccountPair> closingPairs(const Database &db, const ReportRange &range)
{
    QList<AccountPair> pairs;
    QSqlQuery q = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents)"
                                         " FROM documents d INDEXED BY documents_cover_type"
                                         " CROSS JOIN entries e INDEXED BY entries_cover ON e.document_id = d.id"
                                         " WHERE d.doc_date BETWEEN ? AND ? AND d.status = 'posted'"
                                         " AND %1 GROUP BY e.debit_code, e.credit_code")
                              .arg(closing::isClosingDocument(QStringLiteral("d.id"))),
                          {isoDate(range.from), isoDate(range.to)});
    while (q.next())
        pairs.append({q.value(0).toString(), q.value(1).toString(), Money{q.value(2).toLongLong()}});
    return pairs;
}

// The sums are credit less debit, the reverse of the debit positive balances elsewhere. A closing
// entry of 50 000 cents that debits an income account and credits the result account leaves +50
// 000 on the result account, so a profit is positive.
QHash<QString, Money> closedIntoAccounts(const Database &db, const ReportRange &range, bool secondBook)
{
    QHash<QString, Money> out;
    for (const AccountPair &pair : closingPairs(db, range)) {
        out[pair.debit] -= pair.amount;
        out[pair.credit] += pair.amount;
    }
    // The second book closes its own corrections into the result account:
    // its year's result is the main book's closing and those rows together.
    if (secondBook) {
        QSqlQuery b = db.exec(QStringLiteral("SELECT debit_code, credit_code, SUM(amount_cents) FROM book_adjustments "
                                             "WHERE kind = 'closing' AND doc_date BETWEEN ? AND ? GROUP BY 1, 2"),
                              {isoDate(range.from), isoDate(range.to)});
        while (b.next()) {
            const Money amount{b.value(2).toLongLong()};
            out[b.value(0).toString()] -= amount;
            out[b.value(1).toString()] += amount;
        }
    }
    return out;
}

namespace {

// The second book's corrections of income and expenses from years before
// `yearStart` that its own closing has not taken into the result account,
// debit less credit by account, and those years. They are a result of
// those years, not of this one.
QHash<QString, Money> openEarlierCorrections(const Database &db, const QDate &yearStart, QList<int> *years)
{
    QHash<QString, Money> byAccount;
    // Each correction counts twice, as plus on its debit account and minus on its credit account.
    // Closing rows are summed too and cancel what they closed: a correction debiting an expense
    // account with 300 and a closing row crediting it with 300 net to 0.
    QSqlQuery q = db.exec(QStringLiteral("SELECT code, SUM(amount), group_concat(DISTINCT y) FROM ("
                                         "SELECT debit_code AS code, amount_cents AS amount, substr(doc_date, 1, 4) AS y "
                                         "FROM book_adjustments WHERE doc_date < ? UNION ALL "
                                         "SELECT credit_code, -amount_cents, substr(doc_date, 1, 4) "
                                         "FROM book_adjustments WHERE doc_date < ?) "
                                         "WHERE code GLOB '[67]*' GROUP BY code"),
                          {isoDate(yearStart), isoDate(yearStart)});
    while (q.next()) {
        const Money net{q.value(1).toLongLong()};
        // An account that nets to zero adds neither an amount nor its years.
        if (net.cents == 0)
            continue;
        byAccount.insert(q.value(0).toString(), net);
        for (const QString &y : q.value(2).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int year = y.toInt();
            // A year recorded in book_years isn't listed, but its amount stays in the result. The
            // list can therefore be empty while the hash is not.
            if (years && !years->contains(year)
                && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM book_years WHERE year = ?)"), {year}).toBool())
                years->append(year);
        }
    }
    if (years)
        std::sort(years->begin(), years->end());
    return byAccount;
}

} // namespace

// The result is keyed by asset account, as spread() matches those keys against the form's rows. An
// account the register doesn't know gives an empty hash.
QHash<QString, Money> depreciationByAsset(const Database &db, const QString &account, const QDate &date,
                                          LedgerMemo &memo)
{
    return memo.depreciation(db, date).value(account);
}

// Divides total over the lines of the assets in proportion to byAsset. The shares add up to total
// exactly, because the last line takes what the rounded ones leave.
QHash<QString, Money> spread(Money total, const QHash<QString, Money> &byAsset, const QList<MapRow> &rows,
                             const QString &fallbackLine, const QString &account, QString *note)
{
    QHash<QString, Money> result;
    QHash<QString, Money> weights;
    Money sum;
    bool negative = false;
    const MapFilter onlyBalance = [](const MapRow &r) { return r.measure == QLatin1String("balance"); };
    for (auto it = byAsset.cbegin(); it != byAsset.cend(); ++it) {
        // Only the first matching balance row counts. Assets on the same line pool their weights,
        // and an asset without such a row weighs on the fallback line.
        const QList<MapRow> target = matchRows(rows, it.key(), onlyBalance);
        const QString code = target.isEmpty() ? fallbackLine : target.first().lineCode;
        weights[code] += it.value();
        sum += it.value();
    }
    // The sign is tested on the pooled weight of a line, so a negative asset offset by others on
    // its line doesn't matter.
    for (const Money &w : std::as_const(weights))
        negative = negative || w.cents < 0;
    if (total.cents == 0)
        return result;
    // Without register data the whole total goes to the fallback line.
    if (weights.isEmpty()) {
        result.insert(fallbackLine, total);
        return result;
    }
    QStringList codes = weights.keys();
    // The order of a QHash isn't fixed between runs. Sorting makes the same line take the rounding
    // remainder each time.
    std::sort(codes.begin(), codes.end());
    if (sum.cents <= 0 || negative) {
        // No proportion can be read from such a register: an even share
        // keeps the total whole and in the asset rows.
        const qint64 n = codes.size();
        Money remaining = total;
        for (qsizetype i = 0; i + 1 < codes.size(); ++i) {
            const Money share{roundedDivide(total.cents, n)};
            result.insert(codes.at(i), share);
            remaining -= share;
        }
        result.insert(codes.last(), remaining);
        if (note)
            *note = QStringLiteral("Амортизацията по сметка %1 е разпределена поравно между редовете на активите: "
                                   "натрупаната амортизация в регистъра не дава пропорция.")
                        .arg(account);
        return result;
    }
    // With a total of -1 000 and weights 300 and 100, the first line gets -750 and the last the
    // remaining -250.
    Money remaining = total;
    for (qsizetype i = 0; i + 1 < codes.size(); ++i) {
        const Money share{mulDivRound(total.cents, weights.value(codes.at(i)).cents, sum.cents)};
        result.insert(codes.at(i), share);
        remaining -= share;
    }
    result.insert(codes.last(), remaining);
    return result;
}

// Adds each account's balance to the form lines of all rows that match it. With openingOnly these
// are the balances before range.from, otherwise those at the end of range.to. Balances are debit
// positive.
LineValues balanceValues(const Database &db, const QList<MapRow> &rows, const ReportRange &range, bool openingOnly,
                         bool secondBook, LedgerMemo &memo)
{
    LineValues out;
    const QStringList &partnerCodes = memo.partnerAccounts(db, secondBook);
    const QSet<QString> partnerSet(partnerCodes.cbegin(), partnerCodes.cend());
    // debit and credit sums of the partners of each partner account
    QHash<QString, std::pair<Money, Money>> partnerSides;
    if (!partnerCodes.isEmpty()) {
        const QHash<QString, Amounts> &byPartner =
            openingOnly ? memo.partnerOpenings(db, range, secondBook) : memo.partnerAmounts(db, range, secondBook);
        for (auto it = byPartner.cbegin(); it != byPartner.cend(); ++it) {
            // The keys are the account code, a bar and the partner.
            const QString account = it.key().section(QLatin1Char('|'), 0, 0);
            if (!partnerSet.contains(account))
                continue;
            const Money balance = openingOnly ? it->opening : it->opening + it->debit - it->credit;
            auto &sides = partnerSides[account];
            // Partners don't offset each other: +500 and -200 in one account give sides of 500 and
            // 200, not a net 300. Both sides are kept as positive amounts.
            if (balance.cents > 0)
                sides.first += balance;
            else
                sides.second += -balance;
        }
    }
    const QHash<QString, Amounts> &amounts =
        openingOnly ? memo.accountOpenings(db, range, secondBook) : memo.accountAmounts(db, range, secondBook);
    const QSet<QString> excluded = excludedAccounts(db);
    QStringList codes = amounts.keys();
    std::sort(codes.begin(), codes.end());
    const MapFilter noCashFlow = [](const MapRow &r) {
        return r.measure != QLatin1String("cash") && r.measure != QLatin1String("flow");
    };
    // Filled when the first year-result row is met, so the closing query runs at most once.
    std::optional<QHash<QString, Money>> closed;
    // In the second book, what earlier years' corrections still hold on the
    // income and expense accounts is an earlier result.
    QList<int> openYears;
    // Openings belong to the day before range.from. For 1 January 2024, "earlier" therefore means
    // before 1 January 2023.
    const QHash<QString, Money> earlierCorrections =
        secondBook ? openEarlierCorrections(db, QDate((openingOnly ? range.from.addDays(-1) : range.to).year(), 1, 1),
                                            &openYears)
                   : QHash<QString, Money>();
    QHash<QString, Money> earlierResults;
    for (const QString &code : std::as_const(codes)) {
        const Amounts a = amounts.value(code);
        const Money balance = openingOnly ? a.opening : a.opening + a.debit - a.credit;
        const bool partner = partnerSet.contains(code);
        // A partner account with a zero net goes on, since +500 and -500 still have to show on
        // both sides.
        if ((balance.cents == 0 && !partner) || excluded.contains(code))
            continue;
        const QList<MapRow> matched = matchRows(rows, code, noCashFlow);
        const std::pair<Money, Money> sides = partnerSides.value(code);
        if (partner && sides.first.cents == 0 && sides.second.cents == 0)
            continue;
        // The balance reaches no line; the code is reported in unmapped instead.
        if (matched.isEmpty()) {
            out.unmapped.append(code);
            continue;
        }
        for (const MapRow &row : matched) {
            if (row.measure == yearResultMeasure) {
                if (!closed)
                    closed = openingOnly ? QHash<QString, Money>{} : closedIntoAccounts(db, range, secondBook);
                // On the first day of a year the account still holds the
                // result of the year just ended, as that year's closing
                // balance sheet shows it.
                const bool yearEnd = openingOnly && range.from.dayOfYear() == 1;
                // A balance of -150 000 with 100 000 closed into it in the range splits into 100
                // 000 for the year and 50 000 earlier. If 170 000 was closed, the earlier part is
                // -20 000 and goes to the loss line. For openings on another day than 1 January
                // closed is empty, so the whole balance counts as earlier.
                const Money year = yearEnd ? -balance : closed->value(code);
                const Money earlier = -balance - year;
                addValue(out, row.lineCode, year, code);
                addValue(out, earlier.cents >= 0 ? earlierProfitLine : earlierLossLine, earlier, code);
            } else if (row.measure == QLatin1String("depreciation")) {
                const QDate day = openingOnly ? range.from.addDays(-1) : range.to;
                QString note;
                // The matched row's own line is the fallback for assets without a row.
                const QHash<QString, Money> shares =
                    spread(balance, depreciationByAsset(db, code, day, memo), rows, row.lineCode, code, &note);
                for (auto it = shares.cbegin(); it != shares.cend(); ++it)
                    addValue(out, it.key(), it.value(), code);
                if (!note.isEmpty() && !out.notes.contains(note))
                    out.notes.append(note);
            } else if (partner && row.measure == QLatin1String("debit_balance")) {
                addValue(out, row.lineCode, sides.first, code);
            } else if (partner && row.measure == QLatin1String("credit_balance")) {
                addValue(out, row.lineCode, sides.second, code);
            } else if (row.measure == QLatin1String("result") && earlierCorrections.contains(code)) {
                // Of an expense balance of 800 with 300 from earlier years, 500 stays in this
                // year's result. The 300 is kept aside as -300, because a debit lowers the result.
                const Money earlier = earlierCorrections.value(code);
                addValue(out, row.lineCode, measureValue(row.measure, balance - earlier, a.debit, a.credit), code);
                earlierResults[code] += -earlier;
            } else {
                addValue(out, row.lineCode, measureValue(row.measure, balance, a.debit, a.credit), code);
            }
        }
    }
    if (!earlierResults.isEmpty()) {
        Money earlier;
        for (const Money &m : std::as_const(earlierResults))
            earlier += m;
        // They join the earlier result where it stands, unless they turn it.
        const Money profit = out.values.value(earlierProfitLine);
        const Money loss = out.values.value(earlierLossLine);
        // A profit of 1 000 with -300 stays on the profit line as 700. A profit of 200 would turn
        // negative, so with no loss present the -300 goes to the loss line and the 200 stays where
        // it is.
        const QString line = profit.cents != 0 && (profit + earlier).cents >= 0 ? earlierProfitLine
                             : loss.cents != 0 && (loss + earlier).cents <= 0   ? earlierLossLine
                             : earlier.cents >= 0                                ? earlierProfitLine
                                                                                 : earlierLossLine;
        QStringList accounts = earlierResults.keys();
        std::sort(accounts.begin(), accounts.end());
        // All accounts go to the one line chosen, each under its own code.
        for (const QString &code : std::as_const(accounts))
            addValue(out, line, earlierResults.value(code), code);
        QStringList years;
        for (const int y : std::as_const(openYears))
            years << QString::number(y);
        if (!years.isEmpty()) {
            const QString note = QStringLiteral("%1 не е приключена във втората книга: резултатът от корекциите "
                                                "ѝ е в неразпределената печалба или непокритата загуба.")
                                     .arg(years.size() == 1 ? years.first() + QStringLiteral(" г.")
                                                            : years.join(QStringLiteral(", ")) + QStringLiteral(" г."));
            if (!out.notes.contains(note))
                out.notes.append(note);
        }
    }
    return out;
}

} // namespace tolmo::statements
