// Which area answers each view key, form kind, submission and action: the
// areas register them from their own folders, and the tables below say who
// answered every key of the window's catalogue and every form kind before
// they did.
#include "BrinmarkTest.h"
#include "NavigationCatalogue.h"
#include "ViewsFixture.h"

#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/forms/FormRegistry.h"

#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::views;

struct AreaList {
    const char *area;
    const char *names;
};

// Each area and the names it answers, read into name → area.
QMap<QString, QString> byName(std::initializer_list<AreaList> areas)
{
    QMap<QString, QString> map;
    for (const AreaList &list : areas) {
        for (const QString &name : QString::fromLatin1(list.names).split(QLatin1Char(' ')))
            map.insert(name, QString::fromLatin1(list.area));
    }
    return map;
}

// Who builds each screen of the catalogue. The window draws the journal,
// the new-document page and the exit itself.
const QMap<QString, QString> &screenAreas()
{
    static const QMap<QString, QString> areas = byName({
            {"admin", "file.open file.co file.per file.users file.audit file.sec file.exp file.set"},
            {"assets", "fa.r fa.p fa.card fa.mv fa.fd fa.cnt"},
            {"attachments", "rep.att rep.ret"},
            {"automation", "rep.ad fs.me nom.dr file.nt file.tk"},
            {"bank", "bank.b bank.c bank.r bank.a bank.bp"},
            {"currency", "rep.fx nom.x nom.cur"},
            {"deferrals", "bank.ln fs.df fs.ac"},
            {"exchange", "file.sf"},
            {"help", "help.g help.k help.n help.a help.l"},
            {"masterdata", "nom.ch nom.p nom.v nom.d nom.r nom.o nom.t nom.u nom.ob nom.an nom.map"},
            {"payroll", "hr.p hr.v hr.d hr.f hr.ps hr.ab hr.pe hr.ts hr.lv hr.ip hr.pd hr.d1 hr.is hr.etz hr.at hr.noi"},
            {"reports",
             "rep.tb rep.gl rep.ch rep.cb rep.pc rep.kr rep.an rep.q rep.cmp rep.kpi rep.cff rep.sch rep.seg "
             "nom.prj nom.alc"},
            {"sales",
             "sales.inv sales.rec sales.q sales.o sales.td sales.pl sales.sub sales.age sales.int buy.inv "
             "buy.pay buy.o buy.age hr.ao nom.pt"},
            {"statements", "fs.b fs.cf fs.eq fs.nca fs.rat fs.map fs.nt fs.pl fs.c fs.gfo fs.nsi"},
            {"stock", "inv.s inv.m inv.r inv.i inv.c inv.w inv.k inv.l inv.al inv.t inv.rs inv.rc inv.po"},
            {"taxes", "fs.tx fs.ta fs.te fs.wh"},
            {"vat", "vat.p vat.s vat.d vat.v vat.k vat.r vat.pc vat.ca vat.oss vat.is"},
            {"window", "ops.j file.new file.exit"},
    });
    return areas;
}

// Who builds and takes each kind of the form dialog; the session's kinds
// are the form frame's own.
const QMap<QString, QString> &formAreas()
{
    static const QMap<QString, QString> areas = byName({
            {"admin", "user security totp backup encbackup decbackup gdprreg gdprkeep gdprerase"},
            {"assets",
             "asset assetcommission assetimprove assetrevalue assetsuspend assetdispose assetunits assetplace "
             "assetmove assetcount assetscan assetcountclose assettaxmonths"},
            {"attachments", "att attlink retention watch attdestroy"},
            {"automation", "docrule reminder stmtfolder task"},
            {"bank", "cashacc cashctl possettle budgetpay budgetacc"},
            {"company", "company legal napsubmitter role"},
            {"currency", "currency rate report2 fxaccounts fxrevalue fxpay"},
            {"deferrals", "deferral accrual loan loanrate loandraw loanpay loanplan"},
            {"exchange", "saftset saftacc saftunit saftparty"},
            {"mail", "mailcfg mail payslipmail"},
            {"masterdata",
             "account partner unit object policy opening template correction note range series rule dimension "
             "dimvalue accmap maptransfer"},
            {"payroll",
             "employee empfile agreement termination tzpb absence payentry payelement insprofile leaveprov elsewhere perdiem "
             "empdecl declset etzcode inssplit paypaid taxrelief annualtax sicknote"},
            {"reports", "report reportdel repsched repsend anfeature project budgetline recognise allocrule"},
            {"sales",
             "claim creditctl interest payapproval payterm pricelist pricelistitem tradeinvoice tradeadvance "
             "tradereceive"},
            {"session", "login access columns"},
            {"statements", "fmap fmapreset bookadj priorpl"},
            {"stock",
             "item itemstock warehouse stockissue stockin stockout stockback stockcosts stockmove stockdown "
             "stockcount stockreserve recipe recipeline recipecost prodorder prodissue prodcost proddone"},
            {"taxes",
             "vatdeal vatcash vatcoef vatannual customs oss ossrate taxadj rcvground taxaccrue taxexpaccrue taxdeferred taxforecast "
             "taxexp withhold vatdereg"},
    });
    return areas;
}

