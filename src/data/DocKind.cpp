#include "data/DocKind.h"

#include <QHash>

#include <array>

namespace tolmo {

namespace {

const std::array<const char *, 8> kKeys = {
    "sell", "buy", "vop", "bank", "cash", "order", "payroll", "stock",
};

} // namespace

QString docKindKey(DocKind kind)
{
    const int i = static_cast<int>(kind);
    if (i < 0 || i >= int(kKeys.size()))
        return QString();
    return QString::fromLatin1(kKeys[size_t(i)]);
}

std::optional<DocKind> docKindFromKey(const QString &key)
{
    for (size_t i = 0; i < kKeys.size(); ++i) {
        if (key == QLatin1String(kKeys[i]))
            return static_cast<DocKind>(int(i));
    }
    return std::nullopt;
}

bool isInvoiceKind(DocKind kind)
{
    const int i = static_cast<int>(kind);
    return i >= 0 && i < 3;
}

QString documentTitle(const QString &typeCode)
{
    // Shorter than the type names in the company file: the printed heading
    // of a sales invoice is just "Фактура".
    static const QHash<QString, QString> titles = {
        {QStringLiteral("ФА"), QStringLiteral("Фактура")},
        {QStringLiteral("ФП"), QStringLiteral("Фактура")},
        {QStringLiteral("ПР"), QStringLiteral("Протокол по чл. 117")},
        {QStringLiteral("БИ"), QStringLiteral("Банково извлечение")},
        {QStringLiteral("ПКО"), QStringLiteral("Приходен касов ордер")},
        {QStringLiteral("РКО"), QStringLiteral("Разходен касов ордер")},
        {QStringLiteral("МО"), QStringLiteral("Мемориален ордер")},
        {QStringLiteral("ВЗ"), QStringLiteral("Ведомост за заплати")},
        {QStringLiteral("СР"), QStringLiteral("Складова разписка")},
        {QStringLiteral("СТ"), QStringLiteral("Сторно")},
        {QStringLiteral("КИ"), QStringLiteral("Кредитно известие")},
        {QStringLiteral("КИП"), QStringLiteral("Кредитно известие")},
        {QStringLiteral("ДИП"), QStringLiteral("Дебитно известие")},
    };
    return titles.value(typeCode, typeCode);
}

} // namespace tolmo
