#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"
#include "services/reports/ReportRange.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

// One correction of the second book (a row of book_adjustments).
struct BookAdjustment {
    qint64 id = 0;
    QDate date;
    QString debit;
    QString credit;
    Money amount;
    QString note;
    QString kind = QStringLiteral("adjust"); // "adjust" or "closing"
    qint64 reverses = 0;   // the correction this one reverses; 0 when none
    qint64 reversedBy = 0; // read only
    QString createdBy;
};

// One account of the second book's trial balance; its balance there is
// mainBalance + adjustmentDebit - adjustmentCredit.
struct BookBalanceRow {
    QString account;
    QString name;
    Money mainBalance;
    Money adjustmentDebit;
    Money adjustmentCredit;

    Money balance() const { return mainBalance + adjustmentDebit - adjustmentCredit; }
};

// Income minus expenses of a range in the main book and in the corrections.
struct BookResult {
    Money main;
    Money adjustments;

    Money second() const { return main + adjustments; }
};

// The second book: the company's result kept also on the other accounting
// basis, through corrections of the main ledger.
class BookService {
public:
    BookService(const Database &db, QString user);

    QString mainBasis() const;
    // "НСС" when the company keeps its books under "МСС", else "МСС".
    QString secondBasis() const;
    bool kept() const;
    // Switching on is never refused; switching off only while the book has
    // no corrections.
    IdResult setKept(bool on) const;
    QList<BookAdjustment> adjustments(int year) const;
    std::optional<BookAdjustment> adjustment(qint64 id) const;
    // A correction is only ever added: a wrong one is reversed by another.
    IdResult add(const BookAdjustment &adjustment) const;
    bool yearClosed(int year) const;
    IdResult reverse(qint64 id) const;
    // Earlier years with income or expense corrections still open here.
    QList<int> openYearsBefore(int year) const;
    // Why the year cannot be closed in the second book; empty when it can.
    QString closingObstacle(int year) const;
    // Carries the year's net corrections of classes 6 and 7 into 123; the
    // count of closing rows.
    IdResult closeYear(int year) const;
    QList<BookBalanceRow> trialBalance(const ReportRange &range) const;
    BookResult result(const ReportRange &range) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
