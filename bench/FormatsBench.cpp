/*
 * Measures three things about file formats: writing a large XLSX journal, with its time and
 * memory; reading a small workbook whose one far cell could make the table very wide; and
 * unpacking DEFLATE data beside zlib. The inputs are generated in memory by the helpers, the same
 * on every run. The memory figure depends on order, since the process's peak only rises. Without
 * zlib in the build, the third part gives a placeholder figure that says it was not measured.
 */
#include "FormatsBench.h"

#include "services/formats/TableFile.h"
#include "services/formats/XlsxWriter.h"
#include "services/formats/ZipWriter.h"
#include "services/formats/ZipReader.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <sys/resource.h>

#include <algorithm>
#include <functional>

#ifdef BRINMARK_BENCH_ZLIB
#include <zlib.h>
#endif

namespace tolmo::bench {

namespace {

// The peak since the process started, which does not fall when memory is freed. A difference of
// two readings therefore shows only growth above the earlier peak.
double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// A workbook whose first row holds one cell in `column`, above rows of one
// cell each.
QByteArray farCellWorkbook(int rows, const QByteArray &column)
{
    // The column letters go into the cell's reference: XFD gives XFD1, in the last of the 16384
    // columns a sheet can have.
    QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                       "<row r=\"1\"><c r=\"" + column + "1\"><v>9</v></c></row>";
    for (int r = 2; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>1</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    tolmo::ZipWriter zip;
    zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
    return zip.finish();
}

// The sheet of an exported journal: title, company line, an empty row, the
// header and one row per document, amounts as numbers.
QByteArray exportJournal(int rows)
{
    using Cell = tolmo::XlsxWriter::Cell;
    static const QStringList partners{QStringLiteral("Пример ООД"), QStringLiteral("Стройинвест ЕАД"),
                                      QStringLiteral("ЕТ „Иван Петров“"), QStringLiteral("Агро-Юг АД")};
    tolmo::XlsxWriter w;
    w.sheetName = QStringLiteral("Дневник");
    w.columnWidths = {12.0, 14.0, 42.0, 10.0, 16.0, 16.0};
    w.frozenRows = 4;
    // Three rows above the header and the header itself make the four extra, the same four that
    // are frozen.
    w.sheetRows.reserve(rows + 4);
    w.sheetRows.append({Cell{QStringLiteral("Дневник на документите"), true}});
    w.sheetRows.append({Cell{QStringLiteral("Пример ООД · 01.01.2026–31.12.2026")}});
    w.sheetRows.append(QList<Cell>());
    QList<Cell> header;
    for (const char *title : {"Дата", "Документ", "Контрагент", "Сметка", "Дебит", "Кредит"})
        header.append(Cell{QString::fromUtf8(title), true});
    w.sheetRows.append(header);
    for (int i = 0; i < rows; ++i) {
        // Spreads the amounts without a random generator: row 1 gives 7919 cents, written 79.19,
        // and row 1300 wraps round to 294700, written 2947.00. Widening before the multiplication
        // keeps it from overflowing int at larger row counts.
        const qint64 cents = qint64(i) * 7919 % 10000000;
        const QString amount = QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
        // Days stop at 28, so each date exists in its month: i = 29 gives 02.06.2026.
        w.sheetRows.append({Cell{QStringLiteral("%1.%2.2026").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                                     .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))},
                            Cell{QStringLiteral("%1").arg(1000000000 + i)}, Cell{partners.at(i % partners.size())},
                            Cell{QStringLiteral("411")}, Cell{amount, false, true}, Cell{amount, false, true}});
    }
    return w.toBytes();
}

// Called only in builds with zlib, hence the attribute. Gives text of exactly `size` bytes, about
// three words to one number, so that it compresses but is not plain repetition.
[[maybe_unused]] QByteArray mixedText(qsizetype size)
{
    static const char *const words[] = {"фактура", "сметка", "доставчик", "ДДС", "клиент", "invoice", "amount",
                                        "Sofia",   "ООД",    "2026-01-31", "payment", "склад", "501",     "411"};
    // A fixed seed gives the same text, and so the same compressed stream, on every run.
    QRandomGenerator rng(2026);
    QByteArray text;
    // The last word may run past the size by a few bytes; the spare 64 hold it without another
    // allocation.
    text.reserve(size + 64);
    while (text.size() < size) {
        const int r = rng.bounded(100);
        if (r < 75)
            text += words[rng.bounded(int(std::size(words)))];
        else
            text += QByteArray::number(rng.bounded(1000000));
        text += rng.bounded(12) == 0 ? '\n' : (rng.bounded(3) == 0 ? ';' : ' ');
    }
    // The cut is by bytes and may split a Cyrillic letter, which does not matter where the text is
    // only compared byte for byte.
    text.resize(size);
    return text;
}

} // namespace

