// Bank statements exported as delimited text: the columns are recognised by
// words of the heading row, in Bulgarian and in English.
#include "services/bank/BankStatement.h"

#include "services/common/Identifiers.h"

#include <QStringList>

#include <stdexcept>

#include <array>

namespace tolmo {

namespace {


// Fields after RFC 4180: a field in quotation marks keeps separators, line
// breaks and doubled quotation marks ("" for ") inside it; white space
// outside the quotation marks is dropped.
QList<QStringList> splitRecords(const QString &text, QChar separator)
{
    QList<QStringList> records;
    QStringList cells;
    QString cell;
    bool quoted = false;  // inside quotation marks
    // Stays set after the closing quotation mark until the cell ends, while quoted covers only the
    // text between the marks. The two together tell a finished quoted field from one never quoted.
    bool wasQuoted = false;
    auto endCell = [&] {
        cells.append(wasQuoted ? cell : cell.trimmed());
        cell.clear();
        wasQuoted = false;
    };
    auto endRecord = [&] {
        endCell();
        records.append(cells);
        cells.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled mark adds one mark and skips its twin, so "a ""b""" inside quotation
                // marks reads as a "b". A single one closes the field.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    cell.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (c != QLatin1Char('\r')) {
                // The carriage return is dropped inside quotation marks too, so a CRLF within a
                // field is kept as a plain line feed.
                cell.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            // A quotation mark opens a field only when nothing but white space came before it, and
            // that white space is thrown away.
            if (!wasQuoted && cell.trimmed().isEmpty()) {
                cell.clear();
                wasQuoted = true;
                quoted = true;
            }
            // A stray quotation mark inside an unquoted field is dropped.
        } else if (c == separator) {
            endCell();
        } else if (c == QLatin1Char('\n')) {
            endRecord();
        } else if (c != QLatin1Char('\r')) {
            // Text between a closing quotation mark and the next separator is dropped: "ab"x gives
            // ab.
            if (!wasQuoted)
                cell.append(c);
        }
    }
    // Ends the last record when the text has no final line break. After a final line break it adds
    // a record of one empty cell, which the caller filters out with the other blank rows.
    endRecord();
    return records;
}

// The separator of the first non-blank line, outside quotation marks.
QChar separatorOf(const QString &text)
{
    QString first;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            first = line;
            break;
        }
    }
    bool quoted = false;
    bool tab = false;
    // A semicolon decides at once, while a tab is only remembered, since a semicolon may still
    // follow. The comma is what remains when neither is found, also for an empty text. A doubled
    // quotation mark flips quoted twice and so changes nothing.
    for (const QChar c : std::as_const(first)) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char(';'))
            return QLatin1Char(';');
        else if (!quoted && c == QLatin1Char('\t'))
            tab = true;
    }
    return tab ? QLatin1Char('\t') : QLatin1Char(',');
}

// The values index both keywords() and the column table, so a new role needs its word list at the
// same position. Iban must stay before Name: the search for the name column relies on the IBAN
// column being settled.
enum Role { Date, Debit, Credit, Amount, Direction, Iban, Name, Details, Balance, Reference, RoleCount };

// Words are in lower case, as the heading is lowered before the comparison, and match anywhere in
// a cell, so a stem such as "референ" covers its longer forms.
const std::array<QStringList, RoleCount> &keywords()
{
    static const std::array<QStringList, RoleCount> words{
        QStringList{QStringLiteral("дата"), QStringLiteral("date"), QStringLiteral("вальор")},
        QStringList{QStringLiteral("дебит"), QStringLiteral("debit"), QStringLiteral("изходящ")},
        QStringList{QStringLiteral("кредит"), QStringLiteral("credit"), QStringLiteral("входящ")},
        QStringList{QStringLiteral("сума"), QStringLiteral("amount")},
        QStringList{QStringLiteral("дт/кт"), QStringLiteral("d/c"), QStringLiteral("тип"), QStringLiteral("type")},
        QStringList{QStringLiteral("iban"), QStringLiteral("сметка на")},
        QStringList{QStringLiteral("контрагент"), QStringLiteral("наредител"), QStringLiteral("получател"),
                    QStringLiteral("име"), QStringLiteral("name"), QStringLiteral("counterparty"),
                    QStringLiteral("beneficiary")},
        QStringList{QStringLiteral("основание"), QStringLiteral("описание"), QStringLiteral("детайли"),
                    QStringLiteral("details"), QStringLiteral("description"), QStringLiteral("remittance")},
        QStringList{QStringLiteral("салдо"), QStringLiteral("balance")},
        QStringList{QStringLiteral("референ"), QStringLiteral("reference"), QStringLiteral("ref")},
    };
    return words;
}

