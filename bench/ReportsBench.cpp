#include "ReportsBench.h"

#include "data/Database.h"
#include "services/reports/Reports.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

namespace tolmo::bench {

namespace {

// The debit and credit sums of each account.
using SideSums = QHash<QString, std::pair<qint64, qint64>>;

const char *const sides[] = {"debit", "credit"};

void addSide(QSqlQuery q, const char *side, SideSums &into)
{
    const bool debit = qstrcmp(side, sides[0]) == 0;
    while (q.next()) {
        auto &sums = into[q.value(0).toString()];
        (debit ? sums.first : sums.second) += q.value(1).toLongLong();
    }
}

// Every line of the file, each side read from its covering index.
SideSums everyLine(const Database &db)
{
    SideSums sums;
    for (const char *side : sides)
        addSide(db.exec(QStringLiteral("SELECT %1_code, SUM(amount_cents) FROM entries INDEXED BY entries_%1_cover"
                                       " GROUP BY %1_code")
                            .arg(QLatin1String(side))),
                side, sums);
    return sums;
}

// The posted lines of the documents dated from `from` to `to`.
SideSums postedLines(const Database &db, const QDate &from, const QDate &to)
{
    SideSums sums;
    for (const char *side : sides)
        addSide(db.exec(QStringLiteral("SELECT e.%1_code, SUM(e.amount_cents) FROM documents d"
                                       " INDEXED BY documents_cover CROSS JOIN entries e INDEXED BY entries_cover"
                                       " ON e.document_id = d.id WHERE d.status = 'posted'"
                                       " AND d.doc_date BETWEEN ? AND ? GROUP BY e.%1_code")
                            .arg(QLatin1String(side)),
                        {isoDate(from), isoDate(to)}),
                side, sums);
    return sums;
}

// The least SQL that gives a trial balance's figures of the busy year, which
// holds the posted documents of one year and nothing else: the openings and
// each side's sums of every line, with no document looked at. A range that
// starts after 1 January (and ends with the year) also reads its own lines
// through their documents; what the year holds before it is the rest, and
// goes to the opening. Unlike the program it neither finds out whether the
// file holds anything else nor builds the report's rows.
QHash<QString, Amounts> floorAmounts(const Database &db, const QDate &from, const QDate &to)
{
    QHash<QString, Amounts> result;
    QSqlQuery open = db.exec(QStringLiteral("SELECT account_code, SUM(amount_cents) FROM opening_balances"
                                            " WHERE fiscal_year = ? GROUP BY account_code"),
                             {from.year()});
    while (open.next())
        result[open.value(0).toString()].opening += Money{open.value(1).toLongLong()};
    const SideSums whole = everyLine(db);
    const SideSums inRange = from > QDate(from.year(), 1, 1) ? postedLines(db, from, to) : whole;
    for (auto it = whole.cbegin(); it != whole.cend(); ++it) {
        const auto inside = inRange.value(it.key());
        Amounts &a = result[it.key()];
        a.opening += Money{(it->first - inside.first) - (it->second - inside.second)};
        a.debit += Money{inside.first};
        a.credit += Money{inside.second};
    }
    return result;
}

// Whether every account row of the trial balance carries the floor's
// figures, and no account with figures is left out.
bool sameAsFloor(const TrialBalance &tb, const QHash<QString, Amounts> &least)
{
    qsizetype shown = 0;
    for (const TrialRow &row : tb.rows) {
        if (row.kind != TrialRowKind::Account)
            continue;
        ++shown;
        const Amounts a = least.value(row.code);
        if (a.opening != row.opening || a.debit != row.debit || a.credit != row.credit)
            return false;
    }
    qsizetype nonZero = 0;
    for (const Amounts &a : least)
        nonZero += a.opening.cents != 0 || a.debit.cents != 0 || a.credit.cents != 0 ? 1 : 0;
    return shown == nonZero;
}

// The general ledger's own statement, stepped through SQLite itself with
// every column read in its stored type, and the account's opening balance:
// the least any reader of the card can do.
class CardFloor {
public:
    CardFloor(const Database &db, const QString &account, const QDate &from, const QDate &to)
        : account(account.toUtf8()), year(from.year()), from(isoDate(from).toUtf8()), to(isoDate(to).toUtf8()),
          january(isoDate(QDate(from.year(), 1, 1)).toUtf8())
    {
        const QVariant handle = db.handle().driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            connection = *static_cast<sqlite3 *const *>(handle.constData());
    }

    bool usable() const { return connection != nullptr; }

