#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// A customs declaration of an import from outside the EU.
struct CustomsDeclaration {
    QString number;
    QDate date;
    qint64 partnerId = 0; // the customs office; 0 = none
    QString goods;
    Money duty;           // duty and fees charged by the customs
    Money base;           // the tax base at import (ЗДДС, чл. 55)
    Money vat;            // the import VAT
    QString costAccount;  // takes the duty: the goods or an expense
    QString payableAccount;
    bool noCredit = false;
};

// Customs declarations: a document "МД" that books the duty and the import
// VAT against the liability to the customs and reports the tax in the
// purchase ledger under the code "07".
class ImportService {
public:
    ImportService(const Database &db, QString user);

    IdResult declare(const CustomsDeclaration &declaration, bool post) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
