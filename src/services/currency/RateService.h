#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace tolmo {
class Database;

// One rate of one day: units of the currency for 1 EUR.
struct ExchangeRate {
    QDate date;
    QString currency;
    Decimal rate;
};

// The ECB's daily euro reference rates: the reader of its file and the
// storing of what it holds.
class RateService {
public:
    // The daily file is a few kilobytes; a file of this size is no rates file.
    static constexpr qsizetype maxEcbBytes = 1024 * 1024;

    RateService(const Database &db, QString user);

    // Every "Cube" element with a currency and a rate, dated by the last
    // "Cube" with a time before it, in the order of the file. A rate that
    // does not read or is not above zero is passed over. Empty when the file
    // is not well-formed XML, declares a DOCTYPE or an entity, is larger than
    // maxEcbBytes or holds no usable rate; `error` then says why.
    static QList<ExchangeRate> parseEcb(const QByteArray &data, QString *error);

    // What a downloaded rate does to a rate of the same day typed by hand.
    enum class HandEntered { Replace, Keep };

    // Inserts or replaces every rate (source "ЕЦБ") in one transaction with
    // one audit entry; id = the number of rates written. Needs the right to
    // keep the currency nomenclature; on any refusal nothing is stored.
    // The planned download keeps what a person typed: only someone who may
    // keep the rates decides that the bank's rate wins.
    IdResult store(const QList<ExchangeRate> &rates, HandEntered entered = HandEntered::Replace) const;

    // The latest day of a rate from the ECB; invalid when there is none.
    QDate lastEcbDate() const;

    // Each currency once, with the rate of its own latest day on or before
    // the date, by code.
    QList<ExchangeRate> latest(const QDate &date) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
