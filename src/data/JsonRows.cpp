#include "data/JsonRows.h"

#include "data/Database.h"
#include "data/SqlRows.h"

#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <cstdio>
#include <utility>

namespace tolmo {

void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void JsonRows::startRow()
{
    text += count == 0 ? "[[" : "],[";
    ++count;
    rowStarted = false;
}

void JsonRows::separate()
{
    if (rowStarted)
        text += ',';
    rowStarted = true;
}

void JsonRows::add(qint64 value)
{
    separate();
    text += QByteArray::number(value);
}

void JsonRows::add(const QString &value)
{
    if (value.isNull()) {
        addNull();
        return;
    }
    separate();
    appendJsonString(text, value);
}

void JsonRows::addNull()
{
    separate();
    text += "null";
}

void JsonRows::write(const Database &db, const QString &sql)
{
    if (count == 0)
        return;
    const QByteArray all = std::exchange(text, QByteArray()) + "]]";
    count = 0;
    rowStarted = false;
    sqlite3 *connection = linkedSqliteOf(db);
    if (!connection) {
        db.exec(sql, {QString::fromUtf8(all)});
        return;
    }
    const QByteArray statementText = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(connection, statementText.constData(), int(statementText.size()), &statement, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(statement, 1, all.constData(), int(all.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(statement);
    const QString message = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_finalize(statement);
    if (!message.isEmpty())
        throw DbError(message);
}

} // namespace tolmo