QDate readDate(const QString &cell)
{
    // Ten characters hold a full date, so a time after it is cut off: "05.03.2024 14:20" reads as
    // 5 March 2024.
    const QString text = cell.left(10).trimmed();
    // Slashes are read day first: 03/04/2024 is 3 April. A cell that fits no format gives an
    // invalid date, on which the caller refuses the file.
    for (const char *format : {"d.M.yyyy", "yyyy-MM-dd", "d/M/yyyy"}) {
        const QDate date = QDate::fromString(text, QLatin1String(format));
        if (date.isValid())
            return date;
    }
    return QDate();
}

} // namespace

namespace {

// All or nothing: the first row that cannot be read returns an error with no statement, since the
// statement is added only at the end. Money arithmetic may throw std::overflow_error, which
// readStatementCsv catches.
StatementReadResult readStatementCsvUnguarded(const QString &input)
{
    StatementReadResult result;
    if (input.size() > maxStatementBytes) {
        result.error = QStringLiteral("Файлът е по-голям от %1 MB и не може да бъде банково извлечение.")
                           .arg(maxStatementBytes / (1024 * 1024));
        return result;
    }
    QString text = input;
    // A byte order mark is not white space: left before an opening quotation mark, it would make
    // splitRecords take that mark for a stray one.
    text.remove(QChar(0xFEFF));
    const QChar separator = separatorOf(text);
    QList<QStringList> rows;
    for (QStringList &record : splitRecords(text, separator)) {
        bool blank = true;
        for (const QString &cell : std::as_const(record))
            blank = blank && cell.trimmed().isEmpty();
        if (!blank)
            rows.append(std::move(record));
    }
    // Also guarantees at least one movement below, where the first and last lines are read without
    // a check.
    if (rows.size() < 2) {
        result.error = QStringLiteral("Файлът няма заглавен ред и поне едно движение.");
        return result;
    }

    std::array<int, RoleCount> column;
    // -1 marks a role with no column; the cell lambda below turns it into an empty text.
    column.fill(-1);
    const QStringList &heading = rows.first();
    for (int role = 0; role < RoleCount; ++role) {
        // The leftmost matching heading wins. "Дата;Дебит;Кредит;Име" gives Date 0, Debit 1,
        // Credit 2 and Name 3, and leaves the rest at -1.
        for (int c = 0; c < heading.size() && column[role] < 0; ++c) {
            // A heading such as "IBAN на контрагента" holds words of both roles. Skipping it lets
            // the name be found in a later column instead of repeating the IBAN.
            if (role == Name && c == column[Iban])
                continue;
            const QString cell = heading.at(c).toLower();
            for (const QString &word : keywords()[role]) {
                if (cell.contains(word)) {
                    column[role] = c;
                    break;
                }
            }
        }
    }
    // When both columns exist they are used even if there is an amount column as well.
    const bool twoColumns = column[Debit] >= 0 && column[Credit] >= 0;
    if (column[Date] < 0 || (!twoColumns && column[Amount] < 0)) {
        result.error = QStringLiteral("В заглавния ред трябва да има колона за дата и колона „Сума“ или колони "
                                      "„Дебит“ и „Кредит“.");
        return result;
    }

    BankStatement statement;
    Money net;
    QList<Money> balances;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        // Counted from 1 with the heading as row 1. Blank rows are already gone, and a record with
        // line breaks inside quotation marks counts once.
        const qsizetype rowNo = r + 1;
        // Rows may be shorter than the heading; their missing cells read as empty.
        auto cell = [&row](int col) { return col >= 0 && col < row.size() ? row.at(col) : QString(); };
        BankStatementLine line;
        line.date = readDate(cell(column[Date]));
        if (!line.date.isValid()) {
            result.error = QStringLiteral("Ред %1: невалидна дата „%2“.").arg(rowNo).arg(cell(column[Date]).left(40));
            return result;
        }
        if (twoColumns) {
            const QString debitText = cell(column[Debit]).trimmed();
            const QString creditText = cell(column[Credit]).trimmed();
            const std::optional<Money> debit = debitText.isEmpty() ? Money{} : Money::parse(debitText);
            const std::optional<Money> credit = creditText.isEmpty() ? Money{} : Money::parse(creditText);
            // The two comparisons are equal when both sides are zero or both are not, and either
            // is refused. Debit 12000 and credit 0 cents pass; an empty cell counts as 0, an
            // unreadable one fails.
            if (!debit || !credit || (debit->cents == 0) == (credit->cents == 0)) {
                result.error = QStringLiteral("Ред %1: очаква се сума само в „Дебит“ или само в „Кредит“.").arg(rowNo);
                return result;
            }
            line.credit = credit->cents != 0;
            const Money amount = line.credit ? *credit : *debit;
            // The column gives the direction, so a sign is dropped: -50 under debit is still 50
            // out.
            line.amount = amount.cents < 0 ? -amount : amount;
        } else {
            const std::optional<Money> amount = Money::parse(cell(column[Amount]).trimmed());
            // A movement of nothing reads; the import leaves it out.
            if (!amount) {
                result.error = QStringLiteral("Ред %1: невалидна сума „%2“.").arg(rowNo).arg(cell(column[Amount]).left(40));
                return result;
            }
            // The sign is the first guess, and a recognised mark overrides it: -50 marked "C"
            // becomes a credit of 50. An unknown mark leaves the sign to decide.
            line.credit = amount->cents > 0;
            if (column[Direction] >= 0) {
                const QString mark = cell(column[Direction]).trimmed().toLower();
                if (mark.startsWith(QLatin1Char('d')) || mark.startsWith(QStringLiteral("дт")) || mark.startsWith(QStringLiteral("деб")))
                    line.credit = false;
                else if (mark.startsWith(QLatin1Char('c')) || mark.startsWith(QStringLiteral("кт")) || mark.startsWith(QStringLiteral("кр")))
                    line.credit = true;
            }
            line.amount = amount->cents < 0 ? -*amount : *amount;
        }
        line.name = cell(column[Name]);
        // A quoted cell may hold line breaks; simplified makes the details one line.
        line.details = cell(column[Details]).simplified();
        line.reference = cell(column[Reference]);
        const QString ibanText = iban::normalize(cell(column[Iban]));
        // An invalid IBAN is left out, not refused. With none on the line, bookStatement looks for
        // the partner by name.
        if (iban::isValid(ibanText))
            line.iban = ibanText;
        if (line.credit)
            net += line.amount;
        else
            net -= line.amount;
        if (column[Balance] >= 0) {
            const std::optional<Money> balance = Money::parse(cell(column[Balance]).trimmed());
            if (!balance) {
                result.error = QStringLiteral("Ред %1: невалидно салдо „%2“.").arg(rowNo).arg(cell(column[Balance]).left(40));
                return result;
            }
            // One balance per movement, in the order of the file, since an unreadable one has
            // already ended the reading.
            balances.append(*balance);
        }
        statement.lines.append(line);
    }

