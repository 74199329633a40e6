#include "UserService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/admin/Pbkdf2.h"
#include "services/admin/Totp.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QDir>
#include <QLockFile>
#include <QRegularExpression>
#include <QSqlQuery>

#include <atomic>
#include <memory>
#include <optional>

namespace tolmo {

namespace {

std::atomic<int> testIterations{0};

const QString generalRefusal = QStringLiteral("Грешно потребителско име или парола.");
const QString noSuchUser = QStringLiteral("Няма такъв потребител.");
const QString adminUsers = QStringLiteral("admin.users");
const QString chiefAccountant = QStringLiteral("chief_accountant");
const QString isoFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

const QString minLengthKey = QStringLiteral("security.password_min_length");
const QString lockAfterKey = QStringLiteral("security.lock_after");
const QString lockMinutesKey = QStringLiteral("security.lock_minutes");

const QString userColumns = QStringLiteral(
    "id, login, full_name, role, active, password_hash IS NOT NULL, COALESCE(last_login, ''), totp_enabled, "
    "COALESCE(locked_until, '')");

QDateTime fromIso(const QString &text)
{
    if (text.isEmpty())
        return {};
    return QDateTime::fromString(text, Qt::ISODate);
}

User readUser(const QSqlQuery &q, const QDateTime &now)
{
    User u;
    u.id = q.value(0).toLongLong();
    u.login = q.value(1).toString();
    u.fullName = q.value(2).toString();
    u.role = q.value(3).toString();
    u.active = q.value(4).toInt() != 0;
    u.hasPassword = q.value(5).toInt() != 0;
    u.lastLogin = q.value(6).toString();
    u.appCodes = q.value(7).toInt() != 0;
    const QDateTime locked = fromIso(q.value(8).toString());
    if (locked.isValid() && locked > now)
        u.lockedUntil = locked;
    return u;
}

bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
        return true;
    return u > 0x7f && c.isLetter();
}

bool isDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return true;
    return u > 0x7f && c.category() == QChar::Number_DecimalDigit;
}

bool hasLetterAndDigit(const QString &text)
{
    bool letter = false;
    bool digit = false;
    for (const QChar c : text) {
        letter = letter || isLetter(c);
        digit = digit || isDigit(c);
    }
    return letter && digit;
}

QByteArray randomSalt()
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 4);
    return salt;
}

const QString upsertSetting = QStringLiteral(
    "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value");

} // namespace

const QString UserService::hiddenLogin = QStringLiteral("(скрито)");

int UserService::passwordIterations()
{
    const int test = testIterations.load();
    return test > 0 ? test : productionIterations;
}

void UserService::setTestPasswordIterations(int iterations)
{
    testIterations.store(iterations > 0 ? iterations : 0);
}

UserService::UserService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QString UserService::hashPassword(const QString &password, const QByteArray &salt, int iterations)
{
    if (iterations < 1 || iterations > maxStoredIterations)
        return {};
    return QString::fromLatin1(pbkdf2Sha256(password.toUtf8(), salt, iterations, 32).toHex());
}

QList<User> UserService::users() const
{
    const QDateTime now = QDateTime::currentDateTime();
    QList<User> list;
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM users ORDER BY active DESC, full_name").arg(userColumns));
    while (q.next())
        list << readUser(q, now);
    return list;
}

std::optional<User> UserService::find(const QString &key) const
{
    for (const User &u : users()) {
        if (u.login == key || u.fullName == key)
            return u;
    }
    return std::nullopt;
}

std::optional<User> UserService::byId(qint64 id) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM users WHERE id = ?").arg(userColumns), {id});
    if (!q.next())
        return std::nullopt;
    return readUser(q, QDateTime::currentDateTime());
}

bool UserService::passwordsRequired() const
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM users WHERE active = 1 AND password_hash IS NOT NULL)"))
        .toBool();
}

int UserService::readIntSetting(const QString &key, int fallback) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    if (!q.next())
        return fallback;
    bool ok = false;
    const int value = q.value(0).toString().toInt(&ok, 10);
    return ok ? value : fallback;
}

