#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tolmo {
class Database;
struct DocLine;
struct Document;

// A VAT rate of another member state used by OSS sales.
struct OssRate {
    QString country;
    Decimal rate; // per cent
    QString name;
};

// A sale to a consumer in another member state under OSS.
struct OssSale {
    QDate date;
    // The day of the supply when it is earlier than the invoice's: a sale
    // issued again after the month of its supply was filed is declared in
    // the OSS return of that day's quarter. Invalid for the invoice's date.
    QDate taxEventDate;
    qint64 partnerId = 0; // a common partner may stand for consumers
    QString country;
    QString kind = QStringLiteral("goods"); // or "services"
    QString basis;
    Money base;
    Decimal rate; // the member state's rate, per cent
    QString account; // revenue
};

// The sales of a quarter by member state, kind of supply and rate, and the
// corrections the quarter makes to sales of earlier quarters.
struct OssQuarterRow {
    QString country;
    QString kind;
    Decimal rate;
    Money base;
    Money vat;
    int count = 0; // invoices less those reversed whole; for a correction its notes
    // Of a correction: the quarter the corrected sale was declared in, as
    // "1/2026"; empty for the quarter's own sales.
    QString corrects;
};

// The OSS scheme: distance sales to consumers in other member states, taxed
// at the rates of the country of consumption.
class OssService {
public:
    OssService(const Database &db, QString user);

    // All rates for an empty country; by country, then from the highest rate.
    QList<OssRate> rates(const QString &country) const;
    // Adds a rate, or renames one of the same country and rate.
    IdResult saveRate(const QString &country, Decimal rate, const QString &name) const;
    // Deletes one rate of a country (rate in millionths of a per cent unit,
    // as Decimal holds it); a rate that does not exist still succeeds.
    IdResult removeRate(const QString &country, qint64 rateMicros) const;
    // The liability account of the OSS tax.
    QString account() const;
    // The liability account, made in the chart when it is missing; inside
    // the caller's transaction.
    QString ensureAccount() const;
    // Why a supply of `kind` ("goods" or "services") cannot be declared
    // under the scheme in `country`; empty when it can.
    static QString stateRefusal(const QString &country, const QString &kind);
    // Why the buyer `partnerId` cannot take a supply of `kind` under the
    // scheme in `country`: a buyer with a VAT number of another member
    // state is a taxable person, and a service is supplied in the state
    // where the consumer is; empty when it can.
    static QString buyerRefusal(const Database &db, qint64 partnerId, const QString &country, const QString &kind);
    // Why item lines cannot be sold under the scheme: the first line of a
    // service that is not one of telecommunications, broadcasting or given
    // electronically (the item's mark), or of service income (703) without
    // an item, which is supplied where the supplier is (ЗДДС, чл. 21, ал. 1)
    // and taxed here; empty when every line may be.
    static QString serviceLineRefusal(const Database &db, const QList<DocLine> &lines);
    // The rate a sale in `country` is taxed at: the one entered when it is
    // one of the state's rates kept for the scheme, else the state's first
    // (its standard rate). Why there is none; empty when `rate` holds it.
    QString saleRate(const QString &country, Decimal &rate) const;
    // Issues the invoice of the sale (OssSales.cpp).
    IdResult sell(const OssSale &sale, bool post) const;
    // The quarter's return: its own sales with the notes and stornos of the
    // quarter to them, then the quarter's notes and stornos to sales of
    // earlier quarters as corrections of those. Empty for a quarter outside
    // 1 to 4.
    QList<OssQuarterRow> quarter(int year, int quarter) const;
    // Whether the quarter's OSS return is marked filed.
    bool isFiled(int year, int quarter) const;
    // Marks the quarter's OSS return filed, or takes the mark off while no
    // later return is filed: what a later posting of the quarter's supplies
    // or their notes goes to.
    IdResult setFiled(int year, int quarter, bool filed) const;
    // Keeps which OSS return declares the posted `documentId`, inside the
    // posting's transaction; nothing for a document outside the scheme. The
    // one rule of which return takes a line: the quarter of the supply's
    // tax event (the sale's, or the note's or storno's own day), or while
    // that quarter's return is filed the first open one after it, as a
    // correction of that quarter (Регламент за изпълнение (ЕС) № 282/2011,
    // чл. 61; Directive 2006/112/ЕО, чл. 369ж).
    void declare(qint64 documentId) const;

    // The company's choice to have its distance sales and services of чл.
    // 21, ал. 6 supplied where the consumer is also below the threshold
    // (ЗДДС, чл. 20а; Directive 2006/112/ЕО, чл. 59в, пар. 3): from its
    // first day to its last (invalid while it stands).
    struct Option {
        QDate from;
        QDate until;
        bool covers(const QDate &day) const { return from.isValid() && day >= from && (!until.isValid() || day <= until); }
    };
    Option option() const;
    // Takes the choice from `from`, ended on `until` (invalid: it stands).
    // It binds for two calendar years at least, the year it is taken in
    // and the next: ending it earlier is refused, and so is taking it back
    // once it has begun; inside its own transaction.
    IdResult setOption(const QDate &from, const QDate &until) const;

