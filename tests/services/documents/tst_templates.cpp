// Templates: saving and their checks, drafts copied from them with their
// month references moved, and the recurring run of a month.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/documents/DocumentService.h"
#include "services/documents/TemplateService.h"
#include "services/ledger/PeriodService.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

const QString templateUser = QStringLiteral("Иван");

// Adds to DocumentCompany the steps these tests share: making an order, making a template from it,
// and reading rows back as text. The helpers are const because they change the database and not
// the object, so a test can hold a const company.
class TemplatesCompany : public DocumentCompany {
public:
    TemplateService templates() const { return TemplateService(*db, templateUser); }

    // A memorial order 602/401, posted unless `post` is false.
    qint64 order(const QDate &date, const QString &basis, bool post = true) const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("МО");
        in.date = date;
        in.basis = basis;
        in.posting.debit = QStringLiteral("602");
        in.posting.credit = QStringLiteral("401");
        // Money counts cents: this amount is read back from amount_cents as 12000, which is
        // 120.00.
        in.posting.amount = Money{12000};
        in.posting.note = QStringLiteral("Наем");
        // With post false the order stays a draft, which is what the "draft" row of saveChecks
        // needs. A template can be made from a posted order alone.
        const IdResult saved = service().save(in, post);
        if (!saved.ok())
            qFatal("order: %s", qPrintable(saved.error));
        return saved.id;
    }

    // Goes through the service, so the checks on saving apply to the setup as well. The interval
    // and end date keep their defaults. With monthly true, the month of the document is recorded
    // as already copied.
    qint64 templ(const QString &name, qint64 documentId, bool monthly = false, int day = 1) const
    {
        DocTemplate t;
        t.name = name;
        t.documentId = documentId;
        t.monthly = monthly;
        t.day = day;
        const IdResult saved = templates().save(t);
        if (!saved.ok())
            qFatal("template: %s", qPrintable(saved.error));
        return saved.id;
    }

    // Turns a whole result into one text, fields split by a bar and rows by a line break, so that
    // one QCOMPARE covers values, row count and order. NULL is spelled out to tell it from an
    // empty text.
    QString text(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q = db->exec(sql, values);
        QStringList rows;
        while (q.next()) {
            QStringList fields;
            for (int i = 0; i < q.record().count(); ++i)
                fields << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            rows << fields.join(QLatin1Char('|'));
        }
        return rows.join(QLatin1Char('\n'));
    }

    QString lastAudit() const
    {
        // Leaves out the entity id, unlike a full audit row, so the expected texts end with the
        // entity name.
        return text(QStringLiteral("SELECT action, entity FROM audit_log ORDER BY id DESC LIMIT 1"));
    }

};

} // namespace

// The slots are declared here and defined below. Those with a _data partner run once for each of
// its rows.
class TestTemplates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saveChecks_data();
    void saveChecks();
    void changeKeepsOwnName();
    void shiftMonthReferences_data();
    void shiftMonthReferences();
    void useAcrossYearEnd();
    void useRefusals();
    void due_data();
    void due();
    void recurringRunNamesEveryFailure();
    void subscriptionMissesNoMonth_data();
    void subscriptionMissesNoMonth();
    void subscriptionStartsAfterItsInvoice();
    void subscriptionAcrossTheYearEnd_data();
    void subscriptionAcrossTheYearEnd();
};

