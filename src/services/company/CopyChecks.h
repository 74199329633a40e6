#pragma once

#include "data/CompanyFiles.h"

#include <QString>

namespace tolmo {
class Database;

// Checks of a company copy (a backup about to be restored, a backup about to
// be pruned) beyond SQLite's own integrity check. Each returns an empty text
// when the copy passes, else a lower-case problem text for a sentence.
namespace copycheck {

// Every trigger, index and view that the migrations and the audit capture
// create must be in the copy with exactly their SQL, and nothing else of
// those kinds: a guard trigger dropped or rewritten in a copy would let the
// restored books be changed where the law forbids it.
QString schemaProblem(const Database &copy);

// Which company a file holds (see files::CompanyIdentity).
using CompanyIdentity = files::CompanyIdentity;
using files::companyIdentity;

// The copy holds the same company as the open file: the same EIK when both
// have one, else the same name.
QString identityProblem(const Database &open, const Database &copy);
// `mineWords` names the first in the sentence ("отворената фирма").
QString identityProblem(const CompanyIdentity &mine, const CompanyIdentity &theirs, const QString &mineWords);
bool sameCompany(const Database &open, const Database &copy);

// A store of attachment contents taken from outside: a plain file holding
// exactly the program's schema (compared before anything reads its rows),
// sound, and with its table of contents.
QString storeProblem(const QString &storePath);

// The store that comes with a copy holds the content of every file the
// copy keeps (each attachment not destroyed, by its SHA-256); an empty path
// stands for no store at all. Names how many are missing. With `heldNow`,
// only the missing contents that store holds count: those a store taking
// its place would lose, where one that no store holds is lost already.
QString storeContentProblem(const Database &copy, const QString &storePath, const QString &heldNow = QString());

} // namespace copycheck
} // namespace tolmo
