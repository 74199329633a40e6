#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tolmo::test {

// A UTF-16 literal as a string: u(u"Сметка").
inline QString u(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Builds a company file that stopped at `version`: runs only the first
// migrations, the way an older program left it.
void buildFileAtVersion(const QString &path, int version);

// The text of migration n (1-based).
QString migrationScript(int n);

// Hash of a file's bytes, to prove that an operation left it untouched.
QByteArray fileDigest(const QString &path);

// The permission bits of a file (0600, 0700, ...); -1 where it is missing.
int fileMode(const QString &path);

// Returns once the clock's second has turned: a file named to the second
// (a backup, a safety copy) made after it gets a name of its own. Events
// are handled meanwhile.
void waitForNextSecond();

// Runs `work` in a child process that ends dead at the named stop point,
// as a kill there would leave the files. The caller holds no connection to
// the files the work touches. True when the child stopped at the point;
// false when it finished or failed without reaching it.
bool killedAt(const char *point, const std::function<void()> &work);

} // namespace tolmo::test
