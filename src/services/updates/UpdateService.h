#pragma once

#include "services/updates/UpdateManifest.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QCryptographicHash;
class QFile;
class QLockFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace Update {

// The answer when the manifest was not signed by the maker's key.
QString notSignedText();

// The folder installers are downloaded into: "Brinmark-update" in the
// system's temporary folder, which outlives the program (the installer is
// opened as the program quits, and reads its file after that). Only a
// folder of this user's own is used, made for the user alone where it is
// missing. Where the name there is a link or somebody else's (another user
// of the computer took it first), "Brinmark-update" in the user's own cache
// folder is used instead; empty, with the reason in *problem, when neither
// can be.
QString downloadFolder(QString *problem = nullptr);
// At the start of the program: what a past run left in those folders (the
// installer it opened, a half download a kill cut off) is removed, unless
// another program of the user's downloads there now.
void settleDownloads();
// The lock a download holds in its folder while it runs.
QString downloadLockName();

// What a service talks to and trusts. The program uses builtIn(); tests point
// it at a loopback server with their own key and short time-outs.
struct Settings {
    QUrl base;             // empty: the built-in update server
    QByteArray publicKey;  // the maker's Ed25519 key, 32 bytes
    // Idle time-outs: silence that long ends a transfer. The manifest must
    // in addition arrive whole within twice its time-out.
    int manifestTimeoutMs = 15000;
    int installerTimeoutMs = 60000;

    static Settings builtIn();
};

// Fetches the manifest of the newest version and downloads its installer,
// digesting it as it arrives. One transfer at a time: check and download
// each end the one before without a signal from it. Only a verified
// installer stays on the disk: the download goes under its name plus
// ".part" and takes its name only once its digest is the manifest's.
class Service : public QObject {
    Q_OBJECT

public:
    // A manifest is a few lines; a larger answer is not read at all.
    static constexpr qint64 maxManifestBytes = 64 * 1024;

    Service(QObject *parent, Settings settings);
    ~Service() override;

    void check(const QString &currentVersion);
    void download(const Update::Info &info, const QString &folder);
    // Stops whatever runs, deletes a partial installer, emits nothing.
    void cancel();

Q_SIGNALS:
    void checked(bool hasUpdate, const Update::Info &info, const QString &error);
    void progress(qint64 received, qint64 total);
    void downloaded(bool ok, const QString &path, const QString &error);

private:
    QNetworkReply *send(const QUrl &url, int timeoutMs);
    void manifestFinished(QNetworkReply *reply);
    void installerData();
    void installerFinished(QNetworkReply *reply);
    bool writeAvailable(QNetworkReply *reply);
    void abortTransfer();
    void finishDownload(bool ok, const QString &error);

    Settings m_settings;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QFile *m_file = nullptr;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QCryptographicHash> m_digest;
    Info m_info;
    QString m_target;
};

} // namespace Update
