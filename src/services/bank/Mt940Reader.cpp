// SWIFT MT940 customer statements: the text cut into fields, then the fields
// walked in order; every :20: opens a statement.
#include "services/bank/BankStatement.h"

#include "services/common/Identifiers.h"

#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

namespace tolmo {

namespace {

// Turns the bytes of a statement file into a list of statements with their movements, or into an
// error text for the user. The decoded text is first gathered into tag and value pairs, in file
// order. One pass over the pairs then fills the newest statement, so order matters: details attach
// to the movement before them, and a closing balance uses the number and reference read earlier.
// Checks that need whole statements run after that pass. An amount overflow on the way is caught
// at the public entry and becomes an error text too.
struct Field {
    QString tag;
    QString value;
};

const QRegularExpression &fieldLine()
{
    // Anchored at the line start, so a colon group in the middle of a text opens no field.
    // ":60F:C240131EUR5," gives the tag "60F".
    static const QRegularExpression re(QStringLiteral("^:(\\d{2}[A-Z]?):(.*)$"));
    return re;
}

// The reference for the account owner runs to a double slash, which starts
// the bank's reference; a single slash belongs to the owner's reference.
const QRegularExpression &entryField()
{
    // The caller reads the groups by number. "2401040103D12,50NTRFREF1//B7" gives 240104, 0103, D,
    // nothing, "12,50", NTRF, REF1 and B7; group 9 takes whatever follows the first line break.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{6})(\\d{4})?(RC|RD|C|D)([A-Z])?([\\d,]+)([A-Z][A-Z0-9]{3})((?:(?!//)[^\\n])*)(?://([^\\n]*))?"
        "(?:\\n([\\s\\S]*))?$"));
    return re;
}

const QRegularExpression &balanceField()
{
    // There is no end anchor, so text after the amount is ignored.
    static const QRegularExpression re(QStringLiteral("^([CD])(\\d{6})([A-Z]{3})([\\d,]+)"));
    return re;
}

const QRegularExpression &subfieldMarker()
{
    static const QRegularExpression re(QStringLiteral("\\?(\\d{2})"));
    return re;
}

const QRegularExpression &ibanCandidate()
{
    // Tests the shape only, 15 to 34 characters without spaces; iban::isValid makes the decision.
    static const QRegularExpression re(QStringLiteral("\\b([A-Z]{2}\\d{2}[A-Z0-9]{11,30})\\b"));
    return re;
}

std::optional<Money> amountOf(QString text)
{
    // An amount may end at its comma: "12," becomes "12,00" before parsing. The patterns let
    // several commas through, so callers must still check for an empty result.
    if (text.endsWith(QLatin1Char(',')))
        text.append(QLatin1String("00"));
    return Money::parse(text);
}

// The century is fixed: "240131" is 31 January 2024. An impossible day or month gives an invalid
// date, which the callers test for.
QDate yymmddDate(const QString &yymmdd)
{
    return QDate::fromString(QLatin1String("20") + yymmdd, QStringLiteral("yyyyMMdd"));
}

// The entry date is written as MMDD beside the value date; its year is the
// one that puts it nearest the value date, so an entry of 31 December with
// the value date 4 January falls in the year before.
QDate entryDate(const QString &mmdd, const QDate &valueDate)
{
    QDate best;
    for (int year = valueDate.year() - 1; year <= valueDate.year() + 1; ++year) {
        const QDate candidate(year, mmdd.left(2).toInt(), mmdd.mid(2).toInt());
        // 29 February is skipped in years without one. For "1231" and the value date 4 January
        // 2024, the distances are 4 days in 2023 and 362 in 2024, so 2023 wins. If no year fits,
        // the result stays invalid and the caller refuses the entry.
        if (candidate.isValid()
            && (!best.isValid() || qAbs(candidate.daysTo(valueDate)) < qAbs(best.daysTo(valueDate))))
            best = candidate;
    }
    return best;
}