// Each refused row has one fault and is otherwise acceptable, so its message can come from one
// check alone.
void TestTemplates::saveChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("document"); // posted, draft, missing, storno
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("error");    // empty = saved
    QTest::addColumn<QString>("stored");   // name|day|interval of the new row

    // The name is trimmed and an interval of 0 is stored as 1, so both the 0 and the 1 mean a copy
    // each month.
    QTest::newRow("saved trimmed, interval 0 as 1")
        << "  Наем офис  " << "posted" << 5 << 0 << "" << "Наем офис|5|1";
    // The highest accepted values together: day 31 and interval 60. The rows with 32 and 61 lie
    // one step beyond them.
    QTest::newRow("interval 60") << "Абонамент" << "posted" << 31 << 60 << "" << "Абонамент|31|60";
    QTest::newRow("empty name") << "   " << "posted" << 1 << 1 << "Въведете име на шаблона." << "";
    QTest::newRow("day 0") << "Наем" << "posted" << 0 << 1 << "Денят от месеца е от 1 до 31." << "";
    QTest::newRow("day 32") << "Наем" << "posted" << 32 << 1 << "Денят от месеца е от 1 до 31." << "";
    QTest::newRow("draft") << "Наем" << "draft" << 1 << 1 << "Шаблонът се прави от осчетоводен документ." << "";
    // An id without a document gets the same message as a draft, since neither is a posted
    // document.
    QTest::newRow("no document") << "Наем" << "missing" << 1 << 1 << "Шаблонът се прави от осчетоводен документ." << "";
    // A storno is refused with its own message, not the one for documents that are not posted.
    QTest::newRow("storno") << "Наем" << "storno" << 1 << 1 << "Сторно документ не може да бъде шаблон." << "";
    // The name is trimmed before it is compared, so " Ток " collides with the template "Ток" that
    // saveChecks makes first.
    QTest::newRow("name taken") << " Ток " << "posted" << 1 << 1 << "Вече има шаблон „Ток“." << "";
    QTest::newRow("interval 61") << "Наем" << "posted" << 1 << 61 << "Интервалът е до 60 месеца." << "";
}

void TestTemplates::saveChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, document);
    QFETCH(int, day);
    QFETCH(int, interval);
    QFETCH(QString, error);
    QFETCH(QString, stored);

    const TemplatesCompany c;
    const qint64 posted = c.order(QDate(2026, 3, 5), QStringLiteral("Наем 03.2026"));
    // Serves two ends: it holds the name for the "name taken" row, and it is the one template that
    // must still be alone after a refusal.
    c.templ(QStringLiteral("Ток"), posted);
    qint64 documentId = posted;
    if (document == QLatin1String("draft"))
        documentId = c.order(QDate(2026, 3, 6), QStringLiteral("Чернова"), false);
    else if (document == QLatin1String("missing"))
        documentId = 9999;
    else if (document == QLatin1String("storno"))
        documentId = c.service().storno(posted, QDate(2026, 3, 7)).id;
    // Stops here if the draft or the storno could not be made; the row would otherwise test the
    // refusal of a missing document.
    QVERIFY(documentId > 0);
    // Read after the setup, because making the first template writes an audit entry of its own.
    const QString auditBefore = c.lastAudit();

    DocTemplate t;
    t.name = name;
    t.documentId = documentId;
    t.day = day;
    t.intervalMonths = interval;
    const IdResult result = c.templates().save(t);
    QCOMPARE(result.error, error);
    if (!error.isEmpty()) {
        // A refusal has to leave no trace: no id, no second template and no new audit entry.
        QCOMPARE(result.id, qint64(0));
        QCOMPARE(c.text(QStringLiteral("SELECT COUNT(*) FROM doc_templates")), QStringLiteral("1"));
        QCOMPARE(c.lastAudit(), auditBefore);
        return;
    }
    QCOMPARE(c.text(QStringLiteral("SELECT name, day, interval_months FROM doc_templates WHERE id = ?"), {result.id}),
             stored);
    // The reference is loaded from the document instead of being spelled out. All accepted rows
    // use the posted order, so that is the document to load.
    const QString reference = DocumentRepository(*c.db).load(posted)->reference();
    QCOMPARE(c.lastAudit(),
             QStringLiteral("Създаден шаблон „%1“ от %2|doc_template").arg(name.trimmed(), reference));
}

