// What the folders the program empties by itself read: plain files only,
// never what a link points to, never a pipe that would hold the reader.
#include "BrinmarkTest.h"
#include "services/common/PlainFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

using namespace tolmo;

class TestPlainFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("read");
        QTest::newRow("plain file") << "извлечение.xml" << qint64(-1) << true;
        QTest::newRow("within the limit") << "извлечение.xml" << qint64(10) << true;
        QTest::newRow("beyond the limit") << "извлечение.xml" << qint64(9) << false;
        QTest::newRow("link to a plain file") << "връзка.xml" << qint64(-1) << false;
        QTest::newRow("pipe") << "тръба.xml" << qint64(-1) << false;
        QTest::newRow("folder") << "папка.xml" << qint64(-1) << false;
        QTest::newRow("missing") << "няма.xml" << qint64(-1) << false;
    }

    void reads()
    {
        QFETCH(QString, name);
        QFETCH(qint64, limit);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile secret(dir.filePath(QStringLiteral("чужд.txt")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("чуждо");
        secret.close();
        QFile plain(dir.filePath(QStringLiteral("извлечение.xml")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("<Document>");
        plain.close();
        QVERIFY(QFile::link(secret.fileName(), dir.filePath(QStringLiteral("връзка.xml"))));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("тръба.xml"))).constData(), 0600), 0);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("папка.xml")));

        const std::optional<QByteArray> bytes = readPlainFile(dir.filePath(name), limit);
        QTEST(bytes.has_value(), "read");
        if (bytes)
            QCOMPARE(*bytes, QByteArray("<Document>"));
    }
};

} // namespace

BRINMARK_TEST(TestPlainFile)
#include "tst_plain_file.moc"
