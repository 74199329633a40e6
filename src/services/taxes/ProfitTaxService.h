#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QMap>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

#include <optional>

namespace tolmo {
class Database;

// One amount by which the accounting result of a year is increased or
// decreased for the tax result.
struct TaxAdjustment {
    qint64 id = 0; // 0 or less: a new adjustment
    int year = 0;
    bool increase = true;
    QString kind = QStringLiteral("permanent"); // "permanent", "temporary", "loss" or "other"
    QString title;
    QString basis;
    Money amount;          // always positive; the direction carries the sign
    int lossYear = 0;      // a loss carried forward: the year it arose in; 0 otherwise
    bool automatic = false; // derived from the asset and stock registers, never stored
};

// The corporate tax of a year, from the accounting result to the tax.
struct TaxComputation {
    int year = 0;
    Money accountingResult;
    // The automatic rows first (the losses the company carries among them),
    // then the stored ones.
    QList<TaxAdjustment> adjustments;
    Money increases;                  // losses carried forward left out
    Money decreases;
    Money adjustedResult;
    Money lossDeducted;
    Money taxBase;
    Decimal rate;
    Money tax;
    // The tax the year's result already bears, as taxExpense gives it.
    Money accrued;
    Money temporaryNet;
    // The part of temporaryNet that comes from the register's assets: the
    // deferred tax reads their differences at the year end instead.
    Money assetTemporaryNet;
    // The change of the year in the deferred tax (an asset when positive):
    // of the differences between each asset's carrying amount and its tax
    // value standing at the year end against a year before, and of the
    // other temporary differences of the year.
    Money deferredTax;
    // What the program's own order of the year that stands has booked of
    // it (an asset when positive): deferredTax once the order is made.
    Money deferredBooked;
};

// Whether a company recognises deferred tax, and why.
struct DeferredTaxChoice {
    bool recognised = true;
    bool chosen = false;      // set by the user; otherwise the law's default
    bool mayLeaveOut = false; // a micro-enterprise keeping its books under НСС
};

struct AdvanceInstalment {
    QString label; // "Q1".."Q3" or the month "01".."12"
    QDate due;
    Money amount;
};

// A loss of goods from a file older than the record of the norms, booked
// outside VAT: whether it lay within the norms is not known, so nothing of
// it is added back until the accountant confirms it.
struct StockLossToConfirm {
    QDate date;
    QString reference; // "СР 12 · Чаши"
    Money cost;        // charged to an expense
};

// A receivable written off as uncollectible that the tax does not recognise
// yet at the end of a year: the impairment its allowance held and the
// expense the write-off charged wait for a circumstance of ЗКПО, чл. 37,
// ал. 1.
struct WriteOffAwaiting {
    QString itemKey;
    QString reference; // "ФА 12 · Клиент ООД"
    QDate writtenOff;
    Money amount;
    QDate recognisedOn; // the limitation's end or the day of the circumstance recorded
    QString ground;     // empty: the limitation
};

// The advance payments of the corporate tax of a year.
struct AdvancePlan {
    int year = 0;
    QString regime = QStringLiteral("none"); // "none", "quarterly" or "monthly"
    bool chosen = false;                     // the user fixed the regime
    int salesYear = 0;                       // the year whose net sales decide the regime
    std::optional<Money> priorSales;         // net sales of that year
    Money forecast;
    Money noneThreshold;
    Money monthlyThreshold;
    bool voluntary = false; // quarterly although the revenue asks for none
    QList<AdvanceInstalment> instalments;

