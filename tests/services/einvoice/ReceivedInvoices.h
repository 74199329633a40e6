#pragma once

// Received invoices of the standard, as suppliers' programs write them, that
// the import once took wrong; they are seeds of the import's fuzz corpus:
// - free_line_eight_places.xml: an Italian seller's invoice of 20 samples at
//   a gross price of 5,00 less an allowance of 5,00 (net price and line
//   amount 0,00, which EN 16931 BR-27 allows) and 3 pumps for 900,00, its
//   quantities and prices of eight places; 900,00 + 198,00 VAT at 22 % =
//   1 098,00, 298,00 prepaid, 800,00 payable;
// - allowance_in_extensions.xml: the same invoice whose seller's program
//   keeps an allowance of 100,00 inside ext:UBLExtensions, outside the
//   invoice's model;
// - line_amounts_four_places.xml: a Dutch seller's invoice whose line
//   amounts carry four places (12,3967, 12,3967, 55,3302 and −6,6116,
//   where BR-DEC-23 allows two): 73,51 without rounding them, 15,44 VAT at
//   21 %, 88,95 payable; rounded one by one they give 73,52.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace tolmo::test {

inline QString receivedInvoicePath(const char *name)
{
    return QStringLiteral(BRINMARK_TESTS_DIR "/../fuzz/corpus/ubl_import/") + QString::fromLatin1(name);
}

inline QByteArray receivedInvoice(const char *name)
{
    QFile file(receivedInvoicePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tolmo::test
