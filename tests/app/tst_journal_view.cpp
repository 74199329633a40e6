// The journal of the operations tab in a small test window: the model's
// reloads are coalesced and wait while the journal is hidden, the document
// actions never let an error out and act on the document asked about, the
// scroll position stays across a reload, and the journal with expanded
// documents and T-accounts is drawn.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentActions.h"
#include "JournalModel.h"
#include "LedgerFixture.h"
#include "QuickItems.h"
#include "Startup.h"
#include "WindowAgent.h"
#include "data/Database.h"
#include "data/DocKind.h"
#include "data/DocumentRepository.h"
#include "services/documents/DocumentQuery.h"
#include "views/documents/Journal.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStyleHints>
#include <QtTest>

namespace {

using namespace tolmo;

namespace {

const char *testWindow = R"(
import QtQuick
import QtQuick.Controls
import Tolmo
ApplicationWindow {
    id: window
    width: 1280; height: 760; visible: true
    color: Theme.appBackground
    property alias journal: journal
    property alias actions: actions
    property alias view: view
    JournalModel { id: journal }
    DocumentActions { id: actions }
    JournalView {
        id: view
        anchors.fill: parent
        anchors.bottomMargin: 10
        journal: journal
        actions: actions
        tAccountOn: true
    }
}
)";

} // namespace

