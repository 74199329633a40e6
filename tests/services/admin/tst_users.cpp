#include "BrinmarkTest.h"
#include "data/AuditCapture.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/admin/Pbkdf2.h"
#include "services/admin/Totp.h"
#include "services/admin/UserService.h"

#include <QFile>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>
#include <sys/wait.h>

#include <latch>
#include <thread>
#include <vector>

namespace {

using namespace tolmo;

namespace {

const QString refusal = QStringLiteral("Грешно потребителско име или парола.");
const QString chiefPassword = QStringLiteral("Зимен-2026-вход");
const QString bobPassword = QStringLiteral("Счетоводство7");
const QDateTime morning(QDate(2026, 3, 10), QTime(9, 0, 0));

} // namespace

class TestUsers : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    qint64 chiefId = 0;
    qint64 bobId = 0;
    // Building a company runs every migration; the tests start from copies
    // of two files made once: without users, and with the chief and bob.
    QTemporaryDir dir;
    int copies = 0;

    std::unique_ptr<Database> copyOf(const QString &name)
    {
        const QString path = dir.filePath(QStringLiteral("copy-%1.bmk").arg(++copies));
        if (!QFile::copy(dir.filePath(name), path))
            qFatal("cannot copy %s", qPrintable(name));
        return Database::open(path);
    }

