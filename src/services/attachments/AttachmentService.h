#pragma once

#include "services/common/IdResult.h"
#include "services/common/KeepingPeriods.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace tolmo {
class Database;

struct AttachmentLink {
    QString entity;
    qint64 entityId = 0;
    QString label;
};

// One attached file as its record says; its content lives in the store.
struct Attachment {
    qint64 id = 0;
    QString sha256;
    QString fileName;
    qint64 size = 0;
    QString note;
    QString category;
    QString categoryName;
    QDate keepFrom;
    // The last day the file is kept: the later of its category's years
    // counted from its start or from the year of its latest document, and
    // of the period the law keeps the posted documents it belongs to.
    // Invalid: no keeping period.
    QDate keepUntil;
    // The article that keeps the file until keepUntil, when the law and not
    // the category's years does; empty otherwise.
    QString keptByLaw;
    qint64 versionOf = 0;
    int version = 1;
    bool latest = true;
    QString source;
    QString addedBy;
    QDateTime addedAt;
    QDateTime destroyedAt; // invalid while the file is live
    QString destroyedBy;
    QList<AttachmentLink> links;

    bool destroyed() const { return destroyedAt.isValid(); }
};

// How long a kind of file is kept; the company sets its own.
struct RetentionCategory {
    QString code;
    QString name;
    int years = 0;
    QString basis;
};

// Files attached to the company's records, and the inbox of files not yet
// attached to anything, fed by hand and from the watched folder; their
// keeping periods and the destruction of their content.
// What the texts of one batch of files (the files of one e-invoice, the XML
// among them) may take for search all together: time and characters. Each
// file's own reader has its limits, but an invoice may carry fifty files
// each just within them. A file whose text no longer fits keeps none (it is
// attached all the same, and found by its name and note), and is named.
class TextBudget {
public:
    static constexpr qint64 batchMs = 15000;
    static constexpr qsizetype batchChars = 4194304;
    TextBudget() { clock.start(); }
    // The search text of the file, or nothing when it does not fit in what
    // is left (nothing of it is then kept).
    std::optional<QString> read(const QString &fileName, const QByteArray &content);
    // The files that kept no text, by name, in their order.
    QStringList unread;

private:
    QElapsedTimer clock;
    qsizetype chars = 0;
};

class AttachmentService {
public:
    AttachmentService(const Database &db, QString user);

    // "document", "entry", "partner", "asset".
    static QStringList entities();
    static QString entityName(const QString &entity);

    // A new attachment of the inbox (no link). Needs "ops.enter".
    IdResult addToInbox(const QString &name, const QByteArray &content, const QString &source) const;

    // When the text of a new file is read for search: at once, or later by
    // `readTextsBeside` on a thread of its own, so that the window never
    // waits for a large or hostile file.
    enum class TextReading { Now, Beside };

    // A file attached to one record (`entity` one of `entities`), or to
    // nothing (empty entity: the inbox). `versionOf` names the earlier
    // version it replaces; 0 = none. The content goes into the store before
    // the record. Needs "ops.enter"; id = the new attachment.
    // With a `budget`, a text read now counts against it.
    IdResult add(const QString &name, const QByteArray &content, const QString &entity, qint64 entityId,
                 qint64 versionOf, const QString &source, TextReading reading = TextReading::Now,
                 TextBudget *budget = nullptr) const;
    IdResult link(qint64 id, const QString &entity, qint64 entityId) const;
    IdResult unlink(qint64 id, const QString &entity, qint64 entityId) const;
    // Note, retention category (empty: none) and start of the keeping period.
    IdResult update(qint64 id, const QString &note, const QString &category, const QDate &keepFrom) const;

    std::optional<Attachment> attachment(qint64 id) const;
    // Records matching `condition` (SQL after WHERE over `a`), newest first.
    QList<Attachment> load(const QString &condition, const QVariantList &values = {}) const;
    // entity: empty = all, "inbox", or an entity key with its id. The search
    // looks in the name, note, category, links and the file's own text. Only
    // the files the service's user may read are listed or found.
    QList<Attachment> list(const QString &entity, qint64 entityId, const QString &search, bool olderVersions) const;
    // The whole chain of versions of the file, oldest first; the versions
    // the service's user may not read are left out.
    QList<Attachment> versions(qint64 id) const;
    // The content of a live file; none when destroyed or missing.
    std::optional<QByteArray> content(qint64 id) const;
    // The content for the service's user to open or save: it needs the view
    // right of every record the file is attached to ("rep.view" for a file
    // of the inbox). Error text when refused, destroyed or missing.
    std::optional<QByteArray> contentToRead(qint64 id, QString *error) const;
    // Why the service's user may not read the file, or empty: the view right
    // of every record it is attached to, a document's by the module of its
    // kind (a payroll sheet by the payroll's, an invoice by sales' or
    // purchases'), an entry's by its document's.
    QString readRefusal(const Attachment &attachment) const;
    // Whether a file of this name may go to the desktop's own program:
    // documents and images only. Anything that could run (scripts, links,
    // archives of programs, web pages) is only ever saved where the user
    // chooses.
    static bool opensWithDesktop(const QString &fileName);
    // Live, newest files linked to one record.
    int count(const QString &entity, qint64 entityId) const;
    // The label of a record as the screens name it.
    QString entityLabel(const QString &entity, qint64 entityId) const;

