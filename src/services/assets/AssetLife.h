#pragma once

#include "data/Money.h"
#include "services/assets/AssetService.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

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

// The register data of an asset that setPlace writes at once.
struct AssetPlace {
    QString kind = QStringLiteral("tangible");
    QString group;
    qint64 objectId = 0;    // 0: none
    QString location;
    qint64 custodianId = 0; // 0: none
    QString method = QStringLiteral("linear");
    Decimal factor{2000000};
    Decimal unitsTotal;
    Money salvage;
};

// What a scrapped or lost asset does with the input VAT once deducted for
// it: charged back (ЗДДС, чл. 79, ал. 3) or kept, in the cases of чл. 80,
// ал. 2. Only the user knows which; a registered company is asked.
enum class AssetLossVat { Unasked, Charged, Exempt };

// What a disposal needs besides its date, kind and account.
struct AssetDisposalTerms {
    // A loss caused by force majeure counts as a scrap for the tax (ЗКПО,
    // чл. 28, ал. 1) and charges no VAT back (ЗДДС, чл. 80, ал. 2).
    bool forceMajeure = false;
    AssetLossVat vat = AssetLossVat::Unasked;
    // The posted invoice that sold the asset; 0 when none is named.
    qint64 saleDocumentId = 0;
};

// The input VAT deducted for an asset: the amount, the year the right to it
// arose in, and the rate it was charged at.
struct AssetVatCredit {
    Money amount;
    int year = 0;
    Decimal rate{20000000};
};

// One count of the assets, with the number of its lines the register
// expected and of those marked found (surplus lines included).
struct AssetCount {
    qint64 id = 0;
    QDate date;
    qint64 objectId = 0;
    QString objectName;
    qint64 custodianId = 0;
    QString custodianName;
    QString note;
    bool closed = false;
    int expected = 0;
    int found = 0;
};

// One line of a count's comparison sheet: the asset as the register has it
// now, its book value at the end of the count's month and the result.
struct AssetCountLine {
    qint64 assetId = 0;
    QString inventoryNo;
    QString name;
    QString place;     // object and location that are set, joined by " · "
    QString custodian;
    bool expected = false;
    bool found = false;
    QString note;
    Money bookValue;
};

