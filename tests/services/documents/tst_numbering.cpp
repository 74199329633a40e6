/*
 * Exercises document numbering against an in-memory database: a main counter per series, extra
 * number ranges beside it, and the rules for setting either. Drafts are built by draftOf, stored
 * through the repository and posted by a helper that takes a number and marks the draft posted in
 * one transaction. Credit and debit notes (КИ, ДИ) have no counter of their own and draw on that
 * of the invoices (ФА), so many checks read the ФА row after acting on a note. The service calls
 * go through NumberingService under a named user, which also tests rights and the audit log. What
 * the helpers share is the database alone, so a test's steps build on each other in order.
 */
#include "BrinmarkTest.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/documents/NumberingService.h"

#include <QSqlQuery>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

// The tests lean on these exact values: draftOf uses partner 1 and accounts 411 and 702, and
// NumberingService is given a user by full name, not login. "Главна" may change the numbering,
// while "Боб" serves as the user who is refused.
void seedCompany(const Database &db)
{
    db.execScript(QStringLiteral(
        "INSERT INTO accounts (code, name, kind) VALUES ('411', 'Клиенти', 'active'), ('702', 'Приходи', 'income'),\n"
        " ('501', 'Каса', 'active'), ('503', 'Банка', 'active');\n"
        "INSERT INTO partners (id, name) VALUES (1, 'Алфа ООД');\n"
        "INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', 'chief_accountant'),\n"
        " ('bob', 'Боб', 'accountant');\n"));
}

// With lines = 0 the draft can be stored but not posted, which is how the tests provoke a refusal
// at posting.
Document draftOf(const QString &type, int lines = 1)
{
    Document doc;
    doc.typeCode = type;
    // Only МО becomes an order; the other types used here, ПКО included, are stored as sell.
    doc.kind = type == QStringLiteral("МО") ? DocKind::order : DocKind::sell;
    doc.date = QDate(2026, 3, 2);
    doc.partnerId = 1;
    for (int i = 0; i < lines; ++i) {
        EntryLine l;
        l.debit = QStringLiteral("411");
        l.credit = QStringLiteral("702");
        // A credit note keeps the accounts of an invoice and turns the sign instead: -1000 cents
        // on 411/702, where the others carry 1000.
        l.amount = Money{type == QStringLiteral("КИ") ? -1000 : 1000};
        doc.lines.append(l);
    }
    return doc;
}

} // namespace

// Qt Test calls init() before each test function and each data row, and cleanup() after it, so a
// number used in one case is never seen by the next.
class TestNumbering : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // A new repository on each call is enough, because the counters and drafts that must outlive
    // the call are in the database.
    DocumentRepository repo() const { return DocumentRepository(*db); }
    NumberingService chief() const { return NumberingService(*db, QStringLiteral("Главна")); }
    // Reads the stored counter of a main series directly, without the repository's mapping of
    // types to series. For a credit or debit note ask for ФА. Numbers taken from an extra range do
    // not show here.
    qint64 nextNo(const QString &code) const
    {
        return db->scalar(QStringLiteral("SELECT next_no FROM doc_series WHERE type_code = ?"), {code}).toLongLong();
    }

    // What posting does: take the number of the draft's series, mark the
    // draft posted, all in one transaction; the error text on failure.
    QString post(qint64 id) const
    {
        try {
            Transaction tx(*db);
            // The id must be that of a stored document of a known type, as both results are
            // dereferenced at once.
            const Document doc = *repo().load(id);
            const DocType type = *repo().docType(doc.typeCode);
            // The range chosen on the draft decides where the number comes from; 0 means the main
            // series. The counter moves here, before markPosted can refuse the draft, so the two
            // calls must stay in the same transaction: an exception skips commit() and the counter
            // returns to its old value.
            const qint64 n = repo().takeNextNumber(doc.typeCode, repo().rangeOf(id));
            // The number is stored twice, as padded text and as a plain integer: 41 in a series
            // ten digits wide gives "0000000041" and 41.
            repo().markPosted(id, DocumentRepository::formatNumber(n, type.padWidth), n, QStringLiteral("Главна"));
            tx.commit();
            return QString();
        } catch (const DbError &e) {
            return e.message;
        }
    }
    // Creates and posts in one go, for documents whose posting is only a preparation. It ends the
    // run with qFatal since QVERIFY returns without a value and so cannot be used in a function
    // that returns an id.
    qint64 postNew(const QString &type, qint64 rangeId = 0) const
    {
        const qint64 id = repo().insertDraft(draftOf(type));
        repo().setRange(id, rangeId);
        const QString error = post(id);
        if (!error.isEmpty())
            qFatal("posting failed: %s", qPrintable(error));
        return id;
    }
    QString numberOf(qint64 id) const { return repo().load(id)->number; }

