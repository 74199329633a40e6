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

void guard(QXmlStreamReader &xml)
{
    xml.setEntityExpansionLimit(64);
}

QString noMemoryText()
{
    return QStringLiteral("Паметта не стига, за да бъде прочетен файлът.");
}

} // namespace tolmo::outsidexml
