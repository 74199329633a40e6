#include "services/vat/DeregistrationService.h"

#include "data/Database.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/common/Access.h"
#include "services/company/CompanyService.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/Ledger.h"
#include "services/vat/HeldGoods.h"
#include "services/vat/VatRegistration.h"
#include "services/vat/VatService.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

const QString protocolKey = QStringLiteral("vat.deregistration_protocol");

qint64 issuedProtocol(const Database &db)
{
    // A protocol reversed since no longer counts.
    return db
        .scalar(QStringLiteral("SELECT d.id FROM settings s JOIN documents d ON d.id = CAST(s.value AS INTEGER) "
                               "WHERE s.key = ? AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id)"),
                {protocolKey})
        .toLongLong();
}

// Whether a posted purchase invoice brought the asset's cost onto its account.
bool boughtOnInvoice(const Database &db, const FixedAsset &asset)
{
    return db
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents d JOIN entries e ON e.document_id = d.id WHERE "
                               "d.kind = 'buy' AND d.status = 'posted' AND d.storno_of IS NULL AND e.debit_code = ? "
                               "AND e.amount_cents = ?)"),
                {asset.account, asset.cost.cents})
        .toBool();
}

// The part of what a stock account holds on the last day beyond the goods
// of the catalogue (`balance`) that was bought with a tax credit, by the
// rate of the purchase: booked without items, these goods are told apart
// only by the account's purchases. The account's inflow (opening and
// debits, as the balance plus the credits up to the day) is held in the
// share of the balance; within it a purchase invoice or protocol debiting
// the account counts with the credit of its lines on the account, or of its
// VAT entries: none for a deal without credit or a supply without tax.
// Debits that are no purchase (openings, production, transfers) are taken
// as bought with credit at the standard rate, as the accountant can lower
// the base for them on the protocol's form.
QMap<qint64, Money> creditedStock(const Database &db, const QString &account, Money balance, const QDate &lastDay)
{
    const QString day = isoDate(lastDay);
    const QString purchase = QStringLiteral(
        "d.kind IN ('buy', 'vop') AND d.status = 'posted' AND d.doc_date <= ? AND d.storno_of IS NULL AND NOT EXISTS "
        "(SELECT 1 FROM documents x WHERE x.storno_of = d.id)");
    const qint64 credits =
        db.scalar(QStringLiteral("SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e JOIN documents d ON d.id = "
                                 "e.document_id WHERE e.credit_code = ? AND d.status = 'posted' AND d.doc_date <= ?"),
                  {account, day})
            .toLongLong();
    const qint64 inflow = balance.cents + credits;
    QMap<qint64, Money> credited;
    if (inflow <= 0)
        return credited;
    // Invoices with item lines on the account: the lines whose deal gives
    // credit and that carry tax.
    QSqlQuery lines = db.exec(
        QStringLiteral("SELECT l.vat_rate_micros, SUM(l.base_cents) FROM document_lines l JOIN documents d ON d.id = "
                       "l.document_id JOIN vat_deals k ON k.code = l.deal_code WHERE l.account_code = ? AND %1 AND "
                       "k.no_credit = 0 AND l.vat_cents <> 0 GROUP BY 1")
            .arg(purchase),
        {account, day});
    while (lines.next())
        credited[lines.value(0).toLongLong()] += Money{lines.value(1).toLongLong()};
    lines.finish();
    // Invoices without lines on the account: their debit to it in the share
    // of their VAT entries that gave credit, at the rate of the largest.
    QSqlQuery entries = db.exec(
        QStringLiteral("SELECT SUM(e.amount_cents), (SELECT SUM(v.base_cents) FROM vat_entries v JOIN vat_deals k ON "
                       "k.code = v.deal_code WHERE v.document_id = d.id AND k.no_credit = 0 AND "
                       "COALESCE(v.deductible_cents, v.vat_cents) <> 0), (SELECT SUM(v.base_cents) FROM vat_entries v "
                       "WHERE v.document_id = d.id), (SELECT v.rate_micros FROM vat_entries v JOIN vat_deals k ON "
                       "k.code = v.deal_code WHERE v.document_id = d.id AND k.no_credit = 0 AND "
                       "COALESCE(v.deductible_cents, v.vat_cents) <> 0 ORDER BY v.base_cents DESC LIMIT 1) FROM "
                       "entries e JOIN documents d ON d.id = e.document_id WHERE e.debit_code = ? AND %1 AND NOT "
                       "EXISTS (SELECT 1 FROM document_lines l WHERE l.document_id = d.id AND l.account_code = ?) "
                       "GROUP BY d.id")
            .arg(purchase),
        {account, day, account});
    while (entries.next()) {
        const qint64 debit = entries.value(0).toLongLong();
        const qint64 creditBase = entries.value(1).toLongLong();
        const qint64 allBase = entries.value(2).toLongLong();
        if (creditBase == 0 || allBase == 0 || entries.value(3).isNull())
            continue;
        credited[entries.value(3).toLongLong()] +=
            Money{creditBase == allBase ? debit : mulDivRound(debit, creditBase, allBase)};
    }
    entries.finish();
    const qint64 purchases =
        db.scalar(QStringLiteral("SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e JOIN documents d ON d.id = "
                                 "e.document_id WHERE e.debit_code = ? AND %1")
                      .arg(purchase),
                  {account, day})
            .toLongLong();
    const qint64 other = inflow - purchases;
    if (other > 0)
        credited[20 * Decimal::scale] += Money{other};
    // What is held is the balance's share of every part of the inflow.
    QMap<qint64, Money> held;
    for (auto it = credited.cbegin(); it != credited.cend(); ++it) {
        const Money part{mulDivRound(std::max<qint64>(it.value().cents, 0), balance.cents, inflow)};
        if (part.cents > 0)
            held.insert(it.key(), part);
    }
    return held;
}