SecurityPolicy UserService::policy() const
{
    SecurityPolicy p;
    p.minLength = readIntSetting(minLengthKey, 10);
    p.lockAfter = readIntSetting(lockAfterKey, 5);
    p.lockMinutes = readIntSetting(lockMinutesKey, 15);
    return p;
}

IdResult UserService::setPolicy(const SecurityPolicy &p) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (p.minLength < 8 || p.minLength > 64)
            return IdResult::failure(QStringLiteral("Най-малката дължина на паролата е между 8 и 64 знака."));
        if (p.lockAfter < 3 || p.lockAfter > 20)
            return IdResult::failure(QStringLiteral("Профилът се заключва след 3 до 20 неуспешни опита."));
        if (p.lockMinutes < 1 || p.lockMinutes > 1440)
            return IdResult::failure(QStringLiteral("Заключването трае от 1 до 1440 минути."));
        Transaction tx(db);
        db.exec(upsertSetting, {minLengthKey, QString::number(p.minLength)});
        db.exec(upsertSetting, {lockAfterKey, QString::number(p.lockAfter)});
        db.exec(upsertSetting, {lockMinutesKey, QString::number(p.lockMinutes)});
        writeAudit(db, user, QStringLiteral("Променена политика за вход"), QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString UserService::passwordProblem(const QString &password, const QString &login, const QString &fullName) const
{
    const int minLength = readIntSetting(minLengthKey, 10);
    if (password.size() < minLength)
        return QStringLiteral("Паролата трябва да е поне %1 знака.").arg(minLength);
    if (!hasLetterAndDigit(password))
        return QStringLiteral("Паролата трябва да съдържа поне една буква и една цифра.");
    const QString lower = password.toLower();
    const QString loginLower = login.trimmed().toLower();
    if (!loginLower.isEmpty() && lower.contains(loginLower))
        return QStringLiteral("Паролата не бива да съдържа името за вход.");
    const QStringList parts = fullName.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part.size() > 3 && lower.contains(part))
            return QStringLiteral("Паролата не бива да съдържа името на потребителя.");
    }
    return {};
}

QString UserService::journalLogin(const QString &typed) const
{
    const QString login = typed.trimmed();
    if (login.isEmpty())
        return login;
    // A login of this file, in whatever letter case it was typed, is a login.
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM users WHERE login = ?)"), {login.toLower()}).toBool())
        return login;
    // Anything else is kept only when it has the shape of a login and could
    // not be an acceptable password (every password has at least eight
    // characters with a letter and a digit).
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9._-]{2,32}$"));
    if (shape.match(login).hasMatch() && !(login.size() >= 8 && hasLetterAndDigit(login)))
        return login;
    return hiddenLogin;
}

void UserService::logSignIn(const QString &login, bool ok, const QString &reason) const
{
    // A file opened for viewing keeps no log; its sign-ins leave no trace.
    if (db.readOnly)
        return;
    db.exec(QStringLiteral("INSERT INTO signin_log (login, ok, reason) VALUES (?, ?, ?)"),
            {journalLogin(login), ok ? 1 : 0, reason});
}

namespace {

// A file opened for viewing cannot keep its count of failed sign-ins: the
// count is kept in this computer's settings, by the file and the login, so
// that trying one password after another still meets a lock.
QString viewingKey(const Database &db, const QString &login, const char *field)
{
    const QByteArray key = (QFileInfo(db.path).absoluteFilePath() + QLatin1Char('\n') + login.toLower()).toUtf8();
    return QStringLiteral("signin/%1-%2")
        .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32)),
             QLatin1String(field));
}

QSettings viewingSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("BM"), QStringLiteral("Brinmark-signin"));
}

const QString notRecorded = QStringLiteral(" Файлът е отворен само за преглед: опитите не се записват във файла.");