// The bars and spaces of the Interleaved 2 of 5 code of a text of digits, in
// narrow modules (1 narrow, 3 wide), starting with a bar; an odd count of
// digits is led by a 0. Empty when the text holds anything but digits.
QList<int> interleaved2of5(const QString &text);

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
    // The card's name for the months whose tax depreciation was recorded
    // without a document.
    static QString taxMonthsTitle();
    // The account offered for the book value of a disposed asset, and its
    // name: a chart without it gets it on its first use, as a new company's
    // chart has none.
    static QString disposalAccount();
    static QString disposalAccountName();

    // The events of one asset (0: of every asset) dated within the range
    // (an invalid end leaves that side open), by date, then id.
    QList<AssetEvent> events(qint64 assetId, const QDate &from, const QDate &to) const;
    // The register rows of assets still in use whose depreciation is done.
    QList<AssetRegisterRow> fullyDepreciated(int year, int month) const;

    // ---- the register data and the events without a document (AssetChanges.cpp) ----
    // Kind, group, place, custodian and depreciation method; the method,
    // the salvage value and the state under construction are fixed once the
    // asset has depreciation rows. The id of the asset.
    IdResult setPlace(qint64 assetId, const AssetPlace &place) const;
    // An improvement raises the accounting and the tax base from the next
    // month. The id of the event.
    IdResult improve(qint64 assetId, const QDate &date, const Money &amount, const QString &note) const;
    // A move to another object, location or custodian. The id of the event.
    IdResult transfer(qint64 assetId, const QDate &date, qint64 objectId, const QString &location,
                      qint64 custodianId, const QString &note) const;
    // Conservation from the month of `from` to that of `until` (invalid: until
    // further notice); refused from a month whose depreciation is booked.
    // The id of the suspension.
    IdResult suspend(qint64 assetId, const QDate &from, const QDate &until, bool taxToo,
                     const QString &reason) const;
    // Ends the open conservation with the month of `month` as its last month
    // out of use. The id of the suspension.
    IdResult resume(qint64 assetId, const QDate &month) const;
    // The output of a month for the units method. The id of the asset.
    IdResult setUnits(qint64 assetId, int year, int month, const Decimal &units) const;
    // Takes back the tax depreciation recorded without a document from the
    // month of `from` on, so that those months are accrued anew from what
    // the asset is then. The id of the asset.
    IdResult cancelTaxMonths(qint64 assetId, const QDate &from) const;

    // A revaluation (positive amount) or an impairment (negative) booked in
    // a memorial order; it counts while that document is live. The id of
    // the document.
    IdResult revalue(qint64 assetId, const QDate &date, const Money &amount, const QString &account, bool post) const;
    // Writes the asset off (sale, scrap or loss) with a memorial order;
    // refused while a month before the disposal still waits for its
    // depreciation, and while the disposal month or a later one is booked.
    // Deleting or reversing the document puts the asset back.
    IdResult dispose(qint64 assetId, const QDate &date, const QString &kind, const QString &account, bool post) const;
    // A scrap or a loss of an asset whose input VAT was deducted charges the
    // part of it for the years left of the adjustment period back on the
    // same order (Дт the account / Кт 4532), a protocol in the sales ledger
    // of the disposal's month, unless the terms say it is exempt.
    IdResult dispose(qint64 assetId, const QDate &date, const QString &kind, const QString &account, bool post,
                     const AssetDisposalTerms &terms) const;
    // The input VAT deducted for the asset: as typed in, else from the posted
    // purchase invoice whose line brought its cost on its account; none
    // when neither gives one.
    std::optional<AssetVatCredit> vatCredit(const FixedAsset &asset) const;
    // The VAT a scrap or a loss on that day charges back for the credit:
    // credit × years left ÷ 5, ÷ 20 for real estate, the year of the event
    // counted (ЗДДС, чл. 79, ал. 6 and 8).
    static Money lossVatCharge(const FixedAsset &asset, const AssetVatCredit &credit, const QDate &date);
    // Keeps the input VAT deducted for an asset entered with its opening
    // balances; none reads it from the purchase invoice again. The id of the asset.
    IdResult setVatCredit(qint64 assetId, const std::optional<Money> &credit) const;
    // Puts an asset under construction into service on an account of section
    // 2 with a memorial order; depreciation starts the month after. Deleting
    // or reversing the document puts it back under construction, which is
    // refused while a later month's depreciation of the asset is booked.
    IdResult commission(qint64 assetId, const QDate &date, const QString &account, bool post) const;

    // ---- counts (AssetCounts.cpp) ----
    // Every count, newest first.
    QList<AssetCount> counts() const;
    std::optional<AssetCount> count(qint64 countId) const;
    // Takes the assets in use at the date, of the object and of the custodian
    // when given. The id of the count.
    IdResult startCount(const QDate &date, qint64 objectId, qint64 custodianId, const QString &note) const;
    // The comparison sheet, by inventory number.
    QList<AssetCountLine> countLines(qint64 countId) const;
    IdResult closeCount(qint64 countId) const;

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

    // What the asset would carry at the end of the date's month had no
    // impairment or revaluation ever been booked (AssetBooks.cpp).
    Money carryingWithoutValuations(const FixedAsset &asset, const QDate &date) const;

    // One row of the asset's history; texts stored simplified, a document id
    // of 0 or less as none. The id of the row.
    static qint64 insertEvent(const Database &db, const QString &user, qint64 assetId, const QDate &date,
                              const QString &kind, Money amount, const QString &note, const QString &fromText,
                              const QString &toText, qint64 documentId, const QString &priorDate = QString());
    // The asset's object, location and custodian that are set, or "—".
    static QString placeText(const FixedAsset &asset);
};

} // namespace tolmo
