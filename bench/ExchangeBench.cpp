/*
 * Measures the JSON export and import of a company's documents and the CSV import of partners,
 * each beside a floor: plain SQL that does comparable work without the service. The export's bytes
 * are kept in memory and become the input of the import, so the export has to run first. Work and
 * floor alternate, and the best time of each is kept. Results that differ from the floor's or come
 * with an error are reported in the figure's note and do not stop the run.
 */
#include "ExchangeBench.h"

#include "AuditFloor.h"

#include "data/Database.h"
#include "data/SqlRows.h"
#include "services/common/Access.h"
#include "services/company/CompanyService.h"
#include "services/exchange/ExchangeService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

namespace tolmo::bench {

namespace {

// The name of the CSV figure spells this count out as text, so the two have to change together.
constexpr int exchangePartners = 20000;

double exchangeElapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// A new company file with the chart and the partners of `company`.
std::unique_ptr<Database> exchangeTarget(const QString &folder, const QString &name, const QString &company)
{
    // Both files are attached to one connection so that the rows are copied inside SQLite. SELECT
    // * fits only while the two files have the same columns in the same order.
    const QString target = QDir(folder).filePath(name);
    QFile::remove(target);
    auto db = Database::open(target);
    db->exec(QStringLiteral("ATTACH DATABASE ? AS source"), {company});
    // The new file may already hold some of these accounts, and OR IGNORE keeps its own row where
    // a key clashes. The partners are inserted without it, so a clash there is an error. They keep
    // their ids, which lets the import's floor copy partner_id values unchanged.
    db->exec(QStringLiteral("INSERT OR IGNORE INTO accounts SELECT * FROM source.accounts"));
    db->exec(QStringLiteral("INSERT INTO partners SELECT * FROM source.partners"));
    db->exec(QStringLiteral("DETACH DATABASE source"));
    return db;
}

} // namespace

// Runs in two blocks: the export against two SELECT statements, then the import against three
// INSERT statements. Both dates belong to the range, as BETWEEN includes its ends.
std::vector<ExchangeFigure> exchangeFigures(const QString &folder, const QString &company, const QDate &from,
                                            const QDate &to)
{
    std::vector<ExchangeFigure> figures;
    QByteArray bytes;
    {
        // Against the least SQL of the same file: the documents and their
        // lines read in the file's order by the same two statements, every
        // cell touched, and as many bytes put into memory as the export
        // gives.
        auto db = Database::open(company);
        QString error;
        int documents = 0;
        qint64 leastDocuments = 0;
        // ISO dates sort as text in the order of the calendar, which the BETWEEN comparisons rely
        // on. Both queries take the same pair.
        const QVariantList range{from.toString(Qt::ISODate), to.toString(Qt::ISODate)};
        const Timed t = bestOfMs(
            2,
            [&] {
                // Lets go of the previous round's JSON before the next is built, so two copies are
                // not held at once. The floor runs after this work in each round and takes its
                // size from the bytes.
                bytes.clear();
                bytes = ExchangeService(*db, access::System).exportJson(from, to, &error, &documents);
            },
            [&] {
                leastDocuments = 0;
                qint64 touched = 0;
                {
                    // The partner is joined only where the line's differs from the document's, so
                    // p.id and the names come back NULL for a line that repeats it. COALESCE turns
                    // a document without a partner into 0, so a line with partner 5 is still
                    // joined there.
                    SqlRows lines(*db,
                                  QStringLiteral("SELECT e.document_id, e.amount_cents, e.credit_code, e.debit_code, "
                                                 "e.note, d.doc_date, p.id, p.name, p.eik, p.vat_number, e.currency, "
                                                 "e.fx_amount_cents FROM entries e JOIN documents d ON d.id = "
                                                 "e.document_id LEFT JOIN partners p ON p.id = e.partner_id AND "
                                                 "e.partner_id IS NOT COALESCE(d.partner_id, 0) WHERE d.doc_date "
                                                 "BETWEEN ? AND ? ORDER BY d.doc_date, d.id, e.line_no, e.id"),
                                  range);
                    // Leaves out reversals and the documents they reverse. This is the count held
                    // against the export's own.
                    SqlRows docs(*db,
                                 QStringLiteral("SELECT d.id, d.basis, d.doc_date, d.due_date, d.number, "
                                                "COALESCE(p.name, d.partner_label), p.eik, p.vat_number, d.status, "
                                                "d.type_code FROM documents d LEFT JOIN partners p ON p.id = "
                                                "d.partner_id WHERE d.doc_date BETWEEN ? AND ? AND d.storno_of IS NULL "
                                                "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
                                                "ORDER BY d.doc_date, d.id"),
                                 range);
                    while (docs.next()) {
                        ++leastDocuments;
                        // Column 0 is the id; the nine after it are read as text.
                        for (int c = 1; c < 10; ++c)
                            touched += docs.bytes(c).size();
                    }
                    while (lines.next()) {
                        // Columns 1, 6 and 11 are the amount, the partner id and the amount in
                        // currency, read as integers; the loop below takes the text columns. The
                        // sum goes into the test after the copy, so the reads have a use.
                        touched += lines.integer(1) + lines.integer(6) + lines.integer(11);
                        for (const int c : {2, 3, 4, 5, 7, 8, 9, 10})
                            touched += lines.bytes(c).size();
                    }
                }
                QByteArray out;
                // Room for 16 bytes leaves the growing of the buffer to the appends, inside the
                // floor's time.
                out.reserve(16);
                const QByteArray block(1 << 16, 'x');
                // Copies in blocks of 65536 bytes with a shorter last one: 150000 bytes go as
                // 65536, 65536 and 18928. Then left falls below zero and the loop ends.
                for (qsizetype left = bytes.size(); left > 0; left -= block.size())
                    out.append(block.constData(), std::min<qsizetype>(left, block.size()));
                // A count of -1 can't equal the export's number of documents, so a wrong size
                // shows up as DOCUMENTS DIFFER in the note.
                if (touched == -1 || out.size() != bytes.size())
                    leastDocuments = -1;
            });
        for (const Figure &f : ratioFigures(QStringLiteral("exchange export"), QStringLiteral("exchange export, its least SQL"),
                                            t,
                                            QStringLiteral("best of 2, in turn with its floor; %1 documents, %2 MB of "
                                                           "JSON; %3; goal: under 20 s%4")
                                                .arg(documents)
                                                .arg(double(bytes.size()) / 1048576.0, 0, 'f', 1)
                                                .arg(agreement(documents == leastDocuments, QStringLiteral("documents")))
                                                .arg(error.isEmpty() ? QString() : QStringLiteral("; FAILED: ") + error),
                                            3))
            figures.push_back(f);
    }
    {
        // The import and its floor run in turn, each into a fresh company file
        // that already has the chart and the partners, so that what either
        // adds is the documents; each keeps its best round, as a run of either
        // alone swings with whatever else the machine writes meanwhile.
        constexpr int rounds = 3;
        const QString target = QStringLiteral("exchange-target.bmk");
        const QString floorTarget = QStringLiteral("exchange-floor.bmk");
        // Larger than any real time, so the first round always replaces it.
        double ms = 1e300;
        double floorMs = 1e300;
        ExchangeImportResult r;
        for (int round = 0; round < rounds; ++round) {
            {
                // The file is made anew in each round before the timer starts, as a second import
                // into the same file would meet the first one's documents. The block closes this
                // database before the floor begins.
                auto db = exchangeTarget(folder, target, company);
                QElapsedTimer timer;
                timer.start();
                // Overwritten in each round: the note below reports the counts and the error of
                // the last one.
                r = ExchangeService(*db, access::System).importJson(bytes);
                ms = std::min(ms, exchangeElapsedMs(timer));
            }
            // The floor: the same documents, lines and audit entries copied by
            // three statements into the same kind of file, with the same cache.
            auto bare = exchangeTarget(folder, floorTarget, company);
            QElapsedTimer timer;
            timer.start();
            // A negative cache_size is in KiB, so this is 256 MiB.
            bare->exec(QStringLiteral("PRAGMA cache_size = -262144"));
            bare->exec(QStringLiteral("ATTACH DATABASE ? AS source"), {company});
            {
                Transaction tx(*bare);
                // The ids are carried over from the source, which is what lets the next statement
                // match lines to their documents.
                bare->exec(QStringLiteral(
                    "INSERT INTO documents (id, type_code, kind, doc_date, partner_id, partner_label, basis, status, "
                    "created_by) SELECT id, 'МО', 'order', doc_date, partner_id, partner_label, basis, 'draft', "
                    "'Система' FROM source.documents WHERE doc_date BETWEEN ? AND ? ORDER BY id"),
                           {from.toString(Qt::ISODate), to.toString(Qt::ISODate)});
                // The join with main.documents limits the lines to the documents just copied, so
                // the date range need not be repeated.
                bare->exec(QStringLiteral(
                    "INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note, "
                    "partner_id) SELECT e.document_id, e.line_no, e.debit_code, e.credit_code, e.amount_cents, e.note, "
                    "e.partner_id FROM source.entries e JOIN main.documents d ON d.id = e.document_id "
                    "ORDER BY e.document_id, e.line_no"));
                bare->exec(QStringLiteral("INSERT INTO audit_log (user_name, action, entity, entity_id) SELECT "
                                          "'Система', 'Записана чернова МО', 'document', id FROM main.documents"));
                // The commit falls inside the timed span, since writing to disk is part of what
                // the import is held against.
                tx.commit();
            }
            floorMs = std::min(floorMs, exchangeElapsedMs(timer));
            // Comes after the commit, as SQLite won't detach a database that an open transaction
            // is using. It is not timed.
            bare->exec(QStringLiteral("DETACH DATABASE source"));
        }
        // Both databases were closed at the end of the last round, so the files can go.
        for (const QString &name : {target, floorTarget})
            QFile::remove(QDir(folder).filePath(name));
        figures.push_back({QStringLiteral("exchange import as drafts"), ms, QStringLiteral("ms"),
                           QStringLiteral("best of %1, in turn with its floor; %2 drafts, %3 partners added; "
                                          "goal: under 20 s%4")
                               .arg(rounds)
                               .arg(r.documents)
                               .arg(r.partners)
                               .arg(r.error.isEmpty() ? QString() : QStringLiteral("; FAILED: ") + r.error)});
        figures.push_back({QStringLiteral("the same rows copied by three statements"), floorMs, QStringLiteral("ms"),
                           QStringLiteral("the import's floor, in the same run")});
        // The two best times may come from different rounds.
        figures.push_back({QStringLiteral("exchange import as drafts / floor"), ms / floorMs, QStringLiteral("x"),
                           QStringLiteral("goal: at most 1.6")});
    }
    return figures;
}

// Builds the CSV text once, then in each run imports it through the service and writes the same
// rows by SQL into a second company. The contents of the two are compared after the clock has
// stopped.
std::vector<ExchangeFigure> partnerImportFigures(const QString &folder)
{
    // Each run into a company of its own, beside its floor in a company made
    // the same way: the same partners and their audit entries written by one
    // kept statement each in one transaction, the table read by a plain
    // split, a name already there skipped by the insert itself.
    constexpr int runs = 3;
    // Takes the header line from the service's own template, so the columns are named as
    // importPartners offers them; the rows below must follow its order.
    QString csv = ExchangeService::partnersTemplate().section(QStringLiteral("\r\n"), 0, 0) + QStringLiteral("\r\n");
    for (int i = 1; i <= exchangePartners; ++i)
        csv += QStringLiteral("Контрагент %1 ООД;Доставчик;;;Пловдив;BG;ул. „Марица“ %1;office%1@example.com;\r\n").arg(i);
    // Makes a new company and returns its database with the error text of its creation, which is
    // empty on success.
    const auto company = [&folder](const QString &name) {
        const QString path = QDir(folder).filePath(name);
        QFile::remove(path);
        auto db = Database::open(path);
        CompanyInfo info;
        info.name = QStringLiteral("Внос на контрагенти ООД");
        const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026,
                                                            QStringLiteral("Бенчмарк"));
        return std::pair{std::move(db), created.error};
    };
    // Kept by hand and not by bestOfMs, because each run needs two new companies made outside the
    // timing.
    Timed best{1e300, 1e300};
    qint64 added = 0;
    QString problem;
    bool same = true;
    // Stops after the first run that reports a problem, so the note names that one.
    for (int run = 0; run < runs && problem.isEmpty(); ++run) {
        auto [db, createdError] = company(QStringLiteral("exchange-partners.bmk"));
        auto [bare, bareError] = company(QStringLiteral("exchange-partners-floor.bmk"));
        QElapsedTimer timer;
        timer.start();
        const ExchangeImportResult r = ExchangeService(*db, QStringLiteral("Бенчмарк")).importPartners(csv);
        best.work = std::min(best.work, exchangeElapsedMs(timer));
        // A company that was not created comes before the import's error, as the import's may be
        // only a consequence of it.
        problem = !createdError.isEmpty() ? createdError : !bareError.isEmpty() ? bareError : r.error;
        added = r.partners;

        timer.restart();
        {
            Transaction tx(*bare);
            const KeptStatement insert(*bare, QStringLiteral(
                "INSERT INTO partners (name, role, eik, vat_number, city, country, iban, active, email, address) "
                "SELECT ?, ?, NULL, NULL, ?, ?, NULL, 1, ?, ? WHERE NOT EXISTS (SELECT 1 FROM partners WHERE name = ?)"));
            const KeptStatement audit(*bare, QString::fromLatin1(auditEntryWithChanges));
            const KeptStatement emptied(*bare, QString::fromLatin1(auditCaptureEmptied));
            const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QStringList f = lines.at(i).split(QLatin1Char(';'));
                // The values follow the SQL and not the file: the email is field 7 and the address
                // field 6, hence their swapped order. The name is given twice, the second time for
                // NOT EXISTS.
                insert.exec({f.at(0), f.at(1), f.at(4), f.at(5), f.at(7), f.at(6), f.at(0)});
                // The row id is read while the arguments are built, before the audit entry itself
                // is inserted and changes it, so it is still the partner's.
                audit.exec({QStringLiteral("Бенчмарк"), QStringLiteral("Добавен контрагент ") + f.at(0),
                            QStringLiteral("partner"), bare->scalar(QStringLiteral("SELECT last_insert_rowid()"))});
                emptied.exec({});
            }
            tx.commit();
        }
        best.floor = std::min(best.floor, exchangeElapsedMs(timer));
        // Puts the partners in id order into one string and adds the number of partner audit
        // entries that have details, so one comparison covers both tables. COALESCE is needed
        // because joining text with NULL gives NULL, and group_concat skips such a row.
        const QString rows = QStringLiteral(
            "SELECT group_concat(name || '|' || COALESCE(role, '') || '|' || city || '|' || country || '|' || "
            "COALESCE(email, '') || '|' || COALESCE(address, ''), ';') || ' ' || (SELECT COUNT(*) FROM audit_log "
            "WHERE entity = 'partner' AND details IS NOT NULL) FROM (SELECT * FROM partners ORDER BY id)");
        // Once a run differs the result stays false.
        same = same && db->scalar(rows) == bare->scalar(rows);
    }
    std::vector<ExchangeFigure> figures = ratioFigures(
        QStringLiteral("CSV import of 20 000 partners"), QStringLiteral("the same partners written by kept statements"),
        best,
        QStringLiteral("best of %1, each into a new company; %2 added; goal: under 2 s; %3%4")
            .arg(runs)
            .arg(added)
            .arg(agreement(same, QStringLiteral("rows")))
            .arg(problem.isEmpty() ? QString() : QStringLiteral("; FAILED: ") + problem),
        1.4);
    return figures;
}

} // namespace tolmo::bench
