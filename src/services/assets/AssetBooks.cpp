// The life-cycle operations of an asset that book a memorial order: the
// revaluation or impairment, the disposal and the commissioning.
#include "services/assets/AssetLife.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingRegistry.h"
#include "services/ledger/ChartService.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo {

namespace {

bool isBookingAccount(const Database &db, const QString &code)
{
    // An empty code is refused before the query runs. A group account and one no longer active
    // fail as well, so callers can use the answer as "entries may be booked here" and not merely
    // as "the code exists".
    return !code.isEmpty()
           && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' "
                                       "AND active = 1)"),
                        {code})
                  .toBool();
}

// Saves the operation's memorial order under the right "fa.post".
IdResult saveAssetOrder(const Database &db, const QString &user, const QDate &date, const QString &basis,
                        const QList<EntryLine> &lines, bool post)
{
    // No transaction is opened here: revalue(), dispose() and commission() call this with their
    // own already running, so that the order and their changes to the asset are committed
    // together.
    DocumentService documents(db, user, PostingAccounts::standard());
    // These two fields name the same right, "fa.post", that the three callers check themselves
    // before they get this far.
    documents.rightsModule = QStringLiteral("fa");
    documents.rightsOperation = QStringLiteral("post");
    DocumentInput input;
    input.typeCode = QStringLiteral("МО");
    input.date = date;
    input.partnerLabel = QStringLiteral("Вътрешен документ");
    input.basis = basis;
    // The result goes back untouched. Callers must test ok() first, and then use its id to tie the
    // asset's event to this order.
    return documents.saveLines(input, lines, post);
}

EntryLine assetLine(const QString &debit, const QString &credit, Money amount, const QString &note)
{
    EntryLine line;
    line.debit = debit;
    line.credit = credit;
    line.amount = amount;
    line.note = note;
    return line;
}

// The asset's row of the register at the end of the month.
std::optional<AssetRegisterRow> registerRowOf(const Database &db, const QString &user, qint64 assetId, int year,
                                              int month)
{
    // The whole register of the month is computed to pick out one row, so a call costs as much as
    // the full register; callers keep the row rather than ask again.
    for (const AssetRegisterRow &row : AssetService(db, user).register_(year, month)) {
        if (row.asset.id == assetId)
            return row;
    }
    // An asset that is not in the register of that month gives nothing. Callers have to handle it:
    // revalue() skips its limits, dispose() takes the accumulated depreciation as zero.
    return std::nullopt;
}

// The disposal month and the months after it give no depreciation: booked
// ones would stay on the depreciation account of an asset that is gone and
// be charged a second time in the book value; tax months recorded without a
// document would be deducted beside the tax value at disposal. The refusal
// that names them, or nothing.
QString monthsBookedFrom(const Database &db, qint64 assetId, int disposalMonth)
{
    // disposalMonth is a running month index, year * 12 + month - 1, so March 2024 is 24288 + 2 =
    // 24290. The disposal month itself is included in the search.
    const AssetService::BookedSince later = AssetService::bookedFrom(db, assetId, disposalMonth);
    if (!later.months.isEmpty())
        return QStringLiteral("За %1 активът има начислени амортизации (%2), а от месеца на отписването не се "
                              "амортизира: сторнирайте ги преди отписването.")
            .arg(AssetService::monthsText(later.months), AssetService::listText(later.documents));
    // Tax months recorded without a document come from accrue(), when no asset had an accounting
    // amount for the month. There is no order to reverse for them, which is why this refusal
    // points to another remedy than the one above.
    const QList<int> taxLater = AssetService::taxOnlyMonthsFrom(db, assetId, disposalMonth);
    if (!taxLater.isEmpty())
        return QStringLiteral("За %1 активът има данъчни амортизации без документ, а от месеца на отписването не се "
                              "амортизира: отменете ги от Активи › Регистър › картона на актива › „%2“ преди "
                              "отписването.")
            .arg(AssetService::monthsText(taxLater), AssetLife::taxMonthsTitle());
    return QString();
}

