#include "services/formats/TableFile.h"

#include "services/formats/XlsxReader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace tolmo {

namespace {

// Bytes 0x80 to 0xFF of Windows-1251; 0x98 is unassigned.
const char16_t upperHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

} // namespace

QString fromWindows1251(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.append(byte < 0x80 ? QChar(byte) : QChar(upperHalf[byte - 0x80]));
    }
    return text;
}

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
