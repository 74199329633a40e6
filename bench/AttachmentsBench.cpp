/*
 * Times text extraction from a PDF made in memory, a search over 10 000 stored attachments and one
 * scan of a folder with 1 000 files. Each of the two database parts has its own block and its own
 * company file, so the database of one is closed before the next begins. The search is measured
 * whole and then again as its two halves, the listing of records and the text search of the store,
 * to show where its time goes.
 */
#include "AttachmentsBench.h"

#include "data/Database.h"
#include "services/attachments/AttachmentService.h"
#include "services/attachments/AttachmentStore.h"
#include "services/attachments/PdfReader.h"
#include "services/common/Access.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace tolmo::bench {

namespace {

// 200 pages of 40 lines each, the content streams deflated.
QByteArray benchPdf()
{
    // The document is put together as a list of objects whose position plus one is their number in
    // the PDF. The catalog is 1, the page tree 2 and the font 3, and the pages refer to these
    // numbers literally, so the first three entries must keep their places.
    QByteArray out = "%PDF-1.4\n";
    QByteArray kids;
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int page = 0; page < 200; ++page) {
        QByteArray content = "BT /F1 10 Tf 50 800 Td\n";
        for (int line = 0; line < 40; ++line)
            content += "(Invoice " + QByteArray::number(page * 40 + line)
                       + " for the delivery of goods under contract 2026-17, due within thirty days) Tj 0 -18 Td\n";
        content += "ET";
        // qCompress puts four bytes with the uncompressed length before the zlib stream;
        // FlateDecode expects the bare stream, so they are cut off.
        const QByteArray data = qCompress(content, 6).mid(4);
        // The page itself is appended first and its content right after it, hence plus two: with 3
        // objects in the list the first page becomes object 4 and its content object 5.
        const int contentNo = int(objects.size()) + 2;
        objects.append("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents "
                       + QByteArray::number(contentNo) + " 0 R >>");
        // Read after the page was appended and before its content is, so the size is the number of
        // the page.
        kids += QByteArray::number(objects.size()) + " 0 R ";
        objects.append("<< /Filter /FlateDecode /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data
                       + "\nendstream");
    }
    // The page tree can be written only now, when the numbers of the 200 pages are known; until
    // here an empty entry kept its place.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 200 >>";
    for (qsizetype i = 0; i < objects.size(); ++i)
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    return out + "%%EOF\n";
}

} // namespace

std::vector<Figure> attachmentFigures(const QString &folder)
{
    std::vector<Figure> figures;
    const QByteArray pdf = benchPdf();
    qsizetype chars = 0;
    const double pdfMs = medianMs(5, [&] { chars = pdfText(pdf).size(); });
    figures.push_back({QStringLiteral("text of a 200-page PDF"), pdfMs, QStringLiteral("ms"),
                       QStringLiteral("median of 5; %1 characters; goal: under 1 s").arg(chars)});

    {
        auto db = Database::open(QDir(folder).filePath(QStringLiteral("attachments.bmk")));
        const AttachmentStore store(*db);
        AttachmentStore::Batch storeBatch(store);
        Transaction tx(*db);
        const KeptStatement insert(
            *db, QStringLiteral("INSERT INTO attachments (sha256, file_name, size, added_by) VALUES (?, ?, ?, ?)"));
        // The number in the content makes each hash different. The contract number is i % 97, so
        // 42 stands as a contract in 103 of the texts (42, 139, 236 and so on), while the supplier
        // number stays below 13 and adds no further match for it.
        for (int i = 0; i < 10000; ++i) {
            const QByteArray content = "attachment " + QByteArray::number(i);
            const QString sha = AttachmentStore::sha256(content);
            store.put(sha, content,
                      QStringLiteral("фактура %1 за доставка на стоки по договор %2 от доставчик номер %3 ")
                          .arg(i)
                          .arg(i % 97)
                          .arg(i % 13)
                          .repeated(20));
            insert.exec({sha, QStringLiteral("файл-%1.pdf").arg(i), qint64(content.size()), QStringLiteral("bench")});
        }
        tx.commit();
        // The rows and the texts are committed separately, and both commits come before the
        // searches are timed.
        storeBatch.commit();
        const AttachmentService service(*db, access::System);
        qsizetype found = 0;
        const double searchMs =
            medianMs(5, [&] { found = service.list(QString(), 0, QStringLiteral("договор 42"), false).size(); });
        figures.push_back({QStringLiteral("search over 10 000 attachments"), searchMs, QStringLiteral("ms"),
                           QStringLiteral("median of 5; texts of 1 KB each, %1 found; goal: under 200 ms").arg(found)});
        // The two halves of that search: the records, and the texts.
        const double recordsMs = medianMs(5, [&] { found = service.list(QString(), 0, QString(), false).size(); });
        // The note of the whole search was already built above, so the counter can be reused here.
        figures.push_back({QStringLiteral("  of which: the 10 000 records"), recordsMs, QStringLiteral("ms"),
                           QStringLiteral("median of 5; the list without a search")});
        const double textsMs = medianMs(5, [&] { found = store.search({QStringLiteral("договор"), QStringLiteral("42")}).size(); });
        figures.push_back({QStringLiteral("  of which: the texts"), textsMs, QStringLiteral("ms"),
                           QStringLiteral("median of 5; the store's search alone, %1 found").arg(found)});
    }
    {
        auto db = Database::open(QDir(folder).filePath(QStringLiteral("watch.bmk")));
        const QString watched = QDir(folder).filePath(QStringLiteral("watched"));
        QDir().mkpath(watched);
        const QDateTime old = QDateTime::currentDateTime().addSecs(-60);
        for (int i = 0; i < 1000; ++i) {
            QFile f(QDir(watched).filePath(QStringLiteral("скан-%1.txt").arg(i)));
            // When a file cannot be made the loop ends early, and the count in the note of the
            // figure then shows fewer than 1 000.
            if (!f.open(QIODevice::WriteOnly))
                break;
            f.write("сканиран документ номер " + QByteArray::number(i) + QByteArray(4000, ' '));
            // The buffer is written out before the time is set; a write at closing would move the
            // modification time back to now.
            f.flush();
            f.setFileTime(old, QFileDevice::FileModificationTime);
        }
        const AttachmentService service(*db, access::System);
        service.setWatchFolder(watched);
        QElapsedTimer timer;
        timer.start();
        // Measured in a single run, since the scan takes the files in and a second one would not
        // start from the same state. Its result carries the number of files in the id field.
        const IdResult scanned = service.scanWatchFolder();
        figures.push_back({QStringLiteral("one watch-folder scan of 1 000 files"), double(timer.nsecsElapsed()) / 1e6,
                           QStringLiteral("ms"),
                           QStringLiteral("one run; %1 files taken in; goal: under 10 s").arg(scanned.id)});
    }
    return figures;
}

} // namespace tolmo::bench
