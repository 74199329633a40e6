#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <limits>
#include <optional>

namespace tolmo {
class Database;

// One asset of the register with its accounting (САП) and tax (ДАП) plan.
struct FixedAsset {
    qint64 id = 0;
    QString inventoryNo;
    QString name;
    QString account = QStringLiteral("204");
    QString depreciationAccount = QStringLiteral("241");
    QString expenseAccount = QStringLiteral("603");
    QString taxCategory = QStringLiteral("VII");
    QDate commissionedOn; // stored as the first day of its month
    Money cost;
    Decimal rate;    // annual accounting rate, percent
    Decimal taxRate; // annual tax rate, percent
    Money openingAccum;
    Money openingTaxAccum;
    QDate openingUntil; // last month the opening amounts cover
    QDate disposedOn;   // invalid while the asset is in use
    // A new machine of an initial investment (ЗКПО, art. 55, para. 3): its
    // category II tax rate may reach 50 %.
    bool initialInvestment = false;
    QString kind = QStringLiteral("tangible"); // tangible, intangible, construction, right_of_use
    QString group;
    qint64 objectId = 0;
    QString objectName;
    QString location;
    qint64 custodianId = 0;
    QString custodianName;
    QString method = QStringLiteral("linear"); // linear, declining, units
    Decimal factor{2000000};
    Decimal unitsTotal;
    Money salvage;
    QString disposalKind; // empty while the asset is not disposed through the disposal
    Money disposalBook;   // carrying amount at disposal
    Money disposalTax;    // tax value at disposal
    // A loss caused by force majeure: it counts as a scrap for the taxes.
    bool disposalForceMajeure = false;
    qint64 disposalSaleDocumentId = 0; // the invoice that sold the asset; 0 when none
    // The input VAT deducted for the asset as typed in for an asset entered
    // with its opening balances; none: read from its purchase invoice.
    std::optional<Money> vatCredit;
};

// One asset of the register at the end of a month.
struct AssetRegisterRow {
    FixedAsset asset;
    Money cost;    // accounting value at the end of the month
    Money taxCost; // tax value at the end of the month
    Money monthly; // the month's accounting depreciation as the register shows it
    Money accumulated;
    Money taxAccumulated;
};

// An account on which the register and the ledger disagree at a month's end:
// the cost of the assets in use against the balance of their 20x account, or
// their accumulated depreciation against the credit balance of 241.
struct AssetLedgerGap {
    QString account;
    bool depreciation = false;
    Money registered;
    Money ledger;
    // The assets on a cost account whose cost no posted entry on it shows,
    // by inventory number: "ДМА-2".
    QStringList unbooked;
    Money difference() const { return registered - ledger; }
};

// The depreciation of one asset in one year, on the accounting and on the
// tax plan.
struct DepreciationPlanRow {
    FixedAsset asset;
    Money annual;
    Money taxAnnual;
    // The tax depreciation of twelve months in a row out of use that ended
    // in the year, taken back from the tax value (ЗКПО, чл. 59).
    Money taxTakenBack;
};

// One asset's depreciation of a month as the month's run books it.
struct MonthDue {
    qint64 assetId = 0;
    QString expenseAccount;
    QString depreciationAccount;
    Money amount; // accounting
    Money tax;
};

// What the depreciation of an asset depends on besides its own record: the
// value events of live documents, the suspensions, the output of the units
// method and the booked months. Read in bulk for whole-register work.
struct AssetFacts {
    struct ValueEvent {
        QString date; // ISO
        bool taxToo = false; // an improvement raises the tax base as well
        Money amount;
    };
    struct Suspension {
        QString from; // ISO
        QString until; // ISO, empty while open
        bool taxToo = false;
        // Whether the accounting depreciation stops too: under IFRS it runs
        // on while the asset is idle.
        bool stopsAccounting = true;
    };
    struct Booked {
        int monthIndex = 0; // year × 12 + month − 1
        Money amount;
        Money tax;
        // The tax depreciation of twelve months in a row out of use, taken
        // back in the last of them (a negative tax amount; ЗКПО, чл. 59).
        bool takenBack = false;
    };
    QList<ValueEvent> events;
    QList<Suspension> suspensions;
    QHash<int, qint64> unitsByMonth; // micros of output by month index
    QList<Booked> booked;            // live posted rows and recorded tax-only months
    // The month index of a disposal whose document stands; INT_MAX while
    // the asset is held.
    int disposedMonth = std::numeric_limits<int>::max();
};

// The register of fixed assets and the rules of their depreciation. Built on
// the stack for one call.
class AssetService {
public:
    AssetService(const Database &db, QString user);

    // amount × annual rate ÷ 12, rounded half away from zero.
    static Money monthlyOf(Money amount, Decimal rate);

    // Every asset, by inventory number.
    QList<FixedAsset> assets() const;
    std::optional<FixedAsset> asset(qint64 id) const;
    IdResult save(const FixedAsset &asset) const;

