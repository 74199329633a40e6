// What a mail server answers: any bytes, taken line by line as the client
// reads them, give complete replies or a refusal of one too long, never a
// crash; a reply never holds more lines or bytes than its bounds.
#include "services/mail/SmtpReply.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    tolmo::SmtpReply reply;
    qint64 taken = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray line = bytes.mid(at, end - at);
        at = end;
        taken += line.size();
        const tolmo::SmtpReply::Step step = reply.take(line);
        if (reply.texts().size() > tolmo::SmtpReply::maxLines)
            __builtin_trap();
        if (step == tolmo::SmtpReply::Step::More)
            continue;
        if (step == tolmo::SmtpReply::Step::TooLong) {
            if (reply.texts().size() < tolmo::SmtpReply::maxLines && taken <= tolmo::SmtpReply::maxBytes)
                __builtin_trap(); // refused within its bounds
        } else {
            const int code = reply.code();
            if (code < 0 || code > 999)
                __builtin_trap();
            (void)tolmo::smtpOffersStarttls(reply.texts());
            const QString auth = tolmo::smtpAuthLine(reply.texts());
            if (!auth.isEmpty() && !auth.startsWith(QLatin1String("AUTH")))
                __builtin_trap();
        }
        reply = tolmo::SmtpReply();
        taken = 0;
    }
    return 0;
}
