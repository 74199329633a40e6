#include "services/assets/AssetService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/ledger/Ledger.h"

#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <utility>

namespace tolmo {

namespace {

QVariant isoDateOrNullOf(const QDate &date) { return date.isValid() ? QVariant(isoDate(date)) : QVariant(); }

bool isActiveAssetAccount(const Database &db, const QString &code)
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' "
                                    "AND active = 1)"),
                     {code})
        .toBool();
}

// Category II admits 50 % for the new machines of an initial investment
// (ЗКПО, art. 55, para. 3); every other cap is the category's own.
const qint64 initialInvestmentCap = 50000000;

} // namespace

AssetService::AssetService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QList<FixedAsset> AssetService::assets() const
{
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT f.id, f.inventory_no, f.name, f.account_code, f.depreciation_code, f.expense_code, f.tax_category, "
        "f.commissioned_on, f.cost_cents, f.rate_micros, f.tax_rate_micros, f.opening_accumulated_cents, "
        "f.opening_tax_accumulated_cents, COALESCE(f.opening_until, ''), COALESCE(f.disposed_on, ''), f.kind, "
        "f.group_name, COALESCE(f.object_id, 0), COALESCE(o.name, ''), f.location, COALESCE(f.custodian_id, 0), "
        "COALESCE(e.name, ''), f.method, f.factor_micros, f.units_total_micros, f.salvage_cents, f.disposal_kind, "
        "f.disposal_book_cents, f.disposal_tax_cents, f.initial_investment, "
        // a disposal whose memorial order was reversed no longer stands: the last one decides
        "COALESCE((SELECT d.storno_of IS NOT NULL OR EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id) "
        "FROM asset_events e JOIN documents d ON d.id = e.document_id WHERE e.asset_id = f.id "
        "AND e.kind = 'disposal' ORDER BY e.id DESC LIMIT 1), 0), "
        // so does a commissioning: the asset is back under construction on its former account
        "c.id IS NOT NULL AND EXISTS (SELECT 1 FROM documents d WHERE d.id = c.document_id "
        "AND (d.storno_of IS NOT NULL OR EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id))), "
        "COALESCE(c.from_text, ''), COALESCE(c.prior_date, ''), f.disposal_force_majeure, "
        "COALESCE(f.disposal_sale_document_id, 0), f.vat_credit_cents FROM fixed_assets f "
        "LEFT JOIN objects o ON o.id = f.object_id LEFT JOIN employee_persons e ON e.id = f.custodian_id "
        "LEFT JOIN asset_events c ON c.id = (SELECT MAX(id) FROM asset_events WHERE asset_id = f.id "
        "AND kind = 'commission') "
        "ORDER BY f.inventory_no"));
    QList<FixedAsset> list;
    while (q.next()) {
        FixedAsset a;
        a.id = q.value(0).toLongLong();
        a.inventoryNo = q.value(1).toString();
        a.name = q.value(2).toString();
        a.account = q.value(3).toString();
        a.depreciationAccount = q.value(4).toString();
        a.expenseAccount = q.value(5).toString();
        a.taxCategory = q.value(6).toString();
        a.commissionedOn = fromIsoDate(q.value(7).toString());
        a.cost = Money{q.value(8).toLongLong()};
        a.rate = Decimal{q.value(9).toLongLong()};
        a.taxRate = Decimal{q.value(10).toLongLong()};
        a.openingAccum = Money{q.value(11).toLongLong()};
        a.openingTaxAccum = Money{q.value(12).toLongLong()};
        a.openingUntil = fromIsoDate(q.value(13).toString());
        a.disposedOn = fromIsoDate(q.value(14).toString());
        a.kind = q.value(15).toString();
        a.group = q.value(16).toString();
        a.objectId = q.value(17).toLongLong();
        a.objectName = q.value(18).toString();
        a.location = q.value(19).toString();
        a.custodianId = q.value(20).toLongLong();
        a.custodianName = q.value(21).toString();
        a.method = q.value(22).toString();
        a.factor = Decimal{q.value(23).toLongLong()};
        a.unitsTotal = Decimal{q.value(24).toLongLong()};
        a.salvage = Money{q.value(25).toLongLong()};
        a.disposalKind = q.value(26).toString();
        a.disposalBook = Money{q.value(27).toLongLong()};
        a.disposalTax = Money{q.value(28).toLongLong()};
        a.initialInvestment = q.value(29).toInt() != 0;
        a.disposalForceMajeure = q.value(34).toInt() != 0;
        a.disposalSaleDocumentId = q.value(35).toLongLong();
        if (!q.value(36).isNull())
            a.vatCredit = Money{q.value(36).toLongLong()};
        if (q.value(30).toInt() != 0) {
            a.disposedOn = QDate();
            a.disposalKind.clear();
            a.disposalBook = Money{};
            a.disposalTax = Money{};
            a.disposalForceMajeure = false;
            a.disposalSaleDocumentId = 0;
        }
        if (q.value(31).toInt() != 0) {
            a.kind = QStringLiteral("construction");
            if (!q.value(32).toString().isEmpty())
                a.account = q.value(32).toString();
            if (const QDate prior = fromIsoDate(q.value(33).toString()); prior.isValid())
                a.commissionedOn = prior;
        }
        list.append(a);
    }
    return list;
}