// Follows one template through change, refused change and removal. Saving it again under its own
// name must not count as a name already taken.
void TestTemplates::changeKeepsOwnName()
{
    const TemplatesCompany c;
    const qint64 documentId = c.order(QDate(2026, 3, 5), QStringLiteral("Наем 03.2026"));
    std::optional<DocTemplate> t = c.templates().templ(c.templ(QStringLiteral("Наем"), documentId));
    QVERIFY(t);
    // The helper never sets these three fields. They are filled from the document when the
    // template is read.
    QCOMPARE(t->reference, DocumentRepository(*c.db).load(documentId)->reference());
    QCOMPARE(t->total, Money{12000});
    QCOMPARE(t->basis, QStringLiteral("Наем 03.2026"));

    t->monthly = true;
    t->endDate = QDate(2026, 12, 31);
    t->lastPeriod = QStringLiteral("2030-01"); // never written by a save
    QCOMPARE(c.templates().save(*t).error, QString());
    QCOMPARE(c.lastAudit(), QStringLiteral("Променен шаблон „Наем“ от %1|doc_template").arg(t->reference));
    // The form's last period is never taken; turned monthly, the template's
    // own invoice is the copy of March.
    QCOMPARE(c.text(QStringLiteral("SELECT monthly, end_date, last_period FROM doc_templates")),
             QStringLiteral("1|2026-12-31|2026-03"));

    // A change refused by a check must leave the stored row as it was, with the interval still 1.
    t->intervalMonths = 61;
    QCOMPARE(c.templates().save(*t).error, QStringLiteral("Интервалът е до 60 месеца."));
    QCOMPARE(c.text(QStringLiteral("SELECT interval_months FROM doc_templates")), QStringLiteral("1"));

    QCOMPARE(c.templates().remove(t->id).error, QString());
    QCOMPARE(c.lastAudit(), QStringLiteral("Изтрит шаблон „Наем“|doc_template"));
    // The first removal took the row away, so a second one with the same id is refused instead of
    // passing silently.
    QCOMPARE(c.templates().remove(t->id).error, QStringLiteral("Шаблонът не съществува."));
    QVERIFY(DocumentRepository(*c.db).load(documentId)); // the document stays
}

void TestTemplates::shiftMonthReferences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("months");
    QTest::addColumn<QString>("expected");

    QTest::newRow("into the next year") << "Абонамент 12.2026" << 1 << "Абонамент 01.2027";
    QTest::newRow("back over the year end") << "Наем 01.2027" << -1 << "Наем 12.2026";
    // Each reference is moved by itself and carries into the next year: 11.2025 plus 3 months is
    // 02.2026, and 12.2025 plus 3 is 03.2026.
    QTest::newRow("November to February")
        << "Наем 11.2025 и 12.2025" << 3 << "Наем 02.2026 и 03.2026";
    // A reference is a month from 01 to 12 in two digits, a dot and a year of exactly four digits.
    // 13 is no month, 1 has one digit, and 20261 has five.
    QTest::newRow("not month references")
        << "13.2025, 1.2026 и 03.20261" << 3 << "13.2025, 1.2026 и 03.20261";
    QTest::newRow("after a Cyrillic letter") << "за03.2026." << 2 << "за05.2026.";
    // A Latin letter or underscore directly before the digits blocks the match, while a Cyrillic
    // letter does not. A regular expression's \b acts this way when it knows ASCII word characters
    // alone.
    QTest::newRow("after a Latin letter or underscore") << "x03.2026 _03.2026" << 2 << "x03.2026 _03.2026";
    QTest::newRow("same month") << "Наем 03.2026" << 0 << "Наем 03.2026";
    QTest::newRow("two years on") << "(06.2026)" << 24 << "(06.2028)";
    QTest::newRow("nothing to move") << "Наем на офис" << 5 << "Наем на офис";
    // The year of the result decides: 05.0000 plus 1 would be 06.0000, still in year 0, so the
    // text stays. 12.0000 plus 1 gives 01.0001, which is in range and is written.
    QTest::newRow("year 0000 stays") << "наем 05.0000" << 1 << "наем 05.0000";
    QTest::newRow("year 0000 unshifted") << "наем 12.0000" << 0 << "наем 12.0000";
    QTest::newRow("out of year 0000") << "наем 12.0000" << 1 << "наем 01.0001";
    // Two references in one text are judged separately: 12.9999 would pass into year 10000 and
    // stays, while 11.9999 still moves to 12.9999.
    QTest::newRow("past 9999 stays") << "наем 12.9999 и 11.9999" << 1 << "наем 12.9999 и 12.9999";
    // One month before 01.0001 lies in year 0, so that reference stays, and 02.0001 moves down to
    // 01.0001.
    QTest::newRow("before year 1 stays") << "наем 01.0001 и 02.0001" << -1 << "наем 01.0001 и 01.0001";
    QTest::newRow("into year 1") << "02.0001" << -1 << "01.0001";
    // Counted in months, 03.2026 is about 24000, and adding the largest int goes beyond 32 bits.
    // The sum has to be made without overflow for the range check to leave the text alone.
    QTest::newRow("huge shifts") << "03.2026" << 2147483647 << "03.2026";
    // Written as a subtraction because 2147483648 does not fit an int: negating that literal gives
    // a wider type, and the column expects int.
    QTest::newRow("huge shifts back") << "03.2026" << -2147483647 - 1 << "03.2026";
}

