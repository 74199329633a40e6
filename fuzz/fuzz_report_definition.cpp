// A saved report's definition read back from a company file, and the
// account prefixes and recipients users type: a definition either validates
// and runs as a well-formed statement, or is refused and never reaches the
// database; no typed text ever comes back as anything but digits or an
// address.
#include "FuzzCompany.h"

#include "services/reports/AllocationService.h"
#include "services/reports/ReportBuilder.h"
#include "services/reports/ScheduleService.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tolmo::Database &db = fuzz::company(
        "fuzz_report_definition", QStringLiteral("INSERT INTO dimensions (code, name) VALUES ('ЦЕН', 'Центрове');\n"));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const tolmo::ReportBuilder builder(db, QStringLiteral("Главна"));
    const tolmo::ReportSpec spec = tolmo::ReportBuilder::fromJson(text);
    // A stored partner that is none refuses the definition: it never runs
    // for every partner instead.
    if (spec.partnerId < 0 && builder.problem(spec).isEmpty())
        std::abort();
    const tolmo::ReportRange range{QDate(2026, 1, 1), QDate(2026, 12, 31)};
    try {
        const tolmo::ReportResult result = builder.run(spec, range);
        if (!builder.problem(spec).isEmpty() && !result.groupTitles.isEmpty())
            std::abort();
        if (result.totals.size() != result.measureTitles.size() && !result.groupTitles.isEmpty())
            std::abort();
    } catch (const tolmo::DbError &) {
        std::abort(); // a definition that validates always makes a statement SQLite accepts
    }

    QString bad;
    for (const QString &prefix : tolmo::AllocationService::prefixList(text, &bad)) {
        for (const QChar c : prefix) {
            if (!c.isDigit())
                std::abort();
        }
    }
    QString error;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]"));
    for (const QString &address : tolmo::ScheduleService::recipientAddresses(text, &error)) {
        if (!address.contains(QLatin1Char('@')) || address.contains(separators))
            std::abort();
    }
    return 0;
}
