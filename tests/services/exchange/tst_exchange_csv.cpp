// Partners and items moved in from another program's tables: the reader's
// dialect, what is skipped, what names a bad row and keeps nothing, and
// files that LibreOffice wrote in UTF-8 and in Windows-1251.
#include "BrinmarkTest.h"
#include "PeerTools.h"
#include "ViewsFixture.h"
#include "data/Database.h"
#include "services/exchange/ExchangeService.h"
#include "services/formats/TableFile.h"
#include "services/stock/StockService.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

qint64 exchangeCount(const Database &db, const QString &sql)
{
    return db.scalar(sql).toLongLong();
}

// Checks the road from bytes to stored rows in its separate steps: tableText decodes,
// exchangeReadCsv splits, ExchangeService stores. A slot with a _data twin runs once for each row
// of that twin, and QFETCH finds its values by the column names added there, so a renamed column
// has to change in both. Tests that import open their own company, so no row left by one can be
// taken for a duplicate in another.
class TestExchangeCsv : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dialect_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("rows");
        // The mark must not stick to the first field, or a header's first column name would never
        // match. CR LF counts as one line end, so no empty row appears between the two.
        QTest::newRow("bom and CR LF") << QStringLiteral("\uFEFFа;б\r\nв;г\r\n")
                                       << QList<QStringList>{{"а", "б"}, {"в", "г"}};
        // CR alone ends a row, and the last row counts even when the text stops without a line
        // end: "а\rб" is two rows.
        QTest::newRow("lone CR, last row without end") << QStringLiteral("а\rб") << QList<QStringList>{{"а"}, {"б"}};
        // Inside quotes both the semicolon and the line end are content, so this text that spans
        // two lines is one row of two fields.
        QTest::newRow("separator and line end in quotes")
            << QStringLiteral("\"Х; Y\nZ\";2\n") << QList<QStringList>{{"Х; Y\nZ", "2"}};
        // The text ends in three quotes: the first two stand for one character, the third closes
        // the field.
        QTest::newRow("doubled quotes") << QStringLiteral("\"Фирма \"\"Слънце\"\"\"")
                                        << QList<QStringList>{{"Фирма \"Слънце\""}};
        // Trimming also reaches inside the quotes, so a quoted name with stray blanks still equals
        // the same name typed plainly.
        QTest::newRow("blanks trimmed, quoted or not")
            << QStringLiteral("  София ;\" София \"") << QList<QStringList>{{"София", "София"}};
        // A line of nothing but blanks is dropped like an empty one.
        QTest::newRow("blank lines dropped") << QStringLiteral("а\n\n   \nб\n") << QList<QStringList>{{"а"}, {"б"}};
        QTest::newRow("quote inside a field is a character") << QStringLiteral("a\"b") << QList<QStringList>{{"a\"b"}};
    }

    void dialect()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(exchangeReadCsv(text), rows);
    }

    void partners()
    {
        auto db = test::openCompany();
        // This partner shares only its ЕИК with the row "Преименуван" below, so that row can be
        // recognised by the number alone.
        db->exec(QStringLiteral("INSERT INTO partners (name, eik, country) VALUES ('Стар ООД', '831234567', 'BG')"));
        // Rows may be shorter than the header: "Нова; ООД" gives a name only, and its role and
        // country come from the defaults checked below.
        const ExchangeImportResult r = ExchangeService(*db, test::chief)
                                           .importPartners(QStringLiteral("име;роля;ЕИК;ДДС номер;град;държава\n"
                                                                          "\"Нова; ООД\"\n"
                                                                          "Друга ЕООД;Доставчик;;;  Пловдив ;de\n"
                                                                          "Преименуван;;831234567\n"
                                                                          "\"Нова; ООД\"\n"));
        QCOMPARE(r.error, QString());
        // Four data rows make two partners: "Преименуван" carries the stored ЕИК 831234567, and
        // the second "Нова; ООД" repeats a name added two rows earlier in the same file.
        QCOMPARE(r.partners, 2);
        QSqlQuery q = db->exec(QStringLiteral("SELECT name, role, country, COALESCE(city, '') FROM partners "
                                              "WHERE name IN ('Нова; ООД', 'Друга ЕООД') ORDER BY id"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("Клиент"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("BG"));
        QVERIFY(q.next());
        // The file has "de" in small letters and "  Пловдив " with blanks around it; both are
        // stored in their tidy form.
        QCOMPARE(q.value(2).toString(), QStringLiteral("DE"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("Пловдив"));
    }

    void badRowKeepsNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The lines under the header are blank and do not count as data, so the file is refused
        // instead of reporting an import of nothing.
        QTest::newRow("header only") << "partners" << "име;роля\n\n  \n"
                                     << "Файлът няма редове с данни под заглавния ред.";
        // Row numbers in the messages count the header as row 1, so the second data row is row 3.
        // The good row before it is there to be undone.
        QTest::newRow("partner without name") << "partners" << "име\nДобра ООД\n;Клиент\n"
                                              << "Ред 3: липсва име на контрагента.";
        QTest::newRow("partner the service refuses") << "partners" << "име;роля;ЕИК;ДДС номер;град;държава\nДобра\nX;;;;;BGR\n"
                                                     << "Ред 3: Държавата е двубуквен код, напр. BG, DE.";
        QTest::newRow("item without code") << "items" << "код;наименование\nА1;Болт\n;Гайка\n"
                                           << "Ред 3: липсва код или наименование.";
        // Row 2 ends before the price column and is accepted, so a missing price is allowed while
        // a price in words is not.
        QTest::newRow("price in words") << "items" << "код;наименование;вид;мярка;продажна цена\nА1;Болт\nА2;Гайка;;;тридесет\n"
                                        << "Ред 3: цените и ставката на ДДС са числа.";
    }

    // Every table count and the audit log stay as they were.
    void badRowKeepsNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, error);
        auto db = test::openCompany();
        // Packs three counts into one number: 2 partners, 3 items and 5 log records give 2003005.
        // The parts stay apart while items and log records are each below 1000.
        const QString counts = QStringLiteral("SELECT (SELECT COUNT(*) FROM partners) * 1000000 + "
                                              "(SELECT COUNT(*) FROM stock_items) * 1000 + (SELECT COUNT(*) FROM audit_log)");
        // Read after the company is opened and before the import, so only what the import leaves
        // behind can change it.
        const qint64 before = exchangeCount(*db, counts);
        const ExchangeService exchange(*db, test::chief);
        // Any kind other than "items" goes to importPartners, so a misspelt kind in the data would
        // test the wrong import.
        const ExchangeImportResult r = kind == QLatin1String("items") ? exchange.importItems(text) : exchange.importPartners(text);
        QCOMPARE(r.error, error);
        QCOMPARE(r.partners + r.items, 0);
        QCOMPARE(exchangeCount(*db, counts), before);
    }

    void items()
    {
        auto db = test::openCompany();
        db->exec(QStringLiteral("INSERT INTO stock_items (code, name) VALUES ('С100', 'Друго име')"));
        // The rows are appended straight to the template, so its text has to end with a line end;
        // otherwise the first of them would run on from the template's last row.
        const ExchangeImportResult r = ExchangeService(*db, test::chief)
                                           .importItems(ExchangeService::itemsTemplate() +
                                                        QStringLiteral("У200;Ремонт;Услуги\nБ1;Болт;материал;;1 200,50\n"
                                                                       "С2;Сапун;SERVICE\n"));
        QCOMPARE(r.error, QString());
        // The template alone brings two items, as templates() shows. Here С100 is stored
        // beforehand and skipped, so one of those plus the three appended rows makes 4.
        QCOMPARE(r.items, 4);
        const StockService stock(*db, test::chief);
        QSqlQuery q = db->exec(QStringLiteral("SELECT code, kind, unit, COALESCE(sale_price_micros, 0), "
                                              "COALESCE(purchase_price_micros, 0), vat_rate_micros FROM stock_items "
                                              "ORDER BY code"));
        // Each list holds kind, unit, sale price, purchase price and VAT rate, in that order; the
        // expected lists below depend on it.
        QMap<QString, QStringList> byCode;
        while (q.next())
            byCode.insert(q.value(0).toString(), {q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                                                  q.value(4).toString(), q.value(5).toString()});
        // Prices and rates are stored in millionths: 30 becomes 30000000 and 20 percent becomes
        // 20000000.
        QCOMPARE(byCode.value("У100"), (QStringList{"service", "ч", "30000000", "0", "20000000"}));
        // The kind is read loosely: "Услуги" in the plural and "SERVICE" in capitals both mean a
        // service.
        QCOMPARE(byCode.value("У200").first(), QStringLiteral("service"));
        QCOMPARE(byCode.value("С2").first(), QStringLiteral("service"));
        // The blank in "1 200,50" groups thousands and the comma starts the decimals, so 1200.50
        // is stored as 1200500000. The empty unit becomes "бр" and the missing rate 20 percent.
        QCOMPARE(byCode.value("Б1"), (QStringList{"goods", "бр", "1200500000", "0", "20000000"}));
        QCOMPARE(exchangeCount(*db, QStringLiteral("SELECT COUNT(*) FROM stock_items WHERE code = 'С100'")), qint64(1));
    }

    // The templates import as they are, and are written whole into their
    // own folder.
    void templates()
    {
        auto db = test::openCompany();
        const ExchangeService exchange(*db, test::chief);
        QCOMPARE(exchange.importPartners(ExchangeService::partnersTemplate()).partners, 1);
        QCOMPARE(exchange.importItems(ExchangeService::itemsTemplate()).items, 2);
        QTemporaryDir dir;
        QString written;
        // writeTemplates returns the error text, empty on success, and hands back the folder it
        // wrote through the pointer.
        QCOMPARE(ExchangeService::writeTemplates(dir.path(), &written), QString());
        QCOMPARE(written, QDir(dir.path()).filePath(QStringLiteral("Образци за импорт")));
        QCOMPARE(QDir(written).entryList(QDir::Files, QDir::Name),
                 (QStringList{"kontragenti.csv", "stoki-i-uslugi.csv", "Формати за обмен.md"}));
        QFile partners(QDir(written).filePath(QStringLiteral("kontragenti.csv")));
        QVERIFY(partners.open(QIODevice::ReadOnly));
        // The file is opened without text mode, so line ends are compared as written. The three
        // bytes in front are the UTF-8 mark.
        QCOMPARE(partners.readAll(), QByteArray("\xEF\xBB\xBF") + ExchangeService::partnersTemplate().toUtf8());
        // A plain file stands where the parent folder should be, so no folder can be made under
        // it, whatever rights the user running the test has.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!ExchangeService::writeTemplates(blocker.fileName(), &written).isEmpty());
    }

    // A UTF-8 file without a mark whose third line holds one "№" typed in
    // Windows-1251 is refused with that line's number, not read whole as
    // Windows-1251; the same partner in Windows-1251 throughout reads.
    void strayByteIsNamed()
    {
        const QByteArray head = QStringLiteral("име;роля;ЕИК;ДДС номер;град;държава\nЯбълка ЕООД;Клиент;;;Враца;BG\n").toUtf8();
        const QByteArray stray = head + QStringLiteral("Морско Око ООД;Клиент;;;Варна, ул. ").toUtf8() + "\xB9" +
                                 QByteArray(" 5;BG\n");
        const TableText refused = tableText(stray);
        QCOMPARE(refused.text, QString());
        QCOMPARE(refused.error, QStringLiteral("Файлът е в UTF-8, но ред 3 съдържа байт, който не е UTF-8 (знак, "
                                               "въведен в друга кодировка). Поправете знака на този ред или "
                                               "запишете файла отново като UTF-8 и опитайте пак."));
        // Windows-1251 throughout: "Морско Око ООД", "Варна, ул. № 5".
        const QByteArray cp1251 = QByteArray("\xCC\xEE\xF0\xF1\xEA\xEE \xCE\xEA\xEE \xCE\xCE\xC4;;;;"
                                             "\xC2\xE0\xF0\xED\xE0, \xF3\xEB. \xB9 5;BG\n");
        const TableText read = tableText(cp1251);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.text, QStringLiteral("Морско Око ООД;;;;Варна, ул. № 5;BG\n"));
    }

    // A thousand partners saved by LibreOffice as CSV in UTF-8 and in
    // Windows-1251 import with the same names through the table reader.
    void libreOfficeCsv()
    {
        if (test::libreOffice().isEmpty())
            QSKIP("LibreOffice is not installed.");
        QTemporaryDir dir;
        // Takes the header line from the template, so the column names here follow it when they
        // change.
        QString source = ExchangeService::partnersTemplate().section(QStringLiteral("\r\n"), 0, 0) + QLatin1Char('\n');
        for (int i = 1; i <= 1000; ++i)
            source += QStringLiteral("Фирма „Ябълка %1“ ЕООД;Доставчик;;;Враца;BG\n").arg(i);
        QFile in(dir.filePath(QStringLiteral("source.csv")));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(source.toUtf8());
        in.close();
        QStringList names;
        // The numbers are LibreOffice's character set codes: 76 for UTF-8, 34 for Windows-1251.
        for (const auto &[charset, label] : {std::pair{76, "utf8"}, std::pair{34, "cp1251"}}) {
            const QString out = dir.filePath(QLatin1String(label));
            QDir().mkpath(out);
            // In both filter strings 59 and the 34 after it are the character codes of the
            // semicolon and the double quote. The source is read as UTF-8 in both rounds; only the
            // output set changes. Each round has its own folder because both results are named
            // source.csv.
            const test::ToolRun run = test::convertWithLibreOffice(
                dir.filePath(QStringLiteral("office")),
                QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,%1,1").arg(charset),
                {QStringLiteral("--infilter=CSV:59,34,76,1"), in.fileName()}, out);
            QVERIFY2(run.ok(), qPrintable(run.report()));
            QFile converted(QDir(out).filePath(QStringLiteral("source.csv")));
            QVERIFY(converted.open(QIODevice::ReadOnly));
            const QByteArray bytes = converted.readAll();
            QCOMPARE(bytes.contains("\xd0\xa4"), charset == 76); // "Ф" in UTF-8 only in the UTF-8 file
            const TableText table = tableText(bytes);
            QCOMPARE(table.error, QString());
            // A new company for each round: in a shared one the second thousand would be skipped
            // as names already stored.
            auto db = test::openCompany();
            const ExchangeImportResult r = ExchangeService(*db, test::chief).importPartners(table.text);
            QCOMPARE(r.error, QString());
            QCOMPARE(r.partners, 1000);
            QStringList stored;
            QSqlQuery q = db->exec(QStringLiteral("SELECT name FROM partners WHERE city = 'Враца' ORDER BY id"));
            while (q.next())
                stored << q.value(0).toString();
            QCOMPARE(stored.size(), 1000);
            QCOMPARE(stored.first(), QStringLiteral("Фирма „Ябълка 1“ ЕООД"));
            // The first round keeps its names, and the second must give the same list in the same
            // order.
            if (names.isEmpty())
                names = stored;
            else
                QCOMPARE(stored, names);
        }
    }
};

} // namespace

// Q_OBJECT in a .cpp file needs its moc output included after the class, or the meta-object with
// the test slots is not built.
BRINMARK_TEST(TestExchangeCsv)
#include "tst_exchange_csv.moc"
