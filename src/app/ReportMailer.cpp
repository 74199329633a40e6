#include "ReportMailer.h"

#include "PrivateTemp.h"
#include "TablePdf.h"

#include "data/Database.h"
#include "services/mail/MailService.h"
#include "services/reports/ReportMail.h"
#include "services/reports/ScheduleService.h"
#include "views/ReportScheduleViews.h"
#include "views/TableExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tolmo;

namespace {

// The attachment in the schedule's format; empty data when it cannot be made.
MailAttachment attachmentOf(const views::Table &table, const QString &format, const QString &company,
                            const QString &title)
{
    MailAttachment file;
    if (format == QLatin1String("csv")) {
        file.name = title + QStringLiteral(".csv");
        file.mimeType = QStringLiteral("text/csv");
        file.data = views::toCsv(table, company);
    } else if (format == QLatin1String("pdf")) {
        file.name = title + QStringLiteral(".pdf");
        file.mimeType = QStringLiteral("application/pdf");
        // Written in a folder of its own inside the private temporary
        // folder, read back and removed with it.
        const QString base = privateTempFolder(QStringLiteral("reports"));
        QTemporaryDir folder(QDir(base.isEmpty() ? QDir::tempPath() : base).filePath(QStringLiteral("mail-XXXXXX")));
        const QString path = folder.filePath(QStringLiteral("report.pdf"));
        QFile pdf(path);
        if (folder.isValid() && views::writePdf(table, company, path) && pdf.open(QIODevice::ReadOnly))
            file.data = pdf.readAll();
    } else {
        file.name = title + QStringLiteral(".xlsx");
        file.mimeType = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        file.data = views::toXlsx(table, company);
    }
    return file;
}

// A title as a file name: no separators, no characters a desktop refuses.
QString fileTitle(const QString &title)
{
    QString name = title.simplified();
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QLatin1Char('*')
            || c == QLatin1Char('?') || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c == QLatin1Char('|') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    return name.isEmpty() ? QStringLiteral("Справка") : name.left(80);
}

} // namespace

IdResult mailScheduledReport(const Database &db, const QString &user, const ReportSchedule &schedule,
                             const QString &password, const QDateTime &now, const QString &company)
{
    const reports::Deliver deliver = [&](const ReportSchedule &s, const QString &secret,
                                         const QDateTime &when) -> IdResult {
        QString invalid;
        const QStringList recipients = mailAddresses(s.recipients, &invalid);
        if (!invalid.isEmpty())
            return IdResult::failure(QStringLiteral("Адресът „%1“ не е валиден.").arg(invalid));
        if (recipients.isEmpty())
            return IdResult::failure(QStringLiteral("Справката няма получатели."));
        QString error;
        const std::optional<views::Table> table = views::scheduledReportTable(db, s, when.date(), &error);
        if (!table)
            return IdResult::failure(error.isEmpty() ? QStringLiteral("Справката не може да бъде съставена.") : error);
        const MailAttachment file = attachmentOf(*table, s.format, company, fileTitle(s.title));
        if (file.data.isEmpty())
            return IdResult::failure(QStringLiteral("Файлът на справката не може да бъде съставен."));
        MailMessage message;
        message.to = recipients;
        message.subject = QStringLiteral("Справка „%1“ · %2").arg(s.title, company);
        message.body = QStringLiteral("Здравейте,\n\nприложена е справка „%1“ (%2).\n\nПоздрави,\n%3\n")
                           .arg(s.title, table->subtitle, company);
        message.attachments = {file};
        QString warning;
        const IdResult sent = MailService(db, user).send(message, secret, QStringLiteral("справка „%1“").arg(s.title),
                                                         0, &warning);
        if (!warning.isEmpty())
            qWarning("%s", qUtf8Printable(warning));
        return sent;
    };
    return reports::send(db, user, schedule, password, now, deliver);
}
