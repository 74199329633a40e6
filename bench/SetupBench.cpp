#include "SetupBench.h"

#include "data/Database.h"
#include "services/ledger/ChartService.h"
#include "services/company/CompanyService.h"
#include "services/ledger/OpeningBalanceService.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace tolmo::bench {

namespace {

const QString prototype = QStringLiteral(":/seed/chart_prototype.json");
const QString user = QStringLiteral("Бенчмарк");

CompanyInfo benchCompany()
{
    CompanyInfo info;
    info.name = QStringLiteral("Бенчмарк ООД");
    info.eik = QStringLiteral("123456786");
    info.iban = QStringLiteral("BG80BNBG96611020345678");
    return info;
}

std::unique_ptr<Database> newCompany(const QString &path)
{
    QFile::remove(path);
    auto db = Database::open(path);
    const IdResult r = CompanyService(*db).create(benchCompany(), prototype, 2026, user);
    if (!r.ok())
        qFatal("create: %s", qPrintable(r.error));
    return db;
}

// Section 8 with ten groups, a hundred subgroups and 4 889 posting accounts
// under them: 5 000 lines, written children first so that the import has to
// sort them, kinds as keys and as titles.
QString chartFile()
{
    const QStringList kinds = {QStringLiteral("active"), QStringLiteral("Пасивна"), QStringLiteral("off_balance"),
                               QStringLiteral("активно-пасивна")};
    QStringList lines{QStringLiteral("сметка;наименование;вид;аналитичност")};
    for (int i = 4888; i >= 0; --i) {
        const int group = 800 + i / 49;
        lines << QStringLiteral("%1%2;Сметка %1-%2;%3;%4")
                     .arg(group)
                     .arg(i % 49, 2, 10, QLatin1Char('0'))
                     .arg(kinds.at(i % kinds.size()), i % 7 == 0 ? QStringLiteral("по контрагенти") : QString());
    }
    for (int g = 899; g >= 800; --g)
        lines << QStringLiteral("%1;Подгрупа %1;group;—").arg(g);
    for (int g = 89; g >= 80; --g)
        lines << QStringLiteral("%1;Група %1;Групова").arg(g);
    lines << QStringLiteral("8;Задбалансови сметки;");
    return lines.join(QStringLiteral("\r\n"));
}

// 10 000 lines over partner and plain accounts; partners named by name in
// another letter case and by EIK.
QString openingFile(int partners)
{
    const QStringList plain = {QStringLiteral("501"), QStringLiteral("503"), QStringLiteral("302"),
                               QStringLiteral("304"), QStringLiteral("4531")};
    QStringList lines{QStringLiteral("сметка;контрагент;дебит;кредит")};
    for (int i = 0; i < 10000; ++i) {
        const int p = i % partners;
        if (i % 4 == 0)
            lines << QStringLiteral("%1;;%2,%3;").arg(plain.at(i % plain.size())).arg(1000 + i).arg(i % 100, 2, 10, QLatin1Char('0'));
        else if (i % 4 == 1)
            lines << QStringLiteral("411;КОНТРАГЕНТ %1;1 %2,50;").arg(p).arg(i % 1000, 3, 10, QLatin1Char('0'));
        else if (i % 4 == 2)
            lines << QStringLiteral("401;%1;;%2").arg(200000000 + p).arg(i);
        else
            lines << QStringLiteral("101;;;%1").arg(i);
    }
    return lines.join(QLatin1Char('\n'));
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

std::vector<SetupFigure> setupFigures(const QString &folder)
{
    std::vector<SetupFigure> figures;
    const QDir dir(folder);

    {
        std::vector<double> times;
        for (int i = 0; i < 9; ++i) {
            const QString path = dir.filePath(QStringLiteral("setup-create-%1.bmk").arg(i));
            auto db = Database::open(path); // the migrations are measured on their own
            QElapsedTimer timer;
            timer.start();
            const IdResult r = CompanyService(*db).create(benchCompany(), prototype, 2026, user);
            times.push_back(timer.nsecsElapsed() / 1e6);
            if (!r.ok())
                qFatal("create: %s", qPrintable(r.error));
        }
        figures.push_back({QStringLiteral("CompanyService::create, chart prototype"), median(times),
                           QStringLiteral("ms"), QStringLiteral("median of 9; file-backed, migrations not counted")});
    }

    {
        // Each run on a new company, made outside the time. Beside it, in
        // turn: the same rows (the accounts, their analytics and the log of
        // each) written through kept statements in one transaction that
        // takes the same lock, on a new company of its own.
        const QString text = chartFile();
        const auto added = [](const Database &db, qint64 accountsAfter, qint64 logAfter) {
            std::vector<std::pair<QString, QVariantList>> rows;
            QSqlQuery a = db.exec(QStringLiteral("SELECT code, parent_code, name, kind, analytics, active FROM accounts "
                                                 "WHERE rowid > ? ORDER BY rowid"),
                                  {accountsAfter});
            while (a.next())
                rows.push_back({QStringLiteral("a"), {a.value(0), a.value(1), a.value(2), a.value(3), a.value(4), a.value(5)}});
            QSqlQuery f = db.exec(QStringLiteral("SELECT f.account_code, f.feature, f.required FROM account_features f "
                                                 "JOIN accounts a ON a.code = f.account_code WHERE a.rowid > ? "
                                                 "ORDER BY 1, 2"),
                                  {accountsAfter});
            while (f.next())
                rows.push_back({QStringLiteral("f"), {f.value(0), f.value(1), f.value(2)}});
            QSqlQuery l = db.exec(QStringLiteral("SELECT user_name, action, entity, entity_id, details FROM audit_log "
                                                 "WHERE id > ? ORDER BY id"),
                                  {logAfter});
            while (l.next())
                rows.push_back({QStringLiteral("l"), {l.value(0), l.value(1), l.value(2), l.value(3), l.value(4)}});
            return rows;
        };
        const auto marks = [](const Database &db) {
            return std::pair{db.scalar(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM accounts")).toLongLong(),
                             db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM audit_log")).toLongLong()};
        };
        // What a row list says, for the check; the log's texts name no time.
        // The floor's rows may end with what the change capture logs of its
        // own transaction: the program's rows are checked to come first.
        const auto asText = [](const std::vector<std::pair<QString, QVariantList>> &rows) {
            QStringList out;
            for (const auto &[table, values] : rows) {
                QStringList cells{table};
                for (const QVariant &v : values)
                    cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
                out << cells.join(QLatin1Char(';'));
            }
            return out;
        };
        std::vector<std::pair<QString, QVariantList>> rows;
        QStringList programRows;
        QStringList floorRows;
        Timed best{1e300, 1e300};
        int added5000 = 0;
        for (int i = 0; i < 3; ++i) {
            {
                auto db = newCompany(dir.filePath(QStringLiteral("setup-chart.bmk")));
                const auto [accountsAfter, logAfter] = marks(*db);
                QElapsedTimer timer;
                timer.start();
                const ChartImportResult r = ChartService(*db, user).importCsv(text);
                best.work = std::min(best.work, timer.nsecsElapsed() / 1e6);
                if (!r.errors.isEmpty())
                    qFatal("chart import: %s", qPrintable(r.errors.first()));
                added5000 = r.added;
                if (rows.empty()) {
                    rows = added(*db, accountsAfter, logAfter);
                    programRows = asText(rows);
                }
            }
            {
                auto db = newCompany(dir.filePath(QStringLiteral("setup-chart-floor.bmk")));
                const auto [accountsAfter, logAfter] = marks(*db);
                QElapsedTimer timer;
                timer.start();
                {
                    Transaction tx(*db);
                    const KeptStatement account(*db, QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind, "
                                                                    "analytics, active) VALUES (?, ?, ?, ?, ?, ?)"));
                    const KeptStatement feature(*db, QStringLiteral("INSERT INTO account_features (account_code, feature, "
                                                                    "required) VALUES (?, ?, ?)"));
                    const KeptStatement log(*db, QStringLiteral("INSERT INTO audit_log (user_name, action, entity, "
                                                                "entity_id, details) VALUES (?, ?, ?, ?, ?)"));
                    for (const auto &[table, values] : rows)
                        (table == QLatin1String("a") ? account : table == QLatin1String("f") ? feature : log).exec(values);
                    tx.commit();
                }
                best.floor = std::min(best.floor, timer.nsecsElapsed() / 1e6);
                if (floorRows.isEmpty())
                    floorRows = asText(added(*db, accountsAfter, logAfter));
            }
        }
        for (const Figure &f : ratioFigures(QStringLiteral("ChartService::importCsv, 5 000 accounts"),
                                            QStringLiteral("chart, the same rows written through kept statements"), best,
                                            QStringLiteral("best of 3, in turn with its floor; %1 added; %2; goal: under 2 000")
                                                .arg(added5000)
                                                .arg(agreement(!programRows.isEmpty()
                                                                   && floorRows.mid(0, programRows.size()) == programRows,
                                                               QStringLiteral("rows"))),
                                            3))
            figures.push_back(f);
    }

    {
        const int partners = 1000;
        auto db = newCompany(dir.filePath(QStringLiteral("setup-opening.bmk")));
        {
            Transaction tx(*db);
            const KeptStatement partner(*db, QStringLiteral("INSERT INTO partners (name, eik) VALUES (?, ?)"));
            for (int p = 0; p < partners; ++p)
                partner.exec({QStringLiteral("Контрагент %1").arg(p), QString::number(200000000 + p)});
            tx.commit();
        }
        const QString text = openingFile(partners);
        // The rows as a text, to check that the floor wrote what the import did.
        const auto rowsText = [&db] {
            QStringList rows;
            QSqlQuery q = db->exec(QStringLiteral("SELECT account_code, partner_id, amount_cents, currency, fx_amount_cents "
                                                  "FROM opening_balances WHERE fiscal_year = 2026 "
                                                  "ORDER BY account_code, partner_id"));
            while (q.next())
                rows << QStringLiteral("%1;%2;%3;%4;%5").arg(q.value(0).toString(), q.value(1).toString(),
                                                            q.value(2).toString(), q.value(3).toString(),
                                                            q.value(4).toString());
            return rows;
        };
        const IdResult first = OpeningBalanceService(*db, user).importCsv(2026, text, true);
        if (!first.ok())
            qFatal("opening import: %s", qPrintable(first.error));
        const QStringList imported = rowsText();
        // Beside the import, in turn: the same rows written through a kept
        // statement in one transaction that takes the same lock, over the
        // year's rows taken away.
        QList<QVariantList> values;
        {
            QSqlQuery q = db->exec(QStringLiteral("SELECT account_code, fiscal_year, partner_id, amount_cents, currency, "
                                                  "fx_amount_cents FROM opening_balances WHERE fiscal_year = 2026"));
            while (q.next())
                values.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
        }
        qint64 lines = first.id;
        QStringList written;
        QString problem;
        const Timed t = bestOfMs(
            5,
            [&] {
                const IdResult r = OpeningBalanceService(*db, user).importCsv(2026, text, true);
                if (!r.ok())
                    problem = r.error;
                lines = r.id;
            },
            [&] {
                // The file read line by line into its fields, as any import must.
                qsizetype fields = 0;
                for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
                    fields += line.split(QLatin1Char(';')).size();
                if (fields == 0)
                    problem = QStringLiteral("empty file");
                Transaction tx(*db);
                db->exec(QStringLiteral("DELETE FROM opening_balances WHERE fiscal_year = 2026"));
                const KeptStatement insert(*db, QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, "
                                                               "partner_id, amount_cents, currency, fx_amount_cents) "
                                                               "VALUES (?, ?, ?, ?, ?, ?)"));
                for (const QVariantList &row : std::as_const(values))
                    insert.exec(row);
                tx.commit();
            });
        written = rowsText();
        if (!problem.isEmpty())
            qFatal("opening import: %s", qPrintable(problem));
        for (const Figure &f : ratioFigures(QStringLiteral("OpeningBalanceService::importCsv, 10 000 lines"),
                                            QStringLiteral("opening balances, the same rows written through a kept statement"),
                                            t,
                                            QStringLiteral("best of 5, in turn with its floor; %1 lines, %2 rows, from "
                                                           "leva; %3; goal: under 2 000")
                                                .arg(lines)
                                                .arg(imported.size())
                                                .arg(agreement(written == imported && !imported.isEmpty(),
                                                               QStringLiteral("rows"))),
                                            3))
            figures.push_back(f);
    }
    return figures;
}

} // namespace tolmo::bench
