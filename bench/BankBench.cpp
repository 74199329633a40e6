#include "BankBench.h"

#include "CompanyCopy.h"
#include "data/Database.h"
#include "services/bank/BankService.h"
#include "services/company/CompanyService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlRecord>

namespace tolmo::bench {

namespace {

const QString chief = QStringLiteral("Главна");
constexpr int openItems = 30000;
constexpr int movements = 5000;
constexpr int bankPartners = 3000;

// A Bulgarian IBAN with its check digits for the account number n.
QString ibanOf(int n)
{
    const QString bban = QStringLiteral("UBBS8002%1").arg(n, 10, 10, QLatin1Char('0'));
    QString digits;
    for (const QChar c : bban + QStringLiteral("BG00"))
        digits += c.isDigit() ? QString(c) : QString::number(c.unicode() - 'A' + 10);
    int remainder = 0;
    for (const QChar c : std::as_const(digits))
        remainder = (remainder * 10 + c.digitValue()) % 97;
    return QStringLiteral("BG%1%2").arg(98 - remainder, 2, 10, QLatin1Char('0')).arg(bban);
}

// The import beside the same rows written by kept statements: it reads the
// open items and the partners once and matches each movement in memory.
constexpr double importGoal = 5.0;

// The rows of one table a file holds, to be written again into another.
struct StoredRows {
    QString table;
    QStringList columns;
    QList<QVariantList> rows;

    void insertInto(const Database &db) const
    {
        const KeptStatement insert(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                           .arg(table, columns.join(QStringLiteral(", ")),
                                                QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))));
        for (const QVariantList &row : rows)
            insert.exec(row);
    }
};

StoredRows storedRows(const Database &db, const QString &table, const QString &where)
{
    StoredRows stored{table, {}, {}};
    QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, where));
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i)
        stored.columns.append(record.fieldName(i));
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < record.count(); ++i)
            row.append(q.value(i));
        stored.rows.append(row);
    }
    return stored;
}

// What a statement import writes, in the order its keys ask for.
std::vector<StoredRows> importedRows(const Database &db)
{
    const QString drafts = QStringLiteral("(SELECT id FROM documents WHERE type_code = 'БИ')");
    return {
        storedRows(db, QStringLiteral("documents"), QStringLiteral("type_code = 'БИ'")),
        storedRows(db, QStringLiteral("entries"), QStringLiteral("document_id IN ") + drafts),
        storedRows(db, QStringLiteral("entry_dims"),
                   QStringLiteral("entry_id IN (SELECT id FROM entries WHERE document_id IN %1)").arg(drafts)),
        storedRows(db, QStringLiteral("settlements"), QStringLiteral("payment_doc_id IN ") + drafts),
        storedRows(db, QStringLiteral("bank_statements"), QStringLiteral("1")),
        storedRows(db, QStringLiteral("bank_statement_documents"), QStringLiteral("1")),
        storedRows(db, QStringLiteral("bank_statement_matches"), QStringLiteral("1")),
    };
}

// The open amounts the triggers keep, as one line to compare.
QString keptOpenAmounts(const Database &db)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT COUNT(*), TOTAL(paid_cents), TOTAL(pending_cents), "
                                         "TOTAL(pending_cents * document_id) FROM item_balances"));
    if (!q.next())
        return {};
    return QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                             q.value(3).toString());
}

} // namespace

