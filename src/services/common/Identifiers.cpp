#include "services/common/Identifiers.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStringView>

namespace tolmo::ids {

namespace {

// Digit values of a text of ASCII digits only; empty for anything else.
// Digits of other scripts are refused on purpose: the registers never issue
// them, and accepting them would store a number nobody can search for.
QList<int> asciiDigits(const QString &text)
{
    QList<int> digits;
    digits.reserve(text.size());
    for (QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return {};
        digits.append(ch.unicode() - '0');
    }
    return digits;
}

int weighted(const QList<int> &d, int from, std::initializer_list<int> weights)
{
    int s = 0;
    int i = from;
    for (int w : weights)
        s += d.at(i++) * w;
    return s;
}

bool eikChecksHold(const QList<int> &d)
{
    int r = weighted(d, 0, {1, 2, 3, 4, 5, 6, 7, 8}) % 11;
    if (r == 10) {
        r = weighted(d, 0, {3, 4, 5, 6, 7, 8, 9, 10}) % 11;
        if (r == 10)
            r = 0;
    }
    if (d.at(8) != r)
        return false;
    if (d.size() == 9)
        return true;
    r = weighted(d, 8, {2, 7, 3, 5}) % 11;
    if (r == 10) {
        r = weighted(d, 8, {4, 9, 5, 7}) % 11;
        if (r == 10)
            r = 0;
    }
    return d.at(12) == r;
}

} // namespace

bool isValidEik(const QString &text)
{
    const QList<int> d = asciiDigits(text.trimmed());
    if (d.size() != 9 && d.size() != 13)
        return false;
    return eikChecksHold(d);
}

QString eikError(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || isValidEik(t))
        return QString();
    const QList<int> d = asciiDigits(t);
    if (d.size() == 9 || d.size() == 13)
        return QStringLiteral("Контролната цифра на ЕИК %1 не съвпада.").arg(t);
    return QStringLiteral("ЕИК трябва да има 9 или 13 цифри.");
}

bool isValidEgn(const QString &text)
{
    const QList<int> d = asciiDigits(text.trimmed());
    if (d.size() != 10)
        return false;
    const int s = weighted(d, 0, {2, 4, 8, 5, 10, 9, 7, 3, 6});
    return d.at(9) == (s % 11) % 10;
}

QDate birthDate(const QDate &stored, const QString &egn)
{
    if (stored.isValid())
        return stored;
    const QList<int> d = asciiDigits(egn.trimmed());
    if (d.size() != 10)
        return {};
    const int yy = d.at(0) * 10 + d.at(1);
    const int mm = d.at(2) * 10 + d.at(3);
    const int day = d.at(4) * 10 + d.at(5);
    if (mm > 40)
        return QDate(2000 + yy, mm - 40, day);
    if (mm > 20)
        return QDate(1800 + yy, mm - 20, day);
    return QDate(1900 + yy, mm, day);
}

bool isPersonalNumber(const QString &identifier)
{
    return asciiDigits(identifier.trimmed()).size() == 10;
}

QString masked(const QString &identifier)
{
    if (identifier.isEmpty())
        return {};
    const QChar bullet(0x2022);
    if (identifier.size() < 4)
        return QString(4, bullet);
    return identifier.left(2) + QString(identifier.size() - 2, bullet);
}

