// View keys and action keys come from rows, buttons and also from the
// command line ("--tab", "--action"): any text must be parsed, routed and
// dispatched without a crash, and the parts of a view key must put the key
// back together.
#include "data/Database.h"
#include "services/common/Access.h"
#include "views/Actions.h"
#include "views/Routing.h"
#include "views/Table.h"

#include <QDate>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

const tolmo::Database &company()
{
    static const std::unique_ptr<tolmo::Database> db = tolmo::Database::openInMemory();
    return *db;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString key = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const tolmo::views::ViewKey parts = tolmo::views::ViewKey::parse(key);
    const bool hasArgument = key.contains(QLatin1Char(':'));
    check((hasArgument ? parts.head + QLatin1Char(':') + parts.arg : parts.head) == key);
    check(!parts.head.contains(QLatin1Char(':')));
    check(parts.head.startsWith(parts.module));
    check(!parts.module.contains(QLatin1Char('.')));
    check(!parts.sub.contains(QLatin1Char('.')));

    const tolmo::views::Context ctx{company(), tolmo::access::System, QString(), QDate(2026, 3, 1),
                                    QDate(2026, 3, 20), parts.arg, QDate(), QDate(), false};
    (void)tolmo::views::viewRight(key);
    if (const tolmo::views::Builder builder = tolmo::views::builderFor(key))
        (void)builder(ctx);

    const QString verb = tolmo::views::actionVerb(key);
    bool ok = true;
    const QString answer = tolmo::views::runAction(ctx, key, &ok);
    check(!answer.isEmpty());
    if (verb.isEmpty())
        check(!ok && answer == QStringLiteral("Непознато действие."));
    return 0;
}