    qint64 run() const
    {
        qint64 cells = 0;
        sqlite3_stmt *s = prepare(
            "SELECT (SELECT COALESCE(SUM(amount_cents), 0) FROM opening_balances WHERE fiscal_year = ?1"
            " AND account_code = ?2)"
            " + (SELECT COALESCE(SUM(CASE WHEN e.debit_code = ?2 THEN e.amount_cents ELSE -e.amount_cents END), 0)"
            " FROM entries e JOIN documents d ON d.id = e.document_id"
            " WHERE (e.debit_code = ?2 OR e.credit_code = ?2) AND d.status = 'posted'"
            " AND d.doc_date >= ?3 AND d.doc_date < ?4)");
        sqlite3_bind_int(s, 1, year);
        bindText(s, 2, account);
        bindText(s, 3, january);
        bindText(s, 4, from);
        while (sqlite3_step(s) == SQLITE_ROW)
            cells += sqlite3_column_int64(s, 0) != 0 ? 1 : 0;
        sqlite3_finalize(s);

        s = prepare("SELECT d.id, d.type_code, COALESCE(d.number, ''), d.doc_date, COALESCE(p.name, d.partner_label, ''),"
                    " e.note, d.basis, e.debit_code, e.credit_code, e.amount_cents"
                    " FROM entries e JOIN documents d ON d.id = e.document_id"
                    " LEFT JOIN partners p ON p.id = COALESCE(e.partner_id, d.partner_id)"
                    " WHERE (e.debit_code = ?1 OR e.credit_code = ?1) AND d.status = 'posted'"
                    " AND d.doc_date BETWEEN ?2 AND ?3 ORDER BY d.doc_date, d.id, e.line_no");
        bindText(s, 1, account);
        bindText(s, 2, from);
        bindText(s, 3, to);
        while (sqlite3_step(s) == SQLITE_ROW) {
            cells += sqlite3_column_int64(s, 0) + sqlite3_column_int64(s, 9);
            for (int column = 1; column < 9; ++column)
                cells += sqlite3_column_bytes(s, column) + (sqlite3_column_text(s, column) != nullptr);
        }
        sqlite3_finalize(s);
        return cells;
    }

private:
    sqlite3_stmt *prepare(const char *sql) const
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(connection, sql, -1, &s, nullptr);
        return s;
    }
    static void bindText(sqlite3_stmt *s, int at, const QByteArray &text)
    {
        sqlite3_bind_text(s, at, text.constData(), int(text.size()), SQLITE_STATIC);
    }

    sqlite3 *connection = nullptr;
    const QByteArray account;
    const int year;
    const QByteArray from;
    const QByteArray to;
    const QByteArray january;
};

} // namespace

std::vector<Figure> reportsFigures(const QString &syntheticFile, const QDate &from, const QDate &to)
{
    std::vector<Figure> figures;
    const auto add = [&figures](const std::vector<Figure> &more) {
        figures.insert(figures.end(), more.begin(), more.end());
    };
    auto db = Database::open(syntheticFile);
    const Reports reports(*db, false);

    struct Span {
        const char *name;
        ReportRange range;
    };
    const Span spans[] = {
        {"01.01-31.12", ReportRange{from, to}},
        {"01.08-31.12", ReportRange{QDate(from.year(), 8, 1), QDate(from.year(), 12, 31)}},
    };
    for (const Span &span : spans) {
        TrialBalance tb;
        QHash<QString, Amounts> least;
        const Timed t = bestOfMs(5, [&] { tb = reports.trialBalance(span.range, false); },
                                 [&] { least = floorAmounts(*db, span.range.from, span.range.to); });
        const QString same = sameAsFloor(tb, least) ? QStringLiteral("same figures") : QStringLiteral("FIGURES DIFFER");
        add(ratioFigures(QStringLiteral("trial balance, %1").arg(QLatin1String(span.name)),
                         QStringLiteral("least SQL of the same figures, %1").arg(QLatin1String(span.name)), t,
                         QStringLiteral("best of 5; %1 rows, %2").arg(tb.rows.size()).arg(same), 1.1));
    }

    const QString busiest = db->scalar(QStringLiteral(
        "SELECT code FROM (SELECT debit_code AS code FROM entries UNION ALL SELECT credit_code FROM entries) "
        "GROUP BY code ORDER BY COUNT(*) DESC, code LIMIT 1")).toString();
    LedgerCard card;
    const CardFloor cardFloor(*db, busiest, from, to);
    if (cardFloor.usable()) {
        const Timed t = bestOfMs(3, [&] { card = reports.generalLedger(busiest, ReportRange{from, to}); },
                                 [&] { cardFloor.run(); });
        add(ratioFigures(QStringLiteral("general ledger, busiest account"),
                         QStringLiteral("its own SQL through SQLite"), t,
                         QStringLiteral("best of 3; account %1, %2 lines").arg(busiest).arg(card.rows.size()), 1.3));
    } else {
        const double gl = medianMs(3, [&] { card = reports.generalLedger(busiest, ReportRange{from, to}); });
        figures.push_back({QStringLiteral("general ledger, busiest account"), gl, QStringLiteral("ms"),
                           QStringLiteral("median of 3; account %1, %2 lines; the driver's SQLite is not this one")
                               .arg(busiest)
                               .arg(card.rows.size())});
    }
    LedgerCard capped;
    const double glCapped = medianMs(3, [&] { capped = reports.generalLedger(busiest, ReportRange{from, to}, 5000); });
    figures.push_back({QStringLiteral("general ledger as the screen reads it"), glCapped, QStringLiteral("ms"),
                       QStringLiteral("median of 3; 5000 rows kept, %1 counted").arg(capped.omitted + capped.rows.size())});

    const ReportRange march = ReportRange::month(QDate(from.year(), 3, 1));
    qint64 lines = 0;
    const double chrono = medianMs(3, [&] { lines = reports.chronological(march).size(); });
    figures.push_back({QStringLiteral("chronological register, one month"), chrono, QStringLiteral("ms"),
                       QStringLiteral("median of 3; %1 entry lines").arg(lines)});
    return figures;
}

} // namespace tolmo::bench
