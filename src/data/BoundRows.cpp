#include "data/BoundRows.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"

#include <QVariant>
#include <QVariantList>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace tolmo {

namespace {

// The rows of a BoundRows as a table SQLite reads: bmk_bound_rows(?) with
// the rows bound as a pointer, columns c0 to c15.
constexpr int boundRowsColumns = 16;
const char *const boundRowsPointer = "tolmo::BoundRows";
const char *const boundRowsTable = "bmk_bound_rows";
// What every SQLite takes: the driver's may be older than the one linked.
constexpr int boundRowsDriverValues = 999;

struct BoundRowsCursor {
    sqlite3_vtab_cursor base;
    const BoundRows *rows;
    qint64 row;
};

int boundRowsConnect(sqlite3 *db, void *, int, const char *const *, sqlite3_vtab **table, char **)
{
    int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, "
                                      "c14, c15, source HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    // Only for statements of this program, never from a schema or a view.
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
    *table = static_cast<sqlite3_vtab *>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!*table)
        return SQLITE_NOMEM;
    std::memset(*table, 0, sizeof(sqlite3_vtab));
    return SQLITE_OK;
}

int boundRowsDisconnect(sqlite3_vtab *table)
{
    sqlite3_free(table);
    return SQLITE_OK;
}

// Only read with its rows named: bmk_bound_rows(?).
int boundRowsBestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (c.iColumn == boundRowsColumns && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            if (!c.usable)
                return SQLITE_CONSTRAINT;
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = 1;
            info->estimatedCost = 1;
            return SQLITE_OK;
        }
    }
    return SQLITE_CONSTRAINT;
}

int boundRowsOpen(sqlite3_vtab *, sqlite3_vtab_cursor **cursor)
{
    auto *c = static_cast<BoundRowsCursor *>(sqlite3_malloc(sizeof(BoundRowsCursor)));
    if (!c)
        return SQLITE_NOMEM;
    std::memset(c, 0, sizeof(BoundRowsCursor));
    *cursor = &c->base;
    return SQLITE_OK;
}

int boundRowsClose(sqlite3_vtab_cursor *cursor)
{
    sqlite3_free(cursor);
    return SQLITE_OK;
}

int boundRowsFilter(sqlite3_vtab_cursor *cursor, int idxNum, const char *, int argc, sqlite3_value **argv)
{
    auto *c = reinterpret_cast<BoundRowsCursor *>(cursor);
    c->rows = idxNum == 1 && argc == 1 ? static_cast<const BoundRows *>(sqlite3_value_pointer(argv[0], boundRowsPointer))
                                       : nullptr;
    c->row = 0;
    return SQLITE_OK;
}

int boundRowsNext(sqlite3_vtab_cursor *cursor)
{
    ++reinterpret_cast<BoundRowsCursor *>(cursor)->row;
    return SQLITE_OK;
}

int boundRowsEof(sqlite3_vtab_cursor *cursor)
{
    const auto *c = reinterpret_cast<BoundRowsCursor *>(cursor);
    return !c->rows || c->row >= c->rows->rows();
}

int boundRowsColumn(sqlite3_vtab_cursor *cursor, sqlite3_context *context, int column)
{
    const auto *c = reinterpret_cast<BoundRowsCursor *>(cursor);
    const int columns = c->rows->columnCount();
    if (column >= columns) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    const BoundRows::Cell &cell = c->rows->cell(c->row * columns + column);
    if (cell.size == BoundRows::integerCell)
        sqlite3_result_int64(context, cell.value);
    else if (cell.size == BoundRows::nullCell)
        sqlite3_result_null(context);
    else
        sqlite3_result_text(context, c->rows->text(cell), cell.size, SQLITE_STATIC);
    return SQLITE_OK;
}

int boundRowsRowid(sqlite3_vtab_cursor *cursor, sqlite_int64 *rowid)
{
    *rowid = reinterpret_cast<BoundRowsCursor *>(cursor)->row;
    return SQLITE_OK;
}

sqlite3_module boundRowsModule()
{
    sqlite3_module module{};
    module.iVersion = 0;
    module.xConnect = boundRowsConnect; // no xCreate: a table-valued function only
    module.xBestIndex = boundRowsBestIndex;
    module.xDisconnect = boundRowsDisconnect;
    module.xOpen = boundRowsOpen;
    module.xClose = boundRowsClose;
    module.xFilter = boundRowsFilter;
    module.xNext = boundRowsNext;
    module.xEof = boundRowsEof;
    module.xColumn = boundRowsColumn;
    module.xRowid = boundRowsRowid;
    return module;
}

const sqlite3_module boundRowsReader = boundRowsModule();

// The SELECT list of `row`: its n-th ? becomes the column cn.
QString boundRowsSelectList(const QString &row)
{
    QString list = row.trimmed();
    if (list.startsWith(QLatin1Char('(')) && list.endsWith(QLatin1Char(')')))
        list = list.mid(1, list.size() - 2);
    QString out;
    int n = 0;
    for (const QChar c : std::as_const(list)) {
        if (c == QLatin1Char('?'))
            out += QStringLiteral("c%1").arg(n++);
        else
            out += c;
    }
    return out;
}

} // namespace

BoundRows::BoundRows(QString statementHead, QString rowValues)
    : head(std::move(statementHead)), row(std::move(rowValues)), columns(int(row.count(QLatin1Char('?'))))
{
    Q_ASSERT(columns > 0 && columns <= boundRowsColumns);
}

BoundRows::~BoundRows() = default;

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

QString BoundRows::valuesText(int rowCount) const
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

void BoundRows::writeThroughDriver(const Database &db)
{
    const int block = std::max(1, boundRowsDriverValues / columns);
    QVariantList values;
    for (int first = 0; first < count; first += block) {
        const int rowCount = std::min(block, count - first);
        values.clear();
        for (int i = first * columns; i < (first + rowCount) * columns; ++i) {
            const Cell &c = cells[size_t(i)];
            if (c.size == integerCell)
                values.append(c.value);
            else if (c.size == nullCell)
                values.append(QVariant());
            else
                values.append(QString::fromUtf8(text(c), c.size));
        }
        db.exec(valuesText(rowCount), values);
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
    const KeptStatement &statement = keptStatement(db, head + QStringLiteral(" SELECT ") + boundRowsSelectList(row)
                                                           + QStringLiteral(" FROM ") + QLatin1String(boundRowsTable)
                                                           + QStringLiteral("(?)"));
    if (!statement.prepared()) {
        // The reader is made known to a connection the first time it is
        // wanted there, and only then: a module made known again replaces
        // the one that statements kept elsewhere still read through.
        static const QByteArray probe = QByteArrayLiteral("SELECT c0 FROM ") + boundRowsTable + "(?)";
        sqlite3_stmt *known = nullptr;
        const bool registered =
            sqlite3_prepare_v2(connection, probe.constData(), int(probe.size()), &known, nullptr) == SQLITE_OK;
        sqlite3_finalize(known);
        if (!registered && sqlite3_create_module(connection, boundRowsTable, &boundRowsReader, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(connection)));
    }
    sqlite3_stmt *kept = statement.linked();
    int rc = sqlite3_bind_pointer(kept, 1, this, boundRowsPointer, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(kept);
    const QString message = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_reset(kept);
    sqlite3_clear_bindings(kept);
    if (!message.isEmpty())
        throw DbError(message);
}

} // namespace tolmo
