#include "services/common/OutsideXml.h"

#include <QByteArray>
#include <QXmlStreamReader>

namespace tolmo::outsidexml {

QString dtdRefusal()
{
    return QStringLiteral("Файлът съдържа DTD и не е внесен.");
}

bool declaresDtd(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    guard(reader);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return true;
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::Invalid:
            return false;
        default:
            break;
        }
    }
    return false;
}

namespace {

// The XML's characters one by one, as wide as its encoding writes them;
// only the ASCII of the markup matters here.
struct XmlUnits {
    const uchar *bytes;
    qsizetype count;
    int width;
    bool bigEndian;
    char16_t at(qsizetype i) const
    {
        if (width == 1)
            return bytes[i];
        const uchar *p = bytes + 2 * i;
        return bigEndian ? char16_t(p[0] << 8 | p[1]) : char16_t(p[1] << 8 | p[0]);
    }
};

XmlUnits unitsOf(const QByteArray &xml)
{
    const auto *b = reinterpret_cast<const uchar *>(xml.constData());
    const qsizetype n = xml.size();
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == '<' && b[1] == 0)))
        return {b, n / 2, 2, false};
    if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] == '<')))
        return {b, n / 2, 2, true};
    return {b, n, 1, false};
}

// The index just past the first `end` found from `from`, or the count.
qsizetype pastText(const XmlUnits &u, qsizetype from, QLatin1StringView end)
{
    for (qsizetype i = from; i + end.size() <= u.count; ++i) {
        qsizetype k = 0;
        while (k < end.size() && u.at(i + k) == char16_t(end.at(k).unicode()))
            ++k;
        if (k == end.size())
            return i + k;
    }
    return u.count;
}

bool startsWithText(const XmlUnits &u, qsizetype at, QLatin1StringView text)
{
    if (at + text.size() > u.count)
        return false;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (u.at(at + k) != char16_t(text.at(k).unicode()))
            return false;
    }
    return true;
}

} // namespace

bool nestedDeeperThan(const QByteArray &xml, int depth)
{
    const XmlUnits u = unitsOf(xml);
    int open = 0;
    for (qsizetype i = 0; i < u.count; ++i) {
        // Text holds no "<" of its own (it is written "&lt;"), so each one
        // opens markup.
        if (u.at(i) != u'<' || i + 1 >= u.count)
            continue;
        const char16_t next = u.at(i + 1);
        if (next == u'/') {
            open = qMax(0, open - 1);
        } else if (startsWithText(u, i + 1, QLatin1StringView("!--"))) {
            i = pastText(u, i + 4, QLatin1StringView("-->")) - 1;
        } else if (startsWithText(u, i + 1, QLatin1StringView("![CDATA["))) {
            i = pastText(u, i + 9, QLatin1StringView("]]>")) - 1;
        } else if (next == u'?') {
            i = pastText(u, i + 2, QLatin1StringView("?>")) - 1;
        } else if (next == u'!') {
            i = pastText(u, i + 2, QLatin1StringView(">")) - 1;
        } else {
            // A start tag, to its ">" outside the quoted values; one that
            // closes itself opens nothing.
            char16_t quote = 0;
            qsizetype j = i + 1;
            for (; j < u.count; ++j) {
                const char16_t c = u.at(j);
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'>') {
                    break;
                }
            }
            if (j >= u.count)
                return false;
            if (u.at(j - 1) != u'/' && ++open > depth)
                return true;
            i = j;
        }
    }
    return false;
}

QString refusal(const QByteArray &xml, const QString &part)
{
    if (declaresDtd(xml))
        return dtdRefusal();
    if (!nestedDeeperThan(xml))
        return {};
    if (part.isEmpty())
        return QStringLiteral("Файлът съдържа елементи, вложени на повече от %1 нива, и не е прочетен.").arg(maxNesting);
    return QStringLiteral("Частта „%1“ съдържа елементи, вложени на повече от %2 нива, и не е прочетена.")
        .arg(part)
        .arg(maxNesting);
}

void guard(QXmlStreamReader &xml)
{
    xml.setEntityExpansionLimit(64);
}

QString noMemoryText()
{
    return QStringLiteral("Паметта не стига, за да бъде прочетен файлът.");
}

} // namespace tolmo::outsidexml
