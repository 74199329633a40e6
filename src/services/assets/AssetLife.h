#pragma once

#include "data/Money.h"
#include "services/assets/AssetService.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// One event of an asset's life as the card and the moves screen list it.
struct AssetEvent {
    qint64 id = 0;
    qint64 assetId = 0;
    QString inventoryNo;
    QString assetName;
    QDate date;
    QString kind;
    Money amount;
    QString note;
    QString fromText;
    QString toText;
    qint64 documentId = 0; // 0 when none
};

// The life of fixed assets after their purchase: places, improvements,
// revaluation, suspension, disposal and counts.
class AssetLife {
public:
    AssetLife(const Database &db, QString user);

    static QString kindTitle(const QString &kind);
    static QString methodTitle(const QString &method);
    static QString eventTitle(const QString &kind);
    static QString disposalTitle(const QString &kind);
    // The number printed on the asset's label: its id, at least six digits.
    static QString labelNumber(qint64 id);

    // The events of one asset (0: of every asset) dated within the range
    // (an invalid end leaves that side open), by date, then id.
    QList<AssetEvent> events(qint64 assetId, const QDate &from, const QDate &to) const;
    // The register rows of assets still in use whose depreciation is done.
    QList<AssetRegisterRow> fullyDepreciated(int year, int month) const;

    // A revaluation (positive amount) or an impairment (negative) booked in
    // a memorial order; it counts while that document is live. The id of
    // the document.
    IdResult revalue(qint64 assetId, const QDate &date, const Money &amount, const QString &account, bool post) const;
    // Writes the asset off (sale, scrap or loss) with a memorial order;
    // refused while a month before the disposal still waits for its
    // depreciation. Deleting or reversing the document puts the asset back.
    IdResult dispose(qint64 assetId, const QDate &date, const QString &kind, const QString &account, bool post) const;

    // Records an asset as found or not found in an open count. An asset the
    // register did not expect there joins the count with expected 0 and
    // leaves it again when it is marked not found. An empty note keeps the
    // stored one.
    IdResult mark(qint64 countId, qint64 assetId, bool found, const QString &note) const;
    // Marks found the asset a typed or scanned code names: its inventory
    // number first, else, for a code in the label's form (six digits or
    // more), the asset of that label number. A code that names one asset by
    // inventory number and another by label is refused.
    IdResult markByCode(qint64 countId, const QString &code) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
