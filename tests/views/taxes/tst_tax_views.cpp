// The screens of the company taxes and of the special VAT regimes as data.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "VatFixture.h"
#include "ViewsFixture.h"

#include "services/ledger/PeriodService.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"
#include "services/sales/ReceivablesService.h"
#include "services/taxes/ProfitTaxService.h"
#include "services/vat/VatService.h"
#include "services/vat/OssService.h"
#include "services/vat/PartialCreditService.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"
#include "views/statements/StatementViews.h"
#include "views/taxes/TaxViews.h"
#include "views/vat/VatRegimeViews.h"
#include "views/vat/VatViews.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

namespace {

QStringList texts(const Row &row)
{
    QStringList out;
    for (const Cell &c : row.cells)
        out << c.text;
    return out;
}

// A row pointer into a temporary table would dangle: keep the table in a local.
const Row *rowWith(Table &&, const QString &text) = delete;
const Row *rowWith(const Table &t, const QString &text)
{
    for (const Row &row : t.rows) {
        for (const Cell &c : row.cells) {
            if (c.text == text)
                return &row;
        }
    }
    return nullptr;
}

QString money(qint64 cents)
{
    return Money{cents}.toString();
}

} // namespace

class TstTaxViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    Context year2026() const { return contextFor(*db, chief, QDate(2026, 3, 1)); }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        ensureAccount(*db, QStringLiteral("691"));
        ensureAccount(*db, QStringLiteral("4541"));
    }

    void routers_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("title");
        QTest::newRow("fs.tx") << "fs" << "tx" << "Корпоративен данък за 2026 г.";
        QTest::newRow("fs.ta") << "fs" << "ta" << "Авансови вноски за корпоративен данък за 2026 г.";
        QTest::newRow("fs.te") << "fs" << "te" << "Данък върху разходите за 2026 г.";
        QTest::newRow("fs.wh") << "fs" << "wh" << "Данък при източника за 2026 г.";
        QTest::newRow("vat.pc") << "vat" << "pc" << "Частичен данъчен кредит";
        QTest::newRow("vat.ca") << "vat" << "ca" << "Касова отчетност на ДДС";
        QTest::newRow("vat.oss") << "vat" << "oss" << "Режим OSS";
        QTest::newRow("vat.is") << "vat" << "is" << "Интрастат · изпращания";
    }

    void routers()
    {
        QFETCH(QString, module);
        QFETCH(QString, sub);
        QFETCH(QString, title);
        const Builder builder = builderFor(module + QLatin1Char('.') + sub);
        QVERIFY(builder);
        const Table t = builder(year2026());
        QCOMPARE(t.title, title);
        // rows with a button leave the last column to it
        for (const Row &row : t.rows) {
            if (!row.key.isEmpty())
                QCOMPARE(row.cells.size(), t.columns.size() - 1);
        }
    }

    void profitTaxStatement()
    {
        Table t = profitTaxView(year2026());
        QCOMPARE(t.subtitle, QStringLiteral("годишна декларация от 01.03.2027 до 30.06.2027 г."));
        QVERIFY(rowWith(t, QStringLiteral("Няма увеличения и намаления. Добавете ги с „Преобразуване“.")));
        const Row *total = rowWith(t, QStringLiteral("Общо, без пренесените загуби"));
        QVERIFY(total);
        QCOMPARE(texts(*total).mid(3), QStringList({money(0), money(0), money(0)}));
        QVERIFY(!rowWith(t, QStringLiteral("Приспадната загуба от минали години")));
        QVERIFY(!t.buttons.at(1).primary);
        QVERIFY(rowWith(t, QStringLiteral("Отсрочен данъчен актив за годината, 10 %")));

        loadLedger(*db, QStringLiteral("2026-02-01 МО 411/702 10000,00"));
        const ProfitTaxService taxes(*db, chief);
        TaxAdjustment fine;
        fine.year = 2026;
        fine.title = QStringLiteral("Глоби");
        fine.amount = Money{50000};
        QVERIFY(taxes.saveAdjustment(fine).ok());
        t = profitTaxView(year2026());
        const Row *adjustment = rowWith(t, QStringLiteral("Глоби"));
        QVERIFY(adjustment);
        QCOMPARE(adjustment->cells.at(2).text, QStringLiteral("постоянна разлика"));
        QCOMPARE(adjustment->action, QStringLiteral("Изтрий"));
        QVERIFY(adjustment->key.startsWith(QStringLiteral("taxadj:delete:")));
        QCOMPARE(adjustment->confirmText,
                 QStringLiteral("„Глоби“ за 500,00 ще бъде изтрито от преобразуването за 2026 г."));
        QCOMPARE(rowWith(t, QStringLiteral("Корпоративен данък, 10 %"))->cells.at(5).text, money(105000));
        const Row *left = rowWith(t, QStringLiteral("Остава за начисляване"));
        QCOMPARE(left->cells.at(5).style, QStringLiteral("right warn"));
        QCOMPARE(left->cells.at(1).text, QStringLiteral("до 30.06.2027 г."));
        QVERIFY(t.buttons.at(1).primary);

        // A temporary difference of 1 000,00: an asset of 100,00 not booked,
        // then booked by the program's order.
        TaxAdjustment later;
        later.year = 2026;
        later.kind = QStringLiteral("temporary");
        later.title = QStringLiteral("Провизия");
        later.amount = Money{100000};
        QVERIFY(taxes.saveAdjustment(later).ok());
        t = profitTaxView(year2026());
        const QString deferred = QStringLiteral("Отсрочен данъчен актив за годината, 10 %");
        QCOMPARE(rowWith(t, deferred)->cells.at(1).text, QStringLiteral("не е осчетоводен"));
        QCOMPARE(rowWith(t, deferred)->cells.at(5).text, money(10000));
        QVERIFY(taxes.bookDeferredTax(2026).ok());
        t = profitTaxView(year2026());
        QCOMPARE(rowWith(t, deferred)->cells.at(1).text,
                 QStringLiteral("осчетоводен с МО %1").arg(taxes.deferredTaxOrder(2026)));
    }

    // An invoice of 1 200,00 due 09.04.2026 written off on 20.12.2026: the
    // tax screen adds its expense back and lists it as recognised when the
    // limitation runs out, 09.04.2031, until a circumstance recorded on it
    // moves that to the circumstance's day.
    void writeOffAwaitingACircumstance()
    {
        ensureAccount(*db, QStringLiteral("699"));
        const QString key = serviceInvoice(*db, chief, QDate(2026, 3, 9), 1000);
        QVERIFY(ReceivablesService(*db, chief).writeOff(key, QDate(2026, 12, 20), QStringLiteral("699"), true).ok());
        const auto awaiting = [&]() -> std::optional<Row> {
            const Table t = profitTaxView(year2026());
            for (const Row &row : t.rows) {
                if (row.key == QStringLiteral("form:rcvground:") + key)
                    return row;
            }
            return std::nullopt;
        };
        std::optional<Row> row = awaiting();
        QVERIFY(row);
        QCOMPARE(row->action, QStringLiteral("Обстоятелство"));
        QCOMPARE(row->cells.at(2).text, QStringLiteral("изтичане на давността · 09.04.2031 г."));
        QCOMPARE(row->cells.at(5).text, money(120000));
        const Table t = profitTaxView(year2026());
        const Row *deferred =
            rowWith(t, QStringLiteral("Разходи от отписани несъбираеми вземания преди обстоятелство по чл. 37, ал. 1"));
        QVERIFY(deferred);
        QCOMPARE(deferred->cells.at(3).text, money(120000));

        QString password;
        forms::SubmitContext submit{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        const forms::FormKey form = forms::FormKey::split(QStringLiteral("rcvground:") + key);
        QCOMPARE(forms::submitForm(submit, form, {{QStringLiteral("ground"), QStringLiteral("court")},
                                                  {QStringLiteral("date"), QStringLiteral("31.02.2027")}})
                     .value(QStringLiteral("error"))
                     .toString(),
                 QStringLiteral("Въведете датата като дд.мм.гггг."));
        QCOMPARE(forms::submitForm(submit, form, {{QStringLiteral("ground"), QStringLiteral("court")},
                                                  {QStringLiteral("date"), QStringLiteral("15.03.2027")}})
                     .value(QStringLiteral("error"))
                     .toString(),
                 QString());
        row = awaiting();
        QVERIFY(row);
        QCOMPARE(row->cells.at(2).text, QStringLiteral("съдебно решение · 15.03.2027 г."));
        // 2027 recognises it: nothing waits at its end.
        QVERIFY(ProfitTaxService(*db, chief).writeOffsAwaiting(2027).isEmpty());
    }

    // One employee hired on 01.01.2026 at 2 400,00, none of his 20 days of
    // leave taken: the provision of 31.12.2026, 2 400,00 and 446,66 of
    // contributions, is added back as unused leave (ЗКПО, чл. 41, ал. 1),
    // not as a row of the depreciation plan, and the deferred tax asset is
    // 284,67.
    void profitTaxRowsNameTheirKind()
    {
        for (const char *code : {"424", "461", "604", "605"})
            ensureAccount(*db, QString::fromLatin1(code));
        Employee e;
        e.name = QStringLiteral("Петър Петров");
        e.hiredOn = QDate(2026, 1, 1);
        e.salary = Money{240000};
        e.contractKind = QStringLiteral("labour");
        QVERIFY(PayrollService(*db, chief).saveEmployee(e).ok());
        QVERIFY(HrService(*db, chief)
                    .accrueLeaveProvision(2026, QDate(2026, 12, 31), QStringLiteral("604"), QStringLiteral("605"),
                                          QStringLiteral("424"), true)
                    .ok());
        const Table t = profitTaxView(year2026());
        const Row *leave = rowWith(t, QStringLiteral("Разходи за неизползвани отпуски и осигуровките върху тях"));
        QVERIFY(leave);
        QCOMPARE(texts(*leave).mid(1, 3),
                 QStringList({QStringLiteral("ЗКПО, чл. 41, ал. 1"), QStringLiteral("неизползвани отпуски"), money(284666)}));
        QCOMPARE(rowWith(t, QStringLiteral("Отсрочен данъчен актив за годината, 10 %"))->cells.at(5).text, money(28467));

        // The leave taken and paid from the provision in 2027 is deducted
        // (ал. 2), and the deferred tax asset of 2026 comes back: 284,67,
        // no deferred tax liability.
        PeriodService(*db, chief).ensureYear(2027);
        loadLedger(*db, QStringLiteral("2027-03-31 МО 424/421 2400,00\n+ 424/461 446,66\n"));
        const Table paid = profitTaxView(contextFor(*db, chief, QDate(2027, 3, 1)));
        const Row *deducted = rowWith(paid, QStringLiteral("Изплатени неизползвани отпуски и осигуровки върху тях от минали години"));
        QVERIFY(deducted);
        QCOMPARE(texts(*deducted).mid(2, 3), QStringList({QStringLiteral("неизползвани отпуски"), QString(), money(284666)}));
        const Row *back = rowWith(
            paid, QStringLiteral("Обратно проявление на отсрочен данъчен актив или отсрочен данъчен пасив за годината, 10 %"));
        QVERIFY(back);
        QCOMPARE(back->cells.at(5).text, money(28467));
    }

    // A sole trader's profit is its owner's income under ЗДДФЛ: the screen
    // shows the taxable income, and nothing offers a corporate tax, its
    // accrual, its advances or the annual return under ЗКПО.
    void soleTraderIsTaxedAsItsOwner()
    {
        db->exec(QStringLiteral("UPDATE company SET legal_form = 'ЕТ'"));
        loadLedger(*db, QStringLiteral("2026-02-01 МО 411/702 10000,00"));
        Table t = profitTaxView(year2026());
        QCOMPARE(t.title, QStringLiteral("Облагаем доход на едноличния търговец за 2026 г."));
        // 30.04.2027 is Good Friday, then 1 May on a Saturday, Easter on
        // 2 and 3 May and 4 May resting for 1 May: the return is due on 5 May,
        // as in the tax calendar.
        QVERIFY2(t.subtitle.endsWith(QStringLiteral("годишна декларация по чл. 50 ЗДДФЛ до 05.05.2027 г.")),
                 qPrintable(t.subtitle));
        QCOMPARE(t.buttons.size(), 1);
        QCOMPARE(t.buttons.constFirst().key, QStringLiteral("form:taxadj:2026"));
        const Row *income = rowWith(t, QStringLiteral("Облагаем доход от дейността като едноличен търговец"));
        QVERIFY(income);
        QCOMPARE(income->cells.at(5).text, money(1000000));
        QCOMPARE(income->cells.at(1).text, QStringLiteral("ЗДДФЛ, чл. 26, ал. 7"));
        for (const QString &gone : {QStringLiteral("Корпоративен данък, 10 %"), QStringLiteral("Остава за начисляване"),
                                    QStringLiteral("Отсрочен данъчен актив за годината, 10 %")})
            QVERIFY2(!rowWith(t, gone), qPrintable(gone));

        t = taxAdvancesView(year2026());
        QCOMPARE(t.title, QStringLiteral("Авансов данък на едноличния търговец за 2026 г."));
        QCOMPARE(t.buttons.size(), 1);
        QCOMPARE(t.buttons.constFirst().key, QStringLiteral("go:fs.tx"));

        const ProfitTaxService taxes(*db, chief);
        for (const IdResult &refused : {taxes.accrue(2026, QStringLiteral("123"), QStringLiteral("4541"), true),
                                        taxes.setForecast(2026, Money{100000}, std::nullopt, QStringLiteral("quarterly"))})
            QCOMPARE(refused.error, ProfitTaxService::soleTraderRefusal);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE basis LIKE 'Корпоративен данък%'")).toInt(), 0);
        const forms::FormContext formContext{*db, chief, QStringLiteral("Тест ЕТ"), QDate(2026, 12, 1), QDate(2026, 12, 31)};
        for (const QString &key : {QStringLiteral("taxaccrue:2026"), QStringLiteral("taxforecast:2026")}) {
            const QVariantMap form = forms::formFor(formContext, key);
            QVERIFY2(form.value(QStringLiteral("fields")).toList().isEmpty(), qPrintable(key));
            QCOMPARE(form.value(QStringLiteral("subtitle")).toString(), ProfitTaxService::soleTraderRefusal);
        }

        // The owner's annual return is due by 30 April, moved to the next
        // working day; there is no return under ЗКПО.
        QStringList returns;
        for (const TaxDeadline &d : VatService(*db).calendar(QDate(2026, 4, 1), 14)) {
            if (d.title.startsWith(QStringLiteral("Годишна данъчна декларация")))
                returns << d.date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + d.title;
        }
        // 30.04.2027 is Good Friday, and 1 May falls on a Saturday after
        // which Easter Monday is the day off already.
        const QString title =
            QStringLiteral("Годишна данъчна декларация по чл. 50 ЗДДФЛ за дохода от дейността като едноличен търговец");
        QCOMPARE(returns, QStringList({QStringLiteral("30.04.2026 ") + title, QStringLiteral("05.05.2027 ") + title}));
    }

    void advancesScreen()
    {
        const ProfitTaxService taxes(*db, chief);
        Table t = taxAdvancesView(year2026());
        QVERIFY(t.subtitle.startsWith(QStringLiteral("не се правят · ")));
        QCOMPARE(rowWith(t, QStringLiteral("Нетни приходи от продажби за 2024 г. (няма данни: въведете ги с „Прогнозна "
                                           "печалба“)"))
                     ->cells.at(2)
                     .text,
                 QStringLiteral("—"));
        QVERIFY(!t.buttons.constFirst().primary);
        QVERIFY(taxes.setForecast(2026, Money{}, std::nullopt, QStringLiteral("quarterly")).ok());
        t = taxAdvancesView(year2026());
        QVERIFY(t.subtitle.startsWith(QStringLiteral("тримесечни (по избор на фирмата)")));
        QVERIFY(rowWith(t, QStringLiteral("Въведете прогнозната данъчна печалба, за да се изчислят вноските.")));
        QVERIFY(t.buttons.constFirst().primary);
        QVERIFY(taxes.setForecast(2026, Money{10000000}, std::nullopt, QStringLiteral("monthly")).ok());
        t = taxAdvancesView(year2026());
        QCOMPARE(rowWith(t, QStringLiteral("03.2026"))->cells.at(1).text, QStringLiteral("15.04.2026"));
        QCOMPARE(rowWith(t, QStringLiteral("Общо за годината"))->cells.at(2).text, money(999996));
    }

    void expenseTaxScreen()
    {
        Table t = expenseTaxView(year2026());
        QVERIFY(t.rows.isEmpty());
        QCOMPARE(t.buttons.size(), 2);
        const ProfitTaxService taxes(*db, chief);
        ensureAccount(*db, QStringLiteral("6091"));
        QVERIFY(taxes.setExpenseAccount(QStringLiteral("6091"), QStringLiteral("representative")).ok());
        t = expenseTaxView(year2026());
        QCOMPARE(texts(t.rows.constFirst()).constLast(), money(0));
        loadLedger(*db, QStringLiteral("2026-03-01 МО 6091/401 1000,00"));
        t = expenseTaxView(year2026());
        QCOMPARE(texts(t.rows.constFirst()),
                 QStringList({"Представителни разходи", "", money(100000), "10", money(10000)}));
        const Row *marked = rowWith(t, QStringLiteral("6091"));
        QCOMPARE(marked->key, QStringLiteral("taxexp:remove:6091"));
        QVERIFY(marked->confirmTitle.isEmpty());
    }

    void withholdingScreen()
    {
        Table t = withholdingView(year2026());
        QCOMPARE(t.emptyText, QStringLiteral("През 2026 г. няма начислени доходи с данък при източника."));
        const ProfitTaxService taxes(*db, chief);
        ensureAccount(*db, QStringLiteral("4543"));
        Withholding w;
        w.payDate = QDate(2026, 11, 3);
        w.kind = QStringLiteral("other");
        w.gross = Money{100000};
        QVERIFY(taxes.withhold(w, QStringLiteral("4543"), QStringLiteral("401"), QStringLiteral("4541"), true).ok());
        t = withholdingView(year2026());
        QCOMPARE(t.rows.size(), 3);
        QCOMPARE(t.rows.at(0).cells.at(1).text, QStringLiteral("4 трим. · физически лица (декларация по чл. 55 ЗДДФЛ) · срок 31.01.2027"));
        QCOMPARE(texts(t.rows.at(1)).mid(1),
                 QStringList({"—", "Друг доход", money(100000), "10", money(10000), money(90000)}));
        QVERIFY(t.rows.at(1).docId > 0);
    }

    void partialCreditScreen()
    {
        Table t = partialCreditView(year2026());
        QCOMPARE(t.subtitle, QStringLiteral("2026 г. · няма въведен коефициент"));
        QVERIFY(t.buttons.constFirst().primary);
        QCOMPARE(texts(*rowWith(t, QStringLiteral("За годината"))).mid(1),
                 QStringList({money(0), money(0), money(0), money(0)}));
        vatPartner(*db, QStringLiteral("Доставчик АД"), QStringLiteral("BG"), QStringLiteral("BG111111110"));
        VatDoc d{"2026-03-10", "ФП", "5", "Доставчик АД", "Услуги", "ЧДК", 100000, 20000, pct20};
        d.status = QStringLiteral("draft");
        const qint64 id = addVatDocument(*db, d);
        db->exec(QStringLiteral("UPDATE vat_entries SET deductible_cents = 15000 WHERE document_id = ?"), {id});
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {id});
        QVERIFY(PartialCreditService(*db, chief).setCoefficient(2026, Decimal{750000}, QString()).ok());
        t = partialCreditView(year2026());
        const Row *march = rowWith(t, QStringLiteral("03.2026"));
        QVERIFY(march);
        QCOMPARE(texts(*march).mid(1), QStringList({money(100000), money(20000), money(15000), money(5000)}));
        QCOMPARE(march->link, QStringLiteral("vat.p"));
        QVERIFY(rowWith(t, QStringLiteral("Годишна корекция при този коефициент (кл. 43 за декември)")));
    }

    void cashVatScreen()
    {
        const Table t = cashVatView(year2026());
        QCOMPARE(t.subtitle, QStringLiteral("фирмата не прилага режима; тук са получените фактури с „касова отчетност“"));
        QVERIFY(t.rows.isEmpty());
        QCOMPARE(t.buttons.at(1).label, QStringLiteral("Издай протоколите"));
        QVERIFY(!t.buttons.at(1).primary);
    }

    void ossScreen()
    {
        Context may = contextFor(*db, chief, QDate(2026, 5, 1));
        Table t = ossView(may);
        QCOMPARE(t.subtitle, QStringLiteral("2 тримесечие на 2026 г. · по държави членки по потребление и ставки"));
        QVERIFY(rowWith(t, QStringLiteral("Няма продажби по режима за тримесечието")));
        QCOMPARE(chipsOf(t), QStringLiteral("Дистанционни продажби на стоки и услуги по чл. 21, ал. 6 за 2026 г.: %1 от %2 EUR")
                                 .arg(Money{}.toString(), Money{1000000}.toString()));
        QVERIFY(OssService(*db, chief).saveRate(QStringLiteral("FR"), Decimal{5500000}, QString()).ok());
        t = ossView(may);
        const Row *rate = rowWith(t, QStringLiteral("FR"));
        QVERIFY(rate);
        QCOMPARE(rate->key, QStringLiteral("ossrate:delete:FR:5500000"));
        QCOMPARE(rate->cells.at(2).text, QStringLiteral("5,5"));
        QCOMPARE(rate->cells.size(), t.columns.size() - 1);
    }

    void intrastatScreen()
    {
        Context march = year2026();
        Table t = intrastatView(march);
        QCOMPARE(t.subtitle, QStringLiteral("03.2026 · от началото на годината %1 EUR").arg(money(0)));
        QCOMPARE(t.emptyText, QStringLiteral("През месеца няма изпратени стоки от каталога към други държави членки."));
        QCOMPARE(t.buttons.at(1).key, QStringLiteral("form:legal:intrastat.dispatches_threshold"));
        march.arg = QStringLiteral("in");
        t = intrastatView(march);
        QCOMPARE(t.title, QStringLiteral("Интрастат · пристигания"));
        QCOMPARE(t.buttons.at(0).key, QStringLiteral("go:vat.is"));
        QCOMPARE(t.buttons.at(1).key, QStringLiteral("form:legal:intrastat.arrivals_threshold"));
    }
};

} // namespace

BRINMARK_GUI_TEST(TstTaxViews)
#include "tst_tax_views.moc"
