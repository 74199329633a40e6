// Every view of the navigation catalogue and every backstage page opens on
// the demo company with its own table, never the card of a view still to
// come; its partners are of the kinds the forms know.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentForm.h"

#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "views/Routing.h"
#include "views/Table.h"
#include "views/forms/FormOptions.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace tolmo;

// Screens the window draws itself, not from a table: the journal of the
// operations tab and the backstage's new-document page and exit entry.
const QSet<QString> ownPages = {QStringLiteral("ops.j"), QStringLiteral("file.new"), QStringLiteral("file.exit")};

// Values read from a QML object may arrive as a QJSValue inside the QVariant. Those are converted
// with toVariant(), so the callers can walk them as ordinary Qt maps and lists; a value of another
// type is returned as it came.
QVariant plainValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

class TestDemoViews : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Opened once in initTestCase() and shared by both tests. It is declared after dir and
    // therefore destroyed before it, so the database object is gone when the temporary directory
    // is removed.
    std::unique_ptr<Database> db;
    // Names in the form "tab.sub" or "file.page", collected by initTestCase() without the entries
    // of ownPages.
    QStringList keys;

private Q_SLOTS:
    void initTestCase()
    {
        // The engine and the holder live until the end of this function, and nav belongs to them,
        // so the names are copied out as strings and nothing keeps the pointer.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent reader(&engine);
        reader.setData("import QtQml\nimport Tolmo\nQtObject { readonly property QtObject nav: Navigation }", QUrl());
        std::unique_ptr<QObject> holder(reader.create());
        QVERIFY2(holder, qPrintable(reader.errorString()));
        QObject *nav = holder->property("nav").value<QObject *>();
        QVERIFY(nav);
        const QVariantMap views = plainValue(nav->property("views")).toMap();
        // The views are a map of maps: the outer key is the tab, the inner one the view. Tab "ops"
        // with view "j" makes "ops.j", which ownPages leaves out.
        for (auto tab = views.cbegin(); tab != views.cend(); ++tab) {
            const QVariantMap subs = tab.value().toMap();
            for (auto sub = subs.cbegin(); sub != subs.cend(); ++sub) {
                const QString key = tab.key() + QLatin1Char('.') + sub.key();
                if (!ownPages.contains(key))
                    keys.append(key);
            }
        }
        // The backstage is a list whose entries carry their key as a field. The prefix gives them
        // the same form of name as the views, so "new" becomes "file.new".
        for (const QVariant &page : plainValue(nav->property("backstage")).toList()) {
            const QString key = QStringLiteral("file.") + page.toMap().value(QStringLiteral("key")).toString();
            if (!ownPages.contains(key))
                keys.append(key);
        }
        // Guards the next test: had the catalogue come back empty, its loop would have nothing to
        // look at and would pass.
        QVERIFY(keys.size() > 100);

        db = Database::open(dir.filePath(QStringLiteral("demo.bmk")));
        QCOMPARE(CompanyService(*db).createDemo().error, QString());
    }

    void everyViewShowsItsOwnScreen()
    {
        // The period is fixed, 1 to 30 November 2026, so the builders get the same dates whatever
        // the day of the run.
        const views::Context ctx{*db, QStringLiteral("Мария Петрова Иванова"), QString(), QDate(2026, 11, 1),
                                 QDate(2026, 11, 30), QString(), QDate(), QDate(), false, dir.path()};
        QStringList cards;
        for (const QString &key : std::as_const(keys)) {
            const views::Builder builder = views::builderFor(key);
            // A name without a builder counts as a card, just like a table that calls itself a
            // placeholder. The names are gathered so that one run reports them together.
            bool card = !builder;
            if (builder) {
                // An error from the database is caught here to put the name of the view in the
                // message; unlike a card, it ends the test at once.
                try {
                    card = builder(ctx).placeholder;
                } catch (const DbError &e) {
                    QFAIL(qPrintable(key + QStringLiteral(": ") + e.message));
                }
            }
            if (card)
                cards.append(key);
        }
        QVERIFY2(cards.isEmpty(), qPrintable(QStringLiteral("the stage card shows for ") + cards.join(u", ")));
    }

    // Every partner carries a kind the partner form offers, so that its form
    // opens on its own kind; a new document proposes a partner of its side.
    void partnersHaveTheFormsKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("sale") << "sell" << "Офис Плюс ООД";
        QTest::newRow("purchase") << "buy" << "Електроснабдяване Витоша АД";
        QTest::newRow("acquisition from the EU") << "vop" << "Büromöbel Schmidt GmbH";
    }

    void partnersHaveTheFormsKinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, proposed);
        QStringList offered;
        // The stored role is compared with the option's value, not with its shown text.
        for (const QVariant &option : forms::partnerRoleOptions())
            offered << option.toMap().value(QStringLiteral("value")).toString();
        QSqlQuery partners = db->exec(QStringLiteral("SELECT name, role FROM partners ORDER BY id"));
        while (partners.next())
            QVERIFY2(offered.contains(partners.value(1).toString()),
                     qPrintable(partners.value(0).toString() + QStringLiteral(": ") + partners.value(1).toString()));

        test::prepareAppTests();
        // The controller opens the same company by its path while db stays open. The company must
        // be open before the form is reset, since the reset picks the proposed partner.
        AppController app(nullptr);
        QVERIFY(app.openCompany(db->path, false));
        DocumentForm form;
        form.reset(kind);
        // The form holds an id, so the name is looked up to compare it with the table of cases.
        const QVariant name =
            app.database()->scalar(QStringLiteral("SELECT name FROM partners WHERE id = ?"), {form.partnerId()});
        QCOMPARE(name.toString(), proposed);
    }
};

} // namespace

BRINMARK_WINDOW_TEST(TestDemoViews)

#include "tst_demo_views.moc"
