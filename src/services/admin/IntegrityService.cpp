/*
 * Runs a list of integrity checks over an open company file and repairs, on request, the faults
 * that carry a repair key. run() gathers one row per check: title, pass or fail, detail, and a key
 * that repair() takes to choose its branch, so the keys in the two methods must stay in step.
 * Checks on stored file contents go through callbacks held in function-local statics, which
 * another part of the program registers. A repair is refused without the right or on a damaged
 * file; otherwise its changes and its audit entry share one transaction. Loading the code also
 * registers the rebuild of trigger-kept figures.
 */
#include "services/admin/IntegrityService.h"

#include "data/AuditLog.h"
#include "data/CompanyFiles.h"
#include "data/Database.h"
#include "data/FileCheck.h"
#include "data/Money.h"
#include "services/common/Access.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/PeriodService.h"
#include "services/ledger/SettlementService.h"
#include "services/stock/StockLayers.h"
#include "services/common/CountText.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace tolmo {

namespace {

// Held inside a function so that it is constructed on first use; a registration made during static
// initialisation elsewhere therefore finds it ready. While nothing is registered it is empty, and
// run() then counts zero missing contents.
IntegrityService::MissingContent &missingContentCounter()
{
    static IntegrityService::MissingContent counter;
    return counter;
}

// Kept apart from the counter of missing contents though the type is the same: this one counts
// contents that remain in the store after their file was destroyed. Both run() and the "store"
// repair call it.
IntegrityService::MissingContent &leftContentCounter()
{
    static IntegrityService::MissingContent counter;
    return counter;
}

// While this is empty, repair() answers the "store" key as it does an unknown one, with the text
// that there is no automatic repair.
IntegrityService::LeftContentRemover &leftContentRemover()
{
    static IntegrityService::LeftContentRemover remover;
    return remover;
}

// What the program's triggers keep (the balances of open items and
// partners, the stock layers), worked out afresh wherever a missing
// trigger of theirs is made again: by this repair and by the open.
void rebuildKeptByTriggers(const Database &db)
{
    SettlementService(db).rebuildKept();
    StockLayers(db).rebuild();
}

// Exists for the side effect of its initialiser, which runs during static initialisation and hands
// the rebuild over to the files code. The "objects" repair then reaches it through
// files::rebuildKeptFigures instead of calling it by name.
const bool keptFiguresRegistered = [] {
    files::addKeptFiguresRebuild(rebuildKeptByTriggers);
    return true;
}();

const QString passedDetail = QStringLiteral("Изпълнено ✓");

// Expects at least one name; both places in run() that use it first test that the list is not
// empty. One name gives the singular sentence, more give their number followed by the names.
QString missingTablesText(const QStringList &names)
{
    return names.size() == 1 ? QStringLiteral("липсва таблица %1").arg(names.constFirst())
                             : QStringLiteral("липсват %1 таблици: %2").arg(names.size()).arg(names.join(QStringLiteral(", ")));
}

// On a file whose pages SQLite itself finds damaged every other answer may
// come from the damage (a phantom year read from a spoilt index): nothing is
// repaired in it, and the way back is a sound copy.
const QString damagedDetail = QStringLiteral("Файлът е повреден: възстановете фирмата от архив.");
const QString noRepairOfDamage =
    QStringLiteral("Файлът е повреден и не се поправя: възстановете фирмата от архив („Файл › Сигурност › Архиви“).");

// The patterns take the count for %1: `one` for a single fault, `many` for more.
IntegrityCheck countCheck(const QString &title, qint64 count, const QString &one, const QString &many,
                          const QString &repair = QString())
{
    // Zero is the pass and drops the repair key, so a row that passed offers no repair.
    if (count == 0)
        return IntegrityCheck{title, true, passedDetail, QString()};
    return IntegrityCheck{title, false, forCount(count, one, many).arg(count), repair};
}

// Meant for COUNT queries, which answer one row whatever the tables hold. A DbError is not caught
// here, so inside run() it reaches the guard around the check.
qint64 integrityCount(const Database &db, const QString &sql)
{
    return db.scalar(sql).toLongLong();
}

// A number range of a series with what the walk over the used numbers found in it.
struct RangeTally {
    QString name;
    qint64 firstNo = 0;
    // The number to be given next, so the last one used is expected to be nextNo - 1.
    qint64 nextNo = 0;
    qint64 lastNo = 0;
    // While this is 0, lowest and highest hold no used number and must not be read as such.
    qint32 count = 0;
    qint64 lowest = 0;
    qint64 highest = 0;

