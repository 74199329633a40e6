// Applies arbitrary bytes as a legal parameters package to a fresh company:
// either every pending value is written and a second preview has nothing
// left to write, or the package is refused and nothing at all changes.
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/LegalPackages.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_legal_apply";
    static char *argv[] = {name, nullptr};
    // Lives until the process ends: destroying it from exit handlers, after
    // Qt's own globals are gone, would crash.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

QString snapshot(const tolmo::Database &db)
{
    return db
        .scalar(QStringLiteral("SELECT (SELECT group_concat(key || '|' || valid_from || '|' || value || '|' || "
                               "COALESCE(source, ''), ';') FROM legal_params) || '#' || "
                               "(SELECT COUNT(*) FROM legal_packages) || '#' || (SELECT COUNT(*) FROM audit_log)"))
        .toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::unique_ptr<tolmo::Database> db = tolmo::Database::openInMemory();
    // One hand-entered value, so that a package meets one it must keep.
    db->exec(QStringLiteral("INSERT INTO legal_params (key, valid_from, value, source) "
                            "VALUES ('vat.rate.reduced', '2027-01-01', '9', 'потребител')"));
    const tolmo::LegalParamService service(*db, tolmo::access::System);
    const QString before = snapshot(*db);
    const tolmo::LegalPackage package = service.preview(bytes);
    const tolmo::IdResult applied = service.apply(bytes);
    if (applied.ok() != package.error.isEmpty())
        __builtin_trap(); // the preview and the apply judge a package alike
    if (!applied.ok()) {
        if (applied.error.isEmpty() || snapshot(*db) != before)
            __builtin_trap(); // a refused package leaves no trace
        return 0;
    }
    if (applied.id != package.pending())
        __builtin_trap();
    const tolmo::LegalPackage again = service.preview(bytes);
    if (!again.error.isEmpty() || again.pending() != 0 || !again.applied)
        __builtin_trap();
    return 0;
}
