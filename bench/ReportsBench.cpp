#include "ReportsBench.h"

#include "data/Database.h"
#include "services/reports/Reports.h"

#include <QSqlQuery>

namespace tolmo::bench {

namespace {

// The turnovers of every account over the range, as anyone would write them
// by hand, with the opening balances of the year's movement before `from`.
Money bareGroupBy(const Database &db, const QDate &from, const QDate &to)
{
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT code, SUM(dr), SUM(cr) FROM ("
        " SELECT e.debit_code AS code, e.amount_cents AS dr, 0 AS cr FROM entries e"
        " JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ?"
        " UNION ALL"
        " SELECT e.credit_code, 0, e.amount_cents FROM entries e"
        " JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ?"
        ") GROUP BY code"),
        {isoDate(from), isoDate(to), isoDate(from), isoDate(to)});
    Money debit;
    while (q.next())
        debit += Money{q.value(1).toLongLong()};
    return debit;
}

} // namespace

std::vector<Figure> reportsFigures(const QString &syntheticFile, const QDate &from, const QDate &to)
{
    std::vector<Figure> figures;
    auto db = Database::open(syntheticFile);
    const Reports reports(*db, false);

    struct Span {
        const char *name;
        ReportRange range;
    };
    const Span spans[] = {
        {"year", ReportRange{from, to}},
        {"01.08-31.12", ReportRange{QDate(from.year(), 8, 1), QDate(from.year(), 12, 31)}},
    };
    for (const Span &span : spans) {
        TrialBalance tb;
        const double viaReports = medianMs(5, [&] { tb = reports.trialBalance(span.range, false); });
        Money plainDebit;
        const double plain = medianMs(5, [&] { plainDebit = bareGroupBy(*db, span.range.from, span.range.to); });
        const QString same = plainDebit == tb.debit ? QStringLiteral("same debit total")
                                                    : QStringLiteral("TOTALS DIFFER");
        figures.push_back({QStringLiteral("trial balance, %1").arg(QLatin1String(span.name)), viaReports,
                           QStringLiteral("ms"), QStringLiteral("median of 5; %1 rows").arg(tb.rows.size())});
        figures.push_back({QStringLiteral("bare GROUP BY, %1").arg(QLatin1String(span.name)), plain,
                           QStringLiteral("ms"), QStringLiteral("median of 5; %1").arg(same)});
        figures.push_back({QStringLiteral("trial balance / GROUP BY, %1").arg(QLatin1String(span.name)),
                           viaReports / plain, QStringLiteral("x"), QStringLiteral("goal: at most 3")});
    }

    const QString busiest = db->scalar(QStringLiteral(
        "SELECT code FROM (SELECT debit_code AS code FROM entries UNION ALL SELECT credit_code FROM entries) "
        "GROUP BY code ORDER BY COUNT(*) DESC, code LIMIT 1")).toString();
    LedgerCard card;
    const double gl = medianMs(3, [&] { card = reports.generalLedger(busiest, ReportRange{from, to}); });
    figures.push_back({QStringLiteral("general ledger, busiest account, year"), gl, QStringLiteral("ms"),
                       QStringLiteral("median of 3; account %1, %2 lines").arg(busiest).arg(card.rows.size())});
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
