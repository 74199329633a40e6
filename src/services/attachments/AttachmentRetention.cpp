/*
 * Administers how long attached files are kept and carries out their destruction. A destruction
 * has two stages: the attachment row is marked in a committed transaction, and only then does the
 * content leave the store. Rows with equal bytes share one content under its SHA-256, so a content
 * may go only when no undestroyed row has that hash. If the second stage fails, the row stays
 * marked and the content can be removed by a later call. The methods that return IdResult turn a
 * DbError into a failure; the others let it pass to their caller.
 */
#include "services/attachments/AttachmentService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/StopPoint.h"
#include "services/attachments/AttachmentStore.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace tolmo {

QList<RetentionCategory> AttachmentService::categories() const
{
    QList<RetentionCategory> result;
    // Categories with equal sort values come in byte order of their names, so the list keeps a
    // steady order.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT code, name, years, basis FROM retention_categories ORDER BY sort, name COLLATE BINARY"));
    while (q.next())
        result.append(RetentionCategory{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(),
                                        q.value(3).toString()});
    return result;
}

// Checks run from cheap to costly, and the first refusal ends the call before anything is written.
// isNew decides what an existing code means: a clash for a new category, a requirement for a
// changed one. The code itself is the key and cannot be changed here.
IdResult AttachmentService::saveCategory(const RetentionCategory &category, bool isNew) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // Trimmed before the checks, so the value tested is the value stored: " A1 " is saved as
        // "A1", while "A 1" keeps its inner space and fails the pattern.
        const QString code = category.code.simplified();
        const QString name = category.name.simplified();
        // \p{L} and \p{N} admit letters and digits of any script, Cyrillic included; underscore
        // and hyphen pass as well.
        static const QRegularExpression codePattern(QStringLiteral("^[\\p{L}\\p{N}_-]{1,12}$"));
        if (!codePattern.match(code).hasMatch())
            return IdResult::failure(QStringLiteral("Кодът е до 12 букви и цифри."));
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете наименование на вида документи."));
        if (category.years < 1 || category.years > 200)
            return IdResult::failure(QStringLiteral("Срокът е в години, от 1 до 200."));
        const bool exists =
            db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM retention_categories WHERE code = ?)"), {code}).toBool();
        if (isNew && exists)
            return IdResult::failure(QStringLiteral("Вече има срок с код %1.").arg(code));
        if (!isNew && !exists)
            return IdResult::failure(QStringLiteral("Няма такъв срок."));
        // The law's periods are floors: a category cannot keep the files
        // of posted documents for less.
        if (!isNew) {
            const QString shorter = shorterThanTheLaw(category.years, QStringLiteral("a.category = ?"), {code});
            if (!shorter.isEmpty())
                return IdResult::failure(shorter);
        }
        QString basis = category.basis.simplified();
        if (basis.isNull())
            basis = QStringLiteral(""); // the column takes no NULL
        Transaction tx(db);
        // A new category goes to the end of the list: after sorts 10 and 20 it gets 30, and in an
        // empty table 10. An update leaves sort alone, so the category keeps its place.
        if (isNew)
            db.exec(QStringLiteral("INSERT INTO retention_categories (code, name, years, basis, sort) VALUES "
                                   "(?, ?, ?, ?, (SELECT COALESCE(MAX(sort), 0) + 10 FROM retention_categories))"),
                    {code, name, category.years, basis});
        else
            db.exec(QStringLiteral("UPDATE retention_categories SET name = ?, years = ?, basis = ? WHERE code = ?"),
                    {name, category.years, basis, code});
        // Written before the commit, so that the change and its audit record stand or fall
        // together.
        writeAudit(db, user, QStringLiteral("Срок за съхранение „%1“: %2").arg(name, yearsText(category.years)),
                   QStringLiteral("retention"));
        tx.commit();
        return IdResult::success(0);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Finds the longest legal period among the posted documents that the matching undestroyed files