std::unique_ptr<HeldGoodsReader> &heldGoodsReader()
{
    static std::unique_ptr<HeldGoodsReader> reader;
    return reader;
}

// The rate at which goods held from a delivery are taxed, or none when no
// tax credit was used for them (ЗДДС, чл. 111, ал. 1): a purchase or a
// protocol by the deal and tax of its lines of the item, or of its VAT
// entries when it has none, at the rate of its purchase; goods brought in
// otherwise (an opening, a production, a count) by whether the company was
// registered on the day, at the item's own rate.
std::optional<qint64> creditedRate(const Database &db, const VatRegistration &registration, const HeldDelivery &goods)
{
    const bool registered = !goods.received.isValid() || registration.covers(goods.received);
    if (goods.documentId <= 0)
        return registered ? std::optional<qint64>(goods.itemRate.value) : std::nullopt;
    const QString kind =
        db.scalar(QStringLiteral("SELECT kind FROM documents WHERE id = ?"), {goods.documentId}).toString();
    if (kind != QLatin1String("buy") && kind != QLatin1String("vop"))
        return registered ? std::optional<qint64>(goods.itemRate.value) : std::nullopt;
    QSqlQuery lines = db.exec(QStringLiteral("SELECT l.vat_rate_micros, k.no_credit = 0 AND l.vat_cents <> 0 FROM "
                                             "document_lines l LEFT JOIN vat_deals k ON k.code = l.deal_code WHERE "
                                             "l.document_id = ? AND l.item_id = ? ORDER BY 2 DESC, l.base_cents DESC"),
                              {goods.documentId, goods.itemId});
    if (lines.next())
        return lines.value(1).toBool() ? std::optional<qint64>(lines.value(0).toLongLong()) : std::nullopt;
    lines.finish();
    const QVariant rate = db.scalar(
        QStringLiteral("SELECT v.rate_micros FROM vat_entries v JOIN vat_deals k ON k.code = v.deal_code WHERE "
                       "v.document_id = ? AND k.no_credit = 0 AND COALESCE(v.deductible_cents, v.vat_cents) <> 0 "
                       "ORDER BY v.base_cents DESC LIMIT 1"),
        {goods.documentId});
    return rate.isNull() ? std::nullopt : std::optional<qint64>(rate.toLongLong());
}

} // namespace

void HeldGoodsReader::install(std::unique_ptr<HeldGoodsReader> reader)
{
    heldGoodsReader() = std::move(reader);
}

const HeldGoodsReader *HeldGoodsReader::installed()
{
    return heldGoodsReader().get();
}