std::vector<Figure> bankFigures(const QString &folder)
{
    const QString name = QStringLiteral("statement import: 5 000 movements, 30 000 open items");
    const QString path = QDir(folder).filePath(QStringLiteral("bank.bmk"));
    QFile::remove(path);
    auto db = Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Банка ООД");
    info.eik = QStringLiteral("123456786");
    info.iban = QStringLiteral("BG80BNBG96611020345678");
    const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, chief);
    if (!created.ok())
        return {{name, 0, QStringLiteral("s"), QStringLiteral("COMPANY NOT CREATED: %1").arg(created.error)}};
    {
        // Each INSERT is kept prepared: preparing it compiles every trigger
        // of its table again, which costs more than the row itself.
        Transaction tx(*db);
        const KeptStatement partnerInsert(*db, QStringLiteral("INSERT INTO partners (name, iban) VALUES (?, ?)"));
        for (int p = 1; p <= bankPartners; ++p)
            partnerInsert.exec({QStringLiteral("Контрагент %1 ООД").arg(p), ibanOf(p)});
        const qint64 firstPartner = db->scalar(QStringLiteral("SELECT MIN(id) FROM partners WHERE name LIKE 'Контрагент %'")).toLongLong();
        // Half sales, half purchases, spread over the partners, numbered
        // with the leading zeros of the main series.
        const KeptStatement documentInsert(
            *db, QStringLiteral("INSERT INTO documents (type_code, kind, doc_date, partner_id, vat_base_cents, vat_amount_cents, "
                                "status, number) VALUES (?, ?, ?, ?, ?, ?, 'posted', ?)"));
        for (int i = 0; i < openItems; ++i) {
            const bool sale = i % 2 == 0;
            documentInsert.exec({sale ? QStringLiteral("ФА") : QStringLiteral("ФП"), sale ? QStringLiteral("sell") : QStringLiteral("buy"),
                                 isoDate(QDate(2026, 1, 1).addDays(i % 28)), firstPartner + i % bankPartners, 10000 + i, 2000,
                                 QStringLiteral("%1").arg(i + 1, 10, 10, QLatin1Char('0'))});
        }
        tx.commit();
    }
    QString csv = QStringLiteral("Дата;Сума;Контрагент;Сметка на контрагента;Основание\n");
    for (int m = 0; m < movements; ++m) {
        const int item = (m * 6) % openItems; // every third movement names an invoice of its partner
        const bool sale = item % 2 == 0;
        const int partner = 1 + item % bankPartners;
        csv += QStringLiteral("%1;%2%3,00;Контрагент %4 ООД;%5;%6\n")
                   .arg(QDate(2026, 2, 1).addDays(m % 20).toString(QStringLiteral("dd.MM.yyyy")))
                   .arg(sale ? QString() : QStringLiteral("-"))
                   .arg(50 + m % 70)
                   .arg(partner)
                   .arg(m % 3 == 2 ? QString() : ibanOf(partner))
                   .arg(m % 3 == 0 ? QStringLiteral("плащане по ф-ра %1").arg(item + 1) : QStringLiteral("превод %1").arg(m));
    }
    db->emptyLog();

    // The floor writes the rows the import wrote, each through one statement
    // kept prepared, in one transaction on a copy of the same company: the
    // drafts, their lines and settlements and the statement's records, with
    // every trigger they fire. What the import adds beside it is reading and
    // matching the movements.
    std::vector<StoredRows> written;
    QString keptAfterImport;
    QString importError;
    QString outcome;
    auto importOnce = [&](int run) {
        const QString copy = QDir(folder).filePath(QStringLiteral("bank-import-%1.bmk").arg(run));
        if (!copyCompanyFile(path, copy)) {
            importError = QStringLiteral("COPY FAILED");
            return -1.0;
        }
        auto target = Database::open(copy);
        QElapsedTimer timer;
        timer.start();
        const IdResult imported = BankService(*target, chief).importStatement(csv.toUtf8(), QStringLiteral("bench.csv"), 0);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!imported.ok()) {
            importError = QStringLiteral("IMPORT FAILED: %1").arg(imported.error);
            return ms;
        }
        if (written.empty()) {
            written = importedRows(*target);
            outcome = QStringLiteral("%1 entry lines, %2 settled")
                          .arg(target->scalar(QStringLiteral("SELECT COUNT(*) FROM entries e JOIN documents d ON d.id = e.document_id "
                                                             "WHERE d.type_code = 'БИ'")).toLongLong())
                          .arg(target->scalar(QStringLiteral("SELECT COUNT(*) FROM settlements")).toLongLong());
            keptAfterImport = keptOpenAmounts(*target);
        }
        return ms;
    };
    QString floorCheck = QStringLiteral("same kept open amounts");
    auto floorOnce = [&](int run) {
        const QString copy = QDir(folder).filePath(QStringLiteral("bank-floor-%1.bmk").arg(run));
        if (!copyCompanyFile(path, copy))
            return -1.0;
        auto target = Database::open(copy);
        QElapsedTimer timer;
        timer.start();
        {
            Transaction tx(*target);
            for (const StoredRows &table : written)
                table.insertInto(*target);
            tx.commit();
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (keptOpenAmounts(*target) != keptAfterImport)
            floorCheck = QStringLiteral("FIGURES DIFFER from the floor's kept open amounts");
        return ms;
    };
    Timed best{1e300, 1e300};
    for (int run = 0; run < 3 && importError.isEmpty(); ++run) {
        best.work = std::min(best.work, importOnce(run));
        if (importError.isEmpty())
            best.floor = std::min(best.floor, floorOnce(run));
    }
    if (!importError.isEmpty())
        return {{name, best.work, QStringLiteral("ms"), importError}};
    return ratioFigures(name, QStringLiteral("the same rows written by kept statements"), best,
                        QStringLiteral("goal: under 3 s; best of 3, in turn with its floor; %1; %2").arg(outcome, floorCheck),
                        importGoal);
}

} // namespace tolmo::bench
