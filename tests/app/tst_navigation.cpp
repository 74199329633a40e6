// The navigation catalogue of the window: its size, that every command
// leads somewhere the window knows, and that every icon it names (and every
// icon the window's documents name) is a glyph of the icon font.
#include "BrinmarkTest.h"
#include "Startup.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>
#include <QtTest>

namespace {

namespace {

// A QML property declared as var can arrive in C++ as a QJSValue wrapped in the QVariant.
// Unwrapping it with toVariant() turns script objects into maps and arrays into lists, down
// through the nesting, so the tests can walk the catalogue with toMap() and toList(). Other values
// pass through unchanged.
QVariant plain(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

// The UI actions the window carries out: plain names, and prefixes that
// take an argument after the colon.
const QStringList actionVocabulary = {
    "analytic", "assetLabels", "attach:", "attachToEntry", "attachToSelection", "attachVersion:", "backup",
    "bgn", "camt", "carryForward", "checkUpdate", "clone", "columns", "confirmations", "creditNote",
    "declFile:", "delete", "deleteSelected", "editDraft", "editSelected", "expandAll", "export:", "exportUbl",
    "fetchRates", "fetchRates90", "filesOfSelection", "form:", "help", "importChart", "importEntries", "importFile:",
    "importLegal", "importOpening", "importUbl", "ledgerSelected", "logo", "manual", "napFiles", "new:",
    "newWindow", "nomNew", "noteCredit", "noteDebit", "openAttachment:", "payslips", "post", "preview", "print",
    "period:", "range:", "reconcile", "reminders", "run:", "runTask:", "salaryFile", "saveTemplate", "send", "sepa",
    "storno", "trade:edit:", "trade:new:", "trade:pdf:", "vatCheck", "vies", "yearClose"};

// A word that ends in a colon is a prefix and needs at least one character after it; other words
// must match whole. So "new:x" is known through "new:", while a bare "new:" is not, and "backup:x"
// fails because "backup" takes no argument.
bool knownAction(const QString &action)
{
    for (const QString &word : actionVocabulary) {
        if (word.endsWith(QLatin1Char(':')) ? action.startsWith(word) && action.size() > word.size()
                                            : action == word)
            return true;
    }
    return false;
}

// The conditions the window computes for the ribbon and the menus.
const QSet<QString> conditionNames = {
    "open", "selection", "draft", "storno", "clone", "templatable", "postedSale", "postedPurchase", "rowKey", "nomNew",
    "deletable", "partnerSelected", "openingView", "accountSelected", "line", "analytic", "rangeMonth",
    "rangeYtd", "rangeCustom", "bgn"};

} // namespace

// The tests read one catalogue object, fetched once in initTestCase() before the others run, and
// none of them changes it. Most walk the flat list from commands(); the rest read single members
// of the catalogue.
class TestNavigation : public QObject {
    Q_OBJECT

    QQmlEngine *engine = nullptr;
    // Set from the holder object in initTestCase(); member() and everything built on it need it
    // first.
    QObject *nav = nullptr;

    // A name the object does not have gives an invalid QVariant, which reads as an empty map or
    // list. A renamed member therefore shows up as a wrong count in sizes(), not as an error here.
    QVariant member(const char *name) const { return plain(nav->property(name)); }

    // Every command of the ribbons, the menus and the common entries, each
    // with where it stands ("ribbon rep: Главна книга").
    QList<QPair<QString, QVariantMap>> commands() const
    {
        QList<QPair<QString, QVariantMap>> all;
        const QVariantMap ribbons = member("ribbons").toMap();
        // Ribbons nest three deep: tab key, list of groups, then the "buttons" of each group. The
        // text before the command is also data: everyTargetHasAViewRecord() takes the tab from
        // what follows the first space, so "ribbon " and "menu " must stay one word and one space.
        for (auto tab = ribbons.cbegin(); tab != ribbons.cend(); ++tab) {
            for (const QVariant &group : tab.value().toList()) {
                for (const QVariant &button : group.toMap().value("buttons").toList())
                    all.append({"ribbon " + tab.key(), button.toMap()});
            }
        }
        // Menus have no groups: each tab key holds its entries directly.
        const QVariantMap more = member("more").toMap();
        for (auto tab = more.cbegin(); tab != more.cend(); ++tab) {
            for (const QVariant &entry : tab.value().toList())
                all.append({"menu " + tab.key(), entry.toMap()});
        }
        // These belong to no tab, so the place has no second word and a relative view could not be
        // resolved for them.
        for (const QVariant &entry : member("common").toList())
            all.append({"common", entry.toMap()});
        return all;
    }

private Q_SLOTS:
    void initTestCase()
    {
        engine = new QQmlEngine(this);
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent reader(engine);
        // This one-object document evaluates Navigation and hands it out through a property, so
        // C++ reads the same object that QML code importing the module gets.
        reader.setData("import QtQml\nimport Tolmo\nQtObject { readonly property QtObject nav: Navigation }", QUrl());
        QObject *holder = reader.create();
        // create() returns null when the document does not compile, for example when the import is
        // not found; the message then carries the QML error.
        QVERIFY2(holder, qPrintable(reader.errorString()));
        // The caller owns what create() returns; the parent takes over deleting it.
        holder->setParent(this);
        nav = holder->property("nav").value<QObject *>();
        QVERIFY(nav);
    }

