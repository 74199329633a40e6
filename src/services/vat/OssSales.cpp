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

#include <algorithm>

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
        // An invoice issued before its supply is one of an advance, whose
        // tax event is the payment (ЗДДС, чл. 25, ал. 7).
        if (sale.taxEventDate.isValid() && sale.taxEventDate > sale.date)
            return IdResult::failure(
                QStringLiteral("Датата на данъчното събитие %1 е след датата на фактурата %2. Фактура, издадена преди "
                               "доставката, е за авансово плащане (ЗДДС, чл. 25, ал. 7): въведете по-ранна дата на "
                               "данъчното събитие или я оставете празна.")
                    .arg(sale.taxEventDate.toString(QStringLiteral("dd.MM.yyyy")),
                         sale.date.toString(QStringLiteral("dd.MM.yyyy"))));
        if (sale.taxEventDate.isValid() && sale.taxEventDate < sale.date)
            input.extras.taxEventDate = sale.taxEventDate;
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

// Whether a supply of `kind` to a consumer in `country` is one the threshold
// counts: Northern Ireland is a member state for goods only (ЗДДС, чл. 168а).
bool countedAbroad(const QString &country, const QString &kind)
{
    return country != QLatin1String("BG")
        && (kind == QLatin1String("services") ? states::isMemberState(country) : states::isMemberStateForGoods(country));
}

} // namespace

QList<OssService::DistanceRow> OssService::distanceRows(int year, qint64 pending, const QDate &upTo) const
{
    const QString from = QStringLiteral("%1-01-01").arg(year, 4, 10, QLatin1Char('0'));
    const QString to = upTo.isValid() && upTo.year() == year ? isoDate(upTo)
                                                              : QStringLiteral("%1-12-31").arg(year, 4, 10, QLatin1Char('0'));
    QList<DistanceRow> rows;
    // Every sale of the scheme, its notes and its stornos, each on its own
    // day (schemeDocuments): goods, and services, which a company
    // established here declares under it past the threshold (ЗДДС, чл. 21,
    // ал. 7).
    // A sale counts on the day of its supply, which a late invoice names
    // (Directive 2006/112/ЕО, чл. 59в, пар. 2: "as of that time"); a note and
    // a storno on their own.
    QSqlQuery oss = db.exec(QStringLiteral("SELECT %3, d.id, d.vat_base_cents FROM %1 WHERE d.kind = 'sell' AND "
                                           "(d.status = 'posted' OR d.id = ?) AND %2 IN ('goods', 'services') AND "
                                           "%3 BETWEEN ? AND ?")
                                .arg(schemeDocuments(), schemeMark(QStringLiteral("oss_kind")), supplyDay(QStringLiteral("d"))),
                            {pending, from, to});
    while (oss.next())
        rows.append({fromIsoDate(oss.value(0).toString()), oss.value(1).toLongLong(), 0, Money{oss.value(2).toLongLong()}});
    // Supplies taxed here: the item lines of goods, and of services of
    // telecommunications, broadcasting or given electronically (ЗДДС, чл. 21,
    // ал. 6; Directive 2006/112/ЕО, чл. 58), the mark of the item; other
    // services, and lines on service income (703) without such an item, are
    // supplied where the supplier is and stay out. A document without item
    // lines counts its entries when it books no service income. By the
    // buyer's country, which the list of members decides. A storno or a
    // whole credit note keeps neither the item lines nor the marks of what
    // it reverses: it counts the figures of the sale it reverses, negated,
    // on its own day.
    const QString lines = QStringLiteral(
        "SELECT upper(p.country), %6, c.id, %5, CASE WHEN COALESCE(i.remote_service, 0) = 1 THEN 'services' "
        "ELSE 'goods' END, %3SUM(l.base_cents) FROM document_lines l JOIN documents d ON d.id = l.document_id %1 JOIN "
        "partners p ON p.id = d.partner_id LEFT JOIN stock_items i ON i.id = l.item_id WHERE d.kind = 'sell' AND "
        "(d.status = 'posted' OR d.id = ?) AND %2 AND (c.status = 'posted' OR c.id = ?) AND %6 BETWEEN ? AND "
        "? AND l.deal_code IN %4 AND (COALESCE(i.remote_service, 0) = 1 OR (l.account_code NOT GLOB '703*' AND "
        "COALESCE(i.kind, 'goods') <> 'service')) AND COALESCE(p.vat_number, '') = '' AND upper(COALESCE(p.country, "
        "'BG')) <> 'BG' GROUP BY 1, 2, 3, 4, 5");
    const QString entries = QStringLiteral(
        "SELECT upper(p.country), %6, c.id, %5, 'goods', %3SUM(v.base_cents) FROM vat_entries v JOIN documents "
        "d ON d.id = v.document_id %1 JOIN partners p ON p.id = d.partner_id WHERE d.kind = 'sell' AND (d.status = "
        "'posted' OR d.id = ?) AND %2 AND (c.status = 'posted' OR c.id = ?) AND %6 BETWEEN ? AND ? AND "
        "v.deal_code IN %4 AND COALESCE(p.vat_number, '') = '' AND upper(COALESCE(p.country, 'BG')) <> 'BG' AND NOT "
        "EXISTS (SELECT 1 FROM document_lines l WHERE l.document_id = d.id) AND NOT EXISTS (SELECT 1 FROM entries e "
        "WHERE e.document_id = d.id AND e.credit_code GLOB '703*') GROUP BY 1, 2, 3, 4");
    const QString own = QStringLiteral("JOIN documents c ON c.id = d.id");
    const QString reversal = QStringLiteral("JOIN documents c ON c.storno_of = d.id");
    const QString sale = QStringLiteral("d.storno_of IS NULL");
    // Of a sale's own figures its id; a note's and a reversal's are not a
    // sale's.
    const QString ownSale = QStringLiteral("CASE WHEN d.related_doc_id IS NULL THEN d.id ELSE 0 END");
    QStringList parts;
    for (const QString &part : {lines, entries}) {
        parts << part.arg(own, sale, QString(), homeDeals, ownSale, supplyDay(QStringLiteral("c")));
        parts << part.arg(reversal, sale, QStringLiteral("-"), homeDeals, QStringLiteral("0"), supplyDay(QStringLiteral("c")));
    }
    QVariantList values;
    for (int i = 0; i < 4; ++i)
        values << pending << pending << from << to;
    QSqlQuery q = db.exec(parts.join(QStringLiteral(" UNION ALL ")), values);
    while (q.next()) {
        if (countedAbroad(q.value(0).toString(), q.value(4).toString()))
            rows.append({fromIsoDate(q.value(1).toString()), q.value(2).toLongLong(), q.value(3).toLongLong(),
                         Money{q.value(5).toLongLong()}});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const DistanceRow &a, const DistanceRow &b) {
        return a.date != b.date ? a.date < b.date : a.document < b.document;
    });
    return rows;
}

