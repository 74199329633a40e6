#include "BrinmarkTest.h"
#include "data/AuditCapture.h"
#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/documents/EntryImport.h"
#include "services/ledger/PeriodService.h"
#include "services/formats/TableFile.h"
#include "services/formats/XlsxWriter.h"
#include "services/formats/ZipReader.h"
#include "services/formats/ZipWriter.h"

#include "PeerTools.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

class TestEntryImport : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    EntryImportResult run(const QString &text, bool leva = false, const QString &user = QStringLiteral("Главна")) const
    {
        return EntryImport(*db, user).importCsv(text, leva);
    }
    int count(const char *table) const
    {
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
    }
    // "type|date|number|partner label|basis|status" per document in id order.
    QStringList documents() const
    {
        QStringList out;
        QSqlQuery q = db->exec(QStringLiteral(
            "SELECT type_code || '|' || doc_date || '|' || COALESCE(number, '-') || '|' || COALESCE(partner_label, '-') "
            "|| '|' || basis || '|' || status FROM documents ORDER BY id"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // "document ordinal:debit>credit cents note partner" per entry line.
    QStringList entries() const
    {
        QStringList out;
        QSqlQuery q = db->exec(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM documents d WHERE d.id <= e.document_id) || ':' || debit_code || '>' || "
            "credit_code || ' ' || amount_cents || ' ' || note || ' ' || COALESCE(p.name, '-') FROM entries e "
            "LEFT JOIN partners p ON p.id = e.partner_id ORDER BY e.document_id, e.line_no"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

private Q_SLOTS:
    void init()
    {
        db = Database::openInMemory();
        CompanyInfo info;
        info.name = QStringLiteral("Тест");
        QVERIFY(CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026,
                                           QStringLiteral("Главна"))
                    .ok());
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('audit', 'Одит', 'auditor')"));
        db->exec(QStringLiteral("INSERT INTO partners (name, eik, country) VALUES ('Алфа ООД', '123456786', 'BG'), "
                                "('Бета', 'ATU1', 'AT'), ('Делта', '999', 'BG'), ('Делта Рум', '999', 'RO')"));
        db->exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE code = '603'"));
        const IdResult closed = PeriodService(*db, QStringLiteral("Главна")).close(2026, 1);
        QVERIFY2(closed.ok(), qPrintable(closed.error));
        audit::takePending(*db, 20);
    }
    void cleanup() { db.reset(); }

    void goodFiles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("leva");
        QTest::addColumn<QStringList>("docs");
        QTest::addColumn<QStringList>("lines");

        const QString header = QStringLiteral("дата;вид;номер;основание;дебит;кредит;сума\n");
        const QString a = QStringLiteral("5.2.2026;МО;17;Наем;602;501;100,50;;първа\n");
        const QString b = QStringLiteral("05.02.2026;мо;17;Наем;602;503;20;алфа оод;втора\n");
        const QString other = QStringLiteral("2026-02-06;;;;601;401;1 234,5;123456786\n");
        const QStringList oneDoc{QStringLiteral("МО|2026-02-05|-|Импорт|Наем (№ 17)|draft")};
        const QStringList twoLines{QStringLiteral("1:602>501 10050 първа -"),
                                   QStringLiteral("1:602>503 2000 втора Алфа ООД")};

        QTest::newRow("header, one document of two lines") << header + a + b << false << oneDoc << twoLines;
        QString crlf = QStringLiteral("\uFEFF") + header + a + b;
        crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        QTest::newRow("BOM and CRLF") << crlf << false << oneDoc << twoLines;
        QString tabs = header + a + b;
        tabs.replace(QLatin1Char(';'), QLatin1Char('\t'));
        QTest::newRow("tabs") << tabs << false << oneDoc << twoLines;
        QTest::newRow("quotes and blank rows")
            << QStringLiteral("\n  \n\"5.2.2026\";\"МО\";\"17\";\"Наем\";\"602\";\"501\";\"100,50\";\"\";\"първа\"\n") + b
            << false << oneDoc << twoLines;
        // As a spreadsheet quotes them: a separator and a line break inside
        // a cell are the cell's.
        QTest::newRow("separators and line breaks inside quotes")
            << QStringLiteral("5.2.2026;МО;17;\"Наем; офис\";602;501;100,50;;\"Наем; декември\"\n"
                              "05.02.2026;мо;17;\"Наем; офис\";602;503;20;алфа оод;\"втора\nчаст\"\n")
            << false << QStringList{QStringLiteral("МО|2026-02-05|-|Импорт|Наем; офис (№ 17)|draft")}
            << QStringList{QStringLiteral("1:602>501 10050 Наем; декември -"),
                           QStringLiteral("1:602>503 2000 втора\nчаст Алфа ООД")};
        QTest::newRow("equal keys apart make separate documents")
            << a + other + b << false
            << QStringList{QStringLiteral("МО|2026-02-05|-|Импорт|Наем (№ 17)|draft"),
                           QStringLiteral("МО|2026-02-06|-|Импорт|Импортирана операция|draft"),
                           QStringLiteral("МО|2026-02-05|-|Импорт|Наем (№ 17)|draft")}
            << QStringList{QStringLiteral("1:602>501 10050 първа -"), QStringLiteral("2:601>401 123450  Алфа ООД"),
                           QStringLiteral("3:602>503 2000 втора Алфа ООД")};
        QTest::newRow("invoice type keeps only its entry line, EIK partner")
            << QStringLiteral("10.3.2026;фа;;Продажба;411;702;50;ATU1\n") << false
            << QStringList{QStringLiteral("ФА|2026-03-10|-|Импорт|Продажба|draft")}
            << QStringList{QStringLiteral("1:411>702 5000  Бета")};
        QTest::newRow("leva") << QStringLiteral("1.2.2026;;;;602;501;100,00\n1.2.2026;;;;602;501;0,01\n") << true
                              << QStringList{QStringLiteral("МО|2026-02-01|-|Импорт|Импортирана операция|draft")}
                              << QStringList{QStringLiteral("1:602>501 5113  -"), QStringLiteral("1:602>501 1  -")};
        QTest::newRow("fields after the ninth ignored")
            << QStringLiteral("1.2.2026;;;;602;501;1;;бел;излишно;още\n") << false
            << QStringList{QStringLiteral("МО|2026-02-01|-|Импорт|Импортирана операция|draft")}
            << QStringList{QStringLiteral("1:602>501 100 бел -")};
    }
    void goodFiles()
    {
        QFETCH(QString, text);
        QFETCH(bool, leva);
        QFETCH(QStringList, docs);
        QFETCH(QStringList, lines);
        const EntryImportResult r = run(text, leva);
        QCOMPARE(r.error, QString());
        QCOMPARE(documents(), docs);
        QCOMPARE(entries(), lines);
        QCOMPARE(r.documents, int(docs.size()));
        QCOMPARE(r.entries, int(lines.size()));
        QCOMPARE(r.documentIds.size(), docs.size());
    }

    void badFiles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");

        const QString good = QStringLiteral("дата;вид;номер;основание;дебит;кредит;сума\n1.2.2026;;;;602;501;10\n");
        const auto row3 = [&](const char *row) { return good + QString::fromUtf8(row) + QLatin1Char('\n'); };
        const auto at3 = [](const char *message) { return QStringLiteral("Ред 3: ") + QString::fromUtf8(message); };

        QTest::newRow("empty") << QString() << QStringLiteral("Файлът няма редове със статии.");
        // A row is named by the line it starts on, past a cell of two lines.
        QTest::newRow("after a cell of two lines")
            << row3("1.2.2026;;;\"две\nреда\";602;501;10\n1.2.2026;;;;602;999;10")
            << QStringLiteral("Ред 4: няма активна аналитична сметка 602 или 999.");
        QTest::newRow("only header and blanks") << QStringLiteral("\uFEFFдата;вид\r\n\r\n  \n")
                                                << QStringLiteral("Файлът няма редове със статии.");
        QTest::newRow("six fields") << row3("1.2.2026;;;;602;501")
                                    << at3("очакват се поне 7 полета: дата;вид;номер;основание;дебит;кредит;сума.");
        QTest::newRow("commas do not separate")
            << row3("1.2.2026,,,,602,501,10")
            << at3("очакват се поне 7 полета: дата;вид;номер;основание;дебит;кредит;сума.");
        QTest::newRow("second header after data") << row3("дата;вид;номер;основание;дебит;кредит;сума")
                                                  << at3("невалидна дата „дата“ (дд.мм.гггг).");
        QTest::newRow("no such day") << row3("30.2.2026;;;;602;501;10") << at3("невалидна дата „30.2.2026“ (дд.мм.гггг).");
        QTest::newRow("two-digit year") << row3("1.2.26;;;;602;501;10") << at3("невалидна дата „1.2.26“ (дд.мм.гггг).");
        QTest::newRow("closed month") << row3("31.1.2026;;;;602;501;10") << at3("периодът 01.2026 е приключен.");
        const char *typeMsg = "вид „%1“ не се импортира; използвайте МО, БИ, ПКО, РКО или друг с автоматична номерация.";
        for (const char *type : {"СТ", "ПС", "ФП", "XX"})
            QTest::newRow(type) << row3(QByteArray("1.2.2026;") + type + ";;;602;501;10")
                                << at3(typeMsg).arg(QString::fromUtf8(type));
        QTest::newRow("group account") << row3("1.2.2026;;;;6;501;10") << at3("няма активна аналитична сметка 6 или 501.");
        QTest::newRow("inactive account") << row3("1.2.2026;;;;602;603;10")
                                          << at3("няма активна аналитична сметка 602 или 603.");
        QTest::newRow("missing account") << row3("1.2.2026;;;;999;501;10")
                                         << at3("няма активна аналитична сметка 999 или 501.");
        QTest::newRow("same account") << row3("1.2.2026;;;;501;501;10") << at3("дебит и кредит са една и съща сметка.");
        for (const char *amount : {"0", "-5", "1,234", "abc", ""})
            QTest::newRow(QByteArray("amount ") + amount)
                << row3(QByteArray("1.2.2026;;;;602;501;") + amount)
                << at3("невалидна сума „%1“.").arg(QString::fromUtf8(amount));
        QTest::newRow("unknown partner") << row3("1.2.2026;;;;602;501;10;Гама")
                                         << at3("няма контрагент „Гама“ (име или ЕИК).");
        QTest::newRow("EIK of two partners") << row3("1.2.2026;;;;602;501;10;999")
                                             << at3("„999“ отговаря на повече от един контрагент; посочете ЕИК или "
                                                    "точното наименование.");
        QTest::newRow("EIK only exactly") << row3("1.2.2026;;;;602;501;10;atu1")
                                          << at3("няма контрагент „atu1“ (име или ЕИК).");
    }
    void badFiles()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const int audits = count("audit_log");
        const EntryImportResult r = run(text);
        QCOMPARE(r.error, error);
        QCOMPARE(r.documents, 0);
        QCOMPARE(r.entries, 0);
        QVERIFY(r.documentIds.isEmpty());
        QCOMPARE(count("documents"), 0);
        QCOMPARE(count("entries"), 0);
        QCOMPARE(count("audit_log"), audits);
    }

    // Two partners whose names differ only in letter case: a key in another
    // case is refused with advice, and the advice can be followed.
    void exactNameTellsCaseApart()
    {
        db->exec(QStringLiteral("INSERT INTO partners (name, country) VALUES ('Гама', 'BG'), ('ГАМА', 'BG')"));
        QCOMPARE(run(QStringLiteral("1.2.2026;;;;602;501;10;гама\n")).error,
                 QStringLiteral("Ред 1: „гама“ отговаря на повече от един контрагент; посочете ЕИК или точното "
                                "наименование."));
        QCOMPARE(count("documents"), 0);
        const EntryImportResult r = run(QStringLiteral("1.2.2026;;;;602;501;10;Гама\n2.2.2026;;;;602;501;20;ГАМА\n"
                                                       "3.2.2026;;;;602;501;30;алфа ООД\n"));
        QCOMPARE(r.error, QString());
        QCOMPARE(entries(), (QStringList{QStringLiteral("1:602>501 1000  Гама"), QStringLiteral("2:602>501 2000  ГАМА"),
                                         QStringLiteral("3:602>501 3000  Алфа ООД")}));
    }

    // A journal kept in a spreadsheet and saved by LibreOffice as CSV with
    // ";": one bad row among good ones keeps nothing and names that row.
    // Debian's LibreOffice writes LF and no byte-order mark; the mark and
    // CR LF are added as LibreOffice on Windows writes them.
    void libreOfficeFileWithOneBadRow()
    {
        if (test::libreOffice().isEmpty())
            QSKIP("LibreOffice is not installed (scripts/deps.sh installs libreoffice-calc-nogui)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        XlsxWriter book;
        book.sheetName = QStringLiteral("Статии");
        const auto row = [](std::initializer_list<const char *> texts) {
            QList<XlsxWriter::Cell> cells;
            for (const char *t : texts)
                cells.append(XlsxWriter::Cell{QString::fromUtf8(t), false, false});
            return cells;
        };
        book.sheetRows = {
            row({"дата", "вид", "номер", "основание", "дебит", "кредит", "сума", "контрагент", "бележка"}),
            row({"02.02.2026", "МО", "1", "Наем за февруари", "602", "501", "100,50", "", "първа"}),
            row({"02.02.2026", "МО", "1", "Наем за февруари", "602", "999", "20", "Алфа ООД", "втора"}),
            row({"03.02.2026", "МО", "2", "Заплати", "604", "501", "1 000,00", "", ""}),
            row({"04.02.2026", "МО", "3", "Наем; офис", "602", "501", "50", "", "Наем; декември\nвтори ред"}),
        };
        const QString workbook = dir.filePath(QStringLiteral("journal.xlsx"));
        QVERIFY(book.save(workbook));
        const QString filter = QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1");
        const test::ToolRun office = test::convertWithLibreOffice(dir.path(), filter, {workbook}, dir.path());
        QFile csv(dir.filePath(QStringLiteral("journal.csv")));
        QVERIFY2(office.ok() && csv.open(QIODevice::ReadOnly), qPrintable(office.report()));
        QByteArray bytes = csv.readAll();
        // Text cells arrive quoted; the importer drops the quotes.
        QVERIFY2(bytes.contains("\"Наем за февруари\";\"602\";\"999\""), bytes.constData());
        if (!bytes.startsWith("\xEF\xBB\xBF"))
            bytes.prepend("\xEF\xBB\xBF");
        if (!bytes.contains("\r\n"))
            bytes.replace("\n", "\r\n");

        const int audits = count("audit_log");
        const EntryImportResult r = run(QString::fromUtf8(bytes));
        QCOMPARE(r.error, QStringLiteral("Ред 3: няма активна аналитична сметка 602 или 999."));
        QCOMPARE(count("documents"), 0);
        QCOMPARE(count("entries"), 0);
        QCOMPARE(count("audit_log"), audits);

        // The same file with the row mended imports whole.
        bytes.replace("\"999\"", "\"503\"");
        const EntryImportResult fixed = run(QString::fromUtf8(bytes));
        QVERIFY2(fixed.ok(), qPrintable(fixed.error));
        QCOMPARE(fixed.documents, 3);
        QCOMPARE(fixed.entries, 4);
        // LibreOffice quotes the cells with a separator or a line break;
        // they come in whole.
        QCOMPARE(db->scalar(QStringLiteral("SELECT note FROM entries WHERE amount_cents = 5000")).toString(),
                 QStringLiteral("Наем; декември\nвтори ред"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT basis FROM documents WHERE basis LIKE 'Наем; офис%'")).toString(),
                 QStringLiteral("Наем; офис (№ 3)"));
    }

    // The same two rows of one entry, once as a spreadsheet program saves
    // them in CSV (quoted, amounts in the Bulgarian way) and once in a
    // workbook whose second amount is the stored value of a formula: a basis
    // "Наем; офис", a note of two lines and a note "=1+1" come in as
    // written, and 1 234,56 and 246,91 as amounts, alike from both.
    void workbookAndCsvImportAlike()
    {
        const EntryImportResult fromCsv =
            run(QStringLiteral("05.03.2026;МО;1;\"Наем; офис\";602;501;1 234,56;;\"ред едно\nред две\"\n"
                               "05.03.2026;МО;1;\"Наем; офис\";602;503;246,91;;=1+1\n"));
        QVERIFY2(fromCsv.ok(), qPrintable(fromCsv.error));
        const QStringList docs = documents();
        const QStringList lines = entries();
        QCOMPARE(docs, QStringList{QStringLiteral("МО|2026-03-05|-|Импорт|Наем; офис (№ 1)|draft")});
        QCOMPARE(lines, (QStringList{QStringLiteral("1:602>501 123456 ред едно\nред две -"),
                                     QStringLiteral("1:602>503 24691 =1+1 -")}));

        using C = XlsxWriter::Cell;
        XlsxWriter book;
        const auto text = [](const char *t) { return C{QString::fromUtf8(t)}; };
        book.sheetRows = {{text("05.03.2026"), text("МО"), C{qlonglong(1)}, text("Наем; офис"), C{qlonglong(602)},
                           C{qlonglong(501)}, C{1234.56}, C{}, text("ред едно\nред две")},
                          {text("05.03.2026"), text("МО"), C{qlonglong(1)}, text("Наем; офис"), C{qlonglong(602)},
                           C{qlonglong(503)}, C{246.91}, C{}, text("=1+1")}};
        // The second amount as a spreadsheet keeps a formula: the formula
        // and the value it last gave.
        const ZipReader written(book.toBytes());
        ZipWriter zip;
        for (auto it = written.entries().cbegin(); it != written.entries().cend(); ++it) {
            QByteArray part = written.file(it.key());
            if (it.key().endsWith(QLatin1String("sheet1.xml"))) {
                QVERIFY(part.contains("<v>246.91</v>"));
                part.replace("<v>246.91</v>", "<f>ROUND(G1/5,2)</f><v>246.91</v>");
            }
            zip.add(it.key(), part);
        }
        const TableText read = tableText(zip.finish());
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        cleanup();
        init();
        const EntryImportResult fromBook = run(read.text);
        QVERIFY2(fromBook.ok(), qPrintable(fromBook.error));
        QCOMPARE(documents(), docs);
        QCOMPARE(entries(), lines);
    }

    void refusedRight()
    {
        const int audits = count("audit_log");
        const EntryImportResult r = run(QStringLiteral("1.2.2026;;;;602;501;10"), false, QStringLiteral("audit"));
        QVERIFY(!r.ok());
        QCOMPARE(count("documents"), 0);
        QCOMPARE(count("audit_log"), audits);
    }

    // A workbook row after a cell with a line break was named one row too
    // far ("Ред 4" for row 3): rows are named as the spreadsheet numbers them.
    void aRowAfterACellWithALineBreakIsNamedByItsRow()
    {
        const EntryImportResult r = run(QStringLiteral("1.2.2026;;;\"наем\nза февруари\";602;501;10\n"
                                                       "1.2.2026;;;\"ток\nи вода\";602;501;20\n"
                                                       "1.2.2026;;;грешка;602;501;abc\n"));
        QCOMPARE(r.error, QStringLiteral("Ред 3: невалидна сума „abc“."));
        QCOMPARE(count("documents"), 0);
    }

    // A refusal while saving the third of five documents keeps none of them
    // and names the first row of the refused document.
    void refusalWhileSavingKeepsNothing()
    {
        db->exec(QStringLiteral("CREATE TEMP TRIGGER refuse_third BEFORE INSERT ON main.documents "
                                "WHEN NEW.basis = 'трети' BEGIN SELECT RAISE(ABORT, 'отказан трети'); END"));
        const int audits = count("audit_log");
        const EntryImportResult r = run(QStringLiteral("1.2.2026;;;първи;602;501;1\n"
                                                       "1.2.2026;;;втори;602;501;2\n"
                                                       "1.2.2026;;;втори;602;501;3\n"
                                                       "1.2.2026;;;трети;602;501;4\n"
                                                       "1.2.2026;;;четвърти;602;501;5\n"
                                                       "1.2.2026;;;пети;602;501;6\n"));
        QVERIFY2(r.error.startsWith(QStringLiteral("Ред 4: ")), qPrintable(r.error));
        QVERIFY2(r.error.contains(QStringLiteral("отказан трети")), qPrintable(r.error));
        QVERIFY(r.documentIds.isEmpty());
        QCOMPARE(count("documents"), 0);
        QCOMPARE(count("entries"), 0);
        QCOMPARE(count("audit_log"), audits);
    }

    void summaryAuditAfterDrafts()
    {
        const qint64 lastBefore = db->scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM audit_log")).toLongLong();
        for (const bool leva : {false, true}) {
            const EntryImportResult r = run(QStringLiteral("1.2.2026;;;а;602;501;1\n1.2.2026;;;а;602;503;2\n"
                                                           "2.2.2026;;;б;602;501;3\n"),
                                            leva);
            QCOMPARE(r.error, QString());
            QCOMPARE(r.documents, 2);
            QCOMPARE(r.entries, 3);
            QSqlQuery ids = db->exec(QStringLiteral("SELECT id FROM documents ORDER BY id DESC LIMIT 2"));
            QList<qint64> stored;
            while (ids.next())
                stored.prepend(ids.value(0).toLongLong());
            QCOMPARE(r.documentIds, stored);
            QSqlQuery q = db->exec(QStringLiteral("SELECT action, entity, COALESCE(entity_id, 0) FROM audit_log "
                                                  "ORDER BY id DESC LIMIT 1"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(),
                     QStringLiteral("Импортирани 2 документа (3 статии) като чернови") +
                         (leva ? QStringLiteral(", суми от лева по 1,95583") : QString()));
            QCOMPARE(q.value(1).toString(), QStringLiteral("document"));
            QCOMPARE(q.value(2).toLongLong(), qint64(0));
        }
        // Two drafts and the summary per run.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE id > ?"), {lastBefore}).toInt(), 6);
    }
};

} // namespace

BRINMARK_TEST(TestEntryImport)
#include "tst_entry_import.moc"