    void sizes()
    {
        // The counts fit together: 13 tabs are "file" plus 12 others, and default views, views and
        // ribbons have 12 entries each. Adding or removing a view, group or button on purpose
        // means changing the number here too.
        QCOMPARE(member("tabs").toList().size(), 13);
        QCOMPARE(member("tabs").toList().first().toMap().value("key").toString(), QStringLiteral("file"));
        QCOMPARE(member("defaultViews").toMap().size(), 12);

        const QVariantMap views = member("views").toMap();
        QCOMPARE(views.size(), 12);
        int viewCount = 0;
        for (const QVariant &tab : views)
            viewCount += tab.toMap().size();
        // The sum of the views under each tab, not the number of tabs.
        QCOMPARE(viewCount, 123);

        const QVariantMap ribbons = member("ribbons").toMap();
        QCOMPARE(ribbons.size(), 12);
        int groups = 0;
        int buttons = 0;
        for (const QVariant &tab : ribbons) {
            groups += tab.toList().size();
            for (const QVariant &group : tab.toList())
                buttons += group.toMap().value("buttons").toList().size();
        }
        QCOMPARE(groups, 41);
        QCOMPARE(buttons, 111);

        const QVariantMap more = member("more").toMap();
        // One fewer than the ribbons, since "help" has a ribbon but no menu.
        QCOMPARE(more.size(), 11);
        QVERIFY(!more.contains("help"));
        QVERIFY(!more.contains("file"));
        QCOMPARE(member("common").toList().size(), 3);
        QCOMPARE(member("backstage").toList().size(), 13);
    }

    // One highlighted command on every ribbon that has one, none elsewhere.
    void primaries_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("primaries");
        // Nine tabs here and three below make up the 12 ribbons counted in sizes(). A new ribbon
        // needs a row in one of the two lists to be checked.
        for (const char *tab : {"ops", "sales", "buy", "bank", "vat", "fa", "inv", "hr", "nom"})
            QTest::newRow(tab) << QString::fromLatin1(tab) << 1;
        for (const char *tab : {"rep", "fs", "help"})
            QTest::newRow(tab) << QString::fromLatin1(tab) << 0;
    }
    void primaries()
    {
        QFETCH(QString, tab);
        QFETCH(int, primaries);
        int found = 0;
        for (const QVariant &group : member("ribbons").toMap().value(tab).toList()) {
            for (const QVariant &button : group.toMap().value("buttons").toList())
                found += button.toMap().value("primary").toBool() ? 1 : 0;
        }
        QCOMPARE(found, primaries);
    }

    void everyTabHasItsDefaultView()
    {
        const QVariantMap views = member("views").toMap();
        const QVariantMap defaults = member("defaultViews").toMap();
        for (const QVariant &tab : member("tabs").toList()) {
            const QString key = tab.toMap().value("key").toString();
            // "file" is the thirteenth tab, the one left over when 12 default views face 13 tabs.
            if (key == QLatin1String("file"))
                continue;
            // A tab without a default gives an empty name, which the next check reports as the key
            // followed by a bare dot.
            const QString first = defaults.value(key).toString();
            QVERIFY2(views.value(key).toMap().contains(first), qPrintable(key + "." + first));
        }
    }