// Programs that view the same file each read the count from the settings
// file, check the password and write the count back: side by side, each read
// the count as it stood before the others wrote theirs, and fifteen wrong
// passwords at once locked nothing. The count is taken one program at a
// time, under a lock held across the read, the check and the write. (Not
// the settings file's own lock, which its writing takes itself.)
// None when another program held it past the longest wait; an empty lock
// where the settings cannot be written here at all, and so keep no count.
std::optional<std::unique_ptr<QLockFile>> takeViewingCount()
{
    const QString file = viewingSettings().fileName();
    QDir().mkpath(QFileInfo(file).absolutePath());
    auto lock = std::make_unique<QLockFile>(file + QStringLiteral(".count-lock"));
    // The longest wait: a few slow checks of other programs.
    if (lock->tryLock(60000))
        return lock;
    if (lock->error() == QLockFile::LockFailedError)
        return std::nullopt;
    return std::unique_ptr<QLockFile>();
}

} // namespace

QDateTime UserService::viewingLock(const QString &login) const
{
    if (!db.readOnly)
        return {};
    return fromIso(viewingSettings().value(viewingKey(db, login, "locked")).toString());
}

SignInResult UserService::recordFailure(qint64 id, const QString &login, const QString &reason,
                                        const QString &message, const QDateTime &now) const
{
    const int lockAfter = readIntSetting(lockAfterKey, 5);
    const int lockMinutes = readIntSetting(lockMinutesKey, 15);
    const QDateTime until = now.addSecs(qint64(lockMinutes) * 60);
    const QString lockedText = QStringLiteral("Твърде много неуспешни опити. Профилът е заключен за %1.")
                                   .arg(countText(lockMinutes, QStringLiteral("минута"), QStringLiteral("минути")));
    SignInResult result;
    if (db.readOnly) {
        QSettings settings = viewingSettings();
        const QString countKey = viewingKey(db, login, "failed");
        const int failed = settings.value(countKey, 0).toInt() + 1;
        if (qint64(failed) < qint64(lockAfter)) {
            settings.setValue(countKey, failed);
            result.error = message + notRecorded;
        } else {
            settings.setValue(countKey, 0);
            settings.setValue(viewingKey(db, login, "locked"), until.toString(isoFormat));
            result.error = lockedText + notRecorded;
        }
        settings.sync();
        return result;
    }
    // Counted in one statement, the lock set in the same one: attempts made
    // at the same moment from several programs each add theirs to the count
    // as it stands, never to one read before the slow password check. A lock
    // already set by one of them stays.
    const QString untilText = until.toString(isoFormat);
    db.exec(QStringLiteral("UPDATE users SET "
                           "locked_until = CASE WHEN failed_count + 1 >= ? THEN ? "
                           "WHEN locked_until > ? THEN locked_until END, "
                           "failed_count = CASE WHEN failed_count + 1 >= ? THEN 0 ELSE failed_count + 1 END "
                           "WHERE id = ?"),
            {lockAfter, untilText, now.toString(isoFormat), lockAfter, id});
    const bool lockedNow =
        db.scalar(QStringLiteral("SELECT COALESCE(locked_until, '') = ? FROM users WHERE id = ?"), {untilText, id})
            .toBool();
    if (!lockedNow) {
        logSignIn(login, false, reason);
        result.error = message;
        return result;
    }
    logSignIn(login, false, reason + QStringLiteral("; профилът е заключен"));
    result.error = lockedText;
    return result;
}

