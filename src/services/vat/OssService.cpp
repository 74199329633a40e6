#include "services/vat/OssService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/KeptStatements.h"
#include "data/Money.h"
#include "services/common/Access.h"
#include "services/common/MemberStates.h"
#include "services/ledger/ChartService.h"
#include "services/vat/VatService.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <tuple>

namespace tolmo {

OssService::OssService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QList<OssRate> OssService::rates(const QString &country) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT country, rate_micros, name FROM oss_rates WHERE ? = '' OR country = ? "
                                         "ORDER BY country, rate_micros DESC"),
                          {country.isNull() ? QStringLiteral("") : country, country});
    QList<OssRate> list;
    while (q.next())
        list.append({q.value(0).toString(), Decimal{q.value(1).toLongLong()}, q.value(2).toString()});
    return list;
}

IdResult OssService::saveRate(const QString &country, Decimal rate, const QString &name) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString code = country.trimmed().toUpper();
        if (code.size() != 2 || code == QLatin1String("BG") || !states::isMemberStateForGoods(code))
            return IdResult::failure(QStringLiteral("Въведете двубуквения код на друга държава членка, например DE."));
        if (rate.value <= 0 || rate.value > 50 * Decimal::scale)
            return IdResult::failure(QStringLiteral("Ставката е процент, например 19."));
        const QString simplified = name.simplified();
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO oss_rates (country, rate_micros, name) VALUES (?, ?, ?) ON CONFLICT "
                               "(country, rate_micros) DO UPDATE SET name = excluded.name"),
                {code, rate.value, simplified.isEmpty() ? QStringLiteral("") : simplified});
        writeAudit(db, user, QStringLiteral("Ставка на ДДС за режим OSS: %1 %2 %").arg(code, rate.toString()),
                   QStringLiteral("oss_rate"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult OssService::removeRate(const QString &country, qint64 rateMicros) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM oss_rates WHERE country = ? AND rate_micros = ?"), {country, rateMicros});
        writeAudit(db, user,
                   QStringLiteral("Изтрита ставка за режим OSS: %1 %2 %").arg(country, Decimal{rateMicros}.toString()),
                   QStringLiteral("oss_rate"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString OssService::account() const
{
    const QString code = settingText(db, QStringLiteral("vat.oss_account"));
    return code.isEmpty() ? QStringLiteral("4537") : code;
}

QString OssService::ensureAccount() const
{
    const QString liability = account();
    if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ?)"), {liability}).toBool()) {
        AccountInput input;
        input.code = liability;
        input.name = QStringLiteral("ДДС по режим OSS");
        input.kind = QStringLiteral("passive");
        const IdResult made = ChartService(db, access::System).save(input, true);
        if (!made.ok())
            throw DbError(made.error);
    }
    return liability;
}

QString OssService::stateRefusal(const QString &country, const QString &kind)
{
    if (country.size() != 2 || country == QLatin1String("BG") || !states::isMemberStateForGoods(country))
        return QStringLiteral("Изберете държавата членка по потребление на продажбата по режим OSS.");
    if (kind != QLatin1String("services") && kind != QLatin1String("goods"))
        return QStringLiteral("Изберете стоки или услуги.");
    // Northern Ireland is in the scheme for goods only (ЗДДС, чл. 168а).
    if (kind == QLatin1String("services") && !states::isMemberState(country))
        return QStringLiteral("Услугите за %1 не са в режима OSS: Северна Ирландия е държава членка само за стоките.")
            .arg(country);
    return {};
}

QString OssService::buyerRefusal(const Database &db, qint64 partnerId, const QString &country, const QString &kind)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT name, upper(trim(COALESCE(vat_number, ''))), upper(trim(COALESCE(country, "
                                         "''))) FROM partners WHERE id = ?"),
                          {partnerId});
    if (!q.next())
        return {};
    const QString name = q.value(0).toString().simplified();
    const QString number = q.value(1).toString();
    const QString home = q.value(2).toString();
    const bool services = kind == QLatin1String("services");
    // The scheme is for supplies to persons who are not taxable (Directive
    // 2006/112/ЕО, чл. 33, буква „а“, чл. 58 и чл. 369а): a buyer with a VAT
    // number of another member state takes goods as an intra-Community
    // supply (ЗДДС, чл. 7, ал. 1) and services where it is established
    // (ЗДДС, чл. 21, ал. 2).
    const QString prefix = number.left(2);
    if (prefix != QLatin1String("BG") && (services ? states::isMemberState(prefix) : states::isMemberStateForGoods(prefix)))
        return services
            ? QStringLiteral("„%1“ е с ИН по ДДС %2 от друга държава членка: услугата е с място на изпълнение там, където "
                             "е установен получателят (ЗДДС, чл. 21, ал. 2), и данъкът се начислява от него, а не по "
                             "режим OSS. Издайте фактура без ДДС по чл. 21, ал. 2.")
                  .arg(name, number)
            : QStringLiteral("„%1“ е с ИН по ДДС %2 от друга държава членка: доставката на стоки е вътреобщностна "
                             "(ЗДДС, чл. 7, ал. 1) и се облага с нулева ставка, а не по режим OSS. Издайте я като "
                             "вътреобщностна доставка.")
                  .arg(name, number);
    // A service is supplied where the consumer is established, has a
    // permanent address or usually resides (Directive 2006/112/ЕО, чл. 58;
    // ЗДДС, чл. 21, ал. 6); goods may arrive elsewhere than the buyer's
    // address.
    if (services && number.isEmpty() && !home.isEmpty() && home != country)
        return QStringLiteral("Услугата е с място на изпълнение в държавата на клиента (ЗДДС, чл. 21, ал. 6): „%1“ е от "
                              "%2, а продажбата е по режим OSS за %3. Изберете %2 или поправете държавата на клиента.")
            .arg(name, home, country);
    return {};
}

QString OssService::serviceLineRefusal(const Database &db, const QList<DocLine> &lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const DocLine &line = lines.at(i);
        bool service = line.itemId < 1 && line.accountCode.startsWith(QLatin1String("703"));
        if (line.itemId > 0) {
            QSqlQuery q = db.exec(QStringLiteral("SELECT kind = 'service' AND remote_service = 0 FROM stock_items WHERE "
                                                 "id = ?"),
                                  {line.itemId});
            service = q.next() && q.value(0).toBool();
        }
        // Only telecommunications, broadcasting and electronically supplied
        // services are supplied where the consumer is (ЗДДС, чл. 21, ал. 6;
        // Directive 2006/112/ЕО, чл. 58) and go under the scheme.
        if (service)
            return QStringLiteral("Ред %1 „%2“ е услуга, която не е далекосъобщителна, радио- и телевизионна или "
                                  "електронна: на лице без ИН по ДДС тя е с място на изпълнение в България (ЗДДС, чл. 21, "
                                  "ал. 1) и се облага с български ДДС, не по режим OSS. Фактурирайте я отделно с "
                                  "български ДДС, или отбележете услугата като електронна в „Склад › Стоки и услуги“, ако е такава.")
                .arg(i + 1)
                .arg(line.description.simplified());
    }
    return {};
}

QString OssService::saleRate(const QString &country, Decimal &rate) const
{
    // The tax is the member state's, at its rates (ЗДДС, чл. 156): the
    // program keeps the ones the company applies.
    const QList<OssRate> kept = rates(country);
    if (kept.isEmpty())
        return QStringLiteral("Няма ставка на ДДС на %1 за режим OSS. Въведете я от „ДДС › Режим OSS › Нова ставка“.")
            .arg(country);
    for (const OssRate &r : kept) {
        if (r.rate == rate)
            return {};
    }
    rate = kept.constFirst().rate;
    return {};
}

OssService::Option OssService::option() const
{
    return Option{fromIsoDate(settingText(db, QStringLiteral("vat.oss_option_from"))),
                  fromIsoDate(settingText(db, QStringLiteral("vat.oss_option_until")))};
}

IdResult OssService::setOption(const QDate &from, const QDate &until) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("vat.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (from.isValid() && until.isValid() && until < from)
            return IdResult::failure(QStringLiteral("Краят на избора трябва да е след началото му."));
        Transaction tx(db);
        const Option kept = option();
        const QDate today = QDate::currentDate();
        // The choice covers two calendar years in any event (Directive
        // 2006/112/ЕО, чл. 59в, пар. 3; ЗДДС, чл. 20а): the year it was
        // taken in and the next.
        if (kept.from.isValid() && kept.from <= today) {
            const QDate bound(kept.from.year() + 1, 12, 31);
            const bool moved = from != kept.from;
            if (moved || (until.isValid() && until < bound))
                return IdResult::failure(
                    QStringLiteral("Изборът за облагане в държавата на клиента и под прага обвързва фирмата за поне две "
                                   "календарни години (ЗДДС, чл. 20а; Директива 2006/112/ЕО, чл. 59в, пар. 3): приложен "
                                   "от %1, той може да се прекрати най-рано от 01.01.%2, с край 31.12.%3 или по-късно.")
                        .arg(kept.from.toString(QStringLiteral("dd.MM.yyyy")))
                        .arg(kept.from.year() + 2)
                        .arg(kept.from.year() + 1));
        }
        if (from.isValid() && until.isValid() && until < QDate(from.year() + 1, 12, 31))
            return IdResult::failure(
                QStringLiteral("Изборът за облагане в държавата на клиента и под прага обвързва фирмата за поне две "
                               "календарни години (ЗДДС, чл. 20а; Директива 2006/112/ЕО, чл. 59в, пар. 3): от %1 краят "
                               "му е най-рано 31.12.%2.")
                    .arg(from.toString(QStringLiteral("dd.MM.yyyy")))
                    .arg(from.year() + 1));
        const auto store = [this](const char *key, const QDate &value) {
            db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET "
                                   "value = excluded.value"),
                    {QString::fromLatin1(key), value.isValid() ? isoDate(value) : QStringLiteral("")});
        };
        store("vat.oss_option_from", from);
        store("vat.oss_option_until", from.isValid() ? until : QDate());
        writeAudit(db, user,
                   from.isValid() ? QStringLiteral("Облагане в държавата на клиента и под прага от %1%2")
                                        .arg(from.toString(QStringLiteral("dd.MM.yyyy")),
                                             until.isValid() ? QStringLiteral(" до ") + until.toString(QStringLiteral("dd.MM.yyyy"))
                                                             : QString())
                                  : QStringLiteral("Изборът за облагане в държавата на клиента е отменен"),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

bool OssService::remoteService(qint64 itemId) const
{
    return db.scalar(QStringLiteral("SELECT remote_service = 1 FROM stock_items WHERE id = ?"), {itemId}).toBool();
}

IdResult OssService::setRemoteService(qint64 itemId, bool on, QString *notice) const
{
    if (notice)
        notice->clear();
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery q = db.exec(QStringLiteral("SELECT kind FROM stock_items WHERE id = ?"), {itemId});
        if (!q.next())
            return IdResult::failure(QStringLiteral("Услугата не съществува."));
        if (on && q.value(0).toString() != QLatin1String("service"))
            return IdResult::failure(
                QStringLiteral("Само услуга може да е далекосъобщителна, радио- и телевизионна или електронна."));
        // The years whose threshold the mark changes: those of the posted
        // sales of the service, and each one's next.
        QList<int> years;
        if (notice && remoteService(itemId) != on) {
            QSqlQuery y = db.exec(QStringLiteral("SELECT DISTINCT CAST(substr(d.doc_date, 1, 4) AS INTEGER) FROM "
                                                 "document_lines l JOIN documents d ON d.id = l.document_id WHERE "
                                                 "l.item_id = ? AND d.kind = 'sell' AND d.status = 'posted'"),
                                  {itemId});
            while (y.next()) {
                for (const int year : {y.value(0).toInt(), y.value(0).toInt() + 1}) {
                    if (!years.contains(year))
                        years.append(year);
                }
            }
            std::sort(years.begin(), years.end());
        }
        QList<qint64> before;
        for (const int year : std::as_const(years)) {
            for (const DisplacedSale &sale : displacedSales(year))
                before.append(sale.documentId);
        }
        db.exec(QStringLiteral("UPDATE stock_items SET remote_service = ? WHERE id = ? AND remote_service <> ?"),
                {on ? 1 : 0, itemId, on ? 1 : 0});
        QStringList named;
        for (const int year : std::as_const(years)) {
            for (const DisplacedSale &sale : displacedSales(year)) {
                if (!before.contains(sale.documentId))
                    named << displacedName(sale);
            }
        }
        if (notice)
            *notice = displacedSentence(QStringLiteral("С отбелязването на услугата"), named);
        return IdResult::success(itemId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString OssService::schemeDocuments()
{
    return QStringLiteral("documents d LEFT JOIN documents o ON o.id = COALESCE(d.storno_of, d.related_doc_id) LEFT "
                          "JOIN documents r ON r.id = o.related_doc_id");
}

QString OssService::schemeMark(const QString &column)
{
    return QStringLiteral("COALESCE(d.%1, o.%1, r.%1)").arg(column);
}

QString OssService::supplyDay(const QString &alias)
{
    return QStringLiteral("COALESCE(%1.tax_event_date, %1.doc_date)").arg(alias);
}

namespace {

// A quarter as the scheme's tables keep it: "2026-1".
QString quarterKey(int year, int quarter) { return QStringLiteral("%1-%2").arg(year).arg(quarter); }
QString quarterKey(const QDate &day) { return quarterKey(day.year(), (day.month() + 2) / 3); }

} // namespace

bool OssService::isFiled(int year, int quarter) const
{
    // Asked of every sale of the scheme posted: kept prepared.
    return keptScalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM oss_filed_quarters WHERE yq = ?)"),
                      {quarterKey(year, quarter)})
        .toBool();
}

IdResult OssService::setFiled(int year, int quarter, bool filed) const
{
    try {
        const QString refused = access::denied(db, user, QStringLiteral("vat.post"));
        if (!refused.isEmpty())
            return IdResult::failure(refused);
        if (quarter < 1 || quarter > 4 || !QDate(year, 1, 1).isValid())
            return IdResult::failure(QStringLiteral("Невалидно тримесечие."));
        const QString key = quarterKey(year, quarter);
        Transaction tx(db);
        if (isFiled(year, quarter) == filed)
            return IdResult::failure(filed ? QStringLiteral("Справката по OSS за %1 тримесечие на %2 г. вече е отбелязана "
                                                            "като подадена.")
                                                 .arg(quarter)
                                                 .arg(year)
                                           : QStringLiteral("Справката по OSS за %1 тримесечие на %2 г. не е отбелязана "
                                                            "като подадена.")
                                                 .arg(quarter)
                                                 .arg(year));
        if (filed) {
            db.exec(QStringLiteral("INSERT INTO oss_filed_quarters (yq, filed_at, filed_by) VALUES (?, datetime('now'), ?)"),
                    {key, user});
        } else {
            // The later returns were made with this one filed: what they
            // declare as its corrections would have nowhere to stand.
            const QList<QString> later = [&] {
                QList<QString> keys;
                QSqlQuery q = db.exec(QStringLiteral("SELECT yq FROM oss_filed_quarters"));
                while (q.next()) {
                    const QStringList parts = q.value(0).toString().split(QLatin1Char('-'));
                    if (parts.size() == 2 && parts[0].toInt() * 4 + parts[1].toInt() > year * 4 + quarter)
                        keys << q.value(0).toString();
                }
                return keys;
            }();
            if (!later.isEmpty())
                return IdResult::failure(QStringLiteral("Има по-късна подадена справка по OSS. Отменете първо нея."));
            db.exec(QStringLiteral("DELETE FROM oss_filed_quarters WHERE yq = ?"), {key});
        }
        writeAudit(db, user,
                   QStringLiteral("Справка по OSS за %1 тримесечие на %2 г.: %3")
                       .arg(quarter)
                       .arg(year)
                       .arg(filed ? QStringLiteral("подадена") : QStringLiteral("отменено подаване")),
                   QStringLiteral("oss_return"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

void OssService::declare(qint64 documentId) const
{
    // The supply's tax event: a sale's own (the day it names, else its
    // date); a note or a storno corrects on its own day (ЗДДС, чл. 115) the
    // quarter of the sale it corrects.
    // Asked of every sale posted: kept prepared.
    QSqlQuery &q = keptStatement(db, QStringLiteral("SELECT d.doc_date, %3, o.id IS NOT NULL, COALESCE(%4, %5) FROM "
                                                    "%1 WHERE d.id = ? AND d.kind = 'sell' AND %2 IS NOT NULL")
                                         .arg(schemeDocuments(), schemeMark(QStringLiteral("oss_country")),
                                              supplyDay(QStringLiteral("d")), supplyDay(QStringLiteral("r")),
                                              supplyDay(QStringLiteral("o"))))
                       .run({documentId});
    if (!q.next()) {
        q.finish();
        return;
    }
    const bool correction = q.value(2).toBool();
    const QDate own = fromIsoDate(q.value(correction ? 0 : 1).toString());
    const QDate supply = correction ? fromIsoDate(q.value(3).toString()) : own;
    q.finish();
    if (!own.isValid() || !supply.isValid())
        return;
    // A filed return stays as declared: the first open one after it takes
    // the line (Регламент за изпълнение (ЕС) № 282/2011, чл. 61, пар. 1).
    int year = own.year();
    int quarter = (own.month() + 2) / 3;
    for (int step = 0; step < 400 && isFiled(year, quarter); ++step) {
        year += quarter / 4;
        quarter = quarter % 4 + 1;
    }
    db.exec(QStringLiteral("INSERT INTO oss_declared (document_id, quarter, supply_quarter) VALUES (?, ?, ?) ON CONFLICT "
                           "(document_id) DO UPDATE SET quarter = excluded.quarter, supply_quarter = "
                           "excluded.supply_quarter"),
            {documentId, quarterKey(year, quarter), quarterKey(supply)});
}

QList<OssQuarterRow> OssService::quarter(int year, int quarter) const
{
    if (quarter < 1 || quarter > 4)
        return {};
    // Each document the return declares (declare), with the quarter of the
    // supply it declares or corrects: another quarter's makes it a
    // correction of that one. A storno or a whole credit note of an invoice
    // takes it out of the count. A document is declared by each of its
    // rates, as its VAT entries hold them: the return gives the base and the
    // tax by rate (Directive 2006/112/ЕО, чл. 369ж, пар. 1); one kept
    // without entries by its own figures.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT %2, COALESCE(%3, 'goods'), COALESCE(v.rate_micros, d.vat_rate_micros, o.vat_rate_micros, "
                       "r.vat_rate_micros, 0), t.supply_quarter, COALESCE(v.base_cents, d.vat_base_cents, 0), "
                       "COALESCE(v.vat_cents, d.vat_amount_cents, 0), CASE WHEN o.id IS NULL THEN 1 WHEN d.storno_of = "
                       "o.id AND o.related_doc_id IS NULL THEN -1 ELSE 0 END FROM %1 JOIN oss_declared t ON "
                       "t.document_id = d.id LEFT JOIN vat_entries v ON v.document_id = d.id AND v.deal_code = 'OSS' "
                       "WHERE d.kind = 'sell' AND d.status = 'posted' AND t.quarter = ? AND %2 IS NOT NULL")
            .arg(schemeDocuments(), schemeMark(QStringLiteral("oss_country")), schemeMark(QStringLiteral("oss_kind"))),
        {quarterKey(year, quarter)});
    const QString own = quarterKey(year, quarter);
    QMap<std::tuple<QString, QString, QString, qint64>, OssQuarterRow> groups;
    while (q.next()) {
        const QString supply = q.value(3).toString();
        QString corrects;
        // A key that sorts the quarter's own sales first, then corrections
        // by the quarter they correct.
        QString order;
        if (supply != own) {
            const QStringList parts = supply.split(QLatin1Char('-'));
            corrects = parts.size() == 2 ? QStringLiteral("%1/%2").arg(parts[1], parts[0]) : supply;
            order = supply;
        }
        const QString country = q.value(0).toString();
        const QString kind = q.value(1).toString();
        const qint64 rate = q.value(2).toLongLong();
        OssQuarterRow &row = groups[{order, country, kind, -rate}];
        row.country = country;
        row.kind = kind;
        row.rate = Decimal{rate};
        row.corrects = corrects;
        row.base += Money{q.value(4).toLongLong()};
        row.vat += Money{q.value(5).toLongLong()};
        row.count += corrects.isEmpty() ? q.value(6).toInt() : 1;
    }
    QList<OssQuarterRow> rows;
    for (const OssQuarterRow &row : std::as_const(groups)) {
        // A sale reversed within its quarter leaves nothing to declare.
        if (row.count != 0 || row.base.cents != 0 || row.vat.cents != 0)
            rows.append(row);
    }
    return rows;
}

} // namespace tolmo
