// The life of an asset that needs no accounting document: its register data,
// improvements, moves, conservation and the output of the units method.
#include "services/assets/AssetLife.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/ledger/PeriodService.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace tolmo {

namespace {

// A typed text as stored: simplified, and '' rather than NULL when empty.
QString assetChangeText(const QString &text)
{
    // Leading and trailing blanks go and inner runs shrink to one space, so "  Room   5 " is
    // stored as "Room 5". transfer compares this same form with the stored location, so a
    // difference in spacing alone is not taken for a move.
    const QString simplified = text.simplified();
    return simplified.isEmpty() ? QStringLiteral("") : simplified;
}

// Zero and negative ids mean "none chosen". They must reach the database as NULL, because a
// foreign key accepts NULL but would look for a row with id 0.
QVariant assetChangeIdOrNull(qint64 id) { return id > 0 ? QVariant(id) : QVariant(); }

// An object or custodian that does not exist would only fail on its foreign
// key, in English: it is refused in words first.
QString missingPlaceOf(const Database &db, qint64 objectId, qint64 custodianId)
{
    // An id of zero or less is skipped, since leaving the object or custodian unset is allowed.
    // The object is checked first, so with both missing only its message is returned; an empty
    // answer means that neither is missing.
    if (objectId > 0
        && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM objects WHERE id = ?)"), {objectId}).toBool())
        return QStringLiteral("Обектът не съществува.");
    if (custodianId > 0
        && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM employees WHERE id = ?)"), {custodianId}).toBool())
        return QStringLiteral("Служителят не съществува.");
    return QString();
}

// One text for two cases: improve, transfer and suspend do not tell the caller whether the asset
// is missing or disposed of.
const QString assetGoneOrDisposed = QStringLiteral("Активът не съществува или е отписан.");

} // namespace

