#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace tolmo {
class Database;
}

namespace tolmo::views {

// What every view builder and the action dispatcher work from: the open
// company, the signed-in user and the screen's own settings. A fresh one is
// made for every build and every action; there is none without a company.
struct Context {
    const Database &db;
    QString user;      // the signed-in user's name as the controller holds it
    QString filter;    // the search text above the table
    QDate period;      // first day of the current accounting month
    QDate today;
    QString arg;       // everything after the first ":" of the view key
    QDate from;        // both valid or both null; null: the month of `period`
    QDate to;
    bool analytic = false;
    QString companiesDir; // the window's folder of company files; empty: the open company's folder
};

// One table cell. `style` holds space-separated words: "mono", "bold",
// "muted", "right", "ok", "green", "warn", "danger", "bar:NN", and "amount"
// for a money amount in a column not marked as one (see Column::amount).
struct Cell {
    QString text;
    QString style;
};

struct Column {
    QString title;
    int width = 0;    // fixed width in pixels; 0 = flexible
    int flex = 1;     // weight of a flexible column
    bool right = false;
    // The column holds money amounts in euro. Only such columns (and cells
    // styled "amount") are converted into the second report currency, so
    // counts, quantities and percentages never are.
    bool amount = false;
};

struct Row {
    QList<Cell> cells;             // may be fewer than the columns
    QString kind = QStringLiteral("row"); // "row", "section" or "total"
    qint64 docId = 0;              // ledger document of the row; 0 = none
    QString action;                // label of the row's button; empty = none
    QString key;                   // action key the button runs
    QString confirmTitle;          // asked before `key` runs when not empty
    QString confirmText;
    QString confirmOk;
    // The answer reverses or deletes something: the question opens on
    // "Отказ", so that a key pressed on the way leaves it as it is.
    bool confirmUndoes = false;
    QString link;                  // view key opened by a click
    QString rowKey;                // "partner:12", "unit:kg": form kind and id

    // The question before a button that deletes what the row shows.
    void askBeforeDeleting(const QString &title, const QString &text)
    {
        confirmTitle = title;
        confirmText = text;
        confirmOk = QStringLiteral("Изтрий");
        confirmUndoes = true;
    }
};

struct Chip {
    QString text;
    bool warn = false;
};

struct Button {
    QString label;
    QString key;
    bool primary = false;
};

// The text a table shows when it has no rows, unless its builder says more.
inline QString defaultEmptyText()
{
    return QStringLiteral("Няма данни за показване.");
}

// A screen's whole content. A value: the table model keeps the last one and
// replaces it on every reload.
struct Table {
    QString title;
    QString subtitle;        // parts joined by " · "
    QList<Column> columns;
    QList<Row> rows;
    QList<Chip> chips;
    QList<Button> buttons;
    QString emptyText = defaultEmptyText();
    // A screen of an area still to come: its heading alone. The window shows
    // the card of a view still to come in its place, not an empty table.
    bool placeholder = false;
};

// A screen. An empty function means that there is no such screen.
using Builder = std::function<Table(const Context &)>;

// The cell with that text and style, unchanged.
Cell cell(const QString &text, const QString &style = QString());
// A column of a fixed width; `amount` for sums in euro, which the second
// report currency converts, `right` alone for rates and counts.
Column fixedColumn(const QString &title, int width, bool right = false, bool amount = false);
// A column of that width (0: flexible, sharing the room by `flex`).
Column tableColumn(const QString &title, int width, int flex, bool right = false, bool amount = false);
// A heading row across the table.
Row sectionRow(const QString &heading);
// A row of the given kind ("row", "total", ...) with these cells.
Row plainRow(QList<Cell> cells, const QString &kind = QStringLiteral("row"));
// "dd.MM.yyyy"; empty for a null or invalid date.
QString date(const QDate &value);
// A balance with its side: "1 500,00 Кт" for -150000, "0,01 Дт" for 1, and
// the bare zero amount for 0.
QString balanceText(qint64 cents);

} // namespace tolmo::views
