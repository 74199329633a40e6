// The exchange file: what the export writes, that a year read into a company
// of the same chart and posted gives the same turnovers, that a second
// reading enters nothing twice, and that a refused file keeps nothing.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"
#include "SaftFixture.h"
#include "data/Database.h"
#include "services/exchange/ExchangeService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

const QString exchangeUser = QStringLiteral("Иван");

// Debit and credit turnover of every account over the posted entries.
QMap<QString, QString> exchangeTurnovers(const Database &db)
{
    QMap<QString, QString> out;
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT code, SUM(d), SUM(c) FROM (SELECT debit_code AS code, amount_cents AS d, 0 AS c FROM ledger_lines "
        "UNION ALL SELECT credit_code, 0, amount_cents FROM ledger_lines) GROUP BY code ORDER BY code"));
    while (q.next())
        out.insert(q.value(0).toString(), q.value(1).toString() + QLatin1Char('/') + q.value(2).toString());
    return out;
}

// The balance of every account with each partner, by the partner's name.
QMap<QString, qint64> exchangePartnerBalances(const Database &db)
{
    // Debits add and credits subtract, so 100 debited and 40 credited to 411 for one partner
    // leaves 60. The key is the partner's name because ids differ between two companies. Lines
    // without a partner gather under "—", and balances of zero are left out, so a settled partner
    // equals one that was never there.
    QMap<QString, qint64> out;
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT code || ' ' || COALESCE(p.name, '—'), SUM(amount) FROM (SELECT debit_code AS code, partner_id, "
        "amount_cents AS amount FROM ledger_lines UNION ALL SELECT credit_code, partner_id, -amount_cents "
        "FROM ledger_lines) l LEFT JOIN partners p ON p.id = l.partner_id GROUP BY 1 HAVING SUM(amount) <> 0 ORDER BY 1"));
    while (q.next())
        out.insert(q.value(0).toString(), q.value(1).toLongLong());
    return out;
}

qint64 exchangeScalar(const Database &db, const QString &sql)
{
    return db.scalar(sql).toLongLong();
}

// Every table an import may touch, with the audit log.
QString exchangeCounts(const Database &db)
{
    QStringList out;
    // A table name can't be bound as a parameter, so it is put into the text; the names come only
    // from this fixed list. The counts are joined with blanks, which keeps a change in one table
    // from being hidden by an opposite change in another.
    for (const char *table : {"accounts", "partners", "stock_items", "documents", "entries", "audit_log", "exchange_sources"})
        out << QString::number(exchangeScalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))));
    return out.join(QLatin1Char(' '));
}

// Wraps the given records in a valid header. The extra part stands in front of "documents", so
// unless it is empty it must end with a comma of its own. Both parts are filled in by one arg
// call, so a percent sign and digit inside the first is not taken for a place to put the second.
QByteArray exchangeFile(const QString &documents, const QString &extra = {})
{
    return QStringLiteral("{\"format\": \"bmk-exchange\", \"version\": 1, %1 \"documents\": [%2]}")
        .arg(extra, documents)
        .toUtf8();
}

