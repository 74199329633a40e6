#pragma once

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

    // The files users fill in, CR LF line ends.
    static QString partnersTemplate();
    static QString itemsTemplate();
    // What users read about the table files: columns, rules, code pages.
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
