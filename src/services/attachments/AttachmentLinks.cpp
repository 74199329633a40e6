/*
 * Attaches files to documents, ledger entries, partners and assets, versions them and reads them
 * back. Adding a file checks the request, puts the bytes in the store under their SHA-256, then
 * writes the row, its links and an audit line in one transaction. Lookups go through load, which
 * joins rows with their version chain, links and keeping periods; attachment, list and versions
 * build on it. Who may read a file follows from the records it is linked to: rightsToRead turns
 * links into rights, which keepReadable uses to filter lists and contentToRead to refuse bytes.
 */
#include "services/attachments/AttachmentService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/attachments/AttachmentStore.h"
#include "services/common/Access.h"
#include "services/common/KeepingPeriods.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

namespace tolmo {

namespace {

const QString attachmentMissing = QStringLiteral("Няма такъв прикачен файл.");

// Type code, a space, the number without leading zeros, or "(чернова)".
const QString documentLabelSql = QStringLiteral(
    "type_code || ' ' || CASE WHEN number IS NULL OR number = '' THEN '(чернова)' "
    "ELSE COALESCE(NULLIF(ltrim(number, '0'), ''), '0') END");

// What the search looks in: the file's own text, cut and lower-cased.
QString searchText(const QString &fileName, const QByteArray &content)
{
    // The cut comes before the lower-casing. list lower-cases its search words as well, so
    // matching does not depend on case.
    return fileText(fileName, content).left(AttachmentService::maxTextLength).toLower();
}

// Backslashes become slashes first, so a Windows path is cut the same on every platform:
// "C:\docs\a.pdf" gives "a.pdf". A name that ends in a slash gives an empty string, which add
// refuses.
QString reducedFileName(const QString &name)
{
    QString reduced = name;
    reduced.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return reduced.section(QLatin1Char('/'), -1).trimmed();
}

// The last day of the year the keeping period starts in.
QDate yearEndOf(const QDate &date)
{
    return QDate(date.year(), 12, 31);
}

// What the documents a file belongs to say about how long it is kept.
struct DocumentsOfFile {
    // Counts documents of any status, drafts included; a category's years run from it in load.
    QDate latestYearEnd;  // the end of the year of its latest document
    // Stays invalid while the file has no posted document with a readable date.
    QDate keptByLawUntil; // the last day the law keeps its posted documents
    // Belongs to the document that set keptByLawUntil and is replaced together with it.
    QString law;
};

// The documents of every file that belongs to one, directly or through an
// entry, read once for a whole load.
QHash<qint64, DocumentsOfFile> documentsOfFiles(const Database &db)
{
    QHash<qint64, DocumentsOfFile> result;
    // The CASE yields a document id for both kinds of link, an entry's being that of its document.
    // A file linked to a document and to one of its entries meets that document twice, which does
    // no harm because the loop keeps maxima.
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT l.attachment_id, d.doc_date, d.status, d.kind FROM attachment_links l JOIN documents d ON d.id = "
        "CASE l.entity WHEN 'document' THEN l.entity_id "
        "WHEN 'entry' THEN (SELECT e.document_id FROM entries e WHERE e.id = l.entity_id) END "
        "WHERE l.entity IN ('document', 'entry')"));
    while (q.next()) {
        const QDate date = fromIsoDate(q.value(1).toString());
        // A document without a readable date gives no year to count from, so it must not create a
        // record in the result either.
        if (!date.isValid())
            continue;
        DocumentsOfFile &file = result[q.value(0).toLongLong()];
        const QDate yearEnd = yearEndOf(date);
        if (!file.latestYearEnd.isValid() || yearEnd > file.latestYearEnd)
            file.latestYearEnd = yearEnd;
        // Past this point the document must be posted: a draft moves latestYearEnd but sets no
        // period by law.
        if (q.value(2).toString() != QLatin1String("posted"))
            continue;
        const keeping::Floor floor = keeping::floorOf(q.value(3).toString());
        // The years of the floor are whole years after the year end. A document of 05.03.2024 with
        // a floor of 10 years is kept until 31.12.2034.
        const QDate until = yearEnd.addYears(floor.years);
        // The latest end wins rather than the longest period, as an older document with more years
        // may still end earlier. On a tie the law found first stays.
        if (!file.keptByLawUntil.isValid() || until > file.keptByLawUntil) {
            file.keptByLawUntil = until;
            file.law = floor.law;
        }
    }
    return result;
}

} // namespace