// A month before the disposal that still waits for its depreciation would
// leave the book value, and the result, too high; one that waits for its tax
// depreciation alone would be claimed a second time, beside the tax value,
// once booked after the disposal. The refusal that names them, or nothing.
QString monthsWaitingBefore(const FixedAsset &asset, const AssetFacts &facts, const QDate &previous)
{
    // Two sets, because a month's row may carry tax alone. With an accounting amount of 0 and a
    // tax amount of 50 the month enters recorded but not booked: its tax is settled, while an
    // accounting amount that has since fallen due is still reported.
    QSet<int> recorded;
    QSet<int> booked;
    for (const AssetFacts::Booked &b : facts.booked) {
        // A booking that was taken back counts as if it had not been made, so its month is waiting
        // again.
        if (b.takenBack)
            continue;
        recorded.insert(b.monthIndex);
        if (b.amount.cents != 0)
            booked.insert(b.monthIndex);
    }
    // Both lists hold month indexes, gathered in calendar order, which monthsText() turns into
    // text for the message.
    QList<int> unbooked;
    QList<int> taxUnbooked;
    // Without a commissioning date the start lies one month after previous, so the loop does not
    // run and nothing is reported as waiting.
    QDate month = asset.commissionedOn.isValid() ? asset.commissionedOn.addMonths(1) : previous.addMonths(1);
    // Months up to openingUntil are not expected to have bookings here. With openingUntil on
    // 31.12.2023 the check starts at 01.01.2024.
    if (asset.openingUntil.isValid() && asset.openingUntil >= month)
        month = QDate(asset.openingUntil.year(), asset.openingUntil.month(), 1).addMonths(1);
    for (; month <= previous; month = month.addMonths(1)) {
        const int m = month.year() * 12 + month.month() - 1;
        // The accounting plan is asked first and the tax plan only in the else branch, so a month
        // is listed once. Accruing a month writes both amounts in one row, so a month named for
        // its accounting amount needs no second mention for its tax.
        if (!booked.contains(m) && AssetService::dueNow(asset, facts, month.year(), month.month(), false).cents > 0)
            unbooked << m;
        else if (!recorded.contains(m) && AssetService::dueNow(asset, facts, month.year(), month.month(), true).cents > 0)
            taxUnbooked << m;
    }
    // Accounting months are reported before tax months. When both kinds are waiting the user sees
    // the tax ones only after the first are settled and the disposal is tried again.
    if (!unbooked.isEmpty())
        return forCount(unbooked.size(),
                        QStringLiteral("Амортизацията за %1 не е начислена: начислете я преди отписването."),
                        QStringLiteral("Амортизациите за %1 не са начислени: начислете ги преди отписването."))
            .arg(AssetService::monthsText(unbooked));
    if (!taxUnbooked.isEmpty())
        return forCount(taxUnbooked.size(),
                        QStringLiteral("Данъчната амортизация за %1 не е начислена: начислете амортизациите за месеца "
                                       "преди отписването."),
                        QStringLiteral("Данъчните амортизации за %1 не са начислени: начислете амортизациите за тези "
                                       "месеци преди отписването."))
            .arg(AssetService::monthsText(taxUnbooked));
    // An empty string means no objection; dispose() tests for exactly that.
    return QString();
}

} // namespace

// Gives the ceiling for the reversal of an impairment: what the asset would be carried at on the
// date if its revaluations and impairments had not happened. It simulates the accounting plan
// month by month on a local copy of the facts, so nothing stored is changed.
Money AssetLife::carryingWithoutValuations(const FixedAsset &asset, const QDate &date) const
{
    // The plan run again from the start with the improvements alone: the
    // month of the date is still depreciated, as the reversal leaves it.
    AssetFacts facts = AssetService::readFacts(db, asset.id).value(asset.id);
    // Events that also count for tax are the improvements and stay. The others, the revaluations
    // and impairments, are dropped from the copy.
    facts.events.removeIf([](const AssetFacts::ValueEvent &e) { return !e.taxToo; });
    // Booked months were computed on the impaired cost. They are cleared so that each month is
    // charged anew by dueOn() from the running total kept here.
    facts.booked.clear();
    Money accumulated = asset.openingAccum;
    Money yearStart = accumulated;
    const QDate last(date.year(), date.month(), 1);
    for (QDate month = asset.commissionedOn.isValid() ? QDate(asset.commissionedOn.year(), asset.commissionedOn.month(), 1)
                                                      : last;
         month <= last; month = month.addMonths(1)) {
        // yearStart must be taken before January's own charge is added, as it stands for the
        // accumulated depreciation at the start of the year and is handed to dueOn() for the
        // months that follow.
        if (month.month() == 1)
            yearStart = accumulated;
        accumulated += AssetService::dueOn(asset, facts, month.year(), month.month(), false, accumulated, yearStart);
    }
    // The index lacks the usual - 1 and so means the month after the date: for June 2024 it is
    // 24288 + 6 = 24294, which is July. dispose() reaches the same index by way of its next month.
    return AssetService::costAtWith(asset, facts, last.year() * 12 + last.month(), false) - accumulated;
}

