// The life-cycle operations of an asset that book a memorial order: the
// revaluation or impairment, the disposal and the commissioning.
#include "services/assets/AssetLife.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/ChartService.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo {

namespace {

bool isBookingAccount(const Database &db, const QString &code)
{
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
    DocumentService documents(db, user, PostingAccounts::standard());
    documents.rightsModule = QStringLiteral("fa");
    documents.rightsOperation = QStringLiteral("post");
    DocumentInput input;
    input.typeCode = QStringLiteral("МО");
    input.date = date;
    input.partnerLabel = QStringLiteral("Вътрешен документ");
    input.basis = basis;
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
    for (const AssetRegisterRow &row : AssetService(db, user).register_(year, month)) {
        if (row.asset.id == assetId)
            return row;
    }
    return std::nullopt;
}

// The disposal month and the months after it give no depreciation: booked
// ones would stay on the depreciation account of an asset that is gone and
// be charged a second time in the book value; tax months recorded without a
// document would be deducted beside the tax value at disposal. The refusal
// that names them, or nothing.
QString monthsBookedFrom(const Database &db, qint64 assetId, int disposalMonth)
{
    const AssetService::BookedSince later = AssetService::bookedFrom(db, assetId, disposalMonth);
    if (!later.months.isEmpty())
        return QStringLiteral("За %1 активът има начислени амортизации (%2), а от месеца на отписването не се "
                              "амортизира: сторнирайте ги преди отписването.")
            .arg(AssetService::monthsText(later.months), AssetService::listText(later.documents));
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
    QSet<int> recorded;
    QSet<int> booked;
    for (const AssetFacts::Booked &b : facts.booked) {
        recorded.insert(b.monthIndex);
        if (b.amount.cents != 0)
            booked.insert(b.monthIndex);
    }
    QList<int> unbooked;
    QList<int> taxUnbooked;
    QDate month = asset.commissionedOn.isValid() ? asset.commissionedOn.addMonths(1) : previous.addMonths(1);
    if (asset.openingUntil.isValid() && asset.openingUntil >= month)
        month = QDate(asset.openingUntil.year(), asset.openingUntil.month(), 1).addMonths(1);
    for (; month <= previous; month = month.addMonths(1)) {
        const int m = month.year() * 12 + month.month() - 1;
        if (!booked.contains(m) && AssetService::dueNow(asset, facts, month.year(), month.month(), false).cents > 0)
            unbooked << m;
        else if (!recorded.contains(m) && AssetService::dueNow(asset, facts, month.year(), month.month(), true).cents > 0)
            taxUnbooked << m;
    }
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
    return QString();
}

} // namespace

