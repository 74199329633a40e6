// The statement of changes in equity, the schedule of non-current assets and
// the financial ratios.
#include "services/statements/StatementForms.h"

#include "data/Database.h"
#include "services/common/CountText.h"
#include "services/ledger/ClosingEntries.h"
#include "services/statements/StatementEngine.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace tolmo {

using namespace statements;

namespace {

struct ScheduleRowDef {
    const char *code;
    const char *label;
    const char *kind;
    int level;
    // The line of the balance sheet whose accounts fill the row; empty for headers and totals.
    const char *bsLine;
    // Codes of the rows a total adds up, separated by spaces.
    const char *formula;
    // Such a row is left out of the schedule when IFRS is not applied, and the totals that name it
    // pass over it.
    bool ifrsOnly;
};

// The order here is the order shown, not the order of summing: 6210 stands above its parts 6211
// and 6212, and 6000 comes last. A new total also needs its place in the list of totals in
// nonCurrentAssets, or its row stays at zero.
const ScheduleRowDef scheduleRows[] = {
    {"", "I. Нематериални активи", "header", 0, "", "", false},
    {"6110", "Продукти от развойна дейност", "line", 1, "02110", "", false},
    {"6120", "Концесии, патенти, лицензии, търговски марки, програмни продукти и други подобни права и активи", "line",
     1, "02120", "", false},
    {"6130", "Търговска репутация", "line", 1, "02130", "", false},
    {"6140", "Предоставени аванси и нематериални активи в процес на изграждане", "line", 1, "02140", "", false},
    {"6101", "Активи с право на ползване по оперативен лизинг (само за предприятията, прилагащи МСС)", "line", 1,
     "02150", "", true},
    {"6100", "Общо за група I", "total", 0, "", "6110 6120 6130 6140 6101", false},
    {"", "II. Дълготрайни материални активи", "header", 0, "", "", false},
    {"6210", "Земи и сгради", "total", 1, "", "6211 6212", false},
    {"6211", "Земи", "line", 2, "02211", "", false},
    {"6212", "Сгради", "line", 2, "02212", "", false},
    {"6220", "Машини, производствено оборудване и апаратура", "line", 1, "02220", "", false},
    {"6230", "Съоръжения и други", "line", 1, "02230", "", false},
    {"6240", "Предоставени аванси и дълготрайни материални активи в процес на изграждане", "line", 1, "02240", "",
     false},
    {"6201", "Активи с право на ползване по оперативен лизинг (само за предприятията, прилагащи МСС)", "line", 1,
     "02250", "", true},
    {"6200", "Общо за група II", "total", 0, "", "6210 6220 6230 6240 6201", false},
    {"", "III. Дългосрочни финансови активи", "header", 0, "", "", false},
    {"6351", "Акции и дялове в предприятия от група", "line", 1, "02310", "", false},
    {"6352", "Предоставени заеми на предприятия от група", "line", 1, "02320", "", false},
    {"6353", "Акции и дялове в асоциирани и смесени предприятия", "line", 1, "02330", "", false},
    {"6354", "Предоставени заеми, свързани с асоциирани и смесени предприятия", "line", 1, "02340", "", false},
    {"6355", "Дългосрочни инвестиции", "line", 1, "02350", "", false},
    {"6356", "Други заеми", "line", 1, "02360", "", false},
    {"6357", "Изкупени собствени акции", "line", 1, "02370", "", false},
    {"6350", "Общо за група III", "total", 0, "", "6351 6352 6353 6354 6355 6356 6357", false},
    {"6360", "IV. Отсрочени данъци", "line", 0, "02400", "", false},
    {"6000", "Общо нетекущи (дълготрайни) активи (I+II+III+IV)", "total", 0, "", "6100 6200 6350 6360", false},
};

// What the equity statement reads of a range, by column of the map.
struct EquityFigures {
    // Index 0 is column 1 of the map and index 9 is column 10. Amounts are credit-positive: equity
    // is above zero, an uncovered loss below it.
    Money opening[10], closing[10], increase[10], decrease[10], result[10];
    // Dividends are a part of what is distributed, shown apart, and so are not taken off a second
    // time in other().
    Money distributed[10], dividends[10], lossCovered[10];
    Money valuedUp[10], valuedDown[10], errors[10];