    // Only the first and last dates are compared, so a file of a single day counts as oldest
    // first.
    const bool newestFirst = statement.lines.constLast().date < statement.lines.constFirst().date;
    if (newestFirst)
        std::reverse(statement.lines.begin(), statement.lines.end());
    statement.currency = QStringLiteral("EUR");
    statement.date = statement.lines.constLast().date;
    if (!balances.isEmpty()) {
        // The lines were reversed but balances was not, so in a file with the newest movement
        // first the closing balance is still its first one.
        statement.closing = newestFirst ? balances.constFirst() : balances.constLast();
        // Worked back from the closing balance: 1000 at the end after a net of -250 means 1250 at
        // the start. Without a balance column both stay unset, and bookStatement derives the
        // closing one from the ledger.
        statement.opening = *statement.closing - net;
    }
    // The reference is shown beside other amounts, so its amount is written
    // as they are ("6 295,00"); files imported before kept it plain.
    const QString reference = QStringLiteral("CSV %1\u2013%2 \u00B7 %3 движения \u00B7 %4")
                                  .arg(statement.lines.constFirst().date.toString(QStringLiteral("dd.MM.yyyy")),
                                       statement.date.toString(QStringLiteral("dd.MM.yyyy")))
                                  .arg(statement.lines.size());
    // Only %4 is still open, so one text takes the total in both forms. Dates, count and net total
    // make the reference, so the same file read again yields the same one, and importStatement
    // looks for either form to detect a repeat.
    statement.reference = reference.arg(net.toString());
    statement.formerReference = reference.arg(net.toPlainString());
    result.statements.append(statement);
    return result;
}

} // namespace

StatementReadResult readStatementCsv(const QString &input)
{
    // Sums of absurd amounts overflow; the file is then refused like any other bad file.
    try {
        return readStatementCsvUnguarded(input);
    } catch (const std::overflow_error &) {
        // A fresh result, so nothing read before the overflow reaches the caller.
        StatementReadResult result;
        result.error = QStringLiteral("Файлът съдържа сума извън допустимия обхват.");
        return result;
    }
}

} // namespace tolmo
