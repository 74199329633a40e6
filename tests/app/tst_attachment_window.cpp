// The attached files in the real window, offscreen, by keys and clicks: a
// file saved under the name the user types, wherever the user names it; the
// list of a record's files that shows a file attached while it is open, and
// says so when a search finds nothing; the sizes of Qt's own file dialog in
// the program's units.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "LedgerFixture.h"
#include "QuickItems.h"
#include "Startup.h"
#include "TableModel.h"
#include "WindowAgent.h"

#include "data/Database.h"
#include "services/attachments/AttachmentService.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using test::findItem;
using test::shown;

class TestAttachmentWindow : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    test::TemplateCompanies fixture;
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<AppController> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<QSignalSpy> toasts;
    QQuickWindow *window = nullptr;

    QObject *child(const char *name) const { return window->findChild<QObject *>(QLatin1String(name)); }
    TableModel *content() const { return window->property("contentModel").value<TableModel *>(); }
    QString lastToast() const { return test::lastToast(*toasts).first; }

    void openWindow()
    {
        scratch = std::make_unique<QTemporaryDir>();
        app = std::make_unique<AppController>(nullptr);
        QVERIFY(app->openCompany(fixture.copy(scratch->filePath(QStringLiteral("firms"))), false));
        // No program of the desktop opens a file here: each is offered for
        // saving, as on a computer without a PDF reader.
        app->fileOpener = [](const QString &) { return false; };
        toasts = std::make_unique<QSignalSpy>(app.get(), &AppController::toastRequested);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = test::loadMainWindow(*engine, {{QStringLiteral("initialTab"), QStringLiteral("rep")}});
        QVERIFY(window);
        window->resize(1280, 800);
        QTRY_COMPARE(window->width(), 1280);
    }

    void closeWindow()
    {
        engine.reset();
        window = nullptr;
        toasts.reset();
        app.reset();
    }

    QString folder(const QString &name) const
    {
        const QString path = scratch->filePath(name);
        QDir().mkpath(path);
        return path;
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), bytes.size());
    }

    static QByteArray read(const QString &path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    void click(QQuickItem *item) { QVERIFY(test::clickItem(window, item)); }
    void typeText(const QString &text) { test::typeText(window, text); }

    // The item of the file dialog on the screen that matches.
    QQuickItem *dialogItem(const std::function<bool(QQuickItem *)> &match) const
    {
        return findItem(window->contentItem(), [&](QQuickItem *item) { return shown(item) && match(item); });
    }
    QQuickItem *nameField() const
    {
        return dialogItem([](QQuickItem *item) { return item->objectName() == QLatin1String("fileNameTextField"); });
    }
    QQuickItem *dialogButton(const QString &text) const
    {
        return dialogItem([&](QQuickItem *item) {
            return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
        });
    }

    // A PDF attached to the inbox and opened from the window: no program
    // takes it, so the window asks where to save it.
    void offerPdf(const QByteArray &bytes)
    {
        const IdResult file = AttachmentService(*app->database(), app->userName())
                                  .addToInbox(QStringLiteral("договор.pdf"), bytes, QString());
        QVERIFY2(file.ok(), qPrintable(file.error));
        QMetaObject::invokeMethod(window, "runAction",
                                  Q_ARG(QVariant, QStringLiteral("openAttachment:%1").arg(file.id)));
        QTRY_VERIFY(child("offeredSaveDialog")->property("visible").toBool());
        QTRY_VERIFY(nameField());
        QVERIFY(test::windowSettled(window));
    }

    // The dialog shows another folder, as after the user went there.
    void goTo(const QString &path)
    {
        child("offeredSaveDialog")->setProperty("currentFolder", QUrl::fromLocalFile(path));
        QTRY_COMPARE(nameField()->property("text").toString(), QString());
        QVERIFY(test::windowSettled(window));
    }

    void screenshot(const QString &name)
    {
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, QStringLiteral("attachments-%1.png").arg(name)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The proposed files go to a home of this test's own.
        QVERIFY(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        fixture.create(true);
        startup::registerFonts();
        startup::installTranslations();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerWindowAgent();
    }

    void cleanup() { closeWindow(); }

    // A name typed over the proposed one, or into the emptied field of
    // another folder, is where the file goes, whether the user clicks the
    // button or presses Return; a "%" or "#" of the name stays as typed.
    void savedUnderTypedName_data()
    {
        QTest::addColumn<bool>("otherFolder");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("over the proposal, button") << false << "restored-contract.pdf" << false;
        QTest::newRow("over the proposal, Return") << false << "r2.pdf" << true;
        QTest::newRow("another folder, button") << true << "e-out.pdf" << false;
        QTest::newRow("another folder, Return") << true << "e-out.pdf" << true;
        QTest::newRow("percent and hash") << true << "50% отстъпка #2.pdf" << true;
    }
    void savedUnderTypedName()
    {
        QFETCH(bool, otherFolder);
        QFETCH(QString, typed);
        QFETCH(bool, byReturn);
        openWindow();
        const QByteArray pdf = "%PDF-1.4 подписан договор";
        offerPdf(pdf);
        QObject *dialog = child("offeredSaveDialog");
        QString target = QFileInfo(dialog->property("selectedFile").toUrl().toLocalFile()).absolutePath();
        QCOMPARE(target, QDir(home.path()).absolutePath());
        for (const QString &left : QDir(target).entryList({QStringLiteral("*.pdf")}, QDir::Files))
            QVERIFY(QFile::remove(QDir(target).filePath(left)));
        if (otherFolder) {
            target = folder(QStringLiteral("изход"));
            goTo(target);
            // An empty field leaves nothing to save.
            QVERIFY(!dialogButton(QStringLiteral("Запиши"))->isEnabled());
        }
        QQuickItem *name = nameField();
        click(name);
        QTRY_VERIFY(name->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Delete);
        typeText(typed);
        QCOMPARE(name->property("text").toString(), typed);
        // The button answers the name at once, before the field is left.
        QVERIFY(dialogButton(QStringLiteral("Запиши"))->isEnabled());
        if (otherFolder && typed == QLatin1String("e-out.pdf") && byReturn)
            screenshot(QStringLiteral("typed-name"));
        if (byReturn)
            QTest::keyClick(window, Qt::Key_Return);
        else
            click(dialogButton(QStringLiteral("Запиши")));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        const QString saved = QDir(target).filePath(typed);
        QTRY_COMPARE(lastToast(), QStringLiteral("Файлът е записан: ") + QDir::toNativeSeparators(saved));
        QCOMPARE(read(saved), pdf);
        // Nothing under the proposed name.
        QCOMPARE(QDir(target).entryList({QStringLiteral("*.pdf")}, QDir::Files), QStringList{typed});
    }

    // A file of the name chosen is there already: it is replaced only when
    // the user says so.
    void replacingAFileIsAsked()
    {
        openWindow();
        offerPdf("%PDF-1.4 new");
        const QString target = folder(QStringLiteral("папка"));
        const QString kept = QDir(target).filePath(QStringLiteral("kept.pdf"));
        writeFile(kept, "%PDF-1.4 kept");
        QObject *confirm = child("confirm");
        for (const bool replace : {false, true}) {
            if (replace)
                offerPdf("%PDF-1.4 new");
            goTo(target);
            QQuickItem *name = nameField();
            click(name);
            QTRY_VERIFY(name->hasActiveFocus());
            typeText(QStringLiteral("kept.pdf"));
            QTest::keyClick(window, Qt::Key_Return);
            QTRY_VERIFY(confirm->property("opened").toBool());
            QCOMPARE(confirm->property("title").toString(), QStringLiteral("Замяна на файл"));
            QCOMPARE(confirm->property("text").toString(),
                     QStringLiteral("Файлът „%1“ вече съществува. Записът ще го замени.").arg(QDir::toNativeSeparators(kept)));
            QCOMPARE(read(kept), QByteArray("%PDF-1.4 kept"));
            if (!replace)
                screenshot(QStringLiteral("replace-question"));
            QTest::keyClick(window, replace ? Qt::Key_Return : Qt::Key_Escape);
            QTRY_VERIFY(!confirm->property("opened").toBool());
            QCOMPARE(read(kept), replace ? QByteArray("%PDF-1.4 new") : QByteArray("%PDF-1.4 kept"));
        }
        QCOMPARE(lastToast(), QStringLiteral("Файлът е записан: ") + QDir::toNativeSeparators(kept));
    }

    // The file dialog's list gives sizes as the program's screens do.
    void dialogSizesInOwnUnits()
    {
        openWindow();
        offerPdf("%PDF-1.4");
        const QString target = folder(QStringLiteral("размери"));
        writeFile(QDir(target).filePath(QStringLiteral("малък.pdf")), QByteArray(97, 'x'));
        writeFile(QDir(target).filePath(QStringLiteral("среден.pdf")), QByteArray(7107, 'x'));
        child("offeredSaveDialog")->setProperty("currentFolder", QUrl::fromLocalFile(target));
        QTRY_VERIFY(dialogItem([](QQuickItem *item) { return item->property("text").toString() == QLatin1String("97 B"); }));
        QTRY_VERIFY(dialogItem([](QQuickItem *item) { return item->property("text").toString() == QLatin1String("7 KB"); }));
        QVERIFY(!dialogItem([](QQuickItem *item) {
            const QString text = item->property("text").toString();
            return text.contains(QLatin1String("KiB")) || text.contains(QStringLiteral("байт"));
        }));
        screenshot(QStringLiteral("dialog-sizes"));
    }

    // The files of a partner: one attached through the list's own button is
    // in the list at once; a search that finds nothing says so and the
    // heading still names the partner.
    void partnerFilesFollowTheWork()
    {
        openWindow();
        const qint64 partner = test::partnerId(*app->database(), QStringLiteral("Доставчик ООД"));
        const QString chosen = folder(QStringLiteral("сканове"));
        writeFile(QDir(chosen).filePath(QStringLiteral("анекс.pdf")), "%PDF-1.4 анекс");
        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("rep")),
                                  Q_ARG(QVariant, QStringLiteral("att:partner:%1").arg(partner)));
        QTRY_COMPARE(content()->subtitle(), QStringLiteral("контрагент Доставчик ООД"));
        QCOMPARE(content()->rowCount(), 0);

        QQuickItem *attach = nullptr;
        QTRY_VERIFY((attach = test::buttonOf(window->contentItem(), QStringLiteral("Прикачи файл"))));
        click(attach);
        QObject *dialog = child("attachDialog");
        QTRY_VERIFY(dialog->property("visible").toBool());
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(chosen));
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = dialogItem([](QQuickItem *item) {
                         return item->inherits("QQuickText") && item->property("text").toString() == QStringLiteral("анекс.pdf");
                     })));
        click(row);
        QTRY_VERIFY(dialogButton(QStringLiteral("Отвори"))->isEnabled());
        click(dialogButton(QStringLiteral("Отвори")));
        QTRY_COMPARE(lastToast(), QStringLiteral("Файлът е прикачен."));
        QTRY_COMPARE(content()->rowCount(), 1);
        QCOMPARE(content()->table().rows.first().cells.at(1).text, QStringLiteral("анекс.pdf"));

        screenshot(QStringLiteral("attached-while-open"));

        child("titleBar")->setProperty("searchText", QStringLiteral("няма-такова"));
        QTRY_COMPARE(content()->filter(), QStringLiteral("няма-такова"));
        QTRY_COMPARE(content()->rowCount(), 0);
        QCOMPARE(content()->emptyText(), QStringLiteral("Няма файлове, които отговарят на търсенето."));
        QCOMPARE(content()->subtitle(), QStringLiteral("контрагент Доставчик ООД"));
        screenshot(QStringLiteral("search-finds-nothing"));
    }
};

} // namespace

BRINMARK_GUI_TEST(TestAttachmentWindow)
#include "tst_attachment_window.moc"
