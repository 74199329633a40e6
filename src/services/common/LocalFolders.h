#pragma once

#include <QString>

namespace tolmo {
class Database;
}

namespace tolmo::localfolders {

// The folders whose files the program takes in and moves away (the watched
// folder of attachments, the folder of bank statements) are chosen by this
// computer's user and kept in this computer's settings, keyed by the company
// file. A folder named inside a company file that came from elsewhere is
// never emptied: it counts only once the user here has chosen it.
//
// The choice is bound to the file as well as to its path: choosing writes a
// random token into the company file, kept with the choice here, and the
// folder counts only where both agree. Another company file saved over the
// one the folder was chosen for (a client's new file over the old one)
// names the folder in vain: the program asks again.
bool chosenHere(const Database &db, const QString &role, const QString &folder);
// Writes the file's token when it has none yet; throws DbError when the
// file cannot be written.
void choose(const Database &db, const QString &role, const QString &folder);

// Why a folder may not be emptied by the program, or empty: the folder of
// the company files, the home folder itself, the root and hidden folders
// (keys and settings live there).
QString refusal(const QString &folder, const QString &companyFile);

// A company file, its side files and copies: never taken from a folder.
bool isCompanyFile(const QString &fileName);

} // namespace tolmo::localfolders
