/*
 * Reads the ECB's rates file into a list, writes such a list to the exchange_rates table and
 * answers questions about the stored rates. parseEcb works on bytes alone and needs no service
 * object; a caller passes its list on to store, which writes the rates and one audit entry in a
 * single transaction. The source column separates downloaded rates from typed ones: it decides
 * what store may overwrite in Keep mode and which rows lastEcbDate counts.
 */
#include "services/currency/RateService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/common/OutsideXml.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>
#include <QXmlStreamReader>

#include <utility>

namespace tolmo {

namespace {

const QString unreadable = QStringLiteral("Файлът на ЕЦБ не може да бъде прочетен: %1");

// Capitals only, with nothing corrected: "USD" passes, "usd" and Cyrillic look-alikes do not.
bool isCurrencyCode(const QString &code)
{
    if (code.size() != 3)
        return false;
    for (const QChar c : code) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return false;
    }
    return true;
}

} // namespace

RateService::RateService(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

QList<ExchangeRate> RateService::parseEcb(const QByteArray &data, QString *error)
{
    // Each refusal leaves through here with an empty list, dropping rates already read. On success
    // `error` is not touched, so the caller must judge by the list and not by the text.
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return QList<ExchangeRate>();
    };
    // Checked before the reader sees any data. A file of exactly 1048576 bytes still passes.
    if (data.size() > maxEcbBytes)
        return fail(unreadable.arg(QStringLiteral("файлът е по-голям от %1 KB.").arg(maxEcbBytes / 1024)));

    QXmlStreamReader xml(data);
    // The rates file declares nothing; a declaration is refused before any
    // entity could be expanded, and nothing is ever fetched from outside.
    outsidexml::guard(xml);
    QList<ExchangeRate> rates;
    // Carried from one element to the next: a Cube with a time sets it, and the Cubes with a
    // currency that follow take it. It starts invalid, so a rate ahead of the first time is
    // skipped.
    QDate date;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            return fail(unreadable.arg(QStringLiteral("файлът съдържа декларация DOCTYPE (ред %1).")
                                           .arg(xml.lineNumber())));
        if (token == QXmlStreamReader::EntityReference)
            return fail(unreadable.arg(QStringLiteral("файлът съдържа препратка към обект (ред %1).")
                                           .arg(xml.lineNumber())));
        if (token != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Cube"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString time = attributes.value(QLatin1String("time")).toString();
        // A time that does not read makes the date invalid, so the rates after it are skipped
        // instead of being filed under the previous day.
        if (!time.isEmpty())
            date = QDate::fromString(time, Qt::ISODate);
        const QString currency = attributes.value(QLatin1String("currency")).toString();
        if (currency.isEmpty() || !date.isValid())
            continue;
        // The lookup finds a rate by its exact ISO code: anything else would
        // be kept and never found.
        if (!isCurrencyCode(currency))
            continue;
        // A rate of "1.0850" becomes 1085000 millionths. One bad rate drops that currency alone,
        // and the reading goes on.
        const std::optional<Decimal> rate = Decimal::parse(attributes.value(QLatin1String("rate")).toString());
        if (rate && rate->value > 0)
            rates.append(ExchangeRate{date, currency, *rate});
    }
    // The loop also ends when the reader meets an error, so this must come before the list is
    // returned; otherwise a file cut off halfway would pass as complete.
    if (xml.hasError())
        return fail(unreadable.arg(QStringLiteral("неправилен XML на ред %1 (%2).")
                                       .arg(xml.lineNumber())
                                       .arg(xml.errorString())));
    if (rates.isEmpty())
        return fail(QStringLiteral("Във файла на ЕЦБ няма курсове."));
    return rates;
}

IdResult RateService::store(const QList<ExchangeRate> &rates, HandEntered entered) const
{
    // The audit text below takes the first element of the list, which must therefore not be empty.
    if (rates.isEmpty())
        return IdResult::failure(QStringLiteral("Няма курсове за запис."));
    try {
        // The rates are company data that every later lookup uses: they are
        // written by those who keep the currency nomenclature.
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // A hand-entered rate of the same day gives way, and its source
        // returns to the default "ЕЦБ"; unless it is to be kept.
        const QString write = entered == HandEntered::Replace
                                  ? QStringLiteral("INSERT OR REPLACE INTO exchange_rates (rate_date, currency, "
                                                   "rate_micros) VALUES (?, ?, ?)")
                                  : QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) "
                                                   "VALUES (?, ?, ?) ON CONFLICT (rate_date, currency) DO UPDATE "
                                                   "SET rate_micros = excluded.rate_micros "
                                                   "WHERE exchange_rates.source = 'ЕЦБ'");
        Transaction transaction(db);
        qint64 written = 0;
        QSet<QDate> days;
        for (const ExchangeRate &rate : rates) {
            QSqlQuery q = db.exec(write, {isoDate(rate.date), rate.currency, rate.rate.value});
            // In Keep mode a typed rate fails the WHERE and affects no row: of 30 rates with 2
            // typed by hand, 28 are counted. qMax keeps the -1 that Qt gives for an unknown count
            // out of the sum.
            written += qMax(0, q.numRowsAffected());
            days.insert(rate.date);
        }
        // The day of the first rate in the list's own order, which need not be the earliest or the
        // latest.
        const QString first = rates.constFirst().date.toString(QStringLiteral("dd.MM.yyyy"));
        writeAudit(db, user,
                   days.size() > 1 ? QStringLiteral("Изтеглени курсове на ЕЦБ към %1 (%2 курса за %3 дни)")
                                         .arg(first)
                                         .arg(rates.size())
                                         .arg(days.size())
                                   : QStringLiteral("Изтеглени курсове на ЕЦБ към %1 (%2)")
                                         .arg(first, countText(rates.size(), QStringLiteral("валута"), QStringLiteral("валути"))),
                   QStringLiteral("exchange_rates"));
        transaction.commit();
        return IdResult::success(written);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QDate RateService::lastEcbDate() const
{
    // MAX over no rows is NULL; COALESCE makes it an empty text, which reads as an invalid date.
    // Typed rates are left out, so one entered for today does not pass for a download.
    return fromIsoDate(
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(rate_date), '') FROM exchange_rates WHERE source = 'ЕЦБ'")).toString());
}

QList<ExchangeRate> RateService::latest(const QDate &date) const
{
    QList<ExchangeRate> rates;
    // The inner query runs per currency, so USD may come with 7 March and another currency with 3
    // March. If all rates of a currency are later than the date, MAX is NULL, the comparison does
    // not hold and the currency is absent. The fixed EUR and BGN rates of CurrencyService::rate
    // are not added.
    QSqlQuery q = db.exec(QStringLiteral("SELECT r.rate_date, r.currency, r.rate_micros FROM exchange_rates r "
                                         "WHERE r.rate_date = (SELECT MAX(x.rate_date) FROM exchange_rates x "
                                         "WHERE x.currency = r.currency AND x.rate_date <= ?) ORDER BY r.currency"),
                          {isoDate(date)});
    while (q.next())
        rates.append(ExchangeRate{fromIsoDate(q.value(0).toString()), q.value(1).toString(), Decimal{q.value(2).toLongLong()}});
    return rates;
}

} // namespace tolmo
