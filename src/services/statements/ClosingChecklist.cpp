// The checklist before a month is locked. Each row is one grouped query or
// one call of a service that reads the month in one pass: a busy year must
// not cost a query per document on the window's thread.
#include "services/statements/ClosingService.h"

#include "data/Database.h"
#include "services/assets/AssetService.h"
#include "services/bank/BankService.h"
#include "services/bank/CashAccountService.h"
#include "services/company/CompanyAdmin.h"
#include "services/deferrals/DeferralService.h"
#include "services/deferrals/LoanService.h"
#include "services/currency/CurrencyService.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/PeriodService.h"
#include "services/payroll/DeclarationService.h"
#include "services/payroll/PayrollService.h"
#include "services/reports/Reports.h"
#include "services/sales/ReceivablesService.h"
#include "services/stock/StockService.h"
#include "services/taxes/ProfitTaxService.h"
#include "services/vat/CashVatService.h"
#include "services/vat/DeregistrationService.h"
#include "services/vat/OssService.h"
#include "services/vat/VatRegistration.h"
#include "services/vat/VatService.h"
#include "services/common/CountText.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo {

namespace {

const QString checkDone = QStringLiteral("Изпълнено ✓");

ChecklistItem checkRow(const QString &title, int state, const QString &detail, const QString &button = {},
                       const QString &action = {})
{
    return ChecklistItem{title, state, detail, button, action};
}

ChecklistItem monthly(ChecklistItem item)
{
    item.ofMonth = true;
    return item;
}

// The first posted and the first unposted document of the month that
// matches `condition`, neither reversed nor a reversal.
std::pair<qint64, qint64> monthDocumentOf(const Database &db, const QString &condition, const QDate &first,
                                          const QDate &last)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT d.id, d.status FROM documents d WHERE d.doc_date BETWEEN ? AND ? AND (%1) "
                                         "AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents s "
                                         "WHERE s.storno_of = d.id) ORDER BY d.id")
                              .arg(condition),
                          {isoDate(first), isoDate(last)});
    qint64 posted = 0;
    qint64 draft = 0;
    while (q.next() && (posted == 0 || draft == 0)) {
        const bool isPosted = q.value(1).toString() == QLatin1String("posted");
        qint64 &slot = isPosted ? posted : draft;
        if (slot == 0)
            slot = q.value(0).toLongLong();
    }
    return {posted, draft};
}

bool atypicalBalance(const QString &kind, Money closing)
{
    return (kind == QLatin1String("active") && closing < Money{0})
        || (kind == QLatin1String("passive") && closing > Money{0});
}

// Each partner's balance on the accounts kept by partner, from 1 January to
// `last`: only the lines of those accounts are read, through the indexes by
// account code, and grouped once. The partner of a line is its own, else its
// document's; lines and openings without one are left out.
const QString &reversedPartnerBalancesSql()
{
    static const QString sql = QStringLiteral(
        "SELECT account, SUM(amount) FROM ("
        " SELECT account_code AS account, partner_id AS partner, amount_cents AS amount FROM opening_balances"
        "  WHERE fiscal_year = ? AND account_code IN (SELECT account_code FROM account_features WHERE feature = 'partner')"
        " UNION ALL"
        " SELECT e.debit_code, COALESCE(e.partner_id, d.partner_id), e.amount_cents"
        "  FROM entries e JOIN documents d ON d.id = e.document_id"
        "  WHERE e.debit_code IN (SELECT account_code FROM account_features WHERE feature = 'partner')"
        "  AND d.status = 'posted' AND d.doc_date BETWEEN ? AND ?"
        " UNION ALL"
        " SELECT e.credit_code, COALESCE(e.partner_id, d.partner_id), -e.amount_cents"
        "  FROM entries e JOIN documents d ON d.id = e.document_id"
        "  WHERE e.credit_code IN (SELECT account_code FROM account_features WHERE feature = 'partner')"
        "  AND d.status = 'posted' AND d.doc_date BETWEEN ? AND ?"
        ") WHERE partner >= 1 GROUP BY account, partner");
    return sql;
}

QVariantList reversedPartnerBalancesValues(int year, const QDate &last)
{
    const QString january = isoDate(QDate(year, 1, 1));
    const QString to = isoDate(last);
    return {year, january, to, january, to};
}

QString monthLabelOf(int year, int month)
{
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

// The posted documents that move `account` after `from` up to `to`, by date:
// "БИ 88" and the like. No statement of the bank vouches for them yet.
QStringList movementsAfter(const Database &db, const QString &account, const QDate &from, const QDate &to)
{
    QStringList documents;
    if (from >= to)
        return documents;
    // The days after the statement are few: read from them, not from every
    // line the account ever had.
    QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT d.doc_date, d.id, d.type_code || ' ' || COALESCE(d.number, '') "
                                         "FROM documents d CROSS JOIN entries e ON e.document_id = d.id WHERE d.doc_date > ? "
                                         "AND d.doc_date <= ? AND d.status = 'posted' AND (e.debit_code = ? OR "
                                         "e.credit_code = ?) ORDER BY d.doc_date, d.id"),
                          {isoDate(from), isoDate(to), account, account});
    while (q.next())
        documents << q.value(2).toString();
    return documents;
}

} // namespace

