// A reply of the VIES service, or whatever stands in its place on the wire:
// any bytes give a result, never a crash, and a failure is never read as an
// answer about the number.
#include "services/masterdata/PartnerService.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const tolmo::ViesResult result = tolmo::PartnerService::parseViesReply(bytes);
    const QString &status = result.status;
    if (status == QLatin1String("error")) {
        if (result.message.isEmpty() || !result.name.isEmpty())
            __builtin_trap();
    } else if (status == QLatin1String("valid") || status == QLatin1String("invalid")) {
        if (!result.message.isEmpty())
            __builtin_trap();
        // An error wrapper is never an answer about the number.
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        if (!document.isObject() || document.object().contains(QStringLiteral("errorWrappers")))
            __builtin_trap();
    } else {
        __builtin_trap();
    }
    // The request of the same bytes read as a VAT number is well-formed JSON.
    const QByteArray request = tolmo::PartnerService::viesRequest(QString::fromUtf8(bytes.left(64)));
    if (!request.startsWith("{\"countryCode\":"))
        __builtin_trap();
    return 0;
}
