// The window's exchange of files with the bank.
#include "views/bank/BankFileCommands.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/bank/BankService.h"
#include "services/bank/SepaFile.h"
#include "services/common/FileWriteFailure.h"
#include "services/common/PlainFile.h"
#include "services/common/CountText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tolmo::views {

namespace {

QString pathOf(const QUrl &file)
{
    return chosenFilePath(file);
}

} // namespace

qint64 importCamt(const forms::SubmitContext &ctx, const QUrl &file)
{
    const QString path = pathOf(file);
    QFile input(path);
    if (!QFileInfo(path).isFile() || !input.open(QIODevice::ReadOnly)) {
        ctx.notifyError(unopenedImportFile(path));
        return 0;
    }
    // A file beyond any statement is read only as far as the readers need
    // to refuse it for its size.
    const QByteArray bytes = input.read(maxStatementBytes + 1);
    const IdResult result = BankService(ctx.db, ctx.user).importStatement(bytes, QFileInfo(path).fileName(), 0);
    if (!result.ok()) {
        ctx.notifyError(fileNotImported(path, result.error));
        return 0;
    }
    // The statement's movements over all its drafts, one per booking date.
    const int movements = ctx.db.scalar(QStringLiteral(
                                            "SELECT COUNT(*) FROM entries WHERE document_id IN (SELECT document_id FROM "
                                            "bank_statement_documents WHERE statement_id = (SELECT statement_id FROM "
                                            "bank_statement_documents WHERE document_id = ?))"),
                                        {result.id})
                              .toInt();
    if (ctx.refresh)
        ctx.refresh();
    ctx.notify(QStringLiteral("Импортирано извлечение — %1, %2 като чернова")
                   .arg(countText(movements, QStringLiteral("движение"), QStringLiteral("движения")),
                        forCount(movements, QStringLiteral("записано"), QStringLiteral("записани"))));
    return result.id;
}

int pendingPaymentOrders(const forms::SubmitContext &ctx)
{
    return BankService(ctx.db, ctx.user).pendingOrderCount();
}

bool exportSepa(const forms::SubmitContext &ctx, const QUrl &file)
{
    const QString path = pathOf(file);
    QStringList cleaned;
    const IdResult result = BankService(ctx.db, ctx.user).exportSepa(path, QDate::currentDate(), 0, &cleaned);
    if (!result.ok()) {
        ctx.notifyError(result.error);
        return false;
    }
    if (ctx.refresh)
        ctx.refresh();
    QString text = QStringLiteral("Създаден SEPA файл с %1: %2")
                       .arg(countText(result.id, QStringLiteral("плащане"), QStringLiteral("плащания")),
                            QDir::toNativeSeparators(path));
    if (!cleaned.isEmpty())
        text += QStringLiteral(". ") + sepaCleanedNote(cleaned);
    ctx.notify(text);
    return result.id > 0;
}

QUrl suggestedSepaUrl()
{
    const QString folder = userFilesFolder();
    return QUrl::fromLocalFile(
        QDir(folder).filePath(QStringLiteral("SEPA-%1.xml").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
}

QUrl samplesFolder()
{
    const QFileInfo samples(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("samples")));
    if (samples.isDir())
        return QUrl::fromLocalFile(samples.absoluteFilePath());
    return QUrl::fromLocalFile(userFilesFolder());
}

} // namespace tolmo::views