    Money owners(int i) const { return increase[i] - decrease[i]; }
    Money valued(int i) const { return valuedUp[i] - valuedDown[i]; }
    // What the other rows do not explain of the change of the column.
    Money other(int i) const
    {
        // With an opening of 100, a closing of 150 and an increase by the owners of 30, 20 is left
        // as other changes. Whatever a new figure explains has to be subtracted here as well, or
        // it would show up twice in the statement.
        return closing[i] - opening[i] - errors[i] - owners(i) - result[i] - distributed[i] - lossCovered[i]
               - valued(i);
    }
};

// Each row of the statement and the figure of a column it shows.
struct EquityRowDef {
    const char *code;
    const char *label;
    bool total;
    bool detail;
    // The column is counted from 0, as in EquityFigures. A plain function pointer suffices because
    // the lambdas of the table capture nothing.
    Money (*value)(const EquityFigures &, int column);
};

const EquityRowDef equityRows[] = {
    {"61610", "Салдо в началото на отчетния период", true, false,
     [](const EquityFigures &f, int i) { return f.opening[i]; }},
    {"61620", "Промени в счетоводната политика", false, false, [](const EquityFigures &, int) { return Money{}; }},
    {"61630", "Грешки", false, false, [](const EquityFigures &f, int i) { return f.errors[i]; }},
    {"61640", "Салдо след промени в счетоводната политика и грешки", true, false,
     [](const EquityFigures &f, int i) { return f.opening[i] + f.errors[i]; }},
    {"61650", "Изменение за сметка на собствениците", false, false,
     [](const EquityFigures &f, int i) { return f.owners(i); }},
    {"61651", "Увеличение", false, true, [](const EquityFigures &f, int i) { return f.increase[i]; }},
    {"61652", "Намаление", false, true, [](const EquityFigures &f, int i) { return f.decrease[i]; }},
    {"61660", "Финансов резултат за текущия период", false, false,
     [](const EquityFigures &f, int i) { return f.result[i]; }},
    {"61670", "Разпределение на печалбата", false, false, [](const EquityFigures &f, int i) { return f.distributed[i]; }},
    {"61671", "в т. ч. за дивиденти", false, true, [](const EquityFigures &f, int i) { return f.dividends[i]; }},
    {"61680", "Покриване на загуба", false, false, [](const EquityFigures &f, int i) { return f.lossCovered[i]; }},
    {"61690", "Последващи оценки на активи и пасиви", false, false,
     [](const EquityFigures &f, int i) { return f.valued(i); }},
    {"61691", "Увеличение", false, true, [](const EquityFigures &f, int i) { return f.valuedUp[i]; }},
    {"61692", "Намаление", false, true, [](const EquityFigures &f, int i) { return f.valuedDown[i]; }},
    {"61710", "Други изменения в собствения капитал", false, false,
     [](const EquityFigures &f, int i) { return f.other(i); }},
    {"61720", "Салдо към края на отчетния период", true, false,
     [](const EquityFigures &f, int i) { return f.closing[i]; }},
    {"61730", "Промени от преводи на годишни финансови отчети на предприятия в чужбина", false, false,
     [](const EquityFigures &, int) { return Money{}; }},
    {"61740", "Собствен капитал към края на отчетния период", true, false,
     [](const EquityFigures &f, int i) { return f.closing[i]; }},
};

// numerator × 1 000 000 / denominator, none for a zero denominator
std::optional<Decimal> ratioOf(Money numerator, Money denominator)
{
    if (denominator.cents == 0)
        return std::nullopt;
    // The sign moves to the result and the divisor stays positive: 150.00 over -300.00 is -(15000
    // × 1 000 000 / 30000) = -500 000, that is -0.5.
    if (denominator.cents < 0)
        return Decimal{-mulDivRound(numerator.cents, Decimal::scale, -denominator.cents)};
    return Decimal{mulDivRound(numerator.cents, Decimal::scale, denominator.cents)};
}

} // namespace

QStringList StatementForms::equityColumns()
{
    // The place of a name is its meaning: the first ten answer to the map's codes 1 to 10, and the
    // last to the sum equity() appends to the values. Moving a name without moving the indexes
    // used there would mislabel the figures.
    return QStringList{QStringLiteral("Записан капитал"),
                       QStringLiteral("Премии от емисии"),
                       QStringLiteral("Резерв от последващи оценки"),
                       QStringLiteral("Законови резерви"),
                       QStringLiteral("Резерв, свързан с изкупени собствени акции"),
                       QStringLiteral("Резерв съгласно учредителен акт"),
                       QStringLiteral("Други резерви"),
                       QStringLiteral("Неразпределена печалба"),
                       QStringLiteral("Непокрита загуба"),
                       QStringLiteral("Текуща печалба/загуба"),
                       QStringLiteral("Общо собствен капитал")};
}

