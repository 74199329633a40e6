// The areas that take part in posting, asked through the registry: every
// area is there in a program without the window, in a fixed order, and a
// refusal by any of them at any stage leaves the company as it was.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingRegistry.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {


// Writes each hook it is asked as "name.hook"; refuses at `refuseAt` with
// `refusal` ("check" and "adjust" by their answer, "post" by throwing).
class Recorder final : public PostingParticipant {
public:
    Recorder(QString name, int order, QStringList &log, QString refuseAt = QString(), QString refusal = QString())
        : label(std::move(name)), rank(order), log(log), refuseAt(std::move(refuseAt)), refusal(std::move(refusal))
    {
    }

    QString name() const override { return label; }
    int order() const override { return rank; }

    QString adjustDraft(const PostingContext &, const DocType &, Document &, QList<VatEntry> &) const override
    {
        return note(QStringLiteral("adjust"));
    }
    QString check(const PostingContext &, const Document &) const override { return note(QStringLiteral("check")); }
    void post(const PostingContext &, const Document &) const override
    {
        const QString problem = note(QStringLiteral("post"));
        if (!problem.isEmpty())
            throw DbError(problem);
    }
    void reverse(const PostingContext &, qint64, qint64, const QDate &) const override
    {
        note(QStringLiteral("reverse"));
    }
    void postNote(const PostingContext &, const Document &, qint64) const override { note(QStringLiteral("note")); }

private:
    QString note(const QString &hook) const
    {
        log << label + QLatin1Char('.') + hook;
        return hook == refuseAt ? refusal : QString();
    }

    QString label;
    int rank;
    QStringList &log;
    QString refuseAt;
    QString refusal;
};

// A participant that takes part for the life of one test.
class Joined {
public:
    explicit Joined(std::unique_ptr<PostingParticipant> participant) : taking(participant.get())
    {
        PostingRegistry::instance().add(std::move(participant));
    }
    ~Joined() { PostingRegistry::instance().remove(taking); }
    Joined(const Joined &) = delete;
    Joined &operator=(const Joined &) = delete;

private:
    const PostingParticipant *taking;
};

class RegistryCompany : public DocumentCompany {
public:
    RegistryCompany()
    {
        client = vatClient();
        item = db->exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, account_code, kind, "
                                       "sale_price_micros) VALUES ('A1', 'Стока А', 'бр', '304', 'goods', ?)"),
                        {25 * Decimal::scale})
                   .lastInsertId()
                   .toLongLong();
        // Ten in stock at 20,00 each, without a document.
        db->exec(QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents) "
                                "VALUES (?, '2026-01-01', 10000, 20000)"),
                 {item});
    }

    // Three of the goods sold to the customer.
    DocumentInput sale() const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = march5;
        in.partnerId = client;
        in.basis = QStringLiteral("Продажба");
        in.docLines = {itemLine(QString(), 3 * Decimal::scale, 0, item)};
        return in;
    }

    QString series() const
    {
        return db->scalar(QStringLiteral("SELECT group_concat(type_code || next_no) FROM doc_series")).toString();
    }

    qint64 client = 0;
    qint64 item = 0;
};

} // namespace

class TestPostingRegistry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyAreaTakesPartWithoutTheWindow();
    void participantsRunInOrder();
    void refusalWritesNothing_data();
    void refusalWritesNothing();
};

void TestPostingRegistry::everyAreaTakesPartWithoutTheWindow()
{
    // This program links the backend only: the areas registered themselves
    // when it loaded.
    QCOMPARE(PostingRegistry::instance().names(),
             (QStringList{QStringLiteral("vat"), QStringLiteral("stock"), QStringLiteral("bank"),
                          QStringLiteral("currency"), QStringLiteral("sales"), QStringLiteral("assets")}));

    RegistryCompany c;
    DocumentService svc = c.service();
    const IdResult posted = svc.save(c.sale(), true);
    QVERIFY2(posted.ok(), qPrintable(posted.error));
    // VAT reported the sale, stock issued its goods at book value.
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT period FROM vat_entries WHERE document_id = ?"), {posted.id})
                 .toString(),
             QStringLiteral("2026-03"));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT SUM(qty_milli) FROM stock_moves WHERE document_id = ?"), {posted.id})
                 .toLongLong(),
             -3000);
    QCOMPARE(describe(svc.repository.load(posted.id)->lines).last(), QStringLiteral("702/304 6000"));
}

