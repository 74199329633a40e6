#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolmo {
class Database;
struct LegalPackage;

// Rates, thresholds, limits and deadlines fixed by law, each value valid from
// its date until the next later value of the same key, so that a computation
// for a past period uses the value that was in force then.
namespace legal {

// The value with the latest validity date not after `date`; nothing when the
// key has no value yet at that date.
std::optional<QString> value(const Database &db, const QString &key, const QDate &date);
// The value read as a six-decimal number. Throws DbError with a sentence for
// the user when it is missing or does not read as a number.
Decimal decimal(const Database &db, const QString &key, const QDate &date);
// The sentence for a parameter missing at a date: it names the parameter by
// its title and says where it is entered.
QString missingSentence(const Database &db, const QString &key, const QDate &date);

namespace detail {
// The one statement that enters a value, shared by hand entry and packages.
void store(const Database &db, const QString &key, const QDate &validFrom, const QString &value,
           const QString &source, const QString &note, const QString &user);
} // namespace detail

} // namespace legal

struct LegalParamDef {
    QString key;
    QString title;
    QString section;
    QString kind; // percent, amount, number, text, day, monthday, dates
    QString basis;
};

struct LegalParam {
    QString key;
    QDate validFrom;
    QString value;
    QString source; // "вграден", "пакет <version>" or "потребител"
    QString note;
    QString changedBy;
};

class LegalParamService {
public:
    LegalParamService(const Database &db, QString user);

    QList<LegalParamDef> defs() const;
    std::optional<LegalParamDef> def(const QString &key) const;
    QList<LegalParam> all() const;
    QList<LegalParam> history(const QString &key) const;

    // Why a value does not fit its kind; empty when it does.
    static QString problem(const QString &kind, const QString &value);
    // The value as the user reads it.
    static QString display(const QString &kind, const QString &value);

    // Enters a value by hand, replacing any value of the same key and date.
    IdResult set(const QString &key, const QDate &validFrom, const QString &value, const QString &note) const;
    // Deletes a value entered by hand; values of the program stay.
    IdResult remove(const QString &key, const QDate &validFrom) const;
    // Every extra day off listed by a value in force up to two years after
    // `date`.
    QSet<QDate> extraNonWorking(const QDate &date) const;

    // Update packages (LegalPackages.cpp). The preview only reads; apply
    // writes the new and changed values in one transaction or nothing.
    LegalPackage preview(const QByteArray &bytes) const;
    IdResult apply(const QByteArray &bytes) const;
    // The package built into the program; empty when it cannot be read.
    static QByteArray bundledPackage();

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
