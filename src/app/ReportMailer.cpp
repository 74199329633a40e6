#include "ReportMailer.h"

#include "PrivateTemp.h"
#include "TablePdf.h"

#include "data/Database.h"
#include "services/mail/MailService.h"
#include "services/reports/ReportMail.h"
#include "services/reports/ScheduleService.h"
#include "views/reports/ReportScheduleViews.h"
#include "views/TableExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tolmo;

namespace {

// The schedule's screen as one file in its format, named "title range.format";
// empty data with the reason in `error` when it cannot be made.
MailAttachment attachmentOf(const views::Table &table, const QString &format, const QString &company,
                            const QString &baseName, QString *error)
{
    MailAttachment file;
    file.name = baseName + QLatin1Char('.') + format;
    if (format == QLatin1String("pdf")) {
        file.mimeType = QStringLiteral("application/pdf");
        // Written in a folder of its own inside the private temporary
        // folder, read back and removed with it.
        const QString base = privateTempFolder(QStringLiteral("reports"));
        QTemporaryDir folder(QDir(base.isEmpty() ? QDir::tempPath() : base).filePath(QStringLiteral("mail-XXXXXX")));
        const QString path = folder.filePath(QStringLiteral("report.pdf"));
        QFile pdf(path);
        if (!folder.isValid() || !views::writePdf(table, company, path) || !pdf.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("Справката не може да бъде записана като PDF.");
            return file;
        }
        file.data = pdf.readAll();
    } else if (format == QLatin1String("csv")) {
        file.mimeType = QStringLiteral("text/csv");
        file.data = views::toCsv(table, company);
    } else {
        file.mimeType = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        file.data = views::toXlsx(table, company);
    }
    if (file.data.isEmpty())
        *error = QStringLiteral("Справката е празна и не беше изпратена.");
    return file;
}

// A title as part of a file name: no separators, nothing a desktop refuses.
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
        QString error;
        const std::optional<views::Table> table = views::scheduledReportTable(db, s, when.date(), &error);
        if (!table)
            return IdResult::failure(error.isEmpty() ? QStringLiteral("Справката „%1“ вече не съществува.").arg(s.title)
                                                     : error);
        const QString range = ScheduleService::rangeFor(s, when.date()).label();
        const MailAttachment file =
            attachmentOf(*table, s.format, company, fileTitle(s.title) + QLatin1Char(' ') + range, &error);
        if (!error.isEmpty())
            return IdResult::failure(error);
        MailMessage message;
        // Recipients that are not addresses leave the list empty, and the
        // mail layer refuses a mail without recipients.
        message.to = mailAddresses(s.recipients);
        message.subject = QStringLiteral("%1 · %2 · %3").arg(s.title, range, company);
        message.body = QStringLiteral("Здравейте,\n\nприложена е справката „%1“ за периода %2 от счетоводството на "
                                      "%3.\n\nПисмото е изпратено по график от програмата „Brinmark“.\n")
                           .arg(s.title, range, company);
        message.attachments = {file};
        QString warning;
        const IdResult sent = MailService(db, user).send(message, secret, QStringLiteral("справка „%1“").arg(s.title),
                                                         0, &warning);
        if (!warning.isEmpty())
            qWarning("%s", qUtf8Printable(warning));
        return sent.ok() ? IdResult::success() : sent;
    };
    return reports::send(db, user, schedule, password, now, deliver);
}
