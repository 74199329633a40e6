#pragma once

#include "services/common/IdResult.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tolmo {
class Database;

// What an import added. On a failure `error` holds one sentence for the user
// and every count is 0: nothing of the file was kept.
struct ExchangeImportResult {
    int accounts = 0;
    int partners = 0;
    int items = 0;
    int documents = 0;
    QString error;
    // Documents of an exchange file left out because the company already has
    // them (the same type, number, date, partner and lines, or read from a
    // file before).
    int documentsPresent = 0;
};

// One view of the books for business-intelligence tools.
struct BiViewInfo {
    QString name;
    QString description;
    int rows = 0;
};

// Semicolon-separated rows of a table import: quoted fields may hold ";",
// line ends and doubled quotes; blank lines are dropped. The first row is
// the header.
QList<QStringList> exchangeReadCsv(const QString &text);

// The partner an imported record names: by EIK, else by VAT number, else,
// when it has neither, by name; 0 for none.
qint64 exchangeFindPartner(const Database &db, const QString &eik, const QString &vatNumber, const QString &name);

// Master data moved in from another program. Each import runs in one
// transaction: the first bad row names itself and nothing is kept.
class ExchangeService {
public:
    ExchangeService(const Database &db, QString user);

    // Partners (name; role; EIK; VAT number; city; country; address; e-mail;
    // IBAN) that the company does not have yet.
    ExchangeImportResult importPartners(const QString &csv) const;
    // Goods and services (code; name; kind; unit; sale price; purchase
    // price; VAT %) whose code the catalogue does not have yet.
    ExchangeImportResult importItems(const QString &csv) const;

    // The exchange file: the whole chart, partners and items, and the
    // documents dated from `from` to `to` that no storno cancels, as indented
    // UTF-8 JSON ("bmk-exchange", version 1). It carries every partner's
    // identifiers, so it needs the right to view reports and is recorded in
    // the audit log. Empty with *error set on a refusal or a failed read;
    // *documentCount is the number of documents written.
    QByteArray exportJson(const QDate &from, const QDate &to, QString *error = nullptr,
                          int *documentCount = nullptr) const;
    // The file of a year, "bmk-obmen-<year>.json" in `folder`, written whole.
    // On success the id is the number of documents and *path the file.
    IdResult writeExchangeFile(int year, const QString &folder, QString *path = nullptr) const;
    // Reads an exchange file into the company in one transaction: what is
    // missing is added (accounts through the chart, partners, items) and
    // each document enters as a draft; negative lines stay negative (red
    // storno). The first record that cannot enter names itself and nothing
    // is kept.
    ExchangeImportResult importJson(const QByteArray &bytes) const;

    // The five views in their fixed order.
    static QStringList biViewNames();
    // Each view with its description and row count; throws DbError.
    QList<BiViewInfo> biViews() const;
    // One view as CSV: UTF-8 behind a byte-order mark, ";" between values,
    // CR LF line ends; a text cell never reads as a formula. Empty for a name
    // outside the list. Throws DbError.
    QByteArray viewCsv(const QString &view) const;
    // Every view as "<view>.csv" in `folder`, each written whole; needs the
    // right to view reports and is audited. On success the id is the number
    // of files.
    IdResult exportBi(const QString &folder) const;

    // The files users fill in, CR LF line ends.
    static QString partnersTemplate();
    static QString itemsTemplate();
    // What users read about the exchange formats: the tables, the exchange
    // file and the BI views.
    static QString formatsDescription();
    // Writes the two templates (UTF-8 behind a byte-order mark) and the
    // description into the folder "Образци за импорт" inside `folder`, each
    // file whole or not at all. The error text, or empty with the folder
    // written in *written.
    static QString writeTemplates(const QString &folder, QString *written);

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