// Reads the text of one file while the batch still has time and characters left. No value means
// the file was not read and its name joins `unread`; an empty string means it was read and held no
// text.
std::optional<QString> TextBudget::read(const QString &fileName, const QByteArray &content)
{
    std::optional<QString> text;
    // The clock is looked at before a file is read, not during it, so the last file may run past
    // batchMs.
    if (clock.elapsed() < batchMs && chars < batchChars) {
        QString read = searchText(fileName, content);
        // A text that does not fit is dropped whole and uses up nothing, so a shorter one later
        // may still fit. With 100 characters left, a text of 150 is refused and a following one of
        // 80 is taken.
        if (read.size() <= batchChars - chars) {
            chars += read.size();
            text = std::move(read);
        }
    }
    if (!text)
        unread.append(reducedFileName(fileName));
    return text;
}

// Fills in the search text of contents already in the store, found by hash through the path of the
// company file. One budget covers the whole list, so the order of `contents` decides which files
// are read before it runs out. Returns the names of the files left unread.
QStringList readAttachmentTextsBeside(const QString &companyPath, const QList<QPair<QString, QString>> &contents)
{
    const AttachmentStore store = AttachmentStore::ofCompanyFile(companyPath);
    TextBudget budget;
    for (const auto &[sha, fileName] : contents) {
        const std::optional<QByteArray> content = store.get(sha);
        // Content the store does not return is skipped and is not reported as unread.
        if (!content)
            continue;
        // A file past the budget keeps no text, as if it had none.
        store.setText(sha, budget.read(fileName, *content).value_or(QString()));
    }
    return budget.unread;
}

// The codes a link may carry; add and link refuse others. A new code also needs its branch in
// entityName, entityExists, entityLabel and viewRightOf.
QStringList AttachmentService::entities()
{
    return {QStringLiteral("document"), QStringLiteral("entry"), QStringLiteral("partner"), QStringLiteral("asset")};
}

QString AttachmentService::entityName(const QString &entity)
{
    if (entity == QLatin1String("document"))
        return QStringLiteral("Документ");
    if (entity == QLatin1String("entry"))
        return QStringLiteral("Статия");
    if (entity == QLatin1String("partner"))
        return QStringLiteral("Контрагент");
    if (entity == QLatin1String("asset"))
        return QStringLiteral("Дълготраен актив");
    // An unknown code is shown as it stands.
    return entity;
}

// The table name goes into the SQL as text, so it comes from the fixed literals here and not from
// the caller; the id is bound. An unknown code answers false, as a missing record does.
bool AttachmentService::entityExists(const QString &entity, qint64 entityId) const
{
    QString table;
    if (entity == QLatin1String("document"))
        table = QStringLiteral("documents");
    else if (entity == QLatin1String("entry"))
        table = QStringLiteral("entries");
    else if (entity == QLatin1String("partner"))
        table = QStringLiteral("partners");
    else if (entity == QLatin1String("asset"))
        table = QStringLiteral("fixed_assets");
    else
        return false;
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE id = ?)").arg(table), {entityId}).toBool();
}

// The label people see for a linked record, empty when the code is unknown or the record is gone.
// Number "0000012" shows as "12" and "000" as "0". The unqualified columns of documentLabelSql
// resolve to the innermost documents table, which lets the query for entries use the same text.
QString AttachmentService::entityLabel(const QString &entity, qint64 entityId) const
{
    QString sql;
    if (entity == QLatin1String("document"))
        sql = QStringLiteral("SELECT %1 FROM documents WHERE id = ?").arg(documentLabelSql);
    else if (entity == QLatin1String("entry"))
        sql = QStringLiteral("SELECT (SELECT %1 FROM documents d WHERE d.id = e.document_id) || ', статия ' || e.line_no "
                             "FROM entries e WHERE e.id = ?")
                  .arg(documentLabelSql);
    else if (entity == QLatin1String("partner"))
        sql = QStringLiteral("SELECT name FROM partners WHERE id = ?");
    else if (entity == QLatin1String("asset"))
        sql = QStringLiteral("SELECT name FROM fixed_assets WHERE id = ?");
    else
        return QString();
    QSqlQuery q = db.exec(sql, {entityId});
    return q.next() ? q.value(0).toString() : QString();
}

