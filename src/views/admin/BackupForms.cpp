// The forms of the company file's copies: the schedule of automatic
// backups, a sealed backup into a folder and the opening of a sealed backup
// as a new company file; their descriptors and their submissions.
#include "views/admin/AdminForms.h"

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include "data/AuditLog.h"
#include "data/CompanyFiles.h"
#include "data/Database.h"
#include "services/admin/SecurityService.h"
#include "services/common/Access.h"
#include "services/company/CompanyRegistry.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tolmo::forms {

namespace {

// The argument of "encbackup:" or "decbackup:" as a local path; empty or
// "0" for none.
QString backupFormPath(const QString &argument)
{
    // Both ways of giving no path end as an empty string, so sealForm and unsealForm need to test
    // only isEmpty().
    if (argument.isEmpty() || argument == QLatin1String("0"))
        return {};
    return localFilePath(argument);
}

// The file name a new company gets from the name typed for it.
QString backupSafeName(const QString &typed)
{
    // Each character of this set becomes a dash: "Алфа: 1/2" turns into "Алфа- 1-2". With the
    // slashes gone, the typed name cannot lead into another folder. Trimming comes last, so a name
    // made of blanks ends empty and submitUnseal refuses it.
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|]"));
    QString name = typed;
    name.replace(unsafe, QStringLiteral("-"));
    return name.trimmed();
}

// Passwords are taken exactly as typed: spaces at their ends count.
QString backupRawText(const QVariantMap &values, const QString &key)
{
    // A key missing from the values reads as an empty string, so it matches the other password
    // field only if that one is empty too.
    return values.value(key).toString();
}

// Opens with the interval read from the company file, so sending the form unchanged submits the
// same number again.
QVariantMap scheduleForm(const FormContext &ctx)
{
    return makeForm(QStringLiteral("Архив по график"),
                    QStringLiteral("докато програмата работи, архив се прави през толкова часа, ако нещо е променено; "
                                   "0 = само при затваряне"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("hours"), QStringLiteral("Часове между архивите (0–24)"),
                               QString::number(CompanyRegistry::backupIntervalHours(ctx.db)), QStringLiteral("text"),
                               {}, true)});
}

QVariantMap sealForm(const QString &argument)
{
    // Without a path in the argument the form proposes the user's documents folder. It is only a
    // starting value: submitSeal reads the folder from the submitted field.
    QString folder = backupFormPath(argument);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return makeForm(QStringLiteral("Шифрован архив"),
                    QStringLiteral("копие на фирмения файл, шифровано с парола. Програмата не пази паролата: без нея "
                                   "архивът не може да бъде отворен от никого."),
                    QStringLiteral("Създай"),
                    {makeField(QStringLiteral("folder"), QStringLiteral("Папка"), QDir::toNativeSeparators(folder),
                               QStringLiteral("text")),
                     makeField(QStringLiteral("password"), QStringLiteral("Парола (поне 12 знака)"), QString(),
                               QStringLiteral("password"), {}, true),
                     makeField(QStringLiteral("again"), QStringLiteral("Паролата още веднъж"), QString(),
                               QStringLiteral("password"), {}, true)});
}

QVariantMap unsealForm(const QString &argument)
{
    const QString file = backupFormPath(argument);
    // The time stamp of a sealed backup's name is left out of the proposal:
    // to the minute in older names, to the second in newer ones.
    static const QRegularExpression stamp(QStringLiteral("-\\d{8}-\\d{4}(\\d{2})?$"));
    // completeBaseName() drops only the last suffix, so a dot inside the name survives:
    // "Алфа.2-20260212-1730.bmk-enc" gives "Алфа.2-20260212-1730", the stamp is removed and
    // "Алфа.2 (от архив)" is proposed.
    QString proposed = file.isEmpty() ? QString() : QFileInfo(file).completeBaseName();
    proposed.remove(stamp);
    return makeForm(QStringLiteral("Отваряне на шифрован архив"),
                    QStringLiteral("архивът се записва като отделна фирма в папката с фирмите и се отваря от „Файл › "
                                   "Фирми“. Сегашната фирма не се променя."),
                    QStringLiteral("Отвори"),
                    {makeField(QStringLiteral("file"), QStringLiteral("Файл на архива (.bmk-enc)"),
                               QDir::toNativeSeparators(file), QStringLiteral("text")),
                     makeField(QStringLiteral("password"), QStringLiteral("Парола"), QString(),
                               QStringLiteral("password"), {}, true),
                     makeField(QStringLiteral("name"), QStringLiteral("Име на новия фирмен файл"),
                               proposed.isEmpty() ? QString() : proposed + QStringLiteral(" (от архив)"),
                               QStringLiteral("text"), {}, true)});
}