ClosingChecklist ClosingService::checklist(int year, int month) const
{
    return checklist(year, month, false);
}

ClosingChecklist ClosingService::checklist(int year, int month, bool ownWorkOnly) const
{
    ClosingChecklist list;
    list.year = year;
    list.month = month;
    const QDate first(year, month, 1);
    const QDate last = first.addMonths(1).addDays(-1);
    const QDate yearStart(year, 1, 1);
    list.closed = PeriodService(db, user).isClosed(first);
    const auto add = [&list](ChecklistItem item) {
        if (list.closed && item.action.startsWith(QLatin1String("post:"))) {
            item.button.clear();
            item.action.clear();
        }
        list.items << item;
    };
    const auto exists = [this](const QString &sql) { return db.scalar(sql).toBool(); };

    // 1. Drafts.
    const qint64 drafts =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft' AND doc_date BETWEEN ? AND ?"),
                  {isoDate(first), isoDate(last)})
            .toLongLong();
    if (drafts == 0)
        add(monthly(checkRow(QStringLiteral("Няма чернови документи"), 0, checkDone)));
    else
        add(monthly(checkRow(QStringLiteral("Няма чернови документи"), 1,
                             QStringLiteral("%1 %2 за осчетоводяване")
                                 .arg(drafts)
                                 .arg(forCount(drafts, QStringLiteral("чернова"), QStringLiteral("чернови"))),
                             QStringLiteral("Към журнала"), QStringLiteral("go:ops.j"))));

    // 2. Payroll and 3. depreciation.
    {
        const auto [posted, draft] = monthDocumentOf(db, QStringLiteral("d.type_code = 'ВЗ'"), first, last);
        const QString title = QStringLiteral("Заплатите за месеца са осчетоводени");
        if (posted > 0)
            add(monthly(checkRow(title, 0, checkDone)));
        else if (draft > 0)
            add(monthly(checkRow(title, 1, QStringLiteral("Ведомостта е чернова"), QStringLiteral("Осчетоводи"),
                                 QStringLiteral("post:%1").arg(draft))));
        else if (!PayrollService(db, user).anyoneOnRoll(year, month))
            // No one on the roll is no payroll to make.
            add(monthly(checkRow(title, 2, QStringLiteral("Няма служители на работа през месеца"))));
        else
            add(monthly(checkRow(title, 1, QStringLiteral("Няма ведомост за месеца"))));
    }
    // A year settled before its payrolls or pay days changed keeps figures
    // the year no longer has (ЗДДФЛ, чл. 49), also in a file settled by an
    // earlier version: it stays here until the year is settled again.
    if (!ownWorkOnly && exists(QStringLiteral("SELECT EXISTS (SELECT 1 FROM annual_tax)"))) {
        const QStringList drifts = DeclarationService(db, user).settlementDrifts(last);
        const QString title = QStringLiteral("Годишното изравняване на данъка съответства на ведомостите");
        if (drifts.isEmpty())
            add(checkRow(title, 0, checkDone));
        else
            add(checkRow(title, 1, drifts.join(QLatin1Char(' ')), QStringLiteral("Изравняване"), QStringLiteral("go:hr.at")));
    }
    {
        // The orders are found from the few lines of 603 in its part of the
        // debit index, not by looking into every document of the month.
        const auto [posted, draft] = monthDocumentOf(
            db, QStringLiteral("d.id IN (SELECT e.document_id FROM entries e WHERE e.debit_code >= '603' AND "
                               "e.debit_code < '604')"),
            first, last);
        const QString title = QStringLiteral("Амортизациите за месеца са начислени");
        // A month already booked still waits for the assets entered after
        // its order, which the next run books in an order of its own.
        const qsizetype waiting = posted > 0 ? AssetService(db, user).dueIn(year, month).size() : 0;
        if (waiting > 0)
            add(monthly(checkRow(title, 1,
                                 QStringLiteral("Не са начислени за %1")
                                     .arg(countText(waiting, QStringLiteral("актив"), QStringLiteral("актива"))),
                                 QStringLiteral("Регистър"), QStringLiteral("go:fa.r"))));
        else if (posted > 0)
            add(monthly(checkRow(title, 0, checkDone)));
        else if (draft > 0)
            add(monthly(checkRow(title, 1, QStringLiteral("Мемориалният ордер е чернова"), QStringLiteral("Начисли"),
                                 QStringLiteral("post:%1").arg(draft))));
        else if (!exists(QStringLiteral("SELECT EXISTS (SELECT 1 FROM fixed_assets)"))
                 || AssetService(db, user).dueIn(year, month).isEmpty())
            // Nothing to depreciate is nothing left to do.
            add(monthly(checkRow(title, 2, QStringLiteral("Няма активи за амортизиране през месеца"))));
        else
            add(monthly(checkRow(title, 1, QStringLiteral("Няма начислени амортизации"))));
    }

    // The register of the assets against their accounts: it is their
    // analytical record, so each account's balance is its assets' sum.
    if (!ownWorkOnly && exists(QStringLiteral("SELECT EXISTS (SELECT 1 FROM fixed_assets)"))) {
        const QList<AssetLedgerGap> gaps = AssetService(db, user).ledgerGaps(year, month);
        const QString title = QStringLiteral("Регистърът на дълготрайните активи съответства на сметките им");
        if (gaps.isEmpty())
            add(checkRow(title, 0, checkDone));
        else
            add(checkRow(title, 1, AssetService::gapsText(gaps), QStringLiteral("Регистър"), QStringLiteral("go:fa.r")));
    }

    // 4. Deferrals recognised up to the month, 5. loan instalments due by its
    // end with a document.
    if (const DeferralService deferrals(db, user); !ownWorkOnly && !deferrals.list(true).isEmpty()) {
        const int waiting = deferrals.pending(year, month);
        const QString title = QStringLiteral("Разсрочените разходи и приходи са признати");
        if (waiting == 0)
            add(checkRow(title, 0, checkDone));
        else
            add(checkRow(title, 1,
                         QStringLiteral("%1 %2 до края на месеца")
                             .arg(waiting)
                             .arg(forCount(waiting, QStringLiteral("част чака"), QStringLiteral("части чакат"))),
                         QStringLiteral("Разсрочвания"), QStringLiteral("go:fs.df")));
    }
    if (const LoanService loans(db, user); !loans.list(true).isEmpty()) {
        const qsizetype due = loans.dueBy(last).size();
        const QString title = QStringLiteral("Вноските по кредити, лизинги и депозити имат документ");
        // Interest that arose in the month and no instalment of the month
        // carries is its expense or income as well: the month-end order
        // books it, and until then the month is short of it.
        QList<QPair<QString, Money>> unbooked;
        for (const LoanInterestPart &part : loans.interestDue(year, month)) {
            auto it = std::find_if(unbooked.begin(), unbooked.end(),
                                   [&](const QPair<QString, Money> &loan) { return loan.first == part.loanName; });
            if (it == unbooked.end())
                unbooked.append({part.loanName, part.amount});
            else
                it->second += part.amount;
        }
        QStringList details;
        if (due > 0)
            details << QStringLiteral("%1 %2 с настъпил падеж")
                           .arg(due)
                           .arg(forCount(due, QStringLiteral("вноска"), QStringLiteral("вноски")));
        // Principal paid beyond what had fallen due, by a document the plan
        // does not know, shortens the term or lowers the later instalments:
        // the bank's new plan tells which. Until it is entered, the balance
        // sheet takes the payment off the last instalments.
        QStringList early;
        for (const PlanStanding &plan : loans.planStanding(last)) {
            if (plan.early().cents > 0)
                early << QStringLiteral("„%1“ %2 EUR").arg(plan.loans.join(QStringLiteral("“, „")), plan.early().toString());
        }
        if (!early.isEmpty())
            details << QStringLiteral("Главница, платена преди падежа извън погасителния план: %1; въведете новия план на "
                                      "банката, дотогава плащането погасява последните вноски")
                           .arg(early.join(QStringLiteral(", ")));
        if (!unbooked.isEmpty()) {
            QStringList named;
            for (const auto &[name, amount] : std::as_const(unbooked))
                named << QStringLiteral("„%1“ %2 EUR").arg(name, amount.toString());
            details << QStringLiteral("Неначислена лихва за %1: %2").arg(periodLabel(year, month), named.join(QStringLiteral(", ")));
        }
        // The month's interest is the month's own: a later month's row
        // does not name it.
        const auto ofInterest = [&unbooked](ChecklistItem item) {
            return unbooked.isEmpty() ? item : monthly(item);
        };
        if (details.isEmpty())
            add(checkRow(title, 0, checkDone));
        else if (due > 0 || !early.isEmpty())
            add(ofInterest(checkRow(title, 1, details.join(QStringLiteral(" · ")), QStringLiteral("Погасителни планове"),
                                    QStringLiteral("go:bank.ln"))));
        else
            add(ofInterest(checkRow(title, 1, details.join(QStringLiteral(" · ")), QStringLiteral("Месечни процедури"),
                                    QStringLiteral("go:fs.me"))));
    }

    // 6. Payments of cash-accounting invoices.
    if (const int waiting = ownWorkOnly ? 0 : CashVatService(db, user).pending(year, month); waiting > 0)
        add(checkRow(QStringLiteral("Плащанията по фактури с касова отчетност имат протокол"), 1,
                     QStringLiteral("%1 %2 без протокол")
                         .arg(waiting)
                         .arg(forCount(waiting, QStringLiteral("плащане"), QStringLiteral("плащания"))),
                     QStringLiteral("Касова отчетност"), QStringLiteral("go:vat.ca")));

    // 7. Foreign-currency positions: revalued when each is on the books at
    // its month-end rate.
    if (const QList<FxPosition> positions = ownWorkOnly ? QList<FxPosition>() : CurrencyService(db, user).positions(last);
        !positions.isEmpty()) {
        const QString title = QStringLiteral("Валутните позиции са преоценени");
        const bool missingRate = std::any_of(positions.cbegin(), positions.cend(), [](const FxPosition &p) { return !p.rate; });
        Money open;
        for (const FxPosition &p : positions)
            open += p.value > p.book ? p.value - p.book : p.book - p.value;
        if (missingRate)
            add(checkRow(title, 1, QStringLiteral("Няма курс към края на месеца"), QStringLiteral("Валутни позиции"),
                         QStringLiteral("go:rep.fx")));
        else if (open.cents != 0)
            add(checkRow(title, 1, QStringLiteral("Разлики по курса: %1").arg(open.toString()), QStringLiteral("Валутни позиции"),
                         QStringLiteral("go:rep.fx")));
        else
            add(checkRow(title, 0, checkDone));
    }

    // 8. Stock against its accounts.
    const StockService stock(db, user);
    const bool hasStock = !ownWorkOnly && exists(QStringLiteral("SELECT EXISTS (SELECT 1 FROM stock_items)"));
    const Ledger ledger(db);
    if (hasStock) {
        const Money stockValue{stock.totalValue(last)};
        Money ledgerValue;
        QStringList stockAccounts;
        QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT account_code FROM stock_items"));
        while (q.next())
            stockAccounts << q.value(0).toString();
        if (!stockAccounts.isEmpty()) {
            const QHash<QString, Money> balances = ledger.balances(stockAccounts, last);
            for (const QString &account : std::as_const(stockAccounts))
                ledgerValue += balances.value(account);
        }
        const QString title = QStringLiteral("Складови наличности = салдо по сметка 304");
        if (stockValue == ledgerValue)
            add(checkRow(title, 0, QStringLiteral("Съответства ✓ · ") + stockValue.toString()));
        else
            add(checkRow(title, 1,
                         QStringLiteral("Склад %1, сметка %2: разлика %3")
                             .arg(stockValue.toString(), ledgerValue.toString(), (ledgerValue - stockValue).toString()),
                         QStringLiteral("Наличности"), QStringLiteral("go:inv.s")));
    }

    // 9. Accounts on the wrong side, 10. partners on the wrong side.
    const Reports reports(db, false);
    const ReportRange toDate{yearStart, last};
    QHash<QString, QString> kinds;
    if (!ownWorkOnly) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT code, kind FROM accounts WHERE kind IN ('active', 'passive')"));
        while (q.next())
            kinds.insert(q.value(0).toString(), q.value(1).toString());
    }
    if (!ownWorkOnly) {
        // The account sums come off the covering indexes of the entry lines;
        // folding the partner statement into accounts cost the whole year's
        // lines joined to their documents.
        const QHash<QString, Amounts> amounts = reports.accountAmounts(toDate);
        QStringList atypical;
        for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
            if (atypicalBalance(kinds.value(it.key()), it->opening + it->debit - it->credit))
                atypical << it.key();
        }
        std::sort(atypical.begin(), atypical.end());
        const QString title = QStringLiteral("Няма нетипични салда по сметките");
        if (atypical.isEmpty()) {
            add(checkRow(title, 0, checkDone));
        } else {
            QString detail = QStringLiteral("%1: %2").arg(atypical.size() == 1 ? QStringLiteral("Сметка")
                                                                                : QStringLiteral("Сметки"),
                                                          atypical.mid(0, 6).join(QStringLiteral(", ")));
            if (atypical.size() > 6)
                detail += QStringLiteral(" и още %1").arg(atypical.size() - 6);
            add(checkRow(title, 1, detail, QStringLiteral("Оборотна ведомост"), QStringLiteral("go:rep.tb")));
        }
    }
    if (!ownWorkOnly) {
        qint64 reversed = 0;
        QSqlQuery q = db.exec(reversedPartnerBalancesSql(), reversedPartnerBalancesValues(year, last));
        while (q.next()) {
            if (atypicalBalance(kinds.value(q.value(0).toString()), Money{q.value(1).toLongLong()}))
                ++reversed;
        }
        const QString title = QStringLiteral("Няма неприключени разчети с обратно салдо");
        if (reversed == 0)
            add(checkRow(title, 0, checkDone));
        else
            add(checkRow(title, 1,
                         QStringLiteral("%1 %2 с обратно салдо")
                             .arg(reversed)
                             .arg(forCount(reversed, QStringLiteral("контрагент"), QStringLiteral("контрагенти"))),
                         QStringLiteral("Картони"), QStringLiteral("go:rep.pc")));
    }

    // 11. Settlements overdue by more than 90 days.
    if (!ownWorkOnly) {
        const Money overdue = ReceivablesService(db, user).overdueOver90(last);
        if (overdue > Money{0})
            add(checkRow(QStringLiteral("Разчети, просрочени с над 90 дни"), 2, overdue.toString(),
                         QStringLiteral("Вземания"), QStringLiteral("go:sales.age")));
    }

    // An allowance whose receivable is paid holds nothing owed: left on its
    // account it takes the receivables of the balance sheet below what the
    // customers owe, and its release is income the tax takes back (ЗКПО,
    // чл. 34, ал. 2).
    if (!ownWorkOnly && exists(QStringLiteral("SELECT EXISTS (SELECT 1 FROM impairments)"))) {
        Money waiting;
        const QList<ReleasableImpairment> released = ReceivablesService(db, user).releasableImpairments();
        for (const ReleasableImpairment &r : released)
            waiting += r.allowance;
        const QString title = QStringLiteral("Обезценките на платените вземания са възстановени");
        if (released.isEmpty())
            add(checkRow(title, 0, checkDone));
        else
            add(checkRow(title, 1,
                         QStringLiteral("%1 с обезценка %2 EUR за възстановяване")
                             .arg(countText(released.size(), QStringLiteral("платено вземане"),
                                            QStringLiteral("платени вземания")),
                                  waiting.toString()),
                         QStringLiteral("Вземания"), QStringLiteral("go:sales.rec")));
    }

    // 12. Negative stock.
    if (hasStock) {
        QStringList names;
        for (const StockBalance &balance : stock.balances(last)) {
            if (balance.qty < 0)
                names << balance.item.name;
        }
        const QString title = QStringLiteral("Няма отрицателни складови наличности");
        if (names.isEmpty()) {
            add(checkRow(title, 0, checkDone));
        } else {
            QString detail = names.mid(0, 3).join(QStringLiteral(", "));
            if (names.size() > 3)
                detail += QStringLiteral(" и още %1").arg(names.size() - 3);
            add(checkRow(title, 1, detail, QStringLiteral("Наличности"), QStringLiteral("go:inv.s")));
        }
    }

    // 13. Cash desks never below zero: one grouped query per desk, over the
    // month's lines from the covering indexes rather than every line the
    // desk ever had.
    for (const CashAccount &desk : CashAccountService(db, user).accounts(QStringLiteral("cash"), true)) {
        const QString code = desk.accountCode;
        QSqlQuery q = db.exec(QStringLiteral("SELECT d.doc_date, SUM(CASE WHEN e.debit_code = ? THEN e.amount_cents "
                                             "ELSE -e.amount_cents END) FROM documents d INDEXED BY documents_cover "
                                             "CROSS JOIN entries e INDEXED BY entries_cover ON e.document_id = d.id "
                                             "WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ? AND "
                                             "(e.debit_code = ? OR e.credit_code = ?) GROUP BY d.doc_date ORDER BY d.doc_date"),
                              {code, isoDate(first), isoDate(last), code, code});
        QList<std::pair<QDate, Money>> days;
        Money movement;
        while (q.next()) {
            const Money day{q.value(1).toLongLong()};
            days.append({fromIsoDate(q.value(0).toString()), day});
            movement += day;
        }
        Money running = ledger.balance(code, last) - movement;
        Money lowest;
        QDate lowestDay;
        for (const auto &[date, day] : std::as_const(days)) {
            running += day;
            if (running < Money{0} && running < lowest) {
                lowest = running;
                lowestDay = date;
            }
        }
        const QString title = QStringLiteral("Касовата наличност не е отрицателна · %1").arg(desk.name);
        if (!lowestDay.isValid())
            add(monthly(checkRow(title, 0, checkDone)));
        else
            add(monthly(checkRow(title, 1,
                                 QStringLiteral("%1 на %2").arg(lowest.toString(), lowestDay.toString(QStringLiteral("dd.MM.yyyy"))),
                                 QStringLiteral("Касова книга"), QStringLiteral("go:bank.c"))));
    }

    // 14. Provisional openings, 15. balanced openings.
    if (!ownWorkOnly && provisionalYear() == year)
        add(checkRow(QStringLiteral("Началните салда за %1 г. са окончателни").arg(year), 1,
                     QStringLiteral("Предварителни: %1 г. не е приключена").arg(year - 1)));
    // The year before was corrected after its balances were carried here.
    if (const QList<StaleOpening> stale = ownWorkOnly ? QList<StaleOpening>() : staleOpenings(year); !stale.isEmpty()) {
        const auto sided = [](Money balance) {
            if (balance.cents == 0)
                return Money{}.toString();
            return balance.cents > 0 ? balance.toString() + QStringLiteral(" Дт")
                                     : (-balance).toString() + QStringLiteral(" Кт");
        };
        QStringList named;
        for (qsizetype i = 0; i < std::min<qsizetype>(stale.size(), 3); ++i)
            named << QStringLiteral("%1: %2 към 31.12.%3, в началните салда %4")
                         .arg(stale.at(i).account, sided(stale.at(i).closing), QString::number(year - 1),
                              sided(stale.at(i).opening));
        QString detail = QStringLiteral("%1 %2").arg(stale.size() == 1 ? QStringLiteral("Сметка") : QStringLiteral("Сметки"),
                                                     named.join(QStringLiteral("; ")));
        if (stale.size() > 3)
            detail += QStringLiteral(" и още %1").arg(stale.size() - 3);
        // Income or expenses posted after the closing are closed first:
        // until then the carry-forward refuses.
        // Provisional openings only wait for the carry to be run again.
        bool left = false;
        const QHash<QString, Amounts> yearBefore = provisionalYear() == year ? QHash<QString, Amounts>() :
            Reports(db, false).accountAmounts(ReportRange{QDate(year - 1, 1, 1), QDate(year - 1, 12, 31)});
        for (auto it = yearBefore.cbegin(); it != yearBefore.cend() && !left; ++it)
            left = (it.key().startsWith(QLatin1Char('6')) || it.key().startsWith(QLatin1Char('7')))
                && it.value().opening + it.value().debit - it.value().credit != Money{0};
        const QString before = QString::number(year - 1);
        if (left)
            add(checkRow(QStringLiteral("Началните салда за %1 г. следват салдата към 31.12.%2").arg(year).arg(before), 1,
                         detail + QStringLiteral(". След приключването на %1 г. има приходи и разходи: приключете "
                                                 "остатъка и прехвърлете салдата отново.")
                                      .arg(before),
                         QStringLiteral("Приключи %1 г.").arg(before), QStringLiteral("year:close:%1").arg(before)));
        else
            add(checkRow(QStringLiteral("Началните салда за %1 г. следват салдата към 31.12.%2").arg(year).arg(before), 1,
                         detail + QStringLiteral(". Прехвърлете салдата на %1 г. отново.").arg(before),
                         QStringLiteral("Прехвърли салдата"), QStringLiteral("year:carry:%1").arg(before)));
    }
    if (!ownWorkOnly) {
        const Money difference = ledger.openingDifference(year);
        if (difference == Money{0})
            add(checkRow(QStringLiteral("Двустранно записване: дебит = кредит"), 0, QStringLiteral("Разлика 0,00 ✓")));
        else
            add(checkRow(QStringLiteral("Двустранно записване: дебит = кредит"), 1,
                         QStringLiteral("Началните салда се различават с %1").arg(difference.toString())));
    }

    // 16. VAT ledgers against 4531 and 4532, 17. the VAT of the period.
    const VatService vat(db, user);
    // One reading of the month gives both the check and the return.
    const VatService::Month vatMonth = vat.month(year, month);
    {
        const VatCheck check = vat.check(year, month, vatMonth);
        const QString title = QStringLiteral("Дневниците по ДДС съответстват на сметки 4531 и 4532");
        if (check.salesVat == check.account4532 && check.purchaseCredit == check.account4531)
            add(monthly(checkRow(title, 0, QStringLiteral("Съответстват ✓"))));
        else
            add(monthly(checkRow(title, 1, check.message(), QStringLiteral("Дневници"), QStringLiteral("go:vat.p"))));
    }
    // The return is the month's own work: the year's question names each
    // month whose return waits.
    if (VatRegistration(db).coversMonth(year, month)) {
        const VatReturn &vatReturn = vatMonth.vatReturn;
        const Money refund = vatReturn.cells.value(QStringLiteral("60"));
        const QString figure = refund >= Money{1}
            ? QStringLiteral("за възстановяване ") + refund.toString()
            : QStringLiteral("за внасяне ") + vatReturn.cells.value(QStringLiteral("71")).toString();
        // A registered person files a return for every period, one with
        // nothing in it too (ЗДДС, чл. 125, ал. 1), by the 14th of the next
        // month (ал. 5): the month waits for it until it is marked filed.
        const QString title = QStringLiteral("ДДС за периода");
        if (vat.isFiled(year, month)) {
            add(monthly(checkRow(title, 0, QStringLiteral("Справка-декларацията е ") + vat.filedNote(year, month)
                                     + QStringLiteral(" ✓ · ") + figure, QStringLiteral("Декларация"),
                                 QStringLiteral("go:vat.d"))));
        } else {
            const QDate due = vat.returnDeadline(year, month);
            const QString when = !due.isValid() ? QString()
                : due < QDate::currentDate()
                ? QStringLiteral(": срокът изтече на %1").arg(due.toString(QStringLiteral("dd.MM.yyyy")))
                : QStringLiteral(", подаване до %1").arg(due.toString(QStringLiteral("dd.MM.yyyy")));
            add(monthly(checkRow(title, 1, QStringLiteral("Справка-декларацията не е подадена%1 · %2").arg(when, figure),
                                 QStringLiteral("Декларация"), QStringLiteral("go:vat.d"))));
        }
        // The last month of the registration owes the tax on what is held
        // (ЗДДС, чл. 111) until its protocol is issued.
        const QString deregistration = ownWorkOnly ? QString() : DeregistrationService(db, user).openWork(year, month);
        if (!deregistration.isEmpty())
            add(monthly(checkRow(QStringLiteral("Протокол по чл. 111 ЗДДС"), 1, deregistration, QStringLiteral("Протокол"),
                                 QStringLiteral("form:vatdereg:new"))));
        // A sale taxed here that a sale dated before it put past the
        // threshold of distance sales is supplied in the buyer's member state
        // (ЗДДС, чл. 20а и чл. 21, ал. 7): the month's return holds its tax
        // until a credit note corrects it and it is issued under OSS.
        QStringList displaced;
        if (!ownWorkOnly) {
            for (const OssService::DisplacedSale &sale : OssService(db, user).displacedSales(year)) {
                if (sale.date.month() == month)
                    displaced << QStringLiteral("%1 от %2 (%3)").arg(sale.reference,
                                                                     sale.date.toString(QStringLiteral("dd.MM.yyyy")),
                                                                     sale.country);
            }
        }
        if (!displaced.isEmpty())
            add(monthly(checkRow(QStringLiteral("Продажбите на лица в други държави членки са с мястото на изпълнение "
                                                "според прага"),
                                 1,
                                 QStringLiteral("С български ДДС, а след прага за дистанционни продажби: %1. %2")
                                     .arg(displaced.join(QStringLiteral(", ")),
                                          OssService::displacedAdvice(displaced.size())),
                                 QStringLiteral("Режим OSS"), QStringLiteral("go:vat.oss"))));
    } else if (!ownWorkOnly) {
        // Nothing to pay or claim: a month without registration files no return.
        add(checkRow(QStringLiteral("ДДС за периода"), 2,
                     QStringLiteral("Не се подава декларация: фирмата не е регистрирана по ЗДДС")));
    }

    // The year's corporate tax (ЗКПО, art. 20) is its expense and a debt to
    // the budget: a profit closed to the result without it overstates both
    // the result and the equity carried into the next year. A sole trader
    // owes no corporate tax: its profit is its owner's income, taxed and
    // declared by the owner (ЗДДФЛ, art. 48 and 50).
    if (!ownWorkOnly && month == 12 && !taxedAsSoleTrader(db)) {
        std::optional<TaxComputation> tax;
        try {
            tax = ProfitTaxService(db, user).compute(year);
        } catch (const DbError &) {
            // A year without a tax rate has nothing to accrue.
        }
        const QString title = QStringLiteral("Корпоративният данък за %1 г. е начислен").arg(year);
        if (tax && tax->taxBase > Money{0} && tax->tax > tax->accrued)
            add(checkRow(title, 1,
                         QStringLiteral("Неначислен данък %1 EUR (данъчна основа %2)")
                             .arg((tax->tax - tax->accrued).toString(), tax->taxBase.toString()),
                         QStringLiteral("Начисли данъка"), QStringLiteral("form:taxaccrue:%1").arg(year)));
        else if (tax && tax->taxBase > Money{0})
            add(checkRow(title, 0, checkDone));
        // The deferred tax is part of the year's tax expense (СС 12; МСС
        // 12.58): booked before the income and expenses are closed.
        const ProfitTaxService taxes(db, user);
        if (tax && (tax->deferredTax.cents != 0 || tax->deferredBooked.cents != 0)
            && taxes.deferredTaxChoice().recognised) {
            const QString deferred = QStringLiteral("Отсроченият данък за %1 г. е осчетоводен").arg(year);
            if (tax->deferredTax != tax->deferredBooked)
                add(checkRow(deferred, 1,
                             QStringLiteral("Изменение %1 EUR, осчетоводени %2 EUR")
                                 .arg(tax->deferredTax.toString(), tax->deferredBooked.toString()),
                             QStringLiteral("Осчетоводи"), QStringLiteral("form:taxdeferred:%1").arg(year)));
            else
                add(checkRow(deferred, 0, checkDone));
        }
    }

    // 18. Bank reconciliation.
    const BankService bank(db, user);
    for (const BankAccount &account : ownWorkOnly ? QList<BankAccount>() : bank.accounts()) {
        const BankReconciliation r = bank.reconcile(account.accountCode, last);
        const QString title = QStringLiteral("Банково равнение · сметка %1").arg(account.accountCode);
        if (!r.hasStatement
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM entries e JOIN documents d ON d.id = e.document_id "
                                         "WHERE (e.debit_code = ? OR e.credit_code = ?) AND d.status = 'posted' "
                                         "AND d.doc_date <= ?)"),
                          {account.accountCode, account.accountCode, isoDate(last)})
                    .toBool())
            // An account nothing was ever paid into or out of has no
            // balance a statement could vouch for.
            add(checkRow(title, 2, QStringLiteral("Няма движения по сметката")));
        else if (!r.hasStatement)
            add(checkRow(title, 1, QStringLiteral("Няма банково извлечение"), QStringLiteral("Равнение"),
                         QStringLiteral("go:bank.r")));
        else if (r.draftMovement == Money{0} && r.bookBalance == r.closing) {
            // The statement vouches for the balance on its own day only: what
            // was posted after it in the month is not reconciled yet.
            const QStringList later = movementsAfter(db, account.accountCode, r.statementDate, last);
            if (later.isEmpty())
                add(checkRow(title, 0, QStringLiteral("Равнено с извлечение %1 ✓").arg(r.statementRef)));
            else
                add(checkRow(title, 1,
                             QStringLiteral("Неравнени след извлечение %1: %2")
                                 .arg(r.statementRef, later.size() > 1 ? later.first() + QStringLiteral(" и още %1")
                                                                                       .arg(later.size() - 1)
                                                                       : later.first()),
                             QStringLiteral("Равнение"), QStringLiteral("go:bank.r")));
        } else
            add(checkRow(title, 1,
                         QStringLiteral("Разлика %1").arg((r.closing - r.bookBalance - r.draftMovement).toString()),
                         QStringLiteral("Равнение"), QStringLiteral("go:bank.r")));
    }

    // 19. The period itself.
    const qint64 earlierOpen =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM periods WHERE status = 'open' AND (year < ? OR (year = ? AND month < ?))"),
                  {year, year, month})
            .toLongLong();
    list.ready = earlierOpen == 0 && drafts == 0 && !list.closed;
    // The months before the books begin close together, with one question
    // that names what each of them still wants.
    if (!list.closed && earlierOpen == 0 && !ownWorkOnly) {
        const QList<QDate> empty = emptyMonthsBeforeFirstDocument();
        if (empty.size() >= 2 && empty.constFirst() == QDate(year, month, 1))
            list.items << checkRow(QStringLiteral("Месеците преди първия документ"), 2,
                                   QStringLiteral("%1–%2: без документи")
                                       .arg(monthLabelOf(empty.constFirst().year(), empty.constFirst().month()),
                                            monthLabelOf(empty.constLast().year(), empty.constLast().month())),
                                   QStringLiteral("Приключи празните"), QStringLiteral("close:empty"));
    }
    if (list.closed)
        list.items << checkRow(QStringLiteral("Период %1 е приключен").arg(monthLabelOf(year, month)), 0,
                               QStringLiteral("Заключен ✓"), QStringLiteral("Отключи"), QStringLiteral("reopen"));
    else if (earlierOpen > 0) {
        // The months still open before this one are named; when none of them
        // holds a document (the months before the books begin), they close
        // together from here.
        QSqlQuery first = db.exec(QStringLiteral("SELECT year, month FROM periods WHERE status = 'open' AND "
                                                 "(year < ? OR (year = ? AND month < ?)) ORDER BY year, month LIMIT 1"),
                                  {year, year, month});
        QString open = QStringLiteral("предходните периоди");
        if (first.next()) {
            const int y = first.value(0).toInt();
            const int m = first.value(1).toInt();
            const QDate before = QDate(year, month, 1).addMonths(-1);
            open = earlierOpen == 1 ? monthLabelOf(y, m)
                                    : QStringLiteral("%1–%2").arg(monthLabelOf(y, m),
                                                                  monthLabelOf(before.year(), before.month()));
        }
        const QList<QDate> empty = ownWorkOnly ? QList<QDate>() : emptyMonthsBeforeFirstDocument();
        if (empty.size() >= 2 && empty.size() == earlierOpen)
            list.items << checkRow(QStringLiteral("Заключване на периода срещу редакция"), 1,
                                   QStringLiteral("Първо приключете %1 (без документи)").arg(open),
                                   QStringLiteral("Приключи празните"), QStringLiteral("close:empty"));
        else
            list.items << checkRow(QStringLiteral("Заключване на периода срещу редакция"), 1,
                                   QStringLiteral("Първо приключете %1").arg(open));
    }
    else if (drafts > 0)
        list.items << checkRow(QStringLiteral("Заключване на периода срещу редакция"), 1,
                               QStringLiteral("Първо осчетоводете черновите"));
    else
        list.items << checkRow(QStringLiteral("Заключване на периода срещу редакция"), 0,
                               QStringLiteral("Готов за приключване"), QStringLiteral("Приключи"), QStringLiteral("close"));
    return list;
}

} // namespace tolmo