// Rewrites the editable register data in a single update, so the caller must pass a complete
// AssetPlace: an id left at 0 clears the stored object or custodian. It records only an audit
// line, with no asset event, so a move that should show among the events goes through transfer. On
// success it returns the asset's own id.
IdResult AssetLife::setPlace(qint64 assetId, const AssetPlace &place) const
{
    try {
        // denied answers with the refusal text, and an empty one means the right is held. It is
        // asked before the asset is read, so a user without the right learns nothing about whether
        // the asset exists.
        const QString refusal = access::denied(db, user, QStringLiteral("fa.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<FixedAsset> asset = AssetService(db, user).asset(assetId);
        if (!asset)
            return IdResult::failure(QStringLiteral("Активът не съществува."));
        // These are the exact codes written to the kind and method columns and compared as text
        // throughout this code. A new kind or method has to be added here too, or it is refused.
        static const QStringList kinds{QStringLiteral("tangible"), QStringLiteral("intangible"),
                                       QStringLiteral("construction"), QStringLiteral("right_of_use")};
        static const QStringList methods{QStringLiteral("linear"), QStringLiteral("declining"),
                                         QStringLiteral("units")};
        if (!kinds.contains(place.kind) || !methods.contains(place.method))
            return IdResult::failure(QStringLiteral("Изберете вид на актива и метод на амортизация."));
        // A reversed commissioning leaves the asset under construction
        // whatever kind its row holds: only a new commissioning changes that.
        if (asset->kind == QLatin1String("construction") && place.kind != QLatin1String("construction")
            && db.scalar(QStringLiteral("SELECT kind FROM fixed_assets WHERE id = ?"), {assetId}).toString()
                   != QLatin1String("construction"))
            return IdResult::failure(QStringLiteral("Въвеждането в експлоатация на актива е сторнирано и той отново е в "
                                                    "процес на изграждане: видът му се сменя само с ново въвеждане в "
                                                    "експлоатация."));
        // The upper bound is strict so that something is left to depreciate: with a cost of
        // 1000.00, or 100000 cents, a salvage of 99999 cents passes and 100000 is refused.
        if (place.salvage.cents < 0 || place.salvage >= asset->cost)
            return IdResult::failure(
                QStringLiteral("Остатъчната стойност е от нула до по-малко от отчетната стойност."));
        // The expected total is required only for the units method; with the other methods
        // unitsTotal is stored as it came, unchecked.
        if (place.method == QLatin1String("units") && place.unitsTotal.value <= 0)
            return IdResult::failure(QStringLiteral("Въведете колко общо се очаква да произведе активът."));
        // The factor is held in millionths: 1.5 is 1500000. Both ends are allowed, so 3000000
        // passes and 3000001 does not. With other methods the factor is not checked.
        if (place.method == QLatin1String("declining")
            && (place.factor.value < 1000000 || place.factor.value > 3000000))
            return IdResult::failure(QStringLiteral("Коефициентът при намаляващ остатък е от 1 до 3."));
        // Any depreciation row counts here, whatever the state of its document. This is stricter
        // than the test in suspend, which passes over reversed documents.
        const bool depreciated =
            db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM asset_depreciation WHERE asset_id = ?)"), {assetId})
                .toBool();
        // This takes the kind as AssetService reports it, not as the row holds it, so an asset
        // whose commissioning was reversed counts as under construction even if its row says
        // tangible.
        const bool wasConstruction = asset->kind == QLatin1String("construction");
        // Of the kind, only crossing into or out of construction is locked. Going from tangible to
        // intangible gives false on both sides of the comparison and stays allowed after
        // depreciation has begun.
        if (depreciated
            && (place.method != asset->method || place.salvage != asset->salvage
                || (place.kind == QLatin1String("construction")) != wasConstruction))
            return IdResult::failure(QStringLiteral("Активът вече има начислени амортизации: методът, остатъчната "
                                                    "стойност и видът „в процес на изграждане“ не се променят."));
        if (const QString missing = missingPlaceOf(db, place.objectId, place.custodianId); !missing.isEmpty())
            return IdResult::failure(missing);
        // The update and its audit line share one transaction, so neither is committed without the
        // other.
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE fixed_assets SET kind = ?, group_name = ?, object_id = ?, location = ?, "
                               "custodian_id = ?, method = ?, factor_micros = ?, units_total_micros = ?, "
                               "salvage_cents = ? WHERE id = ?"),
                {place.kind, assetChangeText(place.group), assetChangeIdOrNull(place.objectId),
                 assetChangeText(place.location), assetChangeIdOrNull(place.custodianId), place.method,
                 place.factor.value, place.unitsTotal.value, place.salvage.cents, assetId});
        writeAudit(db, user,
                   QStringLiteral("Данни за актив %1: %2, %3")
                       .arg(asset->inventoryNo, kindTitle(place.kind).toLower(), methodTitle(place.method).toLower()),
                   QStringLiteral("fixed_asset"), assetId);
        tx.commit();
        return IdResult::success(assetId);
    } catch (const DbError &e) {
        // A database error becomes an ordinary failure with its message, so callers have one kind
        // of result to handle. Exceptions of other types are not caught here.
        return IdResult::failure(e.message);
    }
}

// Records an improvement as a dated event that carries the amount. This method does not update the
// asset's row itself, and on success it returns the id of the event, not of the asset.
IdResult AssetLife::improve(qint64 assetId, const QDate &date, const Money &amount, const QString &note) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fa.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<FixedAsset> asset = AssetService(db, user).asset(assetId);
        // A valid disposal date is what marks an asset as disposed of; while it is in use the date
        // is invalid.
        if (!asset || asset->disposedOn.isValid())
            return IdResult::failure(assetGoneOrDisposed);
        // The amount must be above zero: one cent is enough, while zero or a negative sum is
        // refused, so this cannot be used to lower the value.
        if (!date.isValid() || amount.cents <= 0)
            return IdResult::failure(QStringLiteral("Въведете датата и стойността на подобрението."));
        Transaction tx(db);
        // The two empty texts are the slots that transfer fills with the old and the new place; an
        // improvement has neither.
        const qint64 event = insertEvent(db, user, assetId, date, QStringLiteral("improvement"), amount, note,
                                         QString(), QString(), 0);
        writeAudit(db, user, QStringLiteral("Подобрение на актив %1 с %2").arg(asset->inventoryNo, amount.toString()),
                   QStringLiteral("fixed_asset"), assetId);
        tx.commit();
        return IdResult::success(event);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Moves the asset in the register and records the move as an event. The date goes only to the
