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
    QStringList skipped;
    const IdResult result = BankService(ctx.db, ctx.user).importStatement(bytes, QFileInfo(path).fileName(), 0, &skipped);
    if (!result.ok()) {
        ctx.notifyError(fileNotImported(path, result.error));
        return 0;
    }
    // Every statement of the file, each with its drafts of one booking date,
    // made in this import after the first one's record. A movement is a line
    // on the bank's account; an exchange difference beside it is none.
    // A statement whose movements were all on the books already made no
    // draft: its result is the first document it was tied to.
    const qint64 firstStatement =
        ctx.db.scalar(QStringLiteral("SELECT COALESCE((SELECT statement_id FROM bank_statement_documents WHERE document_id = ?), "
                                     "(SELECT MAX(statement_id) FROM bank_statement_matches WHERE document_id = ?))"),
                      {result.id, result.id})
            .toLongLong();
    const int statements =
        ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM bank_statements WHERE id >= ?"), {firstStatement}).toInt();
    const int movements = ctx.db.scalar(QStringLiteral(
                                            "SELECT COUNT(*) FROM entries e JOIN bank_statement_documents b ON b.document_id = e.document_id "
                                            "JOIN bank_statements s ON s.id = b.statement_id WHERE s.id >= ? "
                                            "AND s.account_code IN (e.debit_code, e.credit_code)"),
                                        {firstStatement})
                              .toInt();
    const int tied =
        ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM bank_statement_matches WHERE statement_id >= ?"), {firstStatement}).toInt();
    if (ctx.refresh)
        ctx.refresh();
    const QString what = statements > 1 ? QStringLiteral("Импортирани %1 извлечения").arg(statements)
                                        : QStringLiteral("Импортирано извлечение");
    ctx.notify(QStringLiteral("%1 — %2, %3 като чернова")
                   .arg(what, countText(movements, QStringLiteral("движение"), QStringLiteral("движения")),
                        forCount(movements, QStringLiteral("записано"), QStringLiteral("записани")))
                   + (tied > 0 ? QStringLiteral("; %1 %2")
                                     .arg(countText(tied, QStringLiteral("движение"), QStringLiteral("движения")),
                                          forCount(tied, QStringLiteral("е вече осчетоводено"), QStringLiteral("са вече осчетоводени")))
                               : QString())
                   + (skipped.isEmpty() ? QString()
                      : skipped.size() == 1
                          ? QStringLiteral("; извлечение %1 вече е импортирано и е пропуснато").arg(skipped.first())
                          : QStringLiteral("; извлечения %1 вече са импортирани и са пропуснати")
                                .arg(skipped.join(QStringLiteral(", ")))));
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
