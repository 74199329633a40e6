/*
 * Keeps the entry lines of a document as rows of typed text and converts them to and from
 * EntryLine. setLines fills the rows, setValue and setFeature edit them, and amounts are parsed
 * only in total and lines, so half-typed text can stay in a row. One row is current: its accounts
 * and feature values are what updateFields builds the analytic fields from. setLines and removeAt
 * both leave at least one row.
 */
#include "LineGridModel.h"

#include "AppController.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/common/TypedNumber.h"

#include <stdexcept>

LineGridModel::LineGridModel(QObject *parent) : QAbstractListModel(parent) {}

int LineGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant LineGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows.size())
        return {};
    const RowData &row = rows.at(index.row());
    switch (role) {
    case DebitRole: return row.debit;
    case CreditRole: return row.credit;
    case AmountRole: return row.amount;
    case NoteRole: return row.note;
    case PartnerRole: return row.partner;
    default: return {};
    }
}

QHash<int, QByteArray> LineGridModel::roleNames() const
{
    return {{DebitRole, "debit"}, {CreditRole, "credit"}, {AmountRole, "amount"}, {NoteRole, "note"},
            {PartnerRole, "partner"}};
}

// Sums the amounts that parse and passes over the others, so a row still being typed does not
// blank the total. A sum out of range gives an empty string instead of a wrong figure.
QString LineGridModel::total() const
{
    tolmo::Money sum;
    try {
        for (const RowData &row : rows) {
            if (const std::optional<tolmo::Money> amount = tolmo::Money::parse(row.amount))
                sum += *amount;
        }
    } catch (const std::overflow_error &) {
        return QString();
    }
    return sum.toString();
}

void LineGridModel::setCurrent(int value)
{
    // A row past the end becomes the last one: with 3 rows, 7 gives 2. A negative value is kept
    // and means no current row, for which updateFields offers no fields.
    if (value >= rows.size())
        value = int(rows.size()) - 1;
    if (value == m_current)
        return;
    m_current = value;
    Q_EMIT currentChanged();
    updateFields(true);
}

// Rebuilds the fields of the current row. Without force they are replaced and announced only when
// the signature differs from the last one kept, so the editors are not rebuilt for nothing; with
// force they always are.
void LineGridModel::updateFields(bool force)
{
    QString next = QString::number(m_current);
    QVariantList fields;
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    if (db && m_current >= 0 && m_current < rows.size()) {
        const RowData &row = rows.at(m_current);
        try {
            fields = analyticfields::build(*db, {row.debit, row.credit}, row.values, true, partnerOptions, next);
        } catch (const tolmo::DbError &e) {
            qWarning("Cannot load the analytic fields: %s", qUtf8Printable(e.message));
            fields.clear();
        }
    }
    if (force || next != signature) {
        signature = next;
        m_currentFields = fields;
        Q_EMIT currentFieldsChanged();
    }
}

void LineGridModel::setValue(int row, const QString &field, const QString &value)
{
    if (row < 0 || row >= rows.size())
        return;
    RowData &line = rows[row];
    QString *target = field == QLatin1String("debit")    ? &line.debit
                      : field == QLatin1String("credit")  ? &line.credit
                      : field == QLatin1String("amount")  ? &line.amount
                      : field == QLatin1String("note")    ? &line.note
                      : field == QLatin1String("partner") ? &line.partner
                                                          : nullptr;
    if (!target || *target == value)
        return;
    *target = value;
    // The cell the user typed in shows the text already; a change made by
    // the program reaches the grid through this.
    const QModelIndex at = index(row);
    // The role is found by looking the field name up backwards in roleNames, so the names accepted
    // above must match the ones listed there.
    Q_EMIT dataChanged(at, at, {roleNames().key(field.toLatin1())});
    Q_EMIT changed();
    // Of the cells set here only the two accounts go into building the fields; typing an amount or
    // a note leaves them alone.
    if (row == m_current && (field == QLatin1String("debit") || field == QLatin1String("credit")))
        updateFields(false);
}

void LineGridModel::setFeature(const QString &key, const QString &value)
{
    if (m_current < 0 || m_current >= rows.size())
        return;
    RowData &line = rows[m_current];
    // The contains test tells a missing key from one stored empty: an empty value given for the
    // first time is still stored.
    if (line.values.contains(key) && line.values.value(key) == value)
        return;
    line.values.insert(key, value);
    // The partner is held twice, among the values and in the row's own cell, and lines takes
    // partnerId from the cell.
    if (key == QLatin1String("partner")) {
        line.partner = value;
    } else {
        AppController *app = AppController::instance();
        tolmo::Database *db = app ? app->database() : nullptr;
        if (db) {
            // A value that cannot be completed stays as the user entered it.
            try {
                if (analyticfields::complete(*db, key, line.values))
                    updateFields(true);
            } catch (const tolmo::DbError &e) {
                qWarning("Cannot load the analytic fields: %s", qUtf8Printable(e.message));
            }
        }
    }
    Q_EMIT changed();
}