// hang on. A file linked to an entry counts through that entry's document; an entry without one
// joins nothing and sets no floor. The condition becomes part of the SQL, so it must use the
// query's aliases (a, l, d), and values must follow the order of its placeholders.
keeping::Floor AttachmentService::lawFloorOf(const QString &condition, const QVariantList &values) const
{
    keeping::Floor longest;
    QSqlQuery kinds = db.exec(
        QStringLiteral("SELECT DISTINCT d.kind FROM attachments a JOIN attachment_links l ON l.attachment_id = a.id "
                       "JOIN documents d ON d.id = CASE l.entity WHEN 'document' THEN l.entity_id "
                       "WHEN 'entry' THEN (SELECT e.document_id FROM entries e WHERE e.id = l.entity_id) END "
                       "WHERE l.entity IN ('document', 'entry') AND d.status = 'posted' AND a.destroyed_at IS NULL "
                       "AND (%1)")
            .arg(condition),
        values);
    while (kinds.next()) {
        const keeping::Floor floor = keeping::floorOf(kinds.value(0).toString());
        // Strictly greater, so of two kinds with equally long periods the first one read supplies
        // the law named in the refusal. With no matching documents the default Floor is returned.
        if (floor.years > longest.years)
            longest = floor;
    }
    return longest;
}

// Returns an empty string when the period is long enough, otherwise the refusal to show. Equality
// passes: against a floor of 10 years, 10 is accepted and 9 refused.
QString AttachmentService::shorterThanTheLaw(int years, const QString &condition, const QVariantList &values) const
{
    const keeping::Floor floor = lawFloorOf(condition, values);
    if (years >= floor.years)
        return {};
    return QStringLiteral("Срокът не може да е по-кратък от %1: толкова законът пази осчетоводените документи, към "
                          "които са прикачени файловете (%2).")
        .arg(yearsText(floor.years), floor.law);
}

QList<Attachment> AttachmentService::expired(const QDate &date) const
{
    QList<Attachment> result;
    for (const Attachment &a : load(QStringLiteral("a.destroyed_at IS NULL AND a.category IS NOT NULL")))
        if (a.keepUntil.isValid() && a.keepUntil < date)
            result.append(a);
    return result;
}

IdResult AttachmentService::destroy(qint64 id, const QDate &date) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<Attachment> file = attachment(id);
        if (!file)
            return IdResult::failure(QStringLiteral("Няма такъв прикачен файл."));
        // A marked row has work left only if the store still holds its content and no live row
        // shares it; otherwise the file counts as already destroyed.
        if (file->destroyed()) {
            // A destruction whose content could not leave the store is
            // finished by asking again.
            if (contentLive(file->sha256) || !AttachmentStore(db).exists(file->sha256))
                return IdResult::failure(QStringLiteral("Файлът вече е унищожен."));
            const QString left = removeDestroyedContents({file->sha256});
            return left.isEmpty() ? IdResult::success(id) : IdResult::failure(left);
        }
        // A file with a keeping period goes only once the period has run
        // out; one without (attached by mistake, say) whenever it is asked.
        if (file->keepUntil.isValid() && file->keepUntil >= date)
            return IdResult::failure(
                QStringLiteral("Срокът за съхранение на „%1“ изтича на %2%3. Дотогава файлът не се унищожава.")
                    .arg(file->fileName, file->keepUntil.toString(QStringLiteral("dd.MM.yyyy")),
                         file->keptByLaw.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(file->keptByLaw)));
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE attachments SET destroyed_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'), "
                               "destroyed_by = ? WHERE id = ?"),
                {user, id});
        const QString period = file->keepUntil.isValid()
                                   ? QStringLiteral(", срокът изтече на %1")
                                         .arg(file->keepUntil.toString(QStringLiteral("dd.MM.yyyy")))
                                   : QStringLiteral(", без срок за съхранение");
        // The row and this record outlast the content; name, size and hash show afterwards which
        // file was destroyed.
        writeAudit(db, user,
                   QStringLiteral("Унищожен прикачен файл „%1“ (%2 байта, SHA-256 %3)%4")
                       .arg(file->fileName, QString::number(file->size), file->sha256, period),
                   QStringLiteral("attachment"), id);
        tx.commit();
        // Between the commit and the removal the row says destroyed while the store still has the
        // content. leftContents looks for this very state.
        stopPoint("destroy:committed");
        // The store is a file of its own, outside the company's transaction:
        // the content leaves it only once the record says so, so that a
        // destruction that fails keeps the file whole.
        const QString left = removeDestroyedContents({file->sha256});
        // A failure here concerns the store alone: the mark is already committed and is not
        // undone.
        return left.isEmpty() ? IdResult::success(id) : IdResult::failure(left);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Marks the files of a partner as destroyed and blanks what their rows say, but removes no
