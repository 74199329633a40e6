#include "services/attachments/AttachmentService.h"

#include "services/attachments/PdfReader.h"
#include "services/bank/BankStatement.h"
#include "services/formats/XlsxReader.h"
#include "services/formats/ZipReader.h"

#include <QHash>
#include <QRegularExpression>

namespace tolmo {

namespace {

// A Word document's text is for search only: past this much markup the
// rest of a huge (or hostile) file adds nothing worth inflating.
constexpr qint64 maxWordMarkup = 16 * 1024 * 1024;

QString wordDocumentText(const QByteArray &bytes)
{
    const ZipReader zip(bytes);
    if (!zip.valid)
        return QString();
    const auto entry = zip.entries().constFind(QStringLiteral("word/document.xml"));
    if (entry == zip.entries().constEnd() || entry->size > maxWordMarkup)
        return QString();
    bool ok = false;
    const QByteArray markup = zip.file(QStringLiteral("word/document.xml"), &ok);
    if (!ok || markup.size() > maxWordMarkup)
        return QString();
    return markupText(QString::fromUtf8(markup));
}

// The texts of the cells, row by row as they are read: a workbook of 4 KB
// whose 610 rows each hold one cell in column XFD, read as a table first,
// held 230 MB of empty cells.
QString workbookText(const QByteArray &bytes)
{
    QStringList cells;
    const bool read = XlsxReader::readRows(bytes, [&cells](const QStringList &row) {
        for (const QString &value : row) {
            const QString trimmed = value.trimmed();
            if (!trimmed.isEmpty())
                cells.append(trimmed);
        }
    });
    return read ? cells.join(QLatin1Char(' ')) : QString();
}

} // namespace

QString markupText(const QString &text)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression entity(QStringLiteral("&(amp|lt|gt|quot|apos|nbsp);"));
    static const QHash<QString, QChar> entities = {
        {QStringLiteral("amp"), QLatin1Char('&')},   {QStringLiteral("lt"), QLatin1Char('<')},
        {QStringLiteral("gt"), QLatin1Char('>')},    {QStringLiteral("quot"), QLatin1Char('"')},
        {QStringLiteral("apos"), QLatin1Char('\'')}, {QStringLiteral("nbsp"), QLatin1Char(' ')}};
    QString plain = text;
    plain.replace(tag, QStringLiteral(" "));
    // The entities in one pass: what one of them gives is text, so
    // "&amp;lt;" reads "&lt;", as the document shows it.
    QString result;
    result.reserve(plain.size());
    qsizetype done = 0;
    QRegularExpressionMatchIterator found = entity.globalMatch(plain);
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        result += QStringView(plain).mid(done, match.capturedStart() - done);
        result += entities.value(match.captured(1));
        done = match.capturedEnd();
    }
    result += QStringView(plain).mid(done);
    return result.simplified();
}

QString fileText(const QString &name, const QByteArray &content)
{
    const QString extension = name.section(QLatin1Char('.'), -1).toLower();
    static const QStringList plain = {QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("json"),
                                      QStringLiteral("md"),  QStringLiteral("sta"), QStringLiteral("log"),
                                      QStringLiteral("tsv")};
    static const QStringList markup = {QStringLiteral("xml"), QStringLiteral("html"), QStringLiteral("htm"),
                                       QStringLiteral("xhtml")};
    if (plain.contains(extension))
        return decodeBankText(content).simplified();
    if (markup.contains(extension))
        return markupText(decodeBankText(content));
    if (extension == QLatin1String("pdf"))
        return pdfText(content);
    if (extension == QLatin1String("docx"))
        return wordDocumentText(content);
    if (extension == QLatin1String("xlsx"))
        return workbookText(content);
    return QString();
}

} // namespace tolmo