    Money accumulatedBefore(const FixedAsset &asset, int year, int month, bool tax) const;
    Money costAt(const FixedAsset &asset, int year, int month, bool tax) const;
    bool suspended(const FixedAsset &asset, int year, int month, bool tax) const;
    Money dueWith(const FixedAsset &asset, int year, int month, bool tax, Money accumulated,
                  Money accumulatedAtYearStart) const;
    // The depreciation of the month from what was accumulated before it: a
    // booked month answers what it booked.
    Money dueFor(const FixedAsset &asset, int year, int month, bool tax) const;

    // The register at the end of that month, by inventory number.
    QList<AssetRegisterRow> register_(int year, int month) const;
    // The accounts on which the register of the assets in use at the end of
    // the month differs from the ledger, by account; empty when they agree.
    QList<AssetLedgerGap> ledgerGaps(int year, int month) const;
    // One sentence of the gaps, as the checklist and the register say them.
    static QString gapsText(const QList<AssetLedgerGap> &gaps);
    // The inventory numbers of the assets with depreciation due in the
    // month whose cost the ledger does not hold.
    QStringList unbookedDue(int year, int month, const QList<MonthDue> &due) const;
    // The year's depreciation projected month by month from what was booked
    // before the year.
    QList<DepreciationPlanRow> plan(int year) const;
    // The year's depreciation as booked: live posted rows and recorded
    // tax-only months. What the corporate tax deducts.
    QList<DepreciationPlanRow> booked(int year) const;

    // The live document that holds the month's depreciation, a posted one
    // before a draft; 0 when none.
    qint64 documentFor(int year, int month) const;
    // The posted documents that stand for the month's depreciation, in order.
    QList<qint64> bookedDocuments(int year, int month) const;
    // What the month's run would book now, by inventory number: every asset
    // with depreciation due that no posted document of the month holds, so
    // in a booked month the assets entered after it was booked.
    QList<MonthDue> dueIn(int year, int month) const;
    // Books the month's depreciation in one memorial order (a draft unless
    // `post`); in a booked month, that of the assets its orders do not hold,
    // in an order of its own. Months with tax depreciation alone are
    // recorded without a document and answer id 0.
    IdResult accrue(int year, int month, bool post) const;

    // ---- the rules on facts read beforehand (AssetDepreciation.cpp) ----
    // The facts of one asset, or of every asset for -1.
    static QHash<qint64, AssetFacts> readFacts(const Database &db, qint64 assetId = -1);
    static Money bookedBefore(const FixedAsset &asset, const AssetFacts &facts, int monthIndex, bool tax);
    static Money bookedInAll(const FixedAsset &asset, const AssetFacts &facts, bool tax);
    static Money costAtWith(const FixedAsset &asset, const AssetFacts &facts, int monthIndex, bool tax);
    static bool suspendedWith(const AssetFacts &facts, int year, int month, bool tax);
    // The months out of use for the tax too, as runs of month indexes (the
    // last INT_MAX while the asset is out of use until further notice).
    static QList<std::pair<int, int>> taxIdleRuns(const AssetFacts &facts);
    // Months in a row out of use that the tax depreciation still runs
    // through (ЗКПО, чл. 59).
    static constexpr int idleMonthsTaxed = 12;
    // Twelve months in a row out of use (ЗКПО, чл. 59), as month indexes:
    // the first and the twelfth, whose tax depreciation is taken back in the
    // twelfth, and the last month out of use (INT_MAX until further notice),
    // through which none is charged after the twelfth. The one rule the
    // plan, the register and the tax computation read.
    struct TaxIdleStop {
        int first = 0;
        int twelfth = 0;
        int lastIdle = 0;
    };
    static QList<TaxIdleStop> taxIdleStops(const AssetFacts &facts);
    // The accounting depreciation of a month of the straight-line or the
    // units method before it is capped by what is left: the depreciable
    // amount over the useful life, and after a change of value what is left
    // of it over what is left of the life.
    static Money spreadMonthly(const FixedAsset &asset, const AssetFacts &facts, int monthIndex);
    static Money dueOn(const FixedAsset &asset, const AssetFacts &facts, int year, int month, bool tax,
                       Money accumulated, Money accumulatedAtYearStart);
    // What the month's document books: capped by every booked month of the
    // asset, earlier or later, so no order of booking and reversing can take
    // more than the depreciable amount.
    static Money dueNow(const FixedAsset &asset, const AssetFacts &facts, int year, int month, bool tax);
    // The month's depreciation from what was accumulated before it.
    static Money dueInMonth(const FixedAsset &asset, const AssetFacts &facts, int year, int month, bool tax);
    // The depreciation of an asset booked from a month on: the months and
    // the posted documents that stand for them ("МО 16"), each in order.
    struct BookedSince {
        QList<int> months;
        QStringList documents;
    };
    static BookedSince bookedFrom(const Database &db, qint64 assetId, int monthIndex);
    // The months, from `monthIndex` on, whose tax depreciation of the asset
    // was recorded without a document, in order.
    static QList<int> taxOnlyMonthsFrom(const Database &db, qint64 assetId, int monthIndex);
    // "07.2026, 08.2026 и 09.2026".
    static QString monthsText(const QList<int> &monthIndexes);
    // "МО 16, МО 18 и МО 20".
    static QString listText(QStringList texts);

private:
    const Database &db;
    QString user;

    QString refusalOfSave(FixedAsset &asset) const;
};

} // namespace tolmo
