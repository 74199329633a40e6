#include "services/vat/NapFiles.h"

#include "services/formats/Cp1251.h"

#include <QStringList>

namespace tolmo {

namespace {

const QList<NapField> napLedgerFields = {
    {QStringLiteral("ИН по ДДС на лицето"), 15, 0},
    {QStringLiteral("Данъчен период"), 6, 0},
    {QStringLiteral("Клон"), 4, 0},
    {QStringLiteral("Пореден номер"), 15, 1},
    {QStringLiteral("Вид на документа"), 2, 0},
    {QStringLiteral("Номер на документа"), 20, 0},
    {QStringLiteral("Дата на документа"), 10, 3},
    {QStringLiteral("ИН на контрагента"), 15, 0},
    {QStringLiteral("Име на контрагента"), 50, 0},
    {QStringLiteral("Вид на стоката / услугата"), 30, 0},
};

const QList<NapField> napReturnFields = {
    {QStringLiteral("ИН по ДДС на лицето"), 15, 0},
    {QStringLiteral("Наименование на лицето"), 50, 0},
    {QStringLiteral("Данъчен период"), 6, 0},
    {QStringLiteral("Лице, подаващо данните"), 50, 0},
    {QStringLiteral("Брой документи в дневника за продажбите"), 15, 1},
    {QStringLiteral("Брой документи в дневника за покупките"), 15, 1},
};

const QList<int> napSalesColumns = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
const QList<int> napPurchaseColumns = {9, 10, 11, 12, 13, 14, 15};

const QStringList napReturnCells = {
    QStringLiteral("01"), QStringLiteral("20"), QStringLiteral("11"), QStringLiteral("21"), QStringLiteral("12"),
    QStringLiteral("22"), QStringLiteral("23"), QStringLiteral("13"), QStringLiteral("24"), QStringLiteral("14"),
    QStringLiteral("15"), QStringLiteral("16"), QStringLiteral("17"), QStringLiteral("18"), QStringLiteral("19"),
    QStringLiteral("30"), QStringLiteral("31"), QStringLiteral("41"), QStringLiteral("32"), QStringLiteral("42"),
    QStringLiteral("43"), QStringLiteral("33"), QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("60"),
    QStringLiteral("70"), QStringLiteral("71"), QStringLiteral("80"), QStringLiteral("81"), QStringLiteral("82"),
};

const QString napNoPartnerId = QStringLiteral("999999999999999");

QString napPeriod(const NapHeader &header)
{
    return QStringLiteral("%1%2").arg(header.year).arg(header.month, 2, 10, QLatin1Char('0'));
}

QString napField(const QString &value, int width, bool right)
{
    QString text = value.simplified().left(width);
    return right ? text.rightJustified(width, QLatin1Char(' ')) : text.leftJustified(width, QLatin1Char(' '));
}

QString fields(const QList<NapField> &table, const QStringList &values)
{
    QString line;
    for (qsizetype i = 0; i < table.size(); ++i)
        line += napField(values.value(i), table.at(i).width, table.at(i).kind == 1);
    return line;
}

QString amount(Money value, int width = 15)
{
    // Most columns of a ledger row are empty: their field is made once.
    static const QString zero = napField(Money{}.toPlainString(), 15, true);
    if (value.cents == 0 && width == 15)
        return zero;
    return napField(value.toPlainString(), width, true);
}

// A row kept out of the return (an invoice under cash accounting, its tax
// not yet chargeable) is listed with zero amounts: the return does not count
// it, and each column of the file must add up to its cell of the return.
QString napLedgerLine(const NapHeader &header, const VatLedgerRow &row, const QList<int> &columns)
{
    const QString partner = row.partnerId.trimmed().isEmpty() ? napNoPartnerId : row.partnerId;
    QString line = fields(napLedgerFields,
                          {header.vatNumber, napPeriod(header), QString(), QString::number(row.seq), row.docCode,
                           row.number, row.date.isValid() ? row.date.toString(QStringLiteral("dd/MM/yyyy")) : QString(),
                           partner, row.partnerName, row.basis});
    for (int column : columns)
        line += amount(row.inReturn ? row.columns.value(column) : Money{});
    return line + QStringLiteral("  ");
}

QByteArray napBytes(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += toCp1251(line);
        bytes += "\r\n";
    }
    return bytes;
}

QString coefficientText(qint64 micros)
{
    return QStringLiteral("%1.%2").arg(micros / Decimal::scale).arg((micros % Decimal::scale) / 10000, 2, 10,
                                                                    QLatin1Char('0'));
}

QString declarationLine(const NapHeader &header, const VatReturn &r)
{
    QString line = fields(napReturnFields, {header.vatNumber, header.companyName, napPeriod(header),
                                            header.submitterName, QString::number(r.salesRows),
                                            QString::number(r.purchaseRows)});
    for (const QString &code : napReturnCells) {
        if (code == QLatin1String("33"))
            line += napField(coefficientText(r.coefficient), 4, true);
        else
            line += amount(r.cells.value(code));
    }
    return line;
}

QStringList viesLines(const NapHeader &header, const QList<ViesRow> &rows)
{
    Money all;
    Money goods;
    for (const ViesRow &row : rows) {
        all += row.goods + row.triangular + row.services;
        goods += row.goods;
    }
    QStringList lines;
    lines << QStringLiteral("VHR")
                 + napField(QStringLiteral("%1/%2").arg(header.month, 2, 10, QLatin1Char('0')).arg(header.year), 7, false)
                 + napField(QString::number(rows.size()), 5, true);
    lines << QStringLiteral("VDR") + napField(header.submitterId, 15, false) + napField(header.submitterName, 150, false)
                 + napField(header.city, 50, false) + napField(header.postCode, 4, true)
                 + napField(header.address, 150, false) + napField(header.role, 1, false);
    lines << QStringLiteral("VTR") + napField(header.vatNumber, 15, false) + napField(header.companyName, 150, false)
                 + napField(header.companyAddress, 200, false);
    lines << QStringLiteral("TTR") + amount(all, 12) + amount(goods, 12);
    int number = 0;
    for (const ViesRow &row : rows) {
        lines << QStringLiteral("VIR") + napField(QString::number(++number), 5, true)
                     + napField(row.vatNumber, 15, false) + amount(row.goods, 12) + amount(row.triangular, 12)
                     + amount(row.services, 12) + QString(7, QLatin1Char(' '));
    }
    return lines;
}

} // namespace