std::optional<FixedAsset> AssetService::asset(qint64 id) const
{
    for (const FixedAsset &a : assets()) {
        if (a.id == id)
            return a;
    }
    return std::nullopt;
}

QString AssetService::refusalOfSave(FixedAsset &a) const
{
    QString refusal = access::denied(db, user, QStringLiteral("fa.enter"));
    if (!refusal.isEmpty())
        return refusal;
    const std::optional<Decimal> policyRate =
        Decimal::parse(settingText(db, QStringLiteral("policy.depr_rate.") + a.taxCategory));
    if (a.rate.value == 0 && policyRate)
        a.rate = *policyRate;
    QSqlQuery category =
        db.exec(QStringLiteral("SELECT max_rate_micros FROM tax_categories WHERE code = ?"), {a.taxCategory});
    const bool categoryKnown = category.next();
    qint64 cap = categoryKnown ? category.value(0).toLongLong() : 0;
    if (a.taxRate.value == 0 && categoryKnown)
        a.taxRate = Decimal{cap};
    if (a.id < 1) {
        const Money threshold = Money::parse(settingText(db, QStringLiteral("policy.asset_threshold"))).value_or(Money{});
        if (threshold.cents >= 1 && a.cost.cents >= 1 && a.cost < threshold)
            return QStringLiteral("Стойността %1 е под прага на същественост %2 от счетоводната политика: отчита се "
                                  "като разход, не като дълготраен актив.")
                .arg(a.cost.toString(), threshold.toString());
    }
    a.inventoryNo = a.inventoryNo.trimmed();
    a.name = a.name.simplified();
    if (a.inventoryNo.isEmpty() || a.name.isEmpty())
        return QStringLiteral("Въведете инвентарен номер и наименование.");
    if (a.cost.cents <= 0)
        return QStringLiteral("Отчетната стойност трябва да е положителна.");
    if (!a.commissionedOn.isValid())
        return QStringLiteral("Въведете датата на въвеждане в експлоатация (дд.мм.гггг).");
    if (a.rate.value <= 0 || a.rate.value > 100000000 || a.taxRate.value <= 0)
        return QStringLiteral("Нормите на амортизация са между 0 и 100 %.");
    for (const QString &code : {a.account, a.depreciationAccount, a.expenseAccount}) {
        if (!isActiveAssetAccount(db, code))
            return QStringLiteral("Няма активна аналитична сметка %1.").arg(code);
    }
    if (!a.account.startsWith(QLatin1Char('2')) || !a.expenseAccount.startsWith(QLatin1Char('6')))
        return QStringLiteral("Активът е по сметка от раздел 2, а разходът — от раздел 6.");
    if (!categoryKnown)
        return QStringLiteral("Изберете категория по ЗКПО.");
    if (a.taxCategory == QLatin1String("II") && a.initialInvestment)
        cap = std::max(cap, initialInvestmentCap);
    if (a.taxRate.value > cap)
        return QStringLiteral("Данъчната норма за категория %1 е до %2 %.").arg(a.taxCategory, Decimal{cap}.toString());
    if (a.openingAccum > a.cost || a.openingTaxAccum > a.cost)
        return QStringLiteral("Натрупаната амортизация не може да надхвърля отчетната стойност.");
    a.commissionedOn = QDate(a.commissionedOn.year(), a.commissionedOn.month(), 1);
    if (a.id >= 1) {
        const std::optional<FixedAsset> stored = asset(a.id);
        const bool depreciated =
            db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM asset_depreciation WHERE asset_id = ?) "
                                     "OR EXISTS (SELECT 1 FROM asset_tax_months WHERE asset_id = ?)"),
                      {a.id, a.id})
                .toBool();
        // The month is what counts: a file may hold another day of it.
        if (stored && depreciated
            && (stored->cost != a.cost || stored->rate != a.rate
                || (stored->commissionedOn.year() * 12 + stored->commissionedOn.month()
                    != a.commissionedOn.year() * 12 + a.commissionedOn.month())))
            return QStringLiteral("Активът вече има начислени амортизации: стойността, датата и нормата не се "
                                  "променят.");
        if (stored && stored->taxRate != a.taxRate) {
            // The annual tax rate holds for a whole year (ЗКПО, art. 55): a new
            // rate starts in January, after December of the last booked year.
            const AssetFacts facts = readFacts(db, a.id).value(a.id);
            int last = -1;
            for (const AssetFacts::Booked &b : facts.booked) {
                if (b.tax.cents != 0 && !b.takenBack)
                    last = std::max(last, b.monthIndex);
            }
            if (last >= 0 && last % 12 != 11)
                return QStringLiteral("Данъчната норма се променя само от 1 януари: за %1 г. вече има начислени "
                                      "данъчни амортизации.")
                    .arg(last / 12);
        }
    }
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM fixed_assets WHERE inventory_no = ? AND id <> ?)"),
                  {a.inventoryNo, a.id})
            .toBool())
        return QStringLiteral("Вече има актив с инвентарен номер %1.").arg(a.inventoryNo);
    return QString();
}

