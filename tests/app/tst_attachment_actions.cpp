// The window's commands on attached files: choosing files to attach, a new
// version, opening one only when it cannot run anything, and destroying one.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentActions.h"
#include "Forms.h"

#include "data/Database.h"
#include "services/attachments/AttachmentService.h"
#include "services/attachments/AttachmentStore.h"
#include "services/admin/GdprService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

class TestAttachmentActions : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    QTemporaryDir scratch;

    void open(AppController &app)
    {
        if (!app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false))
            qFatal("cannot open the company");
    }
    QUrl chosen(const QString &name, const QByteArray &content)
    {
        const QString path = scratch.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(content);
        return QUrl::fromLocalFile(path);
    }

private Q_SLOTS:
    void initTestCase() { fixture.create(false); }

    // A PDF whose first page says "lateword" and whose thirty more pages
    // each draw one shared megabyte of figures without a word: it takes
    // the reader a while.
    static QByteArray slowPdf()
    {
        QByteArray heavy = QByteArray("1 0 0 1 0 0 cm ").repeated(70000);
        const QByteArray marker = "BT (lateword) Tj ET";
        QByteArray kids = "4 0 R ";
        QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                  "<< /Length " + QByteArray::number(heavy.size()) + " >>\nstream\n" + heavy
                                      + "\nendstream",
                                  "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
                                  "<< /Length " + QByteArray::number(marker.size()) + " >>\nstream\n" + marker
                                      + "\nendstream"};
        for (int i = 0; i < 30; ++i) {
            kids += QByteArray::number(objects.size() + 1) + " 0 R ";
            objects.append("<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>");
        }
        objects[1] = "<< /Type /Pages /Kids [" + kids + "] >>";
        QByteArray out = "%PDF-1.4\n";
        for (qsizetype i = 0; i < objects.size(); ++i)
            out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
        return out;
    }

    // The "Унищожи" of a file's versions opens its confirmation form, and
    // the window takes what the form sends like any other form's.
    void fileIsDestroyedThroughTheWindowsForm()
    {
        AppController app(nullptr);
        open(app);
        const AttachmentService files(*app.database(), app.userName());
        const IdResult file = files.addToInbox(QStringLiteral("грешен.pdf"), "wrong", QString());
        QVERIFY2(file.ok(), qPrintable(file.error));
        Forms forms;
        const QString key = QStringLiteral("attdestroy:%1").arg(file.id);
        QCOMPARE(forms.form(key).value(QStringLiteral("ok")).toString(), QStringLiteral("Унищожи"));
        const QVariantMap answer = forms.submit(key, {});
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
        QVERIFY(files.attachment(file.id)->destroyed());
    }

    // A file attached from the window is listed at once; its text is read
    // beside the window and found by the search when the reading ends.
    void textIsReadBesideTheWindow()
    {
        AppController app(nullptr);
        open(app);
        DocumentActions actions;
        QSignalSpy read(&app, &AppController::attachmentTextsRead);
        QCOMPARE(actions.attachFiles({chosen(QStringLiteral("бавен.pdf"), slowPdf())}, QStringLiteral("inbox")), 1);
        const AttachmentService service(*app.database(), test::chief);
        QCOMPARE(service.list(QStringLiteral("inbox"), 0, QString(), false).size(), 1);
        QVERIFY(service.list(QStringLiteral("inbox"), 0, QStringLiteral("lateword"), false).isEmpty());
        QVERIFY(app.attachmentTextsReading());
        QVERIFY(read.wait(20000));
        QCOMPARE(service.list(QStringLiteral("inbox"), 0, QStringLiteral("lateword"), false).size(), 1);
    }

    // The window's own words when a file cannot be attached or opened.
    void toastsOfAttachedFiles()
    {
        AppController app(nullptr);
        open(app);
        DocumentActions actions;
        bool openerAnswers = false;
        actions.setOpener([&](const QString &) { return openerAnswers; });
        QSignalSpy toasts(&app, &AppController::toastRequested);
        const auto lastToast = [&] { return toasts.isEmpty() ? QString() : toasts.last().first().toString(); };

        const QString missing = scratch.filePath(QStringLiteral("няма.pdf"));
        QCOMPARE(actions.attachFiles({QUrl::fromLocalFile(missing)}, QStringLiteral("inbox")), 0);
        QCOMPARE(lastToast(), QStringLiteral("Файлът %1 не може да бъде отворен.").arg(QDir::toNativeSeparators(missing)));

        QCOMPARE(actions.attachFiles({chosen(QStringLiteral("договор.pdf"), "%PDF-1.4 first")}, QStringLiteral("inbox")), 1);
        const AttachmentService service(*app.database(), test::chief);
        const qint64 id = service.list(QStringLiteral("inbox"), 0, QString(), false).first().id;
        QVERIFY(actions.attachVersion(chosen(QStringLiteral("договор-2.pdf"), "%PDF-1.4 second"), id));
        QCOMPARE(lastToast(), QStringLiteral("Новата версия е записана. Старата остава в историята на файла."));
        const qint64 newest = service.versions(id).last().id;

        QCOMPARE(actions.openAttachment(newest), QString());
        QCOMPARE(lastToast(), QStringLiteral("Няма програма, която да отвори файла. Запишете го, където изберете."));
        QCOMPARE(QFileInfo(app.offeredFile()).fileName(), QStringLiteral("договор-2.pdf"));

        QVERIFY(service.destroy(newest, QDate::currentDate()).ok());
        QCOMPARE(actions.openAttachment(newest), QString());
        QCOMPARE(lastToast(), QStringLiteral("Файлът е унищожен след изтичане на срока за съхранение."));

        QVERIFY(tolmo::AttachmentStore(*app.database()).remove(service.attachment(id)->sha256));
        QCOMPARE(actions.openAttachment(id), QString());
        QCOMPARE(lastToast(), QStringLiteral("Съдържанието на файла не е в хранилището до фирмения файл."));
        QCOMPARE(actions.openAttachment(id + 1000), QString());
        QCOMPARE(lastToast(), QStringLiteral("Съдържанието на файла не е в хранилището до фирмения файл."));
    }

    // A chosen file that reads on past what its size says, as one still
    // being written does, is refused at the limit, never read whole: the
    // pagemap of /proc says it holds nothing and reads on for gigabytes.
    void fileReadingPastItsSizeIsRefused()
    {
        const QString endless = QStringLiteral("/proc/self/pagemap");
        if (!QFileInfo(endless).isReadable())
            QSKIP("this system has no pagemap to read");
        AppController app(nullptr);
        open(app);
        DocumentActions actions;
        QSignalSpy toasts(&app, &AppController::toastRequested);
        const QString refused = QStringLiteral("Файлът „pagemap“ е по-голям от 50 MB.");
        QCOMPARE(actions.attachFiles({QUrl::fromLocalFile(endless)}, QStringLiteral("inbox")), 0);
        QCOMPARE(toasts.last().first().toString(), refused);
        QCOMPARE(actions.attachFiles({chosen(QStringLiteral("опис.pdf"), "%PDF-1.4 опис")}, QStringLiteral("inbox")), 1);
        const qint64 id =
            AttachmentService(*app.database(), test::chief).list(QStringLiteral("inbox"), 0, QString(), false).first().id;
        QVERIFY(!actions.attachVersion(QUrl::fromLocalFile(endless), id));
        QCOMPARE(toasts.last().first().toString(), refused);
    }

    // A file is saved where the user names it, in whatever form the file
    // dialog gives the place: a "file:" URL, or the bare path Qt's own
    // dialog makes of a name typed into its field. A place that is not on
    // this computer is named as such, not as a refusal of the system.
    void savedWhereTheUserNames_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("bare");
        QTest::addColumn<QString>("name");
        QTest::newRow("saved, file URL") << false << false << "restored-contract.pdf";
        QTest::newRow("saved, typed name") << false << true << "r2.pdf";
        QTest::newRow("saved, typed percent and hash") << false << true << "50% отстъпка #2.pdf";
        QTest::newRow("offered, file URL") << true << false << "e-out.pdf";
        QTest::newRow("offered, typed name") << true << true << "e-out.pdf";
    }
    void savedWhereTheUserNames()
    {
        QFETCH(bool, offered);
        QFETCH(bool, bare);
        QFETCH(QString, name);
        AppController app(nullptr);
        open(app);
        DocumentActions actions;
        actions.setOpener([](const QString &) { return false; });
        QSignalSpy toasts(&app, &AppController::toastRequested);
        const QByteArray pdf = "%PDF-1.4 договор";
        QCOMPARE(actions.attachFiles({chosen(QStringLiteral("договор.pdf"), pdf)}, QStringLiteral("inbox")), 1);
        const qint64 id = AttachmentService(*app.database(), test::chief).list(QStringLiteral("inbox"), 0, QString(), false)
                              .first().id;
        QTemporaryDir elsewhere;
        const QString path = QDir(elsewhere.path()).filePath(name);
        const QUrl target = bare ? QUrl(QDir(elsewhere.path()).absolutePath() + QLatin1Char('/') + name)
                                 : QUrl::fromLocalFile(path);
        if (offered) {
            QCOMPARE(actions.openAttachment(id), QString());
            QVERIFY(app.saveOfferedFile(target));
        } else {
            QVERIFY(actions.saveAttachment(id, target));
        }
        QCOMPARE(test::lastToast(toasts), qMakePair(QStringLiteral("Файлът е записан: ") + QDir::toNativeSeparators(path), false));
        QFile back(path);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), pdf);

        const QUrl web(QStringLiteral("https://example.com/r2.pdf"));
        QVERIFY(offered ? !app.saveOfferedFile(web) : !actions.saveAttachment(id, web));
        QCOMPARE(test::lastToast(toasts), qMakePair(QStringLiteral("Изберете файл на този компютър."), true));
    }

    // A person's identity card opened from the window leaves a copy in the
    // private temporary folder; the erasure of the person takes it away at
    // once, so nothing of hers stays there even if the process is killed.
    void erasureTakesTheHandedCopies()
    {
        AppController app(nullptr);
        open(app);
        Database &db = *app.database();
        db.exec(QStringLiteral("INSERT INTO partners (name, eik) VALUES ('Петя Тестова Иванова', '8001011234')"));
        const qint64 person = db.scalar(QStringLiteral("SELECT MAX(id) FROM partners")).toLongLong();
        DocumentActions actions;
        QStringList opened;
        actions.setOpener([&](const QString &path) {
            opened << path;
            return true;
        });
        const QString card = QStringLiteral("Петя Тестова Иванова - лична карта.pdf");
        QCOMPARE(actions.attachFiles({chosen(card, "%PDF-1.4 ЕГН 8001011234")}, QStringLiteral("partner:%1").arg(person)), 1);
        const qint64 id = db.scalar(QStringLiteral("SELECT MAX(id) FROM attachments")).toLongLong();
        QCOMPARE(actions.openAttachment(id), QString());
        QCOMPARE(opened.size(), 1);
        QVERIFY(QFile::exists(opened.first()));
        // The process's own temporary folder, above "attachments/<id>".
        const QString root = QDir::cleanPath(QFileInfo(opened.first()).absolutePath() + QStringLiteral("/../.."));
        QVERIFY(QFileInfo(root).fileName().startsWith(QStringLiteral("Brinmark-")));

        const GdprService gdpr(db, test::chief);
        QVERIFY(gdpr.setKeepYears(5).ok());
        const IdResult erased = gdpr.erase(QStringLiteral("partner-%1").arg(person), QDate(2026, 3, 1));
        QCOMPARE(erased.id, person);
        QVERIFY(!QFile::exists(opened.first()));
        QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QVERIFY2(!path.contains(QStringLiteral("Петя")), qPrintable(path));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("8001011234"), qPrintable(path));
        }
    }

    void attachOpenAndSave()
    {
        AppController app(nullptr);
        open(app);
        DocumentActions actions;
        QStringList opened;
        actions.setOpener([&](const QString &path) {
            opened << path;
            return true;
        });
        QCOMPARE(actions.attachFiles({chosen(QStringLiteral("фактура.pdf"), "%PDF-1.4 scan"),
                                      chosen(QStringLiteral("run.sh"), "#!/bin/sh\nrm -rf ~\n")},
                                     QStringLiteral("inbox")),
                 2);
        const AttachmentService service(*app.database(), test::chief);
        const QList<Attachment> inbox = service.list(QStringLiteral("inbox"), 0, QString(), false);
        QCOMPARE(inbox.size(), 2);
        const qint64 pdf = inbox.at(0).fileName == QStringLiteral("фактура.pdf") ? inbox.at(0).id : inbox.at(1).id;
        const qint64 script = inbox.at(0).fileName == QLatin1String("run.sh") ? inbox.at(0).id : inbox.at(1).id;

        // A document goes to the desktop from the private temporary folder.
        QCOMPARE(actions.openAttachment(pdf), QString());
        QCOMPARE(opened.size(), 1);
        QVERIFY(!opened.first().startsWith(QDir::tempPath() + QStringLiteral("/фактура")));
        QCOMPARE(QFileInfo(opened.first()).fileName(), QStringLiteral("фактура.pdf"));
        QCOMPARE(QFileInfo(QFileInfo(opened.first()).absolutePath() + QStringLiteral("/..")).permissions()
                     & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        // A script is never handed to the desktop: only saved where asked.
        QCOMPARE(actions.openAttachment(script), QStringLiteral("run.sh"));
        QCOMPARE(opened.size(), 1);
        const QString saved = scratch.filePath(QStringLiteral("saved.sh"));
        QVERIFY(actions.saveAttachment(script, QUrl::fromLocalFile(saved)));
        QFile back(saved);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), QByteArray("#!/bin/sh\nrm -rf ~\n"));

        // A new version of the document.
        QVERIFY(actions.attachVersion(chosen(QStringLiteral("фактура-2.pdf"), "%PDF-1.4 second"), pdf));
        QCOMPARE(service.versions(pdf).size(), 2);
        QVERIFY(!actions.attachVersion(chosen(QStringLiteral("празен.pdf"), QByteArray()), pdf));
    }
};

} // namespace

BRINMARK_GUI_TEST(TestAttachmentActions)
#include "tst_attachment_actions.moc"
