#pragma once

#include "services/vat/VatService.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tolmo {

// Who files for which company and month.
struct NapHeader {
    QString vatNumber;
    QString companyName;
    QString submitterName;
    int year = 0;
    int month = 0;
    QString submitterId; // EGN, LNCh or service number
    QString city;
    QString postCode;
    QString address;
    QString role; // "R" or "A"
    QString companyAddress;
};

// The bytes of DEKLAR.TXT, PRODAGBI.TXT, POKUPKI.TXT and VIES.TXT; `vies` is
// empty when there is nothing to declare.
struct NapFiles {
    QByteArray declaration;
    QByteArray sales;
    QByteArray purchases;
    QByteArray vies;
};

// One fixed-width field of a record: its official label, width and kind
// (0 text, 1 number, 3 date). Numbers are right-aligned, the rest left.
struct NapField {
    QString name;
    int width = 0;
    int kind = 0;
};

// Fixed-width Windows-1251 records with CR LF after every line. Pure: it
// cannot fail; missing amounts are zeros, texts too long are cut.
NapFiles buildNapFiles(const NapHeader &header, const VatReturn &vatReturn, const VatLedger &sales,
                       const VatLedger &purchases, const QList<ViesRow> &vies);

// Empty when the header holds what the VIES declaration needs, else the
// sentence naming what is missing.
QString viesHeaderProblem(const NapHeader &header);

} // namespace tolmo