    // The threshold of a year's intra-Community distance sales of goods and
    // telecommunications, broadcasting and electronically supplied services
    // to consumers in other member states, counted together (ЗДДС, чл. 20а
    // и чл. 21, ал. 7; Directive 2006/112/ЕО, чл. 59в): 10 000 EUR.
    static constexpr qint64 distanceThresholdCents = 1000000;
    // The year's posted supplies the threshold counts: to buyers without a
    // VAT number in other member states, taxed here or under OSS, less
    // their notes (OssSales.cpp).
    Money distanceSales(int year) const;
    // The day the year's distance sales, added up in the order of their
    // days, first passed the threshold; from then on they stay past it for
    // the year, whatever notes follow. Invalid while they have not; `total`
    // gets the year's sales, as distanceSales adds them up.
    QDate thresholdPassedOn(int year, Money *total = nullptr) const;
    // Why a sale cannot be posted with Bulgarian VAT: goods sent at a
    // distance, or a service of чл. 21, ал. 6, to a buyer without a VAT
    // number in another member state once the year's sales pass the
    // threshold, or after a year that passed it; empty when the supply is
    // taxed here (OssSales.cpp).
    QString distanceSaleRefusal(const Document &document) const;
    // Why a sale cannot be posted under the scheme: below the threshold,
    // in a year after one that stayed below it and without the company's
    // choice, the supply is made here; empty when it is made abroad.
    QString schemeSaleRefusal(const Document &document) const;

    // A posted sale taxed here whose place of supply the threshold puts in
    // the buyer's member state.
    struct DisplacedSale {
        qint64 documentId = 0;
        QString reference;
        QDate date;
        QString country;
        Money base;
    };
    // The year's posted sales taxed here that the threshold sends to the
    // buyer's member state: a sale that, after the sales before it in the
    // order of their days, takes the year past the threshold, and every one
    // after it, or all in a year after one that passed it. A sale stands
    // here when a back-dated one moved the crossing before it; one reversed
    // or credited whole is corrected and left out.
    QList<DisplacedSale> displacedSales(int year) const;
    // Whether the item is a service of telecommunications, broadcasting or
    // given electronically (ЗДДС, чл. 21, ал. 6), which the threshold counts.
    bool remoteService(qint64 itemId) const;
    // Marks a service as one of чл. 21, ал. 6, or takes the mark off;
    // inside the caller's transaction. Goods carry no mark. `notice` gets
    // what the accountant must do when the change puts posted sales taxed
    // here past the threshold, as the posting of such a sale says it.
    IdResult setRemoteService(qint64 itemId, bool on, QString *notice = nullptr) const;
    // What the accountant must do after posting `documentId`: the sales of
    // its year and the next, dated from its day on, that now stand taxed
    // here though the threshold sends them abroad; empty when there are none.
    QString displacedNotice(qint64 documentId) const;
    // What the accountant does with `count` sales taxed here that the
    // threshold sends abroad: one sentence for the notice, the month's
    // checklist and the scheme's screen.
    static QString displacedAdvice(qsizetype count);
    // "<lead> the threshold is passed earlier: <named> are supplied where
    // the customer is. <advice>"; empty for none named.
    static QString displacedSentence(const QString &lead, const QStringList &named);
    // A displaced sale as the notices name it.
    static QString displacedName(const DisplacedSale &sale);

private:
    // The posted sales of the scheme, their notes and their stornos as `d`,
    // joined to what a note or storno corrects as `o` and to the invoice
    // under a storno of a note as `r`: the FROM of a query. A quarter takes
    // the documents the VAT ledgers report in its months
    // (VatService::reportingPeriod, the one rule of when a correction
    // counts), and the threshold each on the day of that period it bears.
    // A quarter once declared stays as declared, and the threshold once
    // passed stays passed.
    static QString schemeDocuments();
    // A mark of the scheme (oss_country, oss_kind) of `d`, or of what it
    // corrects when it carries none.
    static QString schemeMark(const QString &column);
    // The day of the supply of the document `alias`: the tax event it names,
    // else its date (ЗДДС, чл. 25). The OSS return and the threshold both
    // take a supply on this day.
    static QString supplyDay(const QString &alias);
    // One document's part in the threshold on its day: a sale, a note or a
    // storno (its figures negated), taxed here or under OSS.
    struct DistanceRow {
        QDate date;
        qint64 document = 0; // the document whose day it is
        qint64 sale = 0;     // of a sale taxed here its own id, else 0
        Money base;
    };
    // The rows the threshold counts in a year up to `upTo` (all the year
    // when invalid), by day and then by document; the draft `pending` as if
    // posted (OssSales.cpp).
    QList<DistanceRow> distanceRows(int year, qint64 pending, const QDate &upTo) const;

    const Database &db;
    QString user;
};

} // namespace tolmo
