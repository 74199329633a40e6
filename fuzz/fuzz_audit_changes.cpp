// A change waiting for its audit entry is text from the company's file, which
// anyone may have edited. Whatever it holds, the entry's details are what the
// JSON reader reads in it, written as the JSON writer writes them, its fields
// in name order; a text that is no object, or an empty one, records nothing.
#include "data/AuditCapture.h"
#include "data/Database.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

const tolmo::Database &database()
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>("fuzz_audit_changes"), nullptr};
    // Both live until the process ends: destroying them from exit handlers,
    // after Qt's own globals are gone, would crash.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    static const tolmo::Database *const db = [] {
        tolmo::Database *made = tolmo::Database::openInMemory().release();
        tolmo::audit::takePending(*made, 20);
        return made;
    }();
    return *db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tolmo::Database &db = database();
    const QString change = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    db.exec(QStringLiteral("INSERT INTO audit_pending (entity, entity_key, op, change) VALUES ('t', 'k', 'update', ?)"),
            {change});
    const QString details = tolmo::audit::takePending(db, 20);

    const QJsonDocument read = QJsonDocument::fromJson(change.toUtf8());
    QString expected;
    if (read.isObject() && !read.object().isEmpty()) {
        const QJsonObject one{{QStringLiteral("table"), QStringLiteral("t")},
                              {QStringLiteral("key"), QStringLiteral("k")},
                              {QStringLiteral("op"), QStringLiteral("update")},
                              {QStringLiteral("fields"), read.object()}};
        expected = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("changes"), QJsonArray{one}}}).toJson(QJsonDocument::Compact));
    }
    if (details != expected)
        __builtin_trap();
    return 0;
}
