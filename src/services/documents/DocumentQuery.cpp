#include "services/documents/DocumentQuery.h"

#include "data/DocKind.h"
#include "data/Document.h"

#include <QRegularExpression>

#include <optional>
#include <utility>

namespace tolmo {

namespace {

using QueryPeriod = std::pair<QDate, QDate>;

// Compiled once for the process. Digits are ASCII only: Money::parse accepts
// other scripts' digits, but a period or a bare amount must look like one.
const QRegularExpression &monthPattern()
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,2})\\.([0-9]{4})$"));
    return re;
}

const QRegularExpression &datePattern()
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{4})$"));
    return re;
}

const QRegularExpression &yearPattern()
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{4})\\s*\u0433\\.?$"));
    return re;
}

const QRegularExpression &bareAmountPattern()
{
    static const QRegularExpression re(QStringLiteral("^[0-9]+[,.][0-9]{1,2}$"));
    return re;
}

const QRegularExpression &digitsPattern()
{
    static const QRegularExpression re(QStringLiteral("^[0-9]+$"));
    return re;
}

int number(const QRegularExpressionMatch &m, int group)
{
    return m.captured(group).toInt();
}

// A month, a day or a year written as one token; nothing for an impossible
// month or date. Year 0 has no QDate, so it is no period either.
std::optional<QueryPeriod> periodOf(const QString &token)
{
    QRegularExpressionMatch m = monthPattern().match(token);
    if (m.hasMatch()) {
        const int month = number(m, 1);
        const int year = number(m, 2);
        if (month >= 1 && month <= 12) {
            const QDate first(year, month, 1);
            if (first.isValid())
                return QueryPeriod{first, first.addMonths(1).addDays(-1)};
        }
    }
    m = datePattern().match(token);
    if (m.hasMatch()) {
        const QDate day(number(m, 3), number(m, 2), number(m, 1));
        if (day.isValid())
            return QueryPeriod{day, day};
    }
    m = yearPattern().match(token);
    if (m.hasMatch()) {
        const int year = number(m, 1);
        const QDate first(year, 1, 1);
        if (first.isValid())
            return QueryPeriod{first, QDate(year, 12, 31)};
    }
    return std::nullopt;
}

std::optional<QueryPeriod> periodRangeOf(const QString &token)
{
    const qsizetype dash = token.indexOf(QLatin1Char('-'));
    if (dash < 1)
        return std::nullopt;
    const std::optional<QueryPeriod> left = periodOf(token.left(dash));
    if (!left)
        return std::nullopt;
    const std::optional<QueryPeriod> right = periodOf(token.mid(dash + 1));
    if (!right || right->second < left->first)
        return std::nullopt;
    return QueryPeriod{left->first, right->second};
}

bool amountRange(const QString &token, QList<AmountCondition> &out)
{
    const qsizetype dots = token.indexOf(QLatin1String(".."));
    if (dots < 1)
        return false;
    const std::optional<Money> low = Money::parse(token.left(dots));
    if (!low)
        return false;
    const std::optional<Money> high = Money::parse(token.mid(dots + 2));
    if (!high)
        return false;
    out.append({AmountOp::AtLeast, *low});
    out.append({AmountOp::AtMost, *high});
    return true;
}

bool comparison(const QString &token, QList<AmountCondition> &out)
{
    // Two-character operators first, or ">=5" would read as "> =5".
    static const std::pair<QLatin1String, AmountOp> ops[] = {
        {QLatin1String(">="), AmountOp::AtLeast}, {QLatin1String("<="), AmountOp::AtMost},
        {QLatin1String(">"), AmountOp::Greater},  {QLatin1String("<"), AmountOp::Less},
        {QLatin1String("="), AmountOp::Equal},
    };
    for (const auto &[symbol, op] : ops) {
        if (!token.startsWith(symbol))
            continue;
        const std::optional<Money> amount = Money::parse(token.mid(symbol.size()));
        if (!amount)
            return false;
        out.append({op, *amount});
        return true;
    }
    return false;
}

