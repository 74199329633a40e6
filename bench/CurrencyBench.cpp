#include "CurrencyBench.h"

#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/currency/CurrencyService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace tolmo::bench {

namespace {

const QString currencyChief = QStringLiteral("Главна");

} // namespace

std::vector<Figure> currencyFigures(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("currencies.bmk"));
    QFile::remove(path);
    auto db = Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Валути ООД");
    info.eik = QStringLiteral("123456786");
    const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, currencyChief);
    if (!created.ok())
        return {{QStringLiteral("revaluation"), 0, QStringLiteral("ms"), QStringLiteral("COMPANY NOT CREATED: %1").arg(created.error)}};

    // 1 000 opening items of 100 partners in three currencies, half of them
    // receivables, each booked at a rate that the month's end has left.
    static const char *const codes[] = {"USD", "GBP", "CHF"};
    {
        Transaction tx(*db);
        const KeptStatement partner(*db, QStringLiteral("INSERT INTO partners (name, country) VALUES (?, 'US')"));
        for (int p = 0; p < 100; ++p)
            partner.exec({QStringLiteral("Partner %1").arg(p + 1)});
        const qint64 firstPartner = db->scalar(QStringLiteral("SELECT MIN(id) FROM partners WHERE name LIKE 'Partner %'")).toLongLong();
        const KeptStatement item(*db, QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, "
                                                     "amount_cents, currency, fx_amount_cents) VALUES (?, ?, ?, '2026-01-15', ?, ?, ?)"));
        for (int i = 0; i < 1000; ++i) {
            const qint64 fx = 10000 + 137 * i;
            item.exec({firstPartner + i % 100, i % 2 == 0 ? QStringLiteral("411") : QStringLiteral("401"),
                      QStringLiteral("OI-%1").arg(i + 1), fx * 9 / 10, QLatin1String(codes[i % 3]), fx});
        }
        db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES "
                                "('2026-03-31', 'USD', 1081100), ('2026-03-31', 'GBP', 855130), ('2026-03-31', 'CHF', 946700)"));
        tx.commit();
    }
    std::vector<Figure> figures;
    const CurrencyService currencies(*db, currencyChief);
    const QDate monthEnd(2026, 3, 31);
    qsizetype listed = 0;
    const double positions = medianMs(5, [&] { listed = currencies.positions(monthEnd).size(); });
    figures.push_back({QStringLiteral("currency positions of 1 000 open items"), positions, QStringLiteral("ms"),
                       QStringLiteral("median of 5; %1 positions").arg(listed)});
    QElapsedTimer timer;
    timer.start();
    const IdResult run = currencies.revalue(monthEnd, true);
    figures.push_back({QStringLiteral("revaluation of 1 000 open items in currency"), double(timer.nsecsElapsed()) / 1e6,
                       QStringLiteral("ms"),
                       QStringLiteral("one run, posted; goal: under 1 s%1")
                           .arg(run.ok() ? QString() : QStringLiteral("; RUN FAILED: ") + run.error)});
    return figures;
}

} // namespace tolmo::bench
