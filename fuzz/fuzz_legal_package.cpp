// Reads arbitrary bytes as a legal parameters package: the preview must
// answer with rows or an error and never crash, whatever the file holds.
#include "data/Database.h"
#include "services/common/LegalPackages.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

const tolmo::Database &company()
{
    static int argc = 1;
    static char name[] = "fuzz_legal_package";
    static char *argv[] = {name, nullptr};
    // Both live until the process ends: destroying them from exit handlers,
    // after Qt's own globals are gone, would crash.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    static const tolmo::Database *const db = [] {
        tolmo::Database *database = tolmo::Database::openInMemory().release();
        // One hand-entered value, so that every status can come up.
        database->exec(QStringLiteral("INSERT INTO legal_params (key, valid_from, value, source) "
                                      "VALUES ('vat.rate.reduced', '2027-01-01', '9', 'потребител')"));
        return database;
    }();
    return *db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tolmo::Database &db = company();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const tolmo::LegalParamService service(db, QString());
    const tolmo::LegalPackage package = service.preview(bytes);
    if (!package.error.isEmpty() && !package.rows.isEmpty())
        __builtin_trap(); // a refused package never lists rows
    if (package.pending() > package.rows.size())
        __builtin_trap();
    for (const tolmo::LegalPackageRow &row : package.rows) {
        for (const char *kind : {"percent", "amount", "number", "text", "day", "monthday", "dates"}) {
            const QString k = QString::fromLatin1(kind);
            tolmo::LegalParamService::problem(k, row.value);
            tolmo::LegalParamService::display(k, row.value);
        }
    }
    // The typed-text readers behind the rows see the raw text as well.
    const QString text = QString::fromUtf8(bytes.left(256));
    for (const char *kind : {"percent", "amount", "day", "monthday", "dates"}) {
        tolmo::LegalParamService::problem(QString::fromLatin1(kind), text);
        tolmo::LegalParamService::display(QString::fromLatin1(kind), text);
    }
    return 0;
}