namespace {

// Whether sales of `before` and a sale of `own` after them are past the
// threshold: the sale that takes the year over it is supplied abroad already
// (Directive 2006/112/ЕО, чл. 59в, пар. 2).
bool takesPast(Money before, Money own)
{
    return before + own > Money{OssService::distanceThresholdCents};
}

// The day a year's sales, added up day by day, first passed the threshold;
// invalid while they have not. Once they pass it the supplies are made
// where they arrive "as from that time" (Directive 2006/112/ЕО, чл. 59в,
// пар. 2; ЗДДС, чл. 20а), so a credit note that later brings the total back
// under it does not bring the place of supply back.
template <typename Rows> QDate passedOn(const Rows &rows, Money *total)
{
    QDate passed;
    Money sofar;
    for (qsizetype i = 0; i < rows.size();) {
        const QDate day = rows[i].date;
        Money ofDay;
        for (; i < rows.size() && rows[i].date == day; ++i)
            ofDay += rows[i].base;
        if (!passed.isValid() && takesPast(sofar, ofDay))
            passed = day;
        sofar += ofDay;
    }
    if (total)
        *total = sofar;
    return passed;
}

QString shortDate(const QDate &date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

} // namespace

Money OssService::distanceSales(int year) const
{
    Money total;
    passedOn(distanceRows(year, 0, QDate()), &total);
    return total;
}

QDate OssService::thresholdPassedOn(int year, Money *total) const
{
    return passedOn(distanceRows(year, 0, QDate()), total);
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
    if (country.isEmpty() || !countedAbroad(country, QStringLiteral("goods")))
        return {};
    // The supplies of this document taxed here that the threshold counts,
    // and the year's others up to its day, as the threshold adds them up.
    // On the day of its supply, as the threshold counts it (supplyDay).
    const QDate day = document.extras.taxEventDate.isValid() ? document.extras.taxEventDate : document.date;
    const int year = day.year();
    Money own;
    QList<DistanceRow> others;
    for (const DistanceRow &row : distanceRows(year, document.id, day)) {
        if (row.document != document.id)
            others.append(row);
        else if (row.sale == document.id)
            own += row.base;
    }
    Money sofar;
    const QDate passed = passedOn(others, &sofar);
    if (own.cents <= 0)
        return {};
    // Below the threshold too, while the company's choice stands (ЗДДС,
    // чл. 20а; Directive 2006/112/ЕО, чл. 59в, пар. 3).
    const Option chosen = option();
    if (chosen.covers(day))
        return QStringLiteral("От %1 фирмата е избрала мястото на изпълнение на дистанционните продажби на стоки и на "
                              "далекосъобщителните, радио- и телевизионните и електронните услуги на лица без ИН по ДДС в "
                              "други държави членки да е в държавата на клиента и под прага от %2 EUR (ЗДДС, чл. 20а; "
                              "Директива 2006/112/ЕО, чл. 59в, пар. 3): доставката е с място на изпълнение в %3 и се "
                              "облага с ДДС на %3. Издайте я като продажба по режим OSS („ДДС › OSS“).")
            .arg(shortDate(chosen.from), Money{distanceThresholdCents}.toString(), country);
    // Past the threshold in the year before, or with this sale in this
    // year, the supplies are made where the buyer is, the sale that passes
    // it already (чл. 20а и чл. 21, ал. 7; Directive 2006/112/ЕО, чл. 33,
    // буква „а“, and чл. 59в): that state's VAT, under OSS, and no
    // Bulgarian tax. A sale dated before the crossing, entered later,
    // counts the sales up to its own day.
    const QDate lastYear = thresholdPassedOn(year - 1);
    if (!lastYear.isValid() && !passed.isValid() && !takesPast(sofar, own))
        return {};
    const QString when = lastYear.isValid()
        ? QStringLiteral("През %1 г. те надхвърлиха прага на %2").arg(QString::number(lastYear.year()), shortDate(lastYear))
        : (passed.isValid()
               ? QStringLiteral("През %1 г. те надхвърлиха прага на %2").arg(QString::number(year), shortDate(passed))
               : QStringLiteral("С тази фактура за %1 г. те стават %2 EUR").arg(QString::number(year), (sofar + own).toString()));
    return QStringLiteral("Дистанционните продажби на стоки и далекосъобщителните, радио- и телевизионните и "
                          "електронните услуги на лица без ИН по ДДС в други държави членки надхвърлят прага от %1 EUR "
                          "за година (ЗДДС, чл. 20а и чл. 21, ал. 7). %2: доставката е с място на изпълнение в %3 и се "
                          "облага с ДДС на %3. Издайте я като продажба по режим OSS („ДДС › OSS“).")
        .arg(Money{distanceThresholdCents}.toString(), when, country);
}

QString OssService::schemeSaleRefusal(const Document &document) const
{
    if (document.kind != DocKind::sell || document.stornoOf > 0 || document.extras.relatedDocId > 0)
        return {};
    const QDate day = document.extras.taxEventDate.isValid() ? document.extras.taxEventDate : document.date;
    // The company's choice, or a year before past the threshold, puts the
    // place of supply abroad (ЗДДС, чл. 20а; Directive 2006/112/ЕО, чл. 59в,
    // пар. 1 и 3).
    if (option().covers(day) || thresholdPassedOn(day.year() - 1).isValid())
        return {};
    // This sale counted, as the threshold adds the year up to its day: the
    // sale that takes the year past it is made abroad already (пар. 2).
    Money sofar;
    const QDate passed = passedOn(distanceRows(day.year(), document.id, day), &sofar);
    if (passed.isValid())
        return {};
    return QStringLiteral("Дистанционните продажби на стоки и далекосъобщителните, радио- и телевизионните и "
                          "електронните услуги на лица без ИН по ДДС в други държави членки за %1 г. с тази фактура са "
                          "%2 EUR и не надхвърлят прага от %3 EUR (ЗДДС, чл. 20а; Директива 2006/112/ЕО, чл. 59в, пар. "
                          "1): доставката е с място на изпълнение в България и се облага с български ДДС. Издайте я с "
                          "български ДДС или изберете облагане в държавата на клиента („Избор под прага“ в „ДДС › OSS“).")
        .arg(QString::number(day.year()), sofar.toString(), Money{distanceThresholdCents}.toString());
}

QList<OssService::DisplacedSale> OssService::displacedSales(int year) const
{
    // Once passed, the threshold stays passed for the year, whatever notes
    // follow (passedOn).
    // The company's choice puts its sales abroad below the threshold too.
    bool past = thresholdPassedOn(year - 1).isValid();
    const Option chosen = option();
    QList<qint64> ids;
    QMap<qint64, Money> bases;
    Money sofar;
    for (const DistanceRow &row : distanceRows(year, 0, QDate())) {
        if (row.sale > 0 && (past || chosen.covers(row.date) || takesPast(sofar, row.base)) && !ids.contains(row.sale))
            ids.append(row.sale);
        if (row.sale > 0)
            bases[row.sale] += row.base;
        sofar += row.base;
        past = past || takesPast(sofar, Money{});
    }
    QList<DisplacedSale> displaced;
    for (const qint64 id : std::as_const(ids)) {
        // Reversed or credited whole, the sale is corrected.
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT d.type_code, d.number, d.doc_date, upper(p.country), (SELECT COALESCE(SUM(c.vat_base_cents), "
                           "0) FROM documents c WHERE c.status = 'posted' AND (c.storno_of = d.id OR c.related_doc_id = "
                           "d.id)) FROM documents d JOIN partners p ON p.id = d.partner_id WHERE d.id = ?"),
            {id});
        if (!q.next() || bases.value(id) + Money{q.value(4).toLongLong()} <= Money{})
            continue;
        Document sale;
        sale.typeCode = q.value(0).toString();
        sale.number = q.value(1).toString();
        displaced.append({id, sale.reference(), fromIsoDate(q.value(2).toString()), q.value(3).toString(), bases.value(id)});
    }
    return displaced;
}

QString OssService::displacedNotice(qint64 documentId) const
{
    // Only a sale the threshold counts can move it: one under the scheme,
    // or one to a buyer without a VAT number in another member state.
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1, d.oss_country IS NOT NULL, CASE WHEN trim(COALESCE("
                                         "p.vat_number, '')) = '' THEN upper(trim(COALESCE(p.country, ''))) ELSE '' END "
                                         "FROM documents d LEFT JOIN partners p ON p.id = d.partner_id WHERE d.id = ? "
                                         "AND d.kind = 'sell' AND d.status = 'posted'")
                              .arg(supplyDay(QStringLiteral("d"))),
                          {documentId});
    if (!q.next() || (!q.value(1).toBool() && !countedAbroad(q.value(2).toString(), QStringLiteral("goods"))))
        return {};
    const QDate day = fromIsoDate(q.value(0).toString());
    QStringList named;
    for (const int year : {day.year(), day.year() + 1}) {
        for (const DisplacedSale &sale : displacedSales(year)) {
            if (sale.documentId != documentId && sale.date >= day)
                named << displacedName(sale);
        }
    }
    return displacedSentence(QStringLiteral("С тази продажба"), named);
}

QString OssService::displacedSentence(const QString &lead, const QStringList &named)
{
    if (named.isEmpty())
        return {};
    const bool one = named.size() == 1;
    return QStringLiteral("%1 дистанционните продажби надхвърлят прага от %2 EUR по-рано (ЗДДС, чл. 20а и чл. 21, ал. "
                          "7): %3 вече %4 с място на изпълнение в държавата на клиента. %5")
        .arg(lead, Money{distanceThresholdCents}.toString(), named.join(QStringLiteral(", ")),
             one ? QStringLiteral("е") : QStringLiteral("са"), displacedAdvice(named.size()));
}

QString OssService::displacedName(const DisplacedSale &sale)
{
    return QStringLiteral("%1 от %2 (%3, %4 EUR)")
        .arg(sale.reference, shortDate(sale.date), sale.country, sale.base.toString());
}

QString OssService::displacedAdvice(qsizetype count)
{
    return QStringLiteral("Издайте кредитно известие към %1 (ЗДДС, чл. 115) и я издайте отново като продажба по режим OSS.")
        .arg(count == 1 ? QStringLiteral("нея") : QStringLiteral("всяка"));
}

} // namespace tolmo
