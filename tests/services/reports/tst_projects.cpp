// Projects: saving with the projects dimension, the state by stage of
// completion, budgets, and the recognition of revenue by a closing entry.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/reports/ProjectService.h"
#include "services/projects/ProjectRecognition.h"
#include "views/reports/ProjectViews.h"
#include "views/Routing.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

// Each slot works in a company of its own that init() opens, so a project or dimension made in one
// test is absent from the next. contract() builds an unsaved project, while line() writes ledger
// rows straight into the database; the two meet through the valueId a project has once it is saved
// and loaded.
class TestProjects : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // Amounts are in cents: a contract of 10 000,00 with planned costs of 3 000,00, so a booked
    // cost of 1 000,00 makes one third. The default code is the same on every call, so saving
    // contract() twice in one company is a duplicate.
    Project contract(const QString &code = QStringLiteral("К-1"))
    {
        Project p;
        p.code = code;
        p.name = QStringLiteral("Ремонт на склад");
        p.kind = QStringLiteral("contract");
        p.contract = Money{1000000};
        p.plannedCost = Money{300000};
        return p;
    }

    // A posted line on the project (0: without one).
    void line(const QString &debit, const QString &credit, qint64 cents, qint64 valueId)
    {
        // The draft has to bring an entry of its own, because the UPDATE below only rewrites rows
        // that exist. The status changes last, once accounts, amount and project value are in
        // place.
        const qint64 doc = insertDraft(*db, QDate(2026, 3, 10));
        db->exec(QStringLiteral("UPDATE entries SET debit_code = ?, credit_code = ?, amount_cents = ? WHERE document_id = ?"),
                 {debit, credit, cents, doc});
        // dimension() is 0 until a first project is saved, so a valueId above 0 makes sense only
        // after save().
        if (valueId > 0)
            db->exec(QStringLiteral("INSERT INTO entry_dims (entry_id, dimension_id, value_id) "
                                    "SELECT id, ?, ? FROM entries WHERE document_id = ?"),
                     {ProjectService(*db, chief).dimension(), valueId, doc});
        // The document's id padded with zeros to ten digits serves as its number, for example
        // 0000000012 for id 12, so two lines cannot share one.
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = ? WHERE id = ?"),
                 {QStringLiteral("%1").arg(doc, 10, 10, QLatin1Char('0')), doc});
    }

