#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// What the correction form hands over: an error of an earlier month put
// right by one entry dated in an open month.
struct CorrectionInput {
    QDate date;        // of the correcting document
    int year = 0;      // the month that held the error
    int month = 0;     // 1 to 12
    QString reason;    // description of the error; used trimmed
    QString debit;
    QString credit;
    Money amount;      // positive
    qint64 partnerId = 0; // 0 = none
    // Through the equity (see correctsThroughEquity): the account of income
    // or expense the error belongs to, so that the income statement of its
    // year is restated with it (МСС 8, т. 42). Empty: none named.
    QString resultAccount;
};

// An error of income or expense of a closed year is corrected through the
// financial result (group 12), not through that year's income statement
// (СС 8; МСС 8, т. 42). The loans of class 1 are no equity.
bool isFinancialResult(const QString &account);
// One side of the correction on the financial result, the other not.
bool correctsThroughEquity(const QString &debit, const QString &credit);

// One correcting document as listed.
struct Correction {
    qint64 documentId = 0;
    QString reference; // "МО 0007" as stored, or "МО (чернова)"
    QDate date;
    QString period;    // the corrected month, "MM.yyyy"
    QString reason;
    QString accounts;  // "602 / 401, ..." of its entry lines
    Money amount;      // sum of its entry lines
    bool posted = false;
};

// Corrections of earlier months. A closed month is never touched: the error
// is booked as a memorial order in an open month that remembers which month
// it corrects and why. Built on the stack for one call.
class CorrectionService {
public:
    CorrectionService(const Database &db, QString user);

    // A new draft memorial order with one entry line and its record.
    IdResult create(const CorrectionInput &input) const;
    // The correcting documents dated within the range, drafts too, newest
    // first. Read failures throw DbError.
    QList<Correction> corrections(const QDate &from, const QDate &to) const;
    // The corrected month ("yyyy-MM") of a correcting document; empty for
    // any other document.
    QString periodOf(qint64 documentId) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
