// The window's commands on attached files: choosing files to attach, a new
// version, and opening one only when it cannot run anything.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentActions.h"

#include "data/Database.h"
#include "services/attachments/AttachmentService.h"

#include <QDir>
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
        const qint64 pdf = inbox.at(0).fileName == QLatin1String("фактура.pdf") ? inbox.at(0).id : inbox.at(1).id;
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
