// Every size the program shows, of an attached file, a backup, the logo or
// a download, is written in the same units.
#include "BrinmarkTest.h"
#include "services/common/FileSize.h"

#include <QTest>

namespace {

using namespace tolmo;

class TestFileSize : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 B";
        QTest::newRow("97") << qint64(97) << "97 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        QTest::newRow("1535") << qint64(1535) << "1 KB";
        QTest::newRow("1536") << qint64(1536) << "2 KB";
        QTest::newRow("6,94 KiB") << qint64(7107) << "7 KB";
        QTest::newRow("1048575") << qint64(1048575) << "1024 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1,0 MB";
        QTest::newRow("1572864") << qint64(1572864) << "1,5 MB";
        QTest::newRow("50 MB") << qint64(52428800) << "50,0 MB";
        QTest::newRow("a backup of 155 MB") << qint64(162529280) << "155,0 MB";
    }
    void sizeTexts()
    {
        QFETCH(qint64, size);
        QTEST(fileSizeText(size), "text");
    }
};

} // namespace

BRINMARK_TEST(TestFileSize)
#include "tst_file_size.moc"