// Returns the first candidate that passes validation, or an empty string. The text is upper-cased
// because the pattern knows only capitals.
QString findIban(const QString &text)
{
    QRegularExpressionMatchIterator it = ibanCandidate().globalMatch(text.toUpper());
    while (it.hasNext()) {
        const QString candidate = it.next().captured(1);
        if (iban::isValid(candidate))
            return iban::normalize(candidate);
    }
    return QString();
}

// The amount carries its sign: a debit balance is negative.
struct BalanceValue {
    Money amount;
    QDate date;
    QString currency;
};

// "D240131EUR5,25" gives -5.25, 31 January 2024 and EUR. A wrong shape, amount or date gives no
// value, and the caller then refuses the file.
std::optional<BalanceValue> parseBalanceField(const QString &value)
{
    const QRegularExpressionMatch m = balanceField().match(value.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<Money> amount = amountOf(m.captured(4));
    const QDate date = yymmddDate(m.captured(2));
    if (!amount || !date.isValid())
        return std::nullopt;
    return BalanceValue{m.captured(1) == QLatin1String("D") ? -*amount : *amount, date, m.captured(3)};
}

QString quoted(const QString &value)
{
    return value.left(40);
}

// An :86: field fills the details, name and IBAN of the movement before it.
void applyDetails(BankStatementLine &line, const QString &value)
{
    QString joined = value;
    // Breaks are removed, not turned into spaces, so a marker or an IBAN cut over two lines
    // becomes whole again.
    joined.remove(QLatin1Char('\n'));
    QString details;
    if (joined.contains(subfieldMarker())) {
        QStringList detailParts;
        QStringList nameParts;
        QList<QRegularExpressionMatch> markers;
        QRegularExpressionMatchIterator it = subfieldMarker().globalMatch(joined);
        while (it.hasNext())
            markers.append(it.next());
        for (qsizetype i = 0; i < markers.size(); ++i) {
            // A subfield runs from the end of its marker to the next marker or the end of the
            // text. Text before the first marker is not used.
            const qsizetype from = markers.at(i).capturedEnd(0);
            const qsizetype to = i + 1 < markers.size() ? markers.at(i + 1).capturedStart(0) : joined.size();
            const QString content = joined.mid(from, to - from).trimmed();
            if (content.isEmpty())
                continue;
            const int code = markers.at(i).captured(1).toInt();
            // "?20INVOICE?2112" gives the details "INVOICE 12". Codes not named here are ignored,
            // and 31 counts only when it holds a valid IBAN.
            if ((code >= 20 && code <= 29) || (code >= 60 && code <= 63))
                detailParts.append(content);
            else if (code == 32 || code == 33)
                nameParts.append(content);
            else if (code == 31 && iban::isValid(iban::normalize(content)))
                line.iban = iban::normalize(content);
        }
        details = detailParts.join(QLatin1Char(' ')).simplified();
        // Name parts join without a space, since a long name may be cut in mid-word between the
        // two subfields.
        line.name = nameParts.join(QString()).simplified();
        if (line.iban.isEmpty())
            line.iban = findIban(joined);
    } else {
        // Without markers the text is free prose, so here a line break does become a space and
        // keeps the words apart.
        details = QString(value).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
        line.iban = findIban(details);
    }
    // Details already taken from the :61: field survive an :86: that yields no text.
    if (!details.isEmpty())
        line.details = details;
}

} // namespace