    Money total() const;
    // The base of the interest on advances that fell short of the tax.
    Money interestBase(const Money &annualTax) const;
};

struct ExpenseTaxAccount {
    QString code;
    QString kind;
};

struct ExpenseTaxRow {
    QString kind;
    Money base;
    Decimal rate;
    Money tax;
};

// One income paid with the tax withheld at the source.
struct Withholding {
    qint64 id = 0;
    QDate payDate;
    qint64 partnerId = 0;
    QString partnerName;
    QString kind = QStringLiteral("other"); // "dividend" or "other"
    QString description;
    Money gross;
    Decimal rate; // per cent; 0 on input: the rate the recipient's regime gives
    // On input: the rate is the one typed, 0 included (a treaty rate, an
    // exemption the user has evidence of).
    bool rateGiven = false;
    // "person" or "company"; empty on input: as the partner is
    QString recipient;
    // A foreign company whose residence in the EU or the EEA the user has
    // the evidence of: its dividends bear no tax (ЗКПО, чл. 194, ал. 3).
    bool euResident = false;
    Money tax;
    qint64 documentId = 0;
    // On input: the supplier's posted invoice or protocol that booked the
    // fee; the tax is withheld from what it still asks. 0: none picked.
    qint64 purchaseDocumentId = 0;
};

// Who receives an income taxed at the source, as the law tells them apart.
struct WithholdingRecipient {
    bool person = true;     // a natural person, a sole trader (ЕТ) included
    bool foreign = false;   // resident abroad
    bool trader = false;    // a Bulgarian company in one of the trading forms
    bool euOrEea = false;   // of a state of the EU or the EEA
};

// Corporate income tax (ЗКПО): the adjustments of the accounting result, the
// tax of the year with its accrual, the advance payments, the tax on
// expenses and the tax withheld at the source. Built on the stack for one
// call. The operations that issue documents post through the document
// service (ProfitTaxDocuments.cpp).
class ProfitTaxService {
public:
    ProfitTaxService(const Database &db, QString user);

    // ---- the result and its adjustments ----
    Money accountingResult(int year) const;
    QList<TaxAdjustment> adjustments(int year) const;
    IdResult saveAdjustment(const TaxAdjustment &adjustment) const;
    // No check that the row exists.
    IdResult removeAdjustment(qint64 id) const;

    // ---- the tax of the year (ProfitTaxDocuments.cpp) ----
    TaxComputation compute(int year) const;
    // Posts the difference between the tax and what is accrued, either way.
    IdResult accrue(int year, const QString &expenseAccount, const QString &liabilityAccount, bool post) const;

    // A circumstance of ЗКПО, чл. 37, ал. 1 from whose year a receivable
    // written off as uncollectible counts for the tax: "transfer" (for
    // value), "insolvency" (a plan that pays it in part), "court" (a
    // decision that it is not owed) or "deleted" (the debtor). The
    // limitation needs none: it runs from the day the receivable fell due.
    // An empty ground takes the record away.
    IdResult setReceivableGround(const QString &itemKey, const QString &ground, const QDate &date) const;
    // The write-offs standing at the end of the year that a later year
    // recognises, by the day they were written off (ProfitTaxDocuments.cpp).
    QList<WriteOffAwaiting> writeOffsAwaiting(int year) const;
    // The losses of goods of the year that stand, booked before the norms
    // were recorded and outside VAT (ProfitTaxDocuments.cpp).
    QList<StockLossToConfirm> stockLossesToConfirm(int year) const;
    static QString groundTitle(const QString &ground);
    // When a correction counts: a posted document counts in the year of its
    // own date, and its storno takes it out in the year of the storno's
    // date, so a year already filed keeps what it declared. The SQL of the
    // day the document `alias` was reversed on, NULL while it stands.
    static QString reversedOnSql(const QString &alias);

    // ---- the deferred tax (ProfitTaxDocuments.cpp) ----
    DeferredTaxChoice deferredTaxChoice() const;
    IdResult setDeferredTaxRecognised(bool recognised) const;
    // Books the year's change of the deferred tax as the program's own order
    // of 31.12, replacing the one that stands: Дт 494 / Кт 691 for an asset
    // that grows, the other way round for one that falls or a liability.
    IdResult bookDeferredTax(int year) const;
    // The document number of the order that stands for the year; empty
    // without one.
    QString deferredTaxOrder(int year) const;

    // ---- advance payments ----
    AdvancePlan advances(int year) const;
    IdResult setForecast(int year, const Money &forecast, const std::optional<Money> &priorSales,
                         const QString &kind) const;

    // ---- the tax on expenses ----
    // A kind ("representative", "social" or "personal_use") marks the account
    // as bearing the tax on expenses; an empty kind takes the mark away.
    IdResult setExpenseAccount(const QString &account, const QString &kind) const;
    QList<ExpenseTaxAccount> expenseAccounts() const;
    QList<ExpenseTaxRow> expenseTax(int year) const;
    // Net tax on expenses already accrued by posted documents of the year.
    Money expenseTaxAccrued(int year) const;
    IdResult accrueExpenseTax(int year, const QString &expenseAccount, const QString &liabilityAccount,
                              bool post) const; // ProfitTaxDocuments.cpp

