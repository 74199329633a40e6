#pragma once

// The engine the statements share: forms as loaded, the account map matched
// by the longest prefix, measures, depreciation shares, roll-up and formulas.
// Private to the statements' own sources.

#include "data/Money.h"
#include "services/reports/ReportRange.h"
#include "services/reports/Reports.h"
#include "services/statements/StatementForms.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace tolmo {
class Database;
}

namespace tolmo::statements {

struct Def {
    QList<FormLine> lines;
    QHash<QString, int> index;
    QHash<QString, QString> formulas;
};

struct MapRow {
    QString prefix;
    QString measure;
    QString lineCode;
};

struct LineValues {
    QHash<QString, Money> values;
    QHash<QString, QStringList> accounts;
    QStringList unmapped;
    QStringList notes;
};

using MapFilter = std::function<bool(const MapRow &)>;

// One line of a correction of an error of an earlier period, booked after
// that period ended.
struct CorrectionLine {
    QString debit;
    QString credit;
    qint64 partnerId = -1; // -1: none
    Money amount;
    QString period;        // the corrected month, "yyyy-MM"
    // The account of income or expense the error belongs to, named for a
    // correction through the equity; empty when none was named.
    QString resultAccount;

    // Booked through the financial result (correctsThroughEquity).
    bool throughEquity() const;
    // The line as it would have been booked in its year: the equity side
    // replaced by the account of income or expense, where one was named.
    CorrectionLine inItsYear() const;
};

// The lines of the corrections posted after `day`, up to `until`, whose
// corrected month is not after the month of `day`: the figures of a year
// ending on `day`, restated with them, are what the comparatives show
// (МСС 8, т. 42), those of the year's own months in its result, those of
// earlier years in the balance it started from.
QList<CorrectionLine> laterCorrections(const Database &db, const QDate &day, const QDate &until);

// The ledger amounts and asset register one statement call reads, each range
// and book read once however many statements of the call need it.
class LedgerMemo {
public:
    const QHash<QString, Amounts> &accountAmounts(const Database &db, const ReportRange &range, bool secondBook);
    const QHash<QString, Amounts> &partnerAmounts(const Database &db, const ReportRange &range, bool secondBook);
    // The main book's amounts of the range for the accounts whose codes
    // start with one of `prefixes` (others may be there too): the whole
    // ledger's when the call has read them, else only those accounts' parts
    // of each side's index. An empty prefix takes every account.
    const QHash<QString, Amounts> &accountAmountsOf(const Database &db, const ReportRange &range,
                                                    const QStringList &prefixes);
    // What stands on the first day of the range, from the amounts of any
    // range read that starts on it: the opening of a day is the same however
    // far a range runs from it, so a balance sheet's opening column costs no
    // second pass over the ledger.
    const QHash<QString, Amounts> &accountOpenings(const Database &db, const ReportRange &range, bool secondBook);
    const QHash<QString, Amounts> &partnerOpenings(const Database &db, const ReportRange &range, bool secondBook);
    const QStringList &partnerAccounts(const Database &db, bool secondBook);
    // Accumulated depreciation by depreciation account, then asset account.
    const QHash<QString, QHash<QString, Money>> &depreciation(const Database &db, const QDate &date);
    // A copy whose amounts of the range hold the lines as if booked in it.
    LedgerMemo restated(const Database &db, const ReportRange &range, bool secondBook,
                        const QList<CorrectionLine> &lines);

private:
    QHash<QString, QHash<QString, Amounts>> accounts;
    QHash<QString, QHash<QString, Amounts>> someAccounts;
    QHash<QString, QHash<QString, Amounts>> partners;
    QHash<bool, QStringList> partnerCodes;
    QHash<int, QHash<QString, QHash<QString, Money>>> registers;
};

Def loadDef(const Database &db, const QString &form, bool ifrs);
QList<MapRow> loadMap(const Database &db, const QString &form);
QSet<QString> excludedAccounts(const Database &db);
QList<MapRow> matchRows(const QList<MapRow> &rows, const QString &account, const MapFilter &filter = {});
Money measureValue(const QString &measure, Money balance, Money debit, Money credit);
// The result account's measure: what the closing of the range's years put
// on it is the result of the year; the rest (a result carried from earlier
// years, less what was distributed or covered of it) is an earlier result.
inline const QString yearResultMeasure = QStringLiteral("year_result");
// The lines and equity columns of an earlier result: a profit not
// distributed, a loss not covered.
inline const QString earlierProfitLine = QStringLiteral("05510");
inline const QString earlierLossLine = QStringLiteral("05520");
// "Текуща печалба (загуба)" of the balance sheet.
inline const QString currentResultLine = QStringLiteral("05600");
// The balance sheet's sections of accruals: prepaid expenses on the assets'
// side, deferred income on the liabilities'.
inline const QString prepaidExpensesLine = QStringLiteral("04000");
inline const QString deferredIncomeLine = QStringLiteral("08002");
// "Нетни приходи от продажби" of the income statement.
inline const QString netSalesLine = QStringLiteral("15100");
// "III. Разходи за данъци от печалбата" of the income statement.
inline const QString profitTaxLine = QStringLiteral("14200");
// The balance sheet's lines of work in progress and of products. The stock
// accounts the map puts on them are those production makes: an order's
// account of work in progress gets its row when the order starts, and the
// income statement takes the change of the same accounts as the change of
// products and work in progress.
inline const QString workInProgressLine = QStringLiteral("03120");
inline const QString productsLine = QStringLiteral("03131");
struct ProductionStock {
    QList<MapRow> rows;     // the balance sheet's rows of balances
    QStringList prefixes;   // the shortest prefixes of those on the two lines
    bool holds(const QString &account) const;
};
ProductionStock productionStock(const Database &db);
// The program's own postings whose kind the income statement's map puts
// on a line of its own, whatever account they were booked to: measures of
// map rows whose prefix names the accounts the row applies to. The
// impairments of the register's assets; the write-downs of stock and of
// receivables and their reversals; the carrying amount of an asset sold
// and the invoice that sold it; the provision for unused leave; the profit
// tax's own orders. The materials production consumed, and the change of
// the stock of products and work in progress it made, up or down.
inline const QString assetImpairmentMeasure = QStringLiteral("asset_impairment");
inline const QString currentImpairmentMeasure = QStringLiteral("current_impairment");
inline const QString assetSoldCarryingMeasure = QStringLiteral("asset_sold_carrying");
inline const QString assetSoldIncomeMeasure = QStringLiteral("asset_sold_income");
inline const QString leaveProvisionMeasure = QStringLiteral("leave_provision");
inline const QString profitTaxMeasure = QStringLiteral("profit_tax");
inline const QString productionMaterialsMeasure = QStringLiteral("production_materials");
inline const QString productionIncreaseMeasure = QStringLiteral("production_increase");
inline const QString productionDecreaseMeasure = QStringLiteral("production_decrease");
// The tax on expenses' own orders booked to an account the map puts on the
// profit tax's line: the line they take instead.
inline const QString expenseTaxMeasure = QStringLiteral("expense_tax");
bool isPostingMeasure(const QString &measure);
// The map's rows of the program's own postings; loadMap leaves them out.
// `shipped`: the rows the program ships, whatever the accountant changed.
QList<MapRow> loadPostingRows(const Database &db, const QString &form, bool shipped = false);
// The line the rows give a posting of that kind on the account; empty
// when none does.
QString postingLine(const QList<MapRow> &rows, const QString &measure, const QString &account);
// What the closing documents of the range booked, summed by pair of
// accounts.
struct AccountPair {
    QString debit;
    QString credit;
    Money amount;
};
QList<AccountPair> closingPairs(const Database &db, const ReportRange &range);
// What the closing documents of the range put on each account, credit
// less debit; for the second book, with the rows of its own closing.
QHash<QString, Money> closedIntoAccounts(const Database &db, const ReportRange &range, bool secondBook = false);

// The books hold the year: its opening balances or a posted line dated in
// it. A year they do not hold was kept elsewhere, and all it shows here is
// the balances the next one opened with.
bool booksHoldYear(const Database &db, int year);
void addValue(LineValues &values, const QString &lineCode, Money amount, const QString &account);
LineValues balanceValues(const Database &db, const QList<MapRow> &rows, const ReportRange &range, bool openingOnly,
                         bool secondBook, LedgerMemo &memo);
QHash<QString, Money> depreciationByAsset(const Database &db, const QString &account, const QDate &date,
                                          LedgerMemo &memo);
// Shares `total` over the asset rows in proportion to the assets'
// accumulated depreciation. Where the weights cannot carry a proportion
// (they add up to 0 or less, or one is negative) the total is shared evenly
// over their rows, and `note` says so.
QHash<QString, Money> spread(Money total, const QHash<QString, Money> &byAsset, const QList<MapRow> &rows,
                             const QString &fallbackLine, const QString &account, QString *note);
QHash<QString, Money> finish(const Def &def, QHash<QString, Money> values);
// The turnovers of a range as the income statement takes them.
LineValues incomeValues(const Database &db, const QList<MapRow> &rows, const ReportRange &range, bool secondBook,
                        LedgerMemo &memo);
// The lines of a statement from its definition and its two completed columns.
void fillLines(FormStatement &statement, const Def &def, const QHash<QString, Money> &current,
               const QHash<QString, Money> &previous, const LineValues &currentValues);

} // namespace tolmo::statements

