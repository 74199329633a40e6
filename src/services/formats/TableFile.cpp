#include "services/formats/TableFile.h"

#include "services/formats/Cp1251.h"

#include "services/formats/XlsxReader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace tolmo {

namespace {

// The line of the first byte that is no part of a UTF-8 sequence, when most
// of the bytes above ASCII do form such sequences: a UTF-8 file with a
// stray byte (one "№" typed in Windows-1251), not a Windows-1251 file, in
// which a Cyrillic letter followed by such a byte is rare. 0 otherwise.
int strayByteLine(const QByteArray &bytes)
{
    qsizetype valid = 0;
    qsizetype invalid = 0;
    int line = 1;
    int firstBad = 0;
    const auto continuation = [&](qsizetype at) {
        return at < bytes.size() && (static_cast<unsigned char>(bytes.at(at)) & 0xC0) == 0x80;
    };
    for (qsizetype i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        if (byte == '\n')
            ++line;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        if (byte >= 0xC2 && byte <= 0xDF)
            length = 2;
        else if (byte >= 0xE0 && byte <= 0xEF)
            length = 3;
        else if (byte >= 0xF0 && byte <= 0xF4)
            length = 4;
        bool ok = length > 0;
        for (int k = 1; ok && k < length; ++k)
            ok = continuation(i + k);
        if (ok) {
            ++valid;
            i += length;
            continue;
        }
        ++invalid;
        if (firstBad == 0)
            firstBad = line;
        ++i;
    }
    return invalid > 0 && valid > invalid ? firstBad : 0;
}

} // namespace

TableText tableText(const QByteArray &bytes, const std::atomic<bool> *stop)
{
    if (bytes.startsWith(QByteArrayLiteral("PK\x03\x04"))) {
        QString error;
        qsizetype rows = 0;
        QString csv = XlsxReader::readCsv(bytes, &error, stop, &rows);
        if (rows == 0)
            return {QString(), error.isEmpty() ? QStringLiteral("Първият лист на работната книга е празен.") : error};
        return {std::move(csv), QString()};
    }
    const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");
    const bool declaredUtf8 = bytes.startsWith(bom);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(declaredUtf8 ? bytes.sliced(bom.size()) : bytes);
    if (!utf8.hasError())
        return {text, QString()};
    // A file that declares UTF-8 is not read in another code page: that
    // would turn the mark into text and every letter into the wrong one.
    if (declaredUtf8)
        return {QString(), QStringLiteral("Файлът е отбелязан като UTF-8 (започва с BOM), но съдържа "
                                          "байтове, които не са UTF-8. Запишете го отново като UTF-8 и опитайте пак.")};
    // Read whole as Windows-1251, a UTF-8 file with one stray byte would
    // turn every Cyrillic letter into two wrong ones without a word.
    if (const int line = strayByteLine(bytes); line > 0)
        return {QString(), QStringLiteral("Файлът е в UTF-8, но ред %1 съдържа байт, който не е UTF-8 (знак, "
                                          "въведен в друга кодировка). Поправете знака на този ред или запишете "
                                          "файла отново като UTF-8 и опитайте пак.")
                               .arg(line)};
    return {fromWindows1251(bytes), QString()};
}

TableText readTable(const QString &path, const std::atomic<bool> *stop)
{
    QFile file(path);
    // A pipe or a device under the chosen name would hold the reading for
    // ever before a byte of it came.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {QString(), QStringLiteral("Файлът не може да бъде прочетен.")};
    // Read whole and then decoded, a file takes several times its size in
    // memory: an import table is far smaller than this.
    if (file.size() > maxTableFileBytes)
        return {QString(), QStringLiteral("Файлът е по-голям от 64 MB и не може да бъде внесен. "
                                          "Разделете го на по-малки файлове.")};
    return tableText(file.readAll(), stop);
}

} // namespace tolmo