// The start of the keeping period for a file that is not a new version. Documents and entries give
// the document's date; partners, assets, unlinked files and unreadable dates fall back to today.
// The result is moved to the year's end, so 05.03.2024 gives 31.12.2024.
QDate AttachmentService::defaultKeepFrom(const QString &entity, qint64 entityId) const
{
    QDate date = QDate::currentDate();
    QString stored;
    if (entity == QLatin1String("document"))
        stored = db.scalar(QStringLiteral("SELECT doc_date FROM documents WHERE id = ?"), {entityId}).toString();
    else if (entity == QLatin1String("entry"))
        stored = db.scalar(QStringLiteral("SELECT d.doc_date FROM entries e JOIN documents d ON d.id = e.document_id "
                                          "WHERE e.id = ?"),
                           {entityId})
                     .toString();
    const QDate read = fromIsoDate(stored);
    if (read.isValid())
        date = read;
    return yearEndOf(date);
}

// Adds a file, on its own, linked to a record, or as the next version of `versionOf`. The checks
// come before anything is stored, and a refusal comes back as a failure with its message. An empty
// `entity` is allowed and, without links taken from an earlier version, the file shows up in the
// "inbox" list.
IdResult AttachmentService::add(const QString &name, const QByteArray &content, const QString &entity,
                                qint64 entityId, qint64 versionOf, const QString &source, TextReading reading,
                                TextBudget *budget) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("ops.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // Only the last part of the name: a folder in it would say where the
        // file came from, not what it is.
        const QString reduced = reducedFileName(name);
        if (reduced.isEmpty())
            return IdResult::failure(QStringLiteral("Файлът няма име."));
        if (content.isEmpty())
            return IdResult::failure(QStringLiteral("Файлът „%1“ е празен.").arg(reduced));
        // The message spells the limit out, so it has to change together with maxFileSize.
        if (content.size() > maxFileSize)
            return IdResult::failure(QStringLiteral("Файлът „%1“ е по-голям от 50 MB.").arg(reduced));
        if (!entity.isEmpty() && (!entities().contains(entity) || !entityExists(entity, entityId)))
            return IdResult::failure(QStringLiteral("Няма такъв запис, към който да се прикачи файлът."));
        std::optional<Attachment> previous;
        if (versionOf > 0) {
            previous = attachment(versionOf);
            if (!previous)
                return IdResult::failure(attachmentMissing);
            if (previous->destroyed())
                return IdResult::failure(QStringLiteral("Файлът е унищожен и няма нова версия."));
            // Versions form a single line: a version may be added to the newest one alone, so a
            // chain does not branch.
            if (!previous->latest)
                return IdResult::failure(QStringLiteral("Файлът вече има по-нова версия. Добавете версията към нея."));
        }

        const QString sha = AttachmentStore::sha256(content);
        const AttachmentStore store(db);
        // Beside stores the bytes without text, which readAttachmentTextsBeside can add later by
        // hash. Otherwise the text is read now, within the budget when one is given and without a
        // limit on the batch when none is. A file past the budget is still stored, with empty
        // text.
        const IdResult stored = reading == TextReading::Beside ? store.putContent(sha, content)
            : budget ? store.put(sha, content, budget->read(reduced, content).value_or(QString()))
                     : store.put(sha, content, searchText(reduced, content));
        // The content goes in before the row, so no row is written for content the store refused.
        if (!stored.ok())
            return stored;

        // The row, its links and the audit line are committed together or not at all.
        Transaction tx(db);
        // A new version takes over the start date, note and category of the one before it, so
        // replacing a file does not restart its keeping period.
        const QDate keepFrom = previous ? previous->keepFrom : defaultKeepFrom(entity, entityId);
        // A null QString would be bound as NULL, hence the explicit empty strings for note and
        // source. The category is the opposite case: none is stored as NULL.
        db.exec(QStringLiteral("INSERT INTO attachments (sha256, file_name, size, note, category, keep_from, version_of, "
                               "source, added_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {sha, reduced, qint64(content.size()), previous ? previous->note : QStringLiteral(""),
                 previous && !previous->category.isEmpty() ? QVariant(previous->category) : QVariant(),
                 keepFrom.isValid() ? QVariant(isoDate(keepFrom)) : QVariant(),
                 versionOf > 0 ? QVariant(versionOf) : QVariant(), source.isNull() ? QStringLiteral("") : source,
                 user});
        // Has to be read before the inserts into attachment_links, which would change the last row
        // id.
        const qint64 id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        // The new version belongs to the same records as the previous one. The earlier version
        // keeps its own links, so it can still be listed under them.
        if (previous)
            db.exec(QStringLiteral("INSERT OR IGNORE INTO attachment_links (attachment_id, entity, entity_id) "
                                   "SELECT ?, entity, entity_id FROM attachment_links WHERE attachment_id = ?"),
                    {id, versionOf});
        // The record may be among the links just copied from the previous version; OR IGNORE lets
        // that pass without an error.
        if (!entity.isEmpty())
            db.exec(QStringLiteral("INSERT OR IGNORE INTO attachment_links (attachment_id, entity, entity_id) "
                                   "VALUES (?, ?, ?)"),
                    {id, entity, entityId});
        QString detail;
        // The previous version's number comes from load: after version 2 the audit line says "като
        // версия 3".
        if (previous)
            detail += QStringLiteral(" като версия %1 на „%2“")
                          .arg(QString::number(previous->version + 1), previous->fileName);
        if (!entity.isEmpty())
            detail += QStringLiteral(" към %1").arg(entityLabel(entity, entityId));
        writeAudit(db, user, QStringLiteral("Прикачен файл „%1“%2").arg(reduced, detail), QStringLiteral("attachment"),
                   id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Links an existing file to one more record. This can change who may read it, since rightsToRead
// takes a right from every link, and can lengthen its keeping when the record is a document or an
// entry.
IdResult AttachmentService::link(qint64 id, const QString &entity, qint64 entityId) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("ops.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<Attachment> file = attachment(id);
        if (!file)
            return IdResult::failure(attachmentMissing);
        if (!entities().contains(entity) || !entityExists(entity, entityId))
            return IdResult::failure(QStringLiteral("Изберете към какво да се прикачи файлът."));
        Transaction tx(db);
        // A link that is already there is left as it is and the call still succeeds.
        db.exec(QStringLiteral("INSERT OR IGNORE INTO attachment_links (attachment_id, entity, entity_id) VALUES (?, ?, ?)"),
                {id, entity, entityId});
        writeAudit(db, user,
                   QStringLiteral("Файлът „%1“ е прикачен към %2").arg(file->fileName, entityLabel(entity, entityId)),
                   QStringLiteral("attachment"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Removes the link and leaves the row and the content. The record is not checked for existence, so
// a link to a deleted one can be removed too. A file that loses its last link moves to the "inbox"
// list and is read with "rep.view".
IdResult AttachmentService::unlink(qint64 id, const QString &entity, qint64 entityId) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("ops.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<Attachment> file = attachment(id);
        if (!file)
            return IdResult::failure(attachmentMissing);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM attachment_links WHERE attachment_id = ? AND entity = ? AND entity_id = ?"),
                {id, entity, entityId});
        writeAudit(db, user,
                   QStringLiteral("Файлът „%1“ е откачен от %2").arg(file->fileName, entityLabel(entity, entityId)),
                   QStringLiteral("attachment"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Replaces note, category and start date together, so a caller changing one must pass the present
// values of the other two. An empty category clears it; the start date is required even then.
IdResult AttachmentService::update(qint64 id, const QString &note, const QString &category, const QDate &keepFrom) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("ops.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<Attachment> file = attachment(id);
        if (!file)
            return IdResult::failure(attachmentMissing);
        if (file->destroyed())
            return IdResult::failure(QStringLiteral("Унищожен файл не се променя."));
        if (!category.isEmpty()
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM retention_categories WHERE code = ?)"), {category})
                    .toBool())
            return IdResult::failure(QStringLiteral("Няма такъв срок за съхранение."));
        if (!keepFrom.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата, от която тече срокът."));
        // Without a category there are no years to compare with the law; load still applies the
        // law's period to files of posted documents.
        if (!category.isEmpty()) {
            const int years =
                db.scalar(QStringLiteral("SELECT years FROM retention_categories WHERE code = ?"), {category}).toInt();
            // The condition is SQL on the attachments alias `a`, and a text that is not empty is
            // the reason to refuse.
            const QString shorter = shorterThanTheLaw(years, QStringLiteral("a.id = ?"), {id});
            if (!shorter.isEmpty())
                return IdResult::failure(shorter);
        }
        QString simplified = note.simplified();
        if (simplified.isNull())
            simplified = QStringLiteral(""); // the column takes no NULL
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE attachments SET note = ?, category = ?, keep_from = ? WHERE id = ?"),
                {simplified, category.isEmpty() ? QVariant() : QVariant(category), isoDate(keepFrom), id});
        writeAudit(db, user, QStringLiteral("Променен прикачен файл „%1“").arg(file->fileName),
                   QStringLiteral("attachment"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Builds full records for the rows that meet `condition`, newest first. The condition is put into
// the query as text over the aliases `a` and `c`, so callers pass fixed SQL and bind what varies
// through `values`. No rights are applied here; list and versions call keepReadable afterwards.
QList<Attachment> AttachmentService::load(const QString &condition, const QVariantList &values) const
{
    // Maps each version to the one before it. The whole table is read, because the ancestors of a
    // selected row need not meet the condition.
    QHash<qint64, qint64> previousOf;
    QSqlQuery chain = db.exec(QStringLiteral("SELECT id, version_of FROM attachments WHERE version_of IS NOT NULL"));
    while (chain.next())
        previousOf.insert(chain.value(0).toLongLong(), chain.value(1).toLongLong());
    QHash<qint64, QList<AttachmentLink>> linksOf;
    QSqlQuery links = db.exec(
        QStringLiteral("SELECT attachment_id, entity, entity_id FROM attachment_links ORDER BY entity, entity_id"));
    while (links.next())
        linksOf[links.value(0).toLongLong()].append(
            AttachmentLink{links.value(1).toString(), links.value(2).toLongLong(), QString()});

    const QHash<qint64, DocumentsOfFile> documentsOf = documentsOfFiles(db);

    QList<Attachment> result;
    // A row is the latest version when no other row names it in version_of.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT a.id, a.sha256, a.file_name, a.size, a.note, COALESCE(a.category, ''), "
                       "COALESCE(c.name, ''), COALESCE(c.years, 0), COALESCE(a.keep_from, ''), "
                       "COALESCE(a.version_of, 0), a.source, COALESCE(a.added_by, ''), a.added_at, "
                       "COALESCE(a.destroyed_at, ''), COALESCE(a.destroyed_by, ''), "
                       "NOT EXISTS (SELECT 1 FROM attachments n WHERE n.version_of = a.id) "
                       "FROM attachments a LEFT JOIN retention_categories c ON c.code = a.category "
                       "WHERE %1 ORDER BY a.added_at DESC, a.id DESC")
            .arg(condition),
        values);
    QHash<QString, QString> labels; // one query per distinct record
    while (q.next()) {
        Attachment a;
        a.id = q.value(0).toLongLong();
        a.sha256 = q.value(1).toString();
        a.fileName = q.value(2).toString();
        a.size = q.value(3).toLongLong();
        a.note = q.value(4).toString();
        a.category = q.value(5).toString();
        a.categoryName = q.value(6).toString();
        const int years = q.value(7).toInt();
        a.keepFrom = fromIsoDate(q.value(8).toString());
        // A category's years run from the file's start and, should it
        // belong to a later document, from the year of that document too:
        // a file of 2016 attached to a document of 2024 as well is kept as
        // long as the document of 2024.
        const DocumentsOfFile documents = documentsOf.value(a.id);
        // keepUntil ends as the latest of up to three dates. With a category of 5 years, a start
        // of 31.12.2016 gives 31.12.2021; a linked document of 2024 moves it to 31.12.2029; if
        // that document is posted and its floor is 10 years, the law moves it to 31.12.2034.
        if (!a.category.isEmpty() && a.keepFrom.isValid())
            a.keepUntil = a.keepFrom.addYears(years);
        if (!a.category.isEmpty() && documents.latestYearEnd.isValid()
            && (!a.keepUntil.isValid() || documents.latestYearEnd.addYears(years) > a.keepUntil))
            a.keepUntil = documents.latestYearEnd.addYears(years);
        // The law also applies to a file without a category. keptByLaw is set just when the law
        // decides the date, so on a tie with the category it stays unset.
        if (documents.keptByLawUntil.isValid()
            && (!a.keepUntil.isValid() || documents.keptByLawUntil > a.keepUntil)) {
            a.keepUntil = documents.keptByLawUntil;
            a.keptByLaw = documents.law;
        }
        a.versionOf = q.value(9).toLongLong();
        // The version number is not stored but counted up the chain. With 1 ← 4 ← 7, row 7 starts
        // at 2 for its predecessor 4 and goes to 3 on finding 1. The bound of 1000 ends the walk
        // should the chain run in a circle.
        if (a.versionOf >= 1) {
            a.version = 2;
            qint64 current = a.versionOf;
            while (a.version < 1000) {
                const auto up = previousOf.constFind(current);
                if (up == previousOf.constEnd() || *up < 1)
                    break;
                ++a.version;
                current = *up;
            }
        }
        a.source = q.value(10).toString();
        a.addedBy = q.value(11).toString();
        a.addedAt = QDateTime::fromString(q.value(12).toString(), Qt::ISODate);
        const QString destroyed = q.value(13).toString();
        if (!destroyed.isEmpty())
            a.destroyedAt = QDateTime::fromString(destroyed, Qt::ISODate);
        a.destroyedBy = q.value(14).toString();
        a.latest = q.value(15).toBool();
        a.links = linksOf.value(a.id);
        for (AttachmentLink &l : a.links) {
            // Code and id together identify a record, as a document and a partner may share the
            // same id.
            const QString key = l.entity + QLatin1Char(':') + QString::number(l.entityId);
            auto known = labels.constFind(key);
            if (known == labels.constEnd())
                known = labels.insert(key, entityLabel(l.entity, l.entityId));
            l.label = *known;
        }
        result.append(a);
    }
    return result;
}

std::optional<Attachment> AttachmentService::attachment(qint64 id) const
{
    const QList<Attachment> found = load(QStringLiteral("a.id = ?"), {id});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// Files of a record, of the "inbox" (not linked and not destroyed) or, for an empty `entity`, of
// the whole register. Older versions and unreadable files are dropped first, then the search
// narrows what is left.
QList<Attachment> AttachmentService::list(const QString &entity, qint64 entityId, const QString &search,
                                          bool olderVersions) const
{
    QList<Attachment> records;
    if (entity.isEmpty())
        records = load(QStringLiteral("1 = 1"));
    else if (entity == QLatin1String("inbox"))
        records = load(QStringLiteral("a.destroyed_at IS NULL AND NOT EXISTS (SELECT 1 FROM attachment_links l "
                                      "WHERE l.attachment_id = a.id)"));
    else
        records = load(QStringLiteral("EXISTS (SELECT 1 FROM attachment_links l WHERE l.attachment_id = a.id "
                                      "AND l.entity = ? AND l.entity_id = ?)"),
                       {entity, entityId});
    if (!olderVersions)
        records.erase(std::remove_if(records.begin(), records.end(), [](const Attachment &a) { return !a.latest; }),
                      records.end());
    keepReadable(records);
    const QStringList words = search.toLower().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return records;
    // The store answers with hashes, so one hit keeps every listed row with that content.
    const QStringList hashes = AttachmentStore(db).search(words);
    const QSet<QString> found(hashes.cbegin(), hashes.cend());
    QList<Attachment> kept;
    for (const Attachment &a : records) {
        // A destroyed file is not found by its text, but its name, note, category and labels still
        // find it.
        bool keep = found.contains(a.sha256) && !a.destroyed();
        if (!keep) {
            QString own = a.fileName + QLatin1Char(' ') + a.note + QLatin1Char(' ') + a.categoryName;
            for (const AttachmentLink &l : a.links)
                own += QLatin1Char(' ') + l.label;
            own = own.toLower();
            // Every word must occur somewhere in the joined text, in any order: "фактура 2024"
            // finds a file named "фактура.pdf" with the note "2024".
            keep = std::all_of(words.cbegin(), words.cend(), [&own](const QString &w) { return own.contains(w); });
        }
        if (keep)
            kept.append(a);
    }
    return kept;
}

// The whole chain `id` belongs to, oldest first, whichever member is asked for. With 1 ← 4 ← 7 and
// id 4, the first loop makes [1, 4] and the second [1, 4, 7]. An unknown id gives an empty list.
QList<Attachment> AttachmentService::versions(qint64 id) const
{
    QList<qint64> chain{id};
    for (int i = 0; i < 1000; ++i) {
        const qint64 before =
            db.scalar(QStringLiteral("SELECT COALESCE(version_of, 0) FROM attachments WHERE id = ?"), {chain.first()})
                .toLongLong();
        // Zero means the start of the chain; an id already collected means a circle. The bound on
        // the loop limits the length as well.
        if (before == 0 || chain.contains(before))
            break;
        chain.prepend(before);
    }
    for (int i = 0; i < 1000; ++i) {
        const qint64 after =
            db.scalar(QStringLiteral("SELECT id FROM attachments WHERE version_of = ? ORDER BY id LIMIT 1"), {chain.last()})
                .toLongLong();
        if (after == 0 || chain.contains(after))
            break;
        chain.append(after);
    }
    QList<Attachment> result;
    for (qint64 member : chain)
        if (const std::optional<Attachment> a = attachment(member))
            result.append(*a);
    keepReadable(result);
    return result;
}

// An unknown, a destroyed and an absent content all give no value; contentToRead is the variant
// that also asks the rights and says why it refuses.
std::optional<QByteArray> AttachmentService::content(qint64 id) const
{
    const std::optional<Attachment> a = attachment(id);
    if (!a || a->destroyed())
        return std::nullopt;
    return AttachmentStore(db).get(a->sha256);
}

void AttachmentService::keepReadable(QList<Attachment> &records) const
{
    // Most files share a few sets of rights: each is asked once.
    QHash<QString, bool> readable;
    // The user needs all of the rights, not one of them. rightsToRead returns them sorted, so
    // equal sets give the same key and share one answer.
    const auto unreadable = [&](const Attachment &a) {
        const QStringList rights = rightsToRead(a);
        const QString key = rights.join(QLatin1Char(' '));
        auto known = readable.constFind(key);
        if (known == readable.constEnd())
            known = readable.insert(key, std::all_of(rights.cbegin(), rights.cend(), [&](const QString &right) {
                                        return access::can(db, user, right);
                                    }));
        return !*known;
    };
    records.erase(std::remove_if(records.begin(), records.end(), unreadable), records.end());
}

// The one right needed to read a file because of this link.
QString AttachmentService::viewRightOf(const AttachmentLink &link) const
{
    if (link.entity == QLatin1String("partner"))
        return QStringLiteral("nom.view");
    if (link.entity == QLatin1String("asset"))
        return QStringLiteral("fa.view");
    // A file of a document is read with the right to see the document:
    // a payroll sheet's, with its employees' pay and personal numbers, by
    // the payroll's view right, not by that of the operations.
    const QString documentOf = link.entity == QLatin1String("entry")
                                   ? QStringLiteral("(SELECT document_id FROM entries WHERE id = ?)")
                                   : QStringLiteral("?");
    QSqlQuery q = db.exec(QStringLiteral("SELECT type_code, kind FROM documents WHERE id = %1").arg(documentOf),
                          {link.entityId});
    // When the document or entry is gone there is no module to ask, so the right to view
    // operations applies.
    if (!q.next())
        return QStringLiteral("ops.view");
    return access::moduleOf(q.value(0).toString(), q.value(1).toString()) + QStringLiteral(".view");
}

// The rights of all links add up: a file linked to a partner and an asset needs both "nom.view"
// and "fa.view". Sorting gives keepReadable a stable key and readRefusal a fixed order.
QStringList AttachmentService::rightsToRead(const Attachment &attachment) const
{
    QStringList rights;
    for (const AttachmentLink &l : attachment.links)
        rights.append(viewRightOf(l));
    rights.sort();
    rights.removeDuplicates();
    // Must not stay empty: with no rights to check, both keepReadable and readRefusal would let
    // every user through.
    if (rights.isEmpty())
        rights.append(QStringLiteral("rep.view"));
    return rights;
}

// The refusal for the first right the user lacks, or an empty string when the file may be read.
QString AttachmentService::readRefusal(const Attachment &attachment) const
{
    for (const QString &right : rightsToRead(attachment)) {
        const QString refusal = access::denied(db, user, right);
        if (!refusal.isEmpty())
            return refusal;
    }
    return {};
}

// The bytes for a user who wants to open the file, or no value with the reason in `error`. `error`
// may be null and is left untouched on success.
std::optional<QByteArray> AttachmentService::contentToRead(qint64 id, QString *error) const
{
    const std::optional<Attachment> a = attachment(id);
    QString refusal;
    if (!a)
        refusal = attachmentMissing;
    else if (a->destroyed())
        refusal = QStringLiteral("Съдържанието на „%1“ е унищожено.").arg(a->fileName);
    else
        refusal = readRefusal(*a);
    std::optional<QByteArray> bytes;
    if (refusal.isEmpty()) {
        bytes = AttachmentStore(db).get(a->sha256);
        // The row can exist while the store has no bytes for its hash; that is reported apart from
        // a destroyed file.
        if (!bytes)
            refusal = QStringLiteral("Съдържанието на „%1“ липсва в хранилището.").arg(a->fileName);
    }
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return std::nullopt;
    }
    return bytes;
}

// Decides by the last extension, in any case: "scan.PDF" passes, "invoice.pdf.exe" does not.
bool AttachmentService::opensWithDesktop(const QString &fileName)
{
    static const QStringList passive = {
        QStringLiteral("pdf"),  QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
        QStringLiteral("gif"),  QStringLiteral("bmp"),  QStringLiteral("tif"),  QStringLiteral("tiff"),
        QStringLiteral("webp"), QStringLiteral("txt"),  QStringLiteral("csv"),  QStringLiteral("odt"),
        QStringLiteral("ods"),  QStringLiteral("odp"),  QStringLiteral("doc"),  QStringLiteral("docx"),
        QStringLiteral("xls"),  QStringLiteral("xlsx"), QStringLiteral("ppt"),  QStringLiteral("pptx"),
        QStringLiteral("rtf")};
    const QString name = reducedFileName(fileName);
    // Without a dot, section returns the whole name, so a file called just "pdf" would pass as
    // one.
    if (!name.contains(QLatin1Char('.')))
        return false;
    return passive.contains(name.section(QLatin1Char('.'), -1).toLower());
}

// Counts the latest versions that are not destroyed. list keeps destroyed files, so its length for
// the same record can differ.
int AttachmentService::count(const QString &entity, qint64 entityId) const
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM attachment_links l JOIN attachments a ON a.id = l.attachment_id "
                                    "WHERE l.entity = ? AND l.entity_id = ? AND a.destroyed_at IS NULL "
                                    "AND NOT EXISTS (SELECT 1 FROM attachments n WHERE n.version_of = a.id)"),
                     {entity, entityId})
        .toInt();
}

} // namespace tolmo
