#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

// One month of the purchases with partial tax credit.
struct PartialCreditMonth {
    int month = 0;
    Money base;
    Money vat;
    Money deducted; // the credit booked
};

// The turnover behind a coefficient.
struct PartialCreditBasis {
    Money creditable; // supplies with a right of tax credit
    Money total;      // creditable plus exempt supplies
    Decimal coefficient;
    // Fixed assets sold in the year by a disposal that names no invoice, as
    // "ДМА-7 Бус (15.09.2026)": their sale is in the terms.
    QStringList unnamedAssetSales;
};

// The figures of the annual adjustment of a year.
struct AnnualAdjustment {
    int year = 0;
    Money vat;                          // VAT of the year's purchases with partial credit
    std::optional<Decimal> coefficient; // the one entered for the year
    Money credit;                       // the credit by that coefficient, month by month
    Money deducted;                     // the credit booked on the entries
    qint64 documentId = 0;              // the live adjustment document; 0 without one
    bool posted = false;

    // The difference reported for a final coefficient (positive: more credit).
    Money adjustmentFor(Decimal coefficient) const;
};

// The partial tax credit (ЗДДС, чл. 73): the yearly coefficient by which a
// company deducts only a share of the VAT on purchases that serve both
// taxable and exempt supplies, and its annual adjustment.
class PartialCreditService {
public:
    PartialCreditService(const Database &db, QString user);

    // The coefficient entered for the year, between 0 and 1; none when the
    // year has no row, which is not the same as a coefficient of 0.
    std::optional<Decimal> coefficient(int year) const;
    IdResult setCoefficient(int year, Decimal coefficient, const QString &note) const;
    // From the sales ledgers of the year's twelve months, less the sales of
    // fixed assets and the incidental supplies of real estate and financial
    // supplies.
    PartialCreditBasis basis(int year) const;
    // Where the law sets how the coefficient is worked out (its terms, its
    // rounding and what stays out of them), as the screens cite it.
    static QString coefficientArticle();
    // Twelve months, January first.
    QList<PartialCreditMonth> months(int year) const;
    AnnualAdjustment annual(int year) const;
    // Issues the adjustment protocol of 31 December (PartialCreditDocuments.cpp).
    IdResult adjust(int year, Decimal coefficient, const QString &account, bool post) const;

    // The share in hundredths, rounded up to the next hundredth.
    static Decimal roundedUp(Money numerator, Money denominator);

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
