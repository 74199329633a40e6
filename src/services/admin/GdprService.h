#pragma once

#include <functional>

#include "services/common/IdResult.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

// One activity of the register of processing of personal data.
struct ProcessingActivity {
    qint64 id = 0; // 0 or less: a new activity
    QString activity;
    QString purpose;
    QString subjects;
    QString data;
    QString recipients;
    QString retention;
    QString basis;
    QString measures;
};

// A person whose data the company file holds: an employee, or a partner
// that is a natural person (ten digits as its identifier).
struct PersonRef {
    QString kind; // "employee" or "partner"
    qint64 id = 0;
    QString name;
    QString identifier;
    bool anonymised = false;
    QDate lastDate; // leaving date or latest document; invalid when none
};

// "employee-7", "partner-12": how screens, forms and the export name a person.
QString personRefKey(const PersonRef &person);

// Personal data under the GDPR: the register of processing activities, the
// persons the file holds, the export of one person's data, the retention
// period and the erasure of a person whose period has run out.
class GdprService {
public:
    GdprService(const Database &db, QString user);

    QList<ProcessingActivity> activities() const;
    std::optional<ProcessingActivity> activity(qint64 id) const;
    IdResult saveActivity(const ProcessingActivity &activity) const;
    IdResult removeActivity(qint64 id) const;

    QList<PersonRef> persons() const;
    std::optional<PersonRef> person(const QString &key) const;
    // Everything the file holds about the person, as indented JSON; empty
    // for a key that names nobody. Checks no right: its caller does.
    QByteArray subjectData(const QString &key) const;

    // Writes subjectData as "Лични данни - <name>.json" into the folder and
    // records the export; needs "admin.settings". `path` gets the file.
    // A person with attached files (an identity card, a contract) gets
    // "Лични данни - <name>.zip" instead: the JSON, which lists each file
    // with its SHA-256, and the files themselves under "файлове/".
    IdResult exportSubjectData(const QString &key, const QString &folder, QString *path = nullptr) const;

    int keepYears() const;
    IdResult setKeepYears(int years) const;

    // Why the person may not be erased on that date; empty when it may.
    QString eraseObstacle(const PersonRef &person, const QDate &date) const;
    // Overwrites the person's own identifying data (their employee or
    // partner row, their absences' and reliefs' notes, the files attached to
    // them), found by the person's keys; the audit trail and every other
    // record stay as they are, and the erasure's own audit entry holds none
    // of the old values. The file is then rewritten so that nothing of the
    // old values stays in its free space or in its write-ahead log. Where
    // that is not yet so (another program reads the file, the store kept a
    // content), the result carries the person's id and says what is left.
    IdResult erase(const QString &key, const QDate &date) const;

    // The attached files of a person go with the person. The attachments
    // area registers what erases them ("partner" or "employee" and the id):
    // inside the erasure's transaction it marks the files destroyed (an
    // error text stops the erasure) and answers the step that removes their
    // contents from the store, which runs once the erasure has committed
    // (an error text when a content stays). Without it nothing is attached.
    struct AttachmentErasure {
        QString error;
        std::function<QString()> removeContents;
    };
    using AttachmentEraser =
        std::function<AttachmentErasure(const Database &db, const QString &user, const QString &kind, qint64 id)>;
    static void setAttachmentEraser(AttachmentEraser eraser);

    // The live files attached to a person, with their contents, for the
    // export; the attachments area registers what reads them.
    struct PersonFile {
        QString name;
        QString sha256;
        QByteArray content;
    };
    using AttachmentReader =
        std::function<QList<PersonFile>(const Database &db, const QString &kind, qint64 id)>;
    static void setAttachmentReader(AttachmentReader reader);

    // What the window handed to the desktop (opened attachments, printed
    // documents, letters, payslips) lies in its private temporary folder
    // until the program ends, and for good after a crash. The window
    // registers the step that removes those copies; every erasure that
    // committed runs it.
    static void setHandedCopiesRemover(std::function<void()> remover);

private:
    // Masks the old values of the changes captured after that pending row.
    void maskErasureCapture(qint64 after) const;
    // Empty when the file and its log hold none of the old values; else
    // the sentence for the user.
    QString compactAfterErasure() const;

    const Database &db;
    QString user;
};

} // namespace tolmo
