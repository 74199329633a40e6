#pragma once

// The sentences with which a company file is refused, shared by the stages
// of Database (Database.cpp, DatabaseOpening.cpp, DatabaseMigrations.cpp),
// the rows read straight from SQLite (SqlRows.cpp) and the checks of the
// side files at an open (CompanyOpening.cpp). Internal to those sources.
#include <QString>

namespace tolmo {

QString foreignSchemaMessage(const QString &problem);
// What to do with a file refused for a trigger or view of ours that is
// missing or changed (a sentence after the refusal); empty for any other.
QString ownObjectsAdvice(const QString &problem);
QString notCompanyMessage(const QString &path);
QString newerSchemaMessage(int version);
// What SQLite said (its result `code`, its `words`) of the company file at
// `path`, in the words the program uses for it everywhere.
QString fileFailureText(int code, const QString &path, const QString &words);

} // namespace tolmo