EquityStatement StatementForms::equity(const ReportRange &range) const
{
    // Holds the memo the reads of this call share; amounts below is a reference into it, so it has
    // to stay alive as long as amounts is used.
    const SharedReads call(*this);
    EquityStatement st;
    st.range = range;
    st.columns = equityColumns();
    const QList<MapRow> map = loadMap(db, QStringLiteral("EQ"));
    const QHash<QString, Amounts> &amounts = call.memo().accountAmounts(db, range, false);
    const QSet<QString> excluded = excludedAccounts(db);
    EquityFigures f;
    // The column of an equity account, 0 for none; the result account
    // answers for its earlier part, a profit when debited (distributed) and
    // a loss when credited (covered).
    const auto columnOf = [&](const QString &account, bool debited) {
        const QList<MapRow> rows = matchRows(map, account);
        if (rows.isEmpty())
            return 0;
        // An entry's side needs a single column, so the first matched row decides here, while the
        // balances below go through all the matched rows.
        const MapRow &row = rows.first();
        if (row.measure == yearResultMeasure)
            return debited ? 8 : 9;
        bool ok = false;
        const int n = row.lineCode.toInt(&ok);
        // The text must be the plain number: 8 passes, while 08 reads as 8 but is not equal to it
        // and gives 0, as do 0 and 11.
        return ok && n >= 1 && n <= 10 && QString::number(n) == row.lineCode ? n : 0;
    };
    const QHash<QString, Money> closed = closedIntoAccounts(db, range);
    // Whether last year is kept and what it closed are the same for each result account, so they
    // are read when first needed and at most once.
    std::optional<bool> lastYearKept;
    std::optional<QHash<QString, Money>> lastYearClosed;
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
        if (excluded.contains(it.key()))
            continue;
        for (const MapRow &row : matchRows(map, it.key())) {
            bool ok = false;
            const int n = row.lineCode.toInt(&ok);
            // The same test as in columnOf; a row that names no column from 1 to 10 adds nothing
            // to the statement.
            if (!ok || n < 1 || n > 10 || QString::number(n) != row.lineCode)
                continue;
            const Amounts &a = it.value();
            if (row.measure == yearResultMeasure) {
                // the result of the year in its column, an earlier one as a
                // profit not distributed or a loss not covered
                const Money year = closed.value(it.key());
                // Openings are debit-positive, so the closing balance as equity is credit less
                // opening less debit: an opening of -1000, a credit of 300 and a debit of 200 give
                // 1100.
                const Money total = a.credit - a.opening - a.debit;
                const Money before = -a.opening;
                f.closing[n - 1] += year;
                // With a total of 1100 of which 400 is closed from this year, 400 goes to the
                // account's own column and 700 to column 8. A remainder below zero goes to column
                // 9 instead.
                f.closing[(total - year).cents >= 0 ? 7 : 8] += total - year;
                // A range that starts within a year has no year's end just before it, so the whole
                // opening goes to column 8 or 9 by its sign, and nothing is carried over from the
                // result column.
                if (range.from.dayOfYear() != 1) {
                    f.opening[before.cents >= 0 ? 7 : 8] += before;
                    continue;
                }
                // A year starts where the last one ended: the result that
                // year closed into the account in this column, what the
                // account held from the years before as a profit not
                // distributed or a loss not covered, as that year's closing
                // balance sheet shows them. A year kept elsewhere shows no
                // closing: all the account held is its result. The result
                // of the year before then goes on as undistributed (a loss
                // as uncovered, among the other changes).
                const int y = range.from.year();
                if (!lastYearKept)
                    lastYearKept = booksHoldYear(db, y - 1);
                if (*lastYearKept && !lastYearClosed)
                    lastYearClosed = closedIntoAccounts(db, {QDate(y - 1, 1, 1), QDate(y - 1, 12, 31)});
                // If the account held 500 and last year closed 300 into it, 300 opens in its own
                // column and the earlier 200 in column 8. The two add up to the balance held,
                // whichever way it is split.
                const Money ended = *lastYearKept ? lastYearClosed->value(it.key()) : before;
                const Money earlier = before - ended;
                f.opening[n - 1] += ended;
                f.opening[earlier.cents >= 0 ? 7 : 8] += earlier;
                // Last year's profit leaves the result column for column 8 as the new year starts,
                // with no entry behind it. The two amounts cancel out, so the total column does
                // not move.
                if (ended.cents > 0) {
                    f.distributed[n - 1] -= ended;
                    f.distributed[7] += ended;
                    // The one account holds the loss of the years before
                    // and the profit after them as one: that profit covers
                    // the loss, as the balance sheet shows it.
                    if (earlier.cents < 0) {
                        // Take 100 held after a profit of 300: the earlier part is -200. The
                        // smaller of 200 and 300 is covered, so column 9 goes from -200 to 0 and
                        // column 8 ends with 300 - 200 = 100. Taking the smaller keeps the cover
                        // within both the loss and the profit.
                        const Money covered = std::min(-earlier, ended);
                        f.lossCovered[7] -= covered;
                        f.lossCovered[8] += covered;
                    }
                }
                continue;
            }
            // The sign turns here too, from the ledger's debit-positive opening to equity above
            // zero.
            f.opening[n - 1] -= a.opening;
            f.closing[n - 1] += a.credit - a.opening - a.debit;
            // For the first two columns the turnovers are taken as the owners' doing, credits as
            // increases and debits as decreases. In the other columns a movement has to be
            // explained by the entries read below, or it falls under other changes.
            if (n <= 2) {
                f.increase[n - 1] += a.credit;
                f.decrease[n - 1] += a.debit;
            }
        }
    }
    // A profit goes to the reserves or to the owners (dividends), and a
    // loss is covered from profits or reserves, by entries between the
    // equity accounts and the owners' payables.
    {
        // Closing documents are left out, since their entries move the year's result and do not
        // share out a profit or cover a loss. The condition goes in through arg before the query
        // runs, and the two dates are bound afterwards.
        QSqlQuery q = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents) FROM entries e"
                                             " JOIN documents d ON d.id = e.document_id"
                                             " WHERE d.doc_date BETWEEN ? AND ? AND d.status = 'posted' AND %1"
                                             " AND e.debit_code GLOB '1*' AND (e.credit_code GLOB '1*'"
                                             " OR e.credit_code GLOB '425*')"
                                             " GROUP BY e.debit_code, e.credit_code")
                                  .arg(closing::isNotClosingDocument(QStringLiteral("d.id"))),
                              {isoDate(range.from), isoDate(range.to)});
        while (q.next()) {
            const int from = columnOf(q.value(0).toString(), true);
            const QString creditCode = q.value(1).toString();
            // The owners' payables are no column of the equity, so 0 here means the amount leaves
            // it.
            const int to = creditCode.startsWith(QLatin1String("425")) ? 0 : columnOf(creditCode, false);
            const Money amount{q.value(2).toLongLong()};
            // An entry from an account without a column, or within one column, moves nothing
            // between columns. This also keeps the index from - 1 from falling below 0.
            if (from == 0 || from == to)
                continue;
            // A debit of 50 to a reserve in column 4 against the result account gives -50 in
            // column 4 and +50 in column 9. This case comes first so that a loss covered from
            // column 8 is not also counted as a distribution.
            if (to == 9) {
                f.lossCovered[from - 1] -= amount;
                f.lossCovered[to - 1] += amount;
            } else if (from == 8 || from == 10) {
                // A dividend of 200 out of column 8 puts -200 in distributed and -200 in
                // dividends, with no column to receive it, so the total falls by 200. A transfer
                // of 200 to reserves leaves the total as it was.
                f.distributed[from - 1] -= amount;
                if (to != 0)
                    f.distributed[to - 1] += amount;
                else if (creditCode.startsWith(QLatin1String("425")))
                    f.dividends[from - 1] -= amount;
            }
        }
    }
    // A revaluation of an asset credited to an equity account, and an
    // impairment debited to one, change that reserve as a later valuation.
    {
        // A reversed document and its storno are both left out, so a revaluation taken back does
        // not show as an increase and a decrease.
        QSqlQuery q = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents) FROM asset_events ev "
                                             "JOIN documents d ON d.id = ev.document_id JOIN entries e ON "
                                             "e.document_id = d.id WHERE ev.kind IN ('revaluation', 'impairment') "
                                             "AND d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 "
                                             "FROM documents x WHERE x.storno_of = d.id) AND d.doc_date BETWEEN ? AND ? "
                                             "AND (e.debit_code GLOB '1*' OR e.credit_code GLOB '1*') GROUP BY 1, 2"),
                              {isoDate(range.from), isoDate(range.to)});
        while (q.next()) {
            const Money amount{q.value(2).toLongLong()};
            // Columns 8 to 10 hold results, not revaluation reserves, so what an asset event books
            // there is not shown as a later valuation.
            if (const int to = columnOf(q.value(1).toString(), false); to > 0 && to != 8 && to != 9 && to != 10)
                f.valuedUp[to - 1] += amount;
            if (const int from = columnOf(q.value(0).toString(), true); from > 0 && from != 8 && from != 9 && from != 10)
                f.valuedDown[from - 1] += amount;
        }
    }
    // A correction of an error of an earlier year booked through the equity
    // is no change of this one: it restates the balance the year started
    // from (СС 8; МСС 8, т. 42).
    {
        // Periods compare as text: for 2025 the bound is 2025-01, so 2024-12 is an earlier year
        // and 2025-01 is not. A correction counts unless a posted storno has reversed it by the
        // end of the range.
        QSqlQuery q = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents) FROM corrections c "
                                             "JOIN documents d ON d.id = c.document_id JOIN entries e ON e.document_id "
                                             "= d.id WHERE c.period < ? AND d.doc_date BETWEEN ? AND ? AND d.status = "
                                             "'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents "
                                             "x WHERE x.storno_of = d.id AND x.status = 'posted' AND x.doc_date <= ?) "
                                             "GROUP BY 1, 2"),
                              {QStringLiteral("%1-01").arg(range.from.year()), isoDate(range.from), isoDate(range.to),
                               isoDate(range.to)});
        while (q.next()) {
            const Money amount{q.value(2).toLongLong()};
            // Both sides are taken: an entry between two equity columns shifts the balance from
            // one to the other, while one with a single side in the equity changes the total.
            // Accounts without a column give 0 and are passed over.
            if (const int from = columnOf(q.value(0).toString(), true); from > 0)
                f.errors[from - 1] -= amount;
            if (const int to = columnOf(q.value(1).toString(), false); to > 0)
                f.errors[to - 1] += amount;
        }
    }
    // The result is taken from the income statement and not from the accounts, so it is there even
    // before the year is closed. It stands in column 10 alone.
    f.result[9] = netResult(incomeStatement(range), false);
    for (const EquityRowDef &def : equityRows) {
        EquityRow row;
        row.code = QString::fromLatin1(def.code);
        row.label = QString::fromUtf8(def.label);
        row.total = def.total;
        row.detail = def.detail;
        Money sum;
        for (int i = 0; i < 10; ++i) {
            const Money v = def.value(f, i);
            row.values.append(v);
            sum += v;
        }
        // The eleventh value is the sum across the columns and matches the last name in
        // equityColumns.
        row.values.append(sum);
        st.rows.append(row);
    }
    return st;
}