void TestTemplates::shiftMonthReferences()
{
    QFETCH(QString, text);
    QFETCH(int, months);
    QFETCH(QString, expected);
    // A static function of the text and the number of months, so no company or database is needed.
    QCOMPARE(TemplateService::shiftMonthReferences(text, months), expected);
}

void TestTemplates::useAcrossYearEnd()
{
    const TemplatesCompany c;
    // Made in December 2026 and copied for January 2027, a shift of one month, whatever the days.
    // All three references move by it: 12.2026 to 01.2027 twice, and 11.2026 to 12.2026.
    const qint64 source = c.order(QDate(2026, 12, 15), QStringLiteral("Абонамент 12.2026, период 11.2026–12.2026"));
    const qint64 id = c.templ(QStringLiteral("Абонамент"), source);
    // An inactive template is still copied by hand.
    DocTemplate t = *c.templates().templ(id);
    t.active = false;
    QCOMPARE(c.templates().save(t).error, QString());

    const IdResult draft = c.templates().use(id, QDate(2027, 1, 31));
    QCOMPARE(draft.error, QString());
    // The copy takes the date passed to use and stays a draft, and a draft has no number yet.
    QCOMPARE(c.text(QStringLiteral("SELECT status, doc_date, number, basis FROM documents WHERE id = ?"), {draft.id}),
             QStringLiteral("draft|2027-01-31|NULL|Абонамент 01.2027, период 12.2026–01.2027"));
    // The entry is copied with its accounts and amount, now under the id of the new document.
    QCOMPARE(c.text(QStringLiteral("SELECT debit_code, credit_code, amount_cents FROM entries WHERE document_id = ?"),
                    {draft.id}),
             QStringLiteral("602|401|12000"));
    QCOMPARE(c.lastAudit(), QStringLiteral("Чернова от шаблон „Абонамент“|document"));
    // The template's own document is untouched.
    QCOMPARE(c.text(QStringLiteral("SELECT status, basis FROM documents WHERE id = ?"), {source}),
             QStringLiteral("posted|Абонамент 12.2026, период 11.2026–12.2026"));
}

void TestTemplates::useRefusals()
{
    const TemplatesCompany c;
    const qint64 id = c.templ(QStringLiteral("Наем"), c.order(QDate(2026, 3, 5), QStringLiteral("Наем 03.2026")));
    // Counted after the setup and compared at the end, so a draft left behind by either refused
    // call would show.
    const QString documents = c.text(QStringLiteral("SELECT COUNT(*) FROM documents"));

    QCOMPARE(c.templates().use(id + 1, QDate(2026, 4, 5)).error, QStringLiteral("Шаблонът не съществува."));
    // Closes April directly in the table, so the refusal rests on the status of that one period.
    c.db->exec(QStringLiteral("INSERT INTO periods (year, month, status) VALUES (2026, 4, 'closed')"));
    const IdResult closed = c.templates().use(id, QDate(2026, 4, 5));
    QCOMPARE(closed.id, qint64(0));
    QCOMPARE(closed.error, QStringLiteral("Период 04.2026 е приключен. Отключете го от Файл › Периоди."));
    QCOMPARE(c.text(QStringLiteral("SELECT COUNT(*) FROM documents")), documents);
}