class TestJournalView : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    std::unique_ptr<AppController> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QList<QQmlError> warnings;
    QList<qint64> searchDay;

    QObject *part(const char *name) const { return window->property(name).value<QObject *>(); }
    JournalModel *journal() const { return qobject_cast<JournalModel *>(part("journal")); }
    DocumentActions *actions() const { return qobject_cast<DocumentActions *>(part("actions")); }
    const Database &db() const { return *app->database(); }

    // Whether a visible text of the window reads `text`.
    bool textShown(const QString &text) const
    {
        for (QQuickItem *item : window->contentItem()->findChildren<QQuickItem *>()) {
            if (item->inherits("QQuickText") && item->isVisible() && item->property("text").toString().startsWith(text))
                return true;
        }
        QList<QQuickItem *> pending{window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeLast();
            if (item->inherits("QQuickText") && item->isVisible() && item->property("text").toString().startsWith(text))
                return true;
            pending.append(item->childItems());
        }
        return false;
    }

    QQuickItem *journalList() const
    {
        for (QQuickItem *item : window->findChildren<QQuickItem *>()) {
            if (item->inherits("QQuickListView") && item->property("model").value<QObject *>() == journal())
                return item;
        }
        return nullptr;
    }

    // Sets the search text and waits for its rows: a text that reads the
    // database again is read beside the window.
    static bool searched(JournalModel *model, const QString &text)
    {
        model->setFilter(text);
        return QTest::qWaitFor([model] { return !model->searching(); }, 15000) && model->filter() == text;
    }

    // The documents of the journal's reading from its top to its end, with
    // the total each one's row shows; the pages are read as the list would.
    static QMap<qint64, QString> shownWhole(JournalModel *model)
    {
        QMap<qint64, QString> out;
        const int totalRole = Qt::UserRole + 1 + int(views::JournalRole::Total);
        const auto note = [&] {
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->lineAt(row) < 0)
                    out.insert(model->docIdAt(row), model->data(model->index(row), totalRole).toString());
            }
        };
        // Up to the top first: the list may have read on past the pages
        // the window holds.
        for (qint64 top = -1; top != model->firstDocumentId();) {
            top = model->firstDocumentId();
            note();
            model->fetchRowsAbove();
        }
        for (;;) {
            note();
            if (!model->canFetchMore(QModelIndex()))
                return out;
            model->fetchMore(QModelIndex());
        }
    }

    // What the text finds read straight from the file: the documents of the
    // period whose partner, basis, number, type or lines hold each word in
    // any case, and whose total or a line is each amount, with that total.
    QMap<qint64, QString> foundInFile(const QString &text) const
    {
        const DocumentQuery query = DocumentQuery::parse(text);
        QMap<qint64, QString> out;
        QSqlQuery q = db().exec(
            QStringLiteral("SELECT d.id, COALESCE(p.name, d.partner_label, '') || ' ' || d.basis || ' ' || "
                           "COALESCE(d.number, '') || ' ' || d.type_code || ' ' || "
                           "(SELECT COALESCE(group_concat(e.debit_code || ' ' || e.credit_code || ' ' || e.note, ' '), '') "
                           "FROM entries e WHERE e.document_id = d.id), "
                           "CASE WHEN d.vat_base_cents IS NULL THEN (SELECT COALESCE(SUM(e.amount_cents), 0) "
                           "FROM entries e WHERE e.document_id = d.id) WHEN d.kind = 'vop' THEN d.vat_base_cents "
                           "ELSE d.vat_base_cents + COALESCE(d.vat_amount_cents, 0) END, "
                           "(SELECT group_concat(e.amount_cents) FROM entries e WHERE e.document_id = d.id), d.type_code "
                           "FROM documents d LEFT JOIN partners p ON p.id = d.partner_id WHERE d.doc_date >= ?"),
            {app->periodStart.toString(Qt::ISODate)});
        while (q.next()) {
            const QString folded = (q.value(1).toString() + QLatin1Char(' ') + documentTitle(q.value(4).toString()))
                                       .toCaseFolded();
            const qint64 total = q.value(2).toLongLong();
            const QStringList lines = q.value(3).toString().split(QLatin1Char(','));
            bool found = true;
            for (const QString &word : query.words) {
                // Whole euros find a total or a line of that amount too.
                bool euros = false;
                const qint64 cents = word.toLongLong(&euros) * 100;
                found = found && (folded.contains(word.toCaseFolded())
                                  || (euros && (total == cents || lines.contains(QString::number(cents)))));
            }
            for (const AmountCondition &amount : query.amounts)
                found = found && (total == amount.amount.cents
                                  || lines.contains(QString::number(amount.amount.cents)));
            if (found)
                out.insert(q.value(0).toLongLong(), Money{total}.toString());
        }
        return out;
    }

    QJSValue commandFor(const QString &kind) const
    {
        QVariant command;
        QMetaObject::invokeMethod(part("view"), "commandFor", Q_RETURN_ARG(QVariant, command), Q_ARG(QVariant, kind));
        return command.value<QJSValue>();
    }

    // The documents of a busy day: invoices, payments, a memorial order.
    QList<qint64> loadDay(int count)
    {
        const QString day = QDate::currentDate().toString(Qt::ISODate);
        QString text;
        for (int i = 0; i < count; ++i) {
            text += QStringLiteral("%1 МО 411/702 %2,00 Клиент %3 ООД\n+ 411/4532 %4,00\n")
                        .arg(day)
                        .arg(100 + i)
                        .arg(i % 5)
                        .arg(20 + i);
            if (i % 3 == 0)
                text += QStringLiteral("%1 МО 503/411 %2,00 Клиент %3 ООД\n").arg(day).arg(120 + i).arg(i % 5);
        }
        return test::loadLedger(db(), text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
        QVERIFY(startup::registerFonts());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerWindowAgent();
        app = std::make_unique<AppController>(nullptr);
        QVERIFY(app->openCompany(fixture.copy(), false));
        QVERIFY(app->rights().contains(QStringLiteral("ops.view")));
        test::seedChart(db());
        loadDay(12);
        test::insertDraft(db(), QDate::currentDate());
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        connect(engine.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &list) { warnings += list; });
        engine->loadData(testWindow);
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanupTestCase()
    {
        for (const QQmlError &warning : std::as_const(warnings))
            qWarning("%s", qPrintable(warning.toString()));
        QVERIFY(warnings.isEmpty());
        engine.reset();
    }

    // Many changes in a row read the database once, on the next turn of the
    // event loop; a hidden journal reads it when it is shown again.
    void reloadsAreCoalescedAndWaitWhileHidden()
    {
        JournalModel *model = journal();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        const int before = model->documentCount();
        loadDay(1);
        for (int i = 0; i < 3; ++i)
            Q_EMIT app->documentsChanged();
        QCOMPARE(resets.count(), 0);
        QTRY_COMPARE(resets.count(), 1);
        QTest::qWait(20);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model->documentCount(), before + 2);

        model->setActive(false);
        loadDay(1);
        app->documentsModified();
        QTest::qWait(50);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model->documentCount(), before + 2);
        model->setActive(true);
        QTRY_COMPARE(resets.count(), 2);
        QCOMPARE(model->documentCount(), before + 4);
    }

    // While the window has not drawn its first frame the journal reads
    // nothing and says nothing of being empty; its first page comes once
    // the frame is out.
    void theFirstPageWaitsForTheFirstFrame()
    {
        const int documents = journal()->documentCount();
        QVERIFY(documents > 0);
        app->holdUntilFirstFrame();
        JournalModel fresh;
        QSignalSpy resets(&fresh, &QAbstractItemModel::modelReset);
        QTest::qWait(30);
        QVERIFY(fresh.waiting());
        QCOMPARE(fresh.rowCount(), 0);
        QCOMPARE(resets.count(), 0);
        app->releaseAfterFirstFrame();
        QTRY_COMPARE(fresh.documentCount(), documents);
        QVERIFY(!fresh.waiting());
        QCOMPARE(fresh.rowCount(), journal()->rowCount());
    }

    // The function the window keeps while it asks its question holds the
    // document of that moment: a new selection and a reload before the
    // answer do not turn it onto another document.
    void aCommandActsOnTheDocumentAskedAbout()
    {
        JournalModel *model = journal();
        const qint64 asked = test::insertDraft(db(), QDate::currentDate());
        const qint64 other = test::insertDraft(db(), QDate::currentDate());
        model->reload();
        model->select(asked);
        QJSValue command = commandFor(QStringLiteral("delete"));
        QVERIFY(command.isCallable());
        model->select(other);
        model->reload();
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        const QJSValue result = command.call();
        QCOMPARE(qint64(result.toNumber()), asked);
        QVERIFY(!db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE id = ?"), {asked}).toBool());
        QVERIFY(db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE id = ?"), {other}).toBool());
        QCOMPARE(test::lastToast(toasts).first, QStringLiteral("Изтрита чернова МО"));
        QCOMPARE(test::lastToast(toasts).second, false);

        // A copy is selected once made.
        const qint64 posted = db().scalar(QStringLiteral("SELECT MIN(id) FROM documents WHERE status = 'posted'")).toLongLong();
        model->select(posted);
        command = commandFor(QStringLiteral("clone"));
        const qint64 copy = qint64(command.call().toNumber());
        QVERIFY(copy > posted);
        QCOMPARE(model->selectedId(), copy);
        QTRY_VERIFY(model->hasSelection());
        QVERIFY(model->selectionIsDraft());
    }

    // A search that hides the selected document leaves the window nothing
    // to act on: the commands of the selection are off, and one asked for
    // now runs on no document.
    void aSearchThatHidesTheSelectionDisablesItsCommands()
    {
        JournalModel *model = journal();
        QVERIFY(searched(model, QString()));
        const qint64 posted = db().scalar(QStringLiteral("SELECT MAX(id) FROM documents WHERE status = 'posted'")).toLongLong();
        model->select(posted);
        QVERIFY(model->selectionCanStorno());
        QSignalSpy changes(model, &JournalModel::selectionChanged);
        QVERIFY(searched(model, QStringLiteral("няма-такъв-документ")));
        QVERIFY(changes.count() > 0);
        QCOMPARE(model->selectedId(), qint64(0));
        QVERIFY(!model->hasSelection());
        QVERIFY(!model->selectionCanStorno());
        QVERIFY(!model->selectionCanClone());
        const qint64 before = db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong();
        QCOMPARE(qint64(commandFor(QStringLiteral("storno")).call().toNumber()), qint64(0));
        QCOMPARE(qint64(commandFor(QStringLiteral("clone")).call().toNumber()), qint64(0));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong(), before);
        QVERIFY(searched(model, QString()));
        QVERIFY(!model->hasSelection());
    }

    // The journal by keys: it takes the focus, the arrows move the
    // selection row by row, End goes to the last row, Space closes a
    // document's lines and Enter asks for the selected document.
    void theJournalByKeys()
    {
        JournalModel *model = journal();
        QVERIFY(searched(model, QString()));
        QQuickItem *list = journalList();
        QVERIFY(list);
        QVERIFY(list->property("activeFocusOnTab").toBool());
        model->select(0);
        QVERIFY(!model->hasSelection());
        list->forceActiveFocus();
        QTRY_VERIFY(model->hasSelection());
        QCOMPARE(model->rowOf(model->selectedId(), model->selectedLine()), 0);
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(model->rowOf(model->selectedId(), model->selectedLine()), 1);
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(model->rowOf(model->selectedId(), model->selectedLine()), 0);
        const qint64 first = model->selectedId();
        QVERIFY(model->allExpanded() || model->rowOf(first, 0) >= 0);
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_COMPARE(model->rowOf(first, 0), -1);
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(model->rowOf(first, 0) >= 0);
        QTest::keyClick(window, Qt::Key_End);
        QCOMPARE(model->rowOf(model->selectedId(), model->selectedLine()), model->rowCount() - 1);
        QTest::keyClick(window, Qt::Key_Home);
        QCOMPARE(model->selectedId(), first);
        QSignalSpy asked(part("view"), SIGNAL(previewRequested(double)));
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(qint64(asked.constFirst().at(0).toDouble()), first);
    }

    // The selected entry line is found in the database by its document and
    // its place; a document row has none.
    void selectedEntryId()
    {
        JournalModel *model = journal();
        const qint64 first = model->firstDocumentId();
        model->select(first);
        QCOMPARE(model->selectedEntryId(), qint64(0));
        model->select(first, 1);
        const qint64 expected = db().scalar(QStringLiteral("SELECT id FROM entries WHERE document_id = ? AND line_no = 2"),
                                            {first})
                                    .toLongLong();
        QVERIFY(expected > 0);
        QCOMPARE(model->selectedEntryId(), expected);
        model->select(first, 40);
        QCOMPARE(model->selectedEntryId(), qint64(0));
        QCOMPARE(model->selectedDebit(), QStringLiteral("411")); // the first line stands in
    }

    // Output with nothing to put out says so and writes nothing: labels
    // without an asset in use, the payroll papers of a month without a
    // posted payroll.
    void laterOperationsSaySo()
    {
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        QVERIFY(!actions()->assetLabels(QUrl::fromLocalFile(QStringLiteral("/tmp/x.pdf"))));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Няма активи в употреба, за които да се отпечатат етикети."), true));
        QVERIFY(!actions()->exportSalaryFile(QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt"))));
        QVERIFY(test::lastToast(toasts).second);
        QCOMPARE(actions()->payslips(), 0);
        QCOMPARE(toasts.count(), 3);
    }

    // A failing database or an overflow is a toast, never the end of the
    // program; the T-account logs its failure and shows nothing.
    void errorsBecomeToasts()
    {
        DocumentActions *a = actions();
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        QCOMPARE(a->post(999999), qint64(0));
        QCOMPARE(test::lastToast(toasts), qMakePair(QStringLiteral("Документът не съществува."), true));

        QVERIFY(!a->tAccount(QStringLiteral("411")).isEmpty());
        QVERIFY(a->tAccount(QString()).isEmpty());
        db().exec(QStringLiteral("ALTER TABLE entries RENAME TO entries_away"));
        const int before = toasts.count();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^T-account failed: ")));
        QVERIFY(a->tAccount(QStringLiteral("411")).isEmpty());
        QCOMPARE(toasts.count(), before);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Action failed: ")));
        QCOMPARE(a->reconciliation(), QString());
        QVERIFY(test::lastToast(toasts).second);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Action failed: ")));
        QCOMPARE(a->storno(1), qint64(0));
        QVERIFY(test::lastToast(toasts).second);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot load journal: ")));
        journal()->reload();
        QCOMPARE(journal()->rowCount(), 0);
        db().exec(QStringLiteral("ALTER TABLE entries_away RENAME TO entries"));
        journal()->reload();
        QVERIFY(journal()->rowCount() > 0);
        QVERIFY(a->reconciliation().startsWith(QStringLiteral("Дебит = Кредит = ")));
    }

    // The T-account, the reconciliation and the document actions ask for the
    // acting user's right before they read or change anything.
    void actionsNeedTheRight()
    {
        DocumentActions *a = actions();
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        const qint64 draft = test::insertDraft(db(), QDate::currentDate());
        const QString user = app->userName();
        db().exec(QStringLiteral("INSERT OR IGNORE INTO roles (code, name, note, builtin) VALUES ('seller', 'Търговец', '', 0)"));
        db().exec(QStringLiteral("INSERT OR IGNORE INTO role_rights (role_code, right_key) VALUES ('seller', 'sales.view')"));
        const QString role = db().scalar(QStringLiteral("SELECT role FROM users WHERE full_name = ?"), {user}).toString();
        db().exec(QStringLiteral("UPDATE users SET role = 'seller' WHERE full_name = ?"), {user});

        QVERIFY(a->tAccount(QStringLiteral("411")).isEmpty());
        QVERIFY(test::lastToast(toasts).first.startsWith(QStringLiteral("Нямате право за това действие")));
        toasts.clear();
        QCOMPARE(a->reconciliation(), QString());
        QVERIFY(test::lastToast(toasts).first.startsWith(QStringLiteral("Нямате право за това действие")));
        toasts.clear();
        QCOMPARE(a->post(draft), qint64(0));
        QCOMPARE(a->deleteDraft(draft), qint64(0));
        QVERIFY(test::lastToast(toasts).second);
        QCOMPARE(db().scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {draft}).toString(),
                 QStringLiteral("draft"));

        db().exec(QStringLiteral("UPDATE users SET role = ? WHERE full_name = ?"), {role, user});
        QVERIFY(!a->tAccount(QStringLiteral("411")).isEmpty());
        QVERIFY(a->deleteDraft(draft) != 0);
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE id = ?"), {draft}).toInt(), 0);
    }

    // The rows the user sees stay in place when the journal is rebuilt.
    void aReloadKeepsTheScrollPosition()
    {
        QQuickItem *list = nullptr;
        for (QQuickItem *item : window->findChildren<QQuickItem *>()) {
            if (item->inherits("QQuickListView") && item->property("model").value<QObject *>() == journal())
                list = item;
        }
        QVERIFY(list);
        journal()->setAllExpanded(true);
        QTRY_VERIFY(list->property("contentHeight").toReal() > list->height() + 200);
        list->setProperty("contentY", 320.0);
        const int top = 10;
        const qint64 docAtTop = journal()->docIdAt(top);
        const int lineAtTop = journal()->lineAt(top);
        journal()->reload();
        QCOMPARE(journal()->rowOf(docAtTop, lineAtTop), top);
        QCOMPARE(list->property("contentY").toReal(), 320.0);

        // Collapsing the first document takes rows away above: the row at
        // the top stays at the top.
        const qint64 firstDoc = journal()->firstDocumentId();
        journal()->toggle(firstDoc);
        const int moved = journal()->rowOf(docAtTop, lineAtTop);
        QVERIFY(moved < top);
        QCOMPARE(list->property("contentY").toReal(), moved * 32.0);
        journal()->toggle(firstDoc);
        QCOMPARE(list->property("contentY").toReal(), 320.0);
        list->setProperty("contentY", 0.0);
    }

    // More documents than a page: the first page is there at once and the
    // next ones arrive as the list is scrolled down to them, with the rows,
    // the search and the selection as a reading of the whole range has them.
    void thePagesArriveAsTheListScrolls()
    {
        JournalModel *model = journal();
        // Many screens of rows: more than the window of three pages holds.
        loadDay(90);
        model->reload();
        QQuickItem *list = journalList();
        QVERIFY(list);
        const QString search = QStringLiteral("Клиент 3");
        QVERIFY(searched(model, search));
        const int found = model->documentCount();
        QVERIFY(searched(model, QString()));
        const int all = model->documentCount();
        const int rows = model->rowCount();
        QVERIFY(all > 8 && found > 0 && found < all);
        QVERIFY(!model->canFetchMore(QModelIndex()));
        QStringList whole;
        for (int row = 0; row < rows; ++row)
            whole << QStringLiteral("%1.%2").arg(model->docIdAt(row)).arg(model->lineAt(row));
        const qint64 chosen = model->docIdAt(rows - 1);

        const int page = JournalModel::firstPage();
        JournalModel::setFirstPage(10);
        // Another reading starts from the top.
        QVERIFY(searched(model, QStringLiteral("чернови")));
        QVERIFY(searched(model, QString()));
        model->select(chosen, 0);
        // The pages that fill the list are read at once, no more.
        QVERIFY(model->documentCount() >= 10 && model->documentCount() < all);
        QVERIFY(model->canFetchMore(QModelIndex()));
        // The last document is not among the rows read, and still selected.
        QCOMPARE(model->selectedId(), chosen);
        QVERIFY(model->hasSelection());
        QCOMPARE(model->rowOf(chosen, 0), -1);

        // Scrolled down with the mouse wheel: near the end of the rows read
        // the list asks for the next page, until the range is read.
        const QPointF centre = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        QElapsedTimer clock;
        clock.start();
        const auto wheelDown = [&] {
            QWheelEvent wheel(centre, window->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // The list reads the speed of the wheel from the events' times.
            wheel.setTimestamp(quint64(clock.elapsed()) + 1000);
            QCoreApplication::sendEvent(window, &wheel);
            return !model->canFetchMore(QModelIndex());
        };
        QTRY_VERIFY_WITH_TIMEOUT(wheelDown(), 30000);
        // At the end of the range the journal holds a window of pages around
        // what the list shows: the last rows of the whole reading.
        const auto key = [model](int row) { return QStringLiteral("%1.%2").arg(model->docIdAt(row)).arg(model->lineAt(row)); };
        QVERIFY(model->journal().documents().size() <= 3 * 10);
        QVERIFY(model->canFetchAbove());
        const int held = model->rowCount();
        QVERIFY(held > 0 && held < rows);
        for (int row = 0; row < held; ++row)
            QCOMPARE(key(row), whole.at(rows - held + row));
        QCOMPARE(model->selectedId(), chosen);
        QCOMPARE(model->selectedLine(), 0);
        QVERIFY(model->data(model->index(model->rowOf(chosen, 0)), Qt::UserRole + 1 + int(tolmo::views::JournalRole::Selected))
                    .toBool());
        // A reload after a change reads the window the user had scrolled
        // to again: the rows in view stay.
        const auto rowAtTop = [list] {
            int row = -1;
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 0),
                                      Q_ARG(qreal, list->property("contentY").toReal() + 1));
            return row;
        };
        QTRY_VERIFY(rowAtTop() > 0);
        const QString atTop = key(rowAtTop());
        model->reload();
        QCOMPARE(model->rowCount(), held);
        QCOMPARE(key(rowAtTop()), atTop);
        const QString file = QDir::current().filePath(QStringLiteral("journal-scrolled.png"));
        QVERIFY(window->grabWindow().save(file));
        qInfo("journal scrolled to its last page: %s", qPrintable(file));

        // Scrolled back up: the pages let go are read again, up to the
        // first rows of the whole reading; the selection stays.
        const auto wheelUp = [&] {
            QWheelEvent wheel(centre, window->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            wheel.setTimestamp(quint64(clock.elapsed()) + 1000);
            QCoreApplication::sendEvent(window, &wheel);
            return !model->canFetchAbove() && rowAtTop() == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(wheelUp(), 30000);
        QVERIFY(model->journal().documents().size() <= 3 * 10);
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(key(row), whole.at(row));
        QCOMPARE(model->selectedId(), chosen);
        QVERIFY(model->hasSelection());

        // A search over pages reads its own first page from the database,
        // and the pages after it as far as they go.
        QVERIFY(searched(model, search));
        QVERIFY(model->documentCount() >= qMin(found, 10));
        QSet<qint64> seen;
        const auto note = [&] {
            for (int row = 0; row < model->rowCount(); ++row)
                seen.insert(model->docIdAt(row));
        };
        note();
        while (model->canFetchMore(QModelIndex())) {
            model->fetchMore(QModelIndex());
            note();
        }
        QCOMPARE(int(seen.size()), found);
        QVERIFY(searched(model, QString()));
        JournalModel::setFirstPage(page);
        model->reload();
        list->setProperty("contentY", 0.0);
    }

    // A search over pages is read beside the window: the rows shown stay
    // while it is read, a text typed on calls off the search before it, and
    // only the last text's rows arrive, the same as a reading of it here.
    // A search after a posting, or one under way when it comes, finds the
    // new document.
    void typingSearchesBesideTheWindow()
    {
        JournalModel *model = journal();
        const int page = JournalModel::firstPage();
        JournalModel::setFirstPage(5);
        // More than the list shows at once.
        loadDay(30);
        QVERIFY(searched(model, QStringLiteral("чернови")));
        QVERIFY(searched(model, QString()));
        QVERIFY(model->canFetchMore(QModelIndex()));
        const auto keys = [model] {
            QStringList out;
            for (int row = 0; row < model->rowCount(); ++row)
                out << QStringLiteral("%1.%2").arg(model->docIdAt(row)).arg(model->lineAt(row));
            return out;
        };
        const QStringList before = keys();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        const QStringList typed = {QStringLiteral("К"), QStringLiteral("Кл"), QStringLiteral("Клиент"),
                                   QStringLiteral("Клиент 3")};
        for (const QString &text : typed) {
            model->setFilter(text);
            QVERIFY(model->searching());
            QCOMPARE(model->filter(), text);
            QCOMPARE(keys(), before);
            QVERIFY(!model->canFetchMore(QModelIndex()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!model->searching(), 15000);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model->filter(), typed.last());
        views::Journal here;
        here.setFilter(typed.last());
        const DocumentQuery query = DocumentQuery::parse(typed.last());
        QCOMPARE(here.load(db(), views::journalRange(query, app->periodStart), 1000), QString());
        QVERIFY(here.documentCount() > 0);
        // The list reads on as far as it shows: the documents it holds are
        // the first ones of the reading here.
        QList<qint64> shown;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->lineAt(row) < 0)
                shown << model->docIdAt(row);
        }
        QList<qint64> direct;
        for (int row = 0; row < here.rowCount(); ++row) {
            if (here.keyOf(row).second < 0)
                direct << here.keyOf(row).first;
        }
        QVERIFY(shown.size() >= 5);
        const qsizetype at = direct.indexOf(shown.constFirst());
        QVERIFY(at >= 0);
        QCOMPARE(shown, direct.mid(at, shown.size()));

        const QString day = QDate::currentDate().toString(Qt::ISODate);
        const qint64 posted =
            test::loadLedger(db(), day + QStringLiteral(" МО 411/702 77,00 Неповторим Партньор ООД\n")).constLast();
        app->documentsModified();
        QVERIFY(searched(model, QStringLiteral("неповторим")));
        QCOMPARE(model->documentCount(), 1);
        QCOMPARE(model->firstDocumentId(), posted);
        // Posted while the search is read: it is read again with the change.
        model->setFilter(QStringLiteral("партньор"));
        QVERIFY(model->searching());
        const qint64 another =
            test::loadLedger(db(), day + QStringLiteral(" МО 411/702 78,00 Неповторим Партньор ООД\n")).constLast();
        app->documentsModified();
        QTRY_VERIFY_WITH_TIMEOUT(!model->searching() && model->rowOf(another, -1) >= 0, 15000);
        QVERIFY(model->rowOf(posted, -1) >= 0);

        JournalModel::setFirstPage(page);
        QVERIFY(searched(model, QString()));
        model->reload();
        QQuickItem *list = journalList();
        list->setProperty("contentY", list->property("originY"));
    }

    // Texts typed faster than they are read: the list shows the last one's
    // documents, all of them page by page and each with its total, as the
    // file holds them; typed back to nothing, the whole period again.
    void theLastTextTypedIsShown_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("least"); // documents found at least; -1: none at all
        QTest::newRow("digits of a number") << QStringList{QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("120"), QStringLiteral("1204")} << 2;
        QTest::newRow("an amount") << QStringList{QStringLiteral("="), QStringLiteral("=1"), QStringLiteral("=1000"), QStringLiteral("=1000,0"), QStringLiteral("=1000,00")} << 2;
        QTest::newRow("a name in small letters") << QStringList{QStringLiteral("п"), QStringLiteral("пе"), QStringLiteral("петров")} << 2;
        QTest::newRow("the name in capitals") << QStringList{QStringLiteral("П"), QStringLiteral("ПЕ"), QStringLiteral("ПЕТРОВ")} << 2;
        QTest::newRow("a document's number") << QStringList{QStringLiteral("number")} << 1;
        QTest::newRow("a word found nowhere") << QStringList{QStringLiteral("Щ"), QStringLiteral("Ща"), QStringLiteral("Щастие")} << -1;
        QTest::newRow("back to nothing") << QStringList{QStringLiteral("Щастие"), QStringLiteral("Щаст"), QStringLiteral("Щ"), QString()} << 20;
    }

    void theLastTextTypedIsShown()
    {
        QFETCH(QStringList, typed);
        QFETCH(int, least);
        JournalModel *model = journal();
        if (searchDay.isEmpty()) {
            const QString day = QDate::currentDate().toString(Qt::ISODate);
            searchDay = test::loadLedger(db(), day + QStringLiteral(" МО 411/702 800,00 Иван Петров ЕТ\n+ 411/4532 200,00\n: ф-ра 1204\n")
                                                   + day + QStringLiteral(" МО 503/411 1000,00 Петрова и сие ООД\n")
                                                   + day + QStringLiteral(" МО 411/702 1000,01 Стоян Стоянов ЕООД\n: ф-ра 12045\n"));
            app->documentsModified();
        }
        if (typed == QStringList{QStringLiteral("number")})
            typed = {db().scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {searchDay.at(1)}).toString()};
        const int page = JournalModel::firstPage();
        JournalModel::setFirstPage(4);
        const auto restore = qScopeGuard([page] { JournalModel::setFirstPage(page); });
        QVERIFY(searched(model, QStringLiteral("чернови")));
        for (const QString &text : std::as_const(typed))
            model->setFilter(text);
        QTRY_VERIFY_WITH_TIMEOUT(!model->searching(), 15000);
        QCOMPARE(model->filter(), typed.constLast());
        const QMap<qint64, QString> shown = shownWhole(model);
        QCOMPARE(shown, foundInFile(typed.constLast()));
        if (least < 0) {
            QVERIFY(shown.isEmpty());
            QTRY_VERIFY(textShown(QStringLiteral("Няма документи, които отговарят на търсенето.")));
        } else {
            QVERIFY2(shown.size() >= least, qPrintable(QString::number(shown.size())));
        }
        QVERIFY(searched(model, QString()));
        model->reload();
    }

    // A posting, a storno, a draft posted or deleted while a search is shown
    // or read: the rows that arrive hold the change. The selection goes with
    // its document while the search shows it, and with it once hidden.
    void aSearchSeesTheChanges()
    {
        JournalModel *model = journal();
        const int page = JournalModel::firstPage();
        JournalModel::setFirstPage(4);
        const auto restore = qScopeGuard([page] { JournalModel::setFirstPage(page); });
        const QString day = QDate::currentDate().toString(Qt::ISODate);
        const QString text = QStringLiteral("петров");
        const qint64 first =
            test::loadLedger(db(), day + QStringLiteral(" МО 411/702 31,00 Мария Петрова ЕООД\n")).constLast();
        app->documentsModified();
        QTRY_VERIFY(model->rowOf(first, -1) >= 0);
        model->select(first);
        QVERIFY(searched(model, text));
        QCOMPARE(shownWhole(model), foundInFile(text));
        QCOMPARE(model->selectedId(), first);
        QVERIFY(model->selectionCanStorno());

        // Shown: a posting and a storno.
        const qint64 second =
            test::loadLedger(db(), day + QStringLiteral(" МО 411/702 32,00 Мария Петрова ЕООД\n")).constLast();
        app->documentsModified();
        QTRY_VERIFY(shownWhole(model).contains(second));
        const qint64 storno = actions()->storno(first);
        QVERIFY(storno > 0);
        QTRY_VERIFY(shownWhole(model).contains(storno));
        QCOMPARE(shownWhole(model), foundInFile(text));

        // Read meanwhile: a draft posted, another deleted, and postings
        // between the keystrokes, each in the window's own transaction.
        Document draft;
        draft.typeCode = QStringLiteral("МО");
        draft.kind = DocKind::order;
        draft.date = QDate::currentDate();
        draft.partnerName = QStringLiteral("Петров Чернова");
        draft.lines = {EntryLine{}};
        draft.lines[0].debit = QStringLiteral("411");
        draft.lines[0].credit = QStringLiteral("702");
        draft.lines[0].amount = Money{4000};
        const qint64 kept = DocumentRepository(db()).insertDraft(draft);
        const qint64 gone = DocumentRepository(db()).insertDraft(draft);
        db().exec(QStringLiteral("UPDATE documents SET partner_label = 'Петров Чернова' WHERE id IN (?, ?)"), {kept, gone});
        app->documentsModified();
        QTRY_VERIFY(model->rowOf(gone, -1) >= 0);
        QList<qint64> typedPostings;
        for (int i = 0; i < 12; ++i) {
            model->setFilter(i % 2 ? QStringLiteral("иван") : QStringLiteral("мария"));
            QVERIFY(model->searching());
            typedPostings << test::loadLedger(db(), day + QStringLiteral(" МО 411/702 %1,00 Мария Петрова ЕООД\n").arg(40 + i)).constLast();
            app->documentsModified();
        }
        model->setFilter(QStringLiteral("петро"));
        QVERIFY(model->searching());
        QVERIFY(actions()->post(kept) > 0);
        QVERIFY(actions()->deleteDraft(gone) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!model->searching(), 15000);
        const QMap<qint64, QString> shown = shownWhole(model);
        QCOMPARE(shown, foundInFile(QStringLiteral("петро")));
        QVERIFY(shown.contains(kept) && !shown.contains(gone) && shown.contains(typedPostings.constLast()));

        // A search that hides the selection takes it away.
        model->select(second);
        QVERIFY(searched(model, QStringLiteral("Стоянов")));
        QVERIFY(!model->hasSelection());
        QCOMPARE(qint64(commandFor(QStringLiteral("storno")).call().toNumber()), qint64(0));
        QVERIFY(searched(model, QString()));
        model->reload();
    }

    // A change while a search reads, and the text then typed back to the
    // one whose rows are shown: those rows are read again with the change.
    void aChangeWhileASearchReadsStays()
    {
        JournalModel *model = journal();
        // The whole period in memory, which answers the text typed back.
        QVERIFY(searched(model, QStringLiteral("Клиент")));
        QVERIFY(searched(model, QString()));
        QVERIFY(!model->canFetchMore(QModelIndex()));
        model->setFilter(QStringLiteral("чернови"));
        QVERIFY(model->searching());
        const qint64 posted = test::loadLedger(db(), QDate::currentDate().toString(Qt::ISODate)
                                                         + QStringLiteral(" МО 411/702 61,00 Клиент 1 ООД\n"))
                                  .constLast();
        // The reload the change asks for, while the search reads.
        model->reload();
        model->setFilter(QString());
        QTRY_VERIFY(!model->searching() && model->rowOf(posted, -1) >= 0);
        QCOMPARE(shownWhole(model), foundInFile(QString()));
    }

    // A change while a search is shown reads the search again beside the
    // window, which may take the whole year to find its rows: the rows
    // shown stay, in place, until the new ones arrive with the change.
    void aChangeUnderASearchIsReadBeside()
    {
        JournalModel *model = journal();
        QVERIFY(searched(model, QStringLiteral("петров")));
        const qint64 top = model->firstDocumentId();
        const int rows = model->rowCount();
        QSignalSpy arrived(model, &JournalModel::searchArrived);
        QSignalSpy rebuilt(model, &JournalModel::layoutRebuilt);
        const qint64 posted = test::loadLedger(db(), QDate::currentDate().toString(Qt::ISODate)
                                                         + QStringLiteral(" МО 411/702 62,00 Мария Петрова ЕООД\n"))
                                  .constLast();
        // What the list shows as the search starts.
        struct Shown {
            int rows = -1;
            qint64 top = 0;
            int posted = 0;
            QString text;
        } shown;
        const QMetaObject::Connection watch = connect(model, &JournalModel::searchingChanged, this, [&] {
            if (model->searching())
                shown = {model->rowCount(), model->firstDocumentId(), model->rowOf(posted, -1), model->filter()};
        });
        const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
        app->documentsModified();
        QTRY_VERIFY(shown.rows >= 0 && !model->searching() && model->rowOf(posted, -1) >= 0);
        QCOMPARE(shown.rows, rows);
        QCOMPARE(shown.top, top);
        QCOMPARE(shown.posted, -1);
        QCOMPARE(shown.text, QStringLiteral("петров"));
        QCOMPARE(arrived.count(), 0);
        QVERIFY(rebuilt.count() > 0);
        QCOMPARE(shownWhole(model), foundInFile(QStringLiteral("петров")));
        QVERIFY(searched(model, QString()));
    }

    // A text typed while the journal is not shown (the search of another
    // tab's list) reads nothing then; shown, the journal reads it beside
    // the window.
    void aSearchTypedElsewhereWaitsForTheJournal()
    {
        JournalModel *model = journal();
        const int page = JournalModel::firstPage();
        JournalModel::setFirstPage(4);
        const auto restore = qScopeGuard([page] { JournalModel::setFirstPage(page); });
        QVERIFY(searched(model, QStringLiteral("чернови")));
        QVERIFY(searched(model, QString()));
        const auto held = [model] {
            QList<qint64> ids;
            for (const tolmo::Document &document : model->journal().documents())
                ids << document.id;
            return ids;
        };
        const QList<qint64> before = held();
        model->setActive(false);
        // Put back for the tests after this one, however it ends.
        const auto shown = qScopeGuard([model] { model->setActive(true); });
        model->setFilter(QStringLiteral("Стоянов"));
        QTest::qWait(20);
        QVERIFY(!model->searching());
        QCOMPARE(held(), before);
        // The list asking for more rows meanwhile reads none of the new text.
        model->fetchMore(QModelIndex());
        model->fetchRowsAbove();
        QCOMPARE(held(), before);
        QSignalSpy searching(model, &JournalModel::searchingChanged);
        model->setActive(true);
        QTRY_VERIFY(searching.count() == 2 && !model->searching());
        QCOMPARE(model->filter(), QStringLiteral("Стоянов"));
        QCOMPARE(shownWhole(model), foundInFile(QStringLiteral("Стоянов")));
        QVERIFY(searched(model, QString()));
    }

    // "чернови" reads the drafts of every date the same way, page by page,
    // and drafts alone.
    void theDraftsArrivePageByPage()
    {
        JournalModel *model = journal();
        QList<qint64> earlier;
        for (int years = 1; years <= 4; ++years)
            earlier << test::insertDraft(db(), app->periodStart.addYears(-years));
        const int drafts =
            db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft'")).toInt();
        const auto onlyDrafts = [model] {
            const int status = Qt::UserRole + 1 + int(tolmo::views::JournalRole::StatusKey);
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->lineAt(row) < 0 && model->data(model->index(row), status).toString() != QLatin1String("draft"))
                    return false;
            }
            return true;
        };
        const int page = JournalModel::firstPage();
        JournalModel::setFirstPage(2);
        QVERIFY(searched(model, QStringLiteral("чернови")));
        QVERIFY(model->documentCount() >= 2);
        QVERIFY(onlyDrafts());
        // Read alone, not picked out of every document of the company: a
        // window of pages of drafts, all of them on the way down.
        QSet<qint64> seen;
        const auto note = [&] {
            for (const tolmo::Document &document : model->journal().documents())
                seen.insert(document.id);
            return onlyDrafts() && model->journal().documents().size() <= 3 * 2;
        };
        QVERIFY(note());
        while (model->canFetchMore(QModelIndex())) {
            model->fetchMore(QModelIndex());
            QVERIFY(note());
        }
        // The list fills itself at first, and the first pages may have gone.
        while (model->canFetchAbove()) {
            model->fetchRowsAbove();
            QVERIFY(note());
        }
        QCOMPARE(int(seen.size()), drafts);
        JournalModel::setFirstPage(page);
        QVERIFY(searched(model, QString()));
        for (qint64 id : std::as_const(earlier))
            DocumentRepository(db()).deleteDraft(id);
        model->reload();
    }

    // A double click on a collapsed document expands it once, selects it and
    // asks for it to be opened.
    void doubleClickAsksForTheDocument()
    {
        JournalModel *model = journal();
        QTRY_VERIFY(!model->searching() && !model->waiting());
        model->setAllExpanded(false);
        QSignalSpy previews(part("view"), SIGNAL(previewRequested(double)));
        const qint64 first = model->firstDocumentId();
        // On a busy machine the list may still be placing its rows after
        // they folded: the row is looked up afresh and double-clicked
        // until its document is asked for.
        const auto doubleClickRow = [&](int line, int count) {
            for (int attempt = 0; attempt < 5 && previews.count() < count; ++attempt) {
                QQuickItem *row = nullptr;
                if (!QTest::qWaitFor(
                        [&] {
                            return (row = test::findItem(window->contentItem(), [&](QQuickItem *item) {
                                        const QVariant id = item->property("docId");
                                        const QVariant at = item->property("line");
                                        return id.isValid() && qint64(id.toDouble()) == first && at.isValid()
                                            && at.toInt() == line && test::shown(item) && item->height() > 0;
                                    }));
                        },
                        3000))
                    continue;
                QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
                const QPointF centre = row->mapToScene(QPointF(300, row->height() / 2));
                QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
                (void)QTest::qWaitFor([&] { return previews.count() >= count; }, 3000);
            }
        };
        doubleClickRow(-1, 1);
        QCOMPARE(previews.count(), 1);
        QCOMPARE(previews.at(0).at(0).toLongLong(), first);
        QCOMPARE(model->rowOf(first, 0), 1);
        QCOMPARE(model->selectedId(), first);
        QCOMPARE(model->selectedLine(), -1);

        // On an entry line: the line is selected and its document asked for.
        doubleClickRow(0, 2);
        QCOMPARE(previews.count(), 2);
        QCOMPARE(previews.at(1).at(0).toLongLong(), first);
        QCOMPARE(model->selectedLine(), 0);
    }

    // A document id beyond 32 bits reaches the preview whole: the rows and
    // the signals of the window carry ids as they are.
    void largeIdsReachThePreview()
    {
        JournalModel *model = journal();
        const qint64 last = db().scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
        db().exec(QStringLiteral("INSERT INTO documents (id, type_code, kind, doc_date, status) "
                                 "SELECT 2999999999, type_code, kind, doc_date, 'draft' FROM documents WHERE id = ?"),
                  {last});
        const qint64 big = test::insertDraft(db(), QDate::currentDate());
        QCOMPARE(big, qint64(3000000000));
        model->reload();
        model->setAllExpanded(false);
        QQuickItem *list = test::findItem(window->contentItem(), [](QQuickItem *item) { return test::isA(item, "QQuickListView"); });
        QVERIFY(list);
        QSignalSpy previews(part("view"), SIGNAL(previewRequested(double)));
        // On a busy machine the list may still be placing or rebuilding its
        // rows when the row is first found, and the click then lands beside
        // it: the row is looked up afresh and clicked until the preview is
        // asked for.
        for (int attempt = 0; attempt < 5 && previews.isEmpty(); ++attempt) {
            QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, model->rowOf(big, -1)),
                                              Q_ARG(int, 1)));
            QQuickItem *row = nullptr;
            QTRY_VERIFY((row = test::findItem(window->contentItem(), [big](QQuickItem *item) {
                             const QVariant id = item->property("docId");
                             return id.isValid() && id.toLongLong() == big && test::shown(item) && item->height() > 0;
                         })));
            QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
            const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
            QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
            (void)QTest::qWaitFor([&previews] { return !previews.isEmpty(); }, 3000);
        }
        QCOMPARE(previews.count(), 1);
        QCOMPARE(previews.at(0).at(0).toLongLong(), big);
        QCOMPARE(model->selectedId(), big);
        db().exec(QStringLiteral("DELETE FROM documents WHERE id IN (2999999999, ?)"), {big});
        model->reload();
    }

    // With nothing to show the list says why: an empty period, or a search
    // that finds nothing.
    void emptyJournalSaysWhy()
    {
        JournalModel *model = journal();
        QVERIFY(searched(model, QStringLiteral("няма-такъв-документ")));
        QCOMPARE(model->rowCount(), 0);
        QTRY_VERIFY(textShown(QStringLiteral("Няма документи, които отговарят на търсенето.")));
        QVERIFY(searched(model, QStringLiteral("1.1990")));
        QCOMPARE(model->rowCount(), 0);
        QTRY_VERIFY(textShown(QStringLiteral("Няма документи, които отговарят на търсенето.")));
        QVERIFY(searched(model, QString()));
        QVERIFY(model->rowCount() > 0);
    }

    void screenshot()
    {
        JournalModel *model = journal();
        // A memorial order of 510 lines on 411: its T-account lists the
        // latest 500 and says so.
        const QString day = QDate::currentDate().toString(Qt::ISODate);
        QString many = day + QStringLiteral(" МО 411/702 1,00\n");
        for (int i = 1; i < 510; ++i)
            many += QStringLiteral("+ 411/702 1,00\n");
        test::loadLedger(db(), many);
        app->documentsModified();
        model->setAllExpanded(true);
        model->setAllExpanded(false);
        const qint64 first = model->firstDocumentId();
        model->toggle(first);
        const qint64 second = model->docIdAt(model->rowOf(first, -1) + 4);
        model->toggle(second);
        model->select(first, 0);
        QTRY_COMPARE(model->selectedDebit(), QStringLiteral("411"));
        QTRY_VERIFY(textShown(QStringLiteral("Показани са последните 500 от ")));
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, QStringLiteral("journal.png")));
    }

    // A search under way when its model goes, or when another company opens
    // (the last test: the others' company goes): nothing arrives from the
    // company before, the text stays for the next one, and nothing of the
    // journal's reads the file before once the window has let it go.
    void aSearchUnderWayWhenTheCompanyGoes()
    {
        const int page = JournalModel::firstPage();
        JournalModel::setFirstPage(4);
        const auto restore = qScopeGuard([page] { JournalModel::setFirstPage(page); });
        {
            JournalModel gone;
            gone.setFilter(QStringLiteral("Щастие"));
            QVERIFY(gone.searching());
        }
        JournalModel *model = journal();
        const QString path = db().path;
        QVERIFY(searched(model, QStringLiteral("чернови")));
        QVERIFY(searched(model, QStringLiteral("петров")));
        QVERIFY(model->documentCount() > 0);
        model->setFilter(QStringLiteral("Стоянов"));
        QVERIFY(model->searching());
        QVERIFY(app->openCompany(fixture.copy(), false));
        QTRY_VERIFY_WITH_TIMEOUT(!model->searching(), 15000);
        QTest::qWait(50);
        QCOMPARE(model->filter(), QStringLiteral("Стоянов"));
        QCOMPARE(shownWhole(model), foundInFile(QStringLiteral("Стоянов")));
        const std::unique_ptr<Database> before = Database::openReadOnly(path);
        QVERIFY(before->waitForOtherConnections(5000));
    }
};

} // namespace

BRINMARK_GUI_TEST(TestJournalView)
#include "tst_journal_view.moc"
