#pragma once

#include "data/Database.h"

#include <QString>

#include <memory>

class QLockFile;
class QTemporaryDir;

namespace tolmo {

// The one way into a company file. Whoever opens one (the list of companies,
// the open dialog, the command line, the last company at start, the restore)
// comes here, and here, in this order: what a restore cut off left beside
// the file is settled, the files SQLite would open beside it are checked
// before any connection (a journal or log left beside it is taken only
// once a copy of the file with it is sound and the same company), the
// attachment store is compared with the program's own, the schema is
// compared, and the file is opened.
namespace companyfile {

enum class Use {
    // Read for the list of companies: nothing written into it, nothing left
    // beside it.
    Listing,
    // Opened to work in, or to be viewed where the user may not write it.
    Working,
    // The restore's own file, opened while the restore still holds the
    // previous file aside: nothing of the restore's is settled.
    Restoring,
    // Opened to work in, made empty where it is missing: the file of the
    // first company, made at the first start.
    Creating,
};

struct Opened {
    std::unique_ptr<Database> db;
    // Why the company's attachments cannot be used (the store beside it is
    // not the program's), for the user; empty when they can. The company
    // opens without them.
    QString storeProblem;
    // A journal or log of SQLite's beside the file that was not the
    // company's, set aside under a name of its own, for the user; empty
    // when there was none. The company opens as its file stands.
    QString sideFileNotice;
};

// The longest name of a company file, in bytes of UTF-8 with its ".bmk":
// every name the program makes of it (its attachments "-files", the copy
// before an upgrade "<name>-schema98-<time>.bmk" under its save file with
// SQLite's journal beside it, the leftovers of a restore, and the longest:
// the attachments of a backup being made,
// "..<name>-<time>.bmk.staged-files.part" with SQLite's journal beside it)
// must fit in the 255 bytes a folder gives a name.
constexpr qsizetype longestFileName = 211;
// Why the name of the company file is too long for them, in a sentence
// with the longest that fits; empty when it fits.
QString fileNameProblem(const QString &path);

// Why there is no company file to open at the path (missing, or a folder,
// a pipe or a device under its name), in a sentence; empty when there is a
// plain file.
QString missingFileRefusal(const QString &path);
// A connection of its own beside the window's (a scan, a form sent in the
// background) on the company open in it: refused with missingFileRefusal
// when the file is gone or moved meanwhile, and nothing made in its place.
std::unique_ptr<Database> openBeside(const QString &path);

// Throws DbError with the reason in words when the file is refused; a
// missing file is refused, and nothing made, but for Creating.
// `place` says where the copy before an upgrade goes (Working and
// Restoring); by default the "backups" folder beside the file.
Opened open(const QString &path, Use use, const UpgradeCopyPlace &place = {});

// What a restore leaves of the previous company file while it puts the
// backup in its place: a hidden name no user gives a file, beside the
// company. Its store is this name plus "-files".
QString previousOfRestore(const QString &companyPath);
// The working copy a restore checks and upgrades before it takes the
// company's place, hidden beside the company.
QString workingCopyOfRestore(const QString &companyPath);

// A plain copy of the books the program makes beside a company for a
// moment: the copy a sealed backup is made from, an archive being opened
// under the company's name, the check of a journal or log found beside it.
// Hidden (".klient.bmk.seal") and private, and gone with its attachments,
// its save files and whatever SQLite left beside them when the work ends,
// however it ends. One that a kill left outlives what it copied (a company
// moved, deleted, a person's data erased): the one way in and the list of
// companies take it away, unless this process is still working on it.
class TransientCopy {
public:
    enum class Kind { Sealing, Opening, SideCheck };
    TransientCopy(const QString &companyPath, Kind kind);
    ~TransientCopy();
    TransientCopy(const TransientCopy &) = delete;
    TransientCopy &operator=(const TransientCopy &) = delete;

    const QString path;
};
// Every transient copy of the company's that is left and not being worked on.
void settleTransientCopies(const QString &companyPath);

// What SQLite would take into the file from beside it as it opens, where
// nobody has the file open: a journal (a company file is kept with a log,
// so a journal beside it is at most a leftover, or another file's), or a
// log without its index. SQLite cannot tell whose it is, and rolls a
// stranger's into the books. Each is tried on a copy of the file first
// (the copy hidden beside it and gone at once): taken when the copy comes
// out sound and holding the same company; else renamed to
// "<name>-journal-<time>" (or "-wal-"), kept for whoever wants it, and
// the file left as it stands. Returns the sentence for the user when one
// was set aside; empty otherwise.
QString settleSideFiles(const QString &companyPath);

// A new company file while it is made: built in a folder made for it alone
// inside the companies folder (".new-XXXXXX", mode 0700), and only once it
// is whole and closed does it take a company's name, in one rename on the
// same disk that never replaces a file of that name. A kill while it is
// made leaves that folder and no half-made company in the list, nor a
// journal of its own beside a company's name; the list of companies takes
// the folder away once the process that made it is gone. (The system's
// temporary folder may lie on another disk, where no rename reaches the
// companies, and it outlives a kill too.)
class NewCompanyFile {
public:
    explicit NewCompanyFile(const QString &companiesFolder);
    ~NewCompanyFile();
    NewCompanyFile(const NewCompanyFile &) = delete;
    NewCompanyFile &operator=(const NewCompanyFile &) = delete;

    // Where the file is built; empty when its folder cannot be made.
    QString path() const;
    // The finished file, its connections closed, takes the name `target`.
    // False, with nothing moved, when a file of that name is there already
    // or the file cannot be moved.
    bool place(const QString &target);

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<QLockFile> lock;
};

// What a restore that was cut off (a crash, a kill) left beside the company
// file, settled: the company keeps the attachments of the file that has its
// name, and the previous file kept beside it goes; where only the previous
// file is left it is the company and takes its name back. The working copy
// goes. Only the files the restore makes are touched: any other file of the
// folder (a user's own "klient.bmk.old") stays as it is.
void settleInterruptedRestore(const QString &companyPath);
// The same for every company of the folder whose file a cut-off restore
// left only under the restore's own name: it takes its name back. Every
// transient copy a kill left in the folder goes, and every new company file
// a kill left half made.
void settleLostCompanies(const QString &folder);

} // namespace companyfile
} // namespace tolmo