void TestTemplates::due_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("monthly");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("lastPeriod");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QDate>("endDate");
    QTest::addColumn<int>("month"); // of 2026
    QTest::addColumn<bool>("due");

    // A default QDate is invalid and stands for a template without an end date.
    const QDate none;
    QTest::newRow("never run") << true << true << 1 << "" << 1 << none << 3 << true;
    QTest::newRow("not recurring") << true << false << 1 << "" << 1 << none << 3 << false;
    QTest::newRow("inactive") << false << true << 1 << "" << 1 << none << 3 << false;
    QTest::newRow("already run for the month") << true << true << 1 << "2026-03" << 1 << none << 3 << false;
    // A month before the last one copied is not due, so running an earlier month does not go back.
    QTest::newRow("run for a later month") << true << true << 1 << "2026-04" << 1 << none << 3 << false;
    QTest::newRow("monthly, next month") << true << true << 1 << "2026-02" << 1 << none << 3 << true;
    // The interval is counted from the last month copied: January plus 3 is April, so February and
    // March are not due and April is.
    QTest::newRow("every 3, one month on") << true << true << 1 << "2026-01" << 3 << none << 2 << false;
    QTest::newRow("every 3, two months on") << true << true << 1 << "2026-01" << 3 << none << 3 << false;
    QTest::newRow("every 3, three months on") << true << true << 1 << "2026-01" << 3 << none << 4 << true;
    // Without a last period there is nothing to count the interval from, so the template is due at
    // once.
    QTest::newRow("every 3, never run") << true << true << 1 << "" << 3 << none << 2 << true;
    // Months are counted across years: 2025-03 plus 12 is 2026-03.
    QTest::newRow("every 12 over the year end") << true << true << 1 << "2025-03" << 12 << none << 3 << true;
    // The end date is included and is compared with the day of the copy, not with the month: a
    // copy on 15.03 is still made, and one on 16.03 is not.
    QTest::newRow("ends on the copy's day") << true << true << 15 << "" << 1 << QDate(2026, 3, 15) << 3 << true;
    QTest::newRow("ends the day before") << true << true << 16 << "" << 1 << QDate(2026, 3, 15) << 3 << false;
    // Day 31 becomes 28.02 in February 2026 before it is compared with the end date. Compared as
    // it stands, it would fall after the end and the last copy would be lost.
    QTest::newRow("day 31 clamped before the end")
        << true << true << 31 << "" << 1 << QDate(2026, 2, 28) << 2 << true;
}

void TestTemplates::due()
{
    QFETCH(bool, active);
    QFETCH(bool, monthly);
    QFETCH(int, day);
    QFETCH(QString, lastPeriod);
    QFETCH(int, interval);
    QFETCH(QDate, endDate);
    QFETCH(int, month);
    QFETCH(bool, due);

    DocTemplate t;
    t.active = active;
    t.monthly = monthly;
    t.day = day;
    t.lastPeriod = lastPeriod;
    t.intervalMonths = interval;
    t.endDate = endDate;
    // isDue looks at the given fields alone, so the template needs neither a name nor a document.
    // The year is fixed at 2026 and the row gives the month.
    QCOMPARE(TemplateService::isDue(t, 2026, month), due);
}

