#include "SyntheticCompany.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/ledger/PeriodService.h"

#include <QHash>
#include <QList>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <random>

namespace tolmo::bench {

namespace {

// One prepared statement run many times; the values are bound by position.
class Prepared {
public:
    Prepared(const Database &db, const QString &sql)
        : query(db.handle())
    {
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw DbError(driverMessage(query.lastError()));
    }
    qint64 run(std::initializer_list<QVariant> values)
    {
        int i = 0;
        for (const QVariant &v : values)
            query.bindValue(i++, v);
        if (!query.exec())
            throw DbError(driverMessage(query.lastError()));
        return query.lastInsertId().toLongLong();
    }

private:
    QSqlQuery query;
};

// Rows inserted many per statement: each statement keeps a statement
// journal of the pages it changes, so a hundred rows share one.
class BatchInsert {
public:
    BatchInsert(const Database &db, QString head, int columns, int rowsPerStatement)
        : db(db), head(std::move(head)), columns(columns), rowsPerStatement(rowsPerStatement)
    {
    }
    void add(std::initializer_list<QVariant> row)
    {
        for (const QVariant &v : row)
            values.append(v);
        if (values.size() == qsizetype(columns) * rowsPerStatement)
            flush();
    }
    void flush()
    {
        const int rows = int(values.size() / columns);
        if (rows == 0)
            return;
        auto it = statements.find(rows);
        if (it == statements.end()) {
            const QString one = QLatin1Char('(') + QStringList(columns, QStringLiteral("?")).join(QLatin1Char(','))
                + QLatin1Char(')');
            it = statements.emplace(rows, QSqlQuery(db.handle()));
            it->setForwardOnly(true);
            if (!it->prepare(head + QStringLiteral(" VALUES ") + QStringList(rows, one).join(QLatin1Char(','))))
                throw DbError(driverMessage(it->lastError()));
        }
        for (int i = 0; i < values.size(); ++i)
            it->bindValue(i, values.at(i));
        if (!it->exec())
            throw DbError(driverMessage(it->lastError()));
        values.clear();
    }

private:
    const Database &db;
    const QString head;
    const int columns;
    const int rowsPerStatement;
    QVariantList values;
    QHash<int, QSqlQuery> statements;
};

struct Account {
    QString code;
    QString parent;
    QString name;
    QString kind;
};

// The accounts the invoices post to, then numbered fillers by class until
// there are `count` postable accounts; each class has a group heading.
QList<Account> chartOf(int count)
{
    static const char *const kinds[] = {"", "passive", "active", "active", "active_passive", "active", "expense",
                                        "income"};
    QList<Account> chart;
    const struct {
        const char *code;
        const char *name;
        int klass;
    } usual[] = {
        {"101", "Основен капитал", 1}, {"304", "Стоки", 3},          {"401", "Доставчици", 4},
        {"411", "Клиенти", 4},         {"4531", "ДДС за покупките", 4}, {"4532", "ДДС за продажбите", 4},
        {"501", "Каса в евро", 5},     {"503", "Разплащателна сметка в евро", 5},
        {"602", "Разходи за външни услуги", 6}, {"702", "Приходи от продажби на стоки", 7},
    };
    for (const auto &u : usual) {
        if (chart.size() >= count)
            break;
        chart.append({QString::fromUtf8(u.code), QString::number(u.klass), QString::fromUtf8(u.name),
                      QString::fromLatin1(kinds[u.klass])});
    }
    for (int i = 0; chart.size() < count; ++i) {
        const int klass = 1 + i % 7;
        // Four digits with a 9 in second place never meet the usual codes.
        const QString code = QStringLiteral("%1%2").arg(klass).arg(900 + i / 7, 3, 10, QLatin1Char('0'));
        chart.append({code, QString::number(klass), QStringLiteral("Сметка %1").arg(code),
                      QString::fromLatin1(kinds[klass])});
    }
    return chart;
}

struct TypeShare {
    const char *code;
    const char *kind;
    int pad;      // -1 = external numbering
    int percent;
};

const TypeShare types[] = {
    {"ФА", "sell", 10, 25}, {"ФП", "buy", -1, 20}, {"БИ", "bank", 0, 15},
    {"ПКО", "cash", 0, 5},  {"РКО", "cash", 0, 5}, {"МО", "order", 0, 30},
};

} // namespace

SyntheticStats buildSyntheticCompany(const Database &db, const SyntheticCompany &plan)
{
    if (plan.documents < 1 || plan.entryLines < 2LL * plan.documents || plan.accounts < 10 || plan.partners < 1)
        throw DbError(QStringLiteral("Синтетичната фирма има нужда от документи, поне два реда на документ, "
                                     "поне 10 сметки и контрагенти."));
    std::mt19937 random(plan.seed);
    const auto uniform = [&](qint64 low, qint64 high) {
        return std::uniform_int_distribution<qint64>(low, high)(random);
    };

    SyntheticStats stats;
    stats.from = QDate(plan.year, 1, 1);
    stats.to = QDate(plan.year, 12, 31);

    // For the build only: a page cache big enough for a million inserts in
    // random account order, and statement journals in memory (every insert
    // into a table with triggers keeps one, and on disk that is a write per
    // changed page).
    const qint64 cacheSize = db.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
    const qint64 tempStore = db.scalar(QStringLiteral("PRAGMA temp_store")).toLongLong();
    db.exec(QStringLiteral("PRAGMA cache_size = -1048576"));
    db.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    struct RestorePragmas {
        const Database &db;
        qint64 cacheSize;
        qint64 tempStore;
        ~RestorePragmas()
        {
            try {
                db.exec(QStringLiteral("PRAGMA cache_size = %1").arg(cacheSize));
                db.exec(QStringLiteral("PRAGMA temp_store = %1").arg(tempStore));
            } catch (const DbError &) {
            }
        }
    } restore{db, cacheSize, tempStore};

    Transaction tx(db);

    // Chart of accounts: a group heading per class, then the postable ones.
    const QList<Account> chart = chartOf(plan.accounts);
    {
        Prepared insert(db, QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind) VALUES (?, ?, ?, ?)"));
        for (int klass = 1; klass <= 7; ++klass)
            insert.run({QString::number(klass), QVariant(), QStringLiteral("Раздел %1").arg(klass),
                        QStringLiteral("group")});
        for (const Account &a : chart)
            insert.run({a.code, a.parent, a.name, a.kind});
    }
    stats.accounts = int(chart.size());

    // The company itself, registered for VAT from the year's start, so its
    // VAT month and files have a filer.
    db.exec(QStringLiteral("INSERT OR REPLACE INTO company (id, name, eik, vat_number, address, representative, "
                           "vat_registered_on, iban) VALUES (1, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("Синтетична търговия АД"), QStringLiteral("204000123"), QStringLiteral("BG204000123"),
             QStringLiteral("гр. София, ул. „Витоша“ 1"), QStringLiteral("Мария Иванова"),
             isoDate(stats.from), QStringLiteral("BG80BNBG96611020345678")});

    // Partners registered for VAT in Bulgaria, as the ledgers' rows need.
    QList<qint64> partners;
    {
        Prepared insert(db, QStringLiteral("INSERT INTO partners (name, eik, vat_number, city, country) "
                                           "VALUES (?, ?, ?, ?, 'BG')"));
        for (int i = 1; i <= plan.partners; ++i) {
            const QString eik = QStringLiteral("%1").arg(100000000 + i);
            partners << insert.run({QStringLiteral("Контрагент %1 ООД").arg(i), eik, QStringLiteral("BG") + eik,
                                    QStringLiteral("София")});
        }
    }
    // The till and the bank account the year's cash and bank documents move.
    db.exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, iban, is_default) "
                           "SELECT 'cash', 'Каса', code, NULL, 1 FROM accounts WHERE code = '501'"));
    db.exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, iban, is_default) "
                           "SELECT 'bank', 'Банка', code, 'BG80BNBG96611020345678', 1 FROM accounts WHERE code = '503'"));
    // Receivables and payables kept by partner, as a partner's card reads them.
    for (const char *code : {"411", "401"})
        db.exec(QStringLiteral("INSERT INTO account_features (account_code, feature) "
                               "SELECT code, 'partner' FROM accounts WHERE code = ?"),
                {QString::fromLatin1(code)});
    stats.partners = int(partners.size());

    PeriodService(db, access::System).ensureYear(plan.year);

    // Lines per document: the average, spread in pairs so the total stays exact.
    const qint64 average = plan.entryLines / plan.documents;
    const qint64 remainder = plan.entryLines % plan.documents;
    QList<int> lineCounts(plan.documents, int(average));
    for (int i = 0; i + 1 < plan.documents; i += 2) {
        const int d = int(uniform(0, average - 2));
        lineCounts[i] += d;
        lineCounts[i + 1] -= d;
    }
    for (qint64 i = 0; i < remainder; ++i)
        lineCounts[int(i)] += 1;

    const int percentTotal = [] {
        int sum = 0;
        for (const TypeShare &t : types)
            sum += t.percent;
        return sum;
    }();
    QHash<QString, qint64> nextNumber;
    const auto accountIndex = [&](const char *code) {
        for (int i = 0; i < chart.size(); ++i)
            if (chart.at(i).code == QLatin1String(code))
                return i;
        return 0;
    };
    const QString a411 = chart.value(accountIndex("411")).code, a702 = chart.value(accountIndex("702")).code,
                  a4532 = chart.value(accountIndex("4532")).code, a602 = chart.value(accountIndex("602")).code,
                  a401 = chart.value(accountIndex("401")).code, a4531 = chart.value(accountIndex("4531")).code;

    BatchInsert documents(db, QStringLiteral(
        "INSERT INTO documents (id, type_code, kind, number, number_seq, doc_date, partner_id, basis, due_date, "
        "vat_base_cents, vat_amount_cents, vat_rate_micros, created_by)"), 13, 100);
    BatchInsert entries(db, QStringLiteral(
        "INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note, partner_id)"), 7, 200);
    // Each invoice's VAT: a taxed sale of its month, a purchase with full credit.
    BatchInsert vatEntries(db, QStringLiteral(
        "INSERT INTO vat_entries (document_id, deal_code, base_cents, vat_cents, rate_micros, period)"), 6, 200);
    const int days = stats.from.daysTo(stats.to) + 1;
    const QString user = QStringLiteral("Бенчмарк");
    const QString noNote = QStringLiteral("");
    qint64 id = db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM documents")).toLongLong();

    // The indexes keyed by account take the lines in random order, so that
    // each insert lands in a different place of trees that grow with the
    // year: they are built once, in order, after the lines are in.
    QStringList accountIndexes, droppedNames;
    {
        QSqlQuery query = db.exec(QStringLiteral(
            "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'entries' "
            "AND (sql LIKE '%(debit_code%' OR sql LIKE '%(credit_code%')"));
        while (query.next()) {
            droppedNames << query.value(0).toString();
            accountIndexes << query.value(1).toString();
        }
    }
    for (const QString &name : std::as_const(droppedNames))
        db.exec(QStringLiteral("DROP INDEX \"%1\"").arg(name));

    // Documents go in by the hundred, each hundred before its entry lines.
    struct Pending {
        qint64 id;
        qint64 partner;
        int lines;
        bool sale;
        bool purchase;
        qint64 base;
        qint64 vat;
        QString period;
    };
    QList<Pending> chunk;
    const auto writeChunk = [&] {
        documents.flush();
        for (const Pending &p : chunk) {
            int lineNo = 0;
            const QVariant partner = p.partner > 0 ? QVariant(p.partner) : QVariant();
            const auto entry = [&](const QString &debit, const QString &credit, qint64 cents, const QString &note) {
                entries.add({p.id, ++lineNo, debit, credit, cents, note, partner});
            };
            if (p.sale || p.purchase)
                vatEntries.add({p.id, p.sale ? QStringLiteral("20") : QStringLiteral("ПДК"), p.base, p.vat,
                                qint64(20000000), p.period});
            if (p.sale) {
                entry(a411, a702, p.base, QStringLiteral("Продажба"));
                entry(a411, a4532, p.vat, QStringLiteral("ДДС"));
            } else if (p.purchase) {
                entry(a602, a401, p.base, QStringLiteral("Покупка"));
                entry(a4531, a401, p.vat, QStringLiteral("ДДС"));
            }
            while (lineNo < p.lines) {
                const int debit = int(uniform(0, chart.size() - 1));
                int credit = int(uniform(0, chart.size() - 2));
                if (credit >= debit)
                    ++credit;
                entry(chart.at(debit).code, chart.at(credit).code, uniform(1, 1000000), noNote);
            }
            stats.entryLines += lineNo;
        }
        entries.flush();
        vatEntries.flush();
        chunk.clear();
    };

    for (int i = 0; i < plan.documents; ++i) {
        int pick = int(uniform(0, percentTotal - 1));
        const TypeShare *type = &types[0];
        for (const TypeShare &t : types) {
            if (pick < t.percent) {
                type = &t;
                break;
            }
            pick -= t.percent;
        }
        const QString code = QString::fromUtf8(type->code);
        const QDate date = stats.from.addDays(qint64(i) * days / plan.documents);
        const bool sale = code == QStringLiteral("ФА");
        const bool purchase = type->pad < 0;
        const bool invoice = sale || purchase;
        const qint64 partner = invoice || uniform(0, 2) == 0 ? partners.at(int(uniform(0, partners.size() - 1))) : 0;

        QVariant number, seq;
        if (type->pad >= 0) {
            const qint64 n = ++nextNumber[code];
            number = QStringLiteral("%1").arg(n, type->pad, 10, QLatin1Char('0'));
            seq = n;
        } else {
            number = QStringLiteral("F-%1").arg(i + 1);
        }
        const qint64 base = uniform(100, 500000);
        const qint64 vat = base / 5;
        ++id;
        documents.add({id, code, QString::fromUtf8(type->kind), number, seq, isoDate(date),
                       partner > 0 ? QVariant(partner) : QVariant(), QStringLiteral("Операция %1").arg(i + 1),
                       invoice ? QVariant(isoDate(date.addDays(14))) : QVariant(), invoice ? QVariant(base) : QVariant(),
                       invoice ? QVariant(vat) : QVariant(), invoice ? QVariant(qint64(20000000)) : QVariant(), user});
        chunk.append(Pending{id, partner, lineCounts.at(i), sale, purchase, base, vat, date.toString(QStringLiteral("yyyy-MM"))});
        if (chunk.size() == 100)
            writeChunk();
    }
    writeChunk();
    stats.documents = plan.documents;
    for (const QString &index : std::as_const(accountIndexes))
        db.exec(index);

    // Posting moves every document within the indexes on its status: those
    // too are built again once, after the posting.
    QStringList statusIndexes, statusNames;
    {
        QSqlQuery query = db.exec(QStringLiteral(
            "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'documents' "
            "AND sql LIKE '%status%' AND sql NOT LIKE 'CREATE UNIQUE%'"));
        while (query.next()) {
            statusNames << query.value(0).toString();
            statusIndexes << query.value(1).toString();
        }
    }
    for (const QString &name : std::as_const(statusNames))
        db.exec(QStringLiteral("DROP INDEX \"%1\"").arg(name));

    // Posting in one statement: every draft has its number and its lines.
    db.exec(QStringLiteral("UPDATE documents SET status = 'posted', posted_by = ?, "
                           "posted_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE status = 'draft'"),
            {user});
    for (const QString &index : std::as_const(statusIndexes))
        db.exec(index);
    // The series go on where the synthetic documents stopped.
    for (auto it = nextNumber.cbegin(); it != nextNumber.cend(); ++it)
        db.exec(QStringLiteral("UPDATE doc_series SET next_no = ? WHERE type_code = ?"), {it.value() + 1, it.key()});

    writeAudit(db, user,
               QStringLiteral("Синтетична фирма: %1 документа, %2 реда").arg(stats.documents).arg(stats.entryLines));
    tx.commit();
    return stats;
}

} // namespace tolmo::bench
