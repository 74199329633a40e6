// The year-end screens: the period-closing checklist, the second book of a
// year and its trial balance, each routed from its "fs" key.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "ViewsFixture.h"
#include "services/assets/AssetService.h"
#include "services/deferrals/DeferralService.h"
#include "services/deferrals/LoanService.h"
#include "services/ledger/PeriodService.h"
#include "services/statements/BookService.h"
#include "services/statements/ClosingService.h"
#include "services/taxes/ProfitTaxService.h"
#include "views/Actions.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"
#include "views/statements/StatementViews.h"

#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::views;

using test::chief;
using test::chipsOf;

QStringList cellTexts(const Row &row)
{
    QStringList out;
    for (const Cell &c : row.cells)
        out << c.text;
    return out;
}

Context withArg(const Database &db, const QDate &period, const QString &arg)
{
    Context ctx = test::contextFor(db, chief, period);
    ctx.arg = arg;
    return ctx;
}

BookAdjustment bookCorrection(const QString &debit, const QString &credit, qint64 cents, const QDate &date)
{
    BookAdjustment a;
    a.date = date;
    a.debit = debit;
    a.credit = credit;
    a.amount = Money{cents};
    a.note = QStringLiteral("Разлика в амортизацията");
    return a;
}

// The checklist's row of that title, if it shows one.
std::optional<Row> checklistRow(const Context &ctx, const QString &title)
{
    for (const Row &row : closingChecklistView(ctx).rows) {
        if (!row.cells.isEmpty() && row.cells.first().text == title)
            return row;
    }
    return std::nullopt;
}

class TestYearEndViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void routed_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("checklist") << "fs.c" << "Приключване на период 03.2026";
        QTest::newRow("second book") << "fs.bk" << "Втора книга по МСС";
        QTest::newRow("second book of a year") << "fs.bk:2025" << "Втора книга по МСС";
        QTest::newRow("its trial balance") << "fs.bkt" << "Оборотна ведомост на втората книга";
    }
    void routed()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        auto db = test::openCompany();
        const Builder builder = builderFor(key);
        QVERIFY(builder);
        Context ctx = withArg(*db, QDate(2026, 3, 1), key.section(QLatin1Char(':'), 1));
        const Table table = builder(ctx);
        QCOMPARE(table.title, title);
        QVERIFY(!table.placeholder);
    }

    // One row per item, the last a total that closes the month, and the
    // latest closed month offered for reopening below it.
    void checklistScreen()
    {
        auto db = test::openCompany();
        db->exec(QStringLiteral("UPDATE periods SET status = 'closed', closed_by = 'Главна Счетоводителка' "
                                "WHERE year = 2026 AND month <= 2"));
        const Table table = closingChecklistView(test::contextFor(*db, chief, QDate(2026, 3, 1)));
        QCOMPARE(table.subtitle, QStringLiteral("контролен списък преди заключване"));
        QCOMPARE(table.columns.size(), 3);
        QCOMPARE(table.columns.at(1).width, 340);
        QCOMPARE(table.buttons.first().key, QStringLiteral("go:rep.kr"));
        const Row &lastItem = table.rows.at(table.rows.size() - 2);
        QCOMPARE(lastItem.kind, QStringLiteral("total"));
        QCOMPARE(lastItem.key, QStringLiteral("close"));
        QCOMPARE(lastItem.confirmTitle, QStringLiteral("Приключване на период 03.2026"));
        QCOMPARE(lastItem.cells.at(1).style, QStringLiteral("ok"));
        const Row &reopen = table.rows.last();
        QCOMPARE(cellTexts(reopen), (QStringList{QStringLiteral("Последно приключен период 02.2026"),
                                                 QStringLiteral("Заключен от Главна Счетоводителка")}));
        QCOMPARE(reopen.key, QStringLiteral("reopen:2026-2"));

        db->exec(QStringLiteral("UPDATE periods SET status = 'closed' WHERE year = 2026 AND month = 3"));
        const Table closed = closingChecklistView(test::contextFor(*db, chief, QDate(2026, 3, 1)));
        QCOMPARE(closed.subtitle, QStringLiteral("периодът е приключен и заключен"));
        QCOMPARE(closed.rows.last().key, QStringLiteral("reopen"));
        QCOMPARE(closed.rows.last().confirmOk, QStringLiteral("Отключи"));
    }

    // The confirmation of a month's closing names what the checklist shows
    // as still needing attention, so the user confirms with it in view.
    void closingConfirmationNamesWhatIsOpen()
    {
        auto db = test::openCompany();
        db->exec(QStringLiteral("UPDATE periods SET status = 'closed', closed_by = 'Главна Счетоводителка' "
                                "WHERE year = 2026 AND month <= 2"));
        const Table table = closingChecklistView(test::contextFor(*db, chief, QDate(2026, 3, 1)));
        const Row *close = nullptr;
        QStringList named;
        for (const Row &row : table.rows) {
            if (row.key == QLatin1String("close"))
                close = &row;
            else if (row.cells.size() > 1 && row.cells.at(1).style == QLatin1String("warn"))
                named << QStringLiteral("„%1“ (%2)").arg(row.cells.at(0).text, row.cells.at(1).text);
        }
        QVERIFY(close);
        QVERIFY(!named.isEmpty());
        QVERIFY2(close->confirmText.endsWith(QStringLiteral("\n\nНе е изпълнено: ") + named.join(QStringLiteral("; "))
                                             + QLatin1Char('.')),
                 qPrintable(close->confirmText));
        // The question itself comes first.
        QVERIFY(close->confirmText.startsWith(QStringLiteral("Периодът ще бъде заключен срещу редакция.")));
    }

    // A year closed to August whose last four months were left: two
    // machines without depreciation from September, an insurance whose
    // first part waits in December and a loan with four instalments due.
    // The year's question names each, with the months it belongs to, after
    // what the closing posts.
    void yearClosingNamesWhatIsOpen()
    {
        auto db = test::openCompany();
        for (const char *code : {"613", "614", "152", "622"})
            test::ensureAccount(*db, QString::fromLatin1(code));
        const AssetService assets(*db, chief);
        for (const QString &number : {QStringLiteral("М-1"), QStringLiteral("М-2")}) {
            FixedAsset a;
            a.inventoryNo = number;
            a.name = QStringLiteral("Машина ") + number;
            a.commissionedOn = QDate(2026, 8, 10);
            a.cost = Money{1200000};
            a.rate = Decimal{10 * Decimal::scale};
            a.taxRate = Decimal{10 * Decimal::scale};
            const IdResult saved = assets.save(a);
            QVERIFY2(saved.ok(), qPrintable(saved.error));
        }
        Deferral d;
        d.name = QStringLiteral("Застраховка");
        d.total = Money{120000};
        d.start = QDate(2026, 12, 1);
        d.end = QDate(2027, 11, 30);
        d.balanceAccount = QStringLiteral("614");
        d.resultAccount = QStringLiteral("613");
        QVERIFY(DeferralService(*db, chief).save(d).ok());
        Loan l;
        l.name = QStringLiteral("Банка АД");
        l.partnerId = test::partnerId(*db, QStringLiteral("Банка АД"));
        l.principal = Money{1200000};
        l.start = QDate(2026, 8, 15);
        l.firstDue = QDate(2026, 9, 15);
        l.instalments = 12;
        l.method = QStringLiteral("linear");
        l.principalAccount = QStringLiteral("152");
        l.interestAccount = QStringLiteral("622");
        const IdResult loan = LoanService(*db, chief).save(l);
        QVERIFY2(loan.ok(), qPrintable(loan.error));
        db->exec(QStringLiteral("UPDATE periods SET status = 'closed' WHERE year = 2026 AND month <= 8"));

        const QString text = yearClosingQuestion(*db, chief, 2026);
        QVERIFY2(text.startsWith(QStringLiteral("Ще бъде осчетоводена приключвателна статия (ПС) към 31.12.2026, която "
                                                "нулира сметките от раздели 6 и 7 срещу сметка 123.")),
                 qPrintable(text));
        const qsizetype open = text.indexOf(QStringLiteral("\n\nНе е изпълнено:\n"));
        QVERIFY2(open > 0, qPrintable(text));
        QVERIFY(text.endsWith(QLatin1Char('.')));
        const QStringList lines = text.mid(open + 18).chopped(1).split(QStringLiteral(";\n"));
        for (const QString &want :
             {QStringLiteral("09.2026–12.2026: „Амортизациите за месеца са начислени“ (Няма начислени амортизации)"),
              QStringLiteral("към 31.12.2026: „Разсрочените разходи и приходи са признати“ (1 част чака до края на месеца)"),
              QStringLiteral("към 31.12.2026: „Вноските по кредити, лизинги и депозити имат документ“ "
                             "(4 вноски с настъпил падеж)")})
            QVERIFY2(lines.contains(want), qPrintable(lines.join(QLatin1Char('\n'))));
        // Each of the year's wants once, and nothing of the closed months.
        QCOMPARE(text.count(QStringLiteral("Вноските по кредити")), 1);
        QVERIFY(!text.contains(QStringLiteral("08.2026")));
        // What a month's row names is the month's checklist, word for word;
        // read for the month's own work alone, the checklist has those rows
        // as the whole one has them.
        const ClosingChecklist september = ClosingService(*db, chief).checklist(2026, 9);
        const ClosingChecklist own = ClosingService(*db, chief).checklist(2026, 9, true);
        QStringList whole;
        QStringList alone;
        for (const ChecklistItem &item : september.items) {
            if (item.state == 1 && item.ofMonth)
                QVERIFY2(text.contains(QStringLiteral("„%1“ (%2)").arg(item.title, item.detail)), qPrintable(item.title));
            if (item.ofMonth)
                whole << item.title + QLatin1Char('|') + item.detail;
        }
        for (const ChecklistItem &item : own.items) {
            if (item.ofMonth)
                alone << item.title + QLatin1Char('|') + item.detail;
        }
        QVERIFY(!whole.isEmpty());
        QCOMPARE(alone, whole);
        QCOMPARE(own.items.last().title, september.items.last().title);

        // Once September's depreciation is booked, it is no longer named for it.
        QVERIFY(assets.accrue(2026, 9, true).ok());
        QVERIFY(yearClosingQuestion(*db, chief, 2026)
                    .contains(QStringLiteral("10.2026–12.2026: „Амортизациите за месеца са начислени“")));
    }

    // A year closed at a profit without its corporate tax: December's
    // checklist and the year's question name the tax, 10 % of a profit of
    // 11 705,42; a new company accrues it and a dividend on the accounts its
    // forms propose (123/452, 122/425/454), and once the tax is accrued the
    // want is gone. A closed year is then not offered for closing again.
    void yearWithoutItsCorporateTax()
    {
        auto db = test::openCompany();
        test::loadLedger(*db, QStringLiteral("2026-06-10 МО 411/703 11705,42"));
        const QString title = QStringLiteral("Корпоративният данък за 2026 г. е начислен");
        const auto taxRow = [&]() -> std::optional<ChecklistItem> {
            for (const ChecklistItem &item : ClosingService(*db, chief).checklist(2026, 12).items) {
                if (item.title == title)
                    return item;
            }
            return std::nullopt;
        };
        // A sole trader's profit is its owner's income: no corporate tax is asked of it.
        const QString form = db->scalar(QStringLiteral("SELECT legal_form FROM company")).toString();
        db->exec(QStringLiteral("UPDATE company SET legal_form = 'ЕТ'"));
        QVERIFY(!taxRow());
        QVERIFY(!yearClosingQuestion(*db, chief, 2026).contains(title));
        db->exec(QStringLiteral("UPDATE company SET legal_form = ?"), {form});
        QVERIFY(!ClosingService(*db, chief).checklist(2026, 11).items.isEmpty());
        for (const ChecklistItem &item : ClosingService(*db, chief).checklist(2026, 11).items)
            QVERIFY(item.title != title);
        std::optional<ChecklistItem> row = taxRow();
        QVERIFY(row);
        QCOMPARE(row->state, 1);
        QCOMPARE(row->detail, QStringLiteral("Неначислен данък 1\u00A0170,54 EUR (данъчна основа 11\u00A0705,42)"));
        QCOMPARE(row->action, QStringLiteral("form:taxaccrue:2026"));
        QVERIFY2(yearClosingQuestion(*db, chief, 2026)
                     .contains(QStringLiteral("към 31.12.2026: „%1“ (%2)").arg(title, row->detail)),
                 qPrintable(yearClosingQuestion(*db, chief, 2026)));

        const forms::FormContext formContext{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 12, 1), QDate(2026, 12, 31)};
        const auto defaults = [&](const QString &key) {
            QVariantMap values;
            for (const QVariant &f : forms::formFor(formContext, key).value(QStringLiteral("fields")).toList())
                values.insert(f.toMap().value(QStringLiteral("key")).toString(), f.toMap().value(QStringLiteral("value")));
            return values;
        };
        QString password;
        forms::SubmitContext submit{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 12, 1), QString(), password};
        submit.report = [](const QString &, bool) {};
        submit.refresh = [] {};
        QVariantMap accrual = defaults(QStringLiteral("taxaccrue:2026"));
        QCOMPARE(accrual.value(QStringLiteral("expense")).toString(), QStringLiteral("123"));
        QCOMPARE(accrual.value(QStringLiteral("payable")).toString(), QStringLiteral("452"));
        accrual.insert(QStringLiteral("post"), true);
        QVariantMap done = forms::submitForm(submit, forms::FormKey::split(QStringLiteral("taxaccrue:2026")), accrual);
        QVERIFY2(done.value(QStringLiteral("ok")).toBool(), qPrintable(done.value(QStringLiteral("error")).toString()));
        QCOMPARE(db->scalar(QStringLiteral("SELECT SUM(e.amount_cents) FROM entries e JOIN documents d ON d.id = "
                                           "e.document_id WHERE d.status = 'posted' AND e.debit_code = '123' AND "
                                           "e.credit_code = '452'"))
                     .toLongLong(),
                 117054);
        row = taxRow();
        QVERIFY(row);
        QCOMPARE(row->state, 0);
        QVERIFY(!yearClosingQuestion(*db, chief, 2026).contains(title));

        // A temporary difference of 1 000,00 asks for its deferred tax of
        // 100,00, booked from the row's form.
        TaxAdjustment provision;
        provision.year = 2026;
        provision.kind = QStringLiteral("temporary");
        provision.title = QStringLiteral("Провизия");
        provision.amount = Money{100000};
        QVERIFY(ProfitTaxService(*db, chief).saveAdjustment(provision).ok());
        const QString deferredTitle = QStringLiteral("Отсроченият данък за 2026 г. е осчетоводен");
        const auto deferredRow = [&]() -> std::optional<ChecklistItem> {
            for (const ChecklistItem &item : ClosingService(*db, chief).checklist(2026, 12).items) {
                if (item.title == deferredTitle)
                    return item;
            }
            return std::nullopt;
        };
        row = deferredRow();
        QVERIFY(row);
        QCOMPARE(row->state, 1);
        QCOMPARE(row->detail, QStringLiteral("Изменение 100,00 EUR, осчетоводени 0,00 EUR"));
        QCOMPARE(row->action, QStringLiteral("form:taxdeferred:2026"));
        done = forms::submitForm(submit, forms::FormKey::split(QStringLiteral("taxdeferred:2026")),
                                 defaults(QStringLiteral("taxdeferred:2026")));
        QVERIFY2(done.value(QStringLiteral("ok")).toBool(), qPrintable(done.value(QStringLiteral("error")).toString()));
        row = deferredRow();
        QVERIFY(row);
        QCOMPARE(row->state, 0);

        QVariantMap dividend = defaults(QStringLiteral("withhold:new"));
        QCOMPARE(dividend.value(QStringLiteral("kind")).toString(), QStringLiteral("dividend"));
        dividend.insert(QStringLiteral("date"), QStringLiteral("30.12.2026"));
        dividend.insert(QStringLiteral("gross"), QStringLiteral("1000,00"));
        dividend.insert(QStringLiteral("partner"), QString::number(test::partnerId(*db, QStringLiteral("Съдружник"))));
        dividend.insert(QStringLiteral("post"), true);
        done = forms::submitForm(submit, forms::FormKey::split(QStringLiteral("withhold:new")), dividend);
        QVERIFY2(done.value(QStringLiteral("ok")).toBool(), qPrintable(done.value(QStringLiteral("error")).toString()));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries WHERE debit_code = '122' AND credit_code = '425' "
                                           "AND amount_cents = 100000"))
                     .toLongLong(),
                 1);

        // Closed, the year is offered for reversal, not closed a second time.
        QVERIFY(ClosingService(*db, chief).closeYear(2026).ok());
        const qint64 closing = ClosingService(*db, chief).completedClosing(2026);
        QVERIFY(closing > 0);
        QVERIFY2(yearClosingQuestion(*db, chief, 2026)
                     .startsWith(QStringLiteral("Приходите и разходите за 2026 г. вече са приключени с приключвателна "
                                                "статия")),
                 qPrintable(yearClosingQuestion(*db, chief, 2026)));
        test::loadLedger(*db, QStringLiteral("2026-12-31 МО 411/703 10,00"));
        QCOMPARE(ClosingService(*db, chief).completedClosing(2026), 0);
    }

    // A document dated in 2026 after the year was closed and carried: the
    // 2027 checklist names 401 at 1 200,00 against its opening of 1 000,00
    // and offers first the closing of what was posted after the closing,
    // then the carry-forward, after which the row is gone.
    void staleOpeningsNamedAndRepaired()
    {
        auto db = test::openCompany();
        PeriodService(*db, chief).ensureYear(2026);
        test::loadLedger(*db, QStringLiteral("2026-05-10 МО 602/401 1000,00"));
        const ClosingService closing(*db, chief);
        QVERIFY(closing.closeYear(2026).ok());
        QVERIFY(closing.carryForward(2026, false).ok());
        const Context january = test::contextFor(*db, chief, QDate(2027, 1, 1));
        const QString title = QStringLiteral("Началните салда за 2027 г. следват салдата към 31.12.2026");
        const auto rowTitled = [&] { return checklistRow(january, title); };
        QVERIFY(!rowTitled());

        test::loadLedger(*db, QStringLiteral("2026-12-31 МО 602/401 200,00"));
        std::optional<Row> row = rowTitled();
        QVERIFY(row);
        QCOMPARE(row->cells.at(1).text,
                 QStringLiteral("Сметка 401: %1 Кт към 31.12.2026, в началните салда %2 Кт. След приключването на "
                                "2026 г. има приходи и разходи: приключете остатъка и прехвърлете салдата отново.")
                     .arg(test::eur(1200).toString(), test::eur(1000).toString()));
        QCOMPARE(row->cells.at(1).style, QStringLiteral("warn"));
        QCOMPARE(row->action, QStringLiteral("Приключи 2026 г."));
        QCOMPARE(row->key, QStringLiteral("year:close:2026"));
        QCOMPARE(row->confirmTitle, QStringLiteral("Приключване на приходите и разходите за 2026 г."));
        Context year2027 = january;
        year2027.from = QDate(2027, 1, 1);
        year2027.to = QDate(2027, 12, 31);
        QVERIFY(chipsOf(builderFor(QStringLiteral("fs.b"))(year2027))
                    .contains(QStringLiteral("!Началните салда не следват 31.12.2026: 401")));
        bool ok = false;
        runAction(january, row->key, &ok);
        QVERIFY(ok);

        row = rowTitled();
        QVERIFY(row);
        QCOMPARE(row->cells.at(1).text,
                 QStringLiteral("Сметки 121–123: %1 Дт към 31.12.2026, в началните салда %2 Дт; 401: %1 Кт към "
                                "31.12.2026, в началните салда %2 Кт. Прехвърлете салдата на 2026 г. отново.")
                     .arg(test::eur(1200).toString(), test::eur(1000).toString()));
        QCOMPARE(row->key, QStringLiteral("year:carry:2026"));
        QCOMPARE(row->confirmOk, QStringLiteral("Запиши"));
        const QString said = runAction(january, row->key, &ok);
        QVERIFY2(ok, qPrintable(said));
        QCOMPARE(said, QStringLiteral("Началните салда за 2027 г. са записани (2 реда)."));
        QVERIFY(!rowTitled());
        QVERIFY(!chipsOf(builderFor(QStringLiteral("fs.b"))(year2027)).contains(QStringLiteral("Началните салда")));
        QCOMPARE(db->scalar(QStringLiteral("SELECT amount_cents FROM opening_balances WHERE fiscal_year = 2027 AND "
                                           "account_code = '401'"))
                     .toLongLong(),
                 -120000);
    }

    // Openings carried in January from 2026 while it is still open, then a
    // 2026 expense of 200,00 entered later: the 2027 checklist names 401
    // and the result so far against the provisional openings, and the
    // carry it offers writes them again, still provisional.
    void provisionalOpeningsGoStaleAndAreCarriedAgain()
    {
        auto db = test::openCompany();
        PeriodService(*db, chief).ensureYear(2026);
        test::loadLedger(*db, QStringLiteral("2026-05-10 МО 602/401 1000,00"));
        const ClosingService closing(*db, chief);
        QVERIFY(closing.carryForward(2026, true).ok());
        QCOMPARE(closing.provisionalYear(), 2027);
        const Context january = test::contextFor(*db, chief, QDate(2027, 1, 1));
        const QString title = QStringLiteral("Началните салда за 2027 г. следват салдата към 31.12.2026");
        const auto rowTitled = [&] { return checklistRow(january, title); };
        QVERIFY(!rowTitled());
        QVERIFY(closing.staleOpenings(2027).isEmpty());

        test::loadLedger(*db, QStringLiteral("2026-12-28 МО 602/401 200,00"));
        std::optional<Row> row = rowTitled();
        QVERIFY(row);
        QCOMPARE(row->cells.at(1).text,
                 QStringLiteral("Сметки 121–123: %1 Дт към 31.12.2026, в началните салда %2 Дт; 401: %1 Кт към "
                                "31.12.2026, в началните салда %2 Кт. Прехвърлете салдата на 2026 г. отново.")
                     .arg(test::eur(1200).toString(), test::eur(1000).toString()));
        QCOMPARE(row->key, QStringLiteral("year:carry:2026"));
        Context year2027 = january;
        year2027.from = QDate(2027, 1, 1);
        year2027.to = QDate(2027, 12, 31);
        QVERIFY(chipsOf(builderFor(QStringLiteral("fs.b"))(year2027))
                    .contains(QStringLiteral("!Началните салда не следват 31.12.2026: 121–123, 401")));
        bool ok = false;
        const QString said = runAction(january, row->key, &ok);
        QVERIFY2(ok, qPrintable(said));
        QVERIFY2(said.startsWith(QStringLiteral("Записани са предварителни начални салда за 2027 г.")), qPrintable(said));
        QVERIFY(!rowTitled());
        QCOMPARE(closing.provisionalYear(), 2027);
        QCOMPARE(db->scalar(QStringLiteral("SELECT amount_cents FROM opening_balances WHERE fiscal_year = 2027 AND "
                                           "account_code = '401'"))
                     .toLongLong(),
                 -120000);
    }

    void bookOff()
    {
        auto db = test::openCompany();
        const Table table = booksView(withArg(*db, QDate(2026, 3, 1), QString()));
        QCOMPARE(table.subtitle, QStringLiteral("не се води"));
        QVERIFY(table.rows.isEmpty());
        QCOMPARE(table.buttons.size(), 1);
        QCOMPARE(table.buttons.first().key, QStringLiteral("book:on"));
        QVERIFY(table.emptyText.startsWith(QStringLiteral("Фирмата води счетоводството си по НСС. Ако трябва да отчита и по МСС")));
        QCOMPARE(bookTrialBalanceView(withArg(*db, QDate(2026, 3, 1), QString())).emptyText,
                 QStringLiteral("Втората книга не се води. Включва се от „Отчети › Още › Втора книга“."));
    }

    void bookYearArgument_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("too early") << "1999" << "2026 г. · основната книга по НСС и корекциите";
        QTest::newRow("no number") << "x" << "2026 г. · основната книга по НСС и корекциите";
        QTest::newRow("last year") << "2200" << "2200 г. · основната книга по НСС и корекциите";
    }
    void bookYearArgument()
    {
        QFETCH(QString, arg);
        QFETCH(QString, subtitle);
        auto db = test::openCompany();
        QVERIFY(BookService(*db, chief).setKept(true).ok());
        QCOMPARE(booksView(withArg(*db, QDate(2026, 3, 1), arg)).subtitle, subtitle);
    }

    // A correction and its reversal stay listed, muted and without buttons;
    // the closing waits for the main book.
    void bookYear()
    {
        auto db = test::openCompany();
        test::loadLedger(*db, QStringLiteral("2026-02-01 МО 503/702 500,00\n2026-03-31 МО 603/241 40,00\n"));
        const BookService book(*db, chief);
        QVERIFY(book.setKept(true).ok());
        const IdResult kept = book.add(bookCorrection(QStringLiteral("241"), QStringLiteral("603"), 1500, QDate(2026, 3, 31)));
        const IdResult wrong = book.add(bookCorrection(QStringLiteral("603"), QStringLiteral("241"), 900, QDate(2026, 3, 31)));
        QVERIFY(kept.ok() && wrong.ok());
        QVERIFY(book.reverse(wrong.id).ok());

        const Table table = booksView(withArg(*db, QDate(2026, 3, 1), QString()));
        QCOMPARE(cellTexts(table.rows.at(1)).last(), QStringLiteral("460,00"));
        QCOMPARE(cellTexts(table.rows.at(2)).last(), QStringLiteral("15,00"));
        QCOMPARE(cellTexts(table.rows.at(3)).last(), QStringLiteral("475,00"));
        QCOMPARE(table.rows.at(5).key, QStringLiteral("book:reverse:%1").arg(kept.id));
        QCOMPARE(cellTexts(table.rows.at(6)).last(), QStringLiteral("сторнирана"));
        QVERIFY(table.rows.at(6).key.isEmpty());
        QCOMPARE(cellTexts(table.rows.at(7)).last(), QStringLiteral("сторно"));
        QCOMPARE(table.rows.last().cells.first().text, QStringLiteral("Първо приключете 2026 г. в основната книга."));
        QCOMPARE(table.rows.last().cells.first().style, QStringLiteral("warn"));
        QVERIFY(table.rows.last().key.isEmpty());

        const Table trial = bookTrialBalanceView(withArg(*db, QDate(2026, 3, 1), QString()));
        QCOMPARE(trial.subtitle, QStringLiteral("салда към 31.03.2026 · от НСС към МСС"));
        QCOMPARE(trial.buttons.first().key, QStringLiteral("go:fs.bk:2026"));
        QCOMPARE(chipsOf(trial), QStringLiteral("Втората книга е в равновесие ✓"));
        const Row &total = trial.rows.last();
        QCOMPARE(total.kind, QStringLiteral("total"));
        QCOMPARE(cellTexts(total), (QStringList{QString(), QStringLiteral("Общо"), QStringLiteral("0,00"),
                                                QStringLiteral("33,00"), QStringLiteral("33,00"), QStringLiteral("0,00")}));
        for (const Row &row : trial.rows) {
            if (row.cells.first().text == QLatin1String("603")) {
                QCOMPARE(cellTexts(row).mid(2), (QStringList{QStringLiteral("40,00 Дт"), QStringLiteral("9,00"),
                                                             QStringLiteral("24,00"), QStringLiteral("25,00 Дт")}));
                QCOMPARE(row.link, QStringLiteral("rep.gl:603"));
            }
        }

        // Closed in both books: no buttons, the chip, the closing row listed.
        QVERIFY(ClosingService(*db, chief).closeYear(2026).ok());
        QVERIFY(book.closeYear(2026).ok());
        const Table closed = booksView(withArg(*db, QDate(2026, 3, 1), QString()));
        QCOMPARE(chipsOf(closed), QStringLiteral("2026 г. е приключена ✓"));
        for (const Row &row : closed.rows)
            QVERIFY2(row.key.isEmpty(), qPrintable(row.key));
        QCOMPARE(cellTexts(closed.rows.at(closed.rows.size() - 3)).last(), QStringLiteral("приключване"));
        QCOMPARE(closed.rows.last().cells.last().text, QStringLiteral("приключена"));
    }

    // The correction form names both bases and starts at the period's end;
    // its amount is read before the service sees it.
    void correctionForm()
    {
        auto db = test::openCompany();
        const QVariantMap form =
            forms::formFor(forms::FormContext{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 20)},
                           QStringLiteral("bookadj:new"));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Корекция във втората книга"));
        QVERIFY(form.value(QStringLiteral("subtitle")).toString().startsWith(
            QStringLiteral("запис, който важи само за книгата по МСС; основната книга по НСС не се променя.")));
        QCOMPARE(form.value(QStringLiteral("fields")).toList().first().toMap().value(QStringLiteral("value")).toString(),
                 QStringLiteral("31.03.2026"));

        QVERIFY(BookService(*db, chief).setKept(true).ok());
        QString password;
        forms::SubmitContext submit{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        QVariantMap values{{QStringLiteral("date"), QStringLiteral("31.03.2026")},
                           {QStringLiteral("amount"), QStringLiteral("15О,00")},
                           {QStringLiteral("debit"), QStringLiteral("241")},
                           {QStringLiteral("credit"), QStringLiteral("603")},
                           {QStringLiteral("note"), QStringLiteral("По-дълъг полезен живот")}};
        const forms::FormKey key = forms::FormKey::split(QStringLiteral("bookadj:new"));
        QCOMPARE(forms::submitForm(submit, key, values).value(QStringLiteral("error")).toString(),
                 QStringLiteral("Сумата е число, например 150,00."));
        values.insert(QStringLiteral("amount"), QStringLiteral("150.00"));
        const QVariantMap done = forms::submitForm(submit, key, values);
        QCOMPARE(done.value(QStringLiteral("message")).toString(), QStringLiteral("Корекцията е записана във втората книга."));
        QCOMPARE(BookService(*db, chief).adjustments(2026).first().amount, Money{15000});
    }
};

} // namespace

BRINMARK_TEST(TestYearEndViews)
#include "tst_year_end_views.moc"