NapFiles buildNapFiles(const NapHeader &header, const VatReturn &vatReturn, const VatLedger &sales,
                       const VatLedger &purchases, const QList<ViesRow> &vies)
{
    NapFiles files;
    files.declaration = napBytes({declarationLine(header, vatReturn)});
    QStringList lines;
    for (const VatLedgerRow &row : sales.rows)
        lines << napLedgerLine(header, row, napSalesColumns);
    files.sales = napBytes(lines);
    lines.clear();
    for (const VatLedgerRow &row : purchases.rows)
        lines << napLedgerLine(header, row, napPurchaseColumns);
    files.purchases = napBytes(lines);
    if (!vies.isEmpty())
        files.vies = napBytes(viesLines(header, vies));
    return files;
}

QString viesHeaderProblem(const NapHeader &header)
{
    QStringList missing;
    if (header.submitterName.trimmed().isEmpty())
        missing << QStringLiteral("трите имена");
    if (header.submitterId.trimmed().isEmpty())
        missing << QStringLiteral("ЕГН, ЛНЧ или служебен номер");
    if (header.city.trimmed().isEmpty())
        missing << QStringLiteral("град");
    if (header.postCode.trimmed().isEmpty())
        missing << QStringLiteral("пощенски код");
    if (header.address.trimmed().isEmpty())
        missing << QStringLiteral("адрес");
    if (header.role != QLatin1String("R") && header.role != QLatin1String("A"))
        missing << QStringLiteral("качество");
    if (header.companyAddress.trimmed().isEmpty())
        missing << QStringLiteral("адрес на фирмата");
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("За VIES декларацията липсват данни за подаващия: %1.").arg(missing.join(QStringLiteral(", ")));
}

} // namespace tolmo