    QList<RetentionCategory> categories() const;
    // Needs "admin.settings".
    IdResult saveCategory(const RetentionCategory &category, bool isNew) const;
    // Live files with a category whose keeping period ended before `date`.
    QList<Attachment> expired(const QDate &date) const;
    // Destroys the content of a file whose keeping period ended before
    // `date`, or of one without a keeping period; the record stays. The
    // content leaves the store once the record is committed; asked again for
    // a destroyed file whose content stayed, it removes that content. Needs
    // "admin.settings".
    IdResult destroy(qint64 id, const QDate &date) const;

    // The setting "attachments.watch_folder"; empty when none.
    QString watchFolder() const;
    // Needs "admin.settings"; empty switches the folder off.
    IdResult setWatchFolder(const QString &folder) const;
    // Every new, settled plain file of the watched folder into the inbox,
    // each then moved into its subfolder "Обработени"; id = the number of
    // files taken in. `left`, when given, gets why each file that stays in
    // the folder stays ("„скан.pdf“ е по-голям от 50 MB").
    IdResult scanWatchFolder(QStringList *left = nullptr) const;
    // Those reasons as one text for a sentence: each without its full
    // stop, joined by "; ".
    static QString reasonsText(const QStringList &reasons);

    // The erasure of a person ("partner" with its id): every live file
    // attached to the partner loses its name and its note, and the record
    // stays as destroyed. Runs inside the erasure's transaction and adds the
    // hashes of those files to `contents`; their contents leave the store by
    // `removeDestroyedContents` once that transaction has committed.
    QString erasePerson(const QString &kind, qint64 id, QStringList *contents) const;
    // Removes from the store each of these contents that no live file has;
    // an error text when one cannot be removed.
    QString removeDestroyedContents(const QStringList &contents) const;

    // Distinct contents of attachments not destroyed that the store lacks.
    qint64 missingContent() const;
    // Contents the store still holds although every file that had them is
    // destroyed or erased: what a destruction or an erasure cut off after
    // its commit (a crash, a kill) left behind.
    QStringList leftContents() const;
    // Removes those contents from the store; an error text when one stays.
    // Runs each time a company is opened.
    QString removeLeftContents() const;

    static constexpr qint64 maxFileSize = 52428800; // 50 MB
    static constexpr qsizetype maxTextLength = 2097152;
    // A file written to the watched folder less than this long ago may
    // still be growing: it waits for a later scan.
    static constexpr qint64 settleMs = 3000;

private:
    QString viewRightOf(const AttachmentLink &link) const;
    // The view rights of every record the file is attached to, sorted.
    QStringList rightsToRead(const Attachment &attachment) const;
    // Leaves out the records the service's user may not read.
    void keepReadable(QList<Attachment> &records) const;
    bool entityExists(const QString &entity, qint64 entityId) const;
    QDate defaultKeepFrom(const QString &entity, qint64 entityId) const;
    // Whether a file not destroyed has this content.
    bool contentLive(const QString &sha) const;
    // The longest period the law keeps the posted documents that live
    // files matching `condition` (SQL over `a`) belong to; 0 years for none.
    keeping::Floor lawFloorOf(const QString &condition, const QVariantList &values) const;
    // Why a category of that many years may not hold the files matching
    // `condition`; empty when it may.
    QString shorterThanTheLaw(int years, const QString &condition, const QVariantList &values) const;

    const Database &db;
    QString user;
};

// The search text of contents added with TextReading::Beside: each content
// (hash and file name) is read from the store of the company file at
// `companyPath`, and its text stored beside it. Connections of its own, so
// any thread may run it; a content destroyed meanwhile is passed over. The
// contents share one TextBudget; returns the names of those that kept no text.
QStringList readAttachmentTextsBeside(const QString &companyPath, const QList<QPair<QString, QString>> &contents);

// The plain text of a file for search, chosen by its extension.
QString fileText(const QString &name, const QByteArray &content);
// Markup reduced to its text.
QString markupText(const QString &text);

} // namespace tolmo
