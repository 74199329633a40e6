#pragma once

#include "services/common/LegalParams.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tolmo {

// One value of an update package compared with the company's value of the
// same key and date.
struct LegalPackageRow {
    QString key;
    QDate validFrom;
    QString value;   // as written in the package
    QString basis;
    QString current; // the company's value; empty when it has none
    QString status;  // "same", "kept" (entered by hand), "changed" or "new"
};

// What a package would do to the company: read by
// LegalParamService::preview, written by LegalParamService::apply.
struct LegalPackage {
    QString version;
    QDate issued;
    QString note;
    QString sha256; // of the package's bytes, lower-case hexadecimal
    bool applied = false;
    QList<LegalPackageRow> rows;
    QString error; // empty when the package can be applied

    // The rows that apply would write.
    int pending() const;
};

} // namespace tolmo