    // ---- withholding ----
    static QDate withholdingDue(int year, int quarter);
    // The partner as a recipient. At home its identifier decides: a ЕИК
    // (nine or thirteen digits, from the VAT number when none is entered) is
    // a company, a ЕГН (ten) a person, a sole trader (ЕТ) a person; the
    // legal form in the name decides only without an identifier, and none
    // is taken as a person. Abroad a VAT number or a legal form says a
    // company.
    WithholdingRecipient recipientOf(qint64 partnerId) const;
    // Quarter 1 to 4, or the whole year for 0 or less.
    QList<Withholding> withholdings(int year, int quarter) const;
    IdResult withhold(const Withholding &withholding, const QString &incomeAccount, const QString &payableAccount,
                      const QString &taxAccount, bool post) const; // ProfitTaxDocuments.cpp

    // ---- shared by the operations of this service ----
    // Posted turnover of the calendar year on the accounts that begin with
    // the prefix, closing entries left out.
    Money postedTurnover(int year, const QString &prefix, bool debit) const;
    // The net sales revenue of the calendar year: the income statement's
    // line, as the reader the statements register gives it; 0 without one.
    Money netSales(int year) const;
    using NetSalesReader = std::function<Money(const Database &, int)>;
    static void setNetSalesReader(NetSalesReader reader);
    bool isPostableAccount(const QString &code) const;
    // What the tax's own orders that stand, dated in the range, charged to
    // their expense account and what they reduced it by, by that account:
    // the orders are those `accrue` recorded as its own, whatever their text.
    struct AccruedTax {
        Money charged;
        Money reduced;
    };
    static QMap<QString, AccruedTax> accruedTaxByAccount(const Database &db, const QDate &from, const QDate &to);
    // The same for the deferred tax's own orders.
    static QMap<QString, AccruedTax> deferredTaxByAccount(const Database &db, const QDate &from, const QDate &to);
    // The same of the tax on expenses: its own orders (`accrueExpenseTax`)
    // and its lines booked by hand.
    static QMap<QString, AccruedTax> accruedExpenseTaxByAccount(const Database &db, const QDate &from, const QDate &to);
    // The accounts the tax on expenses is owed on: those its own orders
    // credited, and the charts' own for it where none did.
    static QStringList expenseTaxLiabilities(const Database &db);
    static const QStringList expenseTaxLiabilityDefaults;
    // The draft of the year's accrual of the corporate tax; 0 without one.
    qint64 corporateAccrualDraft(int year) const;
    // The profit tax the year's result bears: the tax's own orders and what
    // was booked on the accounts the income statement's map puts on the
    // line of the tax, whatever document booked it.
    Money taxExpense(int year) const;

    // The accounts among `codes` whose turnover the income statement's map
    // puts on the line of the profit tax. The map is the statements', which
    // build on this area: they register the reader while the library loads.
    using TaxAccountsReader = std::function<QStringList(const Database &, const QStringList &)>;
    static void setTaxAccountsReader(TaxAccountsReader reader);
    // Those accounts among `codes`, by the registered reader.
    QStringList profitTaxAccounts(const QStringList &codes) const;
    // The same for the expense accounts of the tax's own orders: those whose
    // orders the map shows as the profit tax, by the row of their kind.
    static void setAccrualAccountsReader(TaxAccountsReader reader);
    // The draft of the program's own accrual of the tax on expenses of the
    // year; 0 without one.
    qint64 expenseAccrualDraft(int year) const;

    // Why a sole trader has no corporate tax to accrue or advance.
    static const QString soleTraderRefusal;

    static const QString accruedNote;
    static const QString reducedNote;
    static const QString expenseReducedNote;

    // A tax loss is deducted from the tax profits of the next five years
    // (ЗКПО, чл. 70, ал. 1).
    static constexpr int lossCarryYears = 5;

private:
    const Database &db;
    QString user;

    // How far back the years are worked out for the losses still open.
    static constexpr int lossYearsWorked = 30;

    // The year's revenue less its expenses without its closing, and the
    // profit tax among those expenses.
    struct YearResult {
        Money beforeTax;
        Money tax;      // the current tax
        Money deferred; // the deferred tax's expense (an income when negative)
    };
    YearResult yearResult(int year) const;

    // The computation up to the adjusted result: the losses carried forward
    // are neither deducted nor listed, and neither the rate nor the tax is
    // read or worked out.
    TaxComputation resultBeforeLosses(int year) const;
    // The company's own tax losses of the five years before that are still
    // open at the start of the year, the oldest first, as automatic rows.
    QList<TaxAdjustment> carriedLosses(int year) const;
};

} // namespace tolmo
