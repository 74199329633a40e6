// The invoice of an OSS sale: the member state's tax goes to the OSS
// liability account instead of the output VAT; the threshold of distance
// sales past which goods sent to consumers are taxed where they arrive.
#include "services/vat/OssService.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/common/MemberStates.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/ChartService.h"
#include "services/vat/VatService.h"

#include <QMap>
#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

IdResult OssService::sell(const OssSale &sale, bool post) const
{
    try {
        const QString country = sale.country.trimmed().toUpper();
        const QString refused = stateRefusal(country, sale.kind);
        if (!refused.isEmpty())
            return IdResult::failure(refused);
        if (sale.rate.value <= 0)
            return IdResult::failure(QStringLiteral("Въведете ставката на ДДС в %1.").arg(country));
        if (sale.partnerId <= 0)
            return IdResult::failure(
                QStringLiteral("Изберете клиента (за продажби на физически лица може да е един общ контрагент)."));
        DocumentService documents(db, user, PostingAccounts::standard());
        // The rights of a sales invoice are checked before anything is made,
        // the OSS account included.
        QString refusal = documents.deny(QStringLiteral("ФА"), QStringLiteral("sell"), "enter");
        if (refusal.isEmpty() && post)
            refusal = documents.deny(QStringLiteral("ФА"), QStringLiteral("sell"), "post");
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);

        DocumentInput input;
        input.typeCode = QStringLiteral("ФА");
        input.date = sale.date;
        input.partnerId = sale.partnerId;
        const QString basis = sale.basis.simplified();
        input.basis = basis.isEmpty() ? QStringLiteral("Продажба по режим OSS · %1").arg(country) : basis;
        input.dealCode = QStringLiteral("OSS");
        input.dueDate = sale.date;
        input.extras.vatBasis = QStringLiteral("ДДС на %1 по режим OSS").arg(country);
        input.extras.ossCountry = country;
        input.extras.ossKind = sale.kind;
        input.posting.kind = DocKind::sell;
        input.posting.account = sale.account;
        input.posting.base = sale.base;
        input.posting.vatRate = sale.rate;

        // The member state's rate and tax, its account and the marks of the
        // scheme are the document service's, as for a sale typed in the
        // editor (VatPosting.cpp); the account is made inside the sale's
        // transaction, so a refused sale leaves the chart as it was.
        Transaction tx(db);
        const IdResult saved = documents.save(input, false);
        if (!saved.ok())
            return saved;
        if (post) {
            const IdResult posted = documents.post(saved.id);
            if (!posted.ok())
                return posted;
        }
        tx.commit();
        return IdResult::success(saved.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

namespace {

// Deals of a supply taxed here, which goods sent to a consumer elsewhere in
// the Union carry below the threshold.
const QString homeDeals = QStringLiteral("('20', '09')");

} // namespace

QMap<QDate, Money> OssService::distanceSalesByDay(int year, qint64 exceptDocument, const QDate &upTo) const
{
    const QString from = QStringLiteral("%1-01-01").arg(year, 4, 10, QLatin1Char('0'));
    const QString to = upTo.isValid() && upTo.year() == year ? isoDate(upTo)
                                                              : QStringLiteral("%1-12-31").arg(year, 4, 10, QLatin1Char('0'));
    QMap<QDate, Money> days;
    // Every sale of the scheme, its notes and its stornos, each on its own
    // day (schemeDocuments).
    QSqlQuery oss = db.exec(QStringLiteral("SELECT d.doc_date, SUM(d.vat_base_cents) FROM %1 WHERE d.kind = 'sell' AND "
                                           "d.status = 'posted' AND %2 = 'goods' AND d.id <> ? AND d.doc_date BETWEEN ? "
                                           "AND ? GROUP BY 1")
                                .arg(schemeDocuments(), schemeMark(QStringLiteral("oss_kind"))),
                            {exceptDocument, from, to});
    while (oss.next())
        days[QDate::fromString(oss.value(0).toString(), Qt::ISODate)] += Money{oss.value(1).toLongLong()};
    // Goods taxed here: the item lines that are not services, and of a
    // document without item lines its entries when it books no service
    // income; by the buyer's country, which the list of members decides. A
    // storno or a whole credit note keeps neither the item lines nor the
    // marks of what it reverses: it counts the figures of the sale it
    // reverses, negated, on its own day.
    const QString lines = QStringLiteral(
        "SELECT upper(p.country), c.doc_date, %3SUM(l.base_cents) FROM document_lines l JOIN documents d ON d.id = "
        "l.document_id %1 JOIN partners p ON p.id = d.partner_id LEFT JOIN stock_items i ON i.id = l.item_id WHERE "
        "d.kind = 'sell' AND d.status = 'posted' AND %2 AND c.status = 'posted' AND c.id <> ? AND c.doc_date BETWEEN "
        "? AND ? AND l.deal_code IN %4 AND l.account_code NOT GLOB '703*' AND COALESCE(i.kind, 'goods') <> 'service' "
        "AND COALESCE(p.vat_number, '') = '' AND upper(COALESCE(p.country, 'BG')) <> 'BG' GROUP BY 1, 2");
    const QString entries = QStringLiteral(
        "SELECT upper(p.country), c.doc_date, %3SUM(v.base_cents) FROM vat_entries v JOIN documents d ON d.id = "
        "v.document_id %1 JOIN partners p ON p.id = d.partner_id WHERE d.kind = 'sell' AND d.status = 'posted' AND "
        "%2 AND c.status = 'posted' AND c.id <> ? AND c.doc_date BETWEEN ? AND ? AND v.deal_code IN %4 AND "
        "COALESCE(p.vat_number, '') = '' AND upper(COALESCE(p.country, 'BG')) <> 'BG' AND NOT EXISTS (SELECT 1 FROM "
        "document_lines l WHERE l.document_id = d.id) AND NOT EXISTS (SELECT 1 FROM entries e WHERE e.document_id = "
        "d.id AND e.credit_code GLOB '703*') GROUP BY 1, 2");
    const QString own = QStringLiteral("JOIN documents c ON c.id = d.id");
    const QString reversal = QStringLiteral("JOIN documents c ON c.storno_of = d.id");
    const QString sale = QStringLiteral("d.storno_of IS NULL");
    QStringList parts;
    for (const QString &part : {lines, entries}) {
        parts << part.arg(own, sale, QString(), homeDeals);
        parts << part.arg(reversal, sale, QStringLiteral("-"), homeDeals);
    }
    QVariantList values;
    for (int i = 0; i < 4; ++i)
        values << exceptDocument << from << to;
    QSqlQuery q = db.exec(parts.join(QStringLiteral(" UNION ALL ")), values);
    while (q.next()) {
        if (states::isMemberStateForGoods(q.value(0).toString()))
            days[QDate::fromString(q.value(1).toString(), Qt::ISODate)] += Money{q.value(2).toLongLong()};
    }
    return days;
}

namespace {

// The day a year's sales, added up day by day, first passed the threshold;
// invalid while they have not. Once they pass it the goods are supplied
// where they arrive "as from that time" (Directive 2006/112/ЕО, чл. 59в,
// пар. 2; ЗДДС, чл. 20а), so a credit note that later brings the total back
// under it does not bring the place of supply back.
QDate passedOn(const QMap<QDate, Money> &days, Money *total)
{
    QDate passed;
    Money sofar;
    for (auto day = days.constBegin(); day != days.constEnd(); ++day) {
        sofar += day.value();
        if (!passed.isValid() && sofar > Money{OssService::distanceThresholdCents})
            passed = day.key();
    }
    if (total)
        *total = sofar;
    return passed;
}

QString shortDate(const QDate &date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

} // namespace

Money OssService::distanceSales(int year, qint64 exceptDocument, const QDate &upTo) const
{
    Money total;
    passedOn(distanceSalesByDay(year, exceptDocument, upTo), &total);
    return total;
}

QDate OssService::thresholdPassedOn(int year, Money *total) const
{
    return passedOn(distanceSalesByDay(year, 0, QDate()), total);
}

QString OssService::distanceSaleRefusal(const Document &document) const
{
    if (document.kind != DocKind::sell || document.stornoOf > 0 || document.partnerId <= 0)
        return {};
    // Asked of every sale posted: kept prepared. The country of a buyer
    // without a VAT number; empty for one with a number.
    const QString country =
        keptScalar(db, QStringLiteral("SELECT CASE WHEN trim(COALESCE(vat_number, '')) = '' THEN "
                                      "upper(trim(COALESCE(country, ''))) ELSE '' END FROM partners WHERE id = ?"),
                   {document.partnerId})
            .toString();
    if (country.isEmpty() || country == QLatin1String("BG") || !states::isMemberStateForGoods(country))
        return {};
    // The goods of this document taxed here: its item lines that are not
    // services, or, without item lines, its entries when it books no
    // service income.
    Money goods;
    if (!document.docLines.isEmpty()) {
        for (const DocLine &line : document.docLines) {
            if ((line.dealCode != QLatin1String("20") && line.dealCode != QLatin1String("09"))
                || line.accountCode.startsWith(QLatin1String("703")))
                continue;
            if (line.itemId > 0
                && db.scalar(QStringLiteral("SELECT kind = 'service' FROM stock_items WHERE id = ?"), {line.itemId})
                       .toBool())
                continue;
            goods += line.base;
        }
    } else {
        for (const EntryLine &line : document.lines) {
            if (line.credit.startsWith(QLatin1String("703")))
                return {};
        }
        for (const VatEntry &entry : VatService(db).entries(document.id)) {
            if (entry.dealCode == QLatin1String("20") || entry.dealCode == QLatin1String("09"))
                goods += entry.base;
        }
    }
    if (goods.cents <= 0)
        return {};
    // Past the threshold in the year before, or with this sale in this
    // year, the goods are supplied where they arrive, the sale that passes
    // it already (чл. 20а; Directive 2006/112/ЕО, чл. 33, буква „а“, and
    // чл. 59в): that state's VAT, under OSS, and no Bulgarian tax.
    const int year = document.date.year();
    const Money threshold{distanceThresholdCents};
    const QDate lastYear = thresholdPassedOn(year - 1);
    // The threshold is passed at the sale that takes the year's sales past
    // it, and from then on: a sale dated before that day, entered later,
    // counts the sales up to its own day.
    Money sofar;
    const QDate passed = passedOn(distanceSalesByDay(year, document.id, document.date), &sofar);
    if (!lastYear.isValid() && !passed.isValid() && sofar + goods <= threshold)
        return {};
    const QDate since = lastYear.isValid() ? lastYear : passed;
    const QString when = since.isValid()
        ? QStringLiteral("През %1 г. те надхвърлиха прага на %2").arg(QString::number(since.year()), shortDate(since))
        : QStringLiteral("С тази фактура за %1 г. те стават %2 EUR").arg(QString::number(year), (sofar + goods).toString());
    return QStringLiteral("Дистанционните продажби на стоки на лица без ИН по ДДС в други държави членки надхвърлят "
                          "прага от %1 EUR за година (ЗДДС, чл. 20а). %2: доставката е с място на изпълнение в %3 и се "
                          "облага с ДДС на %3. Издайте я като продажба по режим OSS („ДДС › OSS“).")
        .arg(threshold.toString(), when, country);
}

} // namespace tolmo