QStringList StatementForms::assetScheduleColumns()
{
    // The numbers in the names count from 1 while the code counts from 0: column 4 of the text is
    // values[3], and column 15 is values[14]. The formulas at the end of nonCurrentAssets must
    // agree with these names.
    return {QStringLiteral("Отчетна ст-ст в началото"),
            QStringLiteral("Постъпили"),
            QStringLiteral("Излезли"),
            QStringLiteral("В края (1+2−3)"),
            QStringLiteral("Оценка: увеличение"),
            QStringLiteral("Оценка: намаление"),
            QStringLiteral("Преоценена ст-ст (4+5−6)"),
            QStringLiteral("Амортизация в началото"),
            QStringLiteral("Начислена"),
            QStringLiteral("Отписана"),
            QStringLiteral("В края (8+9−10)"),
            QStringLiteral("Оценка: увеличение"),
            QStringLiteral("Оценка: намаление"),
            QStringLiteral("Преоценена амортизация (11+12−13)"),
            QStringLiteral("Балансова ст-ст (7−14)")};
}

namespace {

// What the depreciation account moved by in the range for the register's
// assets, by the cost account of each: booked by the depreciation runs
// (`charged`), or written off by the disposals.
QHash<QString, Money> scheduleDepreciationByAsset(const Database &db, const QString &account, const ReportRange &range,
                                                  bool charged)
{
    // The two dates are the last placeholders in either query below, after the account, so the
    // bound values fit both in the same order. Reversed documents and stornos are left out.
    const QString live = QStringLiteral("d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM "
                                        "documents x WHERE x.storno_of = d.id) AND d.doc_date BETWEEN ? AND ?");
    // The charge is read from what was booked for each asset, under that asset's own cost account.
    // The write-off is read from the disposal's entries that debit the depreciation account, where
    // the credited account is the cost account.
    const QString sql = charged
        ? QStringLiteral("SELECT f.account_code, SUM(a.amount_cents) FROM asset_depreciation a JOIN fixed_assets f "
                         "ON f.id = a.asset_id JOIN documents d ON d.id = a.document_id WHERE f.depreciation_code = ? "
                         "AND %1 GROUP BY 1")
        : QStringLiteral("SELECT e.credit_code, SUM(e.amount_cents) FROM asset_events ev JOIN documents d ON d.id = "
                         "ev.document_id JOIN entries e ON e.document_id = d.id WHERE ev.kind = 'disposal' AND "
                         "e.debit_code = ? AND %1 GROUP BY 1");
    QHash<QString, Money> out;
    QSqlQuery q = db.exec(sql.arg(live), {account, isoDate(range.from), isoDate(range.to)});
    while (q.next())
        out[q.value(0).toString()] += Money{q.value(1).toLongLong()};
    return out;
}

} // namespace

