#pragma once

#include <QString>

namespace tolmo {
class Database;

// The company's outgoing-mail server. The password is never stored in the
// company file: the user enters it once per run.
struct MailSettings {
    QString host;
    int port = 587;
    QString security = QStringLiteral("starttls"); // "starttls", "tls" or "none"
    QString user;
    QString from;
    QString fromName;
};

class MailService {
public:
    MailService(const Database &db, QString user);

    // The settings "mail.*" of the company; DbError when they cannot be read.
    MailSettings settings() const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