SignInResult UserService::signInWith(const QString &typedLogin, const QString &password, const QString &code,
                                     const QDateTime &now) const
{
    const QString login = typedLogin.trimmed();
    SignInResult result;

    // Work that an unknown login or an account without password would
    // otherwise skip, so the time of the answer does not tell which it was.
    const auto wasteEqualWork = [&password] {
        static const QByteArray salt = QByteArray::fromHex("6e6f2d737563682d757365722d73616c");
        const QString sink = hashPassword(password, salt, passwordIterations());
        return sink.isEmpty();
    };

    QSqlQuery q = db.exec(QStringLiteral(
                              "SELECT id, COALESCE(password_hash, ''), COALESCE(password_salt, ''), "
                              "COALESCE(password_iterations, 0), failed_count, COALESCE(locked_until, ''), "
                              "totp_enabled, COALESCE(totp_secret, ''), totp_last_step, full_name "
                              "FROM users WHERE active = 1 AND login = ?"),
                          {login});
    if (!q.next()) {
        wasteEqualWork();
        logSignIn(login, false, QStringLiteral("непознато име"));
        result.error = generalRefusal;
        return result;
    }
    const qint64 id = q.value(0).toLongLong();
    const QString storedHash = q.value(1).toString();
    const QString salt = q.value(2).toString();
    const int iterations = q.value(3).toInt();
    const QString lockedText = q.value(5).toString();
    const bool codesOn = q.value(6).toInt() != 0;
    const QString secret = q.value(7).toString();
    const qint64 lastStep = q.value(8).toLongLong();
    q.finish();

    std::optional<std::unique_ptr<QLockFile>> viewingCount;
    if (db.readOnly) {
        viewingCount = takeViewingCount();
        if (!viewingCount) {
            result.error = QStringLiteral("Входът не може да бъде проверен сега: друга програма проверява вход в същия "
                                          "файл. Опитайте отново.");
            return result;
        }
    }
    QDateTime lockedUntil = fromIso(lockedText);
    const QDateTime viewing = viewingLock(login);
    if (viewing.isValid() && (!lockedUntil.isValid() || viewing > lockedUntil))
        lockedUntil = viewing;
    if (lockedUntil.isValid() && lockedUntil > now) {
        logSignIn(login, false, QStringLiteral("заключен профил"));
        result.error = QStringLiteral("Профилът е заключен до %1 заради неуспешни опити за вход.")
                           .arg(lockedUntil.toString(QStringLiteral("HH:mm")));
        return result;
    }

    const bool hasHash = !storedHash.isEmpty();
    if (hasHash && iterations > maxStoredIterations) {
        logSignIn(login, false, QStringLiteral("повреден запис на паролата"));
        result.error = QStringLiteral("Записът на паролата на този потребител във файла е повреден (%1 повторения, "
                                      "допустими са до %2). Администратор трябва да зададе нова парола.")
                           .arg(iterations)
                           .arg(maxStoredIterations);
        return result;
    }
    if (hasHash) {
        const QString computed = hashPassword(password, QByteArray::fromHex(salt.toLatin1()), iterations);
        if (computed.isEmpty() || !constantTimeEquals(computed.toLatin1(), storedHash.toLatin1()))
            return recordFailure(id, login, QStringLiteral("грешна парола"), generalRefusal, now);
    } else if (passwordsRequired()) {
        wasteEqualWork();
        logSignIn(login, false, QStringLiteral("няма парола"));
        result.error = generalRefusal;
        return result;
    }

    qint64 step = lastStep;
    if (codesOn) {
        if (code.trimmed().isEmpty()) {
            result.needsCode = true;
            result.error = QStringLiteral("Въведете кода от приложението за кодове.");
            return result;
        }
        const qint64 matched = totp::matchingStep(secret, code, now.toSecsSinceEpoch(), 1);
        if (matched < 0 || matched <= lastStep)
            return recordFailure(id, login, QStringLiteral("грешен код от приложението"),
                                 QStringLiteral("Кодът от приложението не е верен или вече е използван."), now);
        step = matched;
    }

    if (db.readOnly) {
        QSettings settings = viewingSettings();
        settings.remove(viewingKey(db, login, "failed"));
        settings.remove(viewingKey(db, login, "locked"));
    } else {
        // The row changes only while no lock has been set since it was read
        // and, with codes on, while no other sign-in has used this code: of
        // several programs signing in with one code at once, one gets in.
        const QString nowText = now.toString(isoFormat);
        const QSqlQuery done = db.exec(
            QStringLiteral("UPDATE users SET failed_count = 0, locked_until = NULL, totp_last_step = ?, "
                           "last_login = ? WHERE id = ? AND (locked_until IS NULL OR locked_until <= ?) "
                           "AND (? = 0 OR totp_last_step < ?)"),
            {step, nowText, id, nowText, codesOn ? 1 : 0, step});
        if (done.numRowsAffected() < 1) {
            const QDateTime lockedMeanwhile = fromIso(
                db.scalar(QStringLiteral("SELECT COALESCE(locked_until, '') FROM users WHERE id = ?"), {id}).toString());
            if (lockedMeanwhile.isValid() && lockedMeanwhile > now) {
                logSignIn(login, false, QStringLiteral("заключен профил"));
                result.error = QStringLiteral("Профилът е заключен до %1 заради неуспешни опити за вход.")
                                   .arg(lockedMeanwhile.toString(QStringLiteral("HH:mm")));
                return result;
            }
            logSignIn(login, false, QStringLiteral("използван код от приложението"));
            result.error = QStringLiteral("Кодът от приложението не е верен или вече е използван.");
            return result;
        }
    }
    // A hash made with fewer rounds than today's is made again while the
    // password is at hand; the password itself does not change.
    if (hasHash && iterations < passwordIterations() && !db.readOnly) {
        const QByteArray newSalt = randomSalt();
        db.exec(QStringLiteral("UPDATE users SET password_hash = ?, password_salt = ?, password_iterations = ? "
                               "WHERE id = ?"),
                {hashPassword(password, newSalt, passwordIterations()), QString::fromLatin1(newSalt.toHex()),
                 passwordIterations(), id});
    }
    logSignIn(login, true,
              codesOn ? QStringLiteral("парола и код")
                      : (hasHash ? QStringLiteral("парола") : QStringLiteral("без парола")));

    result.user = byId(id);
    if (!db.readOnly)
        writeAudit(db, result.user->fullName, QStringLiteral("Вход в програмата"), QStringLiteral("user"), id);
    return result;
}