// event: the row takes the new place at once, even when the date is in the past or the future.
// Returns the id of the event.
IdResult AssetLife::transfer(qint64 assetId, const QDate &date, qint64 objectId, const QString &location,
                             qint64 custodianId, const QString &note) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fa.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const AssetService service(db, user);
        const std::optional<FixedAsset> before = service.asset(assetId);
        if (!before || before->disposedOn.isValid())
            return IdResult::failure(assetGoneOrDisposed);
        if (!date.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата на преместването."));
        // Negative ids are folded to 0, so that -1 and 0 both mean "none" in the comparison below
        // and are both stored as NULL.
        const qint64 object = std::max<qint64>(objectId, 0);
        const qint64 custodian = std::max<qint64>(custodianId, 0);
        const QString place = assetChangeText(location);
        // A move that changes nothing is refused, so the events hold no empty transfers. One
        // difference is enough: a new custodian in the same room counts as a transfer.
        if (object == before->objectId && place == before->location && custodian == before->custodianId)
            return IdResult::failure(QStringLiteral("Активът вече е там и при същото отговорно лице."));
        if (const QString missing = missingPlaceOf(db, object, custodian); !missing.isEmpty())
            return IdResult::failure(missing);
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE fixed_assets SET object_id = ?, location = ?, custodian_id = ? WHERE id = ?"),
                {assetChangeIdOrNull(object), place, assetChangeIdOrNull(custodian), assetId});
        // The asset is read again after the update, through the same connection and inside the
        // open transaction, so it shows the new place. The old text comes from the copy taken
        // before the update; reading that copy later would make both texts the same.
        const std::optional<FixedAsset> after = service.asset(assetId);
        const QString from = placeText(*before);
        const QString to = after ? placeText(*after) : QStringLiteral("—");
        const qint64 event =
            insertEvent(db, user, assetId, date, QStringLiteral("transfer"), Money{}, note, from, to, 0);
        writeAudit(db, user, QStringLiteral("Преместен актив %1: %2 → %3").arg(before->inventoryNo, from, to),
                   QStringLiteral("fixed_asset"), assetId);
        tx.commit();
        return IdResult::success(event);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Suspends the asset for whole months: 17.03.2024 to 05.06.2024 is stored as 01.03.2024 to
