#include "AppController.h"

#include "Guard.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/SettingsService.h"
#include "services/admin/UserService.h"

#include <QEvent>
#include <QTimer>

using namespace tolmo;

namespace {

constexpr int idleMinutes = 15;

} // namespace

void AppController::clearUser()
{
    m_signedIn = false;
    m_userName.clear();
    m_userLogin.clear();
    m_role.clear();
}

void AppController::startSession()
{
    clearUser();
    if (m_db) {
        try {
            const UserService users(*m_db, QString());
            if (!users.passwordsRequired()) {
                // Without passwords the company signs in by itself: its chief
                // accountant, else its first active user.
                const QList<User> list = users.users();
                const User *chosen = nullptr;
                for (const User &user : list) {
                    if (user.active && user.role == QLatin1String("chief_accountant")) {
                        chosen = &user;
                        break;
                    }
                }
                for (const User &user : list) {
                    if (chosen)
                        break;
                    if (user.active)
                        chosen = &user;
                }
                if (chosen) {
                    m_userName = chosen->fullName;
                    m_userLogin = chosen->login;
                    m_role = chosen->role;
                } else {
                    // A file without active users passes every rights check.
                    m_userName = QStringLiteral("Администратор");
                }
                m_signedIn = true;
            }
        } catch (const DbError &e) {
            qWarning("Cannot read users: %s", qUtf8Printable(e.message));
            clearUser();
        }
    }
    if (m_signedIn)
        m_idleTimer->start();
    updateRights();
    Q_EMIT sessionChanged();
}

QString AppController::signIn(const QString &login, const QString &password)
{
    return signIn(login, password, QString());
}

QString AppController::signIn(const QString &login, const QString &password, const QString &code)
{
    if (!m_db)
        return QStringLiteral("Няма отворена фирма.");
    try {
        const SignInResult result =
            UserService(*m_db, QString()).signInWith(login, password, code, QDateTime::currentDateTime());
        if (!result.user)
            return result.error;
        m_userName = result.user->fullName;
        m_userLogin = result.user->login;
        m_role = result.user->role;
        m_signedIn = true;
        m_idleTimer->start();
        // Nothing the previous user saw may stay on the status bar.
        clearFigures();
        updateRights();
        Q_EMIT sessionChanged();
        refresh();
        Q_EMIT documentsChanged();
        return {};
    } catch (const DbError &e) {
        return e.message;
    } catch (const std::exception &e) {
        qWarning("Sign-in failed: %s", e.what());
        return QStringLiteral("Входът не е извършен поради вътрешна грешка.");
    }
}

void AppController::signOut()
{
    guardedVoid(*this, [&] {
        if (!m_db || !UserService(*m_db, QString()).passwordsRequired()) {
            notify(QStringLiteral("Без пароли няма вход и изход. Задайте пароли във Файл › Потребители и права."));
            return;
        }
        const QString leaving = m_userName;
        clearUser();
        clearFigures();
        // The next user never takes back what this one did.
        clearUndo();
        updateRights();
        Q_EMIT sessionChanged();
        refresh();
        // The user is signed out even when the log cannot take the entry.
        if (!m_db->readOnly)
            writeAudit(*m_db, leaving, QStringLiteral("Изход от програмата"), QStringLiteral("user"), 0);
    });
}

bool AppController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        if (m_signedIn)
            m_idleTimer->start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AppController::idleTimeout()
{
    if (!m_db || !m_signedIn)
        return;
    try {
        if (!UserService(*m_db, QString()).passwordsRequired())
            return;
        if (!SettingsService(*m_db, QString()).isOn(QStringLiteral("auto_signout"), false))
            return;
    } catch (const DbError &) {
        return;
    }
    signOut();
    notify(QStringLiteral("Изход след %1 минути без действие.").arg(idleMinutes));
}

void AppController::updateRights()
{
    QStringList fresh;
    if (m_db && m_signedIn) {
        try {
            fresh = access::rightsOfUser(*m_db, m_userName);
        } catch (const DbError &e) {
            qWarning("Cannot read rights: %s", qUtf8Printable(e.message));
            fresh.clear();
        }
    }
    if (fresh != m_rights) {
        m_rights = fresh;
        Q_EMIT sessionChanged();
    }
}

bool AppController::can(const QString &right) const
{
    return m_rights.contains(right);
}

bool AppController::canEdit() const
{
    for (const QString &right : m_rights) {
        if (right.endsWith(QLatin1String(".enter")))
            return true;
    }
    return false;
}

bool AppController::canClose() const
{
    return m_rights.contains(QStringLiteral("fs.close"));
}

bool AppController::canAdmin() const
{
    return m_rights.contains(QStringLiteral("admin.users")) || m_rights.contains(QStringLiteral("admin.settings"))
        || m_rights.contains(QStringLiteral("admin.company")) || m_rights.contains(QStringLiteral("nom.manage"));
}

QString AppController::userRoleName() const
{
    if (!m_db || m_role.isEmpty())
        return {};
    try {
        return access::roleName(*m_db, m_role);
    } catch (const DbError &e) {
        qWarning("Cannot read role: %s", qUtf8Printable(e.message));
        return m_role;
    }
}

bool AppController::needsSignIn() const
{
    return m_db && !m_signedIn;
}
