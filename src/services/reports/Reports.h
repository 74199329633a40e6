#pragma once

#include "data/Money.h"
#include "services/reports/ReportRange.h"

#include <QHash>
#include <QString>

namespace tolmo {
class Database;

// The figures of one key over a range; the closing balance is
// opening + debit - credit (debit positive).
struct Amounts {
    Money opening; // the year's opening balance plus the posted movement from 1 January to the day before `from`
    Money debit;   // posted amounts in the range where the account is debited
    Money credit;  // posted amounts in the range where the account is credited
};

// The turnover reader of the reports: every account's (or account and
// partner's) figures over a range in one pass over the year's ledger. Only
// posted documents count. A key is present when the account has an opening
// balance row of the year or a posted entry from 1 January to the range's
// end, even when its figures add up to 0. Reads only; a failed statement
// throws DbError.
class Reports {
public:
    // `secondBook` selects the second book; the account map and the ledger
    // reports of the main book pass false.
    Reports(const Database &database, bool secondBook);

    // Keyed by account code.
    QHash<QString, Amounts> accountAmounts(const ReportRange &range) const;
    // Keyed by "<account code>|<partner id>"; the partner of an entry is its
    // own, else its document's, else -1, and an opening balance without a
    // partner is -1.
    QHash<QString, Amounts> partnerAmounts(const ReportRange &range) const;

private:
    const Database &db;
    bool secondBook = false;
};

} // namespace tolmo
