// The main window itself, offscreen: the tab of the command line, nothing of
// a company before its user signs in, no dialog or question of one company
// left open over another, questions that act on the document asked about,
// view windows that wait while a dialog of the main window is open, the
// search that applies a moment after the last key, the window without a
// company, the backup right read from the company file, the files chosen
// for an import or a legal package, the file dialog each action opens, the
// card shown for a view still to come, the command line's action and the
// five keys in each state, failures drawn as failures, the ribbon's labels
// that follow the state, a report period that stays with its company, and
// every control reachable and every caption and heading whole on small and
// large screens at each zoom, with every table, form, menu and toast of the
// demo company whole on the common laptop screens, Tab in reading order,
// and every control of every screen named for a screen reader.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentActions.h"
#include "JournalModel.h"
#include "LoopbackHttp.h"
#include "RatesClient.h"
#include "LedgerFixture.h"
#include "QuickItems.h"
#include "Startup.h"
#include "WindowAgent.h"
#include "data/Database.h"
#include "services/admin/UserService.h"
#include "services/assets/AssetService.h"
#include "services/attachments/AttachmentService.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingEngine.h"
#include "services/deferrals/DeferralService.h"
#include "services/deferrals/LoanService.h"

#include <QDeadlineTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTcpServer>
#include <QThread>
#include <QTemporaryDir>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>
#include <QAccessible>
#include <QAnimationDriver>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QBasicTimer>
#include <QElapsedTimer>

#include <map>
#include <memory>

namespace {

using namespace tolmo;

// The clock of the window's animations (and of its QML timers, which run on
// it), `factor` times faster than the wall clock. The deep probe opens some
// two hundred forms and waits for each card's entrance to end before it
// looks; at full speed that alone would take most of a minute.
class QuickAnimations : public QAnimationDriver {
public:
    explicit QuickAnimations(int speed)
        : factor(speed)
    {
    }
    qint64 elapsed() const override { return isRunning() ? clock.elapsed() * factor : 0; }

protected:
    void start() override
    {
        clock.start();
        ticks.start(4, this);
        QAnimationDriver::start();
    }
    void stop() override
    {
        ticks.stop();
        QAnimationDriver::stop();
    }
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() == ticks.timerId())
            advance();
    }

private:
    const int factor;
    QElapsedTimer clock;
    QBasicTimer ticks;
};