    // An unused range is in order when its next number is still its first. Otherwise the count,
    // the lowest and the highest must all agree with the next number. With first 100 and next 103,
    // documents 100, 101 and 102 give 3 == 103 - 100 and pass; without 101 the count is 2 and the
    // range is reported.
    bool consecutive() const
    {
        if (count == 0)
            return nextNo == firstNo;
        return count == nextNo - firstNo && lowest == firstNo && highest == nextNo - 1;
    }
};

} // namespace

IntegrityService::IntegrityService(const Database &database) : db(database) {}

void IntegrityService::setMissingContent(MissingContent counter)
{
    missingContentCounter() = std::move(counter);
}

// Both are set in one call because the "store" repair works with the pair: the counter gives the
// figure for the audit text, the remover does the deleting.
void IntegrityService::setLeftContent(MissingContent counter, LeftContentRemover remover)
{
    leftContentCounter() = std::move(counter);
    leftContentRemover() = std::move(remover);
}

// Answers the problems of all series joined with "; ", or an empty string when there are none.
// run() searches this text for two of the phrases below to decide whether a repair is offered, so
// rewording them here means rewording them there.
QString IntegrityService::numberingProblems() const
{
    QStringList problems;
    QSqlQuery series = db.exec(QStringLiteral("SELECT type_code, next_no FROM doc_series ORDER BY type_code"));
    while (series.next()) {
        const QString code = series.value(0).toString();
        const qint64 next = series.value(1).toLongLong();

        // Read anew for each series, so the tallies start at zero and hold the ranges of this
        // series alone.
        QList<RangeTally> ranges;
        QSqlQuery rangeRows = db.exec(
            QStringLiteral("SELECT name, first_no, next_no, last_no FROM doc_number_ranges WHERE type_code = ?"), {code});
        while (rangeRows.next())
            ranges.append(RangeTally{rangeRows.value(0).toString(), rangeRows.value(1).toLongLong(),
                                     rangeRows.value(2).toLongLong(), rangeRows.value(3).toLongLong()});

        // Has no value until a number outside every range turns up. Gaps are thus counted from the
        // first number used, not from 1: a series that begins at 500 has nothing skipped before
        // it.
        std::optional<qint64> lastOutside;
        std::optional<qint64> previous;
        qint64 skipped = 0;
        qint64 repeated = 0;
        // A type without a series of its own falls back to its code, which is how several types
        // come to share one counter. The ordering is needed: repeats are found by comparing
        // neighbours, gaps by the distance to the number before, and the last number seen outside
        // the ranges is also the highest.
        QSqlQuery used = db.exec(QStringLiteral("SELECT d.number_seq FROM documents d JOIN doc_types t ON t.code = "
                                                "d.type_code WHERE COALESCE(t.series, t.code) = ? AND d.number_seq IS "
                                                "NOT NULL ORDER BY d.number_seq"),
                                 {code});
        while (used.next()) {
            const qint64 n = used.value(0).toLongLong();
            // Two documents of one series under one number: types that share a
            // series are not held apart by the unique index, which is per type.
            if (previous && *previous == n)
                ++repeated;
            previous = n;
            RangeTally *range = nullptr;
            // Both ends belong to the range. The first match takes the number, so it is tallied in
            // one range at most.
            for (RangeTally &r : ranges) {
                if (r.firstNo <= n && n <= r.lastNo) {
                    range = &r;
                    break;
                }
            }
            if (range) {
                // The first number sets both bounds, because the initial 0 would otherwise remain
                // as the lowest.
                range->lowest = range->count == 0 ? n : std::min(range->lowest, n);
                range->highest = range->count == 0 ? n : std::max(range->highest, n);
                ++range->count;
                // Numbers in a range stay out of the gap count of the series. Without this, a
                // range starting at 1000 beside a series that has reached 5 would be counted as
                // 994 skipped numbers.
                continue;
            }
            // After 7 comes 10: 10 - 7 - 1 = 2 skipped, namely 8 and 9. A repeated number is not
            // greater than the last one plus 1 and adds nothing here.
            if (lastOutside && n > *lastOutside + 1)
                skipped += n - *lastOutside - 1;
            lastOutside = n;
        }

        if (skipped > 0)
            problems << QStringLiteral("%1: %2 пропуснати").arg(code).arg(skipped);
        if (repeated > 0)
            problems << QStringLiteral("%1: %2 номера повторени в серията").arg(code).arg(repeated);
        // The next number must lie above the highest one used outside the ranges. With 60 used, a
        // next number of 60 is reported and 61 is not.
        if (lastOutside && next <= *lastOutside)
            problems << QStringLiteral("%1: следващият номер %2 вече е използван").arg(code).arg(next);
        for (const RangeTally &r : std::as_const(ranges)) {
            if (!r.consecutive())
                problems << QStringLiteral("%1, серия „%2“: номерата не са последователни").arg(code, r.name);
        }
    }
    return problems.join(QStringLiteral("; "));
}