class TestScreenRegistry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyScreenOfTheCatalogue()
    {
        const QStringList keys = test::catalogueViewKeys();
        for (const QString &key : keys) {
            QVERIFY2(screenAreas().contains(key), qPrintable(key + QStringLiteral(": not in the table")));
            const QString expected = screenAreas().value(key);
            const ScreenRegistry::Answer answer = ScreenRegistry::instance().answer(key);
            QCOMPARE(bool(answer.builder), expected != QLatin1String("window"));
            if (answer.builder)
                QVERIFY2(answer.area == expected, qPrintable(key + QStringLiteral(": ") + answer.area));
        }
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), screenAreas().size());
    }

    // The screen one area builds for another's tab wins over the tab's own
    // router, whatever follows its name; a router that takes the whole head
    // knows no second dot.
    void keysBeyondTheCatalogue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("area"); // empty: nobody

        QTest::newRow("shared with a second dot") << "hr.ao.x" << "sales";
        QTest::newRow("shared with an argument") << "fs.tx:1" << "taxes";
        QTest::newRow("shared on the nomenclatures tab") << "nom.pt.y" << "sales";
        QTest::newRow("argument with colons") << "fs.map:BS:x" << "statements";
        QTest::newRow("report with an argument") << "rep.gl:503" << "reports";
        QTest::newRow("loans before the bank") << "bank.ln.x" << "deferrals";
        QTest::newRow("deferrals before the statements") << "fs.df.x" << "deferrals";
        QTest::newRow("SAF-T before the backstage") << "file.sf.x" << "exchange";
        QTest::newRow("currency reports") << "rep.fx.x" << "currency";
        QTest::newRow("sales by the whole head") << "sales.inv.x" << "";
        QTest::newRow("declarations by the whole head") << "hr.d1.x" << "";
        QTest::newRow("no sub-key") << "nom" << "";
        QTest::newRow("unknown module") << "admin.users" << "";
        QTest::newRow("empty") << "" << "";
    }
    void keysBeyondTheCatalogue()
    {
        QFETCH(QString, key);
        const ScreenRegistry::Answer answer = ScreenRegistry::instance().answer(key);
        QTEST(answer.area, "area");
        QCOMPARE(bool(answer.builder), !answer.area.isEmpty());
        QCOMPARE(bool(builderFor(key)), bool(answer.builder));
    }

    // The answer never depends on the order the library's files are
    // initialised in: no two areas route one module at the same order, and
    // each screen, form kind, verb and deleted kind has one area.
    void nothingIsRegisteredTwice()
    {
        const ScreenRegistry &screens = ScreenRegistry::instance();
        QSet<QString> seen;
        for (const ScreenRegistry::Router &router : screens.routers()) {
            for (const QString &module : router.modules) {
                const QString place = module + QLatin1Char('@') + QString::number(router.order);
                QVERIFY2(!seen.contains(place), qPrintable(router.area + QStringLiteral(": ") + place));
                seen.insert(place);
            }
        }
        QSet<QString> names;
        for (const ScreenRegistry::Screen &screen : screens.screens()) {
            QVERIFY2(!names.contains(screen.name), qPrintable(screen.name));
            names.insert(screen.name);
        }
        QSet<QString> kinds;
        for (const forms::FormRegistry::Forms &area : forms::FormRegistry::instance().forms()) {
            for (const QString &kind : area.forms->kinds) {
                QVERIFY2(!kinds.contains(kind), qPrintable(kind));
                kinds.insert(kind);
            }
        }
        QSet<QString> verbs;
        for (const ActionRegistry::Verb &verb : ActionRegistry::instance().verbs()) {
            QVERIFY2(!verbs.contains(verb.text), qPrintable(verb.text));
            verbs.insert(verb.text);
        }
        QSet<QString> deleted;
        for (const ActionRegistry::Deletion &deletion : ActionRegistry::instance().deletions()) {
            QVERIFY2(!deleted.contains(deletion.kind), qPrintable(deletion.kind));
            deleted.insert(deletion.kind);
        }
    }

    void everyFormKind()
    {
        const QStringList kinds = forms::formKinds();
        QCOMPARE(QSet<QString>(kinds.cbegin(), kinds.cend()).size(), kinds.size());
        QCOMPARE(kinds.size(), formAreas().size());
        for (const QString &kind : kinds) {
            QVERIFY2(formAreas().contains(kind), qPrintable(kind + QStringLiteral(": not in the table")));
            const forms::FormRegistry::Forms *area = forms::FormRegistry::instance().formsOf(kind);
            QCOMPARE(area ? area->area : QStringLiteral("session"), formAreas().value(kind));
            QVERIFY(forms::formKindBuilt(kind));
        }
    }

    // Each kind is taken by the area that builds its form, and by no other:
    // the order in which the submissions are asked decides nothing.
    void everyKindIsSubmittedToItsArea()
    {
        auto db = test::openCompany();
        QTemporaryDir companies;
        QString password;
        const forms::SubmitContext ctx{*db, test::chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1),
                                       companies.path(), password, {}, {}, {}, {}, {}, {}};
        for (const QString &kind : forms::formKinds()) {
            QStringList takers;
            for (const forms::FormRegistry::Submission &area : forms::FormRegistry::instance().submissions()) {
                // Nothing filled in: each answer is a refusal or a change to
                // this throwaway company; only who answers counts here.
                if (area.submit(ctx, forms::FormKey::split(kind), {}))
                    takers.append(area.area);
            }
            const QString area = formAreas().value(kind);
            // The sign-in and the accessibility are the window's; the column
            // choice is the frame's.
            const QStringList expected = area == QLatin1String("session") ? QStringList() : QStringList{area};
            QVERIFY2(takers == expected, qPrintable(kind + QStringLiteral(": ") + takers.join(QLatin1Char(','))));
        }
    }
};

} // namespace

BRINMARK_TEST(TestScreenRegistry)
#include "tst_screen_registry.moc"