// Four subscriptions, two of which the database refuses to copy: the other
// two still get their drafts, both failures are named, and each template is
// copied once for the month however often the run is repeated.
void TestTemplates::recurringRunNamesEveryFailure()
{
    const TemplatesCompany c;
    const QDate january(2026, 1, 31);
    for (const char *name : {"Абонамент", "Вода", "Наем", "Ток"}) {
        const QString n = QString::fromUtf8(name);
        c.templ(n, c.order(january, n + QStringLiteral(" 01.2026")), true, 31);
    }
    // A fifth template that is monthly but switched off. It must be missing from the pending count
    // and from the copies, and its last period must not move.
    const qint64 inactive = c.templ(QStringLiteral("Охрана"), c.order(january, QStringLiteral("Охрана")), true, 1);
    DocTemplate off = *c.templates().templ(inactive);
    off.active = false;
    QCOMPARE(c.templates().save(off).error, QString());

    // Makes the database itself refuse two of the copies. It has to be created after the source
    // orders, because their texts begin with the same words and would be refused too.
    c.db->exec(QStringLiteral(
        "CREATE TEMP TRIGGER refuse_copies BEFORE INSERT ON documents "
        "WHEN NEW.basis LIKE 'Вода%' OR NEW.basis LIKE 'Ток%' "
        "BEGIN SELECT RAISE(ABORT, 'Копието е отказано.'); END"));
    // Four of the five: the inactive one is left out, and the two that will be refused still
    // count, since nothing has been tried yet.
    QCOMPARE(c.templates().pendingRecurring(2026, 2), 4);

    QString error;
    const QList<qint64> first = c.templates().runRecurring(2026, 2, &error);
    QCOMPARE(first.size(), qsizetype(2));
    QCOMPARE(error, QStringLiteral("„Вода“: Копието е отказано. „Ток“: Копието е отказано."));
    QCOMPARE(c.text(QStringLiteral("SELECT doc_date, basis, status FROM documents WHERE id IN (?, ?) ORDER BY id"),
                    {first.at(0), first.at(1)}),
             QStringLiteral("2026-02-28|Абонамент 02.2026|draft\n2026-02-28|Наем 02.2026|draft"));
    // The two refused templates keep 2026-01. Their last period moves on with a successful copy,
    // and that is what makes them due again in the next run.
    QCOMPARE(c.text(QStringLiteral("SELECT name, COALESCE(last_period, '-') FROM doc_templates ORDER BY name")),
             QStringLiteral("Абонамент|2026-02\nВода|2026-01\nНаем|2026-02\nОхрана|2026-01\nТок|2026-01"));
    QCOMPARE(c.templates().pendingRecurring(2026, 2), 2);

    // Once the refusal is gone the two that failed catch up; the others are
    // not copied a second time.
    c.db->exec(QStringLiteral("DROP TRIGGER refuse_copies"));
    // Text put in beforehand shows whether a run without failures touches the variable.
    error = QStringLiteral("отпреди");
    const QList<qint64> second = c.templates().runRecurring(2026, 2, &error);
    QCOMPARE(second.size(), qsizetype(2));
    QCOMPARE(error, QStringLiteral("отпреди")); // nothing failed: left as it was
    QCOMPARE(c.text(QStringLiteral("SELECT basis FROM documents WHERE id IN (?, ?) ORDER BY id"),
                    {second.at(0), second.at(1)}),
             QStringLiteral("Вода 02.2026\nТок 02.2026"));
    QCOMPARE(c.templates().pendingRecurring(2026, 2), 0);
    // The error pointer may be null when the caller does not want the messages.
    QVERIFY(c.templates().runRecurring(2026, 2, nullptr).isEmpty());
    // Two drafts from each of the two runs that copied. A template copied twice would raise the
    // count.
    QCOMPARE(c.text(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft'")), QStringLiteral("4"));
}

// A subscription of day 31 made from the invoice of 31.01 and copied for
// February, then run for April alone after a gap, or month by month, or
// never run before April: either way every month has its copy, dated in its
// own month, and none twice.
void TestTemplates::subscriptionMissesNoMonth_data()
{
    QTest::addColumn<QList<int>>("runs"); // the months run, in order
    // The run for April also has to make the copy of March, which was passed over.
    QTest::newRow("after a gap") << QList<int>{2, 4};
    QTest::newRow("first run after a gap") << QList<int>{4};
    // The first run fills February to April, so the three runs after it find nothing left to copy
    // and must report no error.
    QTest::newRow("first run after a gap, then again") << QList<int>{4, 2, 3, 4};
    QTest::newRow("month by month") << QList<int>{2, 3, 4};
    QTest::newRow("a later month run twice") << QList<int>{2, 4, 4, 3};
}

void TestTemplates::subscriptionMissesNoMonth()
{
    QFETCH(QList<int>, runs);
    const TemplatesCompany c;
    c.templ(QStringLiteral("Абонамент"), c.order(QDate(2026, 1, 31), QStringLiteral("Абонамент 01.2026")), true, 31);
    for (const int month : runs) {
        QString error;
        c.templates().runRecurring(2026, month, &error);
        // A run with nothing to do is no failure, so the message stays empty for each month in the
        // list.
        QCOMPARE(error, QString());
    }
    // The source invoice is posted, so the filter on drafts leaves the copies alone. March gets
    // the 31st again after the 28th of February: the day comes from the template, not from the
    // copy before.
    QCOMPARE(c.text(QStringLiteral("SELECT doc_date, basis FROM documents WHERE status = 'draft' ORDER BY doc_date")),
             QStringLiteral("2026-02-28|Абонамент 02.2026\n2026-03-31|Абонамент 03.2026\n2026-04-30|Абонамент 04.2026"));
    for (const int month : {2, 3, 4})
        QCOMPARE(c.templates().pendingRecurring(2026, month), 0);
}

// The invoice a subscription is made from is the copy of its own month: run
// in that month, nothing is copied a second time. A month closed since is
// passed over with a word, and the months after it still get their copies.
void TestTemplates::subscriptionStartsAfterItsInvoice()
{
    const TemplatesCompany c;
    const qint64 t = c.templ(QStringLiteral("Абонамент"), c.order(QDate(2026, 1, 31), QStringLiteral("Абонамент 01.2026")),
                             true, 31);
    // Saving the template as monthly already set this, without any run: the month of the invoice
    // counts as copied.
    QCOMPARE(c.templates().templ(t)->lastPeriod, QStringLiteral("2026-01"));
    QCOMPARE(c.templates().pendingRecurring(2026, 1), 0);
    QVERIFY(c.templates().runRecurring(2026, 1, nullptr).isEmpty());

    PeriodService periods(*c.db, templateUser);
    // The months are closed after the January invoice was posted and before the run for April, so
    // the run meets February as a closed month on its way.
    for (const int month : {1, 2}) {
        const IdResult closed = periods.close(2026, month);
        QVERIFY2(closed.ok(), qPrintable(closed.error));
    }
    QString error;
    QCOMPARE(c.templates().runRecurring(2026, 4, &error).size(), qsizetype(2));
    // January is closed as well but is not named, because its copy is the invoice itself and no
    // other was due.
    QCOMPARE(error, QStringLiteral("„Абонамент“: месец 02.2026 е приключен и копие за него не е направено."));
    QCOMPARE(c.text(QStringLiteral("SELECT doc_date, basis FROM documents WHERE status = 'draft' ORDER BY doc_date")),
             QStringLiteral("2026-03-31|Абонамент 03.2026\n2026-04-30|Абонамент 04.2026"));
    // The last period passes over the closed February and ends at the month of the run, so later
    // runs do not return to it.
    QCOMPARE(c.templates().templ(t)->lastPeriod, QStringLiteral("2026-04"));
}

// A subscription of day 30 made from the invoice of 30.11.2026 and first run
// for February 2027: December, January and February get their copies, each
// in its own month and year, 28.02 for the short month. With December
// closed, December is passed over with a word and the new year still gets
// its two.
void TestTemplates::subscriptionAcrossTheYearEnd_data()
{
    // Both rows make the same run; closing December takes one draft away and adds one message.
    QTest::addColumn<bool>("decemberClosed");
    QTest::addColumn<QString>("drafts");
    QTest::addColumn<QString>("error");
    QTest::newRow("open") << false
                          << QStringLiteral("2026-12-30|Абонамент 12.2026\n2027-01-30|Абонамент 01.2027\n"
                                            "2027-02-28|Абонамент 02.2027")
                          << QString();
    QTest::newRow("December closed")
        << true << QStringLiteral("2027-01-30|Абонамент 01.2027\n2027-02-28|Абонамент 02.2027")
        << QStringLiteral("„Абонамент“: месец 12.2026 е приключен и копие за него не е направено.");
}

void TestTemplates::subscriptionAcrossTheYearEnd()
{
    QFETCH(bool, decemberClosed);
    QFETCH(QString, drafts);
    QFETCH(QString, error);
    const TemplatesCompany c;
    PeriodService periods(*c.db, templateUser);
    periods.ensureYear(2027);
    const qint64 t =
        c.templ(QStringLiteral("Абонамент"), c.order(QDate(2026, 11, 30), QStringLiteral("Абонамент 11.2026")), true, 30);
    if (decemberClosed) {
        // The loop comes after the order of 30.11 is posted, since documents cannot be made in a
        // closed month.
        for (int month = 1; month <= 12; ++month) {
            const IdResult closed = periods.close(2026, month);
            QVERIFY2(closed.ok(), qPrintable(closed.error));
        }
    }
    // Counts templates and not copies: one subscription is pending, although up to three of its
    // months are missing.
    QCOMPARE(c.templates().pendingRecurring(2027, 2), 1);
    QString said;
    c.templates().runRecurring(2027, 2, &said);
    QCOMPARE(said, error);
    QCOMPARE(c.text(QStringLiteral("SELECT doc_date, basis FROM documents WHERE status = 'draft' ORDER BY doc_date")),
             drafts);
    // The same in both rows: the last period reaches the month of the run whether December was
    // copied or passed over.
    QCOMPARE(c.templates().templ(t)->lastPeriod, QStringLiteral("2027-02"));
    // Run again, nothing is copied twice.
    QVERIFY(c.templates().runRecurring(2027, 2, nullptr).isEmpty());
    // January lies before the last period, so a run for it must find nothing either.
    QVERIFY(c.templates().runRecurring(2027, 1, nullptr).isEmpty());
}

} // namespace

// As Q_OBJECT stands in this .cpp file, the moc output is included below, after the class it
// describes.
BRINMARK_TEST(TestTemplates)
#include "tst_templates.moc"
