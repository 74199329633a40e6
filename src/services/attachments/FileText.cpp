#include "services/attachments/AttachmentService.h"

#include "services/attachments/PdfReader.h"
#include "services/bank/BankStatement.h"
#include "services/formats/XlsxReader.h"
#include "services/formats/ZipReader.h"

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

QString workbookText(const QByteArray &bytes)
{
    QStringList cells;
    for (const QStringList &row : XlsxReader::read(bytes))
        for (const QString &value : row) {
            const QString trimmed = value.trimmed();
            if (!trimmed.isEmpty())
                cells.append(trimmed);
        }
    return cells.join(QLatin1Char(' '));
}

} // namespace

QString markupText(const QString &text)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString result = text;
    result.replace(tag, QStringLiteral(" "));
    result.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    result.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    result.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    result.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    result.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    result.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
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