IdResult AssetService::save(const FixedAsset &given) const
{
    try {
        FixedAsset a = given;
        const QString refusal = refusalOfSave(a);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        const QVariantList values{a.inventoryNo,
                                  a.name,
                                  a.account,
                                  a.depreciationAccount,
                                  a.expenseAccount,
                                  a.taxCategory,
                                  isoDate(a.commissionedOn),
                                  a.cost.cents,
                                  a.rate.value,
                                  a.taxRate.value,
                                  a.openingAccum.cents,
                                  a.openingTaxAccum.cents,
                                  isoDateOrNullOf(a.openingUntil),
                                  isoDateOrNullOf(a.disposedOn),
                                  a.initialInvestment ? 1 : 0};
        const bool insert = a.id < 1;
        if (insert) {
            QSqlQuery q = db.exec(
                QStringLiteral("INSERT INTO fixed_assets (inventory_no, name, account_code, depreciation_code, "
                               "expense_code, tax_category, commissioned_on, cost_cents, rate_micros, "
                               "tax_rate_micros, opening_accumulated_cents, opening_tax_accumulated_cents, "
                               "opening_until, disposed_on, initial_investment) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                values);
            a.id = q.lastInsertId().toLongLong();
        } else {
            QVariantList withId = values;
            withId.append(a.id);
            db.exec(QStringLiteral("UPDATE fixed_assets SET inventory_no = ?, name = ?, account_code = ?, "
                                   "depreciation_code = ?, expense_code = ?, tax_category = ?, commissioned_on = ?, "
                                   "cost_cents = ?, rate_micros = ?, tax_rate_micros = ?, "
                                   "opening_accumulated_cents = ?, opening_tax_accumulated_cents = ?, "
                                   "opening_until = ?, disposed_on = ?, initial_investment = ? WHERE id = ?"),
                    withId);
        }
        writeAudit(db, user,
                   QStringLiteral("%1 актив %2 %3")
                       .arg(insert ? QStringLiteral("Добавен") : QStringLiteral("Променен"), a.inventoryNo, a.name),
                   QStringLiteral("fixed_asset"), a.id);
        tx.commit();
        return IdResult::success(a.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

QList<AssetRegisterRow> AssetService::register_(int year, int month) const
{
    const QHash<qint64, AssetFacts> facts = readFacts(db);
    const int next = year * 12 + month; // index of the following month
    QList<AssetRegisterRow> rows;
    for (const FixedAsset &a : assets()) {
        const AssetFacts f = facts.value(a.id);
        AssetRegisterRow row;
        row.asset = a;
        row.cost = costAtWith(a, f, next, false);
        row.taxCost = costAtWith(a, f, next, true);
        row.accumulated = bookedBefore(a, f, next, false);
        row.taxAccumulated = bookedBefore(a, f, next, true);
        row.monthly = a.method == QLatin1String("linear") ? spreadMonthly(a, f, next)
                                                          : dueInMonth(a, f, year, month, false);
        rows.append(row);
    }
    return rows;
}

QList<DepreciationPlanRow> AssetService::plan(int year) const
{
    const QHash<qint64, AssetFacts> facts = readFacts(db);
    QList<DepreciationPlanRow> rows;
    for (const FixedAsset &a : assets()) {
        const AssetFacts f = facts.value(a.id);
        DepreciationPlanRow row;
        row.asset = a;
        const Money startAccounting = bookedBefore(a, f, year * 12, false);
        const Money startTax = bookedBefore(a, f, year * 12, true);
        Money accounting = startAccounting;
        Money tax = startTax;
        for (int month = 1; month <= 12; ++month) {
            const Money due = dueOn(a, f, year, month, false, accounting, startAccounting);
            const Money taxDue = dueOn(a, f, year, month, true, tax, startTax);
            accounting += due;
            tax += taxDue;
            row.annual += due;
            row.taxAnnual += taxDue;
        }
        for (const AssetFacts::Booked &b : f.booked) {
            if (b.takenBack && b.monthIndex / 12 == year)
                row.taxTakenBack -= b.tax;
        }
        rows.append(row);
    }
    return rows;
}

QList<DepreciationPlanRow> AssetService::booked(int year) const
{
    const QHash<qint64, AssetFacts> facts = readFacts(db);
    QList<DepreciationPlanRow> rows;
    for (const FixedAsset &a : assets()) {
        DepreciationPlanRow row;
        row.asset = a;
        for (const AssetFacts::Booked &b : facts.value(a.id).booked) {
            if (b.monthIndex / 12 != year)
                continue;
            if (b.takenBack) {
                row.taxTakenBack -= b.tax;
                continue;
            }
            row.annual += b.amount;
            row.taxAnnual += b.tax;
        }
        rows.append(row);
    }
    return rows;
}

QList<AssetLedgerGap> AssetService::ledgerGaps(int year, int month) const
{
    const QDate monthEnd = QDate(year, month, 1).addMonths(1).addDays(-1);
    // The register is the analytical record of the asset accounts: the
    // assets held at the month's end add up to each account's balance.
    QMap<QString, AssetLedgerGap> costs;
    QMap<QString, AssetLedgerGap> depreciation;
    QMap<QString, QList<FixedAsset>> held;
    for (const AssetRegisterRow &row : register_(year, month)) {
        const FixedAsset &a = row.asset;
        if (a.disposedOn.isValid() && a.disposedOn <= monthEnd)
            continue;
        if (a.commissionedOn.isValid() && a.commissionedOn > monthEnd)
            continue;
        AssetLedgerGap &cost = costs[a.account];
        cost.account = a.account;
        cost.registered += row.cost;
        held[a.account].append(a);
        AssetLedgerGap &accumulated = depreciation[a.depreciationAccount];
        accumulated.account = a.depreciationAccount;
        accumulated.depreciation = true;
        accumulated.registered += row.accumulated;
    }
    // Every account of the register at once.
    QStringList accounts;
    for (const AssetLedgerGap &gap : costs)
        accounts << gap.account;
    for (const AssetLedgerGap &gap : depreciation)
        accounts << gap.account;
    accounts.removeDuplicates();
    const QHash<QString, Money> balances =
        accounts.isEmpty() ? QHash<QString, Money>() : Ledger(db).balances(accounts, monthEnd);
    QList<AssetLedgerGap> gaps;
    for (AssetLedgerGap gap : costs) {
        gap.ledger = balances.value(gap.account);
        if (gap.difference().cents == 0)
            continue;
        // Where the register holds more than the account, the assets whose
        // cost never came onto it by a posted entry of that amount (an
        // invoice, a commissioning, an opening) are the likely missing ones.
        if (gap.difference().cents > 0)
            for (const FixedAsset &a : held.value(gap.account))
                if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM entries e JOIN documents d ON d.id = "
                                              "e.document_id WHERE d.status = 'posted' AND e.debit_code = ? "
                                              "AND e.amount_cents = ? AND d.doc_date <= ?) OR EXISTS (SELECT 1 FROM "
                                              "opening_balances o WHERE o.account_code = ? AND o.amount_cents = ?)"),
                               {a.account, a.cost.cents, isoDate(monthEnd), a.account, a.cost.cents})
                         .toBool())
                    gap.unbooked << a.inventoryNo;
        gaps << gap;
    }
    for (AssetLedgerGap gap : depreciation) {
        gap.ledger = Money{} - balances.value(gap.account);
        if (gap.difference().cents != 0)
            gaps << gap;
    }
    return gaps;
}

QString AssetService::gapsText(const QList<AssetLedgerGap> &gaps)
{
    QStringList parts;
    for (const AssetLedgerGap &gap : gaps) {
        QString part = QStringLiteral("%1 %2: регистър %3, книги %4, разлика %5")
                           .arg(gap.depreciation ? QStringLiteral("амортизация по") : QStringLiteral("сметка"),
                                gap.account, gap.registered.toString(), gap.ledger.toString(),
                                gap.difference().toString());
        if (!gap.unbooked.isEmpty())
            part += QStringLiteral(" (%1 без осчетоводена стойност)").arg(gap.unbooked.join(QStringLiteral(", ")));
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

QStringList AssetService::unbookedDue(int year, int month, const QList<MonthDue> &due) const
{
    QSet<qint64> dueIds;
    for (const MonthDue &row : due)
        if (row.amount.cents > 0)
            dueIds.insert(row.assetId);
    QSet<QString> unbooked;
    for (const AssetLedgerGap &gap : ledgerGaps(year, month))
        for (const QString &number : gap.unbooked)
            unbooked.insert(number);
    QStringList names;
    if (unbooked.isEmpty())
        return names;
    for (const FixedAsset &a : assets())
        if (dueIds.contains(a.id) && unbooked.contains(a.inventoryNo))
            names << a.inventoryNo;
    return names;
}

} // namespace tolmo
