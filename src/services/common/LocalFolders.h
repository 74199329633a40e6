#pragma once

#include <QString>

namespace tolmo::localfolders {

// The folders whose files the program takes in and moves away (the watched
// folder of attachments, the folder of bank statements) are chosen by this
// computer's user and kept in this computer's settings, keyed by the company
// file. A folder named inside a company file that came from elsewhere is
// never emptied: it counts only once the user here has chosen it.
bool chosenHere(const QString &companyFile, const QString &role, const QString &folder);
void choose(const QString &companyFile, const QString &role, const QString &folder);

// Why a folder may not be emptied by the program, or empty: the folder of
// the company files, the home folder itself, the root and hidden folders
// (keys and settings live there).
QString refusal(const QString &folder, const QString &companyFile);

// A company file, its side files and copies: never taken from a folder.
bool isCompanyFile(const QString &fileName);

} // namespace tolmo::localfolders
