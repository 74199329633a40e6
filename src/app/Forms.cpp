#include "Forms.h"

#include "AppController.h"

#include "data/AuditLog.h"
#include "data/CompanyOpening.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/FileWriteFailure.h"
#include "services/common/LegalPackages.h"
#include "services/common/LegalParams.h"
#include "services/attachments/AttachmentStore.h"
#include "services/company/CompanyRegistry.h"
#include "services/formats/TableFile.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormSubmit.h"
#include "views/company/CompanyForms.h"
#include "views/company/LogoImport.h"
#include "views/documents/EntryImports.h"
#include "views/exchange/ExchangeImports.h"
#include "views/masterdata/TableImports.h"
#include "views/forms/FormValues.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <exception>

using namespace tolmo;
using namespace tolmo::forms;

namespace {

// The sentence for the user, with the file's own words kept for support.
QString failureText(const std::exception &error)
{
    const QString detail = QString::fromUtf8(error.what());
    const QString sentence = QStringLiteral("Фирменият файл не отговори на заявката");
    return detail.isEmpty() ? sentence + QLatin1Char('.') : sentence + QStringLiteral(" (") + detail + QStringLiteral(").");
}

// A local path from a URL of the window's file dialogs or of a typed path.
QString pathOf(const QUrl &file)
{
    const QString chosen = tolmo::chosenFilePath(file);
    return chosen.isEmpty() ? localFilePath(file.toString()) : chosen;
}

// The path with every link resolved, also for a file that does not exist
// yet (through its folder).
QString resolvedPath(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

// Runs one import with the open company; false and no toast without one, an
// error toast for anything the company file throws.
template <typename Result, typename Work>
Result withCompany(Result failed, Work work)
{
    AppController *app = AppController::instance();
    Database *db = app ? app->database() : nullptr;
    if (!db)
        return failed;
    try {
        return work(app->submitContext());
    } catch (const std::exception &error) {
        app->notifyError(failureText(error));
        return failed;
    }
}

// The accessibility and the sign-in change the window itself, so the window
// answers them.
QVariantMap submitAccess(AppController &app, const QVariantMap &values)
{
    const int before = app.zoom();
    app.setAccessibility(formFlag(values, QStringLiteral("contrast")),
                         formInt(values, QStringLiteral("zoom")).value_or(0));
    return finishResult(app.submitContext(), IdResult::success(),
                        app.zoom() == before
                            ? QStringLiteral("Записано.")
                            : QStringLiteral("Записано. Новият размер се прилага при следващото стартиране."));
}

QVariantMap submitLogin(AppController &app, const QVariantMap &values)
{
    // Blanks typed in a password are part of it.
    const QString refusal = app.signIn(formValue(values, QStringLiteral("login")),
                                       values.value(QStringLiteral("password")).toString(),
                                       formValue(values, QStringLiteral("code")));
    if (!refusal.isEmpty())
        return errorResult(refusal);
    return formResult(IdResult::success(), QString());
}

// The digest by which an applied package is known to be the previewed one.
QString contentDigest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

Forms::Forms(QObject *parent)
    : QObject(parent)
{
}

namespace {

bool isNewCompany(const QString &key)
{
    const FormKey split = FormKey::split(key);
    return split.kind == QLatin1String("company") && split.argument.startsWith(QLatin1String("new"));
}

} // namespace

QVariantMap Forms::form(const QString &key) const
{
    AppController *app = AppController::instance();
    Database *db = app ? app->database() : nullptr;
    // A new company is made with no company open, as on the first screen
    // when none opens.
    if (!db && app && isNewCompany(key))
        return forms::newCompanyForm(QDate::currentDate().year(), FormKey::split(key).argument);
    if (!db)
        return {};
    const FormKey split = FormKey::split(key);
    // While the company waits for its user, the sign-in is the only form.
    if (app->needsSignIn() && split.kind != QLatin1String("login"))
        return {};
    const FormContext ctx{*db,         app->userName(), app->companyName(), app->periodStart,
                          QDate::currentDate(), app->highContrast(), app->zoom(),
                          !app->mailPassword.isEmpty()};
    try {
        return formFor(ctx, key);
    } catch (const std::exception &error) {
        // Never an empty form that looks valid: the reason, and no fields
        // that could be submitted.
        QVariantMap spec = closedForm(QStringLiteral("Формата не може да бъде показана"),
                                      QStringLiteral("данните на формата не могат да бъдат прочетени"));
        spec.insert(QStringLiteral("error"), failureText(error));
        return spec;
    }
}

QVariantMap Forms::submit(const QString &key, const QVariantMap &values)
{
    AppController *app = AppController::instance();
    Database *db = app ? app->database() : nullptr;
    if (!db && app && isNewCompany(key)) {
        try {
            return forms::submitNewCompany(app->companiesDir, values,
                                           [app](const QString &path) { return app->switchCompany(path); });
        } catch (const std::exception &error) {
            return errorResult(failureText(error));
        }
    }
    if (!db)
        return errorResult(QStringLiteral("Няма отворена фирма."));
    const FormKey split = FormKey::split(key);
    if (!formKinds().contains(split.kind))
        return errorResult(QStringLiteral("Непозната форма."));
    if (app->needsSignIn() && split.kind != QLatin1String("login"))
        return errorResult(QStringLiteral("Първо влезте във фирмата."));
    try {
        if (split.kind == QLatin1String("access"))
            return submitAccess(*app, values);
        if (split.kind == QLatin1String("login"))
            return submitLogin(*app, values);
        if (const QString waiting = besideTheWindow(split.kind); !waiting.isEmpty() && db->path != QLatin1String(":memory:"))
            return submitBeside(*app, key, waiting, values);
        return submitForm(app->submitContext(), split, values);
    } catch (const std::exception &error) {
        return errorResult(failureText(error));
    }
}

QString Forms::besideTheWindow(const QString &kind)
{
    // A sealed archive made or opened derives its key from the password
    // with many rounds of hashing, and ciphers the whole company: seconds
    // the window would stand still for.
    if (kind == QLatin1String("encbackup"))
        return QStringLiteral("Шифрованият архив се записва…");
    if (kind == QLatin1String("decbackup"))
        return QStringLiteral("Шифрованият архив се отваря…");
    return {};
}

QVariantMap Forms::submitBeside(AppController &app, const QString &key, const QString &waiting,
                                const QVariantMap &values)
{
    const QString path = app.database()->path;
    const QString user = app.userName();
    const QString companyName = app.companyName();
    const QDate period = app.periodStart;
    const QString companiesDir = app.companiesDir;
    auto answer = std::make_shared<QVariantMap>();
    auto toasts = std::make_shared<QList<QPair<QString, bool>>>();
    const QPointer<Forms> self(this);
    const bool started = app.runBeside(
        waiting, false,
        [=](const std::atomic<bool> &) {
            try {
                // A connection of its own: the window's belongs to its thread.
                const auto db = companyfile::openBeside(path);
                QString mail;
                SubmitContext ctx{*db, user, companyName, period, companiesDir, mail};
                ctx.report = [toasts](const QString &text, bool error) { toasts->append({text, error}); };
                *answer = submitForm(ctx, FormKey::split(key), values);
            } catch (const std::exception &error) {
                *answer = errorResult(failureText(error));
            }
        },
        [self, key, answer, toasts, &app] {
            for (const auto &[text, error] : std::as_const(*toasts)) {
                if (error)
                    app.notifyError(text);
                else
                    app.notify(text);
            }
            if (answer->value(QStringLiteral("ok")).toBool())
                app.documentsModified();
            if (self)
                Q_EMIT self->submitFinished(key, *answer);
        });
    if (!started)
        return errorResult(QStringLiteral("Изчакайте да завърши: %1").arg(app.waitText()));
    return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("pending"), true}};
}

