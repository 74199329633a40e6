/*
 * Builds a fresh company file with 5 000 fixed assets, accrues 2025 month by month and then times
 * January 2026 on top of it. The order matters: the company comes before its assets, the assets
 * are committed before the accruals, and January is measured as a draft before it is posted, so
 * the two screens timed last come after the posting. Each measurement becomes a Figure of name,
 * value, unit and note, while a failed setup returns a single Figure with the error in its note.
 */
#include "AssetBench.h"

#include "data/Database.h"
#include "services/assets/AssetService.h"
#include "services/company/CompanyService.h"
#include "views/assets/AssetViews.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace tolmo::bench {

namespace {

const QString assetChief = QStringLiteral("Главна Счетоводителка");
constexpr int benchAssets = 5000;

} // namespace

std::vector<Figure> assetFigures(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("assets.bmk"));
    // A file left by an earlier run in the same folder would otherwise be opened with its company
    // and assets still inside.
    QFile::remove(path);
    auto db = Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Активи ООД");
    info.eik = QStringLiteral("123456786");
    const IdResult created =
        CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, assetChief);
    if (!created.ok())
        return {{QStringLiteral("asset company"), 0, QStringLiteral("s"),
                 QStringLiteral("COMPANY NOT CREATED: %1").arg(created.error)}};
    const AssetService assets(*db, assetChief);
    {
        // Four accounts pairs, three methods, every tenth asset improved and
        // every fiftieth out of use for a while.
        Transaction tx(*db);
        for (const char *code : {"2041", "2042", "241", "2412", "603"}) {
            // The chart loaded above may already hold the account, so the row is inserted only
            // where the code is absent.
            if (!db->scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ?)"),
                            {QString::fromLatin1(code)})
                     .toBool())
                db->exec(QStringLiteral("INSERT INTO accounts (code, name, kind) VALUES (?, 'Пейка', 'active')"),
                         {QString::fromLatin1(code)});
        }
        // The method is changed by SQL after the asset has been saved, since it needs the id that
        // the save returns.
        const KeptStatement declining(*db, QStringLiteral("UPDATE fixed_assets SET method = 'declining' WHERE id = ?"));
        const KeptStatement improvement(*db, QStringLiteral("INSERT INTO asset_events (asset_id, event_date, kind, amount_cents) "
                                                            "VALUES (?, '2025-06-15', 'improvement', 20000)"));
        const KeptStatement suspension(*db, QStringLiteral("INSERT INTO asset_suspensions (asset_id, from_date, until_date) "
                                                           "VALUES (?, '2025-09-01', '2025-11-30')"));
        for (int i = 1; i <= benchAssets; ++i) {
            FixedAsset a;
            a.inventoryNo = QStringLiteral("DA%1").arg(i, 5, 10, QLatin1Char('0'));
            a.name = QStringLiteral("Актив %1").arg(i);
            // Two remainders give the four pairs: i = 1 takes 2041 with 241, i = 2 takes 2042 with
            // 241, i = 3 takes 2041 with 2412 and i = 6 takes 2042 with 2412.
            a.account = i % 2 ? QStringLiteral("2041") : QStringLiteral("2042");
            a.depreciationAccount = i % 3 ? QStringLiteral("241") : QStringLiteral("2412");
            a.taxCategory = QStringLiteral("II");
            // Even numbers fall in 2024 and odd ones in 2025: i = 10 gives 10 November 2024, i =
            // 11 gives 10 December 2025. No asset is commissioned later than that, so January 2026
            // meets the full set.
            a.commissionedOn = QDate(2024 + i % 2, 1 + i % 12, 10);
            a.cost = Money{100000 + i * 137};
            a.rate = Decimal{(10 + i % 15) * 1000000};
            a.taxRate = Decimal{30000000};
            const IdResult saved = assets.save(a);
            if (!saved.ok())
                return {{QStringLiteral("asset company"), 0, QStringLiteral("s"),
                         QStringLiteral("ASSET NOT SAVED: %1").arg(saved.error)}};
            if (i % 7 == 0)
                declining.exec({saved.id});
            // Multiples of ten are even and so commissioned in 2024, before the improvement of
            // June 2025; the same holds for the suspensions below. Asset 350 is the first to get
            // the declining method, an improvement and a suspension together.
            if (i % 10 == 0)
                improvement.exec({saved.id});
            if (i % 50 == 0)
                suspension.exec({saved.id});
        }
        tx.commit();
    }
    std::vector<Figure> figures;
    // The year 2025 booked month by month, then the months of 2026 one by one.
    QElapsedTimer year;
    year.start();
    for (int month = 1; month <= 12; ++month)
        assets.accrue(2025, month, true);
    figures.push_back({QStringLiteral("twelve months booked for 5 000 assets"), year.nsecsElapsed() / 1e6,
                       QStringLiteral("ms"), QStringLiteral("once")});
    // The draft has to be measured before January is posted below, as it is the same month.
    const double draft = medianMs(3, [&] { assets.accrue(2026, 1, false); });
    figures.push_back({QStringLiteral("monthly depreciation of 5 000 assets, as a draft"), draft, QStringLiteral("ms"),
                       QStringLiteral("median of 3, each replacing the last draft; goal under 3000")});
    QElapsedTimer posted;
    posted.start();
    const IdResult booked = assets.accrue(2026, 1, true);
    figures.push_back({QStringLiteral("monthly depreciation of 5 000 assets, posted"), posted.nsecsElapsed() / 1e6,
                       QStringLiteral("ms"),
                       booked.ok() ? QStringLiteral("once; goal under 3000")
                                   : QStringLiteral("REFUSED: %1").arg(booked.error)});
    // Both screens share this context, whose two dates lie in January 2026, the month posted just
    // above.
    const views::Context ctx{*db, assetChief, QString(), QDate(2026, 1, 1), QDate(2026, 1, 20),
                             QString(), QDate(), QDate(), false};
    qsizetype planRows = 0;
    const double plan = medianMs(3, [&] { planRows = views::depreciationPlanView(ctx).rows.size(); });
    figures.push_back({QStringLiteral("plan screen fa.p of 5 000 assets"), plan, QStringLiteral("ms"),
                       QStringLiteral("median of 3; %1 rows; goal under 5000").arg(planRows)});
    qsizetype registerRows = 0;
    // The trailing underscore is needed because register is a reserved word in C++.
    const double register_ = medianMs(5, [&] { registerRows = views::assetRegisterView(ctx).rows.size(); });
    figures.push_back({QStringLiteral("register screen fa.r of 5 000 assets"), register_, QStringLiteral("ms"),
                       QStringLiteral("median of 5; %1 rows; goal under 1000").arg(registerRows)});
    return figures;
}

} // namespace tolmo::bench