    UserService service(const QString &user = QStringLiteral("Главна Петрова")) const { return UserService(*db, user); }
    QVariant value(const QString &sql, const QVariantList &values = {}) const { return db->scalar(sql, values); }
    QVariant column(const QString &name, qint64 id) const
    {
        return value(QStringLiteral("SELECT %1 FROM users WHERE id = ?").arg(name), {id});
    }
    QStringList journal() const
    {
        QStringList rows;
        QSqlQuery q = db->exec(QStringLiteral("SELECT login, ok, reason FROM signin_log ORDER BY id"));
        while (q.next())
            rows << QStringLiteral("%1|%2|%3").arg(q.value(0).toString()).arg(q.value(1).toInt()).arg(q.value(2).toString());
        return rows;
    }
    QString lastAudit() const
    {
        return value(QStringLiteral("SELECT user_name || ' | ' || action FROM audit_log ORDER BY id DESC LIMIT 1"))
            .toString();
    }
    int audits() const { return value(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt(); }
    qint64 add(const QString &login, const QString &name, const QString &role, const QString &password,
               bool active = true)
    {
        const IdResult r = UserService(*db, access::System).save(UserInput{0, login, name, role, active, password});
        if (!r.ok())
            qFatal("cannot add %s: %s", qPrintable(login), qPrintable(r.error));
        return r.id;
    }
    // The code of the user's key at a step.
    QString codeAt(qint64 id, qint64 step) const
    {
        return totp::code(column(QStringLiteral("totp_secret"), id).toString(), step * 30);
    }

    // Sign-ins made at the same moment from several programs, each on its
    // own connection to the file: the password check is slow, so each of
    // them reads the row before any has written.
    QStringList signInAtOnce(int programs, const QString &password, const QStringList &codes = {})
    {
        const QString path = db->path;
        QStringList errors(programs);
        std::latch ready(programs);
        std::vector<std::thread> threads;
        for (int n = 0; n < programs; ++n) {
            threads.emplace_back([&, n] {
                auto own = Database::open(path);
                ready.arrive_and_wait();
                const SignInResult r = UserService(*own, QString())
                                           .signInWith(QStringLiteral("bob"), password,
                                                       codes.isEmpty() ? QString() : codes.at(n), morning.addSecs(30));
                errors[n] = r.user ? QString() : r.error;
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        return errors;
    }
    // What programs of their own, each viewing the file, answered to bob's
    // sign-in with `password` tried at the same moment.
    static QStringList viewersAtOnce(const QString &path, int programs, const QString &password)
    {
        int start[2];
        if (::pipe(start) != 0)
            qFatal("cannot make a pipe");
        QList<QPair<pid_t, int>> children;
        for (int n = 0; n < programs; ++n) {
            int answer[2];
            if (::pipe(answer) != 0)
                qFatal("cannot make a pipe");
            const pid_t child = ::fork();
            if (child < 0)
                qFatal("cannot fork");
            if (child == 0) {
                ::close(start[1]);
                ::close(answer[0]);
                QByteArray said = "?";
                try {
                    auto viewed = Database::openForViewing(path);
                    char go = 0;
                    if (::read(start[0], &go, 1) == 0) {
                        // The parent closed its end: every program starts now.
                    }
                    const SignInResult r =
                        UserService(*viewed, QString()).signInWith(QStringLiteral("bob"), password, {}, morning.addSecs(30));
                    said = r.user ? QByteArray() : r.error.toUtf8();
                } catch (const DbError &e) {
                    said = e.message.toUtf8();
                }
                if (::write(answer[1], said.constData(), size_t(said.size())) < 0)
                    std::_Exit(1);
                std::_Exit(0);
            }
            ::close(answer[1]);
            children.append({child, answer[0]});
        }
        ::close(start[0]);
        ::close(start[1]);
        QStringList answers;
        for (const auto &[child, fd] : children) {
            QByteArray said;
            char buffer[512];
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
                said.append(buffer, qsizetype(got));
            ::close(fd);
            int status = 0;
            ::waitpid(child, &status, 0);
            answers << QString::fromUtf8(said);
        }
        return answers;
    }
    // Bob's password checked with many rounds, so that the check takes a while.
    void slowPassword()
    {
        const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        db->exec(QStringLiteral("UPDATE users SET password_hash = ?, password_salt = ?, password_iterations = ? WHERE id = ?"),
                 {UserService::hashPassword(bobPassword, salt, 300000), QString::fromLatin1(salt.toHex()), 300000, bobId});
    }

private Q_SLOTS:
    void initTestCase()
    {
        UserService::setTestPasswordIterations(1000);
        QVERIFY(dir.isValid());
        {
            auto empty = Database::open(dir.filePath(QStringLiteral("empty.bmk")));
        }
        QVERIFY(QFile::copy(dir.filePath(QStringLiteral("empty.bmk")), dir.filePath(QStringLiteral("users.bmk"))));
        db = Database::open(dir.filePath(QStringLiteral("users.bmk")));
        chiefId = add(QStringLiteral("chief"), QStringLiteral("Главна Петрова"), QStringLiteral("chief_accountant"),
                      chiefPassword);
        bobId = add(QStringLiteral("bob"), QStringLiteral("Боб Иванов"), QStringLiteral("accountant"), bobPassword);
        audit::takePending(*db, 20);
        db.reset();
    }
    void cleanupTestCase() { UserService::setTestPasswordIterations(0); }

    void init() { db = copyOf(QStringLiteral("users.bmk")); }
    void cleanup() { db.reset(); }

    // --- hashes -----------------------------------------------------------

    void hashPassword()
    {
        const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        const QString hash = UserService::hashPassword(QStringLiteral("Парола1"), salt, 5);
        QCOMPARE(hash.size(), 64);
        QCOMPARE(hash, hash.toLower());
        QCOMPARE(hash, QString::fromLatin1(pbkdf2Sha256(QStringLiteral("Парола1").toUtf8(), salt, 5).toHex()));
        QCOMPARE(UserService::hashPassword(QStringLiteral("Парола1"), salt, 0), QString());
        // No trimming, no normalisation.
        QVERIFY(UserService::hashPassword(QStringLiteral("Парола1 "), salt, 5) != hash);
    }

    void storedHashShape()
    {
        QCOMPARE(column(QStringLiteral("length(password_hash)"), bobId).toInt(), 64);
        QCOMPARE(column(QStringLiteral("length(password_salt)"), bobId).toInt(), 32);
        QCOMPARE(column(QStringLiteral("password_iterations"), bobId).toInt(), 1000);
        QVERIFY(!column(QStringLiteral("password_changed_at"), bobId).toString().isEmpty());
        // Two users with one password still get different salts and hashes.
        const qint64 eve = add(QStringLiteral("eve"), QStringLiteral("Ева"), QStringLiteral("auditor"), bobPassword);
        QVERIFY(column(QStringLiteral("password_salt"), eve) != column(QStringLiteral("password_salt"), bobId));
        QVERIFY(column(QStringLiteral("password_hash"), eve) != column(QStringLiteral("password_hash"), bobId));
    }

    void productionCount()
    {
        QVERIFY(UserService::productionIterations >= 600000);
        UserService::setTestPasswordIterations(0);
        QCOMPARE(UserService::passwordIterations(), UserService::productionIterations);
        const IdResult r = service().save(UserInput{bobId, QStringLiteral("bob"), QStringLiteral("Боб Иванов"),
                                                    QStringLiteral("accountant"), true, QStringLiteral("НоваПарола99")});
        UserService::setTestPasswordIterations(1000);
        QCOMPARE(r.error, QString());
        QCOMPARE(column(QStringLiteral("password_iterations"), bobId).toInt(), UserService::productionIterations);
        const QByteArray salt = QByteArray::fromHex(column(QStringLiteral("password_salt"), bobId).toByteArray());
        QCOMPARE(column(QStringLiteral("password_hash"), bobId).toString(),
                 UserService::hashPassword(QStringLiteral("НоваПарола99"), salt, UserService::productionIterations));
    }

    void olderHashIsMadeAgainAtSignIn()
    {
        const QByteArray salt = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");
        db->exec(QStringLiteral("UPDATE users SET password_hash = ?, password_salt = ?, password_iterations = 120 "
                                "WHERE id = ?"),
                 {UserService::hashPassword(bobPassword, salt, 120), QString::fromLatin1(salt.toHex()), bobId});
        const QString before = column(QStringLiteral("password_changed_at"), bobId).toString();

        // A wrong password changes nothing of the hash.
        QCOMPARE(service().signInWith(QStringLiteral("bob"), QStringLiteral("грешна1234"), {}, morning).error, refusal);
        QCOMPARE(column(QStringLiteral("password_iterations"), bobId).toInt(), 120);

        const SignInResult ok = service().signInWith(QStringLiteral("bob"), bobPassword, {}, morning);
        QCOMPARE(ok.error, QString());
        QCOMPARE(column(QStringLiteral("password_iterations"), bobId).toInt(), 1000);
        QVERIFY(column(QStringLiteral("password_salt"), bobId).toString() != QString::fromLatin1(salt.toHex()));
        QCOMPARE(column(QStringLiteral("password_changed_at"), bobId).toString(), before);
        // The password itself still works, now against the new hash.
        QCOMPARE(service().signInWith(QStringLiteral("bob"), bobPassword, {}, morning.addSecs(60)).error, QString());
        QCOMPARE(service().signInWith(QStringLiteral("bob"), QStringLiteral("грешна1234"), {}, morning).error, refusal);
    }

    // A stored count far above the program's own (a changed file) would hold
    // the sign-in for minutes or hours: refused at once, with the reason.
    void storedCountCeiling_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::newRow("one over ten times ours") << qint64(10) * UserService::productionIterations + 1;
        QTest::newRow("largest count") << qint64(2147483647);
    }
    void storedCountCeiling()
    {
        QFETCH(qint64, count);
        db->exec(QStringLiteral("UPDATE users SET password_iterations = ? WHERE id = ?"), {count, bobId});
        const SignInResult r = service().signInWith(QStringLiteral("bob"), bobPassword, {}, morning);
        QCOMPARE(r.error, QStringLiteral("Записът на паролата на този потребител във файла е повреден (%1 повторения, "
                                         "допустими са до 6000000). Администратор трябва да зададе нова парола.")
                              .arg(count));
        QVERIFY(!r.user);
        QCOMPARE(journal().last(), QStringLiteral("bob|0|повреден запис на паролата"));
        QCOMPARE(column(QStringLiteral("password_iterations"), bobId).toLongLong(), count);
        QCOMPARE(UserService::hashPassword(bobPassword, QByteArray(16, 'a'), int(count)), QString());
    }

    // --- password rules ---------------------------------------------------

    void passwordProblem_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("problem");
        const QString tooShort = QStringLiteral("Паролата трябва да е поне 10 знака.");
        const QString letterDigit = QStringLiteral("Паролата трябва да съдържа поне една буква и една цифра.");
        const QString hasLogin = QStringLiteral("Паролата не бива да съдържа името за вход.");
        const QString hasName = QStringLiteral("Паролата не бива да съдържа името на потребителя.");
        QTest::newRow("good") << "Зимата2026!" << "";
        QTest::newRow("nine characters") << "Зимата202" << tooShort;
        QTest::newRow("empty") << "" << tooShort;
        QTest::newRow("no digit") << "ЗимаЛятоЕсен" << letterDigit;
        QTest::newRow("no letter") << "1234567890!" << letterDigit;
        QTest::newRow("arabic-indic digit") << "Зимаааааа\u0661" << "";
        QTest::newRow("greek letter") << "\u03b1234567890" << "";
        QTest::newRow("login inside") << "xxIVAN.P99" << hasLogin;
        QTest::newRow("first name, other case") << "мАРИНА20262026" << hasName;
        QTest::newRow("last name") << "2026ДРАГАНОВА" << hasName;
        QTest::newRow("short name part is not checked") << "2026ЛиЛи2026" << "";
    }
    void passwordProblem()
    {
        QFETCH(QString, password);
        QFETCH(QString, problem);
        QCOMPARE(service().passwordProblem(password, QStringLiteral(" Ivan.P "), QStringLiteral("Марина  Ли Драганова")),
                 problem);
    }

    // --- sign-in and lockout ----------------------------------------------

    void fiveFailuresLock()
    {
        for (int attempt = 1; attempt <= 4; ++attempt) {
            const SignInResult r = service().signInWith(QStringLiteral("bob"), QStringLiteral("ГрешнаПарола1"), {},
                                                        morning.addSecs(attempt));
            QCOMPARE(r.error, refusal);
            QVERIFY(!r.user);
            QCOMPARE(column(QStringLiteral("failed_count"), bobId).toInt(), attempt);
        }
        const SignInResult fifth =
            service().signInWith(QStringLiteral("bob"), QStringLiteral("ГрешнаПарола1"), {}, morning.addSecs(5));
        QCOMPARE(fifth.error, QStringLiteral("Твърде много неуспешни опити. Профилът е заключен за 15 минути."));
        QCOMPARE(column(QStringLiteral("failed_count"), bobId).toInt(), 0);
        QCOMPARE(column(QStringLiteral("locked_until"), bobId).toString(), QStringLiteral("2026-03-10T09:15:05"));
        QCOMPARE(journal().last(), QStringLiteral("bob|0|грешна парола; профилът е заключен"));

        // The right password during the lock: refused, not counted, not checked.
        const SignInResult locked = service().signInWith(QStringLiteral("bob"), bobPassword, {}, morning.addSecs(600));
        QCOMPARE(locked.error, QStringLiteral("Профилът е заключен до 09:15 заради неуспешни опити за вход."));
        QCOMPARE(column(QStringLiteral("failed_count"), bobId).toInt(), 0);
        QCOMPARE(journal().last(), QStringLiteral("bob|0|заключен профил"));
        QCOMPARE(journal().size(), 6);

        // The listing shows a running lock only.
        db->exec(QStringLiteral("UPDATE users SET locked_until = ? WHERE id = ?"),
                 {QDateTime::currentDateTime().addSecs(600).toString(Qt::ISODate), bobId});
        QVERIFY(service().find(QStringLiteral("bob"))->lockedUntil.isValid());
        db->exec(QStringLiteral("UPDATE users SET locked_until = ? WHERE id = ?"),
                 {QDateTime::currentDateTime().addSecs(-600).toString(Qt::ISODate), bobId});
        QVERIFY(!service().find(QStringLiteral("bob"))->lockedUntil.isValid());
        db->exec(QStringLiteral("UPDATE users SET locked_until = '2026-03-10T09:15:05' WHERE id = ?"), {bobId});

        // After the lock the right password works and the count starts again.
        const SignInResult later = service().signInWith(QStringLiteral("bob"), bobPassword, {}, morning.addSecs(906));
        QCOMPARE(later.error, QString());
        QCOMPARE(later.user->login, QStringLiteral("bob"));
        QVERIFY(column(QStringLiteral("locked_until"), bobId).isNull());
        QCOMPARE(column(QStringLiteral("last_login"), bobId).toString(), QStringLiteral("2026-03-10T09:15:06"));
        QCOMPARE(journal().last(), QStringLiteral("bob|1|парола"));
        QCOMPARE(lastAudit(), QStringLiteral("Боб Иванов | Вход в програмата"));
    }

    void policyDrivesLockout()
    {
        db->exec(QStringLiteral("UPDATE settings SET value = '3' WHERE key = 'security.lock_after'"));
        db->exec(QStringLiteral("UPDATE settings SET value = 'x' WHERE key = 'security.lock_minutes'"));
        for (int attempt = 1; attempt <= 2; ++attempt)
            QCOMPARE(service().signInWith(QStringLiteral("bob"), QStringLiteral("x"), {}, morning).error, refusal);
        // An unreadable minutes value falls back to 15.
        QCOMPARE(service().signInWith(QStringLiteral("bob"), QStringLiteral("x"), {}, morning).error,
                 QStringLiteral("Твърде много неуспешни опити. Профилът е заключен за 15 минути."));
        // A lock-after of 1 locks at the first failure.
        db->exec(QStringLiteral("UPDATE settings SET value = '1' WHERE key = 'security.lock_after'"));
        QCOMPARE(service().signInWith(QStringLiteral("chief"), QStringLiteral("x"), {}, morning).error,
                 QStringLiteral("Твърде много неуспешни опити. Профилът е заключен за 15 минути."));
    }

    // The lock's length reads as a count: one minute alone is "1 минута".
    void lockMinutesInWords_data()
    {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("error");
        QTest::newRow("one") << "1" << "Твърде много неуспешни опити. Профилът е заключен за 1 минута.";
        QTest::newRow("five") << "5" << "Твърде много неуспешни опити. Профилът е заключен за 5 минути.";
    }
    void lockMinutesInWords()
    {
        QFETCH(QString, minutes);
        QFETCH(QString, error);
        db->exec(QStringLiteral("UPDATE settings SET value = '1' WHERE key = 'security.lock_after'"));
        db->exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'security.lock_minutes'"), {minutes});
        QCOMPARE(service().signInWith(QStringLiteral("bob"), QStringLiteral("x"), {}, morning).error, error);
    }

    // Mend: five wrong passwords tried at the same moment lock the account,
    // and the next round and the right password meet the lock.
    void parallelFailuresLock()
    {
        slowPassword();
        const QStringList first = signInAtOnce(5, QStringLiteral("ГрешнаПарола1"));
        QVERIFY2(first.contains(QStringLiteral("Твърде много неуспешни опити. Профилът е заключен за 15 минути.")),
                 qPrintable(first.join(QLatin1Char('\n'))));
        QCOMPARE(column(QStringLiteral("locked_until"), bobId).toString(), QStringLiteral("2026-03-10T09:15:30"));
        const QString locked = QStringLiteral("Профилът е заключен до 09:15 заради неуспешни опити за вход.");
        QCOMPARE(signInAtOnce(5, QStringLiteral("ГрешнаПарола1")), QStringList(5, locked));
        QCOMPARE(service().signInWith(QStringLiteral("bob"), bobPassword, {}, morning.addSecs(60)).error, locked);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM signin_log WHERE reason = 'грешна парола' "
                                      "OR reason LIKE '%заключен'")).toInt(), 5);
    }

    // Mend: of four programs signing in at once with one code, one gets in
    // and the others are told the code is used.
    void parallelCodeIsUsedOnce()
    {
        const UserService bob = service(QStringLiteral("Боб Иванов"));
        QCOMPARE(bob.startAppCode(bobId).error, QString());
        const qint64 step = morning.toSecsSinceEpoch() / 30;
        QCOMPARE(bob.confirmAppCode(bobId, codeAt(bobId, step - 1), morning.addSecs(-30)).error, QString());
        slowPassword();
        const QString code = codeAt(bobId, step + 1);
        const QStringList errors = signInAtOnce(4, bobPassword, QStringList(4, code));
        QCOMPARE(errors.count(QString()), 1);
        QCOMPARE(errors.count(QStringLiteral("Кодът от приложението не е верен или вече е използван.")), 3);
        QCOMPARE(column(QStringLiteral("totp_last_step"), bobId).toLongLong(), step + 1);
    }

    // Mend: a file opened for viewing, which keeps no count, meets a lock
    // kept on this computer, and says its attempts are not recorded.
    void viewingKeepsItsCountHere()
    {
        const QString path = db->path;
        db.reset();
        db = Database::openForViewing(path);
        QVERIFY(db->readOnly);
        const QString note = QStringLiteral(" Файлът е отворен само за преглед: опитите не се записват във файла.");
        for (int attempt = 1; attempt <= 4; ++attempt)
            QCOMPARE(service().signInWith(QStringLiteral("bob"), QStringLiteral("x"), {}, morning.addSecs(attempt)).error,
                     refusal + note);
        QCOMPARE(service().signInWith(QStringLiteral("bob"), QStringLiteral("x"), {}, morning.addSecs(5)).error,
                 QStringLiteral("Твърде много неуспешни опити. Профилът е заключен за 15 минути.") + note);
        QCOMPARE(service().signInWith(QStringLiteral("bob"), bobPassword, {}, morning.addSecs(60)).error,
                 QStringLiteral("Профилът е заключен до 09:15 заради неуспешни опити за вход."));
        // Another file of the same users keeps a count of its own.
        auto other = copyOf(QStringLiteral("users.bmk"));
        const QString otherPath = other->path;
        other.reset();
        auto viewed = Database::openForViewing(otherPath);
        QCOMPARE(UserService(*viewed, QString()).signInWith(QStringLiteral("bob"), bobPassword, {}, morning.addSecs(60)).error,
                 QString());
        // After the lock the right password signs in and the count starts again.
        QCOMPARE(service().signInWith(QStringLiteral("bob"), bobPassword, {}, morning.addSecs(906)).error, QString());
        QCOMPARE(service().signInWith(QStringLiteral("bob"), QStringLiteral("x"), {}, morning.addSecs(907)).error,
                 refusal + note);
    }

    // Mend: three rounds of five programs, each viewing the file, tried a
    // wrong password at the same moment, and none was answered locked: each
    // read the count before the others wrote theirs. The fifth attempt
    // locks, every later one meets the lock, and so does the right password.
    void viewingLockHoldsAcrossProgramsAtOnce()
    {
        slowPassword();
        const QString path = db->path;
        db.reset();
        const QString note = QStringLiteral(" Файлът е отворен само за преглед: опитите не се записват във файла.");
        const QString lockedNow = QStringLiteral("Твърде много неуспешни опити. Профилът е заключен за 15 минути.") + note;
        const QString locked = QStringLiteral("Профилът е заключен до 09:15 заради неуспешни опити за вход.");
        QStringList answers;
        for (int round = 0; round < 3; ++round)
            answers << viewersAtOnce(path, 5, QStringLiteral("ГрешнаПарола1"));
        QCOMPARE(answers.size(), 15);
        QCOMPARE(answers.count(refusal + note), 4);
        QCOMPARE(answers.count(lockedNow), 1);
        QCOMPARE(answers.count(locked), 10);
        QCOMPARE(viewersAtOnce(path, 1, bobPassword), QStringList{locked});
        // Nothing of it went into the file viewed.
        db = Database::open(path);
        QCOMPARE(column(QStringLiteral("failed_count"), bobId).toInt(), 0);
        QVERIFY(column(QStringLiteral("locked_until"), bobId).isNull());
    }

    void successResetsCount()
    {
        for (int attempt = 1; attempt <= 4; ++attempt)
            service().signInWith(QStringLiteral("bob"), QStringLiteral("x"), {}, morning);
        QCOMPARE(column(QStringLiteral("failed_count"), bobId).toInt(), 4);
        const SignInResult ok = service().signInWith(QStringLiteral("bob"), bobPassword, {}, morning);
        QCOMPARE(ok.error, QString());
        QCOMPARE(ok.user->fullName, QStringLiteral("Боб Иванов"));
        QCOMPARE(column(QStringLiteral("failed_count"), bobId).toInt(), 0);
    }

    void unknownNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("logged");
        QTest::newRow("unknown") << "nobody" << "nobody";
        QTest::newRow("upper case is not folded") << "BOB" << "BOB";
        QTest::newRow("spaces are trimmed, case kept") << "  Bob  " << "Bob";
        QTest::newRow("inactive") << "old" << "old";
        QTest::newRow("empty") << "" << "";
    }
    void unknownNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, logged);
        add(QStringLiteral("old"), QStringLiteral("Стар Служител"), QStringLiteral("accountant"), bobPassword, false);
        const SignInResult r = service().signInWith(typed, bobPassword, {}, morning);
        QCOMPARE(r.error, refusal);
        QVERIFY(!r.user);
        QVERIFY(!r.needsCode);
        QCOMPARE(journal(), QStringList{logged + QStringLiteral("|0|непознато име")});
        QCOMPARE(column(QStringLiteral("failed_count"), bobId).toInt(), 0);
    }

    void journalKeepsOnlyLogins_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        const QString hidden = UserService::hiddenLogin;
        QTest::newRow("known login") << "bob" << "bob";
        QTest::newRow("known login, other case") << " BOB " << "BOB";
        QTest::newRow("short unknown login") << "admin" << "admin";
        QTest::newRow("login without digits") << "ivan.petrov" << "ivan.petrov";
        QTest::newRow("password shape") << "Secret2026" << hidden;
        QTest::newRow("password shape, lower case") << "ivan.petrov85" << hidden;
        QTest::newRow("cyrillic password") << "Парола2026" << hidden;
        QTest::newRow("symbols") << "p@ss!" << hidden;
        QTest::newRow("one character") << "a" << hidden;
        QTest::newRow("too long") << QString(33, QLatin1Char('a')) << hidden;
        QTest::newRow("the known user's password") << bobPassword << hidden;
    }
    void journalKeepsOnlyLogins()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(service().journalLogin(typed), kept);
        service().signInWith(typed, QStringLiteral("x"), {}, morning);
        QCOMPARE(value(QStringLiteral("SELECT login FROM signin_log ORDER BY id DESC LIMIT 1")).toString(), kept);
    }

    void journalIsAppendOnly()
    {
        service().signInWith(QStringLiteral("bob"), bobPassword, {}, morning);
        QVERIFY_THROWS_EXCEPTION(DbError, db->exec(QStringLiteral("UPDATE signin_log SET ok = 0")));
        QVERIFY_THROWS_EXCEPTION(DbError, db->exec(QStringLiteral("DELETE FROM signin_log")));
    }

    void withoutPasswords()
    {
        db = copyOf(QStringLiteral("empty.bmk"));
        const qint64 chief =
            add(QStringLiteral("chief"), QStringLiteral("Главна Петрова"), QStringLiteral("chief_accountant"), {});
        add(QStringLiteral("bob"), QStringLiteral("Боб Иванов"), QStringLiteral("accountant"), {});
        QVERIFY(!service().passwordsRequired());
        const SignInResult free = service().signInWith(QStringLiteral("bob"), QStringLiteral("anything"), {}, morning);
        QCOMPARE(free.error, QString());
        QCOMPARE(journal().last(), QStringLiteral("bob|1|без парола"));

        // Once someone has a password, the others without one cannot get in.
        QCOMPARE(service().save(UserInput{chief, QStringLiteral("chief"), QStringLiteral("Главна Петрова"),
                                          QStringLiteral("chief_accountant"), true, chiefPassword})
                     .error,
                 QString());
        QVERIFY(service().passwordsRequired());
        QCOMPARE(service().signInWith(QStringLiteral("bob"), QString(), {}, morning).error, refusal);
        QCOMPARE(journal().last(), QStringLiteral("bob|0|няма парола"));
        QCOMPARE(value(QStringLiteral("SELECT failed_count FROM users WHERE login = 'bob'")).toInt(), 0);
    }

    void unlock()
    {
        db->exec(QStringLiteral("UPDATE users SET failed_count = 3, locked_until = '2099-01-01T00:00:00' WHERE id = ?"),
                 {bobId});
        QCOMPARE(service(QStringLiteral("Боб Иванов")).unlock(bobId).error,
                 QStringLiteral("Нямате право за това действие: Администрация · потребители, роли и права "
                                "(роля Оперативен счетоводител)."));
        QCOMPARE(service().unlock(999).error, QStringLiteral("Няма такъв потребител."));
        QCOMPARE(service().unlock(bobId).error, QString());
        QCOMPARE(column(QStringLiteral("failed_count"), bobId).toInt(), 0);
        QVERIFY(column(QStringLiteral("locked_until"), bobId).isNull());
        QCOMPARE(lastAudit(), QStringLiteral("Главна Петрова | Отключен профил на Боб Иванов"));
        QCOMPARE(service().signInWith(QStringLiteral("bob"), bobPassword, {}, morning).error, QString());
    }

    void newPasswordUnlocks()
    {
        db->exec(QStringLiteral("UPDATE users SET failed_count = 2, locked_until = '2099-01-01T00:00:00' WHERE id = ?"),
                 {bobId});
        QCOMPARE(service().save(UserInput{bobId, QStringLiteral("bob"), QStringLiteral("Боб Иванов"),
                                          QStringLiteral("accountant"), true, QStringLiteral("Пролетта2027")})
                     .error,
                 QString());
        QVERIFY(column(QStringLiteral("locked_until"), bobId).isNull());
        QCOMPARE(service().signInWith(QStringLiteral("bob"), QStringLiteral("Пролетта2027"), {}, morning).error, QString());
        QCOMPARE(service().signInWith(QStringLiteral("bob"), bobPassword, {}, morning).error, refusal);
    }

    // --- saving users -----------------------------------------------------

    void saveRefusals_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        const QString chief = QStringLiteral("Главна Петрова");
        const QString acc = QStringLiteral("accountant");
        const QString pw = QStringLiteral("Лятото2026");
        QTest::newRow("no right") << "Боб Иванов" << qint64(0) << "eve" << "Ева" << acc << true << pw
                                  << "Нямате право за това действие: Администрация · потребители, роли и права (роля "
                                     "Оперативен счетоводител).";
        QTest::newRow("one character") << chief << qint64(0) << "e" << "Ева" << acc << true << pw
                                       << "Потребителското име: 2–32 малки латински букви, цифри, точка, тире.";
        QTest::newRow("cyrillic login") << chief << qint64(0) << "ева" << "Ева" << acc << true << pw
                                        << "Потребителското име: 2–32 малки латински букви, цифри, точка, тире.";
        QTest::newRow("no name") << chief << qint64(0) << "eve" << "  " << acc << true << pw
                                 << "Въведете име на потребителя.";
        QTest::newRow("system name") << chief << qint64(0) << "eve" << " Система " << acc << true << pw
                                     << "Името „Система“ е запазено за действията на самата програма.";
        QTest::newRow("no role") << chief << qint64(0) << "eve" << "Ева" << "boss" << true << pw << "Изберете роля.";
        QTest::newRow("weak password") << chief << qint64(0) << "eve" << "Ева" << acc << true << "кратка1"
                                       << "Паролата трябва да е поне 10 знака.";
        QTest::newRow("login taken") << chief << qint64(0) << " BOB " << "Ева" << acc << true << pw
                                     << "Вече има потребител bob.";
        QTest::newRow("login is another's name") << chief << qint64(0) << "eva" << "Ева Друга" << acc << true << pw
                                                 << "Вече има потребител eva.";
        QTest::newRow("full name taken") << chief << qint64(0) << "bob2" << " Боб Иванов " << acc << true << pw
                                         << "Вече има потребител с име „Боб Иванов“. Различете ги, например с "
                                            "презиме или отдел.";
        QTest::newRow("name is another's login") << chief << qint64(0) << "bob3" << "bob" << acc << true << pw
                                                 << "Вече има потребител с име „bob“. Различете ги, например с "
                                                    "презиме или отдел.";
        QTest::newRow("only chief made accountant") << chief << qint64(-1) << "chief" << chief << acc << true << ""
                                                    << "Трябва да остане поне един активен главен счетоводител.";
        QTest::newRow("only chief made inactive") << chief << qint64(-1) << "chief" << chief << "chief_accountant"
                                                  << false << "" << "Трябва да остане поне един активен главен "
                                                                   "счетоводител.";
        QTest::newRow("new user without password") << chief << qint64(0) << "eve" << "Ева" << acc << true << ""
                                                   << "Задайте парола: другите потребители влизат с парола.";
        QTest::newRow("unknown id") << chief << qint64(999) << "eve" << "Ева" << acc << true << pw
                                    << "Няма такъв потребител.";
    }
    void saveRefusals()
    {
        QFETCH(QString, actor);
        QFETCH(qint64, id);
        QFETCH(QString, login);
        QFETCH(QString, name);
        QFETCH(QString, role);
        QFETCH(bool, active);
        QFETCH(QString, password);
        QFETCH(QString, error);
        add(QStringLiteral("eva.d"), QStringLiteral("eva"), QStringLiteral("auditor"), QStringLiteral("Проверка2026х"));
        const int before = audits();
        const int users = value(QStringLiteral("SELECT COUNT(*) FROM users")).toInt();
        const IdResult r =
            service(actor).save(UserInput{id == -1 ? chiefId : id, login, name, role, active, password});
        QCOMPARE(r.error, error);
        QCOMPARE(r.id, 0);
        QCOMPARE(audits(), before);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), users);
    }

    void saveNewAndChanged()
    {
        const IdResult added = service().save(UserInput{0, QStringLiteral("  Eve.K "), QStringLiteral("  Ева Колева "),
                                                        QStringLiteral("auditor"), true, QStringLiteral("Есента2026")});
        QCOMPARE(added.error, QString());
        QVERIFY(added.id > 0);
        QCOMPARE(column(QStringLiteral("login"), added.id).toString(), QStringLiteral("eve.k"));
        QCOMPARE(column(QStringLiteral("full_name"), added.id).toString(), QStringLiteral("Ева Колева"));
        QCOMPARE(lastAudit(), QStringLiteral("Главна Петрова | Добавен потребител Ева Колева (Одитор), нова парола"));
        // The audit details show the password only as "***".
        const QString details = value(QStringLiteral("SELECT details FROM audit_log ORDER BY id DESC LIMIT 1")).toString();
        QVERIFY(details.contains(QStringLiteral("\"***\"")));
        QVERIFY(!details.contains(column(QStringLiteral("password_hash"), added.id).toString()));
        QVERIFY(!details.contains(column(QStringLiteral("password_salt"), added.id).toString()));

        const QString hash = column(QStringLiteral("password_hash"), added.id).toString();
        const IdResult changed = service().save(UserInput{added.id, QStringLiteral("eve.k"), QStringLiteral("Ева К. Колева"),
                                                          QStringLiteral("accountant"), true, QString()});
        QCOMPARE(changed.error, QString());
        QCOMPARE(changed.id, added.id);
        QCOMPARE(column(QStringLiteral("password_hash"), added.id).toString(), hash);
        QCOMPARE(lastAudit(), QStringLiteral("Главна Петрова | Променен потребител Ева К. Колева (Оперативен счетоводител)"));
    }

    void firstPasswordNeedsAManager_data()
    {
        QTest::addColumn<bool>("chiefHasPassword");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("error");
        const QString deadEnd = QStringLiteral("Първо задайте парола на активен главен счетоводител: иначе никой няма "
                                               "да може да управлява потребителите.");
        QTest::newRow("accountant first") << false << "accountant" << deadEnd;
        QTest::newRow("auditor first") << false << "auditor" << deadEnd;
        QTest::newRow("second chief first") << false << "chief_accountant" << "";
        QTest::newRow("accountant after the chief") << true << "accountant" << "";
    }
    void firstPasswordNeedsAManager()
    {
        QFETCH(bool, chiefHasPassword);
        QFETCH(QString, role);
        QFETCH(QString, error);
        db = copyOf(QStringLiteral("empty.bmk"));
        const qint64 chief =
            add(QStringLiteral("chief"), QStringLiteral("Главна Петрова"), QStringLiteral("chief_accountant"), {});
        const qint64 bob = add(QStringLiteral("bob"), QStringLiteral("Боб Иванов"), QStringLiteral("accountant"), {});
        if (chiefHasPassword)
            QCOMPARE(service().save(UserInput{chief, QStringLiteral("chief"), QStringLiteral("Главна Петрова"),
                                              QStringLiteral("chief_accountant"), true, chiefPassword})
                         .error,
                     QString());
        const IdResult r = service().save(
            UserInput{bob, QStringLiteral("bob"), QStringLiteral("Боб Иванов"), role, true, bobPassword});
        QCOMPARE(r.error, error);
        QCOMPARE(service().passwordsRequired(), chiefHasPassword || error.isEmpty());
    }

    void lastChiefWithPasswordStays()
    {
        // Two chiefs, one with a password; bob has one too. Taking the only
        // chief with a password away would leave nobody to manage users.
        const qint64 second = add(QStringLiteral("second"), QStringLiteral("Втора Главна"),
                                  QStringLiteral("chief_accountant"), QStringLiteral("ДругаПарола5"));
        db->exec(QStringLiteral("UPDATE users SET password_hash = NULL WHERE id = ?"), {chiefId});
        const IdResult r = service(access::System).save(UserInput{second, QStringLiteral("second"), QStringLiteral("Втора Главна"),
                                                                  QStringLiteral("accountant"), true, QString()});
        QCOMPARE(r.error, QStringLiteral("Първо задайте парола на активен главен счетоводител: иначе никой няма да "
                                         "може да управлява потребителите."));
    }

    void policy()
    {
        QCOMPARE(service().policy().minLength, 10);
        db->exec(QStringLiteral("DELETE FROM settings WHERE key LIKE 'security.%'"));
        const SecurityPolicy defaults = service().policy();
        QCOMPARE(defaults.minLength, 10);
        QCOMPARE(defaults.lockAfter, 5);
        QCOMPARE(defaults.lockMinutes, 15);
        QCOMPARE(service().setPolicy({12, 4, 30}).error, QString());
        const SecurityPolicy p = service().policy();
        QCOMPARE(p.minLength, 12);
        QCOMPARE(p.lockAfter, 4);
        QCOMPARE(p.lockMinutes, 30);
        QCOMPARE(lastAudit(), QStringLiteral("Главна Петрова | Променена политика за вход"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key LIKE 'security.%'")).toInt(), 3);
    }

    void policyBounds_data()
    {
        QTest::addColumn<int>("minLength");
        QTest::addColumn<int>("lockAfter");
        QTest::addColumn<int>("lockMinutes");
        QTest::addColumn<QString>("error");
        QTest::newRow("65 characters") << 65 << 5 << 15 << "Най-малката дължина на паролата е между 8 и 64 знака.";
        QTest::newRow("7 characters") << 7 << 5 << 15 << "Най-малката дължина на паролата е между 8 и 64 знака.";
        QTest::newRow("lock after 2") << 10 << 2 << 15 << "Профилът се заключва след 3 до 20 неуспешни опита.";
        QTest::newRow("lock after 21") << 10 << 21 << 15 << "Профилът се заключва след 3 до 20 неуспешни опита.";
        QTest::newRow("0 minutes") << 10 << 5 << 0 << "Заключването трае от 1 до 1440 минути.";
        QTest::newRow("1441 minutes") << 10 << 5 << 1441 << "Заключването трае от 1 до 1440 минути.";
        QTest::newRow("edges") << 8 << 3 << 1440 << "";
    }
    void policyBounds()
    {
        QFETCH(int, minLength);
        QFETCH(int, lockAfter);
        QFETCH(int, lockMinutes);
        QFETCH(QString, error);
        QCOMPARE(service().setPolicy({minLength, lockAfter, lockMinutes}).error, error);
        QVERIFY(service(QStringLiteral("Боб Иванов")).setPolicy({10, 5, 15}).error.startsWith(
            QStringLiteral("Нямате право за това действие")));
    }

    void listing()
    {
        add(QStringLiteral("old"), QStringLiteral("Ана Стара"), QStringLiteral("auditor"), bobPassword, false);
        const QList<User> list = service().users();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].fullName, QStringLiteral("Боб Иванов"));
        QCOMPARE(list[1].fullName, QStringLiteral("Главна Петрова"));
        QCOMPARE(list[2].fullName, QStringLiteral("Ана Стара"));
        QVERIFY(!list[2].active);
        QVERIFY(list[0].hasPassword);
        QVERIFY(!list[0].appCodes);
        QCOMPARE(service().find(QStringLiteral("Главна Петрова"))->id, chiefId);
        QCOMPARE(service().find(QStringLiteral("chief"))->id, chiefId);
        QVERIFY(!service().find(QStringLiteral("Chief")));
    }

    // --- app codes --------------------------------------------------------

    void appCodesLifeCycle()
    {
        const UserService bob = service(QStringLiteral("Боб Иванов"));
        QCOMPARE(bob.pendingAppCodeSecret(bobId), QString());
        QCOMPARE(bob.confirmAppCode(bobId, QStringLiteral("123456"), morning).error,
                 QStringLiteral("Няма подготвен ключ. Отворете формата отново."));

        const int before = audits();
        QString key;
        QCOMPARE(bob.startAppCode(bobId, &key).error, QString());
        QCOMPARE(key.size(), 32);
        QCOMPARE(bob.pendingAppCodeSecret(bobId), key);
        QCOMPARE(audits(), before); // preparing a key leaves no entry
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM audit_pending")).toInt(), 0);

        // A code of another key does not confirm; the key stays prepared.
        QCOMPARE(bob.confirmAppCode(bobId, totp::code(totp::generateSecret(), morning.toSecsSinceEpoch()), morning).error,
                 QStringLiteral("Кодът не съвпада. Проверете ключа в приложението и часовника на устройството."));
        QCOMPARE(bob.pendingAppCodeSecret(bobId), key);

        const qint64 step = morning.toSecsSinceEpoch() / 30;
        QCOMPARE(bob.confirmAppCode(bobId, codeAt(bobId, step), morning).error, QString());
        QCOMPARE(lastAudit(), QStringLiteral("Боб Иванов | Включен код от приложение за Боб Иванов"));
        QCOMPARE(column(QStringLiteral("totp_last_step"), bobId).toLongLong(), step);
        QCOMPARE(bob.pendingAppCodeSecret(bobId), QString());
        QCOMPARE(bob.startAppCode(bobId).error,
                 QStringLiteral("Кодът от приложение вече е включен. Изключете го, за да зададете нов ключ."));

        // Right password, no code: asked for it, nothing logged or counted.
        const int logged = journal().size();
        const SignInResult ask = service().signInWith(QStringLiteral("bob"), bobPassword, QStringLiteral("  "), morning);
        QVERIFY(ask.needsCode);
        QVERIFY(!ask.user);
        QCOMPARE(ask.error, QStringLiteral("Въведете кода от приложението за кодове."));
        QCOMPARE(journal().size(), logged);

        // The confirming code, in the same step, cannot be used again.
        const QString used = QStringLiteral("Кодът от приложението не е верен или вече е използван.");
        QCOMPARE(service().signInWith(QStringLiteral("bob"), bobPassword, codeAt(bobId, step), morning).error, used);
        QCOMPARE(journal().last(), QStringLiteral("bob|0|грешен код от приложението"));
        QCOMPARE(column(QStringLiteral("failed_count"), bobId).toInt(), 1);
        // A wrong code is a failed attempt too.
        QCOMPARE(service().signInWith(QStringLiteral("bob"), bobPassword, QStringLiteral("000000"), morning).error, used);
        QCOMPARE(column(QStringLiteral("failed_count"), bobId).toInt(), 2);

        // The next step's code, typed with a space, signs in.
        const QString next = codeAt(bobId, step + 1);
        const SignInResult ok = service().signInWith(QStringLiteral("bob"), bobPassword,
                                                     next.left(3) + QStringLiteral(" ") + next.mid(3), morning.addSecs(30));
        QCOMPARE(ok.error, QString());
        QVERIFY(ok.user->appCodes);
        QCOMPARE(journal().last(), QStringLiteral("bob|1|парола и код"));
        QCOMPARE(column(QStringLiteral("totp_last_step"), bobId).toLongLong(), step + 1);
        // ... and only once.
        QCOMPARE(service().signInWith(QStringLiteral("bob"), bobPassword, next, morning.addSecs(30)).error, used);

        // Switching off one's own codes asks for the password again.
        const QString wrongPassword = QStringLiteral("Паролата не е вярна. Кодът от приложение остава включен.");
        QCOMPARE(bob.disableAppCode(bobId, QString()).error, wrongPassword);
        QCOMPARE(bob.disableAppCode(bobId, QStringLiteral("Счетоводство8")).error, wrongPassword);
        QCOMPARE(column(QStringLiteral("totp_enabled"), bobId).toInt(), 1);
        QCOMPARE(bob.disableAppCode(bobId, bobPassword).error, QString());
        QCOMPARE(lastAudit(), QStringLiteral("Боб Иванов | Изключен код от приложение за Боб Иванов"));
        QVERIFY(column(QStringLiteral("totp_secret"), bobId).isNull());
        QCOMPARE(service().signInWith(QStringLiteral("bob"), bobPassword, {}, morning.addSecs(90)).error, QString());
        // Switching off succeeds from any state.
        QCOMPARE(bob.disableAppCode(bobId, bobPassword).error, QString());
    }

    void appCodesOfOthers_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("the user by full name") << "Боб Иванов" << true;
        QTest::newRow("the user by login") << "bob" << true;
        QTest::newRow("holder of admin.users") << "Главна Петрова" << true;
        QTest::newRow("another user without the right") << "Ева Одитор" << false;
        QTest::newRow("nobody signed in") << "" << false;
    }
    void appCodesOfOthers()
    {
        QFETCH(QString, actor);
        QFETCH(bool, allowed);
        add(QStringLiteral("eva"), QStringLiteral("Ева Одитор"), QStringLiteral("auditor"), QStringLiteral("Проверка2026х"));
        QString key;
        QCOMPARE(service(QStringLiteral("Боб Иванов")).startAppCode(bobId, &key).error, QString());
        const UserService s = service(actor);
        // The prepared key is a secret: only the user and an administrator see it.
        QCOMPARE(s.pendingAppCodeSecret(bobId), allowed ? key : QString());
        QCOMPARE(s.startAppCode(bobId).ok(), allowed);
        QCOMPARE(s.disableAppCode(bobId, bobPassword).ok(), allowed);
        if (!allowed) {
            QCOMPARE(column(QStringLiteral("totp_secret"), bobId).toString(), key);
            QVERIFY(s.startAppCode(bobId).error.contains(QStringLiteral("потребители, роли и права")));
        }
        QCOMPARE(s.startAppCode(999).error, QStringLiteral("Няма такъв потребител."));
    }

    void ownCodesGoByIdNotName()
    {
        // A stale name that fits two active users (left by an older program
        // without the uniqueness rule) is nobody's own.
        db->exec(QStringLiteral("DROP INDEX users_full_name"));
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('bob2', 'Боб Иванов', 'auditor')"));
        const UserService twin = service(QStringLiteral("Боб Иванов"));
        QVERIFY(!twin.startAppCode(bobId).ok());
        QCOMPARE(twin.pendingAppCodeSecret(bobId), QString());
        // By login the user is one person again.
        QVERIFY(service(QStringLiteral("bob")).startAppCode(bobId).ok());
    }

    void enrolmentKeepsOthersPendingChanges()
    {
        // A change captured earlier and not yet written to the audit log.
        db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('show_bgn', '1') "
                                "ON CONFLICT (key) DO UPDATE SET value = '1' - value"));
        const int pending = value(QStringLiteral("SELECT COUNT(*) FROM audit_pending")).toInt();
        QVERIFY(pending > 0);
        QCOMPARE(service(QStringLiteral("Боб Иванов")).startAppCode(bobId).error, QString());
        // The earlier change is claimed (by the commit's unclaimed record),
        // the key's own change is gone without a trace.
        const QString unclaimed =
            value(QStringLiteral("SELECT details FROM audit_log ORDER BY id DESC LIMIT 1")).toString();
        QVERIFY2(unclaimed.contains(QStringLiteral("show_bgn")), qPrintable(unclaimed));
        QVERIFY(!unclaimed.contains(QStringLiteral("totp_secret")));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM audit_pending")).toInt(), 0);
    }

    void storedKeyThatDoesNotDecode()
    {
        db->exec(QStringLiteral("UPDATE users SET totp_secret = '0189', totp_enabled = 1 WHERE id = ?"), {bobId});
        QCOMPARE(service().signInWith(QStringLiteral("bob"), bobPassword, QStringLiteral("123456"), morning).error,
                 QStringLiteral("Кодът от приложението не е верен или вече е използван."));
    }
};

} // namespace

BRINMARK_TEST(TestUsers)
#include "tst_users.moc"
