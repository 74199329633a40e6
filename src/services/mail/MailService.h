#pragma once

#include <QString>

#include "services/common/IdResult.h"
#include "services/mail/MailMessage.h"

namespace tolmo {
class Database;

// The company's outgoing mail: its server settings, kept in the settings
// table, and the sending of a message with an audit entry for each one
// delivered. The password is never stored: every send brings it.
class MailService {
public:
    MailService(const Database &db, QString user);

    // The settings "mail.*" of the company; DbError when they cannot be read.
    MailSettings settings() const;
    // Checks and stores the settings; needs "admin.settings".
    IdResult saveSettings(const MailSettings &settings) const;
    // Delivers the message through the company's server. `context` names what
    // is sent for the audit log; `documentId` above 0 ties the entry to that
    // document. A message delivered whose audit entry fails is still
    // reported as sent, with the failure stored through `warning`, so that
    // nobody sends it twice.
    IdResult send(const MailMessage &message, const QString &password, const QString &context,
                  qint64 documentId, QString *warning = nullptr) const;

    // One SMTP dialogue, blocking the calling thread: each step (connecting,
    // encrypting, a command with its reply, the message) has its own
    // deadline of `timeout` milliseconds.
    static IdResult sendVia(const MailSettings &settings, const MailMessage &message, const QString &password,
                            int timeout);

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
