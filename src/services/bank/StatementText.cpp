// Which reader a statement file goes to, and how its bytes become text.
#include "services/bank/BankStatement.h"

#include <QRegularExpression>

#include <QStringDecoder>

namespace tolmo {

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Windows-1251 as Bulgarian text needs it: the basic Cyrillic letters, Ё and
// ё, the number sign and the no-break space; dashes and every kind of double
// quotation mark become their plain ASCII forms, everything else "?".
QChar fromCp1251(uchar byte)
{
    if (byte < 0x80)
        return QChar(byte);
    if (byte >= 0xC0)
        return QChar(char16_t(0x0410 + (byte - 0xC0)));
    switch (byte) {
    case 0xA8: return QChar(char16_t(0x0401));
    case 0xB8: return QChar(char16_t(0x0451));
    case 0xB9: return QChar(char16_t(0x2116));
    case 0xA0: return QChar(char16_t(0x00A0));
    case 0x96:
    case 0x97: return QLatin1Char('-');
    case 0x84:
    case 0x93:
    case 0x94:
    case 0xAB:
    case 0xBB: return QLatin1Char('"');
    default: return QLatin1Char('?');
    }
}

} // namespace

StatementFormat detectStatementFormat(const QByteArray &data)
{
    QByteArray head = data.left(4096);
    qsizetype begin = 0;
    qsizetype end = head.size();
    while (begin < end && isAsciiSpace(head.at(begin)))
        ++begin;
    while (end > begin && isAsciiSpace(head.at(end - 1)))
        --end;
    head = head.mid(begin, end - begin);
    if (head.startsWith('<') || head.startsWith("\xEF\xBB\xBF<"))
        return StatementFormat::Camt053;
    if (data.contains(":20:")
        && (data.contains(":60F:") || data.contains(":60M:") || data.contains(":61:")))
        return StatementFormat::Mt940;
    return StatementFormat::Csv;
}

QString decodeBankText(const QByteArray &data)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(data.size());
    for (const char c : data)
        text.append(fromCp1251(uchar(c)));
    return text;
}

QString balanceProblem(const BankStatement &statement)
{
    if (!statement.opening || !statement.closing)
        return QString();
    Money movement;
    for (const BankStatementLine &line : statement.lines)
        movement += line.credit ? line.amount : -line.amount;
    if (*statement.opening + movement == *statement.closing)
        return QString();
    // In the statement's own currency; a file that names none is in euro.
    // The code is written only when it is one: three capital letters.
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    const QString currency = code.match(statement.currency).hasMatch() ? statement.currency : QStringLiteral("EUR");
    return QStringLiteral("Извлечение „%1“ не се връзва: начално салдо %2 %5 и движения за %3 %5 не дават крайното "
                          "салдо %4 %5. Файлът е непълен или повреден.")
        .arg(statement.reference.left(40), statement.opening->toString(), movement.toString(),
             statement.closing->toString(), currency);
}

bool namesReturnReason(const QString &text)
{
    // The ISO 20022 codes of why a credit transfer is returned.
    static const QRegularExpression code(QStringLiteral(
        "(?<![A-Z0-9])(AC0[1-6]|AC1[3-6]|AG0[1-3]|AM0[1-9]|AM1[0-4]|BE0[1-8]|MD0[1-7]|MS0[23]|RC0[1-9]|RR0[1-4]|"
        "FOCR|FRAD|TECH|CUST|CURR|DUPL|NOAS|NOOR|ERIN)(?![A-Z0-9])"));
    return code.match(text).hasMatch();
}

} // namespace tolmo