private Q_SLOTS:
    void init()
    {
        db = Database::openInMemory();
        seedCompany(*db);
    }
    void cleanup() { db.reset(); }

    // Four documents of three types share one counter: starting at 41 they take 41 to 44 in the
    // order of posting, and the ФА row ends at 45.
    void notesContinueTheInvoiceSeries()
    {
        repo().setNextNumber(QStringLiteral("ФА"), 41);
        const qint64 a = postNew(QStringLiteral("ФА"));
        const qint64 b = postNew(QStringLiteral("КИ"));
        const qint64 c = postNew(QStringLiteral("ДИ"));
        const qint64 d = postNew(QStringLiteral("ФА"));
        QCOMPARE(numberOf(a), QStringLiteral("0000000041"));
        QCOMPARE(numberOf(b), QStringLiteral("0000000042"));
        QCOMPARE(numberOf(c), QStringLiteral("0000000043"));
        QCOMPARE(numberOf(d), QStringLiteral("0000000044"));
        // The reference shows the number without its padding: "КИ 42" for "0000000042".
        QCOMPARE(repo().load(b)->reference(), QStringLiteral("КИ 42"));
        QCOMPARE(nextNo(QStringLiteral("ФА")), 45);
        // Asked for КИ, the peek answers from the ФА counter.
        QCOMPARE(repo().peekNextNumber(QStringLiteral("КИ")), 45);
        // The inner query sorts by id so that the joined list also shows the numbers rising with
        // the documents.
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(number_seq) FROM (SELECT number_seq FROM documents "
                                           "ORDER BY id)")).toString(),
                 QStringLiteral("41,42,43,44"));
    }

    // The pad is a least width, not a limit: 1 with pad 10 gets nine zeros, while 12345 with pad 3
    // keeps its five digits.
    void formatNumber_data()
    {
        // Qt Test checks the type of each value against its column, so the numbers in the rows
        // need the LL suffix to match qint64.
        QTest::addColumn<qint64>("n");
        QTest::addColumn<int>("pad");
        QTest::addColumn<QString>("text");
        QTest::newRow("no padding") << 7LL << 0 << "7";
        QTest::newRow("ten digits") << 1LL << 10 << "0000000001";
        QTest::newRow("longer than the pad is kept whole") << 12345LL << 3 << "12345";
        QTest::newRow("exactly the pad") << 9999999999LL << 10 << "9999999999";
    }
    void formatNumber()
    {
        QFETCH(qint64, n);
        QFETCH(int, pad);
        QFETCH(QString, text);
        QCOMPARE(DocumentRepository::formatNumber(n, pad), text);
    }

    // МО counts apart from the invoices and has no padding: its first number is "1", its counter
    // moves to 2 and that of ФА stays at 1.
    void ownSeriesWithoutPadding()
    {
        const qint64 memo = postNew(QStringLiteral("МО"));
        QCOMPARE(numberOf(memo), QStringLiteral("1"));
        QCOMPARE(nextNo(QStringLiteral("МО")), 2);
        QCOMPARE(nextNo(QStringLiteral("ФА")), 1);
    }

    // A posting that fails after its number was taken gives the number back:
    // the next document gets it and the series has no gap.
    void refusedPostingGivesItsNumberBack()
    {
        const qint64 first = postNew(QStringLiteral("ФА"));
        // Peeking takes nothing: after this 2 and two refused postings, the next document still
        // gets 2.
        const qint64 peeked = repo().peekNextNumber(QStringLiteral("ФА"));
        QCOMPARE(peeked, 2);
        const qint64 empty = repo().insertDraft(draftOf(QStringLiteral("ФА"), 0));
        QCOMPARE(post(empty), QStringLiteral("Документ без статии не може да бъде осчетоводен."));
        QCOMPARE(nextNo(QStringLiteral("ФА")), 2);
        // The draft itself is untouched too: not posted, and with no number written on it.
        QVERIFY(!repo().load(empty)->posted);
        QCOMPARE(repo().load(empty)->number, QString());

        // The same through a credit note, which numbers in the invoices' series.
        const qint64 emptyNote = repo().insertDraft(draftOf(QStringLiteral("КИ"), 0));
        QCOMPARE(post(emptyNote), QStringLiteral("Документ без статии не може да бъде осчетоводен."));
        QCOMPARE(nextNo(QStringLiteral("ФА")), 2);

        const qint64 second = postNew(QStringLiteral("КИ"));
        QCOMPARE(numberOf(first), QStringLiteral("0000000001"));
        QCOMPARE(numberOf(second), QStringLiteral("0000000002"));
    }

    void typesWithoutSeries_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("external numbering") << "ФП";
        QTest::newRow("storno") << "СТ";
        QTest::newRow("unknown type") << "ХХ";
    }
    // A known type without a series and an unknown code get the same message. Peek and take are
    // tried separately because each has to refuse by itself.
    void typesWithoutSeries()
    {
        QFETCH(QString, type);
        const QString message = QStringLiteral("Видът документ %1 няма серия за номерация.").arg(type);
        try {
            repo().peekNextNumber(type);
            QFAIL("peek did not throw");
        } catch (const DbError &e) {
            QCOMPARE(e.message, message);
        }
        try {
            repo().takeNextNumber(type, 0);
            QFAIL("take did not throw");
        } catch (const DbError &e) {
            QCOMPARE(e.message, message);
        }
    }

    // The range holds three numbers, 5000 to 5002, and the test spends them on an invoice, a
    // credit note and a debit note before a fourth document finds it used up.
    void extraSeriesServesTheNotes()
    {
        // The stray spaces are deliberate: the stored name is trimmed and its inner runs of spaces
        // shrink to one.
        const IdResult shop = chief().addRange(QStringLiteral("ФА"), QStringLiteral("  Магазин   Център "), 5000, 5002);
        QVERIFY2(shop.ok(), qPrintable(shop.error));
        QCOMPARE(chief().ranges().value(0).name, QStringLiteral("Магазин Център"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT action || '|' || entity || '|' || entity_id FROM audit_log "
                                           "ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Нова серия „Магазин Център“ за ФА: 5000–5002|doc_series|%1").arg(shop.id));

        const qint64 invoice = postNew(QStringLiteral("ФА"), shop.id);
        const qint64 note = postNew(QStringLiteral("КИ"), shop.id);
        QCOMPARE(numberOf(invoice), QStringLiteral("0000005000"));
        QCOMPARE(numberOf(note), QStringLiteral("0000005001"));
        QCOMPARE(nextNo(QStringLiteral("ФА")), 1); // the main series did not move

        // Switched off after the draft chose it: the draft still numbers there.
        const qint64 late = repo().insertDraft(draftOf(QStringLiteral("ДИ")));
        repo().setRange(late, shop.id);
        // Switching a range off does not detach the drafts that already point to it.
        QVERIFY(chief().setRangeActive(shop.id, false).ok());
        QCOMPARE(post(late), QString());
        QCOMPARE(numberOf(late), QStringLiteral("0000005002"));

        // Used up: the draft stays a draft and nothing moves.
        const qint64 over = repo().insertDraft(draftOf(QStringLiteral("ФА")));
        repo().setRange(over, shop.id);
        QCOMPARE(post(over), QStringLiteral("Серията „Магазин Център“ е изчерпана: последният ѝ номер е 5002."));
        QVERIFY(!repo().load(over)->posted);
        // A used-up range is one whose next number has passed its last: 5003 against 5002. The
        // refused posting left it there.
        QCOMPARE(chief().ranges(QStringLiteral("ФА")).value(0).next, 5003);

        // A series of another series code is refused.
        const qint64 memo = repo().insertDraft(draftOf(QStringLiteral("МО")));
        // Choosing an unsuitable range raises no error at this point; the mismatch is reported
        // when the draft is posted, before the МО counter moves.
        repo().setRange(memo, shop.id);
        QCOMPARE(post(memo), QStringLiteral("Серията за номерация не е за документи МО."));
        QCOMPARE(nextNo(QStringLiteral("МО")), 1);
    }

    void seriesNameWithPlaceholders()
    {
        // A name is the user's text: what looks like a placeholder in it is
        // written as typed, and the numbers after it still land.
        const QString name = QStringLiteral("Каса %1%2%3");
        // The range of a single number, 100 to 100, is used up by one document, which brings the
        // name into the second message as well. With chained arg() calls the "%1" inside the name
        // would be filled by the next value, since arg() replaces the lowest marker it finds.
        const IdResult cash = chief().addRange(QStringLiteral("ФА"), name, 100, 100);
        QVERIFY2(cash.ok(), qPrintable(cash.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Нова серия „Каса %1%2%3“ за ФА: 100–100"));
        QCOMPARE(numberOf(postNew(QStringLiteral("ФА"), cash.id)), QStringLiteral("0000000100"));
        const qint64 over = repo().insertDraft(draftOf(QStringLiteral("ФА")));
        repo().setRange(over, cash.id);
        QCOMPARE(post(over), QStringLiteral("Серията „Каса %1%2%3“ е изчерпана: последният ѝ номер е 100."));
    }

    void mainSeriesStopsBelowAnExtraSeries()
    {
        postNew(QStringLiteral("ФА"));
        postNew(QStringLiteral("ФА")); // used = 2, next = 3
        QCOMPARE(chief().addRange(QStringLiteral("ФА"), QStringLiteral("Склад"), 2, 10).error,
                 QStringLiteral("Първият номер трябва да е над използваните досега (2) и над следващия номер на основната "
                                "серия."));
        // Number 2 is already used, but 3 is free and may open the range. It is also the main
        // series' next number, so the main series is blocked from here on.
        const IdResult r = chief().addRange(QStringLiteral("ФА"), QStringLiteral("Склад"), 3, 10);
        QVERIFY(r.ok());
        const qint64 draft = repo().insertDraft(draftOf(QStringLiteral("КИ")));
        QCOMPARE(post(draft),
                 QStringLiteral("Основната серия на КИ стигна до номерата на серия „Склад“. Задайте нова серия."));
        QCOMPARE(nextNo(QStringLiteral("ФА")), 3);
        // The same draft posts once it points to the range, and gets the very number 3 that the
        // main series could not give.
        repo().setRange(draft, r.id);
        QCOMPARE(post(draft), QString());
        QCOMPARE(numberOf(draft), QStringLiteral("0000000003"));
    }

    // The rows count on what addRangeRefusals() sets up first: a series "Първа" for ФА from 1000
    // to 1999, and 7 as the highest used number. An empty error means that the range is accepted.
    void addRangeRefusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<QString>("error");
        const QString ownSeries =
            QStringLiteral("Допълнителна серия се задава за вид документ със собствена автоматична номерация.");
        const QString numbers = QStringLiteral("Въведете първи и последен номер; последният не е по-малък от първия.");
        QTest::newRow("no right") << "Боб" << "ФА" << "Нова" << 100LL << 200LL
                                  << "Нямате право за това действие: Номенклатури · сметкоплан, номерация, правила, "
                                     "начални салда (роля Оперативен счетоводител).";
        QTest::newRow("credit note") << "Главна" << "КИ" << "Нова" << 100LL << 200LL << ownSeries;
        QTest::newRow("external numbering") << "Главна" << "ФП" << "Нова" << 100LL << 200LL << ownSeries;
        QTest::newRow("unknown type") << "Главна" << "ХХ" << "Нова" << 100LL << 200LL << ownSeries;
        QTest::newRow("blank name") << "Главна" << "ФА" << "   " << 100LL << 200LL
                                    << "Въведете име на серията, например обекта, който я ползва.";
        QTest::newRow("first 0") << "Главна" << "ФА" << "Нова" << 0LL << 200LL << numbers;
        QTest::newRow("last below first") << "Главна" << "ФА" << "Нова" << 200LL << 199LL << numbers;
        // The last number has eleven digits, one more than the width of ФА.
        QTest::newRow("more digits than the pad") << "Главна" << "ФА" << "Нова" << 100LL << 10000000000LL
                                                  << "Номерата на ФА са до 10 цифри.";
        // The numbers 2000 to 3000 are free, so the name alone causes the refusal, and it is
        // compared after trimming.
        QTest::newRow("same name") << "Главна" << "ФА" << " Първа " << 2000LL << 3000LL
                                   << "Вече има серия „Първа“ за ФА.";
        // Both ends belong to a range: 500 to 1000 shares just the number 1000 with "Първа", and
        // that is enough.
        QTest::newRow("overlap at the start") << "Главна" << "ФА" << "Нова" << 500LL << 1000LL
                                              << "Номерата се застъпват с друга серия на ФА.";
        QTest::newRow("overlap inside") << "Главна" << "ФА" << "Нова" << 1100LL << 1200LL
                                        << "Номерата се застъпват с друга серия на ФА.";
        // This row and the next mark the border: with 7 used, a start at 7 is refused and a start
        // at 8 accepted.
        QTest::newRow("used numbers") << "Главна" << "ФА" << "Нова" << 7LL << 20LL
                                      << "Първият номер трябва да е над използваните досега (7) и над следващия номер "
                                         "на основната серия.";
        QTest::newRow("accepted above used") << "Главна" << "ФА" << "Нова" << 8LL << 20LL << "";
        // Starts right after 1999, so ranges may touch, and a first number equal to the last is
        // valid.
        QTest::newRow("accepted after the other") << "Главна" << "ФА" << "Нова" << 2000LL << 2000LL << "";
    }
    void addRangeRefusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QFETCH(QString, error);

        QVERIFY(chief().addRange(QStringLiteral("ФА"), QStringLiteral("Първа"), 1000, 1999).ok());
        // A credit note numbered 7 by hand counts as used for the whole series.
        const qint64 note = repo().insertDraft(draftOf(QStringLiteral("КИ")), 7);
        QVERIFY(note > 0);
        const int before = db->scalar(QStringLiteral("SELECT COUNT(*) FROM doc_number_ranges")).toInt();

        // The user comes from the row, unlike the setup above, which needs the chief's rights.
        const IdResult r = NumberingService(*db, user).addRange(type, name, first, last);
        QCOMPARE(r.error, error);
        // A refusal must leave no row behind and return no id; an accepted range adds exactly one
        // row.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM doc_number_ranges")).toInt(),
                 before + (error.isEmpty() ? 1 : 0));
        QCOMPARE(r.id > 0, error.isEmpty());
    }

    // The ranges are added in the order Б, В, А, so the expected list shows that they come back
    // grouped by series code and not in order of creation.
    void rangesAreListedBySeries()
    {
        QVERIFY(chief().addRange(QStringLiteral("МО"), QStringLiteral("Б"), 300, 399).ok());
        QVERIFY(chief().addRange(QStringLiteral("ФА"), QStringLiteral("В"), 200, 299).ok());
        const IdResult off = chief().addRange(QStringLiteral("ФА"), QStringLiteral("А"), 100, 199);
        QVERIFY(chief().setRangeActive(off.id, false).ok());
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Серия „А“ е изключена"));

        // A trailing "-" marks a range that is switched off.
        QStringList all;
        for (const NumberRange &r : chief().ranges())
            all << r.typeCode + r.name + QString::number(r.first) + (r.active ? QString() : QStringLiteral("-"));
        QCOMPARE(all, (QStringList{"МОБ300", "ФАА100-", "ФАВ200"}));
        QCOMPARE(chief().ranges(QString()).size(), 3);
        // A note's code lists the ranges of ФА. Without the second argument both come back, the
        // switched-off one included; with true only the active "В" is left.
        QCOMPARE(chief().ranges(QStringLiteral("ДИ")).size(), 2);
        QCOMPARE(chief().ranges(QStringLiteral("КИ"), true).value(0).name, QStringLiteral("В"));
        QCOMPARE(chief().ranges(QStringLiteral("КИ"), true).size(), 1);
        const NumberRange first = chief().ranges(QStringLiteral("ФА")).value(0);
        QCOMPARE(first.next, 100);
        QCOMPARE(first.last, 199);

        QCOMPARE(chief().setRangeActive(9999, true).error, QStringLiteral("Няма такава серия."));
        // Only the first 31 characters are compared, the fixed start of the message; the rest
        // names the missing right.
        QCOMPARE(NumberingService(*db, QStringLiteral("Боб")).setRangeActive(off.id, true).error.left(31),
                 QStringLiteral("Нямате право за това действие: "));
        QVERIFY(!chief().ranges(QStringLiteral("ФА")).value(0).active);
        // On success the call returns the id of the range it changed.
        QCOMPARE(chief().setRangeActive(off.id, true).id, off.id);
        QVERIFY(chief().ranges(QStringLiteral("ФА")).value(0).active);
    }

    // The series column differs from type where a note is given: 500 set through КИ has to land in
    // the ФА row. It stays empty in the refused rows, where it is not read.
    void setNextNumber_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("next");
        QTest::addColumn<QString>("series"); // the row that should take the number
        QTest::addColumn<QString>("error");
        QTest::newRow("own series") << "МО" << 100LL << "МО" << "";
        QTest::newRow("credit note sets the invoices' series") << "КИ" << 500LL << "ФА" << "";
        QTest::newRow("largest") << "ФА" << 9999999999LL << "ФА" << "";
        QTest::newRow("zero") << "ФА" << 0LL << "" << "Номерът трябва да е от 1 до 9999999999.";
        QTest::newRow("too large") << "ФА" << 10000000000LL << "" << "Номерът трябва да е от 1 до 9999999999.";
        QTest::newRow("external numbering") << "ФП" << 5LL << "" << "ФП няма автоматична номерация.";
        QTest::newRow("unknown type") << "ХХ" << 5LL << "" << "ХХ няма автоматична номерация.";
        // Refused because setNextNumber() posts a ПКО document before the call.
        QTest::newRow("series already used") << "ПКО" << 5LL << ""
                                             << "Поредицата ПКО вече има осчетоводени документи. Номерацията продължава "
                                                "без пропуски.";
    }
    void setNextNumber()
    {
        QFETCH(QString, type);
        QFETCH(qint64, next);
        QFETCH(QString, series);
        QFETCH(QString, error);
        // Makes the ПКО series a used one and leaves ФА and МО at 1, so the other rows can still
        // set their first number.
        postNew(QStringLiteral("ПКО"));
        const IdResult r = chief().setNextNumber(type, next);
        QCOMPARE(r.error, error);
        // The id is 0 on success as well, so only the error text tells the outcomes apart.
        QCOMPARE(r.id, 0);
        if (error.isEmpty()) {
            QCOMPARE(nextNo(series), next);
            // The log names the series that was changed, not the type asked for: КИ with 500 is
            // logged under ФА.
            QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                     QStringLiteral("Начален номер на %1: %2").arg(series).arg(next));
        } else {
            QCOMPARE(nextNo(QStringLiteral("ФА")), 1);
        }
    }

    // A single debit note is enough to fix the numbering of ФА, even with no invoice posted,
    // because it took a number from that series.
    void setNextNumberAfterANoteIsRefused()
    {
        postNew(QStringLiteral("ДИ"));
        QCOMPARE(chief().setNextNumber(QStringLiteral("ФА"), 100).error,
                 QStringLiteral("Поредицата ФА вече има осчетоводени документи. Номерацията продължава без пропуски."));
        // МО has no posted documents here, so the missing right is the reason for this refusal.
        QCOMPARE(NumberingService(*db, QStringLiteral("Боб")).setNextNumber(QStringLiteral("МО"), 100).error.left(31),
                 QStringLiteral("Нямате право за това действие: "));
        QCOMPARE(nextNo(QStringLiteral("МО")), 1);
    }

    // A draft with no range reads as 0. A negative id clears the choice, and an unknown document
    // also gives 0 instead of an error.
    void rangeOfADraft()
    {
        const IdResult r = chief().addRange(QStringLiteral("ФА"), QStringLiteral("Обект"), 100, 199);
        const qint64 id = repo().insertDraft(draftOf(QStringLiteral("ФА")));
        QCOMPARE(repo().rangeOf(id), 0);
        repo().setRange(id, r.id);
        QCOMPARE(repo().rangeOf(id), r.id);
        repo().setRange(id, -1);
        QCOMPARE(repo().rangeOf(id), 0);
        QCOMPARE(repo().rangeOf(424242), 0);
        repo().setRange(id, r.id);
        QCOMPARE(post(id), QString());
        // The call does not throw for a posted document; it simply has no effect, as the next
        // check shows.
        repo().setRange(id, 0); // fixed once posted
        QCOMPARE(repo().rangeOf(id), r.id);
    }
};

} // namespace

// The moc include has to follow because the Q_OBJECT class is declared in a source file, and its
// generated code compiles only where the class is visible.
BRINMARK_TEST(TestNumbering)
#include "tst_numbering.moc"