    // Every view or jump leads to a catalogued view. The second book of the
    // statements tab is the one sub-view reached from a menu without a
    // record of its own: its table exists, and without one the placeholder
    // shows no heading.
    void everyTargetHasAViewRecord()
    {
        const QVariantMap views = member("views").toMap();
        // Entries here are excused from the check below. The last line of this test makes sure the
        // excuse is still needed.
        const QSet<QString> uncatalogued = {QStringLiteral("fs.bk")};
        QStringList lacking;
        for (const auto &[where, command] : commands()) {
            QString target;
            // A "view" is relative to the tab the command stands on, while "go" names tab and view
            // itself. On "menu fs", the view "bk" becomes "fs.bk"; a go of "fs" and "c" becomes
            // "fs.c" from anywhere.
            if (command.contains("view")) {
                const QString tab = where.section(' ', 1);
                target = tab + "." + command.value("view").toString();
            } else if (command.contains("go")) {
                const QStringList go = command.value("go").toStringList();
                // The two at() calls below need exactly two parts; a failed comparison leaves the
                // test before they run.
                QCOMPARE(go.size(), 2);
                target = go.at(0) + "." + go.at(1);
            } else {
                // Commands that only run an action have no target. Skipping them here also means
                // that a common entry reaching the next check must carry a view or a jump.
                continue;
            }
            QVERIFY2(!where.startsWith("common"), "the common entries run actions only");
            const QString tab = target.section('.', 0, 0);
            // Everything after the first dot, so a view key that itself contains a dot stays
            // whole.
            const QString sub = target.section('.', 1);
            // Misses are collected so that one run names them all.
            if (!views.value(tab).toMap().contains(sub) && !uncatalogued.contains(target))
                lacking.append(where + ": " + command.value("label").toString() + " → " + target);
        }
        QVERIFY2(lacking.isEmpty(), qPrintable("no view record for " + lacking.join("; ")));
        // Fails once "bk" gets a record, so that the exception above is removed with its reason.
        QVERIFY(!views.value("fs").toMap().contains("bk"));
    }