class TestMainWindow : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    std::unique_ptr<AppController> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QList<QQmlError> warnings;
    // Every toast of the controller since the window opened.
    std::unique_ptr<QSignalSpy> toasts;

    QString companiesDir() const { return fixture.dir.filePath(QStringLiteral("companies")); }

    // The window over the company at `path` (none when empty), opened on
    // `tab` so that the quiet update check stays off.
    void openWindow(const QString &path, const QString &tab = QStringLiteral("ops"), const QString &action = QString())
    {
        closeWindow();
        app = std::make_unique<AppController>(nullptr);
        app->companiesDir = companiesDir();
        if (!path.isEmpty())
            QVERIFY(app->openCompany(path, false));
        loadWindow(tab, action);
    }

    // The window over the controller as it stands.
    void loadWindow(const QString &tab = QStringLiteral("ops"), const QString &action = QString())
    {
        toasts = std::make_unique<QSignalSpy>(app.get(), &AppController::toastRequested);
        engine = std::make_unique<QQmlApplicationEngine>();
        connect(engine.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &list) { warnings += list; });
        window = test::loadMainWindow(*engine, {{QStringLiteral("initialTab"), tab}, {QStringLiteral("initialAction"), action}});
        QVERIFY(window);
    }

    void closeWindow()
    {
        toasts.reset();
        engine.reset();
        app.reset();
        window = nullptr;
    }

    QObject *child(const char *name) const { return window->findChild<QObject *>(QLatin1String(name)); }
    bool opened(const char *name) const { return child(name)->property("opened").toBool(); }
    JournalModel *journal() const { return window->property("journalModel").value<JournalModel *>(); }
    const Database &db() const { return *app->database(); }

    void runAction(const QString &action)
    {
        QMetaObject::invokeMethod(window, "runAction", Q_ARG(QVariant, action));
    }

    static QVariantMap recordOf(QQuickItem *item)
    {
        const QVariant record = item->property("modelData");
        return record.canConvert<QJSValue>() ? record.value<QJSValue>().toVariant().toMap() : record.toMap();
    }

    // The ribbon button shown for the action.
    QQuickItem *ribbonButton(const QString &action) const
    {
        return test::findItem(window->contentItem(), [&](QQuickItem *item) {
            return test::isA(item, "RibbonButton") && test::shown(item)
                   && recordOf(item).value(QStringLiteral("action")).toString() == action;
        });
    }

    void click(QQuickItem *item)
    {
        QTest::mouseClick(window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // Key by key over what the field labelled `label` under `root` holds.
    void typeInto(QQuickItem *root, const QString &label, const QString &text)
    {
        QQuickItem *input = test::inputOf(root, label);
        QVERIFY2(test::clickItem(window, input), qPrintable(label));
        QTRY_VERIFY(input->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Delete);
        test::typeText(window, text);
    }

    // A company whose chief accountant signs in with a password.
    QString lockedCompany()
    {
        const QString path = fixture.copy(companiesDir());
        auto locked = Database::open(path);
        const auto user = UserService(*locked, access::System).find(QStringLiteral("yana.glavna"));
        if (!user)
            return {};
        const bool saved = UserService(*locked, access::System)
                               .save(UserInput{user->id, user->login, user->fullName, user->role, true,
                                               QStringLiteral("parola-1234")})
                               .ok();
        return saved ? path : QString();
    }

    // ---- The whole texts of every view and form (the deep probe) ----

    static QVariant plain(const QVariant &value)
    {
        return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    }

    static QList<QQuickItem *> itemsUnder(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
    {
        QList<QQuickItem *> items;
        test::findItem(root, [&](QQuickItem *item) {
            if (match(item))
                items.append(item);
            return false;
        });
        return items;
    }

    static bool isText(QQuickItem *item) { return item->inherits("QQuickText"); }

    // A text drawn whole along its line: not elided, and no wider than its
    // box unless it wraps.
    static bool fitsAlong(QQuickItem *text)
    {
        const bool wraps = text->property("wrapMode").toInt() != 0; // Text.NoWrap
        return !text->property("truncated").toBool() && (wraps || text->implicitWidth() <= text->width() + 0.5);
    }

    // Inside the window from left to right.
    bool inWindowAcross(QQuickItem *item) const
    {
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return rect.left() >= -0.5 && rect.right() <= window->width() + 0.5;
    }

    // Why the table drawn by `view` cuts a text it has room for: a header
    // or a cell cut while the other columns have more to spare beside their
    // widest text (or the row has unused width) than the text misses, or
    // the row running past the card while a column has width to spare.
    // With `strict` every cut text counts. Every row is looked at, the list
    // scrolled a page at a time.
    QStringList tableCuts(QQuickItem *view, bool strict) const
    {
        const QVariantList widths = plain(view->property("widths")).toList();
        const int n = int(widths.size());
        if (n == 0)
            return {};
        const qreal gap = view->property("gap").toReal();
        const qreal room = view->property("innerWidth").toReal() - 2 * view->property("padding").toReal() - gap * (n - 1);
        qreal used = 0;
        for (const QVariant &w : widths)
            used += w.toReal();
        QList<qreal> need(n, 0);
        struct Cut {
            int column;
            qreal missing;
            QString text;
        };
        QList<Cut> cuts;
        QSet<QString> seen;
        const auto cutAt = [&](int column, QQuickItem *text) {
            const QString what = text->property("text").toString();
            if (!seen.contains(what))
                cuts.append({column, text->implicitWidth() - text->width(), what});
            seen.insert(what);
        };
        // The headers.
        for (QQuickItem *header : itemsUnder(view, [](QQuickItem *item) {
                 return isText(item) && item->property("modelData").isValid() && item->property("index").isValid();
             })) {
            const int column = header->property("index").toInt();
            if (column < 0 || column >= n)
                continue;
            need[column] = qMax(need[column], header->implicitWidth());
            if (!fitsAlong(header))
                cutAt(column, header);
        }
        // The rows in sight, page by page.
        auto *list = qobject_cast<QQuickItem *>(test::findItem(view, [](QQuickItem *item) { return item->inherits("QQuickListView"); }));
        if (!list)
            return {};
        const auto look = [&] {
            auto *rows = list->property("contentItem").value<QQuickItem *>();
            const qreal top = list->property("contentY").toReal();
            for (QQuickItem *row : rows->childItems()) {
                if (!row->isVisible() || !row->property("kind").isValid() || row->y() + row->height() <= top
                    || row->y() >= top + list->height() || row->property("kind").toString() == QLatin1String("section"))
                    continue;
                for (QQuickItem *slot : itemsUnder(row, [](QQuickItem *item) {
                         return item->property("cell").isValid() && item->property("share").isValid();
                     })) {
                    const int column = slot->property("index").toInt();
                    if (column < 0 || column >= n)
                        continue;
                    for (QQuickItem *part : slot->childItems()) {
                        if (!part->isVisible())
                            continue;
                        if (test::isA(part, "ActionButton")) {
                            need[column] = qMax(need[column], part->implicitWidth());
                            continue;
                        }
                        if (!isText(part) || part->property("text").toString().isEmpty())
                            continue;
                        if (part->width() > widths.at(column).toReal() + 0.5 && part->implicitWidth() > widths.at(column).toReal() + 0.5) {
                            // Run on over the empty cells beside it: those are taken.
                            qreal end = widths.at(column).toReal();
                            for (int next = column; next < n && end <= part->width() + 0.5; ++next) {
                                need[next] = widths.at(next).toReal();
                                if (next + 1 < n)
                                    end += gap + widths.at(next + 1).toReal();
                            }
                        } else {
                            need[column] = qMax(need[column], part->implicitWidth());
                        }
                        if (!fitsAlong(part))
                            cutAt(column, part);
                    }
                }
            }
        };
        list->setProperty("contentY", 0);
        for (int page = 0; page < 80; ++page) {
            QCoreApplication::processEvents();
            look();
            const qreal top = list->property("contentY").toReal();
            if (top + list->height() >= list->property("contentHeight").toReal() - 0.5)
                break;
            list->setProperty("contentY", top + list->height());
        }
        list->setProperty("contentY", 0);

        QList<qreal> spare(n, 0);
        qreal allSpare = qMax<qreal>(0, room - used);
        for (int c = 0; c < n; ++c) {
            spare[c] = qMax<qreal>(0, widths.at(c).toReal() - need.at(c));
            allSpare += spare.at(c);
        }
        QStringList problems;
        const QVariantList columns = plain(view->property("columns")).toList();
        const auto titleOf = [&](int c) { return columns.value(c).toMap().value(QStringLiteral("title")).toString(); };
        for (const Cut &cut : std::as_const(cuts)) {
            // A pixel a column is left to rounding.
            const qreal beside = allSpare - spare.at(cut.column);
            if (strict || cut.missing <= beside - n)
                problems << QStringLiteral("„%1“ in column „%2“ misses %3 px beside %4 px to spare")
                                .arg(cut.text, titleOf(cut.column))
                                .arg(qRound(cut.missing))
                                .arg(qRound(beside));
        }
        if (used > room + 2 && allSpare > n)
            problems << QStringLiteral("the row runs %1 px past the card while its columns have %2 px to spare")
                            .arg(qRound(used - room))
                            .arg(qRound(allSpare));
        return problems;
    }

    // Why the form of `key` cuts a text: its title, subtitle, labels, the
    // option each drop-down shows and every option of its list.
    QStringList formCuts(const QString &key)
    {
        QObject *dialog = child("formDialog");
        QMetaObject::invokeMethod(dialog, "start", Q_ARG(QVariant, key));
        if (!QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 3000))
            return {};
        QStringList problems;
        auto *content = dialog->property("contentItem").value<QQuickItem *>();
        const auto checkTexts = [&](QQuickItem *root, const QString &where) {
            for (QQuickItem *text : itemsUnder(root, [](QQuickItem *item) { return isText(item) && test::shown(item); })) {
                const QString shown = text->property("text").toString();
                if (!shown.isEmpty() && (!fitsAlong(text) || !inWindowAcross(text)))
                    problems << where + QStringLiteral(": „") + shown + QStringLiteral("“");
            }
        };
        checkTexts(content, key);
        for (const QString &control : test::namelessControls(window->contentItem()))
            problems << key + QStringLiteral(": no name for a screen reader: ") + control;
        for (QQuickItem *combo : itemsUnder(content, [](QQuickItem *item) { return test::isA(item, "FormCombo") && test::shown(item); })) {
            QObject *popup = nullptr;
            for (QObject *object : combo->children()) {
                if (object->inherits("QQuickPopup"))
                    popup = object;
            }
            // A read-only drop-down (a choice the item's moves hold) never
            // opens its list: the option it shows is checked above.
            if (!popup || combo->property("readOnly").toBool())
                continue;
            QMetaObject::invokeMethod(combo, "open", Q_ARG(QVariant, QString()));
            if (!QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 2000))
                continue;
            auto *options = popup->property("contentItem").value<QQuickItem *>();
            const QString where = key + QStringLiteral(" › ") + combo->property("label").toString();
            checkTexts(options, where);
            for (const QString &control : test::namelessControls(options))
                problems << where + QStringLiteral(": no name for a screen reader: ") + control;
            if (auto *list = test::findItem(options, [](QQuickItem *item) { return item->inherits("QQuickListView"); })) {
                QMetaObject::invokeMethod(list, "positionViewAtEnd");
                QCoreApplication::processEvents();
                checkTexts(options, where);
            }
            QMetaObject::invokeMethod(popup, "close");
            static_cast<void>(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }, 2000));
        }
        problems.removeDuplicates();
        QMetaObject::invokeMethod(dialog, "close");
        static_cast<void>(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 2000));
        return problems;
    }

    // The demo company, its customer and one employee under the longer
    // names firms really have.
    QString demoWithLongNames()
    {
        QDir().mkpath(companiesDir());
        const QString path = QDir(companiesDir()).filePath(QStringLiteral("demo-long-names.bmk"));
        auto db = Database::open(path);
        if (!CompanyService(*db).createDemo().ok())
            return {};
        db->exec(QStringLiteral("UPDATE partners SET name = 'Офис Плюс Консулт и Доставки на Офис Техника ООД' "
                                "WHERE name = 'Офис Плюс ООД'"));
        db->exec(QStringLiteral("UPDATE persons SET name = 'Георги Стоянов Николов-Хаджиконстантинов' "
                                "WHERE name = 'Георги Стоянов Николов'"));
        return path;
    }

    // Every view of the navigation and of the backstage with the table it
    // draws and the forms it offers (its buttons, its rows, its ribbon and
    // menu), each tab's "Още" menu, the toast after a declaration is
    // written and the file name in the save dialog: the texts that do not
    // show whole. `shots` keeps a picture of each view and form.
    QStringList cutsEverywhere(const QString &shots)
    {
        QStringList problems;
        // The navigation as the window reads it.
        const auto navigation = [this](const char *part) {
            QQmlExpression read(qmlContext(window), window, QStringLiteral("Navigation.") + QLatin1String(part));
            return plain(read.evaluate());
        };
        const QVariantMap views = navigation("views").toMap();
        const QVariantMap ribbons = navigation("ribbons").toMap();
        const QVariantMap menus = navigation("more").toMap();
        if (views.isEmpty())
            return {QStringLiteral("no navigation")};
        const auto keep = [&](const QString &name) {
            if (!shots.isEmpty())
                window->grabWindow().save(QDir(shots).filePath(QString(name).replace(QLatin1Char(':'), QLatin1Char('_')) + QStringLiteral(".png")));
        };

        QStringList forms;
        const auto offer = [&forms](const QString &action) {
            if (action.startsWith(QLatin1String("form:")) && !forms.contains(action.mid(5)))
                forms << action.mid(5);
        };
        for (auto tab = ribbons.cbegin(); tab != ribbons.cend(); ++tab) {
            for (const QVariant &group : tab.value().toList()) {
                for (const QVariant &button : group.toMap().value(QStringLiteral("buttons")).toList())
                    offer(button.toMap().value(QStringLiteral("action")).toString());
            }
            for (const QVariant &entry : menus.value(tab.key()).toList())
                offer(entry.toMap().value(QStringLiteral("action")).toString());
        }

        QStringList keys;
        for (auto tab = views.cbegin(); tab != views.cend(); ++tab) {
            const QVariantMap subs = tab.value().toMap();
            for (auto sub = subs.cbegin(); sub != subs.cend(); ++sub) {
                if (tab.key() != QLatin1String("ops"))
                    keys << tab.key() + QLatin1Char('.') + sub.key();
            }
        }
        for (const QVariant &page : navigation("backstage").toList()) {
            const QString key = page.toMap().value(QStringLiteral("key")).toString();
            if (key != QLatin1String("new") && key != QLatin1String("exit"))
                keys << QStringLiteral("file.") + key;
        }
        for (const QString &key : std::as_const(keys)) {
            const QString tab = key.section(QLatin1Char('.'), 0, 0);
            QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, tab), Q_ARG(QVariant, key.section(QLatin1Char('.'), 1)));
            static_cast<void>(test::drawnOnceReady(window, [&] { return window->property("contentKey").toString() == key; }));
            auto *view = qobject_cast<QQuickItem *>(child(tab == QLatin1String("file") ? "backstageTable" : "contentTable"));
            if (!view || !test::shown(view))
                continue;
            keep(QStringLiteral("view-") + key);
            for (const QString &control : test::namelessControls(window->contentItem()))
                problems << key + QStringLiteral(": no name for a screen reader: ") + control;
            for (const char *name : {"tableTitle", "tableSubtitle"}) {
                for (QQuickItem *text : view->findChildren<QQuickItem *>(QLatin1String(name))) {
                    if (test::shown(text) && !text->property("text").toString().isEmpty() && (!fitsAlong(text) || !inWindowAcross(text)))
                        problems << key + QStringLiteral(": „") + text->property("text").toString() + QStringLiteral("“");
                }
            }
            // Help and the SAF-T checks are read as sentences: every text of
            // theirs shows whole, room or not.
            const bool sentences = tab == QLatin1String("help") || key == QLatin1String("file.sf");
            for (const QString &cut : tableCuts(view, sentences))
                problems << key + QStringLiteral(": ") + cut;
            // The forms the view offers: its buttons, and what its first
            // rows open.
            QObject *table = view->property("table").value<QObject *>();
            for (const QVariant &button : plain(table->property("buttons")).toList())
                offer(button.toMap().value(QStringLiteral("key")).toString());
            for (QQuickItem *row : itemsUnder(view, [](QQuickItem *item) { return item->property("rowKey").isValid() && item->property("kind").isValid(); })) {
                const QString rowKey = row->property("rowKey").toString();
                if (!rowKey.isEmpty())
                    offer(QStringLiteral("form:") + rowKey);
                QString action;
                QMetaObject::invokeMethod(table, "rowKey", Q_RETURN_ARG(QString, action), Q_ARG(int, row->property("index").toInt()));
                offer(action);
            }
        }

        // The screens that are no table, each read as a screen reader reads
        // it: the journal with a document open and its T-accounts, the
        // "Нов" page, the editor of every kind of document, a document's
        // preview and the range of a report.
        const auto audit = [&](const QString &where) {
            static_cast<void>(test::windowSettled(window));
            keep(QStringLiteral("screen-") + where);
            for (const QString &control : test::namelessControls(window->contentItem()))
                problems << where + QStringLiteral(": no name for a screen reader: ") + control;
        };
        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("ops")), Q_ARG(QVariant, QString()));
        static_cast<void>(QTest::qWaitFor([&] { return journal()->documentCount() > 0; }, 5000));
        const qint64 firstDocument = journal()->firstDocumentId();
        journal()->select(firstDocument, -1);
        journal()->toggle(firstDocument);
        window->setProperty("tAccountOn", true);
        audit(QStringLiteral("ops"));
        window->setProperty("tAccountOn", false);
        window->setProperty("backstagePage", QStringLiteral("new"));
        audit(QStringLiteral("file.new"));
        window->setProperty("backstagePage", QString());
        {
            QuickAnimations fast(20);
            fast.install();
            QObject *editor = child("newDocumentDialog");
            for (const char *kind : {"sell", "buy", "vop", "bank", "cash", "order", "trade:quote", "trade:sales_order"}) {
                const QString what = QString::fromLatin1(kind);
                if (what.startsWith(QLatin1String("trade:")))
                    QMetaObject::invokeMethod(editor, "startTrade", Q_ARG(QVariant, what.mid(6)));
                else
                    QMetaObject::invokeMethod(editor, "start", Q_ARG(QVariant, what), Q_ARG(QVariant, QVariant()));
                if (!QTest::qWaitFor([&] { return editor->property("opened").toBool(); }, 3000))
                    problems << what + QStringLiteral(": the editor did not open");
                audit(QStringLiteral("new-") + QString(what).replace(QLatin1Char(':'), QLatin1Char('-')));
                QMetaObject::invokeMethod(editor, "close");
                static_cast<void>(QTest::qWaitFor([&] { return !editor->property("visible").toBool(); }, 2000));
            }
            QObject *preview = child("documentPreview");
            QMetaObject::invokeMethod(preview, "show", Q_ARG(QVariant, double(firstDocument)));
            if (QTest::qWaitFor([&] { return preview->property("opened").toBool(); }, 3000))
                audit(QStringLiteral("preview"));
            QMetaObject::invokeMethod(preview, "close");
            QObject *range = child("rangeDialog");
            QMetaObject::invokeMethod(range, "start");
            if (QTest::qWaitFor([&] { return range->property("opened").toBool(); }, 3000))
                audit(QStringLiteral("range"));
            QMetaObject::invokeMethod(range, "close");
        }

        {
            // Each form is looked at once its card has come in whole; the
            // quick clock makes that a frame or two. It runs the window's
            // timers as fast, so it is used for the forms alone.
            QuickAnimations fast(20);
            fast.install();
            for (const QString &form : std::as_const(forms)) {
                const QStringList cut = formCuts(form);
                problems << cut;
                if (!shots.isEmpty()) {
                    QMetaObject::invokeMethod(child("formDialog"), "start", Q_ARG(QVariant, form));
                    static_cast<void>(test::windowSettled(window));
                    keep(QStringLiteral("form-") + form);
                    QMetaObject::invokeMethod(child("formDialog"), "close");
                }
            }
        }

        // Each tab's "Още" menu, from its first entry to its last.
        for (auto tab = menus.cbegin(); tab != menus.cend(); ++tab) {
            QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, tab.key()), Q_ARG(QVariant, QString()));
            QQuickItem *more = nullptr;
            static_cast<void>(QTest::qWaitFor([&] {
                more = test::findItem(window->contentItem(), [](QQuickItem *item) {
                    return test::isA(item, "RibbonButton") && test::shown(item) && item->property("label").toString() == QStringLiteral("Още");
                });
                return more != nullptr;
            }, 3000));
            if (!more)
                continue;
            click(more);
            auto *list = qobject_cast<QQuickItem *>(child("moreList"));
            // The menu's rows are made again for the tab just chosen: on a
            // busy machine a row of the last tab's menu may still be on its
            // way out, with no entry, when the list is first drawn.
            if (!list || !test::drawnWhenMade(window, [&] { return test::shown(list); }, 5000))
                continue;
            keep(QStringLiteral("more-") + tab.key());
            for (const QString &control : test::namelessControls(window->contentItem()))
                problems << tab.key() + QStringLiteral(" › Още: no name for a screen reader: ") + control;
            for (int step = 0; step < 2; ++step) {
                for (QQuickItem *text : itemsUnder(list, [](QQuickItem *item) { return isText(item) && test::shown(item); })) {
                    if (!fitsAlong(text) || !inWindowAcross(text))
                        problems << tab.key() + QStringLiteral(" › Още: „") + text->property("text").toString() + QStringLiteral("“");
                }
                QMetaObject::invokeMethod(list, "positionViewAtEnd");
                QCoreApplication::processEvents();
            }
            QTest::keyClick(window, Qt::Key_Escape);
            static_cast<void>(QTest::qWaitFor([&] { return !test::shown(list); }, 2000));
        }
        problems.removeDuplicates();

        // The toast after a declaration is written into a folder deep in
        // the user's documents: its path shows whole.
        QTemporaryDir scratch;
        const QString folder = scratch.filePath(QStringLiteral("Документи/Счетоводство/Зизедар Трейд ЕООД/Декларации към НАП/2026"));
        QDir().mkpath(folder);
        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("hr")), Q_ARG(QVariant, QStringLiteral("d")));
        auto *actions = window->property("documentActions").value<QObject *>();
        bool written = false;
        QMetaObject::invokeMethod(actions, "exportDeclaration", Q_RETURN_ARG(bool, written),
                                  Q_ARG(QString, QStringLiteral("d6:2026-10")), Q_ARG(QUrl, QUrl::fromLocalFile(folder)));
        auto *toast = qobject_cast<QQuickItem *>(child("toastLabel"));
        if (!written || !toast || !QTest::qWaitFor([&] { return test::shown(toast); }, 3000)) {
            problems << QStringLiteral("no toast after the declaration was written: ") + test::lastToast(*toasts).first;
        } else {
            // Looked at once it has faded in whole.
            static_cast<void>(QTest::qWaitFor([&] {
                for (QQuickItem *item = toast; item; item = item->parentItem()) {
                    if (item->opacity() < 1)
                        return false;
                }
                return true;
            }, 3000));
            keep(QStringLiteral("toast-declaration"));
            const QRectF rect = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
            if (!fitsAlong(toast) || !inWindowAcross(toast) || rect.bottom() > window->height())
                problems << QStringLiteral("toast: „") + toast->property("text").toString() + QStringLiteral("“");
        }

        // The name the save dialog proposes shows from its first letter to
        // its last.
        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("fa")), Q_ARG(QVariant, QStringLiteral("r")));
        static_cast<void>(QTest::qWaitFor([&] { return window->property("contentKey").toString() == QStringLiteral("fa.r"); }, 3000));
        runAction(QStringLiteral("export:pdf"));
        QQuickItem *name = nullptr;
        static_cast<void>(QTest::qWaitFor([&] {
            name = test::findItem(window->contentItem(), [](QQuickItem *item) {
                return item->objectName() == QStringLiteral("fileNameTextField") && test::shown(item);
            });
            return name != nullptr;
        }, 3000));
        if (!name) {
            problems << QStringLiteral("no file name in the save dialog");
        } else {
            static_cast<void>(test::windowSettled(window));
            keep(QStringLiteral("save-dialog"));
            const qreal room = name->width() - name->property("leftPadding").toReal() - name->property("rightPadding").toReal();
            if (name->property("contentWidth").toReal() > room + 0.5 || !inWindowAcross(name))
                problems << QStringLiteral("save dialog: „%1“ in %2 px").arg(name->property("text").toString()).arg(qRound(room));
        }
        QMetaObject::invokeMethod(child("exportDialog"), "close");
        return problems;
    }

    // ---- The screens the window is probed on, each in a process of its own ----

    struct ScreenRow {
        QString tag;
        QString screens; // "x,y,width,height" of each screen, ';' between
        QString zoom;
        bool deep; // every view and form of the demo company walked too
    };

    static QList<ScreenRow> screenRows()
    {
        QList<ScreenRow> rows;
        const QList<QSize> sizes{{1024, 640}, {1280, 720}, {1280, 800}, {1366, 768}, {1920, 1080}, {3840, 2160}};
        for (const QSize &size : sizes) {
            for (const char *zoom : {"1", "1.5"}) {
                const bool deep = qstrcmp(zoom, "1") == 0 && (size == QSize(1024, 640) || size == QSize(1280, 800));
                rows.append({QStringLiteral("%1x%2 @%3").arg(size.width()).arg(size.height()).arg(QLatin1String(zoom)),
                             QStringLiteral("0,0,%1,%2").arg(size.width()).arg(size.height()), QString::fromLatin1(zoom),
                             deep});
            }
        }
        // A small screen beside a large one: the window fits the small one.
        rows.append({QStringLiteral("1366x768 beside 3840x2160 @1.5"), QStringLiteral("0,0,1366,768;1366,0,3840,2160"),
                     QStringLiteral("1.5"), false});
        return rows;
    }

    struct ScreenProbe {
        std::unique_ptr<QTemporaryDir> scratch;
        std::unique_ptr<QProcess> process;
    };
    // The probes started and not yet read, by the tag of their row.
    std::map<QString, ScreenProbe> probes;

    // This program again, running screenProbe on the screens of `row`, with
    // a home of its own so that probes side by side share no settings.
    void startProbe(const ScreenRow &row)
    {
        ScreenProbe probe;
        probe.scratch = std::make_unique<QTemporaryDir>();
        QJsonArray list;
        for (const QString &screen : row.screens.split(QLatin1Char(';'))) {
            const QStringList g = screen.split(QLatin1Char(','));
            list.append(QJsonObject{{"name", QStringLiteral("screen%1").arg(list.size())},
                                    {"x", g.at(0).toInt()}, {"y", g.at(1).toInt()},
                                    {"width", g.at(2).toInt()}, {"height", g.at(3).toInt()},
                                    {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}});
        }
        const QString config = probe.scratch->filePath(QStringLiteral("screens.json"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(config));
        file.write(QJsonDocument(QJsonObject{{"screens", list}, {"windowFrameMargins", false}}).toJson());
        file.close();
        const QString home = probe.scratch->filePath(QStringLiteral("home"));
        QDir().mkpath(home);

        probe.process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), row.zoom);
        env.insert(QStringLiteral("BRINMARK_SCREEN_PROBE"), QStringLiteral("1"));
        env.insert(QStringLiteral("BRINMARK_SCREEN_PROBE_TEMPLATE"), fixture.file);
        if (row.deep)
            env.insert(QStringLiteral("BRINMARK_SCREEN_PROBE_DEEP"), QStringLiteral("1"));
        const QString shots = qEnvironmentVariable("BRINMARK_SCREENSHOTS");
        if (!shots.isEmpty()) {
            const QString tag = QString(row.tag).replace(QLatin1Char(' '), QLatin1Char('_'));
            env.insert(QStringLiteral("BRINMARK_SCREEN_PROBE_SHOT"), QDir(shots).filePath(tag + QStringLiteral(".png")));
            if (row.deep && QDir(shots).mkpath(tag))
                env.insert(QStringLiteral("BRINMARK_SCREEN_PROBE_SHOTS"), QDir(shots).filePath(tag));
        }
        probe.process->setProcessEnvironment(env);
        probe.process->setProcessChannelMode(QProcess::MergedChannels);
        probe.process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("screenProbe")});
        probes.emplace(row.tag, std::move(probe));
    }

    // ---- The help and the manual, read against the window ----

    QVariant navigationPart(const QString &part) const
    {
        QQmlExpression read(qmlContext(window), window, QStringLiteral("Navigation.") + part);
        return plain(read.evaluate());
    }

    // The labels a table of the window offers: its buttons and the buttons
    // of its rows.
    static QStringList offeredBy(QAbstractItemModel *table)
    {
        QStringList labels;
        if (!table)
            return labels;
        for (const QVariant &button : plain(table->property("buttons")).toList())
            labels << button.toMap().value(QStringLiteral("label")).toString();
        const int actionRole = table->roleNames().key("action", -1);
        for (int row = 0; row < table->rowCount(); ++row)
            labels << table->data(table->index(row, 0), actionRole).toString();
        return labels;
    }

    // Where a path of the help („ДДС › Проверка“) leads in the window, step by
    // step: a tab or Файл, then the ribbon's buttons, "Още" and its entries,
    // the tab's views and what the view shown offers. A path that does not
    // name its tab starts in `tab`. Empty when every step is there, else the
    // step that is not.
    QString followPath(QStringList steps, QString tab)
    {
        const auto same = [](const QVariant &record, const QString &label) {
            return record.toMap().value(QStringLiteral("label")).toString() == label;
        };
        const auto show = [this](const QString &key, const QString &view) {
            QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, key), Q_ARG(QVariant, view));
            static_cast<void>(test::drawnOnceReady(window, [&] {
                return key == QLatin1String("file") || window->property("currentTab").toString() == key;
            }));
            static_cast<void>(QTest::qWaitFor([&] {
                return window->property("contentModel").value<TableModel *>()->available() || key == QLatin1String("ops")
                       || key == QLatin1String("file");
            }, 2000));
        };
        const QString whole = steps.join(QStringLiteral(" › "));
        if (steps.value(0) == QStringLiteral("Файл")) {
            steps.removeFirst();
            const QVariantList pages = navigationPart(QStringLiteral("backstage")).toList();
            const auto page = std::find_if(pages.cbegin(), pages.cend(), [&](const QVariant &p) { return same(p, steps.value(0)); });
            if (page == pages.cend())
                return QStringLiteral("„%1“: no page „%2“ in Файл").arg(whole, steps.value(0));
            show(QStringLiteral("file"), page->toMap().value(QStringLiteral("key")).toString());
            auto *backstage = qobject_cast<QQuickItem *>(child("backstage"));
            for (const QString &step : steps.mid(1)) {
                const bool onPage = test::findItem(backstage, [&](QQuickItem *item) {
                    return test::shown(item) && test::spokenAs(item).endsWith(QLatin1Char(' ') + step);
                });
                auto *pageTable = child("backstageTable")->property("table").value<QAbstractItemModel *>();
                if (!onPage && !offeredBy(pageTable).contains(step))
                    return QStringLiteral("„%1“: no „%2“ on Файл › %3").arg(whole, step, steps.value(0));
            }
            window->setProperty("backstagePage", QString());
            return {};
        }
        const QVariantList tabs = navigationPart(QStringLiteral("tabs")).toList();
        const auto named = std::find_if(tabs.cbegin(), tabs.cend(), [&](const QVariant &t) { return same(t, steps.value(0)); });
        if (named != tabs.cend()) {
            tab = named->toMap().value(QStringLiteral("key")).toString();
            steps.removeFirst();
        }
        if (tab.isEmpty())
            return QStringLiteral("„%1“: no tab „%2“").arg(whole, steps.value(0));
        show(tab, QString());
        bool inMore = false;
        // A path may end in the menu itself ("the notes are in „Още“").
        if (steps.value(steps.size() - 1) == QStringLiteral("Още") && navigationPart(QStringLiteral("more.") + tab).toList().isEmpty())
            return QStringLiteral("„%1“: the tab %2 has no menu Още").arg(whole, tab);
        for (const QString &step : std::as_const(steps)) {
            if (step == QStringLiteral("Още")) {
                inMore = true;
                continue;
            }
            QVariantList candidates;
            if (inMore) {
                candidates = navigationPart(QStringLiteral("more.") + tab).toList();
                if (tab != QLatin1String("ops"))
                    candidates += navigationPart(QStringLiteral("common")).toList();
            } else {
                for (const QVariant &group : navigationPart(QStringLiteral("ribbons.") + tab).toList())
                    candidates += group.toMap().value(QStringLiteral("buttons")).toList();
            }
            const auto entry = std::find_if(candidates.cbegin(), candidates.cend(), [&](const QVariant &c) { return same(c, step); });
            if (entry != candidates.cend()) {
                const QVariantMap record = entry->toMap();
                if (record.contains(QStringLiteral("view"))) {
                    show(tab, record.value(QStringLiteral("view")).toString());
                } else if (record.contains(QStringLiteral("go"))) {
                    const QVariantList go = record.value(QStringLiteral("go")).toList();
                    tab = go.value(0).toString();
                    show(tab, go.value(1).toString());
                }
                inMore = false;
                continue;
            }
            if (inMore)
                return QStringLiteral("„%1“: no „%2“ in the menu Още of %3").arg(whole, step, tab);
            const QVariantMap views = navigationPart(QStringLiteral("views.") + tab).toMap();
            const auto view = std::find_if(views.cbegin(), views.cend(), [&](const QVariant &v) {
                return v.toMap().value(QStringLiteral("title")).toString() == step;
            });
            if (view != views.cend()) {
                show(tab, view.key());
                continue;
            }
            if (offeredBy(window->property("contentModel").value<TableModel *>()).contains(step))
                continue;
            return QStringLiteral("„%1“: no „%2“ on the tab %3").arg(whole, step, tab);
        }
        return {};
    }

    // Inside the window and inside every clipping item above it (a row
    // scrolled into view), but for a pixel at each edge.
    bool insideClips(QQuickItem *item) const
    {
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).adjusted(1, 1, -1, -1);
        if (!QRectF(0, 0, window->width(), window->height()).contains(rect))
            return false;
        for (QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
            if (above->clip() && !above->mapRectToScene(above->boundingRect()).contains(rect))
                return false;
        }
        return true;
    }
    // Shown, enabled and inside every clip.
    bool inReach(QQuickItem *item) const
    {
        return test::shown(item) && item->isEnabled() && item->width() > 2 && item->height() > 2 && insideClips(item);
    }

    // The stops of Tab (or Shift+Tab) from the item with the focus round to
    // it again, each as spoken(), at most `limit`.
    QStringList tabWalk(bool back, int limit = 200)
    {
        QStringList stops;
        QQuickItem *start = window->activeFocusItem();
        for (int i = 0; i < limit; ++i) {
            QTest::keyClick(window, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            QQuickItem *focus = window->activeFocusItem();
            if (!focus || focus == start)
                break;
            const QString said = test::spokenAs(focus);
            stops << (said.isEmpty() ? QStringLiteral("(nameless %1)").arg(QString::fromLatin1(focus->metaObject()->className()))
                                     : said);
        }
        return stops;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A probe copies the company its parent made instead of making one.
        const QString parentTemplate = qEnvironmentVariable("BRINMARK_SCREEN_PROBE_TEMPLATE");
        if (parentTemplate.isEmpty())
            fixture.create(true);
        else
            fixture.adopt(parentTemplate);
        QVERIFY(startup::registerFonts());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerWindowAgent();
    }

    // Each function starts from an empty companies folder: the window lists
    // every company there as it opens one, and ninety left behind by the
    // functions before would make each open slower than the last.
    void cleanup()
    {
        closeWindow();
        QDir(companiesDir()).removeRecursively();
    }

    void cleanupTestCase()
    {
        // Probes of rows that were not run (one row chosen by name).
        for (auto &[tag, probe] : probes) {
            probe.process->kill();
            probe.process->waitForFinished();
        }
        probes.clear();
        for (const QQmlError &warning : std::as_const(warnings))
            qWarning("%s", qPrintable(warning.toString()));
        QVERIFY(warnings.isEmpty());
    }

    // The key before the first dot; all the rest is the sub-view with its
    // argument, dots and all. An unknown key says so and stays on the
    // journal.
    void initialTab_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("subView");
        QTest::addColumn<QString>("backstage");
        QTest::addColumn<QString>("toast");
        QTest::newRow("tab alone") << "vat" << "vat" << "p" << "" << "";
        QTest::newRow("sub-view") << "sales.rec" << "sales" << "rec" << "" << "";
        QTest::newRow("argument with a dot") << "rep.gl:411.1" << "rep" << "gl:411.1" << "" << "";
        QTest::newRow("backstage page") << "file.users" << "ops" << "j" << "users" << "";
        QTest::newRow("unknown key") << "nosuch.x" << "ops" << "j" << ""
                                     << "Няма раздел „nosuch“. Отворени са Операции.";
    }

    void initialTab()
    {
        QFETCH(QString, tab);
        QFETCH(QString, toast);
        openWindow(fixture.copy(companiesDir()), tab);
        QTEST(window->property("currentTab").toString(), "current");
        QTEST(window->property("subViews").toMap().value(window->property("currentTab").toString()).toString(),
              "subView");
        QTEST(window->property("backstagePage").toString(), "backstage");
        QTRY_COMPARE(test::lastToast(*toasts).first, toast);
    }

    // Before the sign-in nothing of the company is shown or runs; after it
    // the window is whole; a sign-out drops every dialog but the sign-in.
    void nothingBeforeSignIn()
    {
        const QString path = lockedCompany();
        QVERIFY(!path.isEmpty());
        openWindow(path);
        QVERIFY(app->needsSignIn());
        QVERIFY(window->property("locked").toBool());
        QTRY_VERIFY(opened("formDialog"));
        QCOMPARE(child("formDialog")->property("formKey").toString(), QStringLiteral("login"));
        QVERIFY(!child("content")->property("visible").toBool());
        QVERIFY(!child("statusBar")->property("showFigures").toBool());
        QCOMPARE(window->property("contentKey").toString(), QString());

        runAction(QStringLiteral("new:order"));
        QVERIFY(!opened("newDocumentDialog"));
        QMetaObject::invokeMethod(window, "openViewWindow", Q_ARG(QVariant, QStringLiteral("nom.p")));
        QCOMPARE(window->property("viewWindows").toList().size(), 0);
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(!opened("newDocumentDialog"));

        QVERIFY(app->signIn(QStringLiteral("yana.glavna"), QStringLiteral("parola-1234")).isEmpty());
        QTRY_VERIFY(!window->property("locked").toBool());
        QTRY_VERIFY(child("content")->property("visible").toBool());
        QVERIFY(child("statusBar")->property("showFigures").toBool());

        runAction(QStringLiteral("new:order"));
        QTRY_VERIFY(opened("newDocumentDialog"));
        QMetaObject::invokeMethod(window, "openViewWindow", Q_ARG(QVariant, QStringLiteral("nom.p")));
        QCOMPARE(window->property("viewWindows").toList().size(), 1);

        app->rememberUndo(QStringLiteral("draft"), 1, QStringLiteral("МО 1"));
        QVERIFY(!app->undoLabel().isEmpty());
        test::seedChart(db());
        test::insertDraft(db(), QDate::currentDate());
        journal()->reload();
        QVERIFY(journal()->documentCount() > 0);
        // Hidden behind the backstage, the journal still lets go of its rows.
        window->setProperty("backstagePage", QStringLiteral("co"));
        QTRY_VERIFY(!journal()->active());
        app->signOut();
        QVERIFY(app->undoLabel().isEmpty());
        QCOMPARE(journal()->documentCount(), 0);
        QCOMPARE(journal()->rowCount(), 0);
        QVERIFY(!journal()->hasSelection());
        QTRY_VERIFY(!opened("newDocumentDialog"));
        QTRY_COMPARE(window->property("viewWindows").toList().size(), 0);
        QTRY_VERIFY(opened("formDialog"));
        QCOMPARE(child("formDialog")->property("formKey").toString(), QStringLiteral("login"));
        QVERIFY(!child("content")->property("visible").toBool());
    }

    // "Прикачи файл към избраната статия" asks for files for the entry line
    // selected in the journal, not for its document.
    void attachToTheSelectedEntry()
    {
        openWindow(fixture.copy(companiesDir()));
        test::seedChart(db());
        const qint64 draft = test::insertDraft(db(), QDate::currentDate());
        const qint64 entry =
            db().scalar(QStringLiteral("SELECT id FROM entries WHERE document_id = ? AND line_no = 1"), {draft}).toLongLong();
        QVERIFY(entry > 0);
        journal()->reload();
        journal()->select(draft, 0);
        QCOMPARE(journal()->selectedLine(), 0);
        runAction(QStringLiteral("attachToEntry"));
        QCOMPARE(child("attachDialog")->property("target").toString(), QStringLiteral("entry:%1").arg(entry));
        QCOMPARE(child("attachDialog")->property("company").toString(), app->property("companyFile").toString());
        QMetaObject::invokeMethod(child("attachDialog"), "close");
        // Without a line selected there is nothing to attach to.
        child("attachDialog")->setProperty("target", QStringLiteral("inbox"));
        journal()->select(draft, -1);
        runAction(QStringLiteral("attachToEntry"));
        QCOMPARE(child("attachDialog")->property("target").toString(), QStringLiteral("inbox"));
        QVERIFY(warnings.isEmpty());
    }

    // A question asked in one company never runs in another, and the
    // document dialog of the first closes.
    void companyChangeClosesDialogs()
    {
        const QString first = fixture.copy(companiesDir());
        openWindow(first);
        test::seedChart(db());
        const qint64 draft = test::insertDraft(db(), QDate::currentDate());
        journal()->reload();
        journal()->select(draft, -1);
        QVERIFY(journal()->selectionIsDraft());
        runAction(QStringLiteral("delete"));
        QTRY_VERIFY(opened("confirm"));
        QVERIFY(child("confirm")->property("title").toString().startsWith(QStringLiteral("Изтриване на ")));

        QVERIFY(app->switchCompany(fixture.copy(companiesDir())));
        // The first company's documents leave the journal with it.
        QVERIFY(!journal()->hasSelection());
        QCOMPARE(journal()->rowCount(), 0);
        QTRY_VERIFY(!opened("confirm"));
        QMetaObject::invokeMethod(child("confirm"), "confirm");
        QVERIFY(app->switchCompany(first));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE id = ?"), {draft}).toInt(), 1);

        runAction(QStringLiteral("new:order"));
        QTRY_VERIFY(opened("newDocumentDialog"));
        QVERIFY(app->switchCompany(fixture.copy(companiesDir())));
        QTRY_VERIFY(!opened("newDocumentDialog"));
    }

    // The answer acts on the document selected when the question was asked.
    void questionKeepsItsDocument()
    {
        openWindow(fixture.copy(companiesDir()));
        test::seedChart(db());
        const qint64 asked = test::insertDraft(db(), QDate::currentDate());
        const qint64 other = test::insertDraft(db(), QDate::currentDate());
        journal()->reload();
        journal()->select(asked, -1);
        runAction(QStringLiteral("delete"));
        QTRY_VERIFY(opened("confirm"));
        journal()->select(other, -1);
        QCOMPARE(journal()->selectedId(), other);
        QMetaObject::invokeMethod(child("confirm"), "confirm");
        const auto exists = [this](qint64 id) {
            return db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE id = ?"), {id}).toInt() == 1;
        };
        QTRY_VERIFY(!exists(asked));
        QVERIFY(exists(other));
    }

    // A question whose answer reverses a posted document opens on "Отказ",
    // so that Enter pressed on the way leaves the document standing, and
    // names the day of the storno: in the document's month while it is
    // open. The storno from Операции and the undo of a posting alike.
    void reversalsOpenOnCancelAndNameTheirDay()
    {
        openWindow(fixture.copy(companiesDir()));
        test::seedChart(db());
        const QDate today = QDate::currentDate();
        // The previous month, within the company's year.
        const QDate dated = today.month() > 1 ? QDate(today.year(), today.month(), 1).addDays(-1) : QDate(today.year(), 1, 1);
        const QDate expected = dated.month() == today.month() ? today : dated;
        const QString day = expected.toString(QStringLiteral("dd.MM.yyyy"));
        const QList<qint64> ids = test::loadLedger(db(), QStringLiteral("%1 МО 602/401 50,00\n%1 МО 602/401 70,00\n").arg(isoDate(dated)));
        const auto stornoOf = [this](qint64 id) {
            return fromIsoDate(db().scalar(QStringLiteral("SELECT doc_date FROM documents WHERE storno_of = ?"), {id}).toString());
        };
        const auto question = [this] {
            return child("confirm")->property("text").toString();
        };
        const auto focused = [this] {
            return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString();
        };
        journal()->reload();
        journal()->select(ids.at(0), -1);
        for (int answer = 0; answer < 2; ++answer) {
            runAction(QStringLiteral("storno"));
            QTRY_VERIFY(opened("confirm"));
            QVERIFY2(question().contains(QStringLiteral(" с дата ") + day), qPrintable(question()));
            QTRY_COMPARE(focused(), QStringLiteral("confirmCancel"));
            if (answer == 1)
                QTest::keyClick(window, Qt::Key_Tab);
            QTest::keyClick(window, Qt::Key_Return);
            QTRY_VERIFY(!opened("confirm"));
            QCOMPARE(stornoOf(ids.at(0)), answer == 0 ? QDate() : expected);
        }

        // The undo of a posting: Ctrl+Z asks, Enter keeps the document.
        app->rememberUndo(QStringLiteral("posted"), ids.at(1), QStringLiteral("МО 2"));
        window->contentItem()->forceActiveFocus();
        for (int answer = 0; answer < 2; ++answer) {
            QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
            QTRY_VERIFY(opened("confirm"));
            QCOMPARE(question(), QStringLiteral("МО 2 е осчетоводен и не се изтрива. Ще бъде сторниран с червено сторно с дата %1.").arg(day));
            QTRY_COMPARE(focused(), QStringLiteral("confirmCancel"));
            if (answer == 1)
                QTest::keyClick(window, Qt::Key_Tab);
            QTest::keyClick(window, Qt::Key_Return);
            QTRY_VERIFY(!opened("confirm"));
            QCOMPARE(stornoOf(ids.at(1)), answer == 0 ? QDate() : expected);
        }
    }

    // The question before a table row's button that deletes or reverses
    // what the row shows opens on "Отказ" too, on a screen's table and in
    // Файл alike, as do the deletion of a draft in Операции and the form
    // of a table's button that deletes: Space on the row (or the button),
    // then Enter, leaves the record; Space, Tab and Enter take it.
    void deletionsFromTablesOpenOnCancel_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("count");
        QTest::newRow("an absence in ТРЗ") << "hr" << "ab" << "Изтрий" << "SELECT COUNT(*) FROM absences";
        QTest::newRow("a reminder in Файл › Известия") << "file" << "nt" << "Изтрий" << "SELECT COUNT(*) FROM reminders";
        QTest::newRow("a closed month in Файл › Периоди")
            << "file" << "per" << "Отключи" << "SELECT COUNT(*) FROM periods WHERE status = 'closed'";
        QTest::newRow("a draft in Операции") << "ops" << "" << "" << "SELECT COUNT(*) FROM documents WHERE status = 'draft'";
        QTest::newRow("a role of the company's own") << "file" << "role:" << "Изтрий ролята"
                                                     << "SELECT COUNT(*) FROM roles WHERE builtin = 0";
    }

    void deletionsFromTablesOpenOnCancel()
    {
        QFETCH(QString, tab);
        QFETCH(QString, view);
        QFETCH(QString, button);
        QFETCH(QString, count);
        openWindow(fixture.copy(companiesDir()));
        const QDate today = QDate::currentDate();
        app->database()->exec(QStringLiteral("INSERT INTO employees (id, name, egn, hired_on, salary_cents) VALUES "
                                             "(1, 'Иван Петров Иванов', '8001010008', ?, 150000)"),
                              {isoDate(QDate(today.year(), 1, 2))});
        app->database()->exec(QStringLiteral("INSERT INTO absences (employee_id, kind, from_date, to_date) VALUES (1, 'sick', ?, ?)"),
                              {isoDate(today), isoDate(today.addDays(2))});
        app->database()->exec(QStringLiteral("INSERT INTO reminders (due_on, text) VALUES (?, 'Договор за наем')"),
                              {isoDate(today.addDays(40))});
        test::seedChart(db());
        const qint64 draft = test::insertDraft(db(), today);
        app->database()->exec(QStringLiteral("UPDATE periods SET status = 'closed' WHERE year = ? AND month = 1"), {today.year()});
        QString role;
        QVERIFY(RoleService(db(), test::chief).create(QStringLiteral("Касиер"), QString(), QStringLiteral("auditor"), &role).ok());
        if (view == QLatin1String("role:"))
            view += role;
        app->documentsModified();
        const auto left = [&] { return db().scalar(count).toInt(); };
        QCOMPARE(left(), 1);
        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, tab), Q_ARG(QVariant, view));
        QVERIFY(test::windowSettled(window));
        const auto focused = [this] {
            return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString();
        };
        const bool tableButton = button == QStringLiteral("Изтрий ролята");
        const char *question = tableButton ? "formDialog" : "confirm";
        const auto ask = [&] {
            if (tab == QLatin1String("ops")) {
                runAction(QStringLiteral("delete"));
                return;
            }
            auto *rows = child(tab == QLatin1String("file") ? "backstageTable" : "contentTable");
            if (tableButton) {
                window->contentItem()->forceActiveFocus();
                for (int i = 0; i < 60 && test::spokenAs(window->activeFocusItem()) != QStringLiteral("Button ") + button; ++i)
                    QTest::keyClick(window, Qt::Key_Tab);
                QCOMPARE(test::spokenAs(window->activeFocusItem()), QStringLiteral("Button ") + button);
                QTest::keyClick(window, Qt::Key_Space);
                return;
            }
            auto *model = rows->property("table").value<TableModel *>();
            int at = -1;
            for (int r = 0; r < model->rowCount() && at < 0; ++r)
                at = model->data(model->index(r), model->roleNames().key("action")).toString() == button ? r : -1;
            QVERIFY(at >= 0);
            QMetaObject::invokeMethod(rows, "focusRows");
            QTest::keyClick(window, Qt::Key_Home);
            for (int i = 0; i < at; ++i)
                QTest::keyClick(window, Qt::Key_Down);
            QTest::keyClick(window, Qt::Key_Space);
        };
        journal()->reload();
        journal()->select(draft, -1);
        for (int answer = 0; answer < 2; ++answer) {
            ask();
            QTRY_VERIFY(opened(question));
            QTRY_COMPARE(focused(), QString::fromLatin1(tableButton ? "formCancel" : "confirmCancel"));
            if (answer == 1)
                QTest::keyClick(window, Qt::Key_Tab);
            QTest::keyClick(window, Qt::Key_Return);
            QTRY_VERIFY(!opened(question));
            QTRY_COMPARE(left(), 1 - answer);
        }
    }

    // While the document editor is open, a view window's request for a form
    // is refused with a message, and the editor keeps its place.
    void viewWindowWaitsForDialogs()
    {
        openWindow(fixture.copy(companiesDir()));
        QMetaObject::invokeMethod(window, "openViewWindow", Q_ARG(QVariant, QStringLiteral("nom.p")));
        const QVariantList wins = window->property("viewWindows").toList();
        QCOMPARE(wins.size(), 1);
        QObject *viewWindow = wins.constFirst().value<QObject *>();
        runAction(QStringLiteral("new:order"));
        QTRY_VERIFY(opened("newDocumentDialog"));
        QMetaObject::invokeMethod(viewWindow, "formRequested", Q_ARG(QString, QStringLiteral("partner:new")));
        QVERIFY(!opened("formDialog"));
        QVERIFY(opened("newDocumentDialog"));
        QCOMPARE(test::lastToast(*toasts),
                 qMakePair(QStringLiteral("Първо затворете отворения прозорец в основния прозорец."), true));

        QMetaObject::invokeMethod(child("newDocumentDialog"), "close");
        QTRY_VERIFY(!opened("newDocumentDialog"));
        QMetaObject::invokeMethod(viewWindow, "formRequested", Q_ARG(QString, QStringLiteral("partner:new")));
        QTRY_VERIFY(opened("formDialog"));
    }

    // The search reaches the journal a moment after the last key; the
    // undo key in the search field is the field's own.
    void searchWaitsForTheLastKey()
    {
        openWindow(fixture.copy(companiesDir()));
        QObject *titleBar = child("titleBar");
        QSignalSpy filters(journal(), &JournalModel::filterChanged);
        titleBar->setProperty("searchText", QStringLiteral("4"));
        titleBar->setProperty("searchText", QStringLiteral("41"));
        QCOMPARE(journal()->filter(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(journal()->filter(), QStringLiteral("41"), 15000);
        // However slow the machine, the first key never reached the journal.
        QCOMPARE(filters.count(), 1);
        QCOMPARE(window->property("currentTab").toString(), QStringLiteral("ops"));

        // Typed on a tab without search, it moves to the journal.
        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("bank")), Q_ARG(QVariant, QString()));
        titleBar->setProperty("searchText", QStringLiteral("411"));
        QTRY_COMPARE(window->property("currentTab").toString(), QStringLiteral("ops"));
        QCOMPARE(journal()->filter(), QStringLiteral("411"));
        titleBar->setProperty("searchText", QString());
        QCOMPARE(journal()->filter(), QString());
    }

    // "Чернови: 2" in the status bar opens the journal on the company's
    // drafts, one of them from before the current period, and on nothing
    // else, from the journal as from another tab; the search field shows the
    // word that does it, and emptied it gives the period's documents back.
    void draftsOfTheStatusBar_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::newRow("from the journal") << "ops";
        QTest::newRow("from the bank") << "bank";
    }
    void draftsOfTheStatusBar()
    {
        QFETCH(QString, tab);
        openWindow(fixture.copy(companiesDir()), tab);
        test::seedChart(db());
        const QDate start = app->periodStart;
        const QDate earlier = start.addMonths(-3);
        const QList<qint64> posted =
            test::loadLedger(db(), QStringLiteral("%1 МО 411/702 10,00 Клиент ООД\n%2 МО 501/702 20,00\n")
                                       .arg(isoDate(earlier), isoDate(start)));
        const qint64 oldDraft = test::insertDraft(db(), earlier.addDays(4));
        const qint64 newDraft = test::insertDraft(db(), start);
        app->documentsModified();
        const auto listed = [this] {
            QList<qint64> ids;
            for (int row = 0; row < journal()->rowCount(); ++row) {
                if (journal()->lineAt(row) < 0)
                    ids << journal()->docIdAt(row);
            }
            return ids;
        };

        QQuickItem *drafts = test::findItem(qobject_cast<QQuickItem *>(child("statusBar")), [](QQuickItem *item) {
            return item->property("text").toString() == QStringLiteral("Чернови: 2") && test::shown(item);
        });
        QVERIFY(test::clickItem(window, drafts));
        QTRY_COMPARE(listed(), (QList<qint64>{oldDraft, newDraft}));
        QCOMPARE(window->property("currentTab").toString(), QStringLiteral("ops"));
        QCOMPARE(child("titleBar")->property("searchText").toString(), QStringLiteral("чернови"));
        QVERIFY(test::shown(qobject_cast<QQuickItem *>(child("journalView"))));
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, QStringLiteral("drafts-%1.png").arg(tab)));

        child("titleBar")->setProperty("searchText", QString());
        QTRY_COMPARE(listed(), (QList<qint64>{posted.at(1), newDraft}));
    }

    // Ctrl+Z in the search field is the field's own undo; elsewhere it
    // takes back the last action (here: the new draft goes).
    void undoKeyInTheSearchField()
    {
        openWindow(fixture.copy(companiesDir()));
        test::seedChart(db());
        const qint64 draft = test::insertDraft(db(), QDate::currentDate());
        app->rememberUndo(QStringLiteral("draft"), draft, QStringLiteral("МО"));
        const auto exists = [this, draft] {
            return db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE id = ?"), {draft}).toInt() == 1;
        };
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->property("cursorPosition").isValid());
        QTest::keyClick(window, Qt::Key_4);
        QTest::keyClick(window, Qt::Key_1);
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QTest::qWait(50);
        QVERIFY(exists());

        // Esc empties the search and leaves the field; then Ctrl+Z undoes.
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(child("titleBar")->property("searchText").toString(), QString());
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QTRY_VERIFY(!exists());
    }

    // Without a company the window says why: the reason the last one did
    // not open, or that none is open.
    void withoutCompany_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("none") << false;
        QTest::newRow("damaged") << true;
    }

    void withoutCompany()
    {
        QFETCH(bool, damaged);
        QString expected = QStringLiteral("Няма отворена фирма.");
        closeWindow();
        app = std::make_unique<AppController>(nullptr);
        if (damaged) {
            const QString path = fixture.copy(companiesDir(), QStringLiteral("damaged"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(4096, 'x'));
            file.close();
            QVERIFY(!app->openCompany(path, false));
            expected = app->lastError().split(QLatin1Char('\n')).constFirst();
            QVERIFY(!expected.isEmpty());
        }
        const QString lastError = app->lastError();
        app.reset();
        openWindow(QString());
        if (damaged)
            QVERIFY(!app->openCompany(fixture.dir.filePath(QStringLiteral("companies/damaged.bmk")), false));
        QObject *message = child("noCompanyMessage");
        QVERIFY(message);
        QTRY_COMPARE(message->property("text").toString(), expected);
        QVERIFY(child("noCompanyView")->property("visible").toBool());
        QVERIFY(!child("content")->property("visible").toBool());
        if (damaged)
            QCOMPARE(app->lastError(), lastError);
        // Nothing of a company can run.
        runAction(QStringLiteral("new:order"));
        QVERIFY(!opened("newDocumentDialog"));
    }

    // "Нов" on a ribbon needs the right of the document kind's module, not
    // the tab's: an invoice on the operations tab needs the sales right.
    void newDocumentNeedsTheKindsRight()
    {
        openWindow(fixture.copy(companiesDir()));
        db().exec(QStringLiteral("UPDATE users SET role = 'accountant' WHERE login = 'yana.glavna'"));
        db().exec(QStringLiteral("DELETE FROM role_rights WHERE role_code = 'accountant' AND right_key = 'sales.enter'"));
        db().exec(QStringLiteral("INSERT OR IGNORE INTO role_rights (role_code, right_key) VALUES ('accountant', 'ops.enter')"));
        app->updateRights();
        QVERIFY(app->can(QStringLiteral("ops.enter")));
        QVERIFY(!app->can(QStringLiteral("sales.enter")));
        const auto allowed = [this](const QString &action) {
            QVariant result;
            const QVariantMap entry{{QStringLiteral("action"), action}};
            QMetaObject::invokeMethod(window, "entryCondition", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, QStringLiteral("open")), Q_ARG(QVariant, entry));
            return result;
        };
        QCOMPARE(allowed(QStringLiteral("new:sell")), QVariant(false));
        QCOMPARE(allowed(QStringLiteral("new:order")), QVariant(true));
        QCOMPARE(allowed(QStringLiteral("new:expense")), QVariant(true));
        // Other entries follow the tab's condition.
        QVERIFY(!allowed(QStringLiteral("camt")).isValid() || allowed(QStringLiteral("camt")).isNull());
    }

    // A right taken away after the sign-in counts for the backup at once.
    void backupRightReadFromTheFile()
    {
        openWindow(fixture.copy(companiesDir()));
        QVERIFY(app->can(QStringLiteral("admin.backup")));
        QVERIFY(app->backupNow());
        db().exec(QStringLiteral("UPDATE users SET role = 'accountant' WHERE login = 'yana.glavna'"));
        QVERIFY(app->can(QStringLiteral("admin.backup")));
        QVERIFY(!app->backupNow());
        QCOMPARE(test::lastToast(*toasts), qMakePair(QStringLiteral("Нямате право да създавате архиви."), true));
    }

    // The command and the planned task both reach the window's rates
    // download. A user who may not keep the rates is refused before anything
    // is sent; the planned task downloads as the program itself.
    void ratesDownloadReached()
    {
        openWindow(fixture.copy(companiesDir()));
        db().exec(QStringLiteral("UPDATE users SET role = 'accountant' WHERE login = 'yana.glavna'"));
        test::LoopbackHttp server;
        const QString daily = QStringLiteral("/stats/eurofxref/eurofxref-daily.xml");
        const QString history = QStringLiteral("/stats/eurofxref/eurofxref-hist-90d.xml");
        const QByteArray file = "<Cube><Cube time='2026-03-02'><Cube currency='USD' rate='1.0812'/>"
                                "<Cube currency='GBP' rate='0.85513'/></Cube></Cube>";
        server.serve(daily, test::HttpAnswer{200, file});
        server.serve(history, test::HttpAnswer{200, file});
        auto *rates = qobject_cast<RatesClient *>(child("ratesClient"));
        QVERIFY(rates);
        rates->useStandIn(server.url(daily));

        runAction(QStringLiteral("fetchRates"));
        const auto toast = test::lastToast(*toasts);
        QVERIFY2(toast.second && toast.first.startsWith(QStringLiteral("Нямате право за това действие")),
                 qPrintable(toast.first));
        QVERIFY(server.requests.isEmpty());

        Q_EMIT app->ratesWanted();
        QTRY_VERIFY_WITH_TIMEOUT(!rates->busy() && !server.requests.isEmpty(), 10000);
        QTRY_COMPARE(db().scalar(QStringLiteral("SELECT last_message FROM tasks WHERE key = 'rates'")).toString(),
                     QStringLiteral("2 курса към 02.03.2026"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM exchange_rates WHERE rate_date = '2026-03-02'")).toInt(),
                 2);
        QCOMPARE(test::lastToast(*toasts), qMakePair(QStringLiteral("Изтеглени 2 курса на ЕЦБ към 02.03.2026."), false));
    }

    // A file chosen in one of the window's file dialogs, as the user
    // accepts it (the signal itself: accept() would take the dialog's own
    // selection).
    void acceptFile(const char *dialogName, const QString &path)
    {
        QObject *dialog = child(dialogName);
        QVERIFY(dialog->setProperty("selectedFile", QUrl::fromLocalFile(path)));
        QVERIFY(QMetaObject::invokeMethod(dialog, "accepted"));
    }

    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // The chart of accounts from a table file: the action asks for the file
    // in a dialog of its own, and the import names what it brought in.
    void chartImportFromTheChosenFile()
    {
        openWindow(fixture.copy(companiesDir()), QStringLiteral("nom.ch"));
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("сметкоплан.csv"));
        QVERIFY(writeFile(path, QStringLiteral("6091;Разходи за охрана;Разходна\n6092;Разходи за чистота;Разходна\n")
                                    .toUtf8()));
        runAction(QStringLiteral("importChart"));
        QTRY_VERIFY(child("chartDialog")->property("visible").toBool());
        acceptFile("chartDialog", path);
        QVERIFY(app->waitForBeside(10000));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM accounts WHERE code IN ('6091', '6092')")).toInt(), 2);
        QCOMPARE(test::lastToast(*toasts),
                 qMakePair(QStringLiteral("Сметкоплан: добавени 2, променени 0 сметки."), false));
        // A file of another company's window is never read into this one.
        runAction(QStringLiteral("importChart"));
        QVERIFY(app->openCompany(fixture.copy(companiesDir()), false));
        acceptFile("chartDialog", path);
        QVERIFY(app->waitForBeside(10000));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM accounts WHERE code IN ('6091', '6092')")).toInt(), 0);
    }

    // While work runs beside the window the window says what it waits for,
    // takes no click, and offers to stop what may be stopped; the card goes
    // once the work has ended.
    void theWindowSaysWhatItWaitsFor()
    {
        openWindow(fixture.copy(companiesDir()));
        std::atomic<bool> ended{false};
        QVERIFY(app->runBeside(QStringLiteral("Четене на файла „голям.xlsx“…"), true,
                               [](const std::atomic<bool> &stop) {
                                   QDeadlineTimer limit(20000);
                                   while (!stop.load() && !limit.hasExpired())
                                       QThread::msleep(10);
                               },
                               [&ended] { ended = true; }));
        QObject *card = child("waitCard");
        QVERIFY(card);
        QTRY_VERIFY(card->property("visible").toBool());
        auto *stop = qobject_cast<QQuickItem *>(child("waitStop"));
        QVERIFY(stop && stop->isVisible());
        // The card fades in: a picture waits until it has.
        if (!qEnvironmentVariableIsEmpty("BRINMARK_SCREENSHOTS"))
            QTest::qWait(300);
        QVERIFY(test::keepShot(window, QStringLiteral("waiting.png")));
        QVERIFY(test::clickItem(window, stop));
        QTRY_VERIFY(ended.load());
        QTRY_VERIFY(!card->property("visible").toBool());
        QVERIFY(!app->waiting());
    }

    // A legal package: its preview is shown as a question and applied only
    // on consent, and only as previewed; a package that is no package says
    // so and asks nothing.
    void legalPackagePreviewedThenApplied()
    {
        openWindow(fixture.copy(companiesDir()));
        QTemporaryDir scratch;
        const auto package = [](const QString &value) {
            const QJsonObject row{{"key", "vat.rate.reduced"}, {"valid_from", "2027-01-01"}, {"value", value},
                                  {"basis", "основание"}};
            return QJsonDocument(QJsonObject{{"format", "bmk-legal-params"},
                                             {"version", "2027.1"},
                                             {"issued_on", "2026-12-15"},
                                             {"note", "Проба."},
                                             {"params", QJsonArray{row}}})
                .toJson();
        };
        const auto applied = [this] {
            return db().scalar(QStringLiteral("SELECT count(*) FROM legal_packages WHERE version = '2027.1'")).toInt();
        };
        const QString path = scratch.filePath(QStringLiteral("legal.json"));
        QVERIFY(writeFile(path, "{}"));
        runAction(QStringLiteral("importLegal"));
        QTRY_VERIFY(child("legalDialog")->property("visible").toBool());
        acceptFile("legalDialog", path);
        QVERIFY(!opened("confirm"));
        QCOMPARE(test::lastToast(*toasts),
                 qMakePair(QStringLiteral("Файлът не е пакет със законови параметри на Brinmark."), true));

        QVERIFY(writeFile(path, package(QStringLiteral("10"))));
        runAction(QStringLiteral("importLegal"));
        acceptFile("legalDialog", path);
        QTRY_VERIFY(opened("confirm"));
        QObject *confirm = child("confirm");
        QCOMPARE(confirm->property("title").toString(), QStringLiteral("Пакет със законови параметри"));
        QVERIFY(confirm->property("text").toString().startsWith(QStringLiteral("Пакет 2027.1 от ")));
        QCOMPARE(applied(), 0);
        // Changed after the preview: the consent does not carry over.
        QVERIFY(writeFile(path, package(QStringLiteral("12"))));
        QMetaObject::invokeMethod(confirm, "confirm");
        QCOMPARE(applied(), 0);
        QCOMPARE(test::lastToast(*toasts),
                 qMakePair(QStringLiteral("Пакетът се е променил след прегледа. Прегледайте го отново."), true));

        runAction(QStringLiteral("importLegal"));
        acceptFile("legalDialog", path);
        QTRY_VERIFY(opened("confirm"));
        QCOMPARE(applied(), 0);
        QMetaObject::invokeMethod(confirm, "confirm");
        QCOMPARE(applied(), 1);
        QVERIFY(!test::lastToast(*toasts).second);

        // The same package again has nothing left to apply: it says so and
        // asks nothing.
        runAction(QStringLiteral("importLegal"));
        acceptFile("legalDialog", path);
        QVERIFY(!opened("confirm"));
        QVERIFY(test::lastToast(*toasts).first.endsWith(QStringLiteral(" Няма какво да се прилага.")));
        QVERIFY(!test::lastToast(*toasts).second);
    }

    // Each action opens its own dialog with its title, its filters in
    // order and the suffix added to a name typed without one; the titles
    // and filters follow the format or the code the action gives.
    void fileDialogs_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("suffix");
        const QStringList euroOrLeva = {"Excel или CSV, суми в евро (*.xlsx *.csv *.txt)",
                                        "Excel или CSV, суми в лева (*.xlsx *.csv *.txt)"};
        QTest::newRow("entries") << "importEntries" << "entriesDialog"
                                 << "Импорт на статии (дата; вид; номер; основание; дебит; кредит; сума; контрагент; бележка)"
                                 << euroOrLeva << "";
        QTest::newRow("salaries") << "salaryFile" << "salaryDialog" << "Файл за изплащане на заплати (SEPA)"
                                  << QStringList{"SEPA pain.001 (*.xml)"} << "xml";
        QTest::newRow("sealed archive") << "importFile:sealed" << "dataDialog" << "Шифрован архив на „Brinmark“"
                                        << QStringList{"Шифрован архив (*.bmk-enc)"} << "";
        QTest::newRow("partners table") << "importFile:partners" << "dataDialog" << "Контрагенти (таблица)"
                                        << QStringList{"Excel или CSV (*.xlsx *.csv *.txt)"} << "";
        QTest::newRow("items table") << "importFile:items" << "dataDialog" << "Стоки и услуги (таблица)"
                                     << QStringList{"Excel или CSV (*.xlsx *.csv *.txt)"} << "";
        QTest::newRow("chart") << "importChart" << "chartDialog" << "Сметкоплан (сметка; наименование; вид; аналитичност)"
                               << QStringList{"Excel или CSV (*.xlsx *.csv *.txt)"} << "";
        QTest::newRow("logo") << "logo" << "logoDialog" << "Лого на фирмата (PNG или JPEG, до 512 KB)"
                              << QStringList{"Изображения (*.png *.jpg *.jpeg)"} << "";
        QTest::newRow("legal") << "importLegal" << "legalDialog" << "Пакет със законови параметри"
                               << QStringList{"Пакет на Brinmark (*.json)", "Всички файлове (*)"} << "";
        QTest::newRow("backup") << "backup" << "backupDialog" << "Копие на данните на фирмата"
                                << QStringList{"Файл на фирма Brinmark (*.bmk)"} << "bmk";
        QTest::newRow("opening") << "importOpening" << "importDialog" << "Начални салда (сметка; контрагент; дебит; кредит)"
                                 << euroOrLeva << "";
        QTest::newRow("export csv") << "export:csv" << "exportDialog" << "Запис на справката"
                                    << QStringList{"CSV, разделител ; (*.csv)"} << "csv";
        QTest::newRow("export json") << "export:json" << "exportDialog" << "Запис на справката"
                                     << QStringList{"JSON (*.json)"} << "json";
        QTest::newRow("export xlsx") << "export:xlsx" << "exportDialog" << "Запис на справката"
                                     << QStringList{"Работна книга на Excel (*.xlsx)"} << "xlsx";
        QTest::newRow("e-invoice in") << "importUbl" << "ublImportDialog" << "Импорт на електронна фактура (UBL)"
                                      << QStringList{"Електронни фактури (*.xml)", "Всички файлове (*)"} << "";
        QTest::newRow("statement") << "camt" << "camtDialog" << "Импорт на банково извлечение (camt.053, MT940 или CSV)"
                                   << QStringList{"Банкови извлечения (*.xml *.sta *.mt940 *.940 *.txt *.csv)",
                                                  "Всички файлове (*)"}
                                   << "";
        QTest::newRow("labels") << "assetLabels" << "labelsDialog" << "Запис на етикетите на активите"
                                << QStringList{"PDF (*.pdf)"} << "pdf";
        QTest::newRow("revenue agency") << "napFiles" << "napDialog" << "Папка за файловете за НАП" << QStringList{}
                                        << "";
        QTest::newRow("certificates") << "declFile:cert:2026" << "declDialog" << "Папка за служебните бележки"
                                      << QStringList{} << "";
        QTest::newRow("SAF-T") << "declFile:saft:2026-10" << "declDialog" << "Папка за файла за НАП" << QStringList{}
                               << "";
        QTest::newRow("templates") << "declFile:templates:0" << "declDialog" << "Папка за файловете" << QStringList{}
                                   << "";
        QTest::newRow("annual report") << "declFile:gfo:2026" << "declDialog" << "Папка за отчетите" << QStringList{}
                                       << "";
    }

    void fileDialogs()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, filters);
        openWindow(fixture.copy(companiesDir()), QStringLiteral("rep.tb"));
        QFETCH(QString, action);
        runAction(action);
        QObject *shown = child(dialog.toLatin1().constData());
        QVERIFY(shown);
        QTRY_VERIFY(shown->property("visible").toBool());
        QTEST(shown->property("title").toString(), "title");
        if (!filters.isEmpty())
            QCOMPARE(shown->property("nameFilters").toStringList(), filters);
        if (shown->property("defaultSuffix").isValid())
            QTEST(shown->property("defaultSuffix").toString(), "suffix");
        QMetaObject::invokeMethod(shown, "close");
    }

    // The certificates of the annual tax view go through the folder dialog
    // to the writer, which answers for a year without paid incomes.
    void certificatesThroughTheFolderDialog()
    {
        openWindow(fixture.copy(companiesDir()), QStringLiteral("at"));
        QTemporaryDir folder;
        QObject *dialog = child("declDialog");
        QVERIFY(dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder.path())));
        runAction(QStringLiteral("declFile:cert:2024"));
        QTRY_VERIFY(dialog->property("visible").toBool());
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        QVERIFY(QMetaObject::invokeMethod(dialog, "accepted"));
        QTRY_COMPARE(test::lastToast(*toasts),
                     qMakePair(QStringLiteral("През 2024 г. няма изплатени доходи по трудови правоотношения."), true));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // A folder without subfolders is chosen as it is shown: its button
    // answers a click and the folder is the one accepted.
    void emptyFolderIsChosenAsShown_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("VAT files") << "napFiles" << "napDialog";
        QTest::newRow("declaration 1") << "declFile:d1:2026-01" << "declDialog";
        QTest::newRow("declaration 6") << "declFile:d6:2026-01" << "declDialog";
    }

    void emptyFolderIsChosenAsShown()
    {
        QFETCH(QString, action);
        QFETCH(QString, dialog);
        openWindow(fixture.copy(companiesDir()), QStringLiteral("vat"));
        QTemporaryDir folder;
        QObject *shownDialog = child(dialog.toLatin1().constData());
        QVERIFY(shownDialog->setProperty("currentFolder", QUrl::fromLocalFile(folder.path())));
        runAction(action);
        QTRY_VERIFY(shownDialog->property("visible").toBool());
        QQuickItem *choose = nullptr;
        QTRY_VERIFY((choose = test::findItem(window->contentItem(), [](QQuickItem *item) {
                         return item->inherits("QQuickAbstractButton")
                                && item->property("text").toString() == QStringLiteral("Избери папката")
                                && test::shown(item);
                     })));
        QTRY_VERIFY(choose->isEnabled());
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, QStringLiteral("folder-%1.png").arg(dialog)));
        click(choose);
        QTRY_VERIFY(!shownDialog->property("visible").toBool());
        QCOMPARE(shownDialog->property("selectedFolder").toUrl(), QUrl::fromLocalFile(folder.path()));
    }

    // A file written for the desktop's program that nothing opens (a report
    // to print, a licence text) is offered for saving: the toast says so,
    // the save dialog proposes its name, and the copy lands where chosen.
    void unopenedFileIsOfferedForSaving_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("lead");
        QTest::newRow("report to print") << "nom.ch" << "print" << "Справката е готова за печат. ";
        QTest::newRow("licence") << "help.l" << "license" << "";
        QTest::newRow("attached file") << "ops" << "openAttachment" << "";
    }

    void unopenedFileIsOfferedForSaving()
    {
        QFETCH(QString, tab);
        QFETCH(QString, action);
        QFETCH(QString, lead);
        openWindow(fixture.copy(companiesDir()), tab);
        QStringList handed;
        app->fileOpener = [&handed](const QString &path) {
            handed << path;
            return false;
        };
        if (action == QLatin1String("license")) {
            QVERIFY(QMetaObject::invokeMethod(app.get(), "openLicense", Q_ARG(QString, QStringLiteral("OFL-1.1.txt"))));
        } else if (action == QLatin1String("openAttachment")) {
            const IdResult file =
                AttachmentService(db(), access::System).addToInbox(QStringLiteral("договор.pdf"), "%PDF-1.4 договор", QString());
            QVERIFY2(file.ok(), qPrintable(file.error));
            auto *actions = window->property("documentActions").value<DocumentActions *>();
            QVERIFY(actions);
            actions->setOpener(app->fileOpener);
            runAction(QStringLiteral("openAttachment:%1").arg(file.id));
        } else {
            runAction(action);
        }
        QCOMPARE(handed.size(), 1);
        const QString name = QFileInfo(handed.constFirst()).fileName();
        QCOMPARE(test::lastToast(*toasts),
                 qMakePair(lead + QStringLiteral("Няма програма, която да отвори файла. Запишете го, където изберете."),
                           false));
        QObject *dialog = child("offeredSaveDialog");
        QTRY_VERIFY(dialog->property("visible").toBool());
        QCOMPARE(QFileInfo(dialog->property("selectedFile").toUrl().toLocalFile()).fileName(), name);
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, QStringLiteral("offered-%1.png").arg(action)));

        QTemporaryDir folder;
        const QString target = QDir(folder.path()).filePath(name);
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        acceptFile("offeredSaveDialog", target);
        QCOMPARE(test::lastToast(*toasts),
                 qMakePair(QStringLiteral("Файлът е записан: ") + QDir::toNativeSeparators(target), false));
        QFile written(target);
        QFile offered(handed.constFirst());
        QVERIFY(written.open(QIODevice::ReadOnly) && offered.open(QIODevice::ReadOnly));
        QVERIFY(written.size() > 0);
        QCOMPARE(written.readAll(), offered.readAll());
    }

    // Entries read from a table file: the second filter reads the amounts
    // as leva, and the journal shows the first new draft selected.
    void entriesImportInEuroOrLeva_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("toast");
        QTest::newRow("euro") << 0 << "Импортирани 2 документа с 3 статии като чернови.";
        QTest::newRow("leva") << 1
                              << "Импортирани 2 документа с 3 статии като чернови, сумите са преизчислени от лева.";
    }

    void entriesImportInEuroOrLeva()
    {
        QFETCH(int, filter);
        openWindow(fixture.copy(companiesDir()), QStringLiteral("bank"));
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("статии.csv"));
        QVERIFY(writeFile(path, QStringLiteral("15.1.2026;;;а;602;501;1\n15.1.2026;;;а;602;503;2\n"
                                               "16.1.2026;;;б;602;501;3\n")
                                    .toUtf8()));
        runAction(QStringLiteral("importEntries"));
        QObject *dialog = child("entriesDialog");
        QTRY_VERIFY(dialog->property("visible").toBool());
        auto *chosen = dialog->property("selectedNameFilter").value<QObject *>();
        QVERIFY(chosen && chosen->setProperty("index", filter));
        acceptFile("entriesDialog", path);
        QVERIFY(app->waitForBeside(10000));
        QTEST(test::lastToast(*toasts).first, "toast");
        const qint64 first = db().scalar(QStringLiteral("SELECT MIN(id) FROM documents WHERE basis = 'а'")).toLongLong();
        QVERIFY(first > 0);
        QCOMPARE(window->property("currentTab").toString(), QStringLiteral("ops"));
        QCOMPARE(journal()->selectedId(), first);
    }

    // The backstage's import of entries from a table file asks for the file
    // in the main window.
    // The "Нов" page of Файл by keys and for a screen reader: Tab goes on
    // from the side entries to its cards, its import button, the basis of
    // the new company (a radio group, turned with the arrows) and its five
    // documents, each named; Enter on "Фирма" opens the new company's form
    // on the basis chosen, and the import asks for the file of entries.
    void newPageByKeys()
    {
        openWindow(fixture.copy(companiesDir()), QStringLiteral("file"));
        // On the lowest window the page and the side entries scroll to what
        // Tab reaches.
        window->resize(1024, 640);
        QTRY_COMPARE(window->height(), 640);
        QTRY_VERIFY(test::shown(qobject_cast<QQuickItem *>(child("basisChoice"))));
        window->contentItem()->forceActiveFocus();
        QHash<QString, QQuickItem *> stops;
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            if (QQuickItem *focus = window->activeFocusItem())
                stops.insert(test::spokenAs(focus), focus);
        }
        const QStringList wanted{QStringLiteral("MenuItem Фирми"), QStringLiteral("Button Счетоводна операция"),
                                 QStringLiteral("Button Импорт от Excel или CSV"), QStringLiteral("Button Фирма"),
                                 QStringLiteral("Grouping Счетоводна база"), QStringLiteral("Button Фактура"),
                                 QStringLiteral("Button Банково извлечение"), QStringLiteral("Button Касов ордер"),
                                 QStringLiteral("Button Протокол по чл. 117 ЗДДС"), QStringLiteral("Button Ведомост за заплати")};
        for (const QString &stop : wanted)
            QVERIFY2(stops.contains(stop), qPrintable(stop + QStringLiteral(" not among ") + stops.keys().join(QStringLiteral(", "))));
        QVERIFY(test::namelessControls(qobject_cast<QQuickItem *>(child("backstage"))).isEmpty());
        for (const QString &stop : {QStringLiteral("Button Ведомост за заплати"), QStringLiteral("MenuItem Изход"),
                                    QStringLiteral("Button Счетоводна операция")}) {
            stops.value(stop)->forceActiveFocus(Qt::TabFocusReason);
            QTRY_VERIFY2(inReach(stops.value(stop)), qPrintable(stop));
        }

        stops.value(QStringLiteral("Grouping Счетоводна база"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Right);
        QTRY_COMPARE(child("basisChoice")->property("value").toString(), QStringLiteral("МСС"));
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(test::spokenAs(window->activeFocusItem()), QStringLiteral("Button Фирма"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(opened("formDialog"));
        QCOMPARE(child("formDialog")->property("formKey").toString(), QStringLiteral("company:new:МСС"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!opened("formDialog"));

        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("file")), Q_ARG(QVariant, QStringLiteral("new")));
        QTRY_VERIFY(test::shown(stops.value(QStringLiteral("Button Импорт от Excel или CSV"))));
        stops.value(QStringLiteral("Button Импорт от Excel или CSV"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(window->property("backstagePage").toString(), QString());
        QTRY_VERIFY(child("entriesDialog")->property("visible").toBool());
    }

    // The period chip of the title bar, clicked, opens the periods of the
    // company, where the working month is chosen.
    // The chip shows its month whole (the company's name gives way first),
    // and the months' table keeps every month's button inside its card, from
    // 800 pixels up.
    void periodChipOpensThePeriods_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800") << QSize(800, 600);
        QTest::newRow("1024") << QSize(1024, 640);
        QTest::newRow("1280") << QSize(1280, 800);
    }

    void periodChipOpensThePeriods()
    {
        QFETCH(QSize, size);
        const QString path = fixture.copy(companiesDir());
        {
            // A name long enough to want the chip's room.
            auto named = Database::open(path);
            named->exec(QStringLiteral("UPDATE company SET name = 'Търговска къща Изток-Запад Холдинг ЕООД'"));
        }
        openWindow(path);
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        QVERIFY(test::windowSettled(window));
        auto *chip = qobject_cast<QQuickItem *>(child("periodChip"));
        QVERIFY(chip && test::shown(chip));
        auto *chipText = qobject_cast<QQuickItem *>(child("periodChipText"));
        QVERIFY(chipText);
        QVERIFY2(chipText->property("text").toString().startsWith(QStringLiteral("Период ")),
                 qPrintable(chipText->property("text").toString()));
        QVERIFY2(fitsAlong(chipText), qPrintable(chipText->property("text").toString()));
        QVERIFY(test::keepShot(window, QStringLiteral("period-chip-%1.png").arg(size.width())));
        click(chip);
        QTRY_COMPARE(window->property("backstagePage").toString(), QStringLiteral("per"));
        QTRY_COMPARE(window->property("contentKey").toString(), QStringLiteral("file.per"));
        QVERIFY(test::windowSettled(window));
        auto *view = qobject_cast<QQuickItem *>(child("backstageTable"));
        QVERIFY(view && test::shown(view));
        const QStringList cuts = tableCuts(view, true);
        QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join(QLatin1Char('\n'))));
        const QRectF card = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        const QList<QQuickItem *> buttons = itemsUnder(view, [](QQuickItem *item) {
            return test::isA(item, "ActionButton") && test::shown(item);
        });
        QVERIFY(!buttons.isEmpty());
        for (QQuickItem *button : buttons) {
            const QRectF rect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            QVERIFY2(rect.right() <= card.right() + 0.5, qPrintable(button->property("text").toString()));
        }
        QVERIFY(test::keepShot(window, QStringLiteral("periods-%1.png").arg(size.width())));
    }

    // Tab goes through the window in reading order (WCAG 2.4.3): the title
    // bar, the tabs, the ribbon, the screen's own buttons, its rows and the
    // status bar, and Shift+Tab the same way back; every stop is named. Down
    // in the search field still goes to the results.
    void tabFollowsReadingOrder()
    {
        openWindow(fixture.copy(companiesDir()), QStringLiteral("vat.d"));
        QVERIFY(test::viewShown(window, QStringLiteral("vat.d")));
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->objectName() == QStringLiteral("searchInput"));
        const auto inOrder = [this](const QStringList &order) {
            const QStringList forth = tabWalk(false);
            QStringList back = tabWalk(true);
            std::reverse(back.begin(), back.end());
            const QString walk = forth.join(QStringLiteral(" → "));
            if (back != forth)
                return QStringLiteral("back: ") + back.join(QStringLiteral(" → ")) + QStringLiteral("\nforth: ") + walk;
            for (const QString &stop : forth) {
                if (stop.startsWith(QLatin1String("(nameless")))
                    return stop + QStringLiteral(" in ") + walk;
            }
            if (std::count_if(forth.cbegin(), forth.cend(), [](const QString &s) { return s.startsWith(QLatin1String("PageTab ")); }) != 13)
                return QStringLiteral("not every tab in ") + walk;
            qsizetype last = -1;
            for (const QString &stop : order) {
                qsizetype found = -1;
                for (qsizetype i = last + 1; i < forth.size() && found < 0; ++i) {
                    if (forth.at(i).startsWith(stop))
                        found = i;
                }
                if (found < 0)
                    return stop + QStringLiteral(" out of order in ") + walk;
                last = found;
            }
            return QString();
        };
        QString wrong = inOrder({QStringLiteral("Button Период"), QStringLiteral("PageTab Операции"), QStringLiteral("PageTab ДДС"),
                                 QStringLiteral("PageTab Помощ"), QStringLiteral("Button Справка-декларация"),
                                 QStringLiteral("Button Още"), QStringLiteral("Button Видове сделки"),
                                 QStringLiteral("Button Отбележи като подадена"), QStringLiteral("Row "),
                                 QStringLiteral("Button Чернови: 0"), QStringLiteral("Button Запис")});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        // Down from the search goes to the rows.
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->parentItem()
                    && window->activeFocusItem()->parentItem()->parentItem() == child("dataRows"));

        // The journal the same way, with the T-account switch.
        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("ops")), Q_ARG(QVariant, QString()));
        QTRY_COMPARE(window->property("currentTab").toString(), QStringLiteral("ops"));
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->objectName() == QStringLiteral("searchInput"));
        wrong = inOrder({QStringLiteral("PageTab Операции"), QStringLiteral("PageTab Помощ"), QStringLiteral("Button Ордер"),
                         QStringLiteral("Button Т-сметка"), QStringLiteral("Button Чернови: 0"), QStringLiteral("Button Запис")});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A partner's e-mail added by keys alone: Tab reaches the partners, the
    // arrows pick one, Enter opens its form, Tab goes on to "Имейл за
    // фактури" and Enter saves what was typed.
    void partnerEmailByKeysAlone()
    {
        const QString path = fixture.copy(companiesDir());
        {
            auto db = Database::open(path);
            test::partnerId(*db, QStringLiteral("Алфа ООД"));
            test::partnerId(*db, QStringLiteral("Бета ООД"));
        }
        openWindow(path);
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, QStringLiteral("nom.p")));
        QVERIFY(test::viewShown(window, QStringLiteral("nom.p")));
        window->contentItem()->forceActiveFocus();
        QQuickItem *rows = window->findChild<QQuickItem *>(QStringLiteral("dataRows"));
        QVERIFY(rows);
        for (int i = 0; i < 80 && !(window->activeFocusItem() && (window->activeFocusItem() == rows || rows->isAncestorOf(window->activeFocusItem()))); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY2(rows->isAncestorOf(window->activeFocusItem()) || window->activeFocusItem() == rows, "Tab never reaches the partners");
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(window->property("selectedKey").toString(),
                     QStringLiteral("partner:%1").arg(test::partnerId(db(), QStringLiteral("Бета ООД"))));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(opened("formDialog"));
        QQuickItem *form = child("formDialog")->property("contentItem").value<QQuickItem *>();
        QQuickItem *email = test::inputOf(form, QStringLiteral("Имейл за фактури"));
        QVERIFY(email);
        for (int i = 0; i < 40 && !email->hasActiveFocus(); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(email->hasActiveFocus());
        test::typeText(window, QStringLiteral("office@beta.bg"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY2(!opened("formDialog"), qPrintable(child("formDialog")->property("error").toString()));
        QCOMPARE(db().scalar(QStringLiteral("SELECT email FROM partners WHERE name = 'Бета ООД'")).toString(),
                 QStringLiteral("office@beta.bg"));
    }

    // A partner not yet on file is made over the invoice that needs it: the
    // document's partner list ends in "Нов контрагент…", the partner form
    // opens over the document, and the partner saved there comes back
    // chosen in the document, which stays open with what was typed in it.
    void partnerMadeOverTheDocument()
    {
        const QString path = fixture.copy(companiesDir());
        {
            // Enough partners for the list to search.
            auto partners = Database::open(path);
            for (int i = 1; i <= 8; ++i)
                test::partnerId(*partners, QStringLiteral("Фирма %1 ЕООД").arg(i));
        }
        openWindow(path);
        window->resize(1280, 800);
        QVERIFY(test::windowSettled(window));
        QObject *document = child("newDocumentDialog");
        QVERIFY(document);
        QMetaObject::invokeMethod(document, "start", Q_ARG(QVariant, QStringLiteral("sell")), Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(opened("newDocumentDialog"));
        QVERIFY(test::windowSettled(window));
        const auto partnerCombo = [this]() {
            return test::findItem(window->contentItem(), [](QQuickItem *item) {
                return test::isA(item, "FormCombo") && item->property("label").toString() == QStringLiteral("Контрагент")
                       && test::shown(item);
            });
        };
        QQuickItem *partners = partnerCombo();
        QVERIFY(partners);
        QVERIFY(test::clickItem(window, partners));
        test::typeText(window, QStringLiteral("Рила Трейд"));
        QQuickItem *create = nullptr;
        QTRY_VERIFY((create = test::findItem(window->contentItem(), [](QQuickItem *item) {
                         return item->objectName() == QLatin1String("comboCreate") && test::shown(item);
                     })));
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, QStringLiteral("partner-looked-for.png")));
        click(create);

        QTRY_VERIFY(opened("formDialog"));
        QObject *form = child("formDialog");
        QCOMPARE(form->property("formKey").toString(), QStringLiteral("partner:new"));
        QVERIFY(opened("newDocumentDialog"));
        auto *fields = form->property("contentItem").value<QQuickItem *>();
        QVERIFY(test::windowSettled(window));
        // The name looked for in the list starts the partner's name.
        QCOMPARE(test::inputOf(fields, QStringLiteral("Наименование"))->property("text").toString(),
                 QStringLiteral("Рила Трейд"));
        typeInto(fields, QStringLiteral("Наименование"), QStringLiteral("Рила Трейд ООД"));
        typeInto(fields, QStringLiteral("ЕИК / ЕГН"), QStringLiteral("175074752"));
        typeInto(fields, QStringLiteral("Населено място"), QStringLiteral("Самоков"));
        QVERIFY(test::keepShot(window, QStringLiteral("partner-over-document.png")));
        // Escape is the partner form's, which asks; the document's own
        // question stays closed, and the way back keeps both.
        const auto asks = [](QObject *dialog) {
            QObject *question = dialog->findChild<QObject *>(QStringLiteral("discardQuestion"));
            return question && question->property("opened").toBool();
        };
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(asks(form));
        QVERIFY(!asks(document));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!asks(form));
        QVERIFY(opened("formDialog") && opened("newDocumentDialog"));
        QVERIFY(test::clickItem(window, test::buttonOf(fields, QStringLiteral("Запиши"))));
        QTRY_VERIFY2(!opened("formDialog"), qPrintable(form->property("error").toString()));

        const qint64 made = db().scalar(QStringLiteral("SELECT id FROM partners WHERE name = 'Рила Трейд ООД'")).toLongLong();
        QVERIFY(made > 0);
        QCOMPARE(db().scalar(QStringLiteral("SELECT eik || ' ' || city FROM partners WHERE id = ?"), {made}).toString(),
                 QStringLiteral("175074752 Самоков"));
        QVERIFY(opened("newDocumentDialog"));
        QTRY_VERIFY((partners = partnerCombo()));
        QTRY_COMPARE(partners->property("displayText").toString(), QStringLiteral("Рила Трейд ООД"));
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, QStringLiteral("partner-chosen-in-document.png")));
    }

    // An item opened from its list (a deferral's schedule, a loan's plan,
    // a partner's card) leaves the list one step away: "Всички", the
    // ribbon's or menu's entry without an item, and the tab chosen again
    // all show the list with its own buttons.
    void listOpensAfterItsItem_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("itemTitle");
        QTest::addColumn<QString>("listTitle");
        QTest::addColumn<QString>("listButton");
        QTest::newRow("deferral") << "fs.df" << "Застраховка имущество" << "Разсрочвания" << "Ново разсрочване";
        QTest::newRow("loan") << "bank.ln" << "Банка АД договор 7" << "Кредити, лизинги и депозити" << "Нов договор";
        QTest::newRow("partner card") << "rep.pc" << "Картон на контрагент · Клиент Норд ООД" << "Салда по контрагенти" << "";
    }
    void listOpensAfterItsItem()
    {
        QFETCH(QString, item);
        QFETCH(QString, itemTitle);
        QFETCH(QString, listTitle);
        QFETCH(QString, listButton);
        openWindow(fixture.copy(companiesDir()));
        window->resize(1280, 800);
        for (const char *code : {"152", "622", "613", "614", "411", "702"})
            test::ensureAccount(db(), QString::fromLatin1(code));
        const qint64 partner = test::partnerId(db(), QStringLiteral("Клиент Норд ООД"));
        qint64 id = partner;
        if (item == QLatin1String("fs.df")) {
            Deferral d;
            d.name = QStringLiteral("Застраховка имущество");
            d.total = Money{120000};
            d.start = QDate(2026, 1, 15);
            d.end = QDate(2027, 1, 14);
            d.balanceAccount = QStringLiteral("614");
            d.resultAccount = QStringLiteral("613");
            const IdResult saved = DeferralService(db(), app->userName()).save(d);
            QVERIFY2(saved.ok(), qPrintable(saved.error));
            id = saved.id;
        } else if (item == QLatin1String("bank.ln")) {
            Loan l;
            l.name = QStringLiteral("Банка АД договор 7");
            l.partnerId = test::partnerId(db(), QStringLiteral("Банка АД"));
            l.principal = Money{1200000};
            l.rate = Decimal{6000000};
            l.start = QDate(2026, 1, 15);
            l.firstDue = QDate(2026, 2, 15);
            l.instalments = 12;
            l.method = QStringLiteral("annuity");
            l.principalAccount = QStringLiteral("152");
            l.interestAccount = QStringLiteral("622");
            const IdResult saved = LoanService(db(), app->userName()).save(l);
            QVERIFY2(saved.ok(), qPrintable(saved.error));
            id = saved.id;
        }
        const QString tab = item.section(QLatin1Char('.'), 0, 0);
        const QString sub = item.section(QLatin1Char('.'), 1);
        const QString itemKey = item + QLatin1Char(':') + QString::number(id);
        auto *table = window->property("contentModel").value<QObject *>();
        const auto shot = [&](const QString &name) {
            const QString shots = qEnvironmentVariable("BRINMARK_SCREENSHOTS");
            if (!shots.isEmpty() && QDir().mkpath(shots))
                window->grabWindow().save(QDir(shots).filePath(QStringLiteral("list-%1-%2.png").arg(tab, name)));
        };
        const auto showsItem = [&] {
            QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, tab), Q_ARG(QVariant, sub + QLatin1Char(':') + QString::number(id)));
            QTRY_COMPARE(window->property("contentKey").toString(), itemKey);
            QTRY_COMPARE(table->property("title").toString(), itemTitle);
        };
        const auto showsList = [&](const QString &how) {
            QTRY_COMPARE(window->property("contentKey").toString(), item);
            QTRY_COMPARE(table->property("title").toString(), listTitle);
            if (!listButton.isEmpty())
                QTRY_VERIFY2(test::buttonOf(window->contentItem(), listButton), qPrintable(how));
            QVERIFY(test::windowSettled(window));
            shot(how);
        };

        // "Всички" on the item, by mouse.
        showsItem();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(test::windowSettled(window));
        shot(QStringLiteral("item"));
        QQuickItem *all = nullptr;
        QTRY_VERIFY((all = test::buttonOf(window->contentItem(), QStringLiteral("Всички"))) != nullptr);
        click(all);
        showsList(QStringLiteral("all"));
        if (QTest::currentTestFailed())
            return;

        // The ribbon's or menu's entry, which names no item.
        showsItem();
        if (QTest::currentTestFailed())
            return;
        const QVariantMap entry{{QStringLiteral("go"), QStringList{tab, sub}}};
        QMetaObject::invokeMethod(window, "runRibbonButton", Q_ARG(QVariant, entry));
        showsList(QStringLiteral("menu"));
        if (QTest::currentTestFailed())
            return;

        // Another tab, then this one again.
        showsItem();
        if (QTest::currentTestFailed())
            return;
        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("ops")), Q_ARG(QVariant, QString()));
        QTRY_COMPARE(window->property("currentTab").toString(), QStringLiteral("ops"));
        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, tab), Q_ARG(QVariant, QString()));
        showsList(QStringLiteral("tab"));
        if (QTest::currentTestFailed())
            return;
    }

    // "Приключи годината" of a year whose last four months were left: the
    // question names the depreciation not booked, the deferral's part, the
    // instalments due and each month's interest not accrued, and the
    // closing waits for the user's consent.
    void yearCloseNamesWhatIsOpen()
    {
        openWindow(fixture.copy(companiesDir()));
        window->resize(1280, 800);
        const int year = QDate::currentDate().year();
        for (const char *code : {"152", "622", "613", "614"})
            test::ensureAccount(db(), QString::fromLatin1(code));
        const AssetService assets(db(), app->userName());
        for (const QString &number : {QStringLiteral("М-1"), QStringLiteral("М-2")}) {
            FixedAsset a;
            a.inventoryNo = number;
            a.name = QStringLiteral("Машина ") + number;
            a.commissionedOn = QDate(year, 8, 10);
            a.cost = Money{1200000};
            a.rate = Decimal{10 * Decimal::scale};
            a.taxRate = Decimal{10 * Decimal::scale};
            const IdResult saved = assets.save(a);
            QVERIFY2(saved.ok(), qPrintable(saved.error));
        }
        Deferral d;
        d.name = QStringLiteral("Застраховка имущество");
        d.total = Money{120000};
        d.start = QDate(year, 12, 1);
        d.end = QDate(year + 1, 11, 30);
        d.balanceAccount = QStringLiteral("614");
        d.resultAccount = QStringLiteral("613");
        QVERIFY(DeferralService(db(), app->userName()).save(d).ok());
        Loan l;
        l.name = QStringLiteral("Банка АД договор 7");
        l.partnerId = test::partnerId(db(), QStringLiteral("Банка АД"));
        l.principal = Money{1200000};
        l.rate = Decimal{6000000};
        l.start = QDate(year, 8, 15);
        l.firstDue = QDate(year, 9, 15);
        l.instalments = 12;
        l.method = QStringLiteral("linear");
        l.principalAccount = QStringLiteral("152");
        l.interestAccount = QStringLiteral("622");
        QVERIFY(LoanService(db(), app->userName()).save(l).ok());
        db().exec(QStringLiteral("UPDATE periods SET status = 'closed' WHERE year = ? AND month <= 8"), {year});
        app->refresh();
        QVERIFY(test::windowSettled(window));

        QQuickItem *button = nullptr;
        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("fs")), Q_ARG(QVariant, QStringLiteral("c")));
        QTRY_VERIFY((button = ribbonButton(QStringLiteral("yearClose"))) != nullptr);
        // The ribbon of the tab takes its place first.
        QVERIFY(test::windowSettled(window));
        click(button);
        QTRY_VERIFY(opened("confirm"));
        QObject *confirm = child("confirm");
        QCOMPARE(confirm->property("title").toString(), QStringLiteral("Приключване на приходите и разходите за %1 г.").arg(year));
        const QString text = confirm->property("text").toString();
        const QString end = QStringLiteral("31.12.%1").arg(year);
        for (const QString &want :
             {QStringLiteral("09.%1–12.%1: „Амортизациите за месеца са начислени“ (Няма начислени амортизации)").arg(year),
              QStringLiteral("към %1: „Разсрочените разходи и приходи са признати“ (1 част чака до края на месеца)").arg(end),
              // The interest of each month not booked is named with its
              // month, beside the instalments due by then.
              QStringLiteral("09.%1: „Вноските по кредити, лизинги и депозити имат документ“ (1 вноска с настъпил "
                             "падеж · Неначислена лихва за 09.%1: „Банка АД договор 7“ ")
                  .arg(year),
              QStringLiteral("12.%1: „Вноските по кредити, лизинги и депозити имат документ“ (4 вноски с настъпил "
                             "падеж · Неначислена лихва за 12.%1: „Банка АД договор 7“ ")
                  .arg(year)})
            QVERIFY2(text.contains(want), qPrintable(text));
        QVERIFY(test::windowSettled(window));
        const QString shots = qEnvironmentVariable("BRINMARK_SCREENSHOTS");
        if (!shots.isEmpty() && QDir().mkpath(shots))
            window->grabWindow().save(QDir(shots).filePath(QStringLiteral("year-close-question.png")));
        // Cancelled, nothing is posted.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!opened("confirm"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE type_code = 'ПС'")).toInt(), 0);

        // A question longer than the window scrolls inside the card, which
        // keeps its buttons in the window.
        QStringList many;
        for (int month = 1; month <= 40; ++month)
            many << QStringLiteral("%1.%2: „Заплатите за месеца са осчетоводени“ (Няма ведомост за месеца)").arg(month).arg(year);
        QMetaObject::invokeMethod(confirm, "ask", Q_ARG(QVariant, QStringLiteral("Проба")),
                                  Q_ARG(QVariant, many.join(QStringLiteral(";\n"))), Q_ARG(QVariant, QStringLiteral("Приключи")),
                                  Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(opened("confirm"));
        QVERIFY(test::windowSettled(window));
        QQuickItem *ok = test::buttonOf(confirm->property("contentItem").value<QQuickItem *>(), QStringLiteral("Приключи"));
        QVERIFY(ok && test::shown(ok));
        QVERIFY(ok->mapToScene(QPointF(0, ok->height())).y() <= window->height());
        auto *body = confirm->findChild<QQuickItem *>(QStringLiteral("confirmBody"));
        QVERIFY(body && body->property("interactive").toBool());
        if (!shots.isEmpty())
            window->grabWindow().save(QDir(shots).filePath(QStringLiteral("year-close-long-question.png")));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!opened("confirm"));
    }

    // Every area is built: a view shows its table and never the card, in the
    // main window as in a separate view window.
    void viewsStillToCome_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("currency positions") << "rep.fx" << "contentTable" << "contentPlaceholder" << "" << "";
        QTest::newRow("asset counts") << "fa.cnt" << "contentTable" << "contentPlaceholder" << "" << "";
        QTest::newRow("bank book") << "bank.b" << "contentTable" << "contentPlaceholder" << "" << "";
        QTest::newRow("SAF-T page") << "file.sf" << "backstageTable" << "backstagePlaceholder" << "" << "";
        QTest::newRow("notices page") << "file.nt" << "backstageTable" << "backstagePlaceholder" << "" << "";
    }

    void viewsStillToCome()
    {
        QFETCH(QString, tab);
        QFETCH(QString, title);
        QFETCH(QString, message);
        openWindow(fixture.copy(companiesDir()), tab);
        QFETCH(QString, table);
        QFETCH(QString, card);
        auto *shownTable = qobject_cast<QQuickItem *>(window->findChild<QObject *>(table));
        auto *shownCard = qobject_cast<QQuickItem *>(window->findChild<QObject *>(card));
        QVERIFY(shownTable && shownCard);
        QTRY_COMPARE(test::shown(shownCard), !title.isEmpty());
        QCOMPARE(test::shown(shownTable), title.isEmpty());
        if (title.isEmpty())
            return;
        QCOMPARE(shownCard->findChild<QObject *>(QStringLiteral("placeholderTitle"))->property("text").toString(), title);
        QCOMPARE(shownCard->findChild<QObject *>(QStringLiteral("placeholderMessage"))->property("text").toString(),
                 message);

        // The same view in a window of its own.
        const QWindowList before = QGuiApplication::topLevelWindows();
        QVERIFY(QMetaObject::invokeMethod(window, "openViewWindow", Q_ARG(QVariant, tab)));
        QQuickWindow *own = nullptr;
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            if (!before.contains(w))
                own = qobject_cast<QQuickWindow *>(w);
        }
        QVERIFY(own);
        auto *ownCard = qobject_cast<QQuickItem *>(own->findChild<QObject *>(QStringLiteral("viewPlaceholder")));
        QVERIFY(ownCard);
        QTRY_VERIFY(test::shown(ownCard));
        QCOMPARE(ownCard->findChild<QObject *>(QStringLiteral("placeholderTitle"))->property("text").toString(), title);
        QCOMPARE(ownCard->findChild<QObject *>(QStringLiteral("placeholderMessage"))->property("text").toString(),
                 message);
        own->close();
    }
    // The command line's action waits for the sign-in; then only what
    // changes nothing runs at once, the rest asks or is refused.
    void commandLineActionAfterSignIn_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("preview runs") << "preview" << "documentPreview" << "";
        QTest::newRow("delete asks") << "delete" << "confirm" << "";
        QTest::newRow("post refused") << "post" << ""
                                      << "Действието „post“ не може да се стартира от командния ред.";
    }

    void commandLineActionAfterSignIn()
    {
        QFETCH(QString, action);
        QFETCH(QString, opens);
        QFETCH(QString, refusal);
        const QString path = lockedCompany();
        QVERIFY(!path.isEmpty());
        qint64 draft = 0;
        {
            auto file = Database::open(path);
            test::seedChart(*file);
            draft = test::insertDraft(*file, QDate::currentDate());
        }
        openWindow(path, QStringLiteral("ops"), action);
        QTRY_VERIFY(opened("formDialog"));
        QTest::qWait(50);
        QVERIFY(!opened("documentPreview"));
        QVERIFY(!opened("confirm"));
        QVERIFY(test::lastToast(*toasts).first.isEmpty());

        QVERIFY(app->signIn(QStringLiteral("yana.glavna"), QStringLiteral("parola-1234")).isEmpty());
        if (!opens.isEmpty())
            QTRY_VERIFY(opened(qPrintable(opens)));
        else
            QTRY_COMPARE(test::lastToast(*toasts), qMakePair(refusal, true));
        QCOMPARE(journal()->selectedId(), draft);
        QCOMPARE(db().scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {draft}).toString(),
                 QStringLiteral("draft"));
    }

    // The five keys of the window in each state: before the sign-in none
    // acts, and none while a dialog is open; while typing in the search
    // field Ctrl+Z is the field's own and leaves the draft alone.
    void keysInEveryState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("acts");
        const QStringList keys{"Ctrl+K", "Esc", "F1", "Ctrl+N", "Ctrl+Z"};
        for (const QString &key : keys) {
            QTest::addRow("before sign-in, %s", qPrintable(key)) << "locked" << key << false;
            QTest::addRow("signed in, %s", qPrintable(key)) << "signedIn" << key << true;
            QTest::addRow("dialog open, %s", qPrintable(key)) << "dialog" << key << false;
            QTest::addRow("typing a search, %s", qPrintable(key)) << "typing" << key << (key != "Ctrl+Z");
        }
    }

    void keysInEveryState()
    {
        QFETCH(QString, state);
        QFETCH(QString, key);
        QFETCH(bool, acts);
        const QString path = state == "locked" ? lockedCompany() : fixture.copy(companiesDir());
        qint64 draft = 0;
        {
            auto file = Database::open(path);
            test::seedChart(*file);
            draft = test::insertDraft(*file, QDate::currentDate());
        }
        openWindow(path);
        QObject *titleBar = child("titleBar");
        if (state == "locked") {
            QTRY_VERIFY(opened("formDialog"));
        } else {
            journal()->reload();
            journal()->select(draft, -1);
        }
        app->rememberUndo(QStringLiteral("draft"), draft, QStringLiteral("МО"));
        const auto searchFocused = [this] {
            QQuickItem *focus = window->activeFocusItem();
            return focus && focus->property("cursorPosition").isValid()
                   && qobject_cast<QQuickItem *>(child("titleBar"))->isAncestorOf(focus);
        };
        if (state == "typing") {
            QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
            QTRY_VERIFY(searchFocused());
            QTest::keyClick(window, Qt::Key_4);
            QCOMPARE(titleBar->property("searchText").toString(), QStringLiteral("4"));
            // The search applies a moment after the key and may change the
            // tab: the key under test comes once it has.
            QTRY_COMPARE_WITH_TIMEOUT(window->property("searchText").toString(), QStringLiteral("4"), 15000);
            QCOMPARE(window->property("currentTab").toString(), QStringLiteral("ops"));
        } else {
            titleBar->setProperty("searchText", QStringLiteral("41"));
            window->contentItem()->forceActiveFocus();
        }
        if (state == "dialog") {
            runAction(QStringLiteral("delete"));
            QTRY_VERIFY(opened("confirm"));
        }
        QVERIFY(!searchFocused() || state == "typing");

        const auto draftKept = [this, draft] {
            return db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE id = ?"), {draft}).toInt() == 1;
        };
        const auto acted = [&] {
            if (key == "Ctrl+K")
                return searchFocused();
            if (key == "Esc")
                return titleBar->property("searchText").toString().isEmpty();
            if (key == "F1")
                return window->property("currentTab").toString() == QStringLiteral("help");
            if (key == "Ctrl+N")
                return opened("newDocumentDialog");
            return !draftKept();
        };
        QTest::keySequence(window, QKeySequence(key));
        if (acts) {
            QTRY_VERIFY(acted());
        } else {
            QTest::qWait(100);
            QVERIFY(!acted());
        }
        if (key != "Ctrl+Z")
            QVERIFY(draftKept());
    }

    // The e-invoice is written for the document selected when its dialog
    // opened, whatever is selected when the file is saved.
    void eInvoiceKeepsItsDocument()
    {
        openWindow(fixture.copy(companiesDir()));
        db().exec(QStringLiteral("UPDATE company SET eik = '131234567', vat_number = 'BG131234567', "
                                 "address = 'София, ул. Шипка 1', iban = 'BG80BNBG96611020345678' WHERE id = 1"));
        db().exec(QStringLiteral("INSERT INTO partners (name, eik, vat_number, city, address) "
                                 "VALUES ('Клиент Бор', '123456789', 'BG123456789', 'Пловдив', 'бул. Марица 5')"));
        const qint64 partner = db().scalar(QStringLiteral("SELECT id FROM partners WHERE name = 'Клиент Бор'")).toLongLong();
        const auto invoice = [&](const QString &text) {
            DocumentInput in;
            in.typeCode = QStringLiteral("ФА");
            in.date = QDate::currentDate();
            in.dueDate = in.date.addDays(14);
            in.partnerId = partner;
            in.basis = QStringLiteral("Продажба");
            DocLine line;
            line.description = text;
            line.quantity = Decimal{Decimal::scale};
            line.price = Decimal{100 * Decimal::scale};
            line.unit = QStringLiteral("бр");
            in.docLines = {line};
            return DocumentService(db(), app->userName(), PostingAccounts::standard()).save(in, true).id;
        };
        const qint64 asked = invoice(QStringLiteral("Първа услуга"));
        const qint64 other = invoice(QStringLiteral("Втора услуга"));
        QVERIFY(asked > 0 && other > 0);
        journal()->reload();
        journal()->select(asked, -1);
        runAction(QStringLiteral("exportUbl"));
        QObject *dialog = child("ublDialog");
        QTRY_VERIFY(dialog->property("visible").toBool());
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("e-invoice.xml"));

        journal()->select(other, -1);
        QCOMPARE(journal()->selectedId(), other);
        acceptFile("ublDialog", path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray xml = file.readAll();
        QVERIFY(xml.contains("Първа услуга"));
        QVERIFY(!xml.contains("Втора услуга"));
    }

    // A figure that could not be read is not drawn as a balance.
    void unreadDifferenceIsAWarning()
    {
        openWindow(fixture.copy(companiesDir()));
        QObject *difference = child("difference");
        QTRY_COMPARE(difference->property("text").toString(), QStringLiteral("Разлика 0,00"));
        QQuickItem *icon = qobject_cast<QQuickItem *>(difference)->parentItem()->childItems().constFirst();
        QCOMPARE(icon->property("name").toString(), QStringLiteral("check_circle"));
        db().exec(QStringLiteral("ALTER TABLE entries RENAME TO entries_elsewhere"));
        app->refresh();
        QTRY_COMPARE(difference->property("text").toString(), QStringLiteral("Разликата не е изчислена"));
        QCOMPARE(icon->property("name").toString(), QStringLiteral("error"));
    }

    // An update check that fails says so as an error, never as the news
    // that this version is the newest. The server is out of reach through
    // a proxy on loopback that refuses every connection.
    void failedUpdateCheckIsAnError()
    {
        openWindow(fixture.copy(companiesDir()));
        quint16 port = 0;
        {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            port = closed.serverPort();
        }
        const QNetworkProxy saved = QNetworkProxy::applicationProxy();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
        toasts->clear();
        runAction(QStringLiteral("checkUpdate"));
        QTRY_VERIFY_WITH_TIMEOUT(!toasts->isEmpty(), 20000);
        QNetworkProxy::setApplicationProxy(saved);
        const auto [text, error] = test::lastToast(*toasts);
        QVERIFY2(error, qPrintable(text));
        QVERIFY(!text.startsWith(QStringLiteral("Използвате най-новата версия")));
    }

    // When the last company does not open, the window says why, offers its
    // verified backups and the other companies, keeps the last-company
    // setting and opens no demo in its place; a backup chosen and confirmed
    // takes the damaged file's place.
    void lastCompanyThatDoesNotOpen()
    {
        closeWindow();
        const QString path = fixture.copy(companiesDir(), QStringLiteral("last-firm"));
        app = std::make_unique<AppController>(nullptr);
        app->companiesDir = companiesDir();
        QVERIFY(app->openCompany(path, false));
        QVERIFY(app->backupNow());
        app.reset();
        // Set again here: other test programs share the test settings store.
        const QString stored = QFileInfo(path).absoluteFilePath();
        QSettings().setValue(QStringLiteral("lastCompany"), stored);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(4096, 'x'));
        }
        const QStringList companies = QDir(companiesDir()).entryList({QStringLiteral("*.bmk")});

        app = std::make_unique<AppController>(nullptr);
        app->companiesDir = companiesDir();
        startup::openStartCompany(*app, companiesDir());
        QVERIFY(!app->hasCompany());
        loadWindow();
        QVERIFY(!app->lastError().isEmpty());
        QTRY_COMPARE(child("noCompanyMessage")->property("text").toString(),
                     app->lastError().split(QLatin1Char('\n')).constFirst());
        const auto shown = [this](const QString &name) {
            QList<QQuickItem *> items;
            test::findItem(window->contentItem(), [&](QQuickItem *item) {
                if (item->objectName() == name && test::shown(item))
                    items.append(item);
                return false;
            });
            return items;
        };
        const QList<QQuickItem *> backups = shown(QStringLiteral("backupChoice"));
        QCOMPARE(backups.size(), 1);
        QVERIFY(shown(QStringLiteral("companyChoice")).size() >= 1);
        QCOMPARE(QSettings().value(QStringLiteral("lastCompany")).toString(), stored);
        QCOMPARE(QDir(companiesDir()).entryList({QStringLiteral("*.bmk")}), companies);

        QMetaObject::invokeMethod(backups.constFirst(), "chosen");
        QTRY_VERIFY(opened("confirm"));
        QMetaObject::invokeMethod(child("confirm"), "confirm");
        QTRY_VERIFY(app->hasCompany());
        QCOMPARE(QFileInfo(app->companyFile()).fileName(), QStringLiteral("last-firm.bmk"));
        QVERIFY(!QDir(companiesDir()).entryList({QStringLiteral("last-firm.bmk.damaged-*")}).isEmpty());
    }
    // The journal's toggle names what a click on it will do, and the
    // other-period button shows the range it has chosen.
    void ribbonLabelsFollowTheState()
    {
        openWindow(fixture.copy(companiesDir()));
        test::seedChart(db());
        test::insertDraft(db(), QDate::currentDate());
        test::insertDraft(db(), QDate::currentDate());
        journal()->reload();
        QQuickItem *toggle = ribbonButton(QStringLiteral("expandAll"));
        QVERIFY(toggle);
        journal()->setAllExpanded(false);
        QCOMPARE(toggle->property("label").toString(), QStringLiteral("Разгъни всички"));
        click(toggle);
        QTRY_VERIFY(journal()->allExpanded());
        QCOMPARE(toggle->property("label").toString(), QStringLiteral("Свий всички"));
        click(toggle);
        QTRY_VERIFY(!journal()->allExpanded());
        QCOMPARE(toggle->property("label").toString(), QStringLiteral("Разгъни всички"));

        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("rep")), Q_ARG(QVariant, QString()));
        auto *table = window->property("contentModel").value<QObject *>();
        QVERIFY(table);
        QTRY_VERIFY(ribbonButton(QStringLiteral("range:custom")));
        QQuickItem *other = ribbonButton(QStringLiteral("range:custom"));
        QCOMPARE(other->property("label").toString(), QStringLiteral("Друг период"));
        QString refusal;
        QVERIFY(QMetaObject::invokeMethod(table, "setRange", Q_RETURN_ARG(QString, refusal),
                                          Q_ARG(QString, QStringLiteral("custom")), Q_ARG(QString, QStringLiteral("01.02.2026")),
                                          Q_ARG(QString, QStringLiteral("15.03.2026"))));
        QCOMPARE(refusal, QString());
        QCOMPARE(other->property("label").toString(), QStringLiteral("01.02–15.03.2026"));
        QVERIFY(other->property("active").toBool());
        QVERIFY(QMetaObject::invokeMethod(table, "setRange", Q_RETURN_ARG(QString, refusal),
                                          Q_ARG(QString, QStringLiteral("ytd")), Q_ARG(QString, QString()),
                                          Q_ARG(QString, QString())));
        QCOMPARE(other->property("label").toString(), QStringLiteral("Друг период"));
    }

    // Every menu path and keyboard route that the manual and the guide name
    // is in the window: the path leads there step by step, the key is one
    // of the window's shortcuts (Ctrl+D is named on the grid whose rows it
    // deletes). What the manual says of a new company is what its form asks.
    void helpNamesWhatTheWindowHas()
    {
        openWindow(demoWithLongNames());
        QFile manualFile(QStringLiteral(":/docs/rukovodstvo"));
        QVERIFY(manualFile.open(QIODevice::ReadOnly));
        const QString manual = QString::fromUtf8(manualFile.readAll());
        static const QRegularExpression quoted(QStringLiteral("„([^“]+)“"));
        QStringList problems;
        int paths = 0;
        for (auto it = quoted.globalMatch(manual); it.hasNext();) {
            const QString text = it.next().captured(1);
            if (!text.contains(QStringLiteral(" › ")))
                continue;
            ++paths;
            const QString problem = followPath(text.split(QStringLiteral(" › ")), QString());
            if (!problem.isEmpty())
                problems << QStringLiteral("manual: ") + problem;
        }
        QVERIFY(paths >= 10);

        // The guide as the window shows it, each topic read in its tab: its
        // paths and the single commands it names.
        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("help")), Q_ARG(QVariant, QStringLiteral("g")));
        QVERIFY(test::viewShown(window, QStringLiteral("help.g")));
        auto *guide = window->property("contentModel").value<TableModel *>();
        const int cellsRole = guide->roleNames().key("cells", -1);
        QMap<QString, QString> tabOfSection;
        for (const QVariant &t : navigationPart(QStringLiteral("tabs")).toList())
            tabOfSection.insert(t.toMap().value(QStringLiteral("label")).toString(), t.toMap().value(QStringLiteral("key")).toString());
        tabOfSection.insert(QStringLiteral("Начало"), QStringLiteral("file"));
        tabOfSection.insert(QStringLiteral("Държава"), QStringLiteral("file"));
        QList<QPair<QString, QString>> topics;
        for (int row = 0; row < guide->rowCount(); ++row) {
            const QVariantList cells = plain(guide->data(guide->index(row, 0), cellsRole)).toList();
            topics.append({cells.value(0).toMap().value(QStringLiteral("text")).toString(),
                           cells.value(2).toMap().value(QStringLiteral("text")).toString()});
        }
        QVERIFY(topics.size() >= 20);
        for (const auto &[section, how] : std::as_const(topics)) {
            const QString tab = tabOfSection.value(section);
            for (auto it = quoted.globalMatch(how); it.hasNext();) {
                const QString text = it.next().captured(1);
                const QStringList steps = text.split(QStringLiteral(" › "));
                const QString problem = tab == QLatin1String("file") && steps.first() != QStringLiteral("Файл")
                                            && !tabOfSection.contains(steps.first())
                                            ? QStringLiteral("„%1“ names no tab").arg(text)
                                            : followPath(steps, tab);
                if (!problem.isEmpty())
                    problems << section + QStringLiteral(": ") + problem;
            }
        }

        // The keys: the manual's table and every key the texts name.
        QStringList keys;
        static const QRegularExpression key(QStringLiteral("\\b(Ctrl\\+[A-Za-z]+|F1|Esc)\\b"));
        QString texts = manual;
        for (const auto &topic : std::as_const(topics))
            texts += QLatin1Char('\n') + topic.second;
        for (auto it = key.globalMatch(texts); it.hasNext();)
            keys << it.next().captured(1);
        keys.removeDuplicates();
        QVERIFY(keys.size() >= 8);
        QList<QKeySequence> shortcuts;
        for (QObject *object : window->findChildren<QObject *>()) {
            if (!object->inherits("QQuickShortcut"))
                continue;
            shortcuts << QKeySequence(object->property("sequence").toString());
            for (const QVariant &sequence : object->property("sequences").toList())
                shortcuts << QKeySequence(sequence.toString());
        }
        QObject *editor = child("newDocumentDialog");
        QMetaObject::invokeMethod(window, "runAction", Q_ARG(QVariant, QStringLiteral("new:order")));
        QTRY_VERIFY(editor->property("opened").toBool());
        editor->setProperty("multi", true);
        QVERIFY(test::windowSettled(window));
        for (const QString &k : std::as_const(keys)) {
            const bool bound = shortcuts.contains(QKeySequence(k == QLatin1String("Ctrl+Enter") ? QStringLiteral("Ctrl+Return") : k));
            const bool named = test::findItem(editor->property("contentItem").value<QQuickItem *>(), [&](QQuickItem *item) {
                return item->inherits("QQuickText") && test::shown(item)
                       && item->property("text").toString().contains(k + QLatin1Char(' '));
            });
            if (!bound && !named)
                problems << QStringLiteral("the key %1 is nowhere in the window").arg(k);
        }
        QMetaObject::invokeMethod(editor, "close");

        // "Нова фирма" asks what the manual says it asks.
        QObject *form = child("formDialog");
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("company:new:НСС")));
        QTRY_VERIFY(opened("formDialog"));
        QStringList asked;
        for (const QVariant &field : plain(form->property("spec")).toMap().value(QStringLiteral("fields")).toList())
            asked << field.toMap().value(QStringLiteral("label")).toString();
        for (const QString &label : {QStringLiteral("Наименование"), QStringLiteral("ЕИК"), QStringLiteral("Финансова година"),
                                     QStringLiteral("Главен счетоводител: вашите три имена"), QStringLiteral("Парола за вход")})
            QVERIFY2(asked.contains(label), qPrintable(label));
        QVERIFY(manual.contains(QStringLiteral("финансова година")));
        QVERIFY(!manual.contains(QStringLiteral("първия отчетен месец")));

        for (const QString &problem : std::as_const(problems))
            qWarning("%s", qPrintable(problem));
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 names not in the window, the first: %2").arg(problems.size()).arg(problems.value(0))));
    }

    // A report period chosen in one company is that company's: a company
    // created next shows its own first month, on the ribbon and in the
    // reports, whatever year the other one's range was in.
    void newCompanyReportsItsOwnPeriod()
    {
        openWindow(fixture.copy(companiesDir()), QStringLiteral("rep"));
        // Wide enough for the whole ribbon of the reports.
        window->resize(1280, 800);
        QTRY_COMPARE(window->width(), 1280);
        const int year = QDate::currentDate().year();
        const QString wholeYear = QStringLiteral("01.01–31.12.%1").arg(year);
        auto *table = window->property("contentModel").value<QObject *>();
        QTRY_COMPARE(window->property("contentKey").toString(), QStringLiteral("rep.tb"));

        // The whole year through the ribbon's other-period dialog.
        QTRY_VERIFY(ribbonButton(QStringLiteral("range:custom")));
        QVERIFY(test::windowSettled(window));
        click(ribbonButton(QStringLiteral("range:custom")));
        QTRY_VERIFY(opened("rangeDialog"));
        auto *dialog = child("rangeDialog")->property("contentItem").value<QQuickItem *>();
        QVERIFY(test::windowSettled(window));
        typeInto(dialog, QStringLiteral("От дата"), QStringLiteral("01.01.%1").arg(year));
        typeInto(dialog, QStringLiteral("До дата"), QStringLiteral("31.12.%1").arg(year));
        QVERIFY(test::clickItem(window, test::buttonOf(dialog, QStringLiteral("Приложи"))));
        QTRY_VERIFY(!opened("rangeDialog"));
        QCOMPARE(ribbonButton(QStringLiteral("range:custom"))->property("label").toString(), wholeYear);
        QVERIFY(table->property("subtitle").toString().contains(wholeYear));

        // A company of 2024, made from the new-company form.
        QObject *form = child("formDialog");
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("company:new:НСС")));
        QTRY_VERIFY(opened("formDialog"));
        auto *fields = form->property("contentItem").value<QQuickItem *>();
        QVERIFY(test::windowSettled(window));
        typeInto(fields, QStringLiteral("Наименование"), QStringLiteral("Нова ЕООД"));
        typeInto(fields, QStringLiteral("ЕИК"), QStringLiteral("175074752"));
        typeInto(fields, QStringLiteral("Финансова година"), QStringLiteral("2024"));
        typeInto(fields, QStringLiteral("Главен счетоводител: вашите три имена"), QStringLiteral("Нина Петрова"));
        QVERIFY(test::clickItem(window, test::buttonOf(fields, QStringLiteral("Създай"))));
        QTRY_VERIFY2(!opened("formDialog"), qPrintable(form->property("error").toString()));
        QCOMPARE(app->companyName(), QStringLiteral("Нова ЕООД"));
        QCOMPARE(app->periodLabel(), QStringLiteral("01.2024"));

        QTRY_VERIFY(ribbonButton(QStringLiteral("range:custom")));
        QVERIFY(test::windowSettled(window));
        QCOMPARE(ribbonButton(QStringLiteral("range:custom"))->property("label").toString(), QStringLiteral("Друг период"));
        QVERIFY(ribbonButton(QStringLiteral("range:month"))->property("active").toBool());
        QTRY_VERIFY2(table->property("subtitle").toString().contains(QStringLiteral("01.01–31.01.2024")),
                     qPrintable(table->property("subtitle").toString()));
    }

    // The window on a screen of each size and zoom, each in a process of
    // its own (the screen is fixed when the application starts): it fits the
    // screen's free area; every tab, every ribbon button of every tab (by
    // keyboard and by mouse) and the close button can be reached; and no
    // ribbon caption or heading of a view is cut. On the two common laptop
    // screens every view and form of the demo company is walked too: no
    // table cuts a text while it has width to spare, help rows, form
    // labels, options and menu entries show whole, and so do the toast of a
    // written file and the name in the save dialog. BRINMARK_SCREENSHOTS=<folder>
    // keeps a picture of each.
    void everyControlOnEveryScreen_data()
    {
        QTest::addColumn<QString>("screens");
        QTest::addColumn<QString>("zoom");
        QTest::addColumn<bool>("deep");
        for (const ScreenRow &row : screenRows())
            QTest::newRow(qPrintable(row.tag)) << row.screens << row.zoom << row.deep;
    }

    void everyControlOnEveryScreen()
    {
        QFETCH(QString, screens);
        QFETCH(QString, zoom);
        QFETCH(bool, deep);
        // The probes of the next rows start beside this one: each spends
        // most of its time waiting for its window. The deep ones take the
        // longest and start with the first row, so that no row waits for
        // them at the end.
        const QList<ScreenRow> rows = screenRows();
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        qsizetype at = 0;
        while (at < rows.size() && rows.at(at).tag != tag)
            ++at;
        QVERIFY(at < rows.size());
        QCOMPARE(rows.at(at).screens, screens);
        for (qsizetype next = at; next < rows.size(); ++next) {
            if ((next < at + 3 || rows.at(next).deep) && probes.find(rows.at(next).tag) == probes.end())
                startProbe(rows.at(next));
        }
        ScreenProbe &mine = probes.at(tag);
        QVERIFY(QTest::qWaitFor([&] { return mine.process->state() == QProcess::NotRunning; }, deep ? 600000 : 180000));
        const QString out = QString::fromLocal8Bit(mine.process->readAll());
        const bool normal = mine.process->exitStatus() == QProcess::NormalExit && mine.process->exitCode() == 0;
        probes.erase(tag);
        QVERIFY2(normal, qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestMainWindow::screenProbe()")), qPrintable(out));
    }

    // The check of one screen, run by the test above in its own process.
    void screenProbe()
    {
        if (qEnvironmentVariableIsEmpty("BRINMARK_SCREEN_PROBE"))
            QSKIP("Run by everyControlOnEveryScreen on a screen of its own.");
        const bool deep = !qEnvironmentVariableIsEmpty("BRINMARK_SCREEN_PROBE_DEEP");
        const QString company = deep ? demoWithLongNames() : fixture.copy(companiesDir());
        QVERIFY(!company.isEmpty());
        openWindow(company);
        // The journal's amounts stay whole however narrow the window: the
        // text columns give way first. 1 234,56 and its storno −1 234,56
        // beside a long partner and basis.
        if (!deep) {
            test::seedChart(db());
            const QList<qint64> ids = test::loadLedger(
                db(), QStringLiteral("%1 МО 602/401 1234,56 Офис Плюс Консулт и Доставки на Офис Техника ООД\n")
                          .arg(isoDate(app->periodStart)));
            QVERIFY(DocumentService(db(), app->userName(), PostingAccounts::standard()).storno(ids.first(), app->periodStart).ok());
            app->documentsModified();
            journal()->setAllExpanded(true);
        }
        QTRY_VERIFY(journal()->documentCount() > 0);
        QVERIFY(test::viewShown(window, QString()));
        {
            auto *rows = qobject_cast<QQuickItem *>(child("journalRows"));
            QVERIFY(rows);
            const QRectF card = rows->mapRectToScene(QRectF(0, 0, rows->width(), rows->height()));
            int amounts = 0;
            for (QQuickItem *text : itemsUnder(rows, [](QQuickItem *item) {
                     return isText(item) && test::shown(item) && item->property("horizontalAlignment").toInt() == Qt::AlignRight
                            && item->property("text").toString().contains(QLatin1Char(','));
                 })) {
                const QString amount = text->property("text").toString();
                const QRectF at = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
                QVERIFY2(fitsAlong(text) && at.right() <= card.right() + 0.5,
                         qPrintable(QStringLiteral("„%1“ in %2 px, to %3 in a card to %4").arg(amount).arg(text->width())
                                        .arg(at.right()).arg(card.right())));
                ++amounts;
            }
            QVERIFY(amounts >= 2);
        }
        const QRect free = window->screen()->availableGeometry();
        QVERIFY2(free.contains(window->geometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4 on a free area of %5x%6")
                                .arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height())
                                .arg(free.width()).arg(free.height())));
        // In reach once it has the focus, which scrolls its row to it: on a
        // busy machine the scroll may take a moment.
        const auto reachable = [this](QQuickItem *item) {
            item->forceActiveFocus();
            return QTest::qWaitFor([&] { return inReach(item); }, 5000);
        };
        const auto all = &TestMainWindow::itemsUnder;
        QQuickItem *root = window->contentItem();
        const auto tabRecord = [](QQuickItem *tab) {
            const QVariant record = tab->property("modelData");
            return record.canConvert<QJSValue>() ? record.value<QJSValue>().toVariant().toMap() : record.toMap();
        };
        const QList<QQuickItem *> tabs = all(root, [](QQuickItem *item) {
            return item->property("labelWidth").isValid() && item->property("modelData").isValid();
        });
        QCOMPARE(tabs.size(), 13);
        for (QQuickItem *tab : tabs)
            QVERIFY2(reachable(tab), qPrintable(tabRecord(tab).value("label").toString()));

        QQuickItem *close = child("titleBar")->property("windowButtons").value<QQuickItem *>()
                                ->property("closeButton").value<QQuickItem *>();
        QVERIFY2(reachable(close), "the close button");

        // A text shows whole: not cut at its line limit, no wider than its
        // box unless it wraps, and inside the window and every clipping item
        // above it.
        const auto whole = [this](QQuickItem *text) {
            const bool wraps = text->property("wrapMode").toInt() != 0; // Text.NoWrap
            if (text->property("truncated").toBool() || (!wraps && text->implicitWidth() > text->width() + 0.5))
                return false;
            return insideClips(text);
        };
        const auto captionOf = [](QQuickItem *button) {
            const QString label = button->property("label").toString();
            return test::findItem(button, [&](QQuickItem *item) {
                return item != button && item->property("truncated").isValid() && item->property("text").toString() == label;
            });
        };
        const auto insideButton = [](QQuickItem *item) {
            for (QQuickItem *above = item; above; above = above->parentItem()) {
                if (test::isA(above, "RibbonButton"))
                    return true;
            }
            return false;
        };
        const auto headingsWhole = [&](const QString &where) {
            for (const char *name : {"tableTitle", "tableSubtitle", "placeholderTitle", "placeholderSubtitle"}) {
                for (QQuickItem *text : child("content")->findChildren<QQuickItem *>(QLatin1String(name))) {
                    if (test::shown(text) && !text->property("text").toString().isEmpty()) {
                        QVERIFY2(whole(text), qPrintable(where + QStringLiteral(": ") + text->property("text").toString()));
                        // A heading wraps between words, never inside one.
                        const QFontMetricsF metrics(text->property("font").value<QFont>());
                        for (const QString &word : text->property("text").toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                            QVERIFY2(metrics.horizontalAdvance(word) <= text->width() + 0.5,
                                     qPrintable(where + QStringLiteral(": „") + word + QStringLiteral("“ split in „")
                                                + text->property("text").toString() + QStringLiteral("“")));
                    }
                }
            }
        };

        for (QQuickItem *tab : tabs) {
            const QString key = tabRecord(tab).value("key").toString();
            if (key == QStringLiteral("file"))
                continue;
            QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, key), Q_ARG(QVariant, QString()));
            const auto shownButtons = [&] {
                return all(root, [](QQuickItem *item) { return test::isA(item, "RibbonButton") && test::shown(item); });
            };
            QTRY_VERIFY_WITH_TIMEOUT(!shownButtons().isEmpty(), 15000);
            const QList<QQuickItem *> buttons = shownButtons();
            for (QQuickItem *button : buttons) {
                const QString what = key + QStringLiteral(": ") + button->property("label").toString();
                QVERIFY2(reachable(button), qPrintable(what));
                QQuickItem *caption = captionOf(button);
                QVERIFY2(caption && whole(caption), qPrintable(what));
            }

            // With the mouse alone: the arrows at the ends of the row bring
            // every button into full view, one step at a time.
            auto *scroller = qobject_cast<QQuickItem *>(child("ribbonScroller"));
            QVERIFY(scroller);
            scroller->setProperty("contentX", 0);
            QSet<QQuickItem *> seen;
            auto *right = qobject_cast<QQuickItem *>(child("ribbonScrollRight"));
            for (int step = 0; step < 40; ++step) {
                for (QQuickItem *button : buttons) {
                    if (whole(captionOf(button)))
                        seen.insert(button);
                }
                if (!test::shown(right) || right->property("disabled").toBool())
                    break;
                click(right);
            }
            for (QQuickItem *button : buttons)
                QVERIFY2(seen.contains(button), qPrintable(key + QStringLiteral(" by mouse: ") + button->property("label").toString()));

            // The captions under the groups, each scrolled into the middle.
            const QList<QQuickItem *> groupCaptions = all(scroller, [&](QQuickItem *item) {
                return item->property("truncated").isValid() && test::shown(item) && !insideButton(item);
            });
            QVERIFY(!groupCaptions.isEmpty());
            for (QQuickItem *caption : groupCaptions) {
                const qreal middle = caption->mapToItem(scroller->property("contentItem").value<QQuickItem *>(),
                                                        QPointF(caption->width() / 2, 0)).x();
                const qreal end = qMax(0.0, scroller->property("contentWidth").toReal() - scroller->width());
                scroller->setProperty("contentX", qBound(0.0, middle - scroller->width() / 2, end));
                QVERIFY2(whole(caption), qPrintable(key + QStringLiteral(": ") + caption->property("text").toString()));
            }

            // The heading of every view of the tab.
            QStringList views;
            for (QQuickItem *button : buttons) {
                const QString view = recordOf(button).value(QStringLiteral("view")).toString();
                if (!view.isEmpty())
                    views << view;
            }
            for (const QString &view : std::as_const(views)) {
                QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, key), Q_ARG(QVariant, view));
                // The journal's tab shows no table and has no key of its own.
                const QString shown = key == QLatin1String("ops") ? QString() : key + QLatin1Char('.') + view;
                static_cast<void>(test::drawnOnceReady(window, [&] { return window->property("contentKey").toString() == shown; }));
                headingsWhole(key + QLatin1Char('.') + view);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        if (deep) {
            const QStringList cuts = cutsEverywhere(qEnvironmentVariable("BRINMARK_SCREEN_PROBE_SHOTS"));
            for (const QString &cut : cuts)
                qWarning("cut: %s", qPrintable(cut));
            QVERIFY2(cuts.isEmpty(), qPrintable(QStringLiteral("%1 texts cut, the first: %2").arg(cuts.size()).arg(cuts.value(0))));
        }
        const QString shot = qEnvironmentVariable("BRINMARK_SCREEN_PROBE_SHOT");
        if (!shot.isEmpty()) {
            QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("sales")), Q_ARG(QVariant, QString()));
            QVERIFY(test::drawnOnceReady(window, [&] { return window->property("currentTab").toString() == QStringLiteral("sales"); }));
            QVERIFY(window->grabWindow().save(shot));
        }
    }
};

} // namespace

BRINMARK_GUI_TEST(TestMainWindow)
#include "tst_main_window.moc"
