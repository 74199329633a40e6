#include "BrinmarkTest.h"
#include "services/common/FileWriteFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using namespace tolmo;

class TestFileWriteFailure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A write that fails names the file and says why in Bulgarian, both
    // from the writer's device and, once the device is gone, from the path.
    void reasons_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << "missing/x.pdf" << "папката не съществува";
        QTest::newRow("missing folders") << "missing/deeper/x.pdf" << "папката не съществува";
        QTest::newRow("read-only folder") << "locked/x.pdf" << "няма право за запис в папката";
        QTest::newRow("read-only file") << "kept.pdf" << "файлът е само за четене";
        QTest::newRow("path is a folder") << "taken" << "на това място има папка със същото име";
        QTest::newRow("a file as folder") << "plain.txt/x.pdf" << QString();
    }
    void reasons()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        QFile plain(dir.filePath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QFile kept(dir.filePath(QStringLiteral("kept.pdf")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        QVERIFY(QFile::setPermissions(kept.fileName(), QFileDevice::ReadOwner));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QString path = dir.filePath(file);
        if (reason.isEmpty())
            reason = QStringLiteral("„%1“ не е папка").arg(QDir::toNativeSeparators(plain.fileName()));

        QSaveFile save(path);
        const bool written = save.open(QIODevice::WriteOnly) && save.write("%PDF", 4) == 4 && save.commit();
        const QString fromDevice = fileWriteFailure(path, &save);
        const QString fromPath = fileWriteFailure(path);
        QFile::setPermissions(dir.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                          | QFileDevice::ExeOwner);
        if (written)
            QSKIP("The system lets this user write anywhere (root): no refusal to name.");
        const QString expected =
            QStringLiteral("Файлът „%1“ не може да бъде записан: %2.").arg(QDir::toNativeSeparators(path), reason);
        QCOMPARE(fromDevice, expected);
        QCOMPARE(fromPath, expected);
    }

    // The writer's own error when the place looks sound: a full disk.
    void fullDisk()
    {
        if (!QFileInfo(QStringLiteral("/dev/full")).exists())
            QSKIP("No /dev/full on this system.");
        QFile full(QStringLiteral("/dev/full"));
        QVERIFY(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(full.write("x", 1), qint64(-1));
        QCOMPARE(fileWriteReason(full.fileName(), &full), QStringLiteral("няма достатъчно място на диска"));
    }

    void noFileChosen()
    {
        QCOMPARE(fileWriteFailure(QString()), QStringLiteral("Файлът „“ не може да бъде записан: не е избран файл."));
    }

    // The file a dialog gives: a "file:" URL, or the bare path Qt's own
    // dialog makes of a typed name, whose "%", "#" and "?" are the name's.
    void chosenPaths_data()
    {
        QTest::addColumn<QUrl>("file");
        QTest::addColumn<QString>("path");
        QTest::newRow("file URL") << QUrl::fromLocalFile(QStringLiteral("/home/ана/договор.pdf"))
                                  << "/home/ана/договор.pdf";
        QTest::newRow("typed name") << QUrl(QStringLiteral("/home/ana/r2.pdf")) << "/home/ana/r2.pdf";
        QTest::newRow("typed percent, hash, question")
            << QUrl(QStringLiteral("/home/ana/50% отстъпка #2?.pdf")) << "/home/ana/50% отстъпка #2?.pdf";
        QTest::newRow("file URL with hash") << QUrl::fromLocalFile(QStringLiteral("/home/ana/#2.pdf"))
                                            << "/home/ana/#2.pdf";
        QTest::newRow("another scheme") << QUrl(QStringLiteral("https://example.com/r2.pdf")) << "";
        QTest::newRow("another host") << QUrl(QStringLiteral("file://server/share/r2.pdf")) << "";
        QTest::newRow("relative") << QUrl(QStringLiteral("r2.pdf")) << "";
        QTest::newRow("none") << QUrl() << "";
    }
    void chosenPaths()
    {
        QFETCH(QUrl, file);
        QTEST(chosenFilePath(file), "path");
    }

    // Proposals and dialogs start in a folder that exists: documents, else home.
    void userFilesFolderExists()
    {
        QTemporaryDir home;
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedDocuments = qgetenv("XDG_DOCUMENTS_DIR");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_DOCUMENTS_DIR");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        const QString withoutDocuments = userFilesFolder();
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        const QString withDocuments = userFilesFolder();
        qputenv("HOME", savedHome);
        if (savedDocuments.isEmpty())
            qunsetenv("XDG_DOCUMENTS_DIR");
        else
            qputenv("XDG_DOCUMENTS_DIR", savedDocuments);
        if (savedConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
        QCOMPARE(withoutDocuments, home.path());
        QCOMPARE(withDocuments, home.filePath(QStringLiteral("Documents")));
    }
};

} // namespace

BRINMARK_TEST(TestFileWriteFailure)
#include "tst_file_write_failure.moc"