QList<AssetScheduleRow> StatementForms::nonCurrentAssets(const ReportRange &range, QStringList *notes) const
{
    const SharedReads call(*this);
    const QList<MapRow> map = loadMap(db, QStringLiteral("BS"));
    const QHash<QString, Amounts> &amounts = call.memo().accountAmounts(db, range, false);
    // cost at start, added, taken out; depreciation at start, charged,
    // written off; cost revalued up, revalued down
    QHash<QString, std::array<Money, 8>> byLine;
    // A revaluation or an impairment of an asset (and the storno of one)
    // changes its value, it is neither an addition nor a disposal.
    QHash<QString, Money> valuedUp, valuedDown;
    {
        // The test on d.storno_of brings in the storno along with the document it reverses. A
        // storno that swaps the sides thus adds to the other of the two hashes, and does not pass
        // for an addition or a disposal.
        QSqlQuery q = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents) FROM entries e"
                                             " JOIN documents d ON d.id = e.document_id"
                                             " WHERE d.doc_date BETWEEN ? AND ? AND d.status = 'posted'"
                                             " AND EXISTS (SELECT 1 FROM asset_events v WHERE v.kind IN"
                                             " ('revaluation', 'impairment') AND v.document_id IN (d.id, d.storno_of))"
                                             " GROUP BY e.debit_code, e.credit_code"),
                              {isoDate(range.from), isoDate(range.to)});
        while (q.next()) {
            const Money amount{q.value(2).toLongLong()};
            valuedUp[q.value(0).toString()] += amount;
            valuedDown[q.value(1).toString()] += amount;
        }
    }
    const MapFilter noCashFlow = [](const MapRow &r) {
        return r.measure != QLatin1String("cash") && r.measure != QLatin1String("flow");
    };
    QStringList codes = amounts.keys();
    // QHash gives its keys in no fixed order; sorting makes the accounts go through the steps
    // below in the same order on each run.
    std::sort(codes.begin(), codes.end());
    for (const QString &code : std::as_const(codes)) {
        const Amounts a = amounts.value(code);
        for (const MapRow &row : matchRows(map, code, noCashFlow)) {
            if (row.measure == QLatin1String("balance")) {
                std::array<Money, 8> &v = byLine[row.lineCode];
                const Money up = valuedUp.value(code);
                const Money down = valuedDown.value(code);
                v[0] += a.opening;
                // Of a debit of 1000 that holds 300 of revaluation, 700 counts as added and 300 as
                // valued up. Without the subtraction the 300 would enter the value twice, once in
                // each column.
                v[1] += a.debit - up;
                v[2] += a.credit - down;
                v[6] += up;
                v[7] += down;
            } else if (row.measure == QLatin1String("depreciation")) {
                // The opening goes by the register at the start, the charge
                // by what each asset had booked in the range, the write-off
                // by what each asset disposed of left with: an asset gone by
                // the end still has its share on its own row.
                // Depreciation booked by hand, outside the register, goes by
                // the register at the end, as the balance sheet spreads it.
                const QHash<QString, Money> atEnd = depreciationByAsset(db, code, range.to, call.memo());
                // The three sets of weights go with the three parts below: opening, charge and
                // write-off. The opening takes the register of the day before the range, so a
                // range from 1 January 2025 is weighed by December 2024.
                QHash<QString, Money> weights[3] = {
                    range.from.isValid() ? depreciationByAsset(db, code, range.from.addDays(-1), call.memo())
                                         : QHash<QString, Money>{},
                    scheduleDepreciationByAsset(db, code, range, true),
                    scheduleDepreciationByAsset(db, code, range, false)};
                // A part with no weights of its own, such as a charge booked by hand, is shared
                // out by the register at the end of the range.
                for (QHash<QString, Money> &w : weights) {
                    if (w.isEmpty())
                        w = atEnd;
                }
                // The depreciation account carries a credit balance, so the opening changes sign
                // to become a positive amount; the credit is what was charged and the debit what
                // was written off.
                const Money parts[3] = {-a.opening, a.credit, a.debit};
                for (int k = 0; k < 3; ++k) {
                    QString note;
                    // One account may depreciate assets of several lines, so the shares come back
                    // keyed by line and land in slots 3, 4 and 5 of each. The notes of the
                    // spreading are not passed on.
                    const QHash<QString, Money> shares = spread(parts[k], weights[k], map, row.lineCode, code, &note);
                    for (auto it = shares.cbegin(); it != shares.cend(); ++it)
                        byLine[it.key()][3 + k] += it.value();
                }
            }
        }
    }
    const bool withIfrs = ifrs();
    QList<AssetScheduleRow> rows;
    // Where each code stands among the rows actually built, since the rows left out shift the
    // places after them.
    QHash<QString, qsizetype> at;
    for (const ScheduleRowDef &def : scheduleRows) {
        if (def.ifrsOnly && !withIfrs)
            continue;
        AssetScheduleRow row;
        row.code = QString::fromLatin1(def.code);
        row.label = QString::fromUtf8(def.label);
        row.kind = QString::fromLatin1(def.kind);
        row.level = def.level;
        row.values = QList<Money>(15, Money{0});
        const QString line = QString::fromLatin1(def.bsLine);
        // Asked with contains first, because operator[] would add an empty line to the hash.
        if (!line.isEmpty() && byLine.contains(line)) {
            const std::array<Money, 8> &v = byLine[line];
            // Slot by slot the place in the 15 columns: cost at start, added and taken out go to
            // 0, 1 and 2, depreciation to 7, 8 and 9, and the revaluations, slots 6 and 7, to 4
            // and 5. The columns left over are computed further down.
            const int columns[8] = {0, 1, 2, 7, 8, 9, 4, 5};
            for (int k = 0; k < 8; ++k)
                row.values[columns[k]] = v[k];
        }
        // Headers have an empty code and are not indexed, or they would overwrite one another
        // under the same key.
        if (!row.code.isEmpty())
            at.insert(row.code, rows.size());
        rows.append(row);
    }
    // The order matters: 6210 is a part of 6200, and the group totals are parts of 6000, so each
    // has to be summed before the total that uses it.
    for (const char *total : {"6210", "6100", "6200", "6350", "6000"}) {
        const qsizetype t = at.value(QString::fromLatin1(total), -1);
        if (t < 0)
            continue;
        QString formula;
        for (const ScheduleRowDef &def : scheduleRows) {
            if (qstrcmp(def.code, total) == 0)
                formula = QString::fromLatin1(def.formula);
        }
        QList<Money> sum(15, Money{0});
        for (const QString &part : formula.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const qsizetype p = at.value(part, -1);
            // A part that was not built, like 6101 without IFRS, counts as nothing.
            if (p < 0)
                continue;
            for (int c = 0; c < 15; ++c)
                sum[c] += rows.at(p).values.at(c);
        }
        rows[t].values = sum;
    }
    // The computed columns are filled after the totals, from the summed base columns, so a total
    // follows the same formulas as its parts. They are sums and differences, so the result equals
    // adding up the parts' own columns.
    for (AssetScheduleRow &row : rows) {
        if (row.kind == QLatin1String("header"))
            continue;
        QList<Money> &v = row.values;
        // The lines build on each other and must keep their order. With 1000 at the start, 200
        // added and 100 taken out, the cost ends at 1100; 50 valued up makes 1150. Depreciation of
        // 400 + 120 - 60 is 460, and the carrying amount is 1150 - 460 = 690.
        v[3] = v[0] + v[1] - v[2];
        v[6] = v[3] + v[4] - v[5];
        v[10] = v[7] + v[8] - v[9];
        v[13] = v[10] + v[11] - v[12];
        v[14] = v[6] - v[13];
    }
    // A year opened without the balances of the one before starts its
    // assets at nothing: what leaves them then shows a cost below nothing.
    const bool belowNothing = std::any_of(rows.cbegin(), rows.cend(), [](const AssetScheduleRow &row) {
        return row.kind != QLatin1String("header") && row.values.at(3).cents < 0;
    });
    const int year = range.from.year();
    // Notes may be null when the caller wants none. The query runs just when a cost came out
    // negative, and the note is added if the year has no opening balances although earlier
    // balances or entries exist: a first year has nothing to carry over. The single arg fills both
    // places of the year in the text.
    if (notes && belowNothing
        && db.scalar(QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM opening_balances WHERE fiscal_year = ?) AND "
                                    "(EXISTS (SELECT 1 FROM opening_balances WHERE fiscal_year < ?) OR EXISTS (SELECT 1 "
                                    "FROM ledger_lines WHERE doc_date < ?))"),
                     {year, year, isoDate(QDate(year, 1, 1))})
               .toBool())
        notes->append(QStringLiteral("Началните салда за %1 г. не са записани: отчетната стойност на активите в "
                                     "началото е 0, затова в края излиза отрицателна. Запишете ги от контролния "
                                     "списък на приключването („Начални салда за %1 г.“).")
                          .arg(year));
    return rows;
}

