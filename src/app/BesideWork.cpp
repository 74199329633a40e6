// The work that runs beside the window while the window waits for it: a
// restore, a sealed archive made or opened, the reading of a file to import.
#include "AppController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <exception>

bool AppController::runBeside(const QString &text, bool stoppable, BesideWork work, std::function<void()> done)
{
    if (m_beside) {
        notifyError(QStringLiteral("Изчакайте да завърши: %1").arg(m_waitText));
        return false;
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    QThread *thread = QThread::create([work = std::move(work), stop] {
        try {
            work(*stop);
        } catch (const std::exception &e) {
            // The work hands its own failures to `done`; anything else is
            // a fault of the program, never a reason to end it.
            qWarning("Work beside the window failed: %s", e.what());
        }
    });
    m_beside = thread;
    m_besideStop = stop;
    m_waitText = text;
    m_waitStoppable = stoppable;
    connect(thread, &QThread::finished, this, [this, thread, done = std::move(done)] {
        if (m_beside == thread) {
            m_beside = nullptr;
            m_besideStop.reset();
            m_waitText.clear();
            m_waitStoppable = false;
        }
        thread->deleteLater();
        try {
            if (done)
                done();
        } catch (const std::exception &e) {
            qWarning("Work beside the window failed: %s", e.what());
        }
        Q_EMIT waitChanged();
    });
    Q_EMIT waitChanged();
    thread->start();
    return true;
}

void AppController::stopWaiting()
{
    if (m_besideStop && m_waitStoppable)
        m_besideStop->store(true);
}

bool AppController::waitForBeside(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (m_beside) {
        if (deadline.hasExpired())
            return false;
        QThread *thread = m_beside;
        thread->wait(QDeadlineTimer(qMin<qint64>(deadline.remainingTime(), 50)));
        // The end is told through the event loop, which runs `done`.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