void TestPostingRegistry::participantsRunInOrder()
{
    QStringList log;
    // Registered out of order on purpose: the registry sorts them.
    const Joined last(std::make_unique<Recorder>(QStringLiteral("last"), 99, log));
    const Joined first(std::make_unique<Recorder>(QStringLiteral("first"), 1, log));
    const Joined between(std::make_unique<Recorder>(QStringLiteral("between"), 35, log));
    QCOMPARE(PostingRegistry::instance().names(),
             (QStringList{QStringLiteral("first"), QStringLiteral("vat"), QStringLiteral("stock"),
                          QStringLiteral("bank"), QStringLiteral("currency"), QStringLiteral("between"), QStringLiteral("sales"),
                          QStringLiteral("assets"), QStringLiteral("last")}));

    RegistryCompany c;
    DocumentService svc = c.service();
    const IdResult invoice = svc.save(c.sale(), true);
    QVERIFY2(invoice.ok(), qPrintable(invoice.error));
    // Every check runs before any effect is written.
    QCOMPARE(log, (QStringList{QStringLiteral("first.adjust"), QStringLiteral("between.adjust"),
                               QStringLiteral("last.adjust"), QStringLiteral("first.check"),
                               QStringLiteral("between.check"), QStringLiteral("last.check"),
                               QStringLiteral("first.post"), QStringLiteral("between.post"),
                               QStringLiteral("last.post")}));

    log.clear();
    const IdResult note = svc.creditNoteLines(invoice.id, march5, {itemLine(QString(), Decimal::scale, 0, c.item)},
                                              QStringLiteral("Върната стока"));
    QVERIFY2(note.ok(), qPrintable(note.error));
    QCOMPARE(log, (QStringList{QStringLiteral("first.note"), QStringLiteral("between.note"),
                               QStringLiteral("last.note")}));
    // Stock took the returned one back in.
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT SUM(qty_milli) FROM stock_moves WHERE document_id = ?"), {note.id})
                 .toLongLong(),
             1000);

    log.clear();
    const IdResult storno = svc.storno(note.id, march5);
    QVERIFY2(storno.ok(), qPrintable(storno.error));
    QCOMPARE(log, (QStringList{QStringLiteral("first.reverse"), QStringLiteral("between.reverse"),
                               QStringLiteral("last.reverse")}));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT SUM(qty_milli) FROM stock_moves WHERE document_id = ?"), {storno.id})
                 .toLongLong(),
             -1000);
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestPostingRegistry::refusalWritesNothing_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<int>("order");

    // Before VAT and stock have written anything, and after both have.
    QTest::newRow("draft adjusted first") << QStringLiteral("adjust") << 1;
    QTest::newRow("draft adjusted last") << QStringLiteral("adjust") << 99;
    QTest::newRow("check first") << QStringLiteral("check") << 1;
    QTest::newRow("check last") << QStringLiteral("check") << 99;
    QTest::newRow("effects first") << QStringLiteral("post") << 1;
    QTest::newRow("effects last") << QStringLiteral("post") << 99;
}

void TestPostingRegistry::refusalWritesNothing()
{
    QFETCH(QString, stage);
    QFETCH(int, order);

    QStringList log;
    const QString refusal = QStringLiteral("Отказано от проверката.");
    const Joined refusing(std::make_unique<Recorder>(QStringLiteral("refusing"), order, log, stage, refusal));

    RegistryCompany c;
    DocumentService svc = c.service();
    const auto counts = [&] {
        QStringList out;
        for (const char *table : {"documents", "entries", "vat_entries", "stock_moves", "audit_log"})
            out << QStringLiteral("%1 %2").arg(QLatin1String(table)).arg(c.count(QLatin1String(table)));
        return out << c.series();
    };

    // Saved and posted in one step: nothing at all remains.
    const QStringList before = counts();
    const IdResult direct = svc.save(c.sale(), true);
    QVERIFY(!direct.ok());
    QCOMPARE(direct.error, refusal);
    QCOMPARE(counts(), before);
    if (stage == QLatin1String("adjust"))
        return; // a draft is never saved past a refused adjustment

    // A stored draft that is refused stays a draft without a number.
    const IdResult draft = svc.save(c.sale(), false);
    QVERIFY2(draft.ok(), qPrintable(draft.error));
    const QStringList drafted = counts();
    const IdResult posted = svc.post(draft.id);
    QVERIFY(!posted.ok());
    QCOMPARE(posted.error, refusal);
    QCOMPARE(counts(), drafted);
    const std::optional<Document> after = svc.repository.load(draft.id);
    QVERIFY(after && !after->posted && after->number.isEmpty());
}

} // namespace

BRINMARK_TEST(TestPostingRegistry)
#include "tst_posting_registry.moc"
