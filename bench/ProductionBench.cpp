#include "ProductionBench.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/company/CompanyService.h"
#include "services/stock/ProductionService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace tolmo::bench {

namespace {

const QString productionChief = QStringLiteral("Главна");

// A goods item on 302 with three receipts of 10 units, so FIFO has layers.
qint64 productionMaterial(const Database &db, const QString &code)
{
    const qint64 id = keptStatement(db, QStringLiteral("INSERT INTO stock_items (code, name, unit, account_code, valuation) "
                                                       "VALUES (?, ?, 'кг', '302', 'fifo')"))
                          .insert({code, QStringLiteral("Материал %1").arg(code)});
    for (int i = 0; i < 3; ++i)
        keptExec(db, QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, kind) "
                               "VALUES (?, ?, 10000, ?, 'receipt')"),
                {id, isoDate(QDate(2026, 1, 5 + i)), 1000 + 37 * i});
    return id;
}

qint64 productionProduct(const Database &db, const QString &code)
{
    return keptStatement(db, QStringLiteral("INSERT INTO stock_items (code, name, unit, account_code) VALUES (?, ?, 'бр', '303')"))
        .insert({code, QStringLiteral("Изделие %1").arg(code)});
}

qint64 productionRecipe(const Database &db, qint64 product, const QList<qint64> &materials)
{
    const qint64 id = keptStatement(db, QStringLiteral("INSERT INTO recipes (item_id, name, output_qty_milli) VALUES (?, ?, 1000)"))
                          .insert({product, QStringLiteral("Рецепта %1").arg(product)});
    for (const qint64 m : materials)
        keptExec(db, QStringLiteral("INSERT INTO recipe_lines (recipe_id, item_id, qty_milli, waste_micros) "
                               "VALUES (?, ?, 100, 2500000)"),
                {id, m});
    keptExec(db, QStringLiteral("INSERT INTO recipe_costs (recipe_id, title, amount_cents) VALUES (?, 'Труд', 1500)"), {id});
    return id;
}

} // namespace

std::vector<Figure> productionFigures(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("production.bmk"));
    QFile::remove(path);
    auto db = Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Цех ООД");
    info.eik = QStringLiteral("123456786");
    const IdResult created =
        CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, productionChief);
    if (!created.ok())
        return {{QStringLiteral("production company"), 0, QStringLiteral("s"),
                 QStringLiteral("COMPANY NOT CREATED: %1").arg(created.error)}};
    db->exec(QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind) VALUES "
                            "('303', '3', 'Продукция', 'active'), ('307', '3', 'Незавършено производство', 'active')"));

    // The tree: a top recipe of 20 lines, 4 of them half-made products whose
    // recipes have 20 lines each, 5 of which are again half-made with 20
    // lines each: 20 + 4 × 20 + 5 × 20 = 200 lines on three levels.
    QList<qint64> tree;
    {
        Transaction tx(*db);
        int codes = 0;
        auto materials = [&](int count) {
            QList<qint64> list;
            for (int i = 0; i < count; ++i)
                list.append(productionMaterial(*db, QStringLiteral("M%1").arg(++codes, 4, 10, QLatin1Char('0'))));
            return list;
        };
        QList<qint64> third;
        for (int i = 0; i < 5; ++i) {
            const qint64 half = productionProduct(*db, QStringLiteral("H3-%1").arg(i));
            tree.append(productionRecipe(*db, half, materials(20)));
            third.append(half);
        }
        QList<qint64> second;
        for (int i = 0; i < 4; ++i) {
            const qint64 half = productionProduct(*db, QStringLiteral("H2-%1").arg(i));
            QList<qint64> lines = materials(i == 0 ? 15 : 20);
            if (i == 0)
                lines.append(third);
            tree.append(productionRecipe(*db, half, lines));
            second.append(half);
        }
        QList<qint64> top = materials(16);
        top.append(second);
        tree.append(productionRecipe(*db, productionProduct(*db, QStringLiteral("TOP")), top));
        tx.commit();
    }
    const ProductionService production(*db, productionChief);
    int lines = 0;
    qint64 total = 0;
    const double costing = medianMs(5, [&] {
        lines = 0;
        total = 0;
        for (const Recipe &r : production.recipes(false)) {
            if (!tree.contains(r.id))
                continue;
            const Costing c = production.costing(r, 5000, QDate(2026, 3, 31));
            lines += int(c.lines.size());
            total += c.materials.cents + c.costs.cents;
        }
    });
    std::vector<Figure> figures;
    figures.push_back({QStringLiteral("costing a recipe tree of 200 lines, three levels"), costing, QStringLiteral("ms"),
                       QStringLiteral("median of 5; %1 lines costed, recipes read once; goal: under 100 ms").arg(lines)});

    // An order of 100 materials, issued by the norms and completed at once.
    qint64 big = 0;
    {
        Transaction tx(*db);
        QList<qint64> materials;
        for (int i = 0; i < 100; ++i)
            materials.append(productionMaterial(*db, QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0'))));
        big = productionRecipe(*db, productionProduct(*db, QStringLiteral("BIG")), materials);
        tx.commit();
    }
    std::vector<double> issues;
    std::vector<double> completions;
    QString problem;
    for (int run = 0; run < 3 && problem.isEmpty(); ++run) {
        const IdResult started = production.start(big, QDate(2026, 3, 10), 10000, 1, QStringLiteral("307"), QString());
        if (!started.ok()) {
            problem = started.error;
            break;
        }
        QElapsedTimer timer;
        timer.start();
        const IdResult issued = production.issueMaterials(started.id, QDate(2026, 3, 10), {});
        issues.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        const IdResult done = production.complete(started.id, QDate(2026, 3, 10), 10000, true, QString(), QDate());
        completions.push_back(timer.nsecsElapsed() / 1e6);
        if (!issued.ok() || !done.ok())
            problem = issued.error + done.error;
    }
    std::sort(issues.begin(), issues.end());
    std::sort(completions.begin(), completions.end());
    const QString failed = problem.isEmpty() ? QString() : QStringLiteral("; FAILED: ") + problem;
    figures.push_back({QStringLiteral("issuing 100 materials to an order by the norms"),
                       issues.empty() ? 0 : issues[issues.size() / 2], QStringLiteral("ms"),
                       QStringLiteral("median of 3; FIFO plans, one posted voucher of 100 lines%1").arg(failed)});
    figures.push_back({QStringLiteral("completing an order of 100 materials"),
                       completions.empty() ? 0 : completions[completions.size() / 2], QStringLiteral("ms"),
                       QStringLiteral("median of 3; finishing voucher, receipt and entries; goal: under 200 ms%1").arg(failed)});
    return figures;
}

} // namespace tolmo::bench