// content. It opens no transaction; the hashes go out through contents, for the caller to hand to
// removeDestroyedContents afterwards. Other kinds have nothing to erase here and return an empty
// string, which means no error.
QString AttachmentService::erasePerson(const QString &kind, qint64 id, QStringList *contents) const
{
    if (kind != QLatin1String("partner"))
        return QString();
    QSqlQuery files = db.exec(QStringLiteral("SELECT a.id, a.sha256 FROM attachments a JOIN attachment_links l "
                                             "ON l.attachment_id = a.id WHERE l.entity = 'partner' AND l.entity_id = ? "
                                             "AND a.destroyed_at IS NULL"),
                              {id});
    // The ids are gathered first because the updates below change destroyed_at, which the query
    // filters on.
    QList<qint64> ids;
    while (files.next()) {
        ids.append(files.value(0).toLongLong());
        if (contents && !contents->contains(files.value(1).toString()))
            contents->append(files.value(1).toString());
    }
    // Unlike destroy, this also overwrites the file name and the note, since they may themselves
    // tell of the person.
    for (qint64 file : ids)
        db.exec(QStringLiteral("UPDATE attachments SET file_name = 'заличен файл', note = '', "
                               "destroyed_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'), destroyed_by = ? "
                               "WHERE id = ?"),
                {user, file});
    return QString();
}

// Lists contents that should have left the store but have not. A hash with one destroyed and one
// live row is passed over, because the live file still needs it.
QStringList AttachmentService::leftContents() const
{
    QStringList gone;
    QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT a.sha256 FROM attachments a WHERE a.destroyed_at IS NOT NULL "
                                         "AND NOT EXISTS (SELECT 1 FROM attachments b WHERE b.sha256 = a.sha256 AND "
                                         "b.destroyed_at IS NULL) ORDER BY a.sha256"));
    while (q.next())
        gone << q.value(0).toString();
    // Rows stay after their content is gone, so the query also yields hashes removed long ago; the
    // store narrows them to those it still has.
    return AttachmentStore(db).held(gone);
}

QString AttachmentService::removeLeftContents() const
{
    const QStringList left = leftContents();
    return left.isEmpty() ? QString() : removeDestroyedContents(left);
}

bool AttachmentService::contentLive(const QString &sha) const
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM attachments WHERE sha256 = ? AND destroyed_at IS NULL)"),
                     {sha})
        .toBool();
}

// Stops at the first content that cannot be removed and returns that error; contents removed
// before it stay removed, and those after it are not tried. An empty result means that none
// failed, including when some were skipped as still live.
QString AttachmentService::removeDestroyedContents(const QStringList &contents) const
{
    const AttachmentStore store(db);
    for (const QString &sha : contents) {
        // A content that another live file still has stays for that file.
        if (contentLive(sha))
            continue;
        QString error;
        if (!store.remove(sha, &error))
            return QStringLiteral("Съдържанието не може да бъде изтрито от хранилището: %1").arg(error);
    }
    return QString();
}

} // namespace tolmo
