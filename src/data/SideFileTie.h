#pragma once

#include <QString>

class QIODevice;

namespace tolmo {
class Database;
}

namespace tolmo::files {

// Whose a journal or a log of SQLite's is, as its own bytes tell. SQLite
// cannot tell: it rolls whatever journal it finds beside a file into it,
// and reads any log beside it as the file's. Each company file carries a
// random mark of its own in its header (the application id, at byte 68 of
// page 1), made once when the program first writes it; every journal or log
// that holds page 1 holds the mark of the file it was written for. Every
// commit of the program's writes page 1 with the mark again (stampMark), so
// a log of a marked file is its own where at least one transaction in it
// carries page 1 with this file's mark and none carries another mark: a
// foreign company's log never carries this one's, and what another program
// wrote on this file beside the program's own work is taken with it. A log
// with no transaction of this mark (another program's alone, or one written
// for another file made from the same template) is set aside whole. A file without a mark (of an earlier version)
// takes a log without page 1 only where it leaves the file at its own size,
// which every write that grows or shrinks a file records in page 1.
enum class SideTie {
    Own,     // it carries this file's page 1 and mark, and no other
    Foreign, // it is another file's (the reason says why)
    Unknown, // a file without a mark, and a side file that leaves its size: only its content can tell
};
struct SideTieReading {
    SideTie tie = SideTie::Unknown;
    // In lower case, for a sentence: why it is not this file's.
    QString reason;
    // Set aside, it may yet hold this company's own work: a log with no mark
    // at all may be another program's work on this very file (a tool, an
    // earlier version of the program).
    bool mayBeOwnWork = false;
};
// `file` is the company file as it stands. The side file is read as far as
// SQLite would take it: a journal's records up to the first whose checksum
// fails, a log's frames up to its last commit before the first that is not
// valid.
SideTieReading journalTie(QIODevice &file, QIODevice &journal);
SideTieReading logTie(QIODevice &file, QIODevice &log);
// Makes the mark of a file that has none, in a transaction of its own; a
// file that has one keeps it for good, and so do its backups and copies.
void markFile(const Database &db);
// Writes the connection's mark into page 1 again, inside the transaction
// about to commit: every commit of the program's carries page 1 and this
// file's mark, so that a log is known for the file's whole, transaction by
// transaction. Nothing for a connection without a mark.
void stampMark(const Database &db);

} // namespace tolmo::files