// 30.06.2024. An invalid end date means no end yet, which resume can set later. Every refusal
// comes before the first write. Returns the id of the suspension, not of its event.
IdResult AssetLife::suspend(qint64 assetId, const QDate &from, const QDate &until, bool taxToo,
                            const QString &reason) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fa.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // The booked months and the asset's state decide the write: they
        // are read inside its transaction.
        Transaction tx(db);
        const std::optional<FixedAsset> asset = AssetService(db, user).asset(assetId);
        if (!asset || asset->disposedOn.isValid())
            return IdResult::failure(assetGoneOrDisposed);
        // The typed days are compared before rounding, so 20.03 to 10.03 is refused although both
        // fall in one month. Equal dates pass and give one full month.
        if (!from.isValid() || (until.isValid() && until < from))
            return IdResult::failure(QStringLiteral("Въведете от кой месец активът не се използва; краят не може да е "
                                                    "преди началото."));
        // Months are compared below as year * 12 + month - 1, which runs on across years: December
        // 2023 is 24287, January 2024 is 24288 and March 2024 is 24290. A depreciation row blocks
        // the start only if its document is posted, is not itself a reversal and has not been
        // reversed, so reversing the document frees the month.
        const QDate first(from.year(), from.month(), 1);
        // A booked month keeps its depreciation: the conservation may only
        // start after the last one.
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM asset_depreciation a JOIN documents d "
                                     "ON d.id = a.document_id WHERE a.asset_id = ? AND d.status = 'posted' "
                                     "AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents x "
                                     "WHERE x.storno_of = d.id) AND a.year * 12 + a.month - 1 >= ?)"),
                      {assetId, first.year() * 12 + first.month() - 1})
                .toBool())
            return IdResult::failure(QStringLiteral("За %1 вече са начислени амортизации на актива: консервацията "
                                                    "започва от следващия месец без начисление.")
                                         .arg(first.toString(QStringLiteral("MM.yyyy"))));
        // So do tax months recorded without a document after the twelve
        // months the tax depreciation runs through, which a conservation
        // that stops it would leave claimed (ЗКПО, чл. 59).
        if (taxToo) {
            // For a start in March 2024 the index is 24290, and twelve months on it is 24302,
            // March 2025. Recorded tax months from then on block the suspension, while February
            // 2025 and earlier do not.
            const QList<int> taxMonths = AssetService::taxOnlyMonthsFrom(
                db, assetId, first.year() * 12 + first.month() - 1 + AssetService::idleMonthsTaxed);
            if (!taxMonths.isEmpty())
                return IdResult::failure(QStringLiteral("За %1 активът има данъчни амортизации без документ: отменете "
                                                        "ги от Активи › Регистър › картона на актива › „%2“, за да "
                                                        "спре и данъчната амортизация.")
                                             .arg(AssetService::monthsText(taxMonths), taxMonthsTitle()));
        }
        // The last day is found by going to the first of the next month and one day back: 05.06
        // becomes 01.06, 01.07, then 30.06. Month lengths and leap years need no table this way.
        const QDate last =
            until.isValid() ? QDate(until.year(), until.month(), 1).addMonths(1).addDays(-1) : QDate();
        // An open end is stored as NULL, and that is what resume searches for; any other mark
        // would hide the suspension from it.
        QSqlQuery q = db.exec(QStringLiteral("INSERT INTO asset_suspensions (asset_id, from_date, until_date, tax_too, "
                                             "reason) VALUES (?, ?, ?, ?, ?)"),
                              {assetId, isoDate(first), last.isValid() ? QVariant(isoDate(last)) : QVariant(),
                               taxToo ? 1 : 0, assetChangeText(reason)});
        // Taken before insertEvent runs, because some Qt drivers report the latest insert on the
        // connection rather than the one made by this query.
        const qint64 id = q.lastInsertId().toLongLong();
        // The event bears the first day of the month, not the typed day, to agree with the stored
        // suspension. The end travels as text in the slot where transfer puts the new place.
        insertEvent(db, user, assetId, first, QStringLiteral("suspension"), Money{}, reason, QString(),
                    last.isValid() ? QStringLiteral("до %1").arg(last.toString(QStringLiteral("MM.yyyy")))
                                   : QStringLiteral("до второ нареждане"),
                    0);
        writeAudit(db, user,
                   QStringLiteral("Консервация на актив %1 от %2")
                       .arg(asset->inventoryNo, first.toString(QStringLiteral("MM.yyyy"))),
                   QStringLiteral("fixed_asset"), assetId);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Closes a suspension that has no end. The month given is the last idle one, so the asset counts