IdResult AssetLife::revalue(qint64 assetId, const QDate &date, const Money &amount, const QString &account,
                            bool post) const
{
    try {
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
        const bool up = amount.cents > 0;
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
            const QDate next = QDate(date.year(), date.month(), 1).addMonths(1);
            const Money before = service.accumulatedBefore(*asset, date.year(), date.month(), false);
            const Money bookedInMonth = service.accumulatedBefore(*asset, next.year(), next.month(), false) - before;
            accumulated = service.accumulatedBefore(*asset, date.year() + 100, 1, false);
            if (bookedInMonth.cents == 0)
                accumulated += service.dueFor(*asset, date.year(), date.month(), false);
            accumulated = std::max(accumulated, row->accumulated);
        }
        if (row && row->cost + amount < accumulated)
            return IdResult::failure(QStringLiteral("Обезценката е по-голяма от балансовата стойност на актива."));
        const QString basis = QStringLiteral("%1 на %2 %3")
                                  .arg(up ? QStringLiteral("Преоценка") : QStringLiteral("Обезценка"),
                                       asset->inventoryNo, asset->name);
        const EntryLine line = up ? assetLine(asset->account, account, amount, QStringLiteral("Преоценка на актив"))
                                  : assetLine(account, asset->account, -amount, QStringLiteral("Обезценка на актив"));
        Transaction tx(db);
        const IdResult saved = saveAssetOrder(db, user, date, basis, {line}, post);
        if (!saved.ok())
            return saved;
        insertEvent(db, user, assetId, date, up ? QStringLiteral("revaluation") : QStringLiteral("impairment"), amount,
                    basis, QString(), QString(), saved.id);
        tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

IdResult AssetLife::dispose(qint64 assetId, const QDate &date, const QString &kind, const QString &account,
                            bool post) const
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
        if (disposalTitle(kind).isEmpty())
            return IdResult::failure(QStringLiteral("Изберете причината: продажба, брак или липса."));
        if (!date.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата на отписването."));
        if (const QString booked = monthsBookedFrom(db, assetId, date.year() * 12 + date.month() - 1);
            !booked.isEmpty())
            return IdResult::failure(booked);
        const QDate previous = QDate(date.year(), date.month(), 1).addMonths(-1);
        const AssetFacts facts = AssetService::readFacts(db, assetId).value(assetId);
        if (const QString waiting = monthsWaitingBefore(*asset, facts, previous); !waiting.isEmpty())
            return IdResult::failure(waiting);
        const std::optional<AssetRegisterRow> before =
            registerRowOf(db, user, assetId, previous.year(), previous.month());
        const Money accumulated = before ? before->accumulated : Money{};
        const Money taxAccumulated = before ? before->taxAccumulated : Money{};
        const QDate next = QDate(date.year(), date.month(), 1).addMonths(1);
        const Money cost = AssetService::costAtWith(*asset, facts, next.year() * 12 + next.month() - 1, false);
        const Money taxCost = AssetService::costAtWith(*asset, facts, next.year() * 12 + next.month() - 1, true);
        const Money book = cost - accumulated;
        const Money taxBook = taxCost - taxAccumulated;
        // The account offered by default joins the chart on its first use.
        const bool addAccount = book.cents > 0 && account == disposalAccount() && !accountExists(db, account);
        if (book.cents > 0 && ((!addAccount && !isBookingAccount(db, account)) || account == asset->account))
            return IdResult::failure(
                QStringLiteral("Изберете сметката, която поема балансовата стойност %1.").arg(book.toString()));
        QList<EntryLine> lines;
        if (accumulated.cents > 0)
            lines << assetLine(asset->depreciationAccount, asset->account, accumulated,
                               QStringLiteral("Натрупана амортизация на отписан актив"));
        if (book.cents > 0)
            lines << assetLine(account, asset->account, book, QStringLiteral("Балансова стойност на отписан актив"));
        if (lines.isEmpty())
            return IdResult::failure(QStringLiteral("Активът няма стойност за отписване."));
        const QString basis =
            QStringLiteral("Отписване на %1 %2: %3").arg(asset->inventoryNo, asset->name, disposalTitle(kind));
        Transaction tx(db);
        if (addAccount) {
            const IdResult added = ChartService(db, access::System)
                                       .save(AccountInput{account, disposalAccountName(), QStringLiteral("expense"),
                                                          QString(), QString(), true},
                                             true);
            if (!added.ok())
                return added;
        }
        const IdResult saved = saveAssetOrder(db, user, date, basis, lines, post);
        if (!saved.ok())
            return saved;
        db.exec(QStringLiteral("UPDATE fixed_assets SET disposed_on = ?, disposal_kind = ?, disposal_book_cents = ?, "
                               "disposal_tax_cents = ? WHERE id = ?"),
                {isoDate(date), kind, book.cents, taxBook.cents, assetId});
        insertEvent(db, user, assetId, date, QStringLiteral("disposal"), -book, basis, QString(), QString(), saved.id);
        tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

IdResult AssetLife::commission(qint64 assetId, const QDate &date, const QString &account, bool post) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fa.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const AssetService service(db, user);
        const std::optional<FixedAsset> asset = service.asset(assetId);
        if (!asset || asset->kind != QLatin1String("construction"))
            return IdResult::failure(QStringLiteral("Активът не е в процес на изграждане."));
        if (!date.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата на въвеждане в експлоатация."));
        if (!isBookingAccount(db, account) || !account.startsWith(QLatin1Char('2')) || account == asset->account)
            return IdResult::failure(
                QStringLiteral("Изберете сметката от раздел 2, по която активът ще се води след въвеждането."));
        const QDate first(date.year(), date.month(), 1);
        const QDate next = first.addMonths(1);
        const Money amount = service.costAt(*asset, next.year(), next.month(), false);
        const QString basis = QStringLiteral("Въвеждане в експлоатация на %1 %2").arg(asset->inventoryNo, asset->name);
        Transaction tx(db);
        const IdResult saved = saveAssetOrder(db, user, date, basis,
                                              {assetLine(account, asset->account, amount,
                                                         QStringLiteral("Въведен в експлоатация"))},
                                              post);
        if (!saved.ok())
            return saved;
        db.exec(QStringLiteral("UPDATE fixed_assets SET kind = 'tangible', account_code = ?, commissioned_on = ? "
                               "WHERE id = ?"),
                {account, isoDate(first), assetId});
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