// Books one order between the asset's account and the given account, and records the event that
// points to it. The sign of amount chooses the operation: positive raises the value, negative
// impairs it. Limits are checked against the register and the plan before anything is written, and
// commit() is reached only after both writes.
IdResult AssetLife::revalue(qint64 assetId, const QDate &date, const Money &amount, const QString &account,
                            bool post) const
{
    try {
        // The carrying amount and the booked months read here decide the
        // order: they are read inside its transaction.
        Transaction tx(db);
        const QString refusal = access::denied(db, user, QStringLiteral("fa.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const AssetService service(db, user);
        const std::optional<FixedAsset> asset = service.asset(assetId);
        if (!asset || asset->disposedOn.isValid())
            return IdResult::failure(QStringLiteral("Активът не съществува или е отписан."));
        if (!date.isValid() || amount.cents == 0)
            return IdResult::failure(
                QStringLiteral("Въведете датата и сумата: положителна за преоценка, отрицателна за обезценка."));
        // Zero has been refused above, so not up means an impairment from here on.
        const bool up = amount.cents > 0;
        // Accounts starting with 6 or 7 are taken as result accounts. The distinction matters for
        // increases: one to the result is held to the limit further down, one to another account
        // is treated as a revaluation.
        const bool toResult = account.startsWith(QLatin1Char('6')) || account.startsWith(QLatin1Char('7'));
        // The national standard measures a fixed asset at cost less
        // depreciation and impairment only: it has had no revaluation model
        // since 2008 (СС 16). An impairment recognised before is reversed to
        // the result all the same (СС 36), up to the amount the asset would
        // carry had it never been impaired.
        const bool national = db.scalar(QStringLiteral("SELECT accounting_basis FROM company ORDER BY rowid LIMIT 1"))
                                  .toString()
                              == QStringLiteral("НСС");
        // Under the national standard an increase gets through only with a result account, and
        // then has to pass the reversal limit as well. Impairments are not affected by this check.
        if (up && national && !toResult)
            return IdResult::failure(QStringLiteral("Фирмата прилага НСС: по СС 16 „Дълготрайни материални активи“ "
                                                    "активите се оценяват по цена на придобиване, намалена с "
                                                    "амортизацията и загубите от обезценка, без преоценка нагоре. "
                                                    "Обезценка се въвежда с отрицателна сума, а възстановяването ѝ "
                                                    "се отнася към приходите."));
        // The asset's own account is refused as counterpart, since the order would then debit and
        // credit the same account and change nothing.
        if (!isBookingAccount(db, account) || account == asset->account)
            return IdResult::failure(up ? QStringLiteral("Изберете сметката на резерва от последващи оценки.")
                                        : QStringLiteral("Изберете сметката за разхода от обезценка."));
        const std::optional<AssetRegisterRow> row = registerRowOf(db, user, assetId, date.year(), date.month());
        // The month of the impairment is still depreciated on the old cost,
        // booked or not, and months booked after it stay as booked: all of
        // that stays in the accumulated depreciation the new cost must hold,
        // or the carrying amount would go below nothing.
        Money accumulated;
        if (row) {
            // The difference of two totals, before this month and before the next, shows whether
            // the month is booked. With 300 before and 350 after, 50 is booked; with 300 both
            // times nothing is, and the amount due is added below.
            const QDate next = QDate(date.year(), date.month(), 1).addMonths(1);
            const Money before = service.accumulatedBefore(*asset, date.year(), date.month(), false);
            const Money bookedInMonth = service.accumulatedBefore(*asset, next.year(), next.month(), false) - before;
            // The far date takes in the months booked after the revaluation too, however late they
            // are.
            accumulated = service.accumulatedBefore(*asset, date.year() + 100, 1, false);
            if (bookedInMonth.cents == 0)
                accumulated += service.dueFor(*asset, date.year(), date.month(), false);
            // The larger of this total and the register's own is used, so the check below works
            // with the stricter figure.
            accumulated = std::max(accumulated, row->accumulated);
        }
        // The new cost may equal the accumulated depreciation but not fall below it. With a cost
        // of 1000 and 400 accumulated, an impairment of 600 passes and leaves nothing, while
        // 600.01 is refused.
        if (row && row->cost + amount < accumulated)
            return IdResult::failure(QStringLiteral("Обезценката е по-голяма от балансовата стойност на актива."));
        // An increase taken to the result reverses an impairment: it raises
        // the asset to what it would carry had it never been impaired, and no
        // higher (МСС 36, т. 117); above that an increase is a revaluation,
        // credited to the reserve (т. 119, МСС 16, т. 39).
        if (up && row && toResult) {
            const Money carrying = row->cost - accumulated;
            const Money unimpaired = carryingWithoutValuations(*asset, date);
            // With a cost of 800, 400 accumulated and 550 unimpaired, the carrying amount is 400
            // and up to 150 may be reversed. If the asset already stands at or above the
            // unimpaired amount the limit is zero and any increase to the result is refused.
            const Money limit = std::max(unimpaired - carrying, Money{});
            if (amount > limit)
                return IdResult::failure(
                    (national ? QStringLiteral("Възстановената обезценка е приход до %1 EUR: без обезценката "
                                               "балансовата стойност към %2 щеше да е %3 EUR, а е %4 EUR (СС 36). "
                                               "Над това активът не се преоценява (СС 16).")
                              : QStringLiteral("Възстановената обезценка е приход до %1 EUR: без обезценката "
                                               "балансовата стойност към %2 щеше да е %3 EUR, а е %4 EUR (МСС 36, "
                                               "т. 117). Увеличението над това е преоценка и се отнася към резерва "
                                               "от последващи оценки."))
                        .arg(limit.toString(), date.toString(QStringLiteral("dd.MM.yyyy")), unimpaired.toString(),
                             carrying.toString()));
        }
        const QString basis = QStringLiteral("%1 на %2 %3")
                                  .arg(up ? QStringLiteral("Преоценка") : QStringLiteral("Обезценка"),
                                       asset->inventoryNo, asset->name);
        // Entry amounts are positive, so an impairment is negated and its direction is expressed
        // by swapping the sides: the given account is debited and the asset's account credited.
        const EntryLine line = up ? assetLine(asset->account, account, amount, QStringLiteral("Преоценка на актив"))
                                  : assetLine(account, asset->account, -amount, QStringLiteral("Обезценка на актив"));
        const IdResult saved = saveAssetOrder(db, user, date, basis, {line}, post);
        if (!saved.ok())
            return saved;
        // The order must be saved first because the event stores its id. surplusTransfer() later
        // goes from the event to the order's entries through that id, counting them only when the
        // order is posted and not reversed. The event keeps the signed amount.
        insertEvent(db, user, assetId, date, up ? QStringLiteral("revaluation") : QStringLiteral("impairment"), amount,
                    basis, QString(), QString(), saved.id);
        tx.commit();
        return saved;
    } catch (const DbError &e) {
        // Exceptions become a failed result, so callers have one way to learn of errors. As
        // commit() is the last step before returning, an exception from an earlier step leaves the
        // order and the event uncommitted.
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

IdResult AssetLife::dispose(qint64 assetId, const QDate &date, const QString &kind, const QString &account,
                            bool post) const
{
    return dispose(assetId, date, kind, account, post, AssetDisposalTerms{});
}

// Finds the input VAT that was deducted for the asset, with its year and rate. An amount stored on
// the asset is decisive; otherwise the purchase invoice is searched for by amount and account.
// Nothing is returned when no deduction is found.
std::optional<AssetVatCredit> AssetLife::vatCredit(const FixedAsset &asset) const
{
    if (asset.vatCredit) {
        // A stored zero is an answer in itself, "no credit was used", and stops the search. That
        // differs from no stored value, which leads to the invoice below.
        if (asset.vatCredit->cents <= 0)
            return std::nullopt;
        return AssetVatCredit{*asset.vatCredit, asset.commissionedOn.year(), Decimal{20000000}};
    }
    // The invoice whose line brought the asset's cost onto its account, or
    // onto the account it was built on before its commissioning.
    QSqlQuery q = db.exec(QStringLiteral("SELECT d.id, d.doc_date FROM documents d JOIN entries e ON e.document_id = d.id "
                                         "WHERE d.kind = 'buy' AND d.status = 'posted' AND d.storno_of IS NULL "
                                         "AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id) "
                                         "AND e.amount_cents = ? AND (e.debit_code = ? OR e.debit_code IN "
                                         "(SELECT from_text FROM asset_events WHERE asset_id = ? AND kind = 'commission')) "
                                         "ORDER BY d.doc_date DESC, d.id DESC LIMIT 1"),
                          {asset.cost.cents, asset.account, asset.id});
    // The invoice is recognised by a debit equal to the asset's cost, on its account or its
    // earlier construction account. Of several that match, the latest by date and then by id is
    // taken; reversed and unposted ones do not qualify.
    if (!q.next())
        return std::nullopt;
    const qint64 document = q.value(0).toLongLong();
    const QDate day = fromIsoDate(q.value(1).toString());
    // The VAT is the sum of debits on accounts starting with 4531. The base is the sum of the
    // debits outside the 453 accounts, so other VAT lines enter neither figure.
    QSqlQuery sums = db.exec(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN debit_code GLOB '4531*' THEN amount_cents END), 0), "
                                            "COALESCE(SUM(CASE WHEN debit_code NOT GLOB '453*' THEN amount_cents END), 0) "
                                            "FROM entries WHERE document_id = ?"),
                             {document});
    if (!sums.next())
        return std::nullopt;
    const qint64 vat = sums.value(0).toLongLong();
    const qint64 base = sums.value(1).toLongLong();
    // An invoice without VAT gives no credit. The test on base also keeps zero out of the divisor
    // below.
    if (vat <= 0 || base <= 0)
        return std::nullopt;
    AssetVatCredit credit;
    // An invoice may cover more than this asset, so its VAT is shared by value. With VAT 400 on a
    // base of 2000, an asset that cost 500 gets 400 * 500 / 2000 = 100. The std::min keeps the
    // share from exceeding the whole VAT.
    credit.amount = Money{mulDivRound(vat, std::min(asset.cost.cents, base), base)};
    credit.year = day.year();
    const qint64 rate =
        db.scalar(QStringLiteral("SELECT rate_micros FROM vat_entries WHERE document_id = ? AND vat_cents > 0 "
                                 "ORDER BY vat_cents DESC LIMIT 1"),
                  {document})
            .toLongLong();
    // Without a VAT row the query yields zero and the credit keeps the rate that AssetVatCredit
    // starts with. Where the document has several rates, the one with the largest VAT amount is
    // used.
    if (rate > 0)
        credit.rate = Decimal{rate};
    return credit;
}

// Spreads the deducted VAT evenly over the adjustment period and returns the part for the years
// left, rounded to a cent. It returns zero when there is no credit or the period has run out.
Money AssetLife::lossVatCharge(const FixedAsset &asset, const AssetVatCredit &credit, const QDate &date)
{
    // Real estate is adjusted over twenty years, other assets over five.
    const bool realEstate = asset.account.startsWith(QLatin1String("201"))
                            || asset.account.startsWith(QLatin1String("203")) || asset.taxCategory == QLatin1String("I");
    const int period = realEstate ? 20 : 5;
    // The year of the deduction counts as used only from the next year on. For a credit of 1000
    // from 2022 and a loss in 2024, 5 - 2 = 3 years are left and 600 is charged; in 2022 it would
    // be the full 1000, from 2027 nothing.
    const int left = period - (date.year() - credit.year);
    if (credit.amount.cents <= 0 || left <= 0)
        return Money{};
    // A date before the year of the credit would make left larger than the period; the cap holds
    // the charge at the credit itself.
    return Money{mulDivRound(credit.amount.cents, std::min(left, period), period)};
}

// Sets what vatCredit() looks at first. An amount above zero is used as it is, zero states that no
// VAT was deducted, and an empty optional stores NULL, which brings back the search for the
// invoice.
IdResult AssetLife::setVatCredit(qint64 assetId, const std::optional<Money> &credit) const
{
    try {
        // The right asked for is "fa.enter" and not "fa.post", as this changes the asset's data
        // and books nothing.
        const QString refusal = access::denied(db, user, QStringLiteral("fa.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!AssetService(db, user).asset(assetId))
            return IdResult::failure(QStringLiteral("Активът не съществува."));
        if (credit && credit->cents < 0)
            return IdResult::failure(QStringLiteral("Ползваният данъчен кредит не може да е отрицателен."));
        db.exec(QStringLiteral("UPDATE fixed_assets SET vat_credit_cents = ? WHERE id = ?"),
                {credit ? QVariant(credit->cents) : QVariant(), assetId});
        return IdResult::success(assetId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

namespace {

// What the asset's revaluations credited to a reserve and its impairments
// did not take back from it, by reserve account, as the lines that carry it
// to the retained earnings; none without a revaluation or without 122.
QList<EntryLine> surplusTransfer(const Database &db, const FixedAsset &asset)
{
    QList<EntryLine> lines;
    // Without account 122 there is nowhere to carry the surplus, so the disposal goes on and the
    // reserve is left as it is.
    if (!accountExists(db, QStringLiteral("122")))
        return lines;
    // Revaluations count with plus and impairments with minus, per reserve account starting with
    // 11 and only for lines against the asset's account. 1000 credited and 300 taken back give
    // 700. The inner arg() puts the same test for posted, unreversed orders into both halves of
    // the union.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT reserve, SUM(amount) FROM (SELECT e.credit_code AS reserve, e.amount_cents AS amount "
                       "FROM asset_events ev JOIN documents d ON d.id = ev.document_id JOIN entries e ON "
                       "e.document_id = d.id WHERE ev.asset_id = ? AND ev.kind = 'revaluation' AND e.debit_code = ? "
                       "AND e.credit_code GLOB '11*' AND %1 UNION ALL SELECT e.debit_code, -e.amount_cents FROM "
                       "asset_events ev JOIN documents d ON d.id = ev.document_id JOIN entries e ON e.document_id = "
                       "d.id WHERE ev.asset_id = ? AND ev.kind = 'impairment' AND e.credit_code = ? AND "
                       "e.debit_code GLOB '11*' AND %1) GROUP BY reserve ORDER BY reserve")
            .arg(QStringLiteral("d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents "
                                "x WHERE x.storno_of = d.id)")),
        {asset.id, asset.account, asset.id, asset.account});
    while (q.next()) {
        const Money surplus{q.value(1).toLongLong()};
        // A reserve that the impairments have used up, or more than used up, gives no line.
        if (surplus.cents > 0)
            lines << assetLine(q.value(0).toString(), QStringLiteral("122"), surplus,
                               QStringLiteral("Резерв от преоценка на отписан актив към неразпределената печалба"));
    }
    return lines;
}

} // namespace

// Works in two stages. First everything is checked and computed: months in order, book values, VAT
// charge, account and lines. Then one transaction writes the account if needed, the order, its VAT
// row, the asset's disposal fields and the event. An order with a VAT charge is saved as a draft
// and posted last.
IdResult AssetLife::dispose(qint64 assetId, const QDate &date, const QString &kind, const QString &account,
                            bool post, const AssetDisposalTerms &terms) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fa.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const AssetService service(db, user);
        const std::optional<FixedAsset> asset = service.asset(assetId);
        if (!asset)
            return IdResult::failure(QStringLiteral("Активът не съществува."));
        if (asset->disposedOn.isValid())
            return IdResult::failure(QStringLiteral("Активът вече е отписан."));
        // A kind without a title is unknown, so this doubles as the check of the argument.
        if (disposalTitle(kind).isEmpty())
            return IdResult::failure(QStringLiteral("Изберете причината: продажба, брак или липса."));
        if (!date.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата на отписването."));
        if (const QString booked = monthsBookedFrom(db, assetId, date.year() * 12 + date.month() - 1);
            !booked.isEmpty())
            return IdResult::failure(booked);
        // Depreciation ends with the month before the disposal. For a disposal on 15.05.2024 the
        // accumulated amounts are therefore read from the register of April.
        const QDate previous = QDate(date.year(), date.month(), 1).addMonths(-1);
        const AssetFacts facts = AssetService::readFacts(db, assetId).value(assetId);
        if (const QString waiting = monthsWaitingBefore(*asset, facts, previous); !waiting.isEmpty())
            return IdResult::failure(waiting);
        const std::optional<AssetRegisterRow> before =
            registerRowOf(db, user, assetId, previous.year(), previous.month());
        const Money accumulated = before ? before->accumulated : Money{};
        const Money taxAccumulated = before ? before->taxAccumulated : Money{};
        const QDate next = QDate(date.year(), date.month(), 1).addMonths(1);
        // The cost is asked for with the index of the following month, so that value changes in
        // the disposal month itself are part of it. The last argument selects the plan: false for
        // accounting, true for tax.
        const Money cost = AssetService::costAtWith(*asset, facts, next.year() * 12 + next.month() - 1, false);
        const Money taxCost = AssetService::costAtWith(*asset, facts, next.year() * 12 + next.month() - 1, true);
        const Money book = cost - accumulated;
        const Money taxBook = taxCost - taxAccumulated;
        const bool sale = kind == QLatin1String("sale");
        // The flag counts for a loss only; on a sale or a scrap it is ignored and does not reach
        // the stored disposal fields either.
        const bool forceMajeure = kind == QLatin1String("loss") && terms.forceMajeure;
        // Naming the invoice is optional, and an id of 0 passes. One that is given must be a
        // posted sales document.
        if (sale && terms.saleDocumentId > 0
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents WHERE id = ? AND kind = 'sell' "
                                         "AND status = 'posted')"),
                          {terms.saleDocumentId})
                    .toBool())
            return IdResult::failure(QStringLiteral("Изберете осчетоводената фактура, с която активът е продаден."));
        // A scrap or a loss of an asset whose input VAT was deducted charges
        // it back for the years left of the adjustment period, unless the
        // loss comes from force majeure or another case of чл. 80, ал. 2.
        Money charge;
        Decimal chargeRate{20000000};
        // Sales leave this block untouched, and so does a date for which unregistered() returns a
        // reason. The charge then stays zero and the user is not asked about it.
        if (!sale && !forceMajeure
            && PostingRegistry::instance().vat().unregistered(db, date, QStringLiteral("sell")).isEmpty()) {
            if (const std::optional<AssetVatCredit> credit = vatCredit(*asset)) {
                charge = lossVatCharge(*asset, *credit, date);
                chargeRate = credit->rate;
            }
        }
        // The first call with an undecided choice ends here and tells the user the amount. The
        // caller is expected to repeat the disposal with the choice made.
        if (charge.cents > 0 && terms.vat == AssetLossVat::Unasked)
            return IdResult::failure(
                QStringLiteral("За %1 %2 е ползван данъчен кредит. С %3 се начислява ДДС %4 EUR за годините, "
                               "оставащи от периода на корекция (чл. 79, ал. 3 и 6 ЗДДС), освен в случаите на чл. 80, "
                               "ал. 2 ЗДДС (непреодолима сила и другите изброени там). Изберете едното.")
                    .arg(asset->inventoryNo, asset->name,
                         kind == QLatin1String("loss") ? QStringLiteral("липсата") : QStringLiteral("брака"),
                         charge.toString()));
        // Any choice other than Charged drops the amount, and every later step that depends on
        // charge falls away with it.
        if (terms.vat != AssetLossVat::Charged)
            charge = Money{};
        // The account offered by default joins the chart on its first use.
        const bool needsAccount = book.cents > 0 || charge.cents > 0;
        // Here it is only decided that the account will be added. The insert waits for the
        // transaction, so a refusal further down does not leave a new account behind.
        const bool addAccount = needsAccount && account == disposalAccount() && !accountExists(db, account);
        // The account is checked only when something will be booked on it. A fully depreciated
        // asset without a VAT charge can be disposed of with no account given.
        if (needsAccount && ((!addAccount && !isBookingAccount(db, account)) || account == asset->account))
            return IdResult::failure(
                book.cents > 0
                    ? QStringLiteral("Изберете сметката, която поема балансовата стойност %1.").arg(book.toString())
                    : QStringLiteral("Изберете сметката, която поема ДДС %1.").arg(charge.toString()));
        QList<EntryLine> lines;
        // The two lines together credit the asset's account with its whole cost. With a cost of
        // 1200 and 900 accumulated, 900 goes against the depreciation account and 300 to the
        // chosen account. A part that is zero gets no line.
        if (accumulated.cents > 0)
            lines << assetLine(asset->depreciationAccount, asset->account, accumulated,
                               QStringLiteral("Натрупана амортизация на отписан актив"));
        if (book.cents > 0)
            lines << assetLine(account, asset->account, book, QStringLiteral("Балансова стойност на отписан актив"));
        // This test must come before the surplus and VAT lines are added, as neither of them takes
        // any value off the asset's account.
        if (lines.isEmpty())
            return IdResult::failure(QStringLiteral("Активът няма стойност за отписване."));
        // The revaluation surplus of an asset that leaves is realised: it
        // goes to the retained earnings, never to other reserves (МСС 16,
        // т. 41), and the reserve keeps nothing of an asset no longer held.
        lines << surplusTransfer(db, *asset);
        const QString basis = QStringLiteral("Отписване на %1 %2: %3")
                                  .arg(asset->inventoryNo, asset->name,
                                       forceMajeure ? QStringLiteral("липса поради непреодолима сила")
                                                    : disposalTitle(kind));
        Transaction tx(db);
        if (addAccount) {
            // The account is saved under access::System rather than the acting user, who has been
            // checked for "fa.post" alone.
            const IdResult added = ChartService(db, access::System)
                                       .save(AccountInput{account, disposalAccountName(), QStringLiteral("expense"),
                                                          QString(), QString(), true},
                                             true);
            if (!added.ok())
                return added;
        }
        if (charge.cents > 0)
            lines << assetLine(account, QStringLiteral("4532"), charge,
                               QStringLiteral("ДДС по чл. 79, ал. 3 ЗДДС за %1 на %2")
                                   .arg(kind == QLatin1String("loss") ? QStringLiteral("липсата")
                                                                      : QStringLiteral("брака"),
                                        asset->inventoryNo));
        // The order with the charge is the protocol of it: posted only once
        // its sales-ledger row is set.
        const IdResult saved = saveAssetOrder(db, user, date, basis, lines, post && charge.cents == 0);
        if (!saved.ok())
            return saved;
        if (charge.cents > 0) {
            const DocumentVatRules &vat = PostingRegistry::instance().vat();
            VatEntry entry;
            entry.dealCode = vat.defaultDeal(QStringLiteral("sell"), chargeRate.value, true, QStringLiteral("BG"));
            // The base is worked back from the VAT, with the rate as a share of 100000000. A
            // charge of 120.00 at the rate 20000000 gives 600.00. The lower bound of 1 prevents a
            // division by zero.
            entry.base = Money{mulDivRound(charge.cents, 100000000, std::max<qint64>(chargeRate.value, 1))};
            entry.vat = charge;
            entry.rate = chargeRate;
            // Year and month are padded with zeros, so May 2024 becomes 2024-05.
            entry.period = QStringLiteral("%1-%2").arg(date.year(), 4, 10, QLatin1Char('0')).arg(date.month(), 2, 10,
                                                                                               QLatin1Char('0'));
            entry.userChosen = true;
            entry.docCode = QStringLiteral("09");
            entry.inReturn = true;
            vat.setEntries(db, saved.id, {entry});
        }
        // The asset is marked as disposed whether the order is posted or stays a draft. The book
        // and tax values are stored as they were at this moment, and the sales document is NULL
        // unless this is a sale with an invoice named.
        db.exec(QStringLiteral("UPDATE fixed_assets SET disposed_on = ?, disposal_kind = ?, disposal_book_cents = ?, "
                               "disposal_tax_cents = ?, disposal_force_majeure = ?, disposal_sale_document_id = ? "
                               "WHERE id = ?"),
                {isoDate(date), kind, book.cents, taxBook.cents, forceMajeure ? 1 : 0,
                 sale && terms.saleDocumentId > 0 ? QVariant(terms.saleDocumentId) : QVariant(), assetId});
        // The event carries the book value with a minus, as the amount by which the asset's value
        // falls.
        insertEvent(db, user, assetId, date, QStringLiteral("disposal"), -book, basis, QString(), QString(), saved.id);
        // Posting comes after the VAT row, the asset's fields and the event. If it fails, the
        // return skips commit() and none of them is committed.
        if (charge.cents > 0 && post) {
            DocumentService documents(db, user, PostingAccounts::standard());
            documents.rightsModule = QStringLiteral("fa");
            documents.rightsOperation = QStringLiteral("post");
            const IdResult posted = documents.post(saved.id);
            if (!posted.ok())
                return posted;
        }
        tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

// Turns an asset under construction into a tangible one by moving its cost to the account it will
// be kept on. The order, the new kind and account, and the event are committed together.
IdResult AssetLife::commission(qint64 assetId, const QDate &date, const QString &account, bool post) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fa.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const AssetService service(db, user);
        const std::optional<FixedAsset> asset = service.asset(assetId);
        // The kind is changed to tangible below, so a second commissioning of the same asset is
        // refused here.
        if (!asset || asset->kind != QLatin1String("construction"))
            return IdResult::failure(QStringLiteral("Активът не е в процес на изграждане."));
        if (!date.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата на въвеждане в експлоатация."));
        if (!isBookingAccount(db, account) || !account.startsWith(QLatin1Char('2')) || account == asset->account)
            return IdResult::failure(
                QStringLiteral("Изберете сметката от раздел 2, по която активът ще се води след въвеждането."));
        const QDate first(date.year(), date.month(), 1);
        const QDate next = first.addMonths(1);
        // The cost is taken as of the following month, so what was added during the month of
        // commissioning moves to the new account too.
        const Money amount = service.costAt(*asset, next.year(), next.month(), false);
        const QString basis = QStringLiteral("Въвеждане в експлоатация на %1 %2").arg(asset->inventoryNo, asset->name);
        Transaction tx(db);
        const IdResult saved = saveAssetOrder(db, user, date, basis,
                                              {assetLine(account, asset->account, amount,
                                                         QStringLiteral("Въведен в експлоатация"))},
                                              post);
        if (!saved.ok())
            return saved;
        // The commissioning date is stored as the first day of the month, while the order and the
        // event keep the exact date: 17.05.2024 is stored here as 2024-05-01.
        db.exec(QStringLiteral("UPDATE fixed_assets SET kind = 'tangible', account_code = ?, commissioned_on = ? "
                               "WHERE id = ?"),
                {account, isoDate(first), assetId});
        // The asset object was loaded before the update and still holds the old account and date.
        // The event keeps both: vatCredit() needs the old account to find an invoice booked during
        // construction. The amount is zero because the cost moves between accounts without
        // changing.
        insertEvent(db, user, assetId, date, QStringLiteral("commission"), Money{}, basis, asset->account, account,
                    saved.id, asset->commissionedOn.isValid() ? isoDate(asset->commissionedOn) : QString());
        tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

} // namespace tolmo
