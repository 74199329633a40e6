#pragma once

#include "services/updates/UpdateService.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

// The window's side of the self-update: the automatic check after the start,
// the check the user asks for, and the download, check and start of the
// installer, as states that the update dialog shows. Only an installer of a
// manifest signed by the maker, whose file on the disk still has the
// manifest's digest the moment it is opened, is ever started.
class Updater : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Updater)
    QML_SINGLETON

    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString newVersion READ newVersion NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)

public:
    // Opens the verified installer with the desktop; true when it opened.
    using Opener = std::function<bool(const QString &path)>;

    // No default arguments: a default-constructible class would make the
    // engine build its own singleton instead of calling create().
    Updater(QObject *parent, const Update::Settings &settings);

    // The one updater of the program, on the built-in server and key.
    static Updater *instance();
    static Updater *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QString currentVersion() const;
    QString state() const { return m_state; }
    // The last check asked for by the user failed (its message is a reason,
    // not the news that the version is the newest).
    Q_INVOKABLE bool lastCheckFailed() const { return m_lastCheckFailed; }
    QString newVersion() const { return m_held.version; }
    QString notes() const;
    QString message() const { return m_message; }
    double progress() const { return m_progress; }
    QString progressText() const { return m_progressText; }

    Q_INVOKABLE void check(bool manual = true);
    Q_INVOKABLE void checkAtStart();
    // Automatic runs (a smoke test, a screenshot) never ask the server.
    void setStartCheckAllowed(bool allowed) { m_startCheckAllowed = allowed; }
    Q_INVOKABLE void install();
    Q_INVOKABLE void later();

    void setState(const QString &state, const QString &message);
    // Opens the downloaded installer and quits the program.
    void launch(const QString &path);

    // Where installers go (Update::downloadFolder unless set) and how they
    // are opened; tests replace both.
    void setDownloadFolder(const QString &folder) { m_folder = folder; }
    void setOpener(Opener opener) { m_opener = std::move(opener); }

Q_SIGNALS:
    void changed();
    void progressChanged();
    void updateAvailable();
    void checkFinished(const QString &message);

private:
    void checked(bool hasUpdate, const Update::Info &info, const QString &error);
    void progressed(qint64 received, qint64 total);
    void downloaded(bool ok, const QString &path, const QString &error);
    void setProgress(double progress, const QString &text);
    bool offerable() const;

    Update::Service *m_service;
    Update::Info m_held;
    QString m_state = QStringLiteral("idle");
    bool m_lastCheckFailed = false;
    QString m_message;
    double m_progress = 0;
    QString m_progressText;
    bool m_manual = false;
    QString m_folder;
    Opener m_opener;
    bool m_startCheckAllowed = true;
};