QList<IntegrityCheck> IntegrityService::run() const
{
    // A table of ours that another program dropped while the company is
    // open (an open refuses a file without it): every check that reads it
    // says so on its own row, and the last check names it.
    const QStringList missingTables = files::missingTables(db);
    // Serves as text and as flag: empty means that no table is missing, and the guard below then
    // treats a DbError in a sound file as a real failure.
    const QString unreadable = missingTables.isEmpty()
        ? QString()
        : QStringLiteral("Не може да бъде проверено: %1.").arg(missingTablesText(missingTables));
    qint64 missing = 0;
    qint64 left = 0;
    // These counters run outside the guard, so they need their own catch. A DbError is let go when
    // a table is known to be missing and passed on when it has no such explanation.
    try {
        missing = missingContentCounter() ? missingContentCounter()(db) : 0;
        left = leftContentCounter() ? leftContentCounter()(db) : 0;
    } catch (const DbError &) {
        if (missingTables.isEmpty())
            throw;
    }
    QList<IntegrityCheck> checks;

    // The answer "ok" is compared literally; any other text is SQLite's description of the damage
    // and goes into the row, with its line breaks folded into spaces by simplified().
    const QString integrity = checkCompanyFile(db);
    const QString fileTitle = QStringLiteral("Файлът на базата е цял (SQLite integrity_check)");
    checks << (integrity == QLatin1String("ok")
                   ? IntegrityCheck{fileTitle, true, passedDetail, QString()}
                   : IntegrityCheck{fileTitle, false,
                                    damagedDetail + QStringLiteral(" SQLite: ") + integrity.simplified(), QString()});

    // On a damaged file a later check may not be able to read at all: it
    // then fails on its own row instead of hiding the whole list.
    const bool damaged = !checks.first().ok;
    // The check is evaluated before anything is appended, so one that throws halfway leaves a
    // single failed row and no partial one. In a sound file with all its tables the error is
    // rethrown and run() gives no list. When the file is damaged and also lacks a table, the
    // damage is what the row names.
    const auto guarded = [&](const QString &title, const std::function<IntegrityCheck()> &check) {
        try {
            checks << check();
        } catch (const DbError &) {
            if (!damaged && unreadable.isEmpty())
                throw;
            checks << IntegrityCheck{title, false,
                                     damaged ? QStringLiteral("Не може да бъде проверено в повреден файл.") : unreadable,
                                     QString()};
        }
    };

    const QString linksTitle = QStringLiteral("Връзките между таблиците са валидни");
    guarded(linksTitle, [&] {
        qint64 brokenLinks = 0;
        // SQLite answers one row for each violated reference, so counting the rows counts the
        // broken links.
        QSqlQuery links = db.exec(QStringLiteral("PRAGMA foreign_key_check"));
        while (links.next())
            ++brokenLinks;
        return countCheck(linksTitle, brokenLinks, QStringLiteral("%1 нарушена връзка"), QStringLiteral("%1 нарушени връзки"));
    });

    const QString entriesTitle = QStringLiteral("Всеки осчетоводен документ има статии");
    guarded(entriesTitle, [&] {
        return countCheck(entriesTitle,
                          integrityCount(db, QStringLiteral("SELECT COUNT(*) FROM documents d WHERE d.status = 'posted' "
                                                            "AND NOT EXISTS (SELECT 1 FROM entries e WHERE "
                                                            "e.document_id = d.id)")),
                          QStringLiteral("%1 документ без статии"), QStringLiteral("%1 документа без статии"));
    });

    const QString doubleTitle = QStringLiteral("Двустранно записване: всяка статия има дебит и кредит");
    guarded(doubleTitle, [&] {
        // One row of entries holds both the debit and the credit account with a single amount, so
        // the two sides cannot differ in value. What can be wrong is the same account on both
        // sides, or an amount of zero.
        return countCheck(doubleTitle,
                          integrityCount(db, QStringLiteral("SELECT COUNT(*) FROM entries WHERE debit_code = "
                                                            "credit_code OR amount_cents = 0")),
                          QStringLiteral("%1 неравнена статия"), QStringLiteral("%1 неравнени статии"));
    });

    const QString numberingTitle = QStringLiteral("Номерацията на документите е без пропуски и дублиране");
    guarded(numberingTitle, [&] {
        const QString numbering = numberingProblems();
        if (numbering.isEmpty())
            return IntegrityCheck{numberingTitle, true, passedDetail, QString()};
        const bool repairable = numbering.contains(QStringLiteral("вече е използван")) ||
                                numbering.contains(QStringLiteral("не са последователни"));
        return IntegrityCheck{numberingTitle, false, numbering, repairable ? QStringLiteral("series") : QString()};
    });

    const QString periodsTitle = QStringLiteral("Всеки месец с документи има отчетен период");
    guarded(periodsTitle, [&] {
        // Counts months, not documents: thirty documents of one month without a period give 1. The
        // padding in printf makes year 2024 and month 3 into "2024-03", the same form as the first
        // seven characters of a document date.
        return countCheck(periodsTitle,
                          integrityCount(db, QStringLiteral("SELECT COUNT(DISTINCT substr(d.doc_date, 1, 7)) FROM "
                                                            "documents d WHERE NOT EXISTS (SELECT 1 FROM periods p WHERE "
                                                            "printf('%04d-%02d', p.year, p.month) = "
                                                            "substr(d.doc_date, 1, 7))")),
                          QStringLiteral("%1 месец без период"), QStringLiteral("%1 месеца без период"), QStringLiteral("periods"));
    });

    const QString pendingTitle = QStringLiteral("Всяка промяна е отразена в одитната следа");
    guarded(pendingTitle, [&] {
        // With change capture inactive the pending table is not queried and the check passes with
        // 0.
        const qint64 pending =
            db.captureActive ? integrityCount(db, QStringLiteral("SELECT COUNT(*) FROM audit_pending")) : 0;
        return countCheck(pendingTitle, pending, QStringLiteral("%1 промяна без запис"), QStringLiteral("%1 промени без запис"), QStringLiteral("pending"));
    });

    const QString openingTitle = QStringLiteral("Началните салда са равни по дебит и кредит");
    guarded(openingTitle, [&] {
        QStringList openingProblems;
        const Ledger ledger(db);
        QSqlQuery years =
            db.exec(QStringLiteral("SELECT DISTINCT fiscal_year FROM opening_balances ORDER BY fiscal_year"));
        while (years.next()) {
            const int year = years.value(0).toInt();
            // Any difference other than zero is reported, whichever side is larger, with one
            // "year: amount" part per fiscal year that has opening balances.
            const Money difference = ledger.openingDifference(year);
            if (difference.cents != 0)
                openingProblems << QStringLiteral("%1 г.: %2").arg(year).arg(difference.toString());
        }
        return openingProblems.isEmpty()
                   ? IntegrityCheck{openingTitle, true, passedDetail, QString()}
                   : IntegrityCheck{openingTitle, false, openingProblems.join(QStringLiteral("; ")), QString()};
    });

    const QString stornoTitle = QStringLiteral("Сторно документите сочат съществуващ оригинал");
    guarded(stornoTitle, [&] {
        return countCheck(stornoTitle,
                          integrityCount(db, QStringLiteral("SELECT COUNT(*) FROM documents d WHERE d.storno_of IS NOT "
                                                            "NULL AND NOT EXISTS (SELECT 1 FROM documents o WHERE o.id "
                                                            "= d.storno_of)")),
                          QStringLiteral("%1 без оригинал"), QStringLiteral("%1 без оригинал"));
    });

    const QString auditTitle = QStringLiteral("Одитната следа е само за добавяне (защитена с тригери)");
    guarded(auditTitle, [&] {
        const qint64 auditRows = integrityCount(db, QStringLiteral("SELECT COUNT(*) FROM audit_log"));
        // Looks the two triggers up by name in the schema, so renaming either of them must be
        // followed here, or the count falls below 2 and the check fails. The detail shows the
        // number of audit rows whether the check passes or not.
        const qint64 guards = integrityCount(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = "
                                                                "'trigger' AND name IN ('audit_no_update', "
                                                                "'audit_no_delete')"));
        return IntegrityCheck{auditTitle, guards == 2, countText(auditRows, QStringLiteral("запис"), QStringLiteral("записа")), QString()};
    });

    checks << countCheck(QStringLiteral("Съдържанието на прикачените файлове е в хранилището до фирмения файл"), missing,
                         QStringLiteral("%1 файл липсва; върнете файла „…bmk-files“ от копие"),
                         QStringLiteral("%1 файла липсват; върнете файла „…bmk-files“ от копие"));
    // A destruction or an erasure commits its record first and then takes
    // the content out of the store: cut off between the two, it leaves the
    // content there, which every later backup would copy.
    checks << countCheck(QStringLiteral("Хранилището не пази съдържанието на унищожени и заличени файлове"), left,
                         QStringLiteral("%1 унищожен файл е още в хранилището"),
                         QStringLiteral("%1 унищожени файла са още в хранилището"), QStringLiteral("store"));
    // What each invoice still asks and each partner's accounts hold is kept
    // by the triggers of every posting and settlement; another tool writing
    // to the file past them leaves it behind the documents.
    const QString balancesTitle =
        QStringLiteral("Остатъците по фактурите и салдата на контрагентите отговарят на документите и плащанията");
    guarded(balancesTitle, [&] {
        const QStringList differ = SettlementService(db).keptDifferences();
        if (differ.isEmpty())
            return IntegrityCheck{balancesTitle, true, passedDetail, QString()};
        // Limits the names in the detail, not the count before them. With 12 differences the text
        // says 12, names ten and ends with "и още 2".
        constexpr qsizetype named = 10;
        QString detail = forCount(differ.size(), QStringLiteral("1 разлика: "), QStringLiteral("%1 разлики: ").arg(differ.size()))
                         + differ.mid(0, named).join(QStringLiteral(", "));
        if (differ.size() > named)
            detail += QStringLiteral(" и още %1").arg(differ.size() - named);
        return IntegrityCheck{balancesTitle, false, detail, QStringLiteral("balances")};
    });
    // What is left of each delivery is kept beside the moves; worked out
    // again from them, it must come to the same.
    const QString layersTitle = QStringLiteral("Складовите слоеве отговарят на движенията");
    guarded(layersTitle, [&] {
        const StockLayers layers(db);
        const QList<LayerDifference> differ = layers.differences();
        // A delivery drawn past its units is named first: working the layers
        // out again from the moves does not mend it.
        const QStringList overdrawn = layers.overdrawn();
        // So is an issue that left a delivery at another value than its
        // share.
        const QStringList misvalued = layers.misvalued();
        if (differ.isEmpty() && overdrawn.isEmpty() && misvalued.isEmpty())
            return IntegrityCheck{layersTitle, true, passedDetail, QString()};
        // The order decides what survives the cut to five. With 2 overdrawn deliveries and 4 layer
        // differences, both deliveries and the first 3 differences are named, followed by "и още
        // 1".
        QStringList all = overdrawn + misvalued;
        for (const LayerDifference &d : differ)
            all << StockLayers::describe(d);
        QStringList named = all.mid(0, 5);
        if (all.size() > 5)
            named << QStringLiteral("и още %1").arg(all.size() - 5);
        // The key is offered when the layers themselves differ from the moves. With nothing but
        // overdrawn or misvalued deliveries the row fails without a repair, as a rebuild would
        // leave them as they are.
        return IntegrityCheck{layersTitle, false, named.join(QStringLiteral("; ")),
                              differ.isEmpty() ? QString() : QStringLiteral("layers")};
    });
    // A trigger or view of ours that another tool dropped or rewrote while
    // the company is open: what it keeps (a partner's balance, an item's
    // stock) is no longer kept, with nothing wrong to see yet.
    const QString objectsTitle = QStringLiteral("Тригерите и изгледите на програмата са на място");
    guarded(objectsTitle, [&] {
        const QList<files::OwnObject> changed = files::changedOwnObjects(db);
        if (changed.isEmpty())
            return IntegrityCheck{objectsTitle, true, passedDetail, QString()};
        return IntegrityCheck{objectsTitle, false, files::ownObjectsWords(changed), QStringLiteral("objects")};
    });
    const QString tablesTitle = QStringLiteral("Таблиците на програмата са на място");
    // Needs no guard, as the list of missing tables was read at the start of run().
    checks << (missingTables.isEmpty()
                   ? IntegrityCheck{tablesTitle, true, passedDetail, QString()}
                   : IntegrityCheck{tablesTitle, false,
                                    missingTablesText(missingTables)
                                        + QStringLiteral("; върнете фирмата от архив („Файл › Сигурност › Архиви“)"),
                                    QString()});
    // An index of the program's own dropped by another tool: the rule it
    // keeps (one storno per document, one number per series) is no longer
    // kept, and the schema no longer trusted.
    const QString indexesTitle = QStringLiteral("Индексите на програмата са на място");
    guarded(indexesTitle, [&] {
        const QStringList missingIndexes = files::missingIndexes(db);
        if (missingIndexes.isEmpty())
            return IntegrityCheck{indexesTitle, true, passedDetail, QString()};
        const QString names = missingIndexes.join(QStringLiteral(", "));
        return IntegrityCheck{indexesTitle, false,
                              missingIndexes.size() == 1
                                  ? QStringLiteral("липсва индекс %1").arg(names)
                                  : QStringLiteral("липсват %1 индекса: %2").arg(missingIndexes.size()).arg(names),
                              QStringLiteral("indexes")};
    });
    // Nothing is repaired in a file that lacks a table of ours or is damaged.
    if (damaged || !missingTables.isEmpty()) {
        // Done after the last row is added, so that it covers every check. The failed rows stay as
        // they are and lose the offer of a repair.
        for (IntegrityCheck &check : checks)
            check.repair.clear();
    }
    return checks;
}

