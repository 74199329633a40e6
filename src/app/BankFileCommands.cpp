// The window's exchange of files with the bank.
#include "AppController.h"
#include "Guard.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/bank/BankService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace tolmo;

namespace {

QString pathOf(const QUrl &file)
{
    return file.isLocalFile() ? file.toLocalFile() : file.toString();
}

} // namespace

qint64 AppController::importCamt(const QUrl &file)
{
    return guarded(*this, qint64(0), [&]() -> qint64 {
        if (!m_db)
            return 0;
        const QString path = pathOf(file);
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly)) {
            notifyError(QStringLiteral("Файлът %1 не може да бъде отворен.").arg(path));
            return 0;
        }
        // A file beyond any statement is read only as far as the readers need
        // to refuse it for its size.
        const QByteArray bytes = input.read(maxStatementBytes + 1);
        const IdResult result = BankService(*m_db, m_userName).importStatement(bytes, QFileInfo(path).fileName(), 0);
        if (!result.ok()) {
            notifyError(result.error);
            return 0;
        }
        // The statement's movements over all its drafts, one per booking date.
        const int movements = m_db->scalar(QStringLiteral(
                                               "SELECT COUNT(*) FROM entries WHERE document_id IN (SELECT document_id FROM "
                                               "bank_statement_documents WHERE statement_id = (SELECT statement_id FROM "
                                               "bank_statement_documents WHERE document_id = ?))"),
                                           {result.id})
                                  .toInt();
        documentsModified();
        notify(QStringLiteral("Импортирано извлечение — %1 движения, записани като чернова").arg(movements));
        return result.id;
    });
}

int AppController::pendingPaymentOrders()
{
    return guarded(*this, 0, [&] { return m_db ? BankService(*m_db, m_userName).pendingOrderCount() : 0; });
}

bool AppController::exportSepa(const QUrl &file)
{
    return guarded(*this, false, [&] {
        if (!m_db)
            return false;
        const QString path = pathOf(file);
        const IdResult result = BankService(*m_db, m_userName).exportSepa(path, QDate::currentDate(), 0);
        if (!result.ok()) {
            notifyError(result.error);
            return false;
        }
        documentsModified();
        notify(QStringLiteral("Създаден SEPA файл с %1 плащания: %2").arg(result.id).arg(QDir::toNativeSeparators(path)));
        return result.id > 0;
    });
}

QUrl AppController::suggestedSepaUrl() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QUrl::fromLocalFile(
        QDir(folder).filePath(QStringLiteral("SEPA-%1.xml").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
}

QUrl AppController::samplesFolder() const
{
    const QFileInfo samples(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("samples")));
    if (samples.isDir())
        return QUrl::fromLocalFile(samples.absoluteFilePath());
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}