QString normalizeVat(const QString &text)
{
    // Unicode-aware \s: a VAT number copied from a web page or a PDF often
    // carries no-break spaces between its groups.
    static const QRegularExpression separators(QStringLiteral("[\\s.\\-]"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString out = text.toUpper();
    out.remove(separators);
    return out;
}

bool isValidVatNumber(const QString &text)
{
    const QString vat = normalizeVat(text);
    if (vat.size() <= 3)
        return false;
    if (vat.startsWith(QLatin1String("BG"))) {
        const QString rest = vat.mid(2);
        return rest.size() == 10 ? isValidEgn(rest) : isValidEik(rest);
    }
    // Other member states: only the shape is checked; VIES is the authority.
    static const QRegularExpression shape(QStringLiteral("^[A-Z]{2}[0-9A-Z+*]{2,13}$"));
    return shape.match(vat).hasMatch();
}

QString vatError(const QString &text)
{
    const QString vat = normalizeVat(text);
    if (vat.isEmpty() || isValidVatNumber(vat))
        return QString();
    if (vat.startsWith(QLatin1String("BG")))
        return QStringLiteral("ИН по ДДС %1 е невалиден: след BG се очакват ЕИК или ЕГН с вярна контролна цифра.")
            .arg(vat);
    return QStringLiteral("ИН по ДДС %1 е невалиден: очаква се код на държава и номер.").arg(vat);
}

QString slug(const QString &text)
{
    static const QHash<QChar, QString> table = [] {
        const char16_t *letters = u"абвгдежзийклмнопрстуфхцчшщъьюя";
        const char *latin[] = {"a", "b", "v", "g", "d", "e", "zh", "z", "i", "y",
                               "k", "l", "m", "n", "o", "p", "r", "s", "t", "u",
                               "f", "h", "ts", "ch", "sh", "sht", "a", "y", "yu", "ya"};
        QHash<QChar, QString> t;
        for (int i = 0; i < 30; ++i)
            t.insert(QChar(letters[i]), QString::fromLatin1(latin[i]));
        return t;
    }();

    QString out;
    for (QChar ch : text.toLower()) {
        const auto it = table.constFind(ch);
        if (it != table.constEnd()) {
            out += *it;
        } else if ((ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
                   || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))) {
            out += ch;
        } else if (!out.endsWith(QLatin1Char('-'))) {
            out += QLatin1Char('-');
        }
    }
    while (out.startsWith(QLatin1Char('-')))
        out.remove(0, 1);
    // A file name made of it must leave room for every name made of that
    // one in turn (its attachments, backups, sealed copies): the first
    // words of a long name tell a company well enough.
    constexpr qsizetype longest = 80;
    if (out.size() > longest) {
        out.truncate(longest);
        if (const qsizetype cut = out.lastIndexOf(QLatin1Char('-')); cut >= longest / 2)
            out.truncate(cut);
    }
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    if (out.isEmpty())
        return QStringLiteral("firma");
    return out;
}

} // namespace tolmo::ids

namespace tolmo::iban {

namespace {

int decimalDigit(char32_t ch)
{
    if (QChar::category(ch) != QChar::Number_DecimalDigit)
        return -1;
    return QChar::digitValue(ch);
}

} // namespace

QString normalize(const QString &text)
{
    QList<uint> kept;
    for (uint ch : QStringView(text).toUcs4()) {
        const char32_t c = char32_t(ch);
        if (QChar::isLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit)
            kept.append(uint(QChar::toUpper(c)));
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

bool isValid(const QString &text)
{
    const QList<uint> s = QStringView(normalize(text)).toUcs4();
    if (s.size() < 15 || s.size() > 34)
        return false;
    if (!QChar::isLetter(char32_t(s[0])) || !QChar::isLetter(char32_t(s[1]))
        || decimalDigit(char32_t(s[2])) < 0 || decimalDigit(char32_t(s[3])) < 0)
        return false;
    // ISO 7064 MOD 97-10 on the text with the country and check digits
    // moved to the end; letters count A = 10 ... Z = 35.
    int v = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char32_t ch = char32_t(s[(i + 4) % s.size()]);
        const int digit = decimalDigit(ch);
        if (digit >= 0) {
            v = (v * 10 + digit) % 97;
        } else if (ch >= U'A' && ch <= U'Z') {
            v = (v * 100 + int(ch - 55)) % 97;
        } else {
            return false;
        }
    }
    return v == 1;
}

QString format(const QString &text)
{
    const QList<uint> s = QStringView(normalize(text)).toUcs4();
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            out += QLatin1Char(' ');
        const char32_t ch = char32_t(s[i]);
        out += QString::fromUcs4(&ch, 1);
    }
    return out;
}

} // namespace tolmo::iban
