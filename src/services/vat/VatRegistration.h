#pragma once

#include <QDate>
#include <QString>

namespace tolmo {
class Database;

// Whether the company is registered under the VAT Act on a day, read once
// from its company data. A person who is not registered charges no VAT on
// its invoices (ЗДДС, чл. 113, ал. 9), claims no tax credit, so the VAT of
// its purchases is part of their cost, and keeps no VAT ledgers and files
// no return. A company with a VAT number is registered from its
// registration date, or on every day when no date is stored, up to the last
// day of its registration when it ended; one without a VAT number is not
// registered. The months of the registration keep their ledgers and returns
// after it ended. A file without its company record (never
// set up) keeps the VAT as the documents carry it.
// Every document, form, ledger and file of the program asks this one rule.
class VatRegistration {
public:
    explicit VatRegistration(const Database &db);

    bool covers(const QDate &date) const;
    // Registered on some day of the month.
    bool coversMonth(int year, int month) const;

    // Why a sale dated that day may carry no VAT; empty while registered.
    QString saleRefusal(const QDate &date) const;
    // Why a protocol under art. 117 is not made that day; empty while registered.
    QString protocolRefusal(const QDate &date) const;
    // What a document of the kind ("sell", "buy", "vop") dated that day
    // does without registration, for the document form; empty while
    // registered or for any other kind.
    QString documentNote(const QDate &date, const QString &kindKey) const;
    // Why the month has no ledgers and no return; empty while registered.
    QString monthNote(int year, int month) const;

private:
    QString notRegisteredOn(const QDate &date) const;
    // Why not on that day (or in the month whose first day it is).
    QString notRegisteredWhy(const QDate &date) const;

    bool recorded = false;
    QString vatNumber;
    QDate from; // invalid: registered on every day
    QDate until; // the last registered day; invalid: still registered
};

} // namespace tolmo