std::vector<FormatFigure> formatFigures()
{
    std::vector<FormatFigure> figures;

    // Read before the first export. If earlier work in the process had already peaked higher, the
    // growth would come out as 0.
    const double rssBefore = peakRssMiB();
    qsizetype xlsxSize = 0;
    const double xlsx = medianMs(3, [&] { xlsxSize = exportJournal(100000).size(); });
    const double rssAfter = peakRssMiB();
    figures.push_back({QStringLiteral("XLSX export of 100 000 rows"), xlsx, QStringLiteral("ms"),
                       QStringLiteral("median of 3; %1 MiB file").arg(xlsxSize / 1048576.0, 0, 'f', 1)});
    figures.push_back({QStringLiteral("XLSX export of 100 000 rows: peak memory"), rssAfter - rssBefore,
                       QStringLiteral("MiB"),
                       QStringLiteral("growth of peak resident size; %1 MiB before").arg(rssBefore, 0, 'f', 1)});

    // The two workbooks differ only in the column of one cell, so the ratio of their read times
    // shows what the far column costs. A reader that padded all 600 rows to that width would
    // handle over 9.8 million cells.
    const QByteArray farCell = farCellWorkbook(600, "XFD");
    const QByteArray nearCell = farCellWorkbook(600, "A");
    qsizetype farText = 0;
    const double farRead = medianMs(5, [&] { farText = tolmo::tableText(farCell).text.size(); });
    const double nearRead = medianMs(5, [&] { (void)tolmo::tableText(nearCell); });
    const QString farName = QStringLiteral("XLSX read for import: 600 rows under one cell in column XFD");
    figures.push_back({farName, farRead, QStringLiteral("ms"),
                       QStringLiteral("median of 5; %1 KB workbook, %2 characters of text; goal under 100")
                           .arg(farCell.size() / 1024.0, 0, 'f', 1)
                           .arg(farText)});
    figures.push_back({farName + QStringLiteral(" / that cell in column A"), farRead / nearRead, QStringLiteral("x"),
                       QStringLiteral("goal: at most 5")});

#ifdef BRINMARK_BENCH_ZLIB
    const QByteArray text = mixedText(64 << 20);
    z_stream deflater{};
    // Negative window bits mean a raw DEFLATE stream without zlib's header and checksum, the form
    // ZIP entries use. The inflater below has to be given the same -15.
    deflateInit2(&deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // With room for deflateBound bytes, one deflate call with Z_FINISH can write the whole stream.
    QByteArray stream(qsizetype(deflateBound(&deflater, uLong(text.size()))), '\0');
    deflater.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.constData()));
    deflater.avail_in = uInt(text.size());
    deflater.next_out = reinterpret_cast<Bytef *>(stream.data());
    deflater.avail_out = uInt(stream.size());
    deflate(&deflater, Z_FINISH);
    // Trims the buffer to what was written; total_out has to be read before the state is released.
    stream.resize(qsizetype(deflater.total_out));
    deflateEnd(&deflater);

    bool same = true;
    const double ours = medianMs(5, [&] {
        QByteArray out;
        // `same` stands last so that the decoder still runs, and is timed, after an earlier round
        // has failed.
        same = tolmo::ZipReader::inflate(stream, &out, text.size()) && out == text && same;
    });
    // zlib's own output buffer is allocated inside the timing, as ours is.
    const double zlib = medianMs(5, [&] {
        // Left unfilled, so that zlib's time does not include clearing 64 MiB first.
        QByteArray out(text.size(), Qt::Uninitialized);
        z_stream inflater{};
        inflateInit2(&inflater, -15);
        inflater.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
        inflater.avail_in = uInt(stream.size());
        inflater.next_out = reinterpret_cast<Bytef *>(out.data());
        inflater.avail_out = uInt(out.size());
        // For zlib the check is that the stream ended properly; its output is not compared with
        // the text.
        same = inflate(&inflater, Z_FINISH) == Z_STREAM_END && same;
        inflateEnd(&inflater);
    });
    const QString note = QStringLiteral("median of 5; %1 MiB stream, level 6").arg(stream.size() / 1048576.0, 0, 'f', 1);
    // Both decoders write to `same`, so a failure of either one marks this figure.
    figures.push_back({QStringLiteral("DEFLATE decode of 64 MiB text (ours)"), ours, QStringLiteral("ms"),
                       same ? note : note + QStringLiteral("; OUTPUT DIFFERS")});
    figures.push_back({QStringLiteral("DEFLATE decode of 64 MiB text (zlib)"), zlib, QStringLiteral("ms"), note});
    figures.push_back({QStringLiteral("DEFLATE decode: ours / zlib"), ours / zlib, QStringLiteral("x"),
                       QStringLiteral("goal: at most 3")});
#else
    figures.push_back({QStringLiteral("DEFLATE decode of 64 MiB text"), 0, QStringLiteral("ms"),
                       QStringLiteral("not measured: zlib (zlib1g-dev) was not found at build time")});
#endif
    return figures;
}

} // namespace tolmo::bench
