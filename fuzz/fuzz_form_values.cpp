// What a user types into a form: keys, dates, months, ids, file
// arguments and a pasted table of instalments. Every reader must refuse or
// accept any text without crashing, and what it accepts must mean the same
// when the program writes it back.
#include "services/deferrals/LoanService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormValues.h"

#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tolmo::forms;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QVariantMap values{{QStringLiteral("v"), text}};

    const FormKey key = FormKey::split(text);
    if (!key.argument.isEmpty() && key.kind + QLatin1Char(':') + key.argument != text)
        std::abort();

    const QDate date = parseFormDate(text);
    if (date.isValid() && parseFormDate(dateText(date)) != date)
        std::abort();
    const QDate month = formMonth(values, QStringLiteral("v"));
    if (month.isValid() && month.day() != 1)
        std::abort();

    const qint64 id = idOf(text);
    if (id != 0 && idOf(QString::number(id)) != id)
        std::abort();
    (void)formInt(values, QStringLiteral("v"));
    (void)optionalMoney(values, QStringLiteral("v"));
    bool bad = false;
    (void)flaggedDecimal(values, QStringLiteral("v"), bad);
    (void)allDigits(text);

    // A bank's plan pasted into its form: every row it gives has a date and
    // amounts of no sign, and a refusal gives none.
    QString planError;
    const QList<tolmo::PlanInstalment> plan = tolmo::LoanService::parsePlan(text, &planError);
    if (!planError.isEmpty() && !plan.isEmpty())
        std::abort();
    for (const tolmo::PlanInstalment &row : plan) {
        if (!row.due.isValid() || row.principal.cents < 0 || row.interest.cents < 0)
            std::abort();
    }

    const QString path = localFilePath(text);
    if (!path.isEmpty() && path.startsWith(QLatin1String("http")) && path.contains(QLatin1String("://")))
        std::abort();
    return 0;
}