DeregistrationService::DeregistrationService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

Deregistration DeregistrationService::list() const
{
    Deregistration result;
    const CompanyService company(db);
    if (!company.isInitialized())
        return result;
    result.lastDay = company.info().vatRegisteredUntil;
    if (!result.lastDay.isValid())
        return result;
    // Tax is owed on the goods held on the last day for which tax credit
    // was used, wholly or in part (ЗДДС, чл. 111, ал. 1), as on their supply
    // at their own rate: the stock on the 30x accounts bought with credit at
    // its book value, the fixed assets at their carrying amount. Goods of
    // the catalogue are read item by item from the deliveries they are left
    // from; what an account holds beyond its items, by its purchases.
    QMap<QString, Money> ofItems;
    QMap<QString, QMap<qint64, Money>> creditedItems;
    if (const HeldGoodsReader *reader = HeldGoodsReader::installed()) {
        const VatRegistration registration(db);
        for (const HeldDelivery &goods : reader->held(db, result.lastDay)) {
            ofItems[goods.account] += goods.value;
            if (const std::optional<qint64> rate = creditedRate(db, registration, goods); rate && *rate > 0)
                creditedItems[goods.account][*rate] += goods.value;
        }
    }
    const Ledger ledger(db);
    QSqlQuery q = db.exec(QStringLiteral("SELECT code, name FROM accounts WHERE code GLOB '30*' AND kind <> 'group' "
                                         "ORDER BY code"));
    QList<std::pair<QString, QString>> stockAccounts;
    while (q.next())
        stockAccounts.append({q.value(0).toString(), q.value(1).toString()});
    q.finish();
    for (const auto &[code, name] : std::as_const(stockAccounts)) {
        const Money value = ledger.balance(code, result.lastDay);
        if (value.cents <= 0)
            continue;
        QMap<qint64, Money> held = creditedItems.value(code);
        const Money beyondItems = value - ofItems.value(code);
        if (beyondItems.cents > 0) {
            const QMap<qint64, Money> byPurchases = creditedStock(db, code, beyondItems, result.lastDay);
            for (auto it = byPurchases.cbegin(); it != byPurchases.cend(); ++it)
                held[it.key()] += it.value();
        }
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            result.items << DeregistrationItem{code, name, it.value(), Decimal{it.key()}};
    }
    const AssetLife life(db, user);
    for (const AssetRegisterRow &row :
         AssetService(db, user).register_(result.lastDay.year(), result.lastDay.month())) {
        const Money carrying = row.cost - row.accumulated;
        // An asset whose credit is known to be none (typed as none, or its
        // purchase invoice deducted no VAT, as for a car) owes nothing; one
        // whose credit cannot be read is listed for the accountant to judge.
        const std::optional<AssetVatCredit> credit = life.vatCredit(row.asset);
        const bool withoutCredit = row.asset.vatCredit ? row.asset.vatCredit->cents <= 0
                                                       : !credit && boughtOnInvoice(db, row.asset);
        // Taxed at the rate its purchase was charged at.
        if (carrying.cents > 0 && !withoutCredit)
            result.items << DeregistrationItem{row.asset.account, row.asset.name, carrying,
                                               credit ? credit->rate : Decimal{20 * Decimal::scale}};
    }
    // The protocol charges each rate on its whole base, as the list adds up.
    QMap<qint64, Money> byRate;
    for (const DeregistrationItem &item : std::as_const(result.items)) {
        result.base += item.base;
        byRate[item.rate.value] += item.base;
    }
    for (auto it = byRate.cbegin(); it != byRate.cend(); ++it)
        result.tax += it.value().percent(Decimal{it.key()});
    result.protocolId = issuedProtocol(db);
    return result;
}

