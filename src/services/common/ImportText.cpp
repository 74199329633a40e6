#include "services/common/ImportText.h"

namespace tolmo::importtext {

bool startsWithDigit(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return QChar::isDigit(QChar::surrogateToUcs4(first, text.at(1)));
    return first.isDigit();
}

QString cleanField(const QString &field)
{
    QString out = field.trimmed();
    out.remove(QLatin1Char('"'));
    return out;
}

} // namespace tolmo::importtext