void LineGridModel::append()
{
    const int at = int(rows.size());
    beginInsertRows(QModelIndex(), at, at);
    RowData row;
    // The credit account carries over from the last row: after a row with credit 501 the new one
    // starts with 501.
    if (!rows.isEmpty())
        row.credit = rows.constLast().credit;
    rows.append(row);
    endInsertRows();
    Q_EMIT changed();
}

void LineGridModel::removeAt(int row)
{
    // The only row left is never removed, so the grid always has a line to type in.
    if (row < 0 || row >= rows.size() || rows.size() <= 1)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    rows.removeAt(row);
    endRemoveRows();
    if (m_current >= rows.size())
        m_current = int(rows.size()) - 1;
    // Sent even when the number stays the same, because another row may now stand at that
    // position.
    Q_EMIT currentChanged();
    Q_EMIT changed();
    updateFields(true);
}

// The credit account is not looked at, since append fills it in: a new row the user has not
// touched still counts as blank.
bool LineGridModel::isBlank(const RowData &row)
{
    return row.debit.isEmpty() && row.amount.trimmed().isEmpty() && row.note.trimmed().isEmpty();
}

// Gives the grid number, from 1, of each row that lines returns, in the same order. With row 2 of
// 3 blank the result is 1, 3, so the second line returned is row 3 of the grid.
QList<int> LineGridModel::lineNumbers() const
{
    QList<int> numbers;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!isBlank(rows.at(i)))
            numbers.append(int(i + 1));
    }
    return numbers;
}

// Skips blank rows and returns every other one, even a faulty one, so a caller that needs valid
// lines must pass an error string and check it. The string must come in empty: only the first
// fault is written, and a null pointer turns the checks off.
QList<tolmo::EntryLine> LineGridModel::lines(QString *error) const
{
    QList<tolmo::EntryLine> result;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const RowData &row = rows.at(i);
        if (isBlank(row))
            continue;
        const std::optional<tolmo::Money> amount = tolmo::Money::parse(row.amount);
        if (error && error->isEmpty()) {
            if (row.debit.isEmpty() || row.credit.isEmpty() || row.debit == row.credit)
                *error = QStringLiteral("Ред %1: изберете различни сметки по дебит и кредит.").arg(i + 1);
            else if (!amount || amount->cents <= 0)
                *error = QStringLiteral("Ред %1: въведете сума, по-голяма от нула.").arg(i + 1);
        }
        tolmo::EntryLine line;
        line.debit = row.debit;
        line.credit = row.credit;
        line.amount = amount.value_or(tolmo::Money{});
        line.note = row.note.trimmed().isEmpty() ? QStringLiteral("Операция") : row.note.trimmed();
        line.partnerId = tolmo::typedId(row.partner);
        analyticfields::toLine(row.values, line);
        // The currency and rate are read after toLine has run on the line, and the amount must be
        // set by then: 100.00 at a rate of 0.5 gives 50.00.
        if (!line.currency.isEmpty()) {
            try {
                line.fxAmount = line.amount * line.fxRate;
            } catch (const std::overflow_error &) {
                line.fxAmount = tolmo::Money{};
                if (error && error->isEmpty())
                    *error = QStringLiteral("Ред %1: сумата във валута е извън допустимия обхват.").arg(i + 1);
            }
        }
        result.append(line);
    }
    if (error && error->isEmpty() && result.isEmpty())
        *error = QStringLiteral("Въведете поне един ред със сметки и сума.");
    return result;
}

void LineGridModel::setLines(const QList<tolmo::EntryLine> &lines)
{
    beginResetModel();
    rows.clear();
    for (const tolmo::EntryLine &line : lines) {
        RowData row;
        row.debit = line.debit;
        row.credit = line.credit;
        // A zero amount becomes empty text, so a line that also has no debit account and no note
        // comes back as a blank row.
        row.amount = line.amount.cents == 0 ? QString() : line.amount.toString();
        row.note = line.note;
        row.partner = line.partnerId > 0 ? QString::number(line.partnerId) : QString();
        row.values = analyticfields::fromLine(line);
        if (line.partnerId > 0)
            row.values.insert(QStringLiteral("partner"), row.partner);
        rows.append(row);
    }
    if (rows.isEmpty())
        rows.append(RowData());
    // Set before the reset ends, so that a view reading the model again finds a current row that
    // exists.
    m_current = 0;
    endResetModel();
    Q_EMIT currentChanged();
    Q_EMIT changed();
    updateFields(true);
}