// Does the full run each time, SQLite's own check of the file included, and stops early just in
// reading the result. A DbError that run() passes on leaves this method too.
bool IntegrityService::allOk() const
{
    for (const IntegrityCheck &check : run()) {
        if (!check.ok)
            return false;
    }
    return true;
}

// Takes one of the keys that run() puts in a row: each branch does its work and sets the audit
// text, and the common end writes the entry and commits. A failure returned from a branch skips
// both. A DbError from any step comes back as a failure with its message.
IdResult IntegrityService::repair(const QString &key, const QString &user) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // The file is examined again here, because the row the user acted on may be older than the
        // damage.
        if (const QString integrity = checkCompanyFile(db); integrity != QLatin1String("ok"))
            return IdResult::failure(noRepairOfDamage);
        Transaction tx(db);
        QString auditText;
        if (key == QLatin1String("series")) {
            // Counts series and number ranges together; the audit text gives the sum.
            qint64 moved = 0;
            QSqlQuery series = db.exec(QStringLiteral("SELECT type_code, next_no FROM doc_series"));
            while (series.next()) {
                const QString code = series.value(0).toString();
                // The highest number used outside the ranges of the series, or 0 when there is
                // none. Leaving the ranges out matters: a document numbered 1500 in a range
                // 1000-1999 would otherwise push the ordinary counter to 1501.
                const qint64 highest =
                    db.scalar(QStringLiteral("SELECT COALESCE(MAX(d.number_seq), 0) FROM documents d JOIN doc_types t "
                                             "ON t.code = d.type_code WHERE COALESCE(t.series, t.code) = ? AND NOT "
                                             "EXISTS (SELECT 1 FROM doc_number_ranges r WHERE r.type_code = ? AND "
                                             "d.number_seq BETWEEN r.first_no AND r.last_no)"),
                              {code, code})
                        .toLongLong();
                // Moves the counter forward and not back: with 60 used and next at 57 it becomes
                // 61, while next at 61 or above is left alone. Document numbers are not touched,
                // so gaps and repeats remain.
                if (highest >= series.value(1).toLongLong()) {
                    db.exec(QStringLiteral("UPDATE doc_series SET next_no = ? WHERE type_code = ?"), {highest + 1, code});
                    ++moved;
                }
            }
            QSqlQuery ranges =
                db.exec(QStringLiteral("SELECT id, type_code, first_no, next_no, last_no FROM doc_number_ranges"));
            while (ranges.next()) {
                // The same rule within the bounds of one range. A range without documents gives 0
                // and keeps its next number. A full range 100-199 gets 200, which lies past its
                // end and still agrees with the tally that run() makes: 200 - 100 = 100 numbers.
                const qint64 highest =
                    db.scalar(QStringLiteral("SELECT COALESCE(MAX(d.number_seq), 0) FROM documents d JOIN doc_types t "
                                             "ON t.code = d.type_code WHERE COALESCE(t.series, t.code) = ? AND "
                                             "d.number_seq BETWEEN ? AND ?"),
                              {ranges.value(1), ranges.value(2), ranges.value(4)})
                        .toLongLong();
                if (highest >= ranges.value(3).toLongLong()) {
                    db.exec(QStringLiteral("UPDATE doc_number_ranges SET next_no = ? WHERE id = ?"),
                            {highest + 1, ranges.value(0)});
                    ++moved;
                }
            }
            auditText = QStringLiteral("Поправка на целостта: следващият номер на %1 серии е преместен след използваните")
                            .arg(moved);
        } else if (key == QLatin1String("periods")) {
            const PeriodService periods(db, user);
            // Takes each year that occurs in a document date once, and has the period service
            // ensure the periods of that year.
            QSqlQuery years = db.exec(QStringLiteral("SELECT DISTINCT CAST(substr(doc_date, 1, 4) AS INTEGER) FROM documents"));
            while (years.next())
                periods.ensureYear(years.value(0).toInt());
            auditText = QStringLiteral("Поправка на целостта: добавени са липсващите отчетни периоди");
        } else if (key == QLatin1String("pending")) {
            // Changes no table itself; the work left for this key is the writeAudit call at the
            // common end.
            auditText = QStringLiteral("Поправка на целостта: отразени са промените, останали без запис");
        } else if (key == QLatin1String("layers")) {
            StockLayers(db).rebuild();
            auditText = QStringLiteral("Поправка на целостта: складовите слоеве са изчислени отново от движенията");
        } else if (key == QLatin1String("indexes")) {
            // Read before the indexes are made again, because both the refusal and the audit text
            // name them.
            const QStringList missingIndexes = files::missingIndexes(db);
            try {
                files::recreateIndexes(db, missingIndexes);
            } catch (const DbError &e) {
                // A unique index does not go back over the rows that break it
                // (two stornos of one document): those are for the accountant.
                return IdResult::failure(QStringLiteral("Индексите %1 не могат да бъдат направени отново, защото "
                                                        "данните, които пазят, вече ги нарушават: %2")
                                             .arg(missingIndexes.join(QStringLiteral(", ")), e.message));
            }
            auditText = QStringLiteral("Поправка на целостта: индексите %1 са направени отново")
                            .arg(missingIndexes.join(QStringLiteral(", ")));
        } else if (key == QLatin1String("objects")) {
            // The list is taken first, since it tells what to remake and what the audit entry
            // names. The figures are rebuilt after the objects, because whatever a missing trigger
            // failed to keep stays wrong when the trigger alone returns.
            const QList<files::OwnObject> changed = files::changedOwnObjects(db);
            files::remakeOwnObjects(db, changed);
            files::rebuildKeptFigures(db);
            auditText = QStringLiteral("Поправка на целостта: %1 – направени са отново от програмата, а пазените от "
                                       "тях салда и наличности са изчислени отново от документите")
                            .arg(files::ownObjectsWords(changed));
        } else if (key == QLatin1String("balances")) {
            // Counted before the rebuild, so that the audit entry tells how many differences there
            // were and not what remains.
            const qsizetype differ = SettlementService(db).keptDifferences().size();
            SettlementService(db).rebuildKept();
            auditText = QStringLiteral("Поправка на целостта: остатъците и салдата са изчислени отново от документите "
                                       "и плащанията (%1)")
                            .arg(countText(differ, QStringLiteral("разлика"), QStringLiteral("разлики")));
        } else if (key == QLatin1String("store") && leftContentRemover()) {
            // The count has to precede the removal, which empties what it counts.
            const qint64 left = leftContentCounter() ? leftContentCounter()(db) : 0;
            // A text from the remover means that some content stays; the repair then fails with
            // that text and no audit entry is written.
            if (const QString stays = leftContentRemover()(db); !stays.isEmpty())
                return IdResult::failure(stays);
            auditText = QStringLiteral("Поправка на целостта: от хранилището е изтрито съдържанието на %1")
                            .arg(countText(left, QStringLiteral("унищожен файл"), QStringLiteral("унищожени файла")));
        } else {
            return IdResult::failure(QStringLiteral("За тази проверка няма автоматична поправка."));
        }
        // Written before the commit, so the entry and the repair are stored together or not at
        // all.
        writeAudit(db, user, auditText, QStringLiteral("integrity"), 0);
        tx.commit();
        return IdResult::success(0);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