bool isOperatorOnly(const QString &token)
{
    static const QRegularExpression operators(QStringLiteral("^(?:[<>]=?|=|\\.\\.)$"));
    return operators.match(token).hasMatch();
}

bool bareAmount(const QString &token, QList<AmountCondition> &out)
{
    if (!bareAmountPattern().match(token).hasMatch())
        return false;
    const std::optional<Money> amount = Money::parse(token);
    if (!amount)
        return false;
    out.append({AmountOp::Equal, *amount});
    return true;
}

// People write the year as "2026 г.", which the split at blanks tears into
// two tokens; glue such a pair back so that it still names the year.
QStringList tokensOf(const QString &text)
{
    const QStringList raw = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    QStringList tokens;
    tokens.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (i + 1 < raw.size() && fourDigits.match(raw.at(i)).hasMatch()
            && (raw.at(i + 1) == QStringLiteral("\u0433") || raw.at(i + 1) == QStringLiteral("\u0433."))) {
            const QString joined = raw.at(i) + raw.at(i + 1);
            if (periodOf(joined)) {
                tokens.append(joined);
                ++i;
                continue;
            }
        }
        tokens.append(raw.at(i));
    }
    return tokens;
}

bool lineHasAmount(const Document &document, Money amount)
{
    for (const EntryLine &line : document.lines) {
        if (line.amount == amount)
            return true;
    }
    return false;
}

bool holds(const AmountCondition &condition, const Document &document, Money total)
{
    switch (condition.op) {
    case AmountOp::Equal:
        return total == condition.amount || lineHasAmount(document, condition.amount);
    case AmountOp::AtLeast:
        return total >= condition.amount;
    case AmountOp::AtMost:
        return total <= condition.amount;
    case AmountOp::Greater:
        return total > condition.amount;
    case AmountOp::Less:
        return total < condition.amount;
    }
    return false;
}

QString searchTextOf(const Document &document)
{
    QStringList parts;
    parts.reserve(6 + document.lines.size() * 3);
    parts << document.partnerName << document.basis << document.number << document.typeCode
          << documentTitle(document.typeCode) << document.reference();
    for (const EntryLine &line : document.lines)
        parts << line.debit << line.credit << line.note;
    return parts.join(QLatin1Char(' '));
}

// The status bar's drafts open the journal with this word; typed, it does
// the same. No text of a document is searched for it.
bool isDraftsWord(const QString &token)
{
    return token.compare(QStringLiteral("чернови"), Qt::CaseInsensitive) == 0
           || token.compare(QStringLiteral("чернова"), Qt::CaseInsensitive) == 0;
}

} // namespace

DocumentQuery DocumentQuery::parse(const QString &text)
{
    DocumentQuery query;
    for (const QString &token : tokensOf(text)) {
        if (token.size() > 1 && token.startsWith(QLatin1Char('@'))) {
            query.users.append(token.mid(1));
            continue;
        }
        if (isDraftsWord(token)) {
            query.drafts = true;
            continue;
        }
        std::optional<QueryPeriod> period = periodOf(token);
        if (!period)
            period = periodRangeOf(token);
        if (period) {
            // The last period typed wins.
            query.from = period->first;
            query.to = period->second;
            continue;
        }
        if (amountRange(token, query.amounts) || comparison(token, query.amounts)
            || bareAmount(token, query.amounts))
            continue;
        // A comparison whose amount is still being typed (">", ">=", "..")
        // narrows nothing yet; as a word it would hide every document.
        if (isOperatorOnly(token))
            continue;
        query.words.append(token);
    }
    return query;
}

bool DocumentQuery::matches(const Document &document) const
{
    return matches(document, QString(), QStringList());
}

