// A long series of drafts saved in blocks: each draft is refused as
// saveLines refuses it and, once written, reads as saveLines writes it.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"

#include "services/documents/DraftBatch.h"
#include "services/ledger/PeriodService.h"

#include <QSqlQuery>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

DocumentInput batchInput(const QDate &date = QDate(2026, 3, 5))
{
    DocumentInput input;
    input.typeCode = QStringLiteral("МО");
    input.date = date;
    input.basis = QStringLiteral("  Наем  ");
    input.partnerLabel = QStringLiteral("Случаен наемодател");
    return input;
}

// What a draft's rows read as, without the ids the two roads hand out.
QString draftRows(const Database &db, qint64 id)
{
    QStringList out;
    QSqlQuery d = db.exec(QStringLiteral("SELECT type_code, kind, doc_date, COALESCE(partner_id, 0), "
                                         "COALESCE(partner_label, '-'), basis, status, created_by FROM documents "
                                         "WHERE id = ?"),
                          {id});
    while (d.next()) {
        QStringList cells;
        for (int i = 0; i < 8; ++i)
            cells << d.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    QSqlQuery e = db.exec(QStringLiteral(
        "SELECT line_no, debit_code, credit_code, amount_cents, note, COALESCE(partner_id, 0), "
        "COALESCE(quantity_micros, '-'), COALESCE(unit, '-'), COALESCE(currency, '-'), "
        "COALESCE(fx_amount_cents, '-'), COALESCE(fx_rate_micros, '-'), COALESCE(item_id, 0), "
        "COALESCE(employee_id, 0), (SELECT COUNT(*) FROM entry_dims x WHERE x.entry_id = entries.id) "
        "FROM entries WHERE document_id = ? ORDER BY line_no"),
                          {id});
    while (e.next()) {
        QStringList cells;
        for (int i = 0; i < 14; ++i)
            cells << e.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    out << db.scalar(QStringLiteral("SELECT action || '|' || entity FROM audit_log WHERE entity_id = ? "
                                    "AND entity = 'document'"),
                     {id})
               .toString();
    return out.join(QLatin1Char('\n'));
}

class TestDraftBatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusals_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QList<EntryLine>>("lines");
        QTest::addColumn<bool>("red");
        QTest::addColumn<QString>("error");
        const QDate open(2026, 3, 5);
        const EntryLine good = entryLine(QStringLiteral("602"), QStringLiteral("401"), 500);
        QTest::newRow("unknown type") << "ЯЯ" << open << QList<EntryLine>{good} << false << "Непознат вид документ.";
        QTest::newRow("type numbered by hand") << "ФП" << open << QList<EntryLine>{good} << false
                                               << "Непознат вид документ.";
        QTest::newRow("no date") << "МО" << QDate() << QList<EntryLine>{good} << false << "Въведете валидна дата.";
        QTest::newRow("closed month") << "МО" << QDate(2026, 1, 20) << QList<EntryLine>{good} << false
                                      << "Период 01.2026 е приключен. Отключете го от Файл › Периоди.";
        QTest::newRow("no lines") << "МО" << open << QList<EntryLine>{} << false
                                  << "Документ без статии не може да бъде записан.";
        QTest::newRow("zero") << "МО" << open
                              << QList<EntryLine>{entryLine(QStringLiteral("602"), QStringLiteral("401"), 0, QStringLiteral("н"))}
                              << false << "Невалидна статия: н";
        QTest::newRow("negative") << "МО" << open
                                  << QList<EntryLine>{entryLine(QStringLiteral("602"), QStringLiteral("401"), -5)} << false
                                  << "Невалидна статия: ";
        QTest::newRow("negative as red storno")
            << "МО" << open << QList<EntryLine>{entryLine(QStringLiteral("602"), QStringLiteral("401"), -5)} << true << "";
        QTest::newRow("one account") << "МО" << open
                                     << QList<EntryLine>{entryLine(QStringLiteral("602"), QStringLiteral("602"), 5)} << false
                                     << "Невалидна статия: ";
        QTest::newRow("group account") << "МО" << open
                                       << QList<EntryLine>{entryLine(QStringLiteral("6"), QStringLiteral("401"), 5)} << false
                                       << "Сметка 6 е групова и по нея не се осчетоводява: изберете нейна подсметка.";
        QTest::newRow("sum beyond range")
            << "МО" << open
            << QList<EntryLine>{entryLine(QStringLiteral("602"), QStringLiteral("401"), 8446744073709551607LL),
                                entryLine(QStringLiteral("602"), QStringLiteral("401"), 9223372036854751607LL)}
            << false << "Стойността е твърде голяма.";
    }

    // The batch says what saveLines says, and a refused draft leaves nothing.
    void refusals()
    {
        QFETCH(QString, type);
        QFETCH(QDate, date);
        QFETCH(QList<EntryLine>, lines);
        QFETCH(bool, red);
        DocumentCompany c;
        PeriodService(*c.db, QStringLiteral("Иван")).close(2026, 1);
        DocumentInput input = batchInput(date);
        input.typeCode = type;
        DocumentService service = c.service();
        service.redLines = red;
        QTEST(service.saveLines(input, lines, false).error, "error");
        const qint64 documents = c.count(QStringLiteral("documents"));
        DraftBatch batch(service);
        const IdResult added = batch.add(input, lines);
        batch.flush();
        QTEST(added.error, "error");
        QCOMPARE(c.count(QStringLiteral("documents")), documents + (added.ok() ? 1 : 0));
    }

    void written_data()
    {
        QTest::addColumn<int>("variant");
        QTest::newRow("plain lines") << 0;
        QTest::newRow("a partner of the document and one of a line") << 1;
        QTest::newRow("quantity, currency, item, employee and a dimension") << 2;
    }

    // A draft of the batch is row for row the draft saveLines writes.
    void written()
    {
        QFETCH(int, variant);
        DocumentCompany c;
        c.db->execScript(QStringLiteral(
            "INSERT INTO dimensions (id, code, name) VALUES (1, 'OB', 'Обект');\n"
            "INSERT INTO dimension_values (id, dimension_id, code, name) VALUES (5, 1, 'S1', 'Склад');\n"
            "INSERT INTO stock_items (id, code, name, unit) VALUES (3, 'С1', 'Стол', 'бр');\n"
            "INSERT INTO employees (id, name, hired_on, salary_cents) VALUES (4, 'Мария', '2026-01-05', 100000);\n"));
        DocumentInput input = batchInput();
        QList<EntryLine> lines = {entryLine(QStringLiteral("602"), QStringLiteral("401"), 1250, QStringLiteral("наем")),
                                  entryLine(QStringLiteral("4531"), QStringLiteral("401"), 250)};
        if (variant >= 1) {
            input.partnerId = partnerId(*c.db, QStringLiteral("Наемодател ООД"));
            lines[1].partnerId = partnerId(*c.db, QStringLiteral("Друг ООД"));
        }
        if (variant == 2) {
            lines[0].quantity = Decimal{2 * Decimal::scale};
            lines[0].unit = QStringLiteral("бр");
            lines[0].itemId = 3;
            lines[0].dims[1] = 5;
            lines[1].currency = QStringLiteral("USD");
            lines[1].fxAmount = Money{270};
            lines[1].fxRate = Decimal{1080000};
            lines[1].employeeId = 4;
        }
        DocumentService service = c.service();
        const IdResult saved = service.saveLines(input, lines, false);
        QCOMPARE(saved.error, QString());
        DraftBatch batch(service);
        const IdResult added = batch.add(input, lines);
        QCOMPARE(added.error, QString());
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE id = ?"), {added.id}).toInt(), 0);
        batch.flush();
        QCOMPARE(draftRows(*c.db, added.id), draftRows(*c.db, saved.id));
        const IdResult posted = service.post(added.id);
        QVERIFY2(posted.ok(), qPrintable(posted.error));
    }
};

} // namespace

BRINMARK_TEST(TestDraftBatch)
#include "tst_draft_batch.moc"