private Q_SLOTS:
    void init() { db = openCompany(); }

    void firstProjectMakesTheDimension()
    {
        const ProjectService service(*db, chief);
        QCOMPARE(service.dimension(), 0);
        const IdResult saved = service.save(contract());
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const qint64 dim = service.dimension();
        QVERIFY(dim > 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT code FROM dimensions WHERE id = ?"), {dim}).toString(), QStringLiteral("ПР"));
        // The two counts must agree: one feature row for each expense or income account. Comparing
        // with a query instead of a fixed number keeps the test valid when the chart of accounts
        // changes.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM account_features WHERE feature = ?"),
                            {QStringLiteral("dim:%1").arg(dim)}).toInt(),
                 db->scalar(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE kind IN ('expense', 'income')")).toInt());
        QVERIFY(service.save(contract(QStringLiteral("К-2"))).ok());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM dimensions")).toInt(), 1);
        // contract() carries no id, so this save asks for a new project under a taken code and not
        // for a change of the first one.
        QCOMPARE(service.save(contract()).error, QStringLiteral("Вече има проект с код К-1."));
    }

    void saving_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("completion");
        QTest::addColumn<QString>("error");
        // In this table -1 means that no stage is entered; saving() then leaves the project's
        // completion empty.
        QTest::newRow("trimmed code") << "  К-1 " << qint64(-1) << "";
        QTest::newRow("space inside") << "АБВ 1" << qint64(-1) << "Кодът на проекта е до 20 знака без интервали.";
        QTest::newRow("21 characters") << QString(21, QLatin1Char('A')) << qint64(-1)
                                       << "Кодът на проекта е до 20 знака без интервали.";
        // The stage is held in millionths of a percent, so 100 % is 100 000 000 and the next row
        // is the smallest step above it. The negative row uses -1 000 000, which is -1 %, because
        // a raw -1 already means "none".
        QTest::newRow("100 %") << "К-1" << qint64(100000000) << "";
        QTest::newRow("above 100 %") << "К-1" << qint64(100000001) << "Степента на завършеност е от 0 до 100 %.";
        QTest::newRow("negative") << "К-1" << qint64(-1000000) << "Степента на завършеност е от 0 до 100 %.";
    }
    void saving()
    {
        QFETCH(QString, code);
        QFETCH(qint64, completion);
        QFETCH(QString, error);
        Project p = contract(code);
        if (completion != -1)
            p.completion = Decimal{completion};
        QCOMPARE(ProjectService(*db, chief).save(p).error, error);
    }

    // A new project may take over only a value of the projects dimension.
    void newProjectTakesOnlyAProjectValue()
    {
        const ProjectService service(*db, chief);
        QVERIFY(service.save(contract()).ok());
        const qint64 centres = db->exec(QStringLiteral("INSERT INTO dimensions (code, name) VALUES ('ЦЕН', 'Центрове')"))
                                   .lastInsertId()
                                   .toLongLong();
        const qint64 shop = db->exec(QStringLiteral("INSERT INTO dimension_values (dimension_id, code, name) "
                                                    "VALUES (?, 'ТЪРГ', 'Магазин')"),
                                     {centres})
                                .lastInsertId()
                                .toLongLong();
        Project taken = contract(QStringLiteral("К-9"));
        taken.valueId = shop;
        QCOMPARE(service.save(taken).error, QStringLiteral("Стойността не е от признака на проектите."));
        // The refusal has to come before anything is written: had the save gone through, the
        // shop's value could now carry the project's name.
        QCOMPARE(db->scalar(QStringLiteral("SELECT name FROM dimension_values WHERE id = ?"), {shop}).toString(),
                 QStringLiteral("Магазин"));
        // a value entered in the projects dimension before its project is taken over
        const qint64 loose = db->exec(QStringLiteral("INSERT INTO dimension_values (dimension_id, code, name) "
                                                     "VALUES (?, 'К-5', 'Стар')"),
                                      {service.dimension()})
                                 .lastInsertId()
                                 .toLongLong();
        Project over = contract(QStringLiteral("К-5"));
        over.valueId = loose;
        const IdResult saved = service.save(over);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        // The project keeps the id of the value it took over, so entries already marked with that
        // value belong to it from the start.
        QCOMPARE(service.load(saved.id)->valueId, loose);
    }

    void stateAndRecognition()
    {
        const ProjectService service(*db, chief);
        const qint64 id = service.save(contract()).id;
        const Project p = *service.load(id);
        line(QStringLiteral("602"), QStringLiteral("401"), 100000, p.valueId);
        line(QStringLiteral("602"), QStringLiteral("401"), 55555, 0); // another project's cost is not ours
        const ProjectState s = service.state(p, QDate(2026, 3, 31));
        QCOMPARE(s.cost.cents, 100000);
        // 1 000,00 of cost over 3 000,00 planned is 33,333333 % at six decimals; applied to the
        // contract of 10 000,00 it gives 3 333,33 of revenue due.
        QCOMPARE(s.completion->value, 33333333);
        QCOMPARE(s.dueRevenue.cents, 333333);

        // the accountant enters documents but does not close: refused
        const IdResult refused = recogniseProjectRevenue(*db, accountant, id, QDate(2026, 3, 31), QStringLiteral("411"),
                                                         QStringLiteral("703"), true);
        QVERIFY(!refused.ok());
        // The query does not look at the status, so it would also find a draft left behind by the
        // refused call.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE type_code = 'МО' AND partner_label = "
                                           "'Вътрешен документ'")).toInt(), 0);
        // Revenue is still due at this point, so the message can only come from the choice of
        // accounts. 411 fails as the income side here, and 602, an expense account, fails below.
        QCOMPARE(recogniseProjectRevenue(*db, chief, id, QDate(2026, 3, 31), QStringLiteral("411"), QStringLiteral("411"), true)
                     .error,
                 QStringLiteral("Изберете сметка за вземането по договора и приходна сметка."));
        QCOMPARE(recogniseProjectRevenue(*db, chief, id, QDate(2026, 3, 31), QStringLiteral("411"), QStringLiteral("602"), true)
                     .error,
                 QStringLiteral("Изберете сметка за вземането по договора и приходна сметка."));

        const IdResult posted = recogniseProjectRevenue(*db, chief, id, QDate(2026, 3, 31), QStringLiteral("411"),
                                                        QStringLiteral("703"), true);
        QVERIFY2(posted.ok(), qPrintable(posted.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {posted.id}).toString(),
                 QStringLiteral("posted"));
        QCOMPARE(service.state(p, QDate(2026, 3, 31)).revenue.cents, 333333);
        // What is due less what is booked is now 0, so a repeated closing posts nothing and cannot
        // count the revenue twice.
        QCOMPARE(recogniseProjectRevenue(*db, chief, id, QDate(2026, 3, 31), QStringLiteral("411"), QStringLiteral("703"), true)
                     .error,
                 QStringLiteral("Признатият приход вече отговаря на степента на завършеност."));
        // an entered stage below what was booked takes revenue back
        Project lower = p;
        // The entered 20 % takes the place of the 33,33 % worked out from costs. Due is now 2
        // 000,00 against 3 333,33 booked, so the difference of -1 333,33 is posted as a positive
        // amount with 703 on the debit side.
        lower.completion = Decimal{20 * Decimal::scale};
        QVERIFY(service.save(lower).ok());
        const IdResult back = recogniseProjectRevenue(*db, chief, id, QDate(2026, 3, 31), QStringLiteral("411"),
                                                      QStringLiteral("703"), true);
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT debit_code || ' ' || amount_cents || ' ' || note FROM entries "
                                           "WHERE document_id = ?"),
                            {back.id})
                     .toString(),
                 QStringLiteral("703 133333 Намален приход по степен на завършеност"));
    }

    void screens()
    {
        const ProjectService service(*db, chief);
        views::Context ctx = contextFor(*db, chief, QDate(2026, 3, 1));
        // before any project: the segment results by project say how to make one
        ctx.arg = QStringLiteral("prj");
        QCOMPARE(views::segmentsView(ctx).emptyText,
                 QStringLiteral("Няма проекти: създайте първия от „Номенклатури › Още › Проекти и договори“."));
        const qint64 id = service.save(contract()).id;
        Project grant = contract(QStringLiteral("Г-1"));
        grant.kind = QStringLiteral("grant");
        // Without a planned cost there is nothing to divide by, and no stage is entered either, so
        // the list shows a dash for this project.
        grant.plannedCost = Money{};
        grant.closed = true;
        QVERIFY(service.save(grant).ok());
        const Project p = *service.load(id);
        line(QStringLiteral("602"), QStringLiteral("401"), 100000, p.valueId);
        line(QStringLiteral("411"), QStringLiteral("703"), 333333, p.valueId);

        // An empty argument, one that is no number and an id that does not exist all fall back to
        // the list instead of an empty card.
        for (const QString &arg : {QString(), QStringLiteral("abc"), QStringLiteral("999")}) {
            ctx.arg = arg;
            const views::Table list = views::projectsView(ctx);
            QCOMPARE(list.title, QStringLiteral("Проекти и договори"));
            QCOMPARE(list.rows.size(), 2);
        }
        const views::Table list = views::projectsView(ctx);
        // ctx.arg is still "999" from the loop. К-1 stands first although Г sorts before К, so the
        // rows are not simply in code order.
        QCOMPARE(list.rows.at(0).cells.at(8).text, QStringLiteral("33,33 %"));
        QCOMPARE(list.rows.at(1).cells.at(2).text, QStringLiteral("Финансиране · приключен"));
        QCOMPARE(list.rows.at(1).cells.at(8).text, QStringLiteral("—"));

        ctx.arg = QString::number(id);
        const views::Table card = views::projectsView(ctx);
        QCOMPARE(card.title, QStringLiteral("К-1 Ремонт на склад"));
        QCOMPARE(card.buttons.last().label, QStringLiteral("Признай прихода"));
        QVERIFY(!card.buttons.last().primary); // revenue equals the revenue due
        // The label is tested first, so at(2) is read only on the row that has it; on a shorter
        // row at() would go out of range.
        bool settled = false;
        for (const views::Row &r : card.rows)
            settled = settled || (r.cells.value(0).text == QStringLiteral("За признаване") && r.cells.at(2).style == QStringLiteral("right ok"));
        QVERIFY(settled);

        ctx.arg = QStringLiteral("prj");
        const views::Table seg = views::segmentsView(ctx);
        QCOMPARE(seg.title, QStringLiteral("Приходи, разходи и резултат по „Проект“"));
        QCOMPARE(seg.rows.first().link, QStringLiteral("nom.prj:%1").arg(id));
        QCOMPARE(seg.rows.last().kind, QStringLiteral("total"));
        // the only dimension is the projects one: no centres
        ctx.arg.clear();
        QCOMPARE(views::segmentsView(ctx).title, QStringLiteral("Приходи, разходи и резултат по центрове"));
        // The projects dimension has figures by now, yet it must not be taken for the centres when
        // no argument is given.
        QVERIFY(views::segmentsView(ctx).rows.isEmpty());
        QVERIFY(views::builderFor(QStringLiteral("nom.prj")));
        QVERIFY(views::builderFor(QStringLiteral("rep.seg:partner")));
    }

    void budgetSpending()
    {
        const ProjectService service(*db, chief);
        const qint64 id = service.save(contract()).id;
        const Project p = *service.load(id);
        BudgetLine b;
        b.projectId = id;
        b.code = QStringLiteral("01");
        b.name = QStringLiteral("Услуги");
        b.amount = Money{50000};
        // One bad piece refuses the whole list, although 604 alone would do. The next attempt
        // shows that a semicolon and a space separate accounts as well as a comma.
        b.accounts = QStringLiteral("604, abc");
        QCOMPARE(service.saveBudgetLine(b).error,
                 QStringLiteral("Въведете сметките, по които се отчитат разходите по перото, например 604, 605."));
        b.accounts = QStringLiteral("602;603 604");
        QVERIFY(service.saveBudgetLine(b).ok());
        line(QStringLiteral("602"), QStringLiteral("401"), 12000, p.valueId);
        // The same account without the project: only the 120,00 that carry the project's value may
        // count as spent.
        line(QStringLiteral("602"), QStringLiteral("401"), 99999, 0);
        const QList<BudgetLine> lines = service.budget(id, QDate(2026, 12, 31));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().spent.cents, 12000);
        // Removing a line that does not exist succeeds, so a repeated removal is no error.
        QVERIFY(service.removeBudgetLine(987654).ok());
    }
};

} // namespace

// The class with Q_OBJECT is declared in this .cpp file, so the moc output has to be included
// after it; without it the class would not link.
BRINMARK_TEST(TestProjects)
#include "tst_projects.moc"
