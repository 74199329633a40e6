#include "SecurityBench.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/company/CompanyRegistry.h"
#include "services/admin/Pbkdf2.h"
#include "services/admin/UserService.h"

#include <QSqlQuery>
#include <QVariant>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace tolmo::bench {

namespace {

double medianOf(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

std::vector<SecurityFigure> securityFigures(const QString &folder, const QString &company)
{
    std::vector<SecurityFigure> figures;
    {
        auto db = Database::open(QDir(folder).filePath(QStringLiteral("signin.bmk")));
        const QString password = QStringLiteral("Бенчмарк-2026");
        UserService(*db, access::System)
            .save(UserInput{0, QStringLiteral("chief"), QStringLiteral("Главна"), QStringLiteral("chief_accountant"),
                            true, password});
        const QDateTime now = QDateTime::currentDateTime();
        // Beside it, in turn: the key derivation alone, of the salt and the
        // rounds the user's row keeps, which is what a sign-in must cost.
        QSqlQuery stored = db->exec(QStringLiteral("SELECT password_hash, password_salt, password_iterations FROM users "
                                                   "WHERE login = 'chief'"));
        stored.next();
        const QString storedHash = stored.value(0).toString();
        const QByteArray salt = QByteArray::fromHex(stored.value(1).toString().toLatin1());
        const int rounds = stored.value(2).toInt();
        stored.finish();
        bool ok = true;
        QByteArray derived;
        const Timed t = bestOfMs(
            5,
            [&] {
                ok = ok
                    && UserService(*db, QString()).signInWith(QStringLiteral("chief"), password, {}, now).user.has_value();
            },
            [&] { derived = pbkdf2Sha256(password.toUtf8(), salt, rounds, 32); });
        for (Figure &f : ratioFigures(QStringLiteral("password check at sign-in"),
                                      QStringLiteral("password check, the key derivation alone"), t,
                                      QStringLiteral("best of 5, in turn with its floor; PBKDF2-SHA256, %1 rounds%2; %3; "
                                                     "goal: well under 1 s")
                                          .arg(UserService::passwordIterations())
                                          .arg(ok ? QString() : QStringLiteral("; SIGN-IN FAILED"))
                                          .arg(agreement(QString::fromLatin1(derived.toHex()) == storedHash,
                                                         QStringLiteral("hash"))),
                                      1.2))
            figures.push_back(f);
        QElapsedTimer timer;
        timer.start();
        UserService(*db, QString()).signInWith(QStringLiteral("nobody"), password, {}, now);
        figures.push_back({QStringLiteral("refused sign-in of an unknown login"), double(timer.nsecsElapsed()) / 1e6,
                           QStringLiteral("ms"), QStringLiteral("one run; costs what a password check costs")});
    }
    {
        auto db = Database::open(company);
        // A backup must hold exactly one company; give the synthetic year its
        // record when it has none, for this figure only.
        const bool named = db->scalar(QStringLiteral("SELECT COUNT(*) FROM company")).toInt() > 0;
        if (!named)
            db->exec(
                QStringLiteral("INSERT INTO company (id, name, eik) VALUES (1, 'Синтетична', '123456786')"));
        // The backups go to a folder of the run's own and go with it: beside
        // the company they would pile up, three a run.
        const QString companies = QDir(folder).filePath(QStringLiteral("security-companies"));
        const CompanyRegistry registry(companies);
        QString problem;
        const double backup = medianOf(3, [&] {
            const IdResult r = registry.autoBackup(*db, access::System, 10);
            if (!r.ok())
                problem = r.error;
        });
        figures.push_back({QStringLiteral("verified backup"), backup, QStringLiteral("ms"),
                           QStringLiteral("median of 3; VACUUM INTO, integrity check, comparison; %1 MB%2")
                               .arg(QFileInfo(company).size() / 1048576)
                               .arg(problem.isEmpty() ? QString() : QStringLiteral("; FAILED: ") + problem)});

        // Where that time goes: the copy, and the check of the copy.
        const QString plain = QDir(folder).filePath(QStringLiteral("plain-copy.bmk"));
        QFile::remove(plain);
        QElapsedTimer timer;
        timer.start();
        db->exec(QStringLiteral("VACUUM INTO ?"), {plain});
        figures.push_back({QStringLiteral("  of which VACUUM INTO"), double(timer.nsecsElapsed()) / 1e6,
                           QStringLiteral("ms"), QStringLiteral("one run")});
        timer.restart();
        const IdResult check = CompanyRegistry::verifyBackup(plain, db.get());
        figures.push_back({QStringLiteral("  of which verifyBackup against the data"), double(timer.nsecsElapsed()) / 1e6,
                           QStringLiteral("ms"),
                           QStringLiteral("one run; integrity check and five comparisons%1")
                               .arg(check.ok() ? QString() : QStringLiteral("; FAILED: ") + check.error)});
        QFile::remove(plain);
        QDir(companies).removeRecursively();
        if (!named)
            db->exec(QStringLiteral("DELETE FROM company"));
    }
    return figures;
}

} // namespace tolmo::bench
