#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

// An expense paid or an income received for a longer period, waiting on a
// balance-sheet account until its months are recognised.
struct Deferral {
    qint64 id = 0; // 0 or less = new
    QString kind = QStringLiteral("expense");
    QString name;
    qint64 partnerId = 0;
    qint64 sourceDocId = 0;
    Money total;
    QDate start;
    QDate end;
    // Each month takes its share of the days: a period that starts in the
    // middle of a month gives that month only the days it covers.
    bool byDays = true;
    QString balanceAccount;
    QString resultAccount;
    bool active = true;
};

// One calendar month of a deferral and its recognition.
struct DeferralMonth {
    QString period; // "yyyy-MM"
    QDate lastDay;
    Money amount;
    qint64 documentId = 0; // 0 = not recognised
    bool posted = false;
};

// An accrual booked with its later reversal, as read from its documents.
struct Accrual {
    qint64 id = 0;
    qint64 documentId = 0;
    QDate date;
    QString basis;
    Money amount;
    QString debit;
    QString credit;
    bool posted = false;
    qint64 reversalId = 0;
    QDate reverseOn;
    bool reversalPosted = false;
};

// Deferred expenses and income, recognised month by month, and accruals
// booked together with their reversal.
class DeferralService {
public:
    DeferralService(const Database &db, QString user);

    QList<Deferral> list(bool activeOnly) const;
    std::optional<Deferral> load(qint64 id) const;
    IdResult save(const Deferral &deferral) const;
    // Deletes a deferral none of whose months has been recognised.
    IdResult remove(qint64 id) const;
    QList<DeferralMonth> months(const Deferral &deferral) const;
    // What posted, unreversed orders have recognised.
    Money recognised(qint64 id) const;
    // Months of active deferrals up to this one that wait for recognition.
    int pending(int year, int month) const;
    // Recognises the month's parts of the active deferrals in one memorial
    // order, posted when `post` is true. The parts of earlier months whose
    // period is closed, and which no order took, are recognised with them.
    IdResult run(int year, int month, bool post) const;

    // The accrual's memorial order (posted when `post` is true) and its
    // reversal on `reverseOn`, always a draft; the accrual order's id.
    IdResult accrue(const QDate &date, const QString &debit, const QString &credit, const Money &amount,
                    const QString &text, qint64 partnerId, const QDate &reverseOn, bool post) const;
    QList<Accrual> accruals(int year) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