QString Forms::localFilePath(const QString &text) const
{
    return forms::localFilePath(text);
}

bool Forms::backupTo(const QUrl &file)
{
    AppController *app = AppController::instance();
    Database *db = app ? app->database() : nullptr;
    if (!db)
        return false;
    try {
        const QString user = app->userName();
        const QString refusal = access::denied(*db, user, QStringLiteral("admin.backup"));
        if (!refusal.isEmpty()) {
            app->notifyError(refusal);
            return false;
        }
        const QString path = pathOf(file);
        if (path.isEmpty()) {
            app->notifyError(QStringLiteral("Изберете файл на този компютър."));
            return false;
        }
        const QString target = QFileInfo(path).absoluteFilePath();
        // The copy would overwrite the live file, its journal or its
        // attachment store.
        const QString resolved = resolvedPath(target);
        const QString live = resolvedPath(db->path);
        if (resolved == live || resolved.startsWith(live + QLatin1Char('-'))) {
            app->notifyError(QStringLiteral("Архивът не може да замени отворения фирмен файл. Изберете друг файл."));
            return false;
        }
        // Nor among the company files and their backups, which the program
        // lists and prunes itself.
        if (!app->companiesDir.isEmpty()) {
            const QString companies = resolvedPath(app->companiesDir);
            if (resolved == companies || resolved.startsWith(companies + QLatin1Char('/'))) {
                app->notifyError(
                    QStringLiteral("Архивът не може да бъде записан в папката на фирмите. Изберете друга папка."));
                return false;
            }
        }
        // The registry checks the right itself and copies the attachment
        // store beside the copy.
        const IdResult copied = CompanyRegistry::backup(*db, user, target);
        if (!copied.ok()) {
            app->notifyError(copied.error);
            return false;
        }
        const bool withFiles = QFileInfo::exists(AttachmentStore::pathFor(db->path))
                               && QFileInfo::exists(AttachmentStore::pathFor(target));
        const QString native = QDir::toNativeSeparators(target);
        writeAudit(*db, user,
                   QStringLiteral("Архив на данните: ") + native
                       + (withFiles ? QStringLiteral(" и на прикачените файлове") : QString()));
        app->notify(QStringLiteral("Архивът е записан: ") + native
                    + (withFiles ? QStringLiteral(" (и прикачените файлове до него)") : QString()));
        return true;
    } catch (const std::exception &error) {
        app->notifyError(failureText(error));
        return false;
    }
}