QString ratioValueText(const std::optional<Decimal> &value, const QString &unit)
{
    // No value means the denominator was zero, which is shown as a dash and not as 0.
    if (!value)
        return QStringLiteral("—");
    // Days are rounded to whole ones: 45 600 000 at a scale of 1 000 000 is 45.6 and shows as 46.
    // The unit is matched by its text, so it must be spelled here as in the definitions in ratios.
    if (unit == QStringLiteral("дни"))
        return countText(roundedDivide(value->value, Decimal::scale), QStringLiteral("ден"), QStringLiteral("дни"));
    // Dividing by 10 000 turns six decimal places into two, to be written as money is: 1 234 567
    // becomes 123 hundredths, that is 1.23.
    const QString text = Money{roundedDivide(value->value, 10000)}.toString();
    return unit.isEmpty() ? text : text + QLatin1Char(' ') + unit;
}

QList<RatioRow> StatementForms::ratios(const ReportRange &range) const
{
    // Keeps one memo for both statements below, so what they read of the same ranges can be
    // shared.
    const SharedReads call(*this);
    const FormStatement bs = balanceSheet(range);
    const FormStatement pl = incomeStatement(range);
    // Both end days count: from 1 January to 31 December 2025 is 364 days apart, so 365.
    const qint64 days = range.from.daysTo(range.to) + 1;
    using Column = std::function<std::optional<Decimal>(bool)>;
    // Picks the current or the previous column of the balance sheet by line code; p does the same
    // for the income statement.
    const auto b = [&](const char *code, bool prev) {
        const QString c = QString::fromLatin1(code);
        return prev ? bs.previous(c) : bs.amount(c);
    };
    const auto p = [&](const char *code, bool prev) {
        const QString c = QString::fromLatin1(code);
        return prev ? pl.previous(c) : pl.amount(c);
    };
    const auto nr = [&](bool prev) { return netResult(pl, prev); };
    // Multiplying before the division keeps the precision: a profit of 50 on sales of 400 becomes
    // 5000 / 400 = 12.5, already in percent.
    const auto percent = [](Money m) { return Money{m.cents * 100}; };
    // Receivables of 1000 over 365 days against sales of 7300 give 365 000 / 7300 = 50 days.
    const auto timesDays = [days](Money m) { return Money{m.cents * days}; };
    struct RatioDef {
        const char *group;
        const char *name;
        const char *formula;
        const char *unit;
        // Takes true for the previous period and false for the current one, so a single formula
        // serves both columns.
        Column value;
    };
    // The lambdas hold references to the helpers and statements above, so the table must not
    // outlive this call. The text of a formula is shown to the user and has to be changed along
    // with the lines its lambda reads.
    const RatioDef defs[] = {
        {"Ликвидност", "Обща ликвидност", "текущи активи / задължения до 1 година", "",
         [&](bool pr) { return ratioOf(b("03000", pr), b("07001", pr)); }},
        {"Ликвидност", "Бърза ликвидност",
         "(вземания + инвестиции + парични средства) / задължения до 1 година", "",
         [&](bool pr) { return ratioOf(b("03200", pr) + b("03300", pr) + b("03400", pr), b("07001", pr)); }},
        {"Ликвидност", "Незабавна ликвидност", "(инвестиции + парични средства) / задължения до 1 година", "",
         [&](bool pr) { return ratioOf(b("03300", pr) + b("03400", pr), b("07001", pr)); }},
        {"Ликвидност", "Абсолютна ликвидност", "парични средства / задължения до 1 година", "",
         [&](bool pr) { return ratioOf(b("03400", pr), b("07001", pr)); }},
        {"Рентабилност", "Рентабилност на приходите от продажби", "печалба (загуба) / нетни приходи от продажби", "%",
         [&](bool pr) { return ratioOf(percent(nr(pr)), p("15100", pr)); }},
        {"Рентабилност", "Рентабилност на собствения капитал", "печалба (загуба) / собствен капитал", "%",
         [&](bool pr) { return ratioOf(percent(nr(pr)), b("05000", pr)); }},
        {"Рентабилност", "Рентабилност на активите", "печалба (загуба) / сума на актива", "%",
         [&](bool pr) { return ratioOf(percent(nr(pr)), b("04500", pr)); }},
        {"Финансова автономност", "Финансова автономност", "собствен капитал / (провизии + задължения)", "",
         [&](bool pr) { return ratioOf(b("05000", pr), b("06000", pr) + b("07000", pr)); }},
        {"Финансова автономност", "Задлъжнялост", "(провизии + задължения) / собствен капитал", "",
         [&](bool pr) { return ratioOf(b("06000", pr) + b("07000", pr), b("05000", pr)); }},
        {"Обращаемост", "Събиране на вземанията от клиенти",
         "вземания от клиенти × дни в периода / нетни приходи от продажби", "дни",
         [&](bool pr) { return ratioOf(timesDays(b("03210", pr)), p("15100", pr)); }},
        {"Обращаемост", "Плащане на задълженията към доставчици",
         "задължения към доставчици × дни в периода / разходи за материали, услуги и продадени активи", "дни",
         [&](bool pr) { return ratioOf(timesDays(b("07400", pr)), p("10200", pr) + p("10510", pr)); }},
        {"Обращаемост", "Задържане на материалните запаси",
         "материални запаси × дни в периода / разходи за материали и продадени активи", "дни",
         [&](bool pr) { return ratioOf(timesDays(b("03100", pr)), p("10210", pr) + p("10510", pr)); }},
    };
    QList<RatioRow> rows;
    for (const RatioDef &d : defs) {
        RatioRow row;
        row.group = QString::fromUtf8(d.group);
        row.name = QString::fromUtf8(d.name);
        row.formula = QString::fromUtf8(d.formula);
        row.unit = QString::fromUtf8(d.unit);
        // A ratio may be missing in one column and present in the other, for example when the
        // previous period had no sales.
        row.current = d.value(false);
        row.previous = d.value(true);
        rows.append(row);
    }
    return rows;
}

} // namespace tolmo