namespace {

// May throw std::overflow_error, so call it through readMt940. On an error the result can still
// hold the statements read so far; check the error before using them.
StatementReadResult readMt940Unguarded(const QByteArray &data)
{
    StatementReadResult result;
    // Tested before decoding, so an oversized file costs no further work.
    if (data.size() > maxStatementBytes) {
        result.error = QStringLiteral("Файлът е по-голям от %1 MB и не може да бъде банково извлечение.")
                           .arg(maxStatementBytes / (1024 * 1024));
        return result;
    }
    QList<Field> fields;
    // Banks end each message of a file with the DOS end-of-file byte 0x1A,
    // often with the next message's ":20:" straight after it: it ends a line.
    const QStringList lines = decodeBankText(data).replace(QChar(0x1A), QLatin1Char('\n')).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line.remove(QLatin1Char('\r'));
        const QRegularExpressionMatch m = fieldLine().match(line);
        if (m.hasMatch()) {
            fields.append(Field{m.captured(1), m.captured(2)});
            continue;
        }
        const QString trimmed = line.trimmed();
        // Message envelope lines are dropped here; otherwise they would be appended to the value
        // of the last field.
        if (trimmed == QLatin1String("-") || line.startsWith(QLatin1String("-}")) || line.startsWith(QLatin1Char('{')))
            continue;
        // The break is kept because :61: and :28C: treat their later lines separately. Text before
        // the first field and blank lines are dropped.
        if (!fields.isEmpty() && !trimmed.isEmpty())
            fields.last().value.append(QLatin1Char('\n') + line);
    }
    if (fields.isEmpty()) {
        result.error = QStringLiteral("Файлът не е извлечение MT940: няма полета :20:, :25:, :60F:.");
        return result;
    }