// Exercises the exchange file in both directions: what exportJson writes is compared as bytes and
// as parsed JSON, and importJson gets either those bytes or small files built by exchangeFile.
// Tests of a refusal follow one pattern: count the tables with exchangeCounts, import, compare the
// message, count again. Companies are made anew for each run, because documents already read in
// are recognised the next time and would change the counts.
class TestExchangeJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A year of the SAF-T company (invoices, payments, a storno, a partial
    // credit note, a document in a foreign currency): read into a company of
    // the same chart and posted, every account turns over exactly as in the
    // source.
    void roundTrip()
    {
        test::SaftCompany source;
        // The fixture's VAT numbers are made up; the partner service of the
        // receiving company checks them.
        source.db->exec(QStringLiteral("UPDATE partners SET vat_number = NULL"));
        // A memorial order whose lines name partners of their own, one in
        // dollars.
        {
            // The document itself names no partner, so the partners of its lines survive the trip
            // only if the file carries them line by line.
            DocumentInput mo;
            mo.typeCode = QStringLiteral("МО");
            mo.date = QDate(2026, 3, 28);
            mo.basis = QStringLiteral("Прихващане");
            EntryLine owed;
            owed.debit = QStringLiteral("401");
            owed.credit = QStringLiteral("411");
            owed.amount = Money{12345};
            owed.partnerId = source.client;
            owed.note = QStringLiteral("Клиент");
            // The second line starts as a copy of the first, so it keeps the note and whatever
            // else is not set again below.
            EntryLine paid = owed;
            paid.partnerId = source.supplier;
            paid.debit = QStringLiteral("401");
            paid.credit = QStringLiteral("503");
            paid.amount = Money{5113};
            // The three figures belong together: 50.00 dollars at 0.9779 dollars to one make
            // 51.13.
            paid.currency = QStringLiteral("USD");
            paid.fxAmount = Money{5000};
            paid.fxRate = Decimal{977900};
            const IdResult saved = source.service(exchangeUser).saveLines(mo, {owed, paid}, true);
            QVERIFY2(saved.ok(), qPrintable(saved.error));
        }
        const ExchangeService exporter(*source.db, exchangeUser);
        QString error;
        const QByteArray bytes = exporter.exportJson(QDate(2026, 1, 1), QDate(2026, 12, 31), &error);
        QCOMPARE(error, QString());
        const QJsonArray exported = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("documents")).toArray();
        // Counts the documents that still stand: those that are not a storno and that no storno
        // points to. The export leaves out both halves of such a pair, so this is the size to
        // expect.
        const qint64 standing = exchangeScalar(
            *source.db, QStringLiteral("SELECT COUNT(*) FROM documents d WHERE storno_of IS NULL AND NOT EXISTS "
                                       "(SELECT 1 FROM documents r WHERE r.storno_of = d.id)"));
        QCOMPARE(exported.size(), standing);
        // Makes sure the source really has a line with a minus, so the round trip below covers
        // negative amounts too.
        QVERIFY(bytes.contains("\"amount\": \"-"));

        test::DocumentCompany target;
        const ExchangeService importer(*target.db, exchangeUser);
        const ExchangeImportResult r = importer.importJson(bytes);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.documents, int(standing));
        QCOMPARE(r.documentsPresent, 0);
        // Imported documents arrive as drafts and don't reach the ledger until posted, so they
        // have to be posted before any turnover is compared. Their ids are gathered first because
        // posting changes the very status this query selects by.
        QSqlQuery drafts = target.db->exec(QStringLiteral("SELECT id FROM documents WHERE status = 'draft' ORDER BY id"));
        QList<qint64> ids;
        while (drafts.next())
            ids << drafts.value(0).toLongLong();
        // The receiving company has no drafts of its own, so every one found came from the file.
        QCOMPARE(ids.size(), r.documents);
        for (const qint64 id : ids) {
            const IdResult posted = target.service(exchangeUser).post(id);
            QVERIFY2(posted.ok(), qPrintable(posted.error));
        }
        // Documents left out of the file are missing in the target, so the two sides agree only if
        // a document and its storno cancel out on the debit and on the credit side of each
        // account.
        QCOMPARE(exchangeTurnovers(*target.db), exchangeTurnovers(*source.db));
        // Every partner keeps its balance on every account.
        QCOMPARE(exchangePartnerBalances(*target.db), exchangePartnerBalances(*source.db));
        // The dollar amount is compared separately, because the turnovers and balances above are
        // in the company's own currency and would not notice its loss.
        QCOMPARE(exchangeScalar(*target.db, QStringLiteral("SELECT COUNT(*) FROM entries WHERE currency = 'USD' "
                                                           "AND fx_amount_cents = 5000")),
                 exchangeScalar(*source.db, QStringLiteral("SELECT COUNT(*) FROM entries WHERE currency = 'USD' "
                                                           "AND fx_amount_cents = 5000")));

        // Read again, nothing doubles: the drafts know where they came
        // from, and in the source company the documents are its own.
        const ExchangeImportResult again = importer.importJson(bytes);
        QCOMPARE(again.error, QString());
        QCOMPARE(again.documents, 0);
        // Every document is counted as present and none as new, so the two counters together still
        // account for the whole file.
        QCOMPARE(again.documentsPresent, r.documents);
        // The source company never imported anything, so here the documents must be recognised as
        // its own and not by a record of an earlier import.
        const ExchangeImportResult home = exporter.importJson(bytes);
        QCOMPARE(home.error, QString());
        QCOMPARE(home.documents, 0);
        QCOMPARE(home.documentsPresent, r.documents);
    }

    // Member order, number forms, the period's edges, stornos left out and a
    // partner known by its label only.
    void exportForm()
    {
        auto db = test::openCompany();
        db->execScript(QStringLiteral(
            "INSERT INTO stock_items (code, name, unit, kind, sale_price_micros) "
            " VALUES ('К1', 'Кафе', 'кг', 'goods', 12500000);\n"));
        // One document falls a day after the period, one stays, and the one of 7,00 is reversed
        // below. The ids come back in the order of these lines, which is why ids.at(2) is the
        // document of 11 March.
        const QList<qint64> ids = test::loadLedger(*db, QStringLiteral("2026-04-01 МО 602/401 1,00\n"
                                                                       "2026-03-10 МО 602/401 0,05\n"
                                                                       "2026-03-11 МО 602/401 7,00\n"));
        // The draft is dated on the last day of the period, so it shows that the end date is
        // included and that drafts are exported too.
        const qint64 draft = test::insertDraft(*db, QDate(2026, 3, 31));
        // The amount is written straight into the table to get a negative line without going
        // through the service.
        db->exec(QStringLiteral("UPDATE entries SET amount_cents = -1234 WHERE document_id = ?"), {draft});
        db->exec(QStringLiteral("UPDATE documents SET partner_label = 'Случаен клиент' WHERE id = ?"), {draft});
        DocumentService documents(*db, test::chief, PostingAccounts::standard());
        const IdResult storno = documents.storno(ids.at(2), QDate(2026, 3, 12));
        QVERIFY2(storno.ok(), qPrintable(storno.error));
        // Counted after the storno, so that the preparation does not mix with the one record the
        // export adds.
        const qint64 audit = exchangeScalar(*db, QStringLiteral("SELECT COUNT(*) FROM audit_log"));

        QString error;
        const QByteArray bytes = ExchangeService(*db, test::chief).exportJson(QDate(2026, 3, 1), QDate(2026, 3, 31), &error);
        QCOMPARE(error, QString());
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        // QJsonObject returns its keys sorted whatever the order in the text, so this list checks
        // only which members there are. The order in the file is checked on the bytes that follow.
        QCOMPARE(root.keys(), (QStringList{"accounts", "company", "documents", "exported", "format", "items", "partners",
                                           "period", "version"}));
        QVERIFY(bytes.indexOf("\"accounts\"") < bytes.indexOf("\"version\""));
        QCOMPARE(root.value(QStringLiteral("company")).toObject().value(QStringLiteral("eik")).toString(),
                 QStringLiteral("123456786"));
        const QJsonArray docs = root.value(QStringLiteral("documents")).toArray();
        // Of the five documents two remain: 10 March and the draft of 31 March. The one of 1 April
        // is outside the period, and that of 11 March drops out with its storno.
        QCOMPARE(docs.size(), 2);
        const QJsonObject first = docs.at(0).toObject();
        // Five cents are written as the text "0.05", with a point and two decimals; as text the
        // amount does not pass through a floating point number.
        QCOMPARE(first.value(QStringLiteral("lines")).toArray().at(0).toObject().value(QStringLiteral("amount")).toString(),
                 QStringLiteral("0.05"));
        const QJsonObject last = docs.at(1).toObject();
        QCOMPARE(last.value(QStringLiteral("date")).toString(), QStringLiteral("2026-03-31"));
        // A partner known only by a label is still exported by name, with no ЕИК beside it.
        QCOMPARE(last.value(QStringLiteral("partner")).toString(), QStringLiteral("Случаен клиент"));
        QCOMPARE(last.value(QStringLiteral("partner_eik")).toString(), QString());
        QCOMPARE(last.value(QStringLiteral("lines")).toArray().at(0).toObject().value(QStringLiteral("amount")).toString(),
                 QStringLiteral("-12.34"));
        // The closing quote in the searched text keeps it from matching "partners" or
        // "partner_eik". Since a missing text gives -1, this also proves that "partner_eik" is
        // written.
        QVERIFY(bytes.indexOf("\"partner\"") < bytes.indexOf("\"partner_eik\""));
        const QJsonArray items = root.value(QStringLiteral("items")).toArray();
        // Prices and rates drop their trailing zeros, unlike line amounts: 12500000 millionths
        // become "12.5", not "12.50".
        QCOMPARE(items.at(0).toObject().value(QStringLiteral("sale_price")).toString(), QStringLiteral("12.5"));
        QCOMPARE(items.at(0).toObject().value(QStringLiteral("vat_rate")).toString(), QStringLiteral("20"));
        QCOMPARE(items.at(0).toObject().value(QStringLiteral("purchase_price")).toString(), QStringLiteral("0"));
        QVERIFY(root.value(QStringLiteral("accounts")).toArray().size() > 10);

        // Every partner's identifiers leave the program: who took them is kept.
        QCOMPARE(exchangeScalar(*db, QStringLiteral("SELECT COUNT(*) FROM audit_log")), audit + 1);
        QVERIFY(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1"))
                    .toString()
                    .startsWith(QStringLiteral("Експорт на данни за обмен")));
        // Without the right to export, the result is empty bytes and a message. The error text was
        // empty after the successful export, so the check below can only see what this call put
        // there.
        QVERIFY(ExchangeService(*db, test::nobody).exportJson(QDate(2026, 1, 1), QDate(2026, 12, 31), &error).isEmpty());
        QVERIFY(!error.isEmpty());
        QTemporaryDir dir;
        QString path;
        // This writes the whole year and not just March, so the document of 1 April joins the
        // other two: that is the 3 expected in the id field.
        const IdResult written = ExchangeService(*db, test::chief).writeExchangeFile(2026, dir.path(), &path);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("bmk-obmen-2026.json"));
        QCOMPARE(written.id, qint64(3));
        // Every partner's bank account and address: for the user alone.
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                                  | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    // What the import adds, and how it reads dates, amounts and kinds.
    void importRecords()
    {
        auto db = test::openCompany();
        // Both the partner "Преименуван" and the document naming "Нов" carry this ЕИК, so both
        // must lead to this record and not to a new one.
        db->exec(QStringLiteral("INSERT INTO partners (name, eik, country) VALUES ('Стар ООД', '831234567', 'BG')"));
        // The records are awkward on purpose: 6071 comes before its parent 607, 411 already exists
        // under another name, one date is day first, and the amounts use a comma in one place and
        // a minus in another.
        const QByteArray bytes = exchangeFile(
            QStringLiteral(
                "{\"type\": \"ФП\", \"number\": \"0000004817\", \"date\": \"02.11.2026\", \"due\": \"2026-12-02\", "
                " \"basis\": \"Стоки\", "
                " \"partner\": \"Нов\", \"partner_eik\": \"831234567\", "
                " \"lines\": [{\"debit\": \"6071\", \"credit\": \"401\", \"amount\": \"12,50\", \"note\": \"н\"}]},"
                "{\"type\": \"МО\", \"number\": \"12\", \"date\": \"2026-11-03\", \"basis\": \"Заплати\", "
                " \"partner\": \"Непознат\", \"lines\": [{\"debit\": \"6071\", \"credit\": \"401\", \"amount\": \"-3.00\"}]}"),
            QStringLiteral("\"accounts\": [{\"code\": \"6071\", \"name\": \"Други\", \"kind\": \"expense\", \"parent\": \"607\"},"
                           " {\"code\": \"607\", \"name\": \"Разни\", \"kind\": \"group\", \"parent\": \"60\"},"
                           " {\"code\": \"411\", \"name\": \"Друго име\", \"kind\": \"active\"}],"
                           "\"partners\": [{\"name\": \"Преименуван\", \"eik\": \"831234567\"}, {\"name\": \"  Нов   клиент \"}],"
                           "\"items\": [{\"code\": \"У1\", \"name\": \"Монтаж\", \"kind\": \"Service\", \"sale_price\": 30}],"));
        // A red line is written as it is read: no line is rewritten after
        // its draft is saved.
        db->exec(QStringLiteral("CREATE TEMP TRIGGER exchange_no_rewrite BEFORE UPDATE ON main.entries "
                                "BEGIN SELECT RAISE(ABORT, 'Статия е презаписана.'); END"));
        const ExchangeImportResult r = ExchangeService(*db, test::chief).importJson(bytes);
        // The trigger sits in the connection's temp schema, so it never becomes part of the
        // company's own tables. While it stood, any update of an entry would have aborted.
        db->exec(QStringLiteral("DROP TRIGGER temp.exchange_no_rewrite"));
        QCOMPARE(r.error, QString());
        // Three accounts are in the file, but 411 is already in the chart; only 6071 and 607 are
        // added. In the same way "Преименуван" is known by its ЕИК, which leaves one new partner.
        QCOMPARE(r.accounts, 2);
        QCOMPARE(r.partners, 1);
        QCOMPARE(r.items, 1);
        QCOMPARE(r.documents, 2);
        QCOMPARE(db->scalar(QStringLiteral("SELECT parent_code FROM accounts WHERE code = '6071'")).toString(),
                 QStringLiteral("607"));
        // An account the company already has keeps its own name; the file does not rename it.
        QCOMPARE(db->scalar(QStringLiteral("SELECT name FROM accounts WHERE code = '411'")).toString() == QStringLiteral("Друго име"),
                 false);
        // Kind and price are read strictly here: "Service" with a capital ends as goods, and the
        // sale price given as the number 30 reads back as 0. The rate is not in the file and
        // becomes 20 percent.
        QCOMPARE(db->scalar(QStringLiteral("SELECT kind || '/' || COALESCE(sale_price_micros, 0) || '/' || vat_rate_micros "
                                           "FROM stock_items WHERE code = 'У1'"))
                     .toString(),
                 QStringLiteral("goods/0/20000000"));
        QSqlQuery q = db->exec(QStringLiteral(
            "SELECT d.type_code, d.basis, d.doc_date, COALESCE(d.partner_id, 0), COALESCE(d.partner_label, ''), "
            "e.amount_cents, COALESCE(d.due_date, '') FROM documents d JOIN entries e ON e.document_id = d.id ORDER BY d.id"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("МО"));
        // The purchase invoice arrives as a memorial order, so its original type and number go in
        // front of the basis, where they can still be found.
        QCOMPARE(q.value(1).toString(), QStringLiteral("ФП 0000004817: Стоки"));
        // "02.11.2026" is read day first, as 2 November.
        QCOMPARE(q.value(2).toString(), QStringLiteral("2026-11-02"));
        QCOMPARE(q.value(6).toString(), QStringLiteral("2026-12-02")); // the draft keeps the file's due date
        // The file calls this partner "Нов", yet the document is tied to a stored partner: the ЕИК
        // decides, not the name.
        QVERIFY(q.value(3).toLongLong() > 0);
        QCOMPARE(q.value(5).toLongLong(), qint64(1250));
        QVERIFY(q.next());
        // A document that was a memorial order already keeps its basis in front, and only its old
        // number is added at the end.
        QCOMPARE(q.value(1).toString(), QStringLiteral("Заплати (№ 12 в изходните данни)"));
        // No partner has this name and the file gives no ЕИК, so the name is kept as a label on
        // the document and no partner is made from it.
        QCOMPARE(q.value(4).toString(), QStringLiteral("Непознат"));
        QCOMPARE(q.value(6).toString(), QString()); // no due date in the file
        QCOMPARE(q.value(5).toLongLong(), qint64(-300)); // red storno
        QVERIFY(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1"))
                    .toString()
                    .startsWith(QStringLiteral("Импорт на данни за обмен: 2 сметки, 1 контрагент, 1 стока или услуга, 2 документа")));
    }

    // A chart with analytic sub-accounts, in any order of the file: a
    // parent of the company that has no postings becomes a group; one that
    // has them is named, and nothing of the file is kept.
    void subAccounts_data()
    {
        // The tree column lists accounts as "code<parent kind", and subAccounts() debits its
        // document to the last one named. The account that is to take postings must therefore come
        // last.
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("posted");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("tree");
        const QString sub = QStringLiteral("{\"code\": \"3021\", \"name\": \"Основни материали\", \"kind\": \"active\", \"parent\": \"302\"}");
        const QString own = QStringLiteral("{\"code\": \"302\", \"name\": \"Материали\", \"kind\": \"group\", \"parent\": \"30\"}");
        const QString section = QStringLiteral("{\"code\": \"30\", \"name\": \"Материални запаси\", \"kind\": \"group\", \"parent\": \"3\"}");
        // 302 is already in the chart under 3 and stays there, although the file puts it under 30.
        // Only its kind changes to a group, because 3021 now hangs under it.
        const QString tree = QStringLiteral("30<3 group; 302<3 group; 3021<302 active");
        QTest::newRow("children first") << sub + ',' + own + ',' + section << "" << "" << tree;
        QTest::newRow("parents first") << section + ',' + own + ',' + sub << "" << "" << tree;
        // Three new levels listed from the bottom up: none of the parents is known yet when its
        // child is read.
        QTest::newRow("all new")
            << QStringLiteral("{\"code\": \"6111\", \"name\": \"Материали\", \"kind\": \"expense\", \"parent\": \"611\"},"
                              "{\"code\": \"611\", \"name\": \"Разходи\", \"kind\": \"group\", \"parent\": \"61\"},"
                              "{\"code\": \"61\", \"name\": \"Разходи по дейности\", \"kind\": \"group\", \"parent\": \"6\"}")
            << "" << "" << "61<6 group; 611<61 group; 6111<611 expense";
        // The posting on 302 blocks the change: turned into a group, the account would hold
        // movements of its own beside its sub-accounts. The tree expected afterwards is the one
        // before the import.
        QTest::newRow("parent with postings")
            << sub + ',' + own << "2026-03-05 МО 302/501 100,00\n"
            << "Сметка 3021 от файла е подсметка на 302, а сметка 302 има движения във фирмата и не може да има подсметки."
            << "302<3 active";
    }

    void subAccounts()
    {
        QFETCH(QString, accounts);
        QFETCH(QString, posted);
        QFETCH(QString, tree);
        auto db = test::openCompany();
        if (!posted.isEmpty())
            test::loadLedger(*db, posted);
        // Counted after the ledger lines are loaded, so their documents are part of the state that
        // a refused file must leave alone.
        const QString before = exchangeCounts(*db);
        // The debit account is cut out of the tree: from "30<3 group; 302<3 group; 3021<302
        // active" the last part is taken, then the text before "<", which gives 3021. A file may
        // thus post to an account that it adds itself.
        const ExchangeImportResult r = ExchangeService(*db, test::chief).importJson(exchangeFile(
            QStringLiteral("{\"type\": \"МО\", \"date\": \"2026-04-01\", \"lines\": [{\"debit\": \"%1\", "
                           "\"credit\": \"501\", \"amount\": \"10.00\"}]}")
                .arg(tree.section(QLatin1Char(';'), -1).trimmed().section(QLatin1Char('<'), 0, 0)),
            QStringLiteral("\"accounts\": [%1],").arg(accounts)));
        // QTEST compares with the column of that name in the current data row, so the column needs
        // no QFETCH.
        QTEST(r.error, "error");
        if (!r.error.isEmpty())
            QCOMPARE(exchangeCounts(*db), before);
        // Builds the same text from the database, node by node, so a mismatch shows at once which
        // account has the wrong parent or kind. An account that does not exist would leave nothing
        // after its "<".
        QStringList found;
        for (const QString &node : tree.split(QStringLiteral("; "))) {
            const QString code = node.section(QLatin1Char('<'), 0, 0);
            found << code + QLatin1Char('<')
                    + db->scalar(QStringLiteral("SELECT COALESCE(parent_code, '') || ' ' || kind FROM accounts WHERE code = ?"),
                                 {code})
                          .toString();
        }
        QCOMPARE(found.join(QStringLiteral("; ")), tree);
    }

    // The program posts to some accounts by itself: the invoices' settlement
    // and VAT accounts, a money account, an item's stock account, one the
    // settings name. A file that would make one of them a group, by a
    // sub-account or by its own kind, is refused by name with what posts to
    // it, and keeps nothing.
    void boundAccountsStayPostable_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("error");
        const auto refused = [](const QString &code, const QString &what) {
            return QStringLiteral("Сметка %1 не може да стане групова: на нея програмата осчетоводява %2. "
                                  "Нищо от файла не е записано.")
                .arg(code, what);
        };
        // Makes an account one level below the given one by adding a 9 to its code, for example
        // 4119 under 411.
        const auto under = [](const QString &parent) {
            return QStringLiteral("{\"code\": \"%1\", \"name\": \"Подсметка\", \"kind\": \"active\", \"parent\": \"%2\"}")
                .arg(parent + QLatin1Char('9'), parent);
        };
        QTest::newRow("clients") << "" << under(QStringLiteral("411"))
                                 << refused(QStringLiteral("411"), QStringLiteral("вземанията от клиенти по фактурите"));
        QTest::newRow("suppliers") << "" << under(QStringLiteral("401"))
                                   << refused(QStringLiteral("401"), QStringLiteral("задълженията към доставчици по фактурите"));
        QTest::newRow("input VAT") << "" << under(QStringLiteral("4531"))
                                   << refused(QStringLiteral("4531"), QStringLiteral("ДДС по покупките"));
        QTest::newRow("output VAT") << "" << under(QStringLiteral("4532"))
                                    << refused(QStringLiteral("4532"), QStringLiteral("ДДС по продажбите"));
        // The setup is empty: the company that openCompany returns already has this cash desk on
        // account 501.
        QTest::newRow("cash desk") << "" << under(QStringLiteral("501"))
                                   << refused(QStringLiteral("501"), QStringLiteral("касата „Каса в евро“"));
        // Three items post to 302: the message names the first and counts the others, so it stays
        // short however many there are.
        QTest::newRow("items")
            << "INSERT INTO stock_items (code, name, account_code) VALUES ('М1', 'Брашно', '302'), ('М2', 'Захар', '302'), "
               "('М3', 'Сол', '302')"
            << under(QStringLiteral("302"))
            << refused(QStringLiteral("302"), QStringLiteral("стоката „М1 Брашно“ и още 2 стоки"));
        // With two items one is left to count, and the message needs the singular "1 стока".
        QTest::newRow("one more item")
            << "INSERT INTO stock_items (code, name, account_code) VALUES ('М1', 'Брашно', '302'), ('М2', 'Захар', '302')"
            << under(QStringLiteral("302")) << refused(QStringLiteral("302"), QStringLiteral("стоката „М1 Брашно“ и още 1 стока"));
        // The company has no account 4537 yet; only the setting names it. Adding it as a group is
        // refused all the same, since the program would then have nowhere to post.
        QTest::newRow("named in the settings, new as a group")
            << "INSERT OR REPLACE INTO settings (key, value) VALUES ('vat.oss_account', '4537')"
            << "{\"code\": \"4537\", \"name\": \"ДДС ОСС\", \"kind\": \"group\"}"
            << refused(QStringLiteral("4537"), QStringLiteral("ДДС по режим на обслужване на едно гише (по настройките на фирмата)"));
        QTest::newRow("named in the settings, under it")
            << "INSERT OR REPLACE INTO settings (key, value) VALUES ('production.wip_account', '302')" << under(QStringLiteral("302"))
            << refused(QStringLiteral("302"), QStringLiteral("незавършеното производство (по настройките на фирмата)"));
        // The counterpart of the rows above: the same sub-account under 302 goes in when neither
        // an item nor a setting uses 302, so those refusals come from the setup alone.
        QTest::newRow("unbound") << "" << under(QStringLiteral("302")) << "";
    }

    void boundAccountsStayPostable()
    {
        QFETCH(QString, setup);
        QFETCH(QString, accounts);
        auto db = test::openCompany();
        if (!setup.isEmpty())
            db->exec(setup);
        const QString before = exchangeCounts(*db);
        // An account turned into a group leaves every count as it was, so the kinds are compared
        // as well.
        const QString kinds = db->scalar(QStringLiteral("SELECT group_concat(code || ' ' || kind, '; ') FROM accounts")).toString();
        // The file has accounts and an empty list of documents; it is accepted like that, as the
        // unbound row shows.
        const ExchangeImportResult r =
            ExchangeService(*db, test::chief).importJson(exchangeFile(QString(), QStringLiteral("\"accounts\": [%1],").arg(accounts)));
        QTEST(r.error, "error");
        // Only the row that expects no error gets here, and it ends here: its account was added,
        // so the comparisons with the state before don't apply.
        if (r.error.isEmpty()) {
            QCOMPARE(r.accounts, 1);
            return;
        }
        QCOMPARE(r.accounts, 0);
        QCOMPARE(exchangeCounts(*db), before);
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(code || ' ' || kind, '; ') FROM accounts")).toString(), kinds);
    }

    // The description users get beside the templates covers every format.
    void description()
    {
        const QString text = ExchangeService::formatsDescription();
        QVERIFY(text.startsWith(QStringLiteral("# Формати за обмен на данни с „Brinmark“\n")));
        // The line ends on both sides make sure the name is a whole second-level heading and not a
        // mention in the text.
        for (const char *section : {"Контрагенти (CSV)", "Стоки и услуги (CSV)", "Начални салда (CSV)",
                                    "Счетоводни статии (CSV, XLSX)", "Обмен на данни (JSON)", "Изгледи за BI инструменти"})
            QVERIFY2(text.contains(QStringLiteral("\n## ") + QString::fromUtf8(section) + QLatin1Char('\n')), section);
        // Each view for BI tools must have its own table row, so a view added to the program
        // without a description fails here.
        for (const QString &view : ExchangeService::biViewNames())
            QVERIFY(text.contains(QStringLiteral("| ") + view + QStringLiteral(" |")));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("bytes");
        // An empty error here means that any message will do; refused() then checks only that
        // there is one.
        QTest::addColumn<QString>("error");
        const QString good = QStringLiteral(
            "{\"type\": \"МО\", \"date\": \"2026-03-05\", \"lines\": [{\"debit\": \"602\", \"credit\": \"401\", \"amount\": \"5.00\"}]}");
        const QString master = QStringLiteral(
            "\"accounts\": [{\"code\": \"6099\", \"name\": \"Нова\", \"kind\": \"expense\"}],"
            "\"partners\": [{\"name\": \"Нов партньор\"}], \"items\": [{\"code\": \"Х1\", \"name\": \"Хляб\"}],");
        // Puts the faulty document second, after new master records and a good document. Whatever
        // was added before the fault has to be undone, and that is why the messages speak of
        // document 2.
        auto last = [&](const QString &bad) { return exchangeFile(good + QLatin1Char(',') + bad, master); };
        QTest::newRow("no right") << test::nobody << exchangeFile(good) << "";
        QTest::newRow("array") << test::chief << QByteArray("[1]")
                               << "Файлът не е JSON: в него няма обект, а друга стойност.";
        // Said in the user's words, not Qt's ("illegal value", "too deeply
        // nested document"), with the place.
        QTest::newRow("a bad value") << test::chief << QByteArray("{\"format\": x}")
                                     << "Файлът не е JSON: неправилно число (знак 12).";
        // The brackets are never closed, but reading stops at character 1026 of 2000, so the depth
        // is reported and not the missing end.
        QTest::newRow("nested too deep") << test::chief << QByteArray(2000, '[')
                                         << "Файлът не е JSON: обекти и списъци, вложени твърде дълбоко (знак 1026).";
        // The format name is compared exactly; one blank at its end makes it another format.
        QTest::newRow("format with a blank")
            << test::chief << QByteArray("{\"format\": \"bmk-exchange \"}")
            << "Файлът не е във формата за обмен на „Brinmark“ (липсва \"format\": \"bmk-exchange\").";
        // A later version is refused as a whole, with its number, instead of being read as far as
        // it is understood.
        QTest::newRow("newer version") << test::chief << QByteArray("{\"format\": \"bmk-exchange\", \"version\": 2}")
                                       << "Файлът е от по-нова версия на формата (2).";
        QTest::newRow("unknown account kind")
            << test::chief << exchangeFile(good, QStringLiteral("\"accounts\": [{\"code\": \"6098\", \"name\": \"А\", \"kind\": \"x\"}],"))
            << "Сметка 6098 е без наименование или с непознат вид „x“.";
        // The empty line is faulty as well, but the type is checked first. In the messages of the
        // rows below a document without a number shows as "МО" and a blank.
        QTest::newRow("unknown type") << test::chief << last(QStringLiteral("{\"type\": \"ЯЯ\", \"number\": \"7\", \"lines\": [{}]}"))
                                      << "Документ 2 (ЯЯ 7): няма вид документ „ЯЯ“.";
        QTest::newRow("month 13") << test::chief
                                  << last(QStringLiteral("{\"type\": \"МО\", \"date\": \"2026-13-01\", \"lines\": [{}]}"))
                                  << "Документ 2 (МО ): невалидна дата.";
        // Three decimals are refused and not rounded, so no amount is entered that differs from
        // the one in the file.
        QTest::newRow("an amount of three decimals")
            << test::chief
            << last(QStringLiteral("{\"type\": \"МО\", \"date\": \"2026-03-01\", \"lines\": [{\"amount\": 12.555}]}"))
            << "Документ 2 (МО ): невалидна сума „12.555“.";
        QTest::newRow("no amount")
            << test::chief
            << last(QStringLiteral("{\"type\": \"МО\", \"date\": \"2026-03-01\", \"lines\": [{\"debit\": \"602\"}]}"))
            << "Документ 2 (МО ), ред 1: липсва сума (\"amount\").";
        // A line's partner must exist, whereas importRecords() shows a document's own unknown
        // partner, given without an ЕИК, kept as a label.
        QTest::newRow("a line's partner unknown")
            << test::chief
            << last(QStringLiteral("{\"type\": \"МО\", \"date\": \"2026-03-01\", \"lines\": [{\"debit\": \"602\", "
                                   "\"credit\": \"401\", \"amount\": \"5.00\", \"partner\": \"Никой ООД\", "
                                   "\"partner_eik\": \"121212123\"}]}"))
            << "Документ 2 (МО ), ред 1: няма контрагент „Никой ООД“ (ЕИК 121212123).";
        QTest::newRow("two points")
            << test::chief
            << last(QStringLiteral("{\"type\": \"МО\", \"date\": \"2026-03-01\", \"lines\": [{\"amount\": \"12.5.0\"}]}"))
            << "Документ 2 (МО ): невалидна сума „12.5.0“.";
        // A draft the other company left without lines stops the file: it is
        // not guessed at, and nothing before it stays.
        QTest::newRow("no lines") << test::chief
                                  << last(QStringLiteral("{\"type\": \"МО\", \"number\": \"7\", \"date\": \"2026-03-01\"}"))
                                  << "Документ 2 (МО 7): няма статии.";
        // An empty list is treated like a missing one and gives the same message.
        QTest::newRow("empty lines") << test::chief
                                     << last(QStringLiteral("{\"type\": \"МО\", \"date\": \"2026-03-01\", \"lines\": []}"))
                                     << "Документ 2 (МО ): няма статии.";
        // Each amount fits, their sum does not: a stored draft would break
        // every turnover that counts it.
        QTest::newRow("lines that cannot be summed")
            << test::chief
            << last(QStringLiteral("{\"type\": \"МО\", \"date\": \"2026-03-01\", \"lines\": ["
                                   "{\"debit\": \"602\", \"credit\": \"401\", \"amount\": \"84467440737095516.07\"},"
                                   "{\"debit\": \"602\", \"credit\": \"401\", \"amount\": \"92233720368547516.07\"}]}"))
            << "Документ 2 (МО ): Стойността е твърде голяма.";
        QTest::newRow("zero amount")
            << test::chief
            << last(QStringLiteral("{\"type\": \"МО\", \"date\": \"2026-03-01\", \"lines\": "
                                   "[{\"debit\": \"602\", \"credit\": \"401\", \"amount\": \"0.00\"}]}"))
            << "Документ 2 (МО ): Невалидна статия: ";
    }

    // An amount a person typed as a JSON number is taken at its value.
    void amountAsANumber()
    {
        auto db = test::openCompany();
        // 12.5 becomes 1250 cents and the whole number 7 becomes 700. Line amounts may thus be
        // numbers or text, though the export writes text.
        const ExchangeImportResult r = ExchangeService(*db, test::chief).importJson(exchangeFile(QStringLiteral(
            "{\"type\": \"МО\", \"date\": \"2026-03-05\", \"lines\": [{\"debit\": \"602\", \"credit\": \"401\", "
            "\"amount\": 12.5}, {\"debit\": \"602\", \"credit\": \"401\", \"amount\": 7}]}")));
        QCOMPARE(r.error, QString());
        QCOMPARE(r.documents, 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(amount_cents, ' ') FROM (SELECT amount_cents FROM entries "
                                           "ORDER BY line_no)"))
                     .toString(),
                 QStringLiteral("1250 700"));
    }

    // A company file that stops taking writes while the file is read in (a
    // stick whose switch is pushed, a folder whose rights were taken): the
    // import says so in Bulgarian, not in SQLite's English ("attempt to
    // write a readonly database"), and keeps nothing.
    void aFileThatTakesNoWritesIsSaidInWords()
    {
        // A real file is needed here, because the message expected below names it.
        QTemporaryDir dir;
        auto db = Database::open(dir.filePath(QStringLiteral("obmen.bmk")));
        CompanyInfo info;
        info.name = QStringLiteral("Обмен ООД");
        QCOMPARE(CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, test::chief).error,
                 QString());
        const QString before = exchangeCounts(*db);
        // From here SQLite refuses writes on this connection only. That stands in for a read-only
        // file without touching the rights on disk, which would not stop a user with full rights.
        db->exec(QStringLiteral("PRAGMA query_only = ON"));
        const ExchangeImportResult r = ExchangeService(*db, test::chief).importJson(exchangeFile(QStringLiteral(
            "{\"type\": \"МО\", \"date\": \"2026-03-05\", \"lines\": [{\"debit\": \"602\", \"credit\": \"401\", "
            "\"amount\": \"5.00\"}]}"),
            QStringLiteral("\"partners\": [{\"name\": \"Нов партньор\"}],")));
        QCOMPARE(r.error, QStringLiteral("Файлът „obmen.bmk“ е само за четене: нищо не е записано. Проверете правата върху "
                                         "файла и папката му."));
        // The file brings a new partner and a document, so a zero here means that neither is
        // reported as added.
        QCOMPARE(r.partners + r.documents, 0);
        db->exec(QStringLiteral("PRAGMA query_only = OFF"));
        QCOMPARE(exchangeCounts(*db), before);
    }

    // A refused file leaves every table and the audit log as they were,
    // whatever it added before the record that failed.
    void refused()
    {
        QFETCH(QString, user);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        auto db = test::openCompany();
        const QString before = exchangeCounts(*db);
        const ExchangeImportResult r = ExchangeService(*db, user).importJson(bytes);
        // Rows without a wording, such as the one about a missing right, only need some message;
        // the others must match to the letter.
        if (error.isEmpty())
            QVERIFY(!r.error.isEmpty());
        else
            QCOMPARE(r.error, error);
        // The counters must not tell of records that were undone; since none can be negative, a
        // sum of zero means each is zero.
        QCOMPARE(r.accounts + r.partners + r.items + r.documents, 0);
        QCOMPARE(exchangeCounts(*db), before);
    }
};

} // namespace

BRINMARK_TEST(TestExchangeJson)
#include "tst_exchange_json.moc"