IdResult UserService::unlock(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, adminUsers);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString name = db.scalar(QStringLiteral("SELECT full_name FROM users WHERE id = ?"), {id}).toString();
        if (name.isEmpty())
            return IdResult::failure(noSuchUser);
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE users SET failed_count = 0, locked_until = NULL WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Отключен профил на %1").arg(name), QStringLiteral("user"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult UserService::save(const UserInput &input) const
{
    try {
        const QString refusal = access::denied(db, user, adminUsers);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);

        const QString login = input.login.trimmed().toLower();
        static const QRegularExpression loginPattern(QStringLiteral("^[a-z0-9._-]{2,32}$"));
        if (!loginPattern.match(login).hasMatch())
            return IdResult::failure(QStringLiteral("Потребителското име: 2–32 малки латински букви, цифри, точка, тире."));
        const QString fullName = input.fullName.trimmed();
        if (fullName.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете име на потребителя."));
        if (fullName == access::System)
            return IdResult::failure(
                QStringLiteral("Името „%1“ е запазено за действията на самата програма.").arg(access::System));
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM roles WHERE code = ?"), {input.role}).toInt() <= 0)
            return IdResult::failure(QStringLiteral("Изберете роля."));
        const bool givesPassword = !input.password.isEmpty();
        if (givesPassword) {
            const QString problem = passwordProblem(input.password, login, fullName);
            if (!problem.isEmpty())
                return IdResult::failure(problem);
        }

        const bool isNew = input.id <= 0;
        const qint64 self = isNew ? 0 : input.id;
        bool storedHash = false;
        if (!isNew) {
            QSqlQuery existing = db.exec(QStringLiteral("SELECT password_hash IS NOT NULL FROM users WHERE id = ?"),
                                         {input.id});
            if (!existing.next())
                return IdResult::failure(noSuchUser);
            storedHash = existing.value(0).toInt() != 0;
        }

        // Rights, the four-eyes rule and the audit trail find a person by
        // login or full name, so neither may stand for two people.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE id <> ? AND (login = ? OR full_name = ?)"),
                      {self, login, login})
                .toInt()
            > 0)
            return IdResult::failure(QStringLiteral("Вече има потребител %1.").arg(login));
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE id <> ? AND (full_name = ? OR login = ?)"),
                      {self, fullName, fullName})
                .toInt()
            > 0)
            return IdResult::failure(
                QStringLiteral("Вече има потребител с име „%1“. Различете ги, например с презиме или отдел.").arg(fullName));

        const bool chiefAfter = input.active && input.role == chiefAccountant;
        const int otherChiefs = db.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE id <> ? AND active = 1 "
                                                         "AND role = 'chief_accountant'"),
                                          {self})
                                    .toInt();
        if (otherChiefs == 0 && !chiefAfter)
            return IdResult::failure(QStringLiteral("Трябва да остане поне един активен главен счетоводител."));

        const bool othersWithPassword =
            db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM users WHERE id <> ? AND active = 1 "
                                     "AND password_hash IS NOT NULL)"),
                      {self})
                .toBool();
        if (input.active && !givesPassword && !storedHash && othersWithPassword)
            return IdResult::failure(QStringLiteral("Задайте парола: другите потребители влизат с парола."));

        // Once any active user has a password everyone must sign in, and only
        // a chief accountant with a password can then manage the users. A save
        // must not be the one that leaves the company in that dead end.
        const bool otherChiefWithPassword =
            db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM users WHERE id <> ? AND active = 1 "
                                     "AND role = 'chief_accountant' AND password_hash IS NOT NULL)"),
                      {self})
                .toBool();
        const bool hadPasswordBefore = !isNew && storedHash;
        bool activeBefore = false;
        bool chiefBefore = false;
        if (!isNew) {
            QSqlQuery before = db.exec(QStringLiteral("SELECT active, role FROM users WHERE id = ?"), {input.id});
            if (before.next()) {
                activeBefore = before.value(0).toInt() != 0;
                chiefBefore = activeBefore && before.value(1).toString() == chiefAccountant;
            }
        }
        const bool passwordAfter = givesPassword || storedHash;
        const bool requiredBefore = othersWithPassword || (activeBefore && hadPasswordBefore);
        const bool managedBefore = otherChiefWithPassword || (chiefBefore && hadPasswordBefore);
        const bool requiredAfter = othersWithPassword || (input.active && passwordAfter);
        const bool managedAfter = otherChiefWithPassword || (chiefAfter && passwordAfter);
        if (requiredAfter && !managedAfter && !(requiredBefore && !managedBefore))
            return IdResult::failure(QStringLiteral("Първо задайте парола на активен главен счетоводител: иначе "
                                                    "никой няма да може да управлява потребителите."));

        Transaction tx(db);
        qint64 id = input.id;
        if (isNew) {
            QSqlQuery inserted = db.exec(
                QStringLiteral("INSERT INTO users (login, full_name, role, active) VALUES (?, ?, ?, ?)"),
                {login, fullName, input.role, input.active ? 1 : 0});
            id = inserted.lastInsertId().toLongLong();
        } else {
            db.exec(QStringLiteral("UPDATE users SET login = ?, full_name = ?, role = ?, active = ? WHERE id = ?"),
                    {login, fullName, input.role, input.active ? 1 : 0, id});
        }
        if (givesPassword) {
            const QByteArray salt = randomSalt();
            const int rounds = passwordIterations();
            db.exec(QStringLiteral("UPDATE users SET password_hash = ?, password_salt = ?, password_iterations = ?, "
                                   "password_changed_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'), "
                                   "failed_count = 0, locked_until = NULL WHERE id = ?"),
                    {hashPassword(input.password, salt, rounds), QString::fromLatin1(salt.toHex()), rounds, id});
        }
        writeAudit(db, user,
                   QStringLiteral("%1 потребител %2 (%3)%4")
                       .arg(isNew ? QStringLiteral("Добавен") : QStringLiteral("Променен"), fullName,
                            access::roleName(db, input.role),
                            givesPassword ? QStringLiteral(", нова парола") : QString()),
                   QStringLiteral("user"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

qint64 UserService::actingUserId() const
{
    if (user.isEmpty())
        return 0;
    QSqlQuery q = db.exec(QStringLiteral("SELECT id FROM users WHERE active = 1 AND (full_name = ? OR login = ?) "
                                         "LIMIT 2"),
                          {user, user});
    if (!q.next())
        return 0;
    const qint64 id = q.value(0).toLongLong();
    // A name that fits two people is nobody's own.
    return q.next() ? 0 : id;
}

QString UserService::appCodeDenied(qint64 id) const
{
    if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM users WHERE id = ?)"), {id}).toBool())
        return noSuchUser;
    if (id == actingUserId())
        return {};
    return access::denied(db, user, adminUsers);
}

QString UserService::appCodeRefusal(qint64 id) const
{
    return appCodeDenied(id);
}

bool UserService::isActingUser(qint64 id) const
{
    return id > 0 && id == actingUserId();
}

QString UserService::pendingAppCodeSecret(qint64 id) const
{
    if (!appCodeDenied(id).isEmpty())
        return {};
    return db.scalar(QStringLiteral("SELECT COALESCE(totp_secret, '') FROM users WHERE id = ? AND totp_enabled = 0"),
                     {id})
        .toString();
}

IdResult UserService::startAppCode(qint64 id, QString *secret) const
{
    try {
        const QString refusal = appCodeDenied(id);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (db.scalar(QStringLiteral("SELECT totp_enabled FROM users WHERE id = ?"), {id}).toInt() != 0)
            return IdResult::failure(
                QStringLiteral("Кодът от приложение вече е включен. Изключете го, за да зададете нов ключ."));
        const QString key = totp::generateSecret();
        Transaction tx(db);
        // Preparing a key leaves no audit entry, so its own captured change
        // is dropped; changes captured before it belong to others and stay.
        const qint64 before = db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM audit_pending")).toLongLong();
        db.exec(QStringLiteral("UPDATE users SET totp_secret = ?, totp_last_step = 0 WHERE id = ?"), {key, id});
        db.exec(QStringLiteral("DELETE FROM audit_pending WHERE id > ?"), {before});
        tx.commit();
        if (secret)
            *secret = key;
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult UserService::confirmAppCode(qint64 id, const QString &code, const QDateTime &now) const
{
    try {
        const QString refusal = appCodeDenied(id);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString key = pendingAppCodeSecret(id);
        if (key.isEmpty())
            return IdResult::failure(QStringLiteral("Няма подготвен ключ. Отворете формата отново."));
        const qint64 step = totp::matchingStep(key, code, now.toSecsSinceEpoch(), 1);
        if (step < 0)
            return IdResult::failure(
                QStringLiteral("Кодът не съвпада. Проверете ключа в приложението и часовника на устройството."));
        const QString name = db.scalar(QStringLiteral("SELECT full_name FROM users WHERE id = ?"), {id}).toString();
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE users SET totp_enabled = 1, totp_last_step = ? WHERE id = ?"), {step, id});
        writeAudit(db, user, QStringLiteral("Включен код от приложение за %1").arg(name), QStringLiteral("user"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

bool UserService::passwordMatches(qint64 id, const QString &password) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(password_hash, ''), COALESCE(password_salt, ''), "
                                         "COALESCE(password_iterations, 0) FROM users WHERE id = ?"),
                          {id});
    if (!q.next())
        return false;
    const QString storedHash = q.value(0).toString();
    // Without a password of its own the account has nothing to ask for.
    if (storedHash.isEmpty())
        return true;
    const QString computed =
        hashPassword(password, QByteArray::fromHex(q.value(1).toString().toLatin1()), q.value(2).toInt());
    return !computed.isEmpty() && constantTimeEquals(computed.toLatin1(), storedHash.toLatin1());
}

IdResult UserService::disableAppCode(qint64 id, const QString &password) const
{
    try {
        const QString refusal = appCodeDenied(id);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // Someone at an unlocked computer must not be able to strip the
        // second step of the owner's sign-in: the owner proves it is them.
        // An administrator switching off another user's codes has the right
        // "admin.users" for that instead.
        if (id == actingUserId() && !passwordMatches(id, password))
            return IdResult::failure(QStringLiteral("Паролата не е вярна. Кодът от приложение остава включен."));
        const QString name = db.scalar(QStringLiteral("SELECT full_name FROM users WHERE id = ?"), {id}).toString();
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE users SET totp_enabled = 0, totp_secret = NULL, totp_last_step = 0 WHERE id = ?"),
                {id});
        writeAudit(db, user, QStringLiteral("Изключен код от приложение за %1").arg(name), QStringLiteral("user"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
