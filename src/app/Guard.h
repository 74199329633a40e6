#pragma once

#include "AppController.h"
#include "data/Database.h"

#include <QtGlobal>

#include <exception>
#include <stdexcept>

// Turns the exception being handled into an error toast (and a warning in
// the log). Call it only inside a catch block.
inline void reportCurrentException(AppController &app)
{
    try {
        throw;
    } catch (const tolmo::DbError &e) {
        qWarning("Action failed: %s", qUtf8Printable(e.message));
        app.notifyError(e.message);
    } catch (const std::overflow_error &e) {
        qWarning("Action failed: %s", e.what());
        app.notifyError(QStringLiteral("Сумата е извън допустимия обхват. Действието не е извършено."));
    } catch (const std::exception &e) {
        qWarning("Action failed: %s", e.what());
        app.notifyError(QStringLiteral("Действието не е извършено поради вътрешна грешка."));
    } catch (...) {
        qWarning("Action failed");
        app.notifyError(QStringLiteral("Действието не е извършено поради вътрешна грешка."));
    }
}

// Runs `work` for a slot or an invokable: no exception may leave it, since
// one that reached the event loop would end the program. On an exception
// the result is `fallback`.
template <typename T, typename F>
T guarded(AppController &app, T fallback, F &&work)
{
    try {
        return work();
    } catch (...) {
        reportCurrentException(app);
    }
    return fallback;
}

template <typename F>
void guardedVoid(AppController &app, F &&work)
{
    try {
        work();
    } catch (...) {
        reportCurrentException(app);
    }
}
