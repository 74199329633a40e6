#include "SaftBench.h"

#include "LedgerFloor.h"
#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/exchange/SaftService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlRecord>
#include <QSqlError>
#include <QSqlQuery>

#include <malloc.h>

namespace tolmo::bench {

namespace {

constexpr int saftPartners = 20000;
constexpr int saftSales = 25000;     // two entry lines each: 411/702, 411/4532
constexpr int saftPurchases = 10000; // 602/401, 4531/401
constexpr int saftPayments = 15000;  // 503/411, 401/503

// The peak resident size of the process since the last reset, in MB.
double saftPeakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The peak is counted from what the process holds now: the memory earlier
// groups of the run freed goes back to the system first, so that the peak
// is the file's own need on top of the live data, not what the allocator
// kept of a stock of half a million moves built before it.
void saftResetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void buildSaftMonth(const Database &db)
{
    CompanyInfo info;
    info.name = QStringLiteral("Голяма търговия АД");
    info.eik = QStringLiteral("204000123");
    info.vatNumber = QStringLiteral("BG204000123");
    info.iban = QStringLiteral("BG80BNBG96611020345678");
    const IdResult created = CompanyService(db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026,
                                                       QStringLiteral("Бенчмарк"));
    if (!created.ok())
        qFatal("saft bench: %s", qPrintable(created.error));
    const SaftService saft(db, QStringLiteral("Бенчмарк"));
    SaftSettings settings;
    settings.city = QStringLiteral("София");
    settings.contactFirst = QStringLiteral("Мария");
    settings.contactLast = QStringLiteral("Иванова");
    saft.saveSettings(settings);
    saft.mapAccount(QStringLiteral("601"), QStringLiteral("60105"));
    saft.mapAccount(QStringLiteral("602"), QStringLiteral("60202"));
    saft.setAccountsReviewed(true);

    Transaction tx(db);
    db.exec(QStringLiteral("INSERT OR IGNORE INTO cash_accounts (kind, name, account_code, iban, is_default) "
                           "VALUES ('bank', 'Банка', '503', 'BG80BNBG96611020345678', 1)"));
    {
        QSqlQuery q(db.handle());
        q.prepare(QStringLiteral("INSERT INTO partners (id, name, eik, vat_number, city, country) VALUES (?, ?, ?, ?, 'София', 'BG')"));
        for (int i = 1; i <= saftPartners; ++i) {
            const QString eik = QStringLiteral("%1").arg(100000000 + i);
            q.addBindValue(i + 100000);
            q.addBindValue(QStringLiteral("Контрагент %1 ООД").arg(i));
            q.addBindValue(eik);
            q.addBindValue(i % 3 == 0 ? QVariant(QStringLiteral("BG") + eik) : QVariant());
            if (!q.exec())
                qFatal("saft bench partners");
        }
    }
    QSqlQuery doc(db.handle());
    doc.prepare(QStringLiteral("INSERT INTO documents (id, type_code, kind, number, doc_date, partner_id, basis, "
                               "vat_base_cents, vat_amount_cents) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery entry(db.handle());
    entry.prepare(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note, partner_id) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery line(db.handle());
    line.prepare(QStringLiteral("INSERT INTO document_lines (document_id, line_no, description, quantity_micros, unit, price_micros, "
                                "base_cents, vat_rate_micros, vat_cents, deal_code, account_code) "
                                "VALUES (?, 1, 'Стока', 1000000, 'бр', ?, ?, 20000000, ?, '20', ?)"));
    QSqlQuery vat(db.handle());
    vat.prepare(QStringLiteral("INSERT INTO vat_entries (document_id, deal_code, base_cents, vat_cents, rate_micros, period) "
                               "VALUES (?, ?, ?, ?, 20000000, '2026-03')"));
    const auto run = [](QSqlQuery &q, const QVariantList &values) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            qFatal("saft bench: %s", qPrintable(q.lastError().text()));
    };
    qint64 id = 0;
    const auto add = [&](const QString &type, const QString &kind, int day, qint64 partner, qint64 base,
                         const QList<std::array<QString, 2>> &pairs, const QList<qint64> &amounts, bool invoice) {
        ++id;
        run(doc, {id, type, kind, QString::number(id), QStringLiteral("2026-03-%1").arg(day, 2, 10, QLatin1Char('0')), partner,
                  QStringLiteral("Документ %1").arg(id), base, base / 5});
        for (int i = 0; i < pairs.size(); ++i)
            run(entry, {id, i + 1, pairs.at(i)[0], pairs.at(i)[1], amounts.at(i), QStringLiteral(""), partner});
        if (invoice) {
            run(line, {id, base * 10000, base, base / 5, kind == QLatin1String("sell") ? QStringLiteral("702") : QStringLiteral("602")});
            run(vat, {id, kind == QLatin1String("sell") ? QStringLiteral("20") : QStringLiteral("ПДК"), base, base / 5});
        }
    };
    for (int i = 0; i < saftSales; ++i) {
        const qint64 base = 1000 + i % 97 * 100;
        add(QStringLiteral("ФА"), QStringLiteral("sell"), 1 + i % 28, 100001 + i % saftPartners, base,
            {{QStringLiteral("411"), QStringLiteral("702")}, {QStringLiteral("411"), QStringLiteral("4532")}}, {base, base / 5}, true);
    }
    for (int i = 0; i < saftPurchases; ++i) {
        const qint64 base = 2000 + i % 89 * 100;
        add(QStringLiteral("ФП"), QStringLiteral("buy"), 1 + i % 28, 100001 + (i * 7) % saftPartners, base,
            {{QStringLiteral("602"), QStringLiteral("401")}, {QStringLiteral("4531"), QStringLiteral("401")}}, {base, base / 5}, true);
    }
    for (int i = 0; i < saftPayments; ++i) {
        add(QStringLiteral("БИ"), QStringLiteral("bank"), 1 + i % 28, 100001 + (i * 13) % saftPartners, 0,
            {{QStringLiteral("503"), QStringLiteral("411")}, {QStringLiteral("401"), QStringLiteral("503")}}, {1500, 900}, false);
    }
    db.exec(QStringLiteral("UPDATE documents SET status = 'posted', posted_at = created_at WHERE status = 'draft'"));
    tx.commit();
}

// The least a monthly SAF-T file of the month costs: its rows read once
// (the partners, the accounts, the month's documents with their entries,
// VAT entries and lines, and the year's lines before the month summed by
// account and partner for the openings) and as many bytes written to a
// save file beside it and committed. Gives the documents read.
qint64 saftFloor(const Database &db, int year, int month, const QString &folder, qint64 bytes)
{
    const QDate first(year, month, 1);
    const QVariantList range{isoDate(first), isoDate(first.addMonths(1).addDays(-1))};
    const auto step = [&db](const QString &sql, const QVariantList &values) {
        QSqlQuery q = floorQuery(db, sql, values);
        qint64 rows = 0;
        const int columns = q.record().count();
        while (q.next()) {
            for (int column = 0; column < columns; ++column)
                q.value(column);
            ++rows;
        }
        return rows;
    };
    step(QStringLiteral("SELECT id, name, eik, vat_number, city, country, address FROM partners"), {});
    step(QStringLiteral("SELECT code, name, kind FROM accounts WHERE kind <> 'group'"), {});
    const qint64 documents =
        step(QStringLiteral("SELECT id, type_code, kind, number, basis, doc_date, created_at, posted_at, partner_id, "
                            "vat_base_cents, vat_amount_cents FROM documents WHERE status = 'posted' AND doc_date "
                            "BETWEEN ? AND ?"),
             range);
    for (const char *table : {"entries", "vat_entries", "document_lines"})
        step(QStringLiteral("SELECT x.* FROM documents d INDEXED BY documents_posted_dates CROSS JOIN %1 x "
                            "ON x.document_id = d.id WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ?")
                 .arg(QLatin1String(table)),
             range);
    step(QStringLiteral("SELECT e.debit_code, e.credit_code, COALESCE(e.partner_id, d.partner_id, 0), SUM(e.amount_cents) "
                        "FROM documents d INDEXED BY documents_cover CROSS JOIN entries e INDEXED BY entries_cover "
                        "ON e.document_id = d.id WHERE d.doc_date >= ? AND d.doc_date < ? AND d.status = 'posted' "
                        "GROUP BY 1, 2, 3"),
         {isoDate(QDate(year, 1, 1)), isoDate(first)});
    QSaveFile file(QDir(folder).filePath(QStringLiteral("floor.xml")));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    const QByteArray block(1 << 20, 'x');
    for (qint64 left = bytes; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    return file.commit() ? documents : -1;
}

} // namespace

std::vector<SaftFigure> saftFigures(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("saft.bmk"));
    QFile::remove(path);
    std::unique_ptr<Database> db = Database::open(path);
    buildSaftMonth(*db);
    const qint64 lines = db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries")).toLongLong();
    const SaftService saft(*db, QStringLiteral("Бенчмарк"), QStringLiteral("Brinmark"), QStringLiteral("1.0.1"));
    const QString out = QDir(folder).filePath(QStringLiteral("saft-out"));
    QDir().mkpath(out);
    std::vector<SaftFigure> figures;
    saftResetPeak();
    const double before = saftPeakMb();
    QElapsedTimer timer;
    timer.start();
    QString written;
    SaftStats stats;
    const IdResult result = saft.saveMonthly(2026, 3, out, &written, &stats);
    const double first = timer.nsecsElapsed() / 1e6;
    const double peak = saftPeakMb();
    if (!result.ok())
        qFatal("saft bench: %s", qPrintable(result.error));
    // Then beside its floor, in turn, the best of each kept.
    const qint64 bytes = QFileInfo(written).size();
    qint64 read = 0;
    Timed t = bestOfMs(
        3, [&] { saft.saveMonthly(2026, 3, out, &written, &stats); },
        [&] { read = saftFloor(*db, 2026, 3, out, bytes); });
    t.work = std::min(t.work, first);
    const QString same = read == stats.transactions ? QStringLiteral("%1 documents as its floor's").arg(read)
                                                    : QStringLiteral("FIGURES DIFFER from its floor's %1 documents").arg(read);
    for (const Figure &f : ratioFigures(QStringLiteral("SAF-T monthly file, %1 entry lines").arg(lines),
                                        QStringLiteral("SAF-T monthly file, its least SQL and bytes"), t,
                                        QStringLiteral("best of 4, in turn with its floor; %1 transactions, %2 customers, "
                                                       "%3 suppliers; %4; goal < 2000 ms")
                                            .arg(stats.transactions)
                                            .arg(stats.customers)
                                            .arg(stats.suppliers)
                                            .arg(same),
                                        1.8))
        figures.push_back(f);
    figures.push_back({QStringLiteral("SAF-T monthly file, peak memory"), peak, QStringLiteral("MB"),
                       QStringLiteral("goal < 200 MB; resident before the run %1 MB, so the file took %2 MB at its "
                                      "peak")
                           .arg(before, 0, 'f', 0)
                           .arg(peak - before, 0, 'f', 0)});
    figures.push_back({QStringLiteral("SAF-T monthly file, size"), QFileInfo(written).size() / 1048576.0, QStringLiteral("MB"),
                       QStringLiteral("streamed to disk")});
    return figures;
}

std::vector<SaftFigure> busyYearSaftFigures(const QString &folder, const QString &company, int year)
{
    std::unique_ptr<Database> db = Database::open(company);
    // The file's own contact and address, and the chart taken as reviewed:
    // the group works on the run's copy of the year.
    const SaftService saft(*db, QStringLiteral("Бенчмарк"), QStringLiteral("Brinmark"), QStringLiteral("1.0.1"));
    SaftSettings settings;
    settings.city = QStringLiteral("София");
    settings.contactFirst = QStringLiteral("Мария");
    settings.contactLast = QStringLiteral("Иванова");
    saft.saveSettings(settings);
    // The year's numbered fillers ("1900", "6904") stand for the accounts of
    // their class; each takes a standard account of it.
    static const char *const byClass[] = {"", "101", "203", "304", "498", "509", "60202", "709"};
    saft.mapAccount(QStringLiteral("602"), QStringLiteral("60202"));
    QSqlQuery fillers = db->exec(QStringLiteral("SELECT code FROM accounts WHERE kind <> 'group' AND length(code) = 4"
                                                " AND substr(code, 2, 1) = '9' AND substr(code, 1, 1) BETWEEN '1' AND '7'"));
    while (fillers.next()) {
        const QString code = fillers.value(0).toString();
        saft.mapAccount(code, QString::fromLatin1(byClass[code.at(0).digitValue()]));
    }
    saft.setAccountsReviewed(true);
    const QString out = QDir(folder).filePath(QStringLiteral("saft-year-out"));
    QDir().mkpath(out);
    const qint64 lines = db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries e JOIN documents d ON d.id = e.document_id"
                                                   " WHERE d.doc_date BETWEEN ? AND ?"),
                                    {QStringLiteral("%1-03-01").arg(year), QStringLiteral("%1-03-31").arg(year)})
                            .toLongLong();
    saftResetPeak();
    QElapsedTimer timer;
    timer.start();
    QString written;
    SaftStats stats;
    const IdResult result = saft.saveMonthly(year, 3, out, &written, &stats);
    const double ms = timer.nsecsElapsed() / 1e6;
    const double peak = saftPeakMb();
    std::vector<SaftFigure> figures;
    if (!result.ok()) {
        figures.push_back({QStringLiteral("SAF-T file of March"), ms, QStringLiteral("ms"),
                           QStringLiteral("NOT WRITTEN: ") + result.error});
        return figures;
    }
    // Then beside its floor, in turn, the best of each kept.
    const qint64 bytes = QFileInfo(written).size();
    qint64 read = 0;
    Timed t = bestOfMs(
        3, [&] { saft.saveMonthly(year, 3, out, &written, &stats); },
        [&] { read = saftFloor(*db, year, 3, out, bytes); });
    t.work = std::min(t.work, ms);
    for (const Figure &f :
         ratioFigures(QStringLiteral("SAF-T file of March"), QStringLiteral("SAF-T file of March, its least SQL and bytes"), t,
                      QStringLiteral("best of 4, in turn with its floor; %1 entry lines in the month, %2 transactions, "
                                     "%3 customers, %4 suppliers, %5 MB; peak memory %6 MB; %7; goal under 2000 ms")
                          .arg(lines)
                          .arg(stats.transactions)
                          .arg(stats.customers)
                          .arg(stats.suppliers)
                          .arg(bytes / 1048576.0, 0, 'f', 1)
                          .arg(peak, 0, 'f', 0)
                          .arg(agreement(read == stats.transactions, QStringLiteral("documents"))),
                      1.5))
        figures.push_back(f);
    return figures;
}

} // namespace tolmo::bench
