#pragma once

#include "services/common/IdResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tolmo {
class Database;

// One user as listed.
struct User {
    qint64 id = 0;
    QString login;
    QString fullName;
    QString role;
    bool active = true;
    bool hasPassword = false;
    QString lastLogin;     // as stored, empty when never
    bool appCodes = false; // a code from the authenticator app is needed at every sign-in
    QDateTime lockedUntil; // valid only while a lock is running
};

// What the user form saves. An empty password keeps the stored one.
struct UserInput {
    qint64 id = 0; // 0 or less: a new user
    QString login;
    QString fullName;
    QString role;
    bool active = true;
    QString password;
};

struct SecurityPolicy {
    int minLength = 10;
    int lockAfter = 5;
    int lockMinutes = 15;
};

struct SignInResult {
    std::optional<User> user; // only on success
    QString error;
    bool needsCode = false; // right password, the app code is still missing
};

// The users of one company file: passwords, the sign-in with lockout and app
// codes, and the journal of sign-in attempts.
class UserService {
public:
    // PBKDF2-HMAC-SHA256 rounds of every hash written from now on. A stored
    // hash keeps its own count and is brought up to this one at its next
    // successful sign-in.
    static constexpr int productionIterations = 600000;
    // The count new hashes get: productionIterations unless a test lowered it.
    static int passwordIterations();
    // For tests only, so that hashing does not dominate their run time;
    // 0 restores the production count.
    static void setTestPasswordIterations(int iterations);

    UserService(const Database &db, QString user);

    // A stored count above this comes from a changed file, not from us: it
    // would hold the sign-in for minutes or hours, so it is refused.
    static constexpr int maxStoredIterations = 10 * productionIterations;

    // 64 lower-case hex digits; empty for an iteration count below 1 or
    // above maxStoredIterations.
    static QString hashPassword(const QString &password, const QByteArray &salt, int iterations);

    QList<User> users() const;
    std::optional<User> find(const QString &key) const;
    bool passwordsRequired() const;
    SecurityPolicy policy() const;
    IdResult setPolicy(const SecurityPolicy &policy) const;
    // Empty when the password is acceptable, else the reason.
    QString passwordProblem(const QString &password, const QString &login, const QString &fullName) const;
    SignInResult signInWith(const QString &login, const QString &password, const QString &code,
                            const QDateTime &now) const;
    IdResult unlock(qint64 id) const;
    IdResult save(const UserInput &input) const;

    // The key waiting for its first code; empty when there is none, when the
    // codes are already on, or when the acting user is neither that user nor
    // a holder of "admin.users".
    QString pendingAppCodeSecret(qint64 id) const;
    // Why the acting user may not see or change the app codes of that user:
    // empty for one's own codes or with "admin.users".
    QString appCodeRefusal(qint64 id) const;
    // True when the user with that id is the one acting.
    bool isActingUser(qint64 id) const;
    IdResult startAppCode(qint64 id, QString *secret = nullptr) const;
    IdResult confirmAppCode(qint64 id, const QString &code, const QDateTime &now) const;
    // Switching off one's own codes needs one's password again.
    IdResult disableAppCode(qint64 id, const QString &password) const;

    // What the sign-in journal keeps of a typed login: the text itself when it
    // is a login of this file or could only be one, else a placeholder, so a
    // password typed into the wrong field is not kept for ever.
    QString journalLogin(const QString &typed) const;
    static const QString hiddenLogin;

private:
    int readIntSetting(const QString &key, int fallback) const;
    void logSignIn(const QString &login, bool ok, const QString &reason) const;
    qint64 actingUserId() const;
    bool passwordMatches(qint64 id, const QString &password) const;
    QString appCodeDenied(qint64 id) const;
    // The lock this computer keeps for a file opened for viewing; invalid
    // for a file that keeps its own.
    QDateTime viewingLock(const QString &login) const;
    SignInResult recordFailure(qint64 id, const QString &login, const QString &reason, const QString &message,
                               const QDateTime &now) const;
    std::optional<User> byId(qint64 id) const;

    const Database &db;
    QString user;
};

} // namespace tolmo