QString DocumentQuery::foldedSearchText(const Document &document)
{
    // The same texts as searchTextOf, appended in place. The reference is
    // left out: a word holds no blank, and each part of "МО 12" is already
    // in the type code or the number.
    const QString title = documentTitle(document.typeCode);
    qsizetype size = document.partnerName.size() + document.basis.size() + document.number.size()
                     + document.typeCode.size() + title.size() + 5;
    for (const EntryLine &line : document.lines)
        size += line.debit.size() + line.credit.size() + line.note.size() + 3;
    QString text;
    text.reserve(size);
    const QChar blank(QLatin1Char(' '));
    text.append(document.partnerName).append(blank).append(document.basis).append(blank).append(document.number)
        .append(blank).append(document.typeCode).append(blank).append(title);
    for (const EntryLine &line : document.lines)
        text.append(blank).append(line.debit).append(blank).append(line.credit).append(blank).append(line.note);
    return std::move(text).toCaseFolded();
}

QStringList DocumentQuery::foldedWords() const
{
    QStringList folded;
    folded.reserve(words.size());
    for (const QString &word : words)
        folded.append(word.toCaseFolded());
    return folded;
}

bool DocumentQuery::matches(const Document &document, const QString &foldedText, const QStringList &folded) const
{
    if (drafts && document.posted)
        return false;
    if (from.isValid() && to.isValid()) {
        if (!document.date.isValid() || document.date < from || document.date > to)
            return false;
    }

    for (const QString &user : users) {
        if (!document.createdBy.contains(user, Qt::CaseInsensitive)
            && !document.postedBy.contains(user, Qt::CaseInsensitive))
            return false;
    }

    const Money total = document.total();
    for (const AmountCondition &condition : amounts) {
        if (!holds(condition, document, total))
            return false;
    }

    if (words.isEmpty())
        return true;
    // Without the prepared texts the words are compared without regard to
    // case; with them both sides are already folded.
    // A text not made yet (null: the reading had no words to find) is made
    // here.
    const bool prepared = folded.size() == words.size();
    const QString text = !prepared ? searchTextOf(document) : foldedText.isNull() ? foldedSearchText(document) : foldedText;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        if (prepared ? text.contains(folded.at(i)) : text.contains(word, Qt::CaseInsensitive))
            continue;
        // A whole number of euros typed without decimals also finds the
        // document by its total or one of its lines.
        if (digitsPattern().match(word).hasMatch()) {
            const std::optional<Money> amount = Money::parse(word);
            if (amount && (total == *amount || lineHasAmount(document, *amount)))
                continue;
        }
        return false;
    }
    return true;
}

void SearchTextFolder::append(QString &text, const QString &part)
{
    // A blank before every part keeps any two parts apart, as the joined
    // text does: no word holds a blank.
    text.append(QLatin1Char(' '));
    bool ascii = true;
    for (const QChar c : part) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        for (const QChar c : part) {
            const char16_t u = c.unicode();
            text.append(QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u));
        }
        return;
    }
    auto it = folded.constFind(part);
    if (it == folded.constEnd()) {
        const QString result = part.toCaseFolded();
        // Texts that never repeat would only grow the table.
        if (folded.size() >= 8192)
            return void(text.append(result));
        it = folded.insert(part, result);
    }
    text.append(*it);
}

QString SearchTextFolder::operator()(const Document &document)
{
    qsizetype size = document.partnerName.size() + document.basis.size() + document.number.size()
                     + document.typeCode.size() + 24;
    for (const EntryLine &line : document.lines)
        size += line.debit.size() + line.credit.size() + line.note.size() + 3;
    QString text;
    text.reserve(size);
    // The parts of foldedSearchText, in its order.
    append(text, document.partnerName);
    append(text, document.basis);
    append(text, document.number);
    append(text, document.typeCode);
    append(text, documentTitle(document.typeCode));
    for (const EntryLine &line : document.lines) {
        append(text, line.debit);
        append(text, line.credit);
        append(text, line.note);
    }
    return text;
}

} // namespace tolmo