// as in use from the month after it.
IdResult AssetLife::resume(qint64 assetId, const QDate &month) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fa.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!month.isValid())
            return IdResult::failure(QStringLiteral("Въведете последния месец, в който активът не се използва."));
        const QString last = isoDate(QDate(month.year(), month.month(), 1).addMonths(1).addDays(-1));
        Transaction tx(db);
        // The start must not lie after the new end. For a suspension from 01.03.2024, February
        // gives 29.02.2024 and finds nothing, while March closes it after one month. If several
        // are open, the one added last is taken.
        const qint64 id = db.scalar(QStringLiteral("SELECT id FROM asset_suspensions WHERE asset_id = ? "
                                                   "AND until_date IS NULL AND from_date <= ? ORDER BY id DESC LIMIT 1"),
                                    {assetId, last})
                              .toLongLong();
        // With no matching row the scalar converts to 0, which stands for "not found". A month
        // before the start of the suspension ends here too.
        if (id == 0)
            return IdResult::failure(QStringLiteral("Активът няма консервация без край."));
        // Only the end is filled in; the start, the reason and the tax flag stay as suspend wrote
        // them.
        db.exec(QStringLiteral("UPDATE asset_suspensions SET until_date = ? WHERE id = ?"), {last, id});
        writeAudit(db, user, QStringLiteral("Край на консервацията на актив"), QStringLiteral("fixed_asset"), assetId);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Stores the output of one month for an asset depreciated by units; with any other method it is
// refused. Returns the asset's id.
IdResult AssetLife::setUnits(qint64 assetId, int year, int month, const Decimal &units) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fa.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        const std::optional<FixedAsset> asset = AssetService(db, user).asset(assetId);
        if (!asset || asset->method != QLatin1String("units"))
            return IdResult::failure(QStringLiteral("Активът не се амортизира според производителността."));
        // Zero is accepted, since a month without output is a valid entry.
        if (month < 1 || month > 12 || units.value < 0)
            return IdResult::failure(QStringLiteral("Въведете произведеното за месеца като неотрицателно число."));
        // A second entry for the same month replaces the first and is not added to it: 120
        // followed by 80 leaves 80. The conflict clause depends on a unique key over asset, year
        // and month. Units are stored in millionths, so 2.5 becomes 2500000.
        db.exec(QStringLiteral("INSERT INTO asset_units (asset_id, year, month, units_micros) VALUES (?, ?, ?, ?) "
                               "ON CONFLICT (asset_id, year, month) DO UPDATE SET units_micros = excluded.units_micros"),
                {assetId, year, month, units.value});
        tx.commit();
        return IdResult::success(assetId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Deletes the asset's tax months from the given month onward, not just that one, which clears the
// way when suspend refuses because of them. It asks for the fa.post right, where the other methods
// here ask for fa.enter. A disposed asset is accepted, as only its existence is checked.
IdResult AssetLife::cancelTaxMonths(qint64 assetId, const QDate &from) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fa.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        const std::optional<FixedAsset> asset = AssetService(db, user).asset(assetId);
        if (!asset)
            return IdResult::failure(QStringLiteral("Активът не съществува."));
        if (!from.isValid())
            return IdResult::failure(QStringLiteral("Въведете от кой месец (мм.гггг)."));
        const QString label = periodLabel(from.year(), from.month());
        // Months close in order, so an open first month leaves every later one open.
        if (PeriodService(db, user).isClosed(from))
            return IdResult::failure(QStringLiteral("Период %1 е приключен. Отключете го от Файл › Периоди.").arg(label));
        // The day plays no part: 15.03.2024 and 01.03.2024 both give 24290.
        const int first = from.year() * 12 + from.month() - 1;
        // The list is read before the delete because the audit line names the months removed;
        // afterwards there would be nothing left to name. An empty list is refused, so no audit
        // line is written for a cancellation that removed nothing.
        const QList<int> months = AssetService::taxOnlyMonthsFrom(db, assetId, first);
        if (months.isEmpty())
            return IdResult::failure(QStringLiteral("От %1 активът няма данъчни амортизации без документ.").arg(label));
        // The same index expression as in suspend, so a start in November 2024 also takes January
        // 2025. Comparing year and month separately would miss it.
        db.exec(QStringLiteral("DELETE FROM asset_tax_months WHERE asset_id = ? AND year * 12 + month - 1 >= ?"),
                {assetId, first});
        writeAudit(db, user,
                   QStringLiteral("Отменени данъчни амортизации на актив %1 за %2")
                       .arg(asset->inventoryNo, AssetService::monthsText(months)),
                   QStringLiteral("fixed_asset"), assetId);
        tx.commit();
        return IdResult::success(assetId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