    QString transactionRef;
    QString statementNo;
    // Set by a closing balance and cleared by the next :20:. In between, an :86: describes the
    // statement as a whole, not its last movement.
    bool closed = false;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const Field &field = fields.at(i);
        // The first field opens a statement even when it is not :20:, so last() below has
        // something to return.
        if (field.tag == QLatin1String("20") || i == 0)
            result.statements.append(BankStatement());
        BankStatement &statement = result.statements.last();
        if (field.tag == QLatin1String("20")) {
            transactionRef = field.value.trimmed();
            statementNo.clear();
            closed = false;
        } else if (field.tag == QLatin1String("25")) {
            const QString value = field.value.trimmed().toUpper();
            statement.account = field.value.simplified();
            const QString words = QString(value).replace(QLatin1Char('/'), QLatin1Char(' '));
            statement.iban = findIban(words);
            // Some banks write the account's currency straight after its
            // IBAN ("NL77INGB0574908765EUR").
            if (statement.iban.isEmpty()) {
                // The last three letters stay outside the capture, which leaves the IBAN without
                // its currency. It runs only after the plain search fails, because that search
                // takes the currency as part of the candidate.
                static const QRegularExpression withCurrency(
                    QStringLiteral("\\b([A-Z]{2}\\d{2}[A-Z0-9]{11,30}?)[A-Z]{3}\\b"));
                QRegularExpressionMatchIterator it = withCurrency.globalMatch(words);
                while (it.hasNext() && statement.iban.isEmpty()) {
                    const QString candidate = it.next().captured(1);
                    if (iban::isValid(candidate))
                        statement.iban = iban::normalize(candidate);
                }
            }
            // The last resort is the part after the final slash, or the whole value if there is
            // none. It is not validated, so this field can hold a plain account number.
            if (statement.iban.isEmpty())
                statement.iban = iban::normalize(value.mid(value.lastIndexOf(QLatin1Char('/')) + 1));
        } else if (field.tag == QLatin1String("28C") || field.tag == QLatin1String("28")) {
            // A number cut over two lines is one number.
            statementNo.clear();
            for (const QString &part : field.value.split(QLatin1Char('\n')))
                statementNo.append(part.trimmed());
        } else if (field.tag == QLatin1String("60F") || field.tag == QLatin1String("60M")) {
            const std::optional<BalanceValue> balance = parseBalanceField(field.value);
            if (!balance) {
                result.error = QStringLiteral("Невалидно начално салдо в поле :%1:.").arg(field.tag);
                return result;
            }
            statement.currency = balance->currency;
            // If several opening balances follow one :20:, the first is kept, while each closing
            // balance replaces the one before. The statement then spans all its pages.
            if (!statement.opening)
                statement.opening = balance->amount;
        } else if (field.tag == QLatin1String("62F") || field.tag == QLatin1String("62M")) {
            const std::optional<BalanceValue> balance = parseBalanceField(field.value);
            if (!balance) {
                result.error = QStringLiteral("Невалидно крайно салдо в поле :%1:.").arg(field.tag);
                return result;
            }
            statement.closing = balance->amount;
            statement.date = balance->date;
            if (statement.currency.isEmpty())
                statement.currency = balance->currency;
            const QString dateText = balance->date.toString(Qt::ISODate);
            // The full number stays in the reference: "00024/001" closed on 31 January 2024 gives
            // "00024/001 2024-01-31". Without a number, the :20: reference takes its place.
            statement.reference = statementNo.isEmpty()
                                      ? QStringLiteral("%1 %2").arg(transactionRef, dateText).trimmed()
                                      : QStringLiteral("%1 %2").arg(statementNo, dateText);
            // "00024/001": statement 24, its first page.
            QString number = statementNo.section(QLatin1Char('/'), 0, 0).trimmed();
            // Stops at one character, so "000" becomes "0" and not an empty number.
            while (number.size() > 1 && number.startsWith(QLatin1Char('0')))
                number.remove(0, 1);
            statement.number = number;
            closed = true;
        } else if (field.tag == QLatin1String("61")) {
            const QString value = field.value.trimmed();
            const QRegularExpressionMatch m = entryField().match(value);
            if (!m.hasMatch()) {
                result.error = QStringLiteral("Невалидно движение в поле :61: „%1“.").arg(quoted(field.value));
                return result;
            }
            const QDate valueDate = yymmddDate(m.captured(1));
            const std::optional<Money> amount = amountOf(m.captured(5));
            // The books take a movement on the day the bank entered it; the
            // value date only counts interest.
            const QDate date = !valueDate.isValid() || m.captured(2).isEmpty() ? valueDate
                                                                               : entryDate(m.captured(2), valueDate);
            if (!date.isValid() || !amount) {
                result.error = QStringLiteral("Невалидна дата или сума в поле :61: „%1“.").arg(quoted(field.value));
                return result;
            }
            BankStatementLine line;
            line.amount = *amount;
            const QString mark = m.captured(3);
            // Reversing a debit brings money in, so RD is a credit and RC is a debit. The amount
            // itself is written without a sign; the direction lives in this flag.
            line.credit = mark == QLatin1String("C") || mark == QLatin1String("RD");
            line.reversal = mark.startsWith(QLatin1Char('R'));
            line.date = date;
            const QString bankRef = m.captured(8).trimmed();
            // The bank's own reference is preferred; the owner's is used only when that is missing
            // or blank.
            line.reference = bankRef.isEmpty() ? m.captured(7).trimmed() : bankRef;
            line.details = m.captured(9).simplified();
            statement.lines.append(line);
        } else if (field.tag == QLatin1String("86")) {
            // An :86: with no movement before it, or one after the closing balance, is ignored.
            if (!statement.lines.isEmpty() && !closed)
                applyDetails(statement.lines.last(), field.value);
        }
    }
    // MT940 marks a reversal alone; its text tells a payment sent back.
    for (BankStatement &statement : result.statements) {
        // This waits until all fields are read, because an :86: can replace the details after its
        // :61: was stored.
        for (BankStatementLine &line : statement.lines)
            line.returned = line.reversal && namesReturnReason(line.details);
    }
    for (const BankStatement &statement : std::as_const(result.statements)) {
        // The date is set only by a closing balance, so an invalid one means there was none. One
        // such statement refuses the whole file.
        if (!statement.date.isValid()) {
            result.error = QStringLiteral("В извлечението няма крайно салдо (поле :62F:).");
            return result;
        }
        result.error = balanceProblem(statement);
        if (!result.error.isEmpty())
            return result;
    }
    return result;
}

} // namespace

StatementReadResult readMt940(const QByteArray &data)
{
    // Sums of absurd amounts overflow; the file is then refused like any other bad file.
    try {
        return readMt940Unguarded(data);
    } catch (const std::overflow_error &) {
        // A new result is built, so no half-read statements reach the caller.
        StatementReadResult result;
        result.error = QStringLiteral("Файлът съдържа сума извън допустимия обхват.");
        return result;
    }
}

} // namespace tolmo