QUrl Forms::suggestedBackupUrl() const
{
    AppController *app = AppController::instance();
    Database *db = app ? app->database() : nullptr;
    const QString base = db ? QFileInfo(db->path).completeBaseName() : QStringLiteral("firma");
    const QString name = QStringLiteral("%1-архив-%2.bmk")
                             .arg(base, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    return QUrl::fromLocalFile(QDir(tolmo::userFilesFolder()).filePath(name));
}

QVariantMap Forms::previewLegalPackage(const QUrl &file) const
{
    const QVariantMap unreadable{{QStringLiteral("ok"), false},
                                 {QStringLiteral("error"), QStringLiteral("Файлът не може да бъде прочетен.")}};
    AppController *app = AppController::instance();
    Database *db = app ? app->database() : nullptr;
    if (!db)
        return unreadable;
    QFile in(pathOf(file));
    if (in.fileName().isEmpty() || !in.open(QIODevice::ReadOnly))
        return unreadable;
    try {
        const QByteArray bytes = in.readAll();
        const LegalPackage package = LegalParamService(*db, app->userName()).preview(bytes);
        if (!package.error.isEmpty())
            return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("error"), package.error}};
        int kept = 0;
        for (const LegalPackageRow &row : package.rows)
            kept += row.status == QLatin1String("kept") ? 1 : 0;
        QString text = QStringLiteral("Пакет %1 от %2: %3 стойности ще бъдат добавени или заменени")
                           .arg(package.version, dateText(package.issued))
                           .arg(package.pending());
        if (kept > 0)
            text += QStringLiteral(", %1 въведени на ръка остават").arg(kept);
        text += QLatin1Char('.');
        return QVariantMap{{QStringLiteral("ok"), true},
                           {QStringLiteral("pending"), package.pending()},
                           {QStringLiteral("title"), QStringLiteral("Пакет със законови параметри")},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("digest"), contentDigest(bytes)}};
    } catch (const std::exception &error) {
        return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("error"), failureText(error)}};
    }
}