// The unsealing form is returned without a test of the kind, which relies on calls for the three
// kinds of backupForms() only. A new kind needs an entry there, a branch here and a branch in
// submitBackupForm.
QVariantMap describeBackupForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("backup"))
        return scheduleForm(ctx);
    if (key.kind == QLatin1String("encbackup"))
        return sealForm(key.argument);
    return unsealForm(key.argument);
}

QVariantMap submitSchedule(const SubmitContext &ctx, const QVariantMap &values)
{
    // Only a missing number is refused at this point. The 0–24 of the label is not tested in this
    // function; the number goes on to setBackupIntervalHours, whose result decides the answer.
    const std::optional<int> hours = formInt(values, QStringLiteral("hours"));
    if (!hours)
        return errorResult(QStringLiteral("Въведете цяло число часове."));
    return finishResult(ctx, CompanyRegistry::setBackupIntervalHours(ctx.db, ctx.user, *hours),
                        QStringLiteral("Графикът на архивите е записан."));
}

QVariantMap submitSeal(const SubmitContext &ctx, const QVariantMap &values)
{
    const QString password = backupRawText(values, QStringLiteral("password"));
    // Compared before anything is written: an archive sealed with a mistyped password could not be
    // opened by anyone.
    if (password != backupRawText(values, QStringLiteral("again")))
        return errorResult(QStringLiteral("Двете пароли са различни."));
    const QString folder = QDir::fromNativeSeparators(formValue(values, QStringLiteral("folder")));
    QString written;
    // Stands as a statement of its own because the message below uses "written", which this call
    // fills in, and C++ does not fix the order in which the arguments of one call are evaluated.
    const IdResult sealed = SecurityService(ctx.db, ctx.user).sealedBackup(folder, password, &written);
    return finishResult(ctx, sealed,
                        QStringLiteral("Шифрованият архив е записан: %1").arg(QDir::toNativeSeparators(written)));
}

QVariantMap submitUnseal(const SubmitContext &ctx, const QVariantMap &values)
{
    const QString password = backupRawText(values, QStringLiteral("password"));
    // Asked here because openBackup and verifyBackup below are called without a user, unlike the
    // calls behind the other two forms. It comes before the field checks, so a user without the
    // right gets this refusal whatever was typed.
    const QString refusal = access::denied(ctx.db, ctx.user, QStringLiteral("admin.backup"));
    if (!refusal.isEmpty())
        return errorResult(refusal);
    const QString name = backupSafeName(formValue(values, QStringLiteral("name")));
    if (name.isEmpty())
        return errorResult(QStringLiteral("Въведете име за новия фирмен файл."));
    const QString file = formValue(values, QStringLiteral("file"));
    if (file.isEmpty())
        return errorResult(QStringLiteral("Изберете файла на архива."));
    if (ctx.companiesDir.isEmpty())
        return errorResult(QStringLiteral("Папката с фирмите не е известна."));
    // absoluteFilePath() returns an absolute name as it is and ignores the folder. backupSafeName
    // has replaced slashes and colons, so the target lies directly in the companies folder.
    const QString target = QDir(ctx.companiesDir).absoluteFilePath(name + QStringLiteral(".bmk"));
    IdResult opened = SecurityService::openBackup(QDir::fromNativeSeparators(file), password, target);
    // The removal below is reached only after openBackup has reported success. When it fails,
    // nothing is deleted here, whatever may already stand at the target path.
    if (opened.ok()) {
        opened = CompanyRegistry::verifyBackup(target, nullptr);
        if (!opened.ok()) {
            // No unusable company file stays in the companies folder, nor
            // the attached files that came with it.
            QFile::remove(target);
            QFile::remove(files::attachmentStorePath(target));
        } else {
            try {
                // The entry goes into the log of the company open now, since the new file is not
                // opened here. A DbError becomes the form's error text and does not leave the
                // function as an exception.
                writeAudit(ctx.db, ctx.user,
                           QStringLiteral("Отворен шифрован архив като фирмен файл: %1").arg(QFileInfo(target).fileName()));
            } catch (const DbError &e) {
                opened = IdResult::failure(e.message);
            }
        }
    }
    return finishResult(ctx, opened,
                        QStringLiteral("Архивът е записан като „%1“. Отворете фирмата от „Файл › Фирми“.").arg(name));
}

} // namespace

const AreaForms &backupForms()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const AreaForms forms{
        {QStringLiteral("backup"), QStringLiteral("encbackup"), QStringLiteral("decbackup")}, describeBackupForm};
    return forms;
}

// Tests each kind by name, unlike describeBackupForm, so the form of another area gives nullopt
// and nothing is changed.
std::optional<QVariantMap> submitBackupForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values)
{
    if (key.kind == QLatin1String("backup"))
        return submitSchedule(ctx, values);
    if (key.kind == QLatin1String("encbackup"))
        return submitSeal(ctx, values);
    if (key.kind == QLatin1String("decbackup"))
        return submitUnseal(ctx, values);
    return std::nullopt;
}

} // namespace tolmo::forms
