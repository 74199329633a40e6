#include "data/BoundRows.h"

#include "data/Database.h"
#include "data/SqlRows.h"

#include <QVariant>
#include <QVariantList>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace tolmo {

namespace {

// As many rows a statement as SQLite takes values: each run of a statement
// on a table with triggers keeps the pages it changes in a statement
// journal, and the fewer runs, the fewer pages copied there.
constexpr int boundRowsBlock = 100000;
// What every SQLite takes: the driver's may be older than the one linked.
constexpr int boundRowsDriverValues = 999;

} // namespace

BoundRows::BoundRows(QString statementHead, QString rowValues)
    : head(std::move(statementHead)), row(std::move(rowValues)), columns(int(row.count(QLatin1Char('?'))))
{
}

BoundRows::~BoundRows()
{
    sqlite3_finalize(kept);
}

void BoundRows::add(const QString &text)
{
    if (text.isNull()) {
        addNull();
        return;
    }
    const qsizetype offset = texts.size();
    const qsizetype length = text.size();
    const ushort *units = text.utf16();
    const bool ascii = std::all_of(units, units + length, [](ushort u) { return u < 0x80; });
    if (ascii) {
        // Account codes, dates and amounts: copied without a UTF-8 round trip.
        if (texts.capacity() < offset + length)
            texts.reserve(std::max(offset + length, 2 * texts.capacity()));
        texts.resize(offset + length);
        std::copy(units, units + length, texts.data() + offset);
    } else {
        texts += text.toUtf8();
    }
    cells.push_back({offset, int(texts.size() - offset)});
}

QString BoundRows::statementText(int rowCount) const
{
    QString text = head + QStringLiteral(" VALUES ");
    text.reserve(text.size() + rowCount * (row.size() + 2));
    for (int i = 0; i < rowCount; ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        text += row;
    }
    return text;
}

sqlite3_stmt *BoundRows::prepare(sqlite3 *connection, int rowCount) const
{
    const QByteArray text = statementText(rowCount).toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(connection));
        sqlite3_finalize(statement);
        throw DbError(message);
    }
    return statement;
}

void BoundRows::run(sqlite3 *connection, sqlite3_stmt *statement, int firstCell, int cellCount) const
{
    int rc = SQLITE_OK;
    for (int i = 0; i < cellCount && rc == SQLITE_OK; ++i) {
        const Cell &cell = cells[size_t(firstCell + i)];
        if (cell.size == integerCell)
            rc = sqlite3_bind_int64(statement, i + 1, cell.value);
        else if (cell.size == nullCell)
            rc = sqlite3_bind_null(statement, i + 1);
        else
            rc = sqlite3_bind_text(statement, i + 1, texts.constData() + cell.value, cell.size, SQLITE_STATIC);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_step(statement);
    const QString message = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_reset(statement);
    if (!message.isEmpty())
        throw DbError(message);
}

void BoundRows::writeThroughDriver(const Database &db)
{
    const int block = std::max(1, std::min(boundRowsBlock, boundRowsDriverValues / std::max(columns, 1)));
    QVariantList values;
    for (int first = 0; first < count; first += block) {
        const int rowCount = std::min(block, count - first);
        values.clear();
        for (int i = first * columns; i < (first + rowCount) * columns; ++i) {
            const Cell &cell = cells[size_t(i)];
            if (cell.size == integerCell)
                values.append(cell.value);
            else if (cell.size == nullCell)
                values.append(QVariant());
            else
                values.append(QString::fromUtf8(texts.constData() + cell.value, cell.size));
        }
        db.exec(statementText(rowCount), values);
    }
}

void BoundRows::write(const Database &db)
{
    if (count == 0)
        return;
    // Whatever happens, the rows are gone afterwards: a failed write
    // abandons the caller's transaction.
    struct Emptied {
        BoundRows &rows;
        ~Emptied()
        {
            rows.cells.clear();
            rows.texts.resize(0);
            rows.count = 0;
        }
    } emptied{*this};

    sqlite3 *connection = linkedSqliteOf(db);
    if (!connection) {
        writeThroughDriver(db);
        return;
    }
    const int values = sqlite3_limit(connection, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    const int block = std::max(1, std::min(boundRowsBlock, values / std::max(columns, 1)));
    int done = 0;
    if (count >= block) {
        if (!kept || keptConnection != connection || keptRows != block) {
            sqlite3_finalize(std::exchange(kept, nullptr));
            kept = prepare(connection, block);
            keptConnection = connection;
            keptRows = block;
        }
        for (; count - done >= block; done += block)
            run(connection, kept, done * columns, block * columns);
    }
    if (done < count) {
        sqlite3_stmt *rest = prepare(connection, count - done);
        try {
            run(connection, rest, done * columns, (count - done) * columns);
        } catch (...) {
            sqlite3_finalize(rest);
            throw;
        }
        sqlite3_finalize(rest);
    }
}

} // namespace tolmo