bool Forms::applyLegalPackage(const QUrl &file, const QString &digest)
{
    AppController *app = AppController::instance();
    Database *db = app ? app->database() : nullptr;
    if (!db)
        return false;
    QFile in(pathOf(file));
    if (in.fileName().isEmpty() || !in.open(QIODevice::ReadOnly))
        return false;
    try {
        const QByteArray bytes = in.readAll();
        // The file may have changed since the user saw its preview.
        if (digest.isEmpty() || contentDigest(bytes) != digest) {
            app->notifyError(QStringLiteral("Пакетът се е променил след прегледа. Прегледайте го отново."));
            return false;
        }
        const IdResult applied = LegalParamService(*db, app->userName()).apply(bytes);
        if (!applied.ok()) {
            app->notifyError(applied.error);
            return false;
        }
        app->documentsModified();
        app->notify(QStringLiteral("Приложени са %1 стойности от пакета.").arg(applied.id));
        return true;
    } catch (const std::exception &error) {
        app->notifyError(failureText(error));
        return false;
    }
}

bool Forms::importBeside(const QString &kind, const QUrl &file,
                         std::function<qint64(const SubmitContext &, const TableText &)> import)
{
    AppController *app = AppController::instance();
    if (!app || !app->database())
        return false;
    const QString path = pathOf(file);
    auto table = std::make_shared<TableText>();
    const QPointer<Forms> self(this);
    // A workbook of millions of cells takes seconds to read: the window
    // waits for it with the way to stop it, and nothing is imported from a
    // reading that was stopped or refused.
    return app->runBeside(
        QStringLiteral("Четене на файла „%1“…").arg(QFileInfo(path).fileName()), true,
        [path, table](const std::atomic<bool> &stop) { *table = readTable(path, &stop); },
        [self, kind, table, import = std::move(import)] {
            const qint64 result =
                withCompany<qint64>(0, [&](const SubmitContext &ctx) { return import(ctx, *table); });
            if (self)
                Q_EMIT self->imported(kind, result);
        });
}

bool Forms::importEntries(const QUrl &file, bool bgn)
{
    return importBeside(QStringLiteral("entries"), file, [bgn](const SubmitContext &ctx, const TableText &table) {
        return views::importEntries(ctx, table, bgn);
    });
}

bool Forms::importChart(const QUrl &file)
{
    return importBeside(QStringLiteral("chart"), file, [](const SubmitContext &ctx, const TableText &table) {
        return qint64(views::importChart(ctx, table));
    });
}

bool Forms::importOpeningBalances(const QUrl &file, bool bgn)
{
    return importBeside(QStringLiteral("opening"), file, [bgn](const SubmitContext &ctx, const TableText &table) {
        return qint64(views::importOpeningBalances(ctx, table, bgn));
    });
}

bool Forms::importData(const QString &kind, const QUrl &file)
{
    if (kind == QLatin1String("exchange"))
        return withCompany(false, [&](const SubmitContext &ctx) { return views::importExchangeFile(ctx, pathOf(file)); });
    if (kind != QLatin1String("partners") && kind != QLatin1String("items"))
        return false;
    return importBeside(kind, file, [kind](const SubmitContext &ctx, const TableText &table) {
        return qint64(views::importExchangeTable(ctx, kind, table));
    });
}

bool Forms::importLogo(const QUrl &file)
{
    AppController *app = AppController::instance();
    if (!app)
        return false;
    Database *db = app->database();
    QFile in(pathOf(file));
    if (!db || in.fileName().isEmpty() || !in.open(QIODevice::ReadOnly)) {
        app->notifyError(QStringLiteral("Файлът не може да бъде прочетен."));
        return false;
    }
    // Measured before it is read: a huge file is never loaded for nothing.
    if (in.size() > 2 * 1024 * 1024) {
        app->notifyError(QStringLiteral("Логото е по-голямо от 512 KB. Намалете изображението."));
        return false;
    }
    return withCompany(false, [&](const SubmitContext &ctx) { return views::importLogo(ctx, in.readAll()); });
}
