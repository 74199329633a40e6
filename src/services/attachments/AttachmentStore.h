#pragma once

#include "services/common/IdResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolmo {
class Database;

// The contents of attached files, kept outside the company database in a
// second SQLite file beside it ("<company file>-files"), one row per distinct
// content found by its SHA-256, with the search text of that content. A
// company held in memory gets a store in memory for the life of the process.
// No connection outlives a call. The file runs with secure_delete, so that
// a destroyed content leaves no bytes behind in freed pages.
class AttachmentStore {
public:
    explicit AttachmentStore(const Database &db);
    // The store of that company file, for work on a connection of its own
    // beside the window.
    static AttachmentStore ofCompanyFile(const QString &companyPath);

    static QString pathFor(const QString &companyPath);
    // 64 lower-case hex digits.
    static QString sha256(const QByteArray &content);

    // Stores the content under its hash; an existing content stays and only
    // its text is replaced. Error text on failure.
    IdResult put(const QString &sha, const QByteArray &content, const QString &text) const;
    // Stores the content with no text yet, unless it is held already: then
    // it stays with its text.
    IdResult putContent(const QString &sha, const QByteArray &content) const;
    // Replaces the text of a content the store holds; an error text when it
    // holds none (destroyed meanwhile) or cannot be written.
    IdResult setText(const QString &sha, const QString &text) const;
    // Whether the content of that hash is held.
    bool exists(const QString &sha) const;
    bool has(const QString &sha) const { return exists(sha); }
    // Those of the hashes whose content is held, asked on one connection.
    QStringList held(const QStringList &shas) const;
    // Whether the store itself exists yet (its file, or the memory store).
    bool storeExists() const;
    // The content; none when it cannot be read.
    std::optional<QByteArray> get(const QString &sha) const;
    // Deletes the content of that hash. True only when afterwards the store
    // holds no such content (a missing store holds none); `error` is set
    // on failure.
    bool remove(const QString &sha, QString *error = nullptr) const;
    // Hashes whose text contains every term (case-sensitive); none for no
    // terms.
    QStringList search(const QStringList &terms) const;
    // Copies the store file to `target`; true when copied or when there is
    // nothing to copy.
    bool copyTo(const QString &target, QString *error = nullptr) const;

    // Puts made while a batch lives share one connection and one
    // transaction, committed by `commit` (or dropped with the batch): a scan
    // of many files then writes the store file once, not once per file.
    class Batch {
    public:
        explicit Batch(const AttachmentStore &store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        bool commit();

    private:
        QString path;
        QString name;
        bool open = false;
    };

private:
    AttachmentStore() = default;
    // The content when given and not held yet, the text when given.
    IdResult write(const QString &sha, const QByteArray *content, const QString *text) const;

    QString path;      // file mode
    QString memoryKey; // memory mode
};

} // namespace tolmo