    void everyCommandIsWellFormed()
    {
        QStringList faults;
        for (const auto &[where, command] : commands()) {
            const QString label = command.value("label").toString();
            // Each field present adds one, so a command with both "view" and "action" gives 2 and
            // is reported below. Zero is left to everyCommandRunsSomething().
            const int targets = int(command.contains("view")) + int(command.contains("go"))
                                + int(command.contains("action"));
            if (label.isEmpty())
                faults.append(where + ": an entry without a label");
            if (targets > 1)
                faults.append(where + ": " + label + " runs more than one thing");
            if (command.contains("action") && !knownAction(command.value("action").toString()))
                faults.append(where + ": " + label + " runs the unknown action " + command.value("action").toString());
            // Both fields are optional, but when present each must name a condition from the same
            // set.
            for (const char *field : {"needs", "toggle"}) {
                if (command.contains(field) && !conditionNames.contains(command.value(field).toString()))
                    faults.append(where + ": " + label + " names the unknown condition "
                                  + command.value(field).toString());
            }
            // Only ribbon buttons must have an icon; menu and common entries may go without.
            if (where.startsWith("ribbon") && command.value("icon").toString().isEmpty())
                faults.append(where + ": " + label + " has no icon");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    }

    // Every command runs something; the scan button of purchases attaches
    // the scanned files to the inbox.
    void everyCommandRunsSomething()
    {
        QStringList idle;
        for (const auto &[where, command] : commands()) {
            if (!command.contains("view") && !command.contains("go") && !command.contains("action"))
                idle.append(where + ": " + command.value("label").toString());
        }
        QCOMPARE(idle, QStringList{});
    }

    void backstagePages()
    {
        QStringList keys;
        QStringList gaps;
        for (const QVariant &page : member("backstage").toList()) {
            const QVariantMap record = page.toMap();
            keys.append(record.value("key").toString());
            if (record.value("gap").toBool())
                gaps.append(record.value("key").toString());
            QVERIFY(!record.value("icon").toString().isEmpty());
        }
        // The comparison covers the order of the pages as well as their keys.
        QCOMPARE(keys, QString("new open co per users audit sec nt tk sf exp set exit").split(' '));
        QCOMPARE(gaps, QString("per nt exit").split(' '));
    }

    // Every icon name of the catalogue and of the window's documents shapes
    // into a single glyph of the icon font: a name the font lacks would show
    // as its letters.
    void everyIconIsAGlyph()
    {
        // The font has to be registered before the lookup by family name further down can find it.
        QVERIFY(startup::registerFonts());
        QSet<QString> names;
        for (const auto &[where, command] : commands()) {
            if (command.contains("icon"))
                names.insert(command.value("icon").toString());
        }
        for (const QVariant &page : member("backstage").toList())
            names.insert(page.toMap().value("icon").toString());
        names.insert(QStringLiteral("more_horiz"));

        // Icon names stand as literals after "icon:" and "glyph:", and after
        // "name:" of an Icon element (within the lines that open it).
        const QRegularExpression literal(QStringLiteral("\"([a-z_0-9]+)\""));
        // Finds records written inside a longer line, wherever they stand in it.
        const QRegularExpression iconRecord(QStringLiteral("\\bicon: \"([a-z_0-9]+)\""));
        // Only tells whether the line starts with one of these fields; the literal pattern then
        // takes every quoted lower-case word on it. A line such as icon: open ? "expand_less" :
        // "expand_more" gives both names, but a quoted word that is merely compared on that line
        // would be taken for an icon too.
        const QRegularExpression iconField(QStringLiteral("^\\s*(icon|glyph|name):"));
        // The documents of the window, found in the sources. The tests
        // folder is named by the build: __FILE__ is relative when ccache
        // rewrites paths for a shared cache.
        const QString qmlDir = QStringLiteral(BRINMARK_TESTS_DIR "/../qml");
        QDirIterator it(qmlDir, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        int documents = 0;
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++documents;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            // Far enough back that a "name:" on the first lines of a file is not taken for an
            // icon's: at index 0 the distance is 100, above the limit of 8.
            qsizetype iconOpened = -100;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString &line = lines.at(i);
                if (line.contains(QLatin1String("Icon {")) || line.contains(QLatin1String("Glyph {")))
                    iconOpened = i;
                auto records = iconRecord.globalMatch(line);
                while (records.hasNext())
                    names.insert(records.next().captured(1));
                const auto field = iconField.match(line);
                // Other elements have a "name:" too, so it counts only within 8 lines of the last
                // opened icon. With the element opened at index 20, a name at 28 is taken and one
                // at 29 is not; "icon:" and "glyph:" count anywhere.
                if (!field.hasMatch() || (field.captured(1) == QLatin1String("name") && i - iconOpened > 8))
                    continue;
                auto matches = literal.globalMatch(line);
                while (matches.hasNext())
                    names.insert(matches.next().captured(1));
            }
        }
        // A wrong folder gives an iterator with no files, and the loop would pass without having
        // read anything.
        QVERIFY(documents > 10);
        // An entry may carry an empty icon, which would shape to no glyph and be reported as
        // missing.
        names.remove(QString());

        QFont font(QStringLiteral("Material Symbols Outlined"));
        font.setPixelSize(24);
        // QFontInfo tells the font actually matched, so a silent substitute for an absent family
        // is caught here.
        QVERIFY2(QFontInfo(font).family() == QLatin1String("Material Symbols Outlined"), "the icon font is missing");
        QStringList missing;
        for (const QString &name : std::as_const(names)) {
            // The font draws an icon by replacing the letters of its name with one ligature glyph.
            // A known "delete" shapes to 1 glyph, an unknown six-letter name to several.
            QTextLayout layout(name, font);
            layout.beginLayout();
            // Glyph runs come from laid-out lines, so without a line there would be nothing to
            // count.
            layout.createLine();
            layout.endLayout();
            int glyphs = 0;
            bool iconFont = true;
            for (const QGlyphRun &run : layout.glyphRuns()) {
                glyphs += run.glyphIndexes().size();
                // Qt may take glyphs from a fallback font, so a single glyph is not enough: each
                // run must come from the icon font.
                iconFont = iconFont && run.rawFont().familyName() == QLatin1String("Material Symbols Outlined");
            }
            if (glyphs != 1 || !iconFont)
                missing.append(name);
        }
        // A QSet has no fixed order; sorting keeps the failure message the same from run to run.
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable("no glyph for " + missing.join(", ")));
        // Guards the patterns above: if they stopped matching the way the documents are written,
        // few names would be left and the loop would prove little.
        QVERIFY(names.size() > 80);
    }
};

} // namespace

BRINMARK_WINDOW_TEST(TestNavigation)

#include "tst_navigation.moc"