IdResult DeregistrationService::issue(const QString &expenseAccount, std::optional<Money> base, bool post) const
{
    try {
        const QString refused = access::denied(db, user, QStringLiteral("vat.post"));
        if (!refused.isEmpty())
            return IdResult::failure(refused);
        const Deregistration d = list();
        if (!d.lastDay.isValid())
            return IdResult::failure(QStringLiteral("Регистрацията по ЗДДС не е прекратена: въведете последния ѝ ден "
                                                    "във „Файл › Данни за фирмата“."));
        if (d.protocolId > 0)
            return IdResult::failure(QStringLiteral("Протоколът по чл. 111 ЗДДС вече е издаден."));
        const Money taxed = base.value_or(d.base);
        if (taxed.cents <= 0)
            return IdResult::failure(QStringLiteral("Към %1 няма стоки и активи, върху които се дължи данък.")
                                         .arg(d.lastDay.toString(QStringLiteral("dd.MM.yyyy"))));
        const VatService vat(db, user);
        if (vat.isFiled(d.lastDay.year(), d.lastDay.month()))
            return IdResult::failure(QStringLiteral("ДДС за %1 е подаден в НАП: протоколът влиза в последната "
                                                    "справка-декларация. Отменете подаването и издайте протокола.")
                                         .arg(d.lastDay.toString(QStringLiteral("MM.yyyy"))));
        // The base by rate as listed; a base the accountant corrected is
        // shared among the rates as the listed one, the last rate taking
        // what the rounding leaves.
        QMap<qint64, Money> byRate;
        for (const DeregistrationItem &item : d.items)
            byRate[item.rate.value] += item.base;
        if (byRate.isEmpty())
            byRate[20 * Decimal::scale] = taxed;
        else if (taxed != d.base) {
            Money left = taxed;
            for (auto it = byRate.begin(); it != byRate.end(); ++it) {
                it.value() = std::next(it) == byRate.end() ? left
                                                           : Money{mulDivRound(it.value().cents, taxed.cents, d.base.cents)};
                left -= it.value();
            }
        }
        Money tax;
        for (auto it = byRate.cbegin(); it != byRate.cend(); ++it)
            tax += it.value().percent(Decimal{it.key()});

        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("vat");
        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = d.lastDay;
        input.basis = QStringLiteral("Протокол по чл. 111 ЗДДС: данък върху наличните стоки и активи към %1, "
                                     "основа %2")
                          .arg(d.lastDay.toString(QStringLiteral("dd.MM.yyyy")), taxed.toString());
        EntryLine line;
        line.debit = expenseAccount.trimmed().isEmpty() ? QStringLiteral("609") : expenseAccount.trimmed();
        line.credit = QStringLiteral("4532");
        line.amount = tax;
        line.note = QStringLiteral("ДДС по чл. 111 ЗДДС");
        const IdResult saved = documents.saveLines(input, {line}, false);
        if (!saved.ok())
            return saved;
        // The tax is charged as on a supply at the goods' rate, reported in
        // the sales ledger of the last month as a protocol.
        QList<VatEntry> vatEntries;
        for (auto it = byRate.cbegin(); it != byRate.cend(); ++it) {
            if (it.value().cents == 0)
                continue;
            VatEntry entry;
            entry.rate = Decimal{it.key()};
            entry.dealCode = VatService::defaultDeal(QStringLiteral("sell"), it.key(), true, QStringLiteral("BG"));
            entry.base = it.value();
            entry.vat = it.value().percent(entry.rate);
            entry.period = VatService::periodKey(d.lastDay.year(), d.lastDay.month());
            entry.userChosen = true;
            entry.docCode = QStringLiteral("09");
            vatEntries << entry;
        }
        vat.setEntries(saved.id, vatEntries);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {protocolKey, QString::number(saved.id)});
        if (post) {
            const IdResult posted = documents.post(saved.id);
            if (!posted.ok())
                return posted;
        }
        tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString DeregistrationService::openWork(int year, int month) const
{
    // Every other month is answered without reading what is held.
    const CompanyService company(db);
    const QDate lastDay = company.isInitialized() ? company.info().vatRegisteredUntil : QDate();
    if (!lastDay.isValid() || lastDay.year() != year || lastDay.month() != month)
        return {};
    const Deregistration d = list();
    if (d.protocolId > 0 || d.base.cents <= 0)
        return {};
    return QStringLiteral("Регистрацията по ЗДДС приключва на %1: издайте протокола по чл. 111 ЗДДС за данъка върху "
                          "наличните стоки и активи (основа %2, ДДС %3).")
        .arg(d.lastDay.toString(QStringLiteral("dd.MM.yyyy")), d.base.toString(), d.tax.toString());
}

} // namespace tolmo
