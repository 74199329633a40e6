/*
 * Carries out the mail dialogs: it sends one document, sends a month's payslips one letter at a
 * time, or saves the server settings. submitMailForm picks the handler by the form's kind. The
 * sending handlers check settings and rights anew, choose a password, build the message and pass
 * it to MailService, then let the outcome decide whether the session keeps the password. That
 * password is the one state shared between calls; it lives in the window's session and is reached
 * through a reference in the context. Failures come back as an error map, and finished work goes
 * through finishResult so that the window reloads.
 */
#include "views/mail/MailForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "data/DocKind.h"
#include "data/DocumentRepository.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/company/CompanyService.h"
#include "services/einvoice/EInvoiceService.h"
#include "services/ledger/SettlementService.h"
#include "services/mail/DocumentMail.h"
#include "services/mail/MailService.h"
#include "services/payroll/PayrollService.h"

#include <QHash>

#include <limits>

using namespace tolmo;
using namespace tolmo::forms;

namespace {

// The password of this send: the one the session remembers, else the one
// typed (blanks are part of a password).
QString chosenPassword(const SubmitContext &ctx, const QVariantMap &values)
{
    // The remembered password wins over a typed one. The value is read directly because formValue
    // would trim it.
    return !ctx.mailPassword.isEmpty() ? ctx.mailPassword : values.value(QStringLiteral("password")).toString();
}

// The session remembers a password the server took and forgets one it
// refused; it never reaches the company file or the user's settings.
void rememberPassword(const SubmitContext &ctx, const IdResult &sent, const QString &password)
{
    // The context is const, but mailPassword is a reference, so the assignment reaches the
    // session. A failure of another sort, such as a lost connection, changes nothing. The refusal
    // is recognised by its sentence, so rewording that sentence in the mail service without
    // changing it here would keep a refused password in use.
    if (sent.ok())
        ctx.mailPassword = password;
    else if (sent.error.contains(QStringLiteral("Входът в пощенския сървър е отказан")))
        ctx.mailPassword.clear();
}

QVariantMap submitDocumentMail(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                               const QVariantMap &values)
{
    const qint64 id = idOf(argument);
    const std::optional<Document> document = DocumentRepository(db).load(id);
    const MailSettings settings = MailService(db, user).settings();
    // These are the states for which documentMailForm shows a closed form. Here they end in an ok
    // answer without a message: no letter goes out and the window is not refreshed.
    if (!document || !document->posted || settings.host.isEmpty() || settings.from.isEmpty())
        return formResult(IdResult::success(), QString());
    // The letter carries the document: who may not see it may not send it.
    const QString denied = access::denied(
        db, user, access::moduleOf(document->typeCode, docKindKey(document->kind)) + QStringLiteral(".view"));
    if (!denied.isEmpty())
        return errorResult(denied);

    MailMessage message;
    QString invalid;
    message.to = mailAddresses(formValue(values, QStringLiteral("to")), &invalid);
    // With no address to send to, `invalid` tells the two cases apart: empty means nothing was
    // typed, otherwise it holds the part that could not be read and is quoted back.
    if (message.to.isEmpty())
        return errorResult(invalid.isEmpty() ? QStringLiteral("Въведете адреса на получателя.")
                                             : QStringLiteral("„%1“ не е адрес на електронна поща.").arg(invalid));
    const QString company = CompanyService(db).info().name;
    const QString subject = formValue(values, QStringLiteral("subject"));
    message.subject = subject.isEmpty() ? documentMailSubject(*document, company) : subject;
    // The settled amount is looked up at the moment of sending, so the letter reflects payments
    // entered after the document was posted. The user's note is added to the standard body.
    message.body = documentMailBodyWithNote(documentMailBody(*document, company, SettlementService(db).settled(id)),
                                            formValue(values, QStringLiteral("note")));
    if (formFlag(values, QStringLiteral("pdf"))) {
        QString fileName;
        // The callback may be unset, and calling an empty std::function would throw; a missing one
        // therefore counts like a PDF that could not be made. The whole send stops then, so no
        // letter leaves without an attachment the user asked for.
        const QByteArray pdf = ctx.documentPdf ? ctx.documentPdf(id, &fileName) : QByteArray();
        if (pdf.isEmpty())
            return errorResult(QStringLiteral("Документът не може да бъде подготвен като PDF."));
        message.attachments.append({fileName, QStringLiteral("application/pdf"), pdf});
    }
    if (formFlag(values, QStringLiteral("ubl"))) {
        const EInvoiceService einvoice(db, user);
        QString why;
        // An empty result means failure, with the reason in `why`. The problems are judged again
        // here, whatever the form found when it opened.
        const QByteArray xml = einvoice.xml(id, &why);
        if (xml.isEmpty())
            return errorResult(QStringLiteral("Електронната фактура не може да бъде направена: %1").arg(why));
        message.attachments.append({einvoice.fileName(id), QStringLiteral("application/xml"), xml});
    }
    const QString password = chosenPassword(ctx, values);
    // A password is required only when the settings name an account. The check comes after the
    // attachments are ready and before the server is contacted.
    if (!settings.user.isEmpty() && password.isEmpty())
        return errorResult(QStringLiteral("Въведете паролата за пощата."));

    QString warning;
    const IdResult sent = MailService(db, user).send(message, password, document->reference(), id, &warning);
    // Must run for success and failure alike, before the answer is returned, or a refused password
    // would be tried again on the next send.
    rememberPassword(ctx, sent, password);
    // Prepared whatever the outcome; the result passed beside it says whether the letter went. A
    // warning can accompany a letter and is added to the sentence.
    QString done = QStringLiteral("%1 е изпратен до %2.")
                       .arg(document->reference(), message.to.join(QStringLiteral(", ")));
    if (!warning.isEmpty())
        done += QLatin1Char(' ') + warning;
    return finishResult(ctx, sent, done);
}

// "Изпратен е 1 фиш", "Изпратени са 3 фиша".
QString payslipsSent(int sent)
{
    // The verb and the noun are chosen separately by the count, as both change between one and
    // many.
    return QStringLiteral("%1 %2").arg(forCount(sent, QStringLiteral("Изпратен е"), QStringLiteral("Изпратени са")),
                                       countText(sent, QStringLiteral("фиш"), QStringLiteral("фиша")));
}

QVariantMap submitPayslipMail(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                              const QVariantMap &values)
{
    const QStringList parts = argument.split(QLatin1Char('-'));
    const int year = parts.value(0).toInt();
    const int month = parts.value(1).toInt();
    const MailSettings settings = MailService(db, user).settings();
    if (settings.host.isEmpty() || settings.from.isEmpty())
        return errorResult(QStringLiteral("Изходящата поща не е настроена."));
    const QString denied = access::denied(db, user, QStringLiteral("hr.view"));
    if (!denied.isEmpty())
        return errorResult(denied);
    const QString password = chosenPassword(ctx, values);
    if (!settings.user.isEmpty() && password.isEmpty())
        return errorResult(QStringLiteral("Въведете паролата за пощата."));
    const PayrollService payrolls(db, user);
    // Indexed by id so that each payroll line finds its employee without a search through the
    // whole staff.
    QHash<qint64, Employee> staff;
    for (const Employee &e : payrolls.employees())
        staff.insert(e.id, e);
    const QString label = PayrollService::monthLabel(year, month);
    // A month outside 1 to 12 gives an empty payroll without asking the service; the loop then has
    // nothing to do and the answer for zero letters follows.
    const Payroll payroll = month >= 1 && month <= 12 ? payrolls.payroll(year, month) : Payroll{};
    // Only a draft with lines is refused here. A month without lines falls through to the message
    // that nobody has an address.
    if (!payroll.lines.isEmpty() && !payroll.posted)
        return errorResult(payslipsFromDraft(label));
    const QString subject = formValue(values, QStringLiteral("subject"));
    // Counts letters the server accepted. It goes into every later message, since letters already
    // sent cannot be taken back when a later one fails.
    int sent = 0;
    // An address saved before addresses were checked stops only its own
    // payslip: the others go, and the window names whom it missed.
    QStringList missed;
    for (const PayrollLine &line : payroll.lines) {
        const Employee e = staff.value(line.employeeId);
        QString invalid;
        const QStringList to = mailAddresses(e.email, &invalid);
        // Tested before the empty list, so an unreadable address is reported by name, while an
        // employee with no address at all is passed over silently.
        if (!invalid.isEmpty()) {
            missed << QStringLiteral("%1 („%2“ не е адрес)").arg(e.name, invalid);
            continue;
        }
        if (to.isEmpty())
            continue;
        // The file name is not requested, because the attachment gets its own name from the
        // month's label below.
        const QByteArray pdf = ctx.payslipPdf ? ctx.payslipPdf(year, month, line.employeeId, nullptr) : QByteArray();
        // A payslip that cannot be made ends the batch. With two letters gone, the error names the
        // employee and says that 2 were sent; the lines after this one are not tried.
        if (pdf.isEmpty())
            return errorResult(QStringLiteral("Фишът на %1 не може да бъде подготвен. %2.").arg(e.name, payslipsSent(sent)));
        MailMessage message;
        message.to = to;
        message.subject = subject.isEmpty() ? QStringLiteral("Фиш за заплата за %1").arg(label) : subject;
        // Taken as typed, without trimming, so line breaks and blanks stay. An empty note gives an
        // empty letter, unlike the subject, which has a default.
        message.body = values.value(QStringLiteral("note")).toString();
        message.attachments.append({QStringLiteral("Фиш %1.pdf").arg(label), QStringLiteral("application/pdf"), pdf});
        // One message per employee, so nobody sees another's address or payslip. The closing 0
        // stands where a document letter passes the document's id.
        const IdResult answer =
            MailService(db, user).send(message, password, QStringLiteral("Фиш за %1 на %2").arg(label, e.name), 0);
        // Called after each letter: the first accepted one makes the session remember the
        // password, while a refusal clears it just before the loop ends.
        rememberPassword(ctx, answer, password);
        if (!answer.ok())
            return errorResult(QStringLiteral("%1 %2.").arg(answer.error, payslipsSent(sent)));
        ++sent;
    }
    const QString unsent = missed.isEmpty() ? QString()
                                            : QStringLiteral(" Без фиш: %1.").arg(missed.join(QStringLiteral(", ")));
    // Nothing went out, so the answer is an error: either nobody has an address, or the unreadable
    // addresses are listed. If at least one letter went, the batch counts as done and the missed
    // names are added to the confirmation.
    if (sent == 0)
        return errorResult(missed.isEmpty() ? QStringLiteral("Никой от служителите във ведомостта няма имейл в досието.")
                                            : payslipsSent(0) + QLatin1Char('.') + unsent);
    return finishResult(ctx, IdResult::success(sent),
                        QStringLiteral("%1 за %2.").arg(payslipsSent(sent), label) + unsent);
}

QVariantMap submitMailSettings(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    MailSettings settings;
    settings.host = formValue(values, QStringLiteral("host"));
    bool portRead = false;
    const qlonglong port = formValue(values, QStringLiteral("port")).toLongLong(&portRead);
    // Read as 64 bits and checked before narrowing: 4294967883 would wrap to 587 as a 32-bit
    // number, but becomes 0 here. Empty or unreadable text also gives 0, and saveSettings receives
    // that value.
    settings.port = portRead && port >= std::numeric_limits<int>::min() && port <= std::numeric_limits<int>::max()
        ? int(port)
        : 0;
    settings.security = formValue(values, QStringLiteral("security"));
    settings.user = formValue(values, QStringLiteral("user"));
    settings.from = formValue(values, QStringLiteral("from"));
    settings.fromName = formValue(values, QStringLiteral("fromName"));
    // Another server or account: the password of the old one is not sent.
    ctx.mailPassword.clear();
    // The password is already forgotten at this point, so it has to be typed again even if the
    // settings are refused or saved unchanged. An empty host gets its own sentence because it
    // turns the sending off.
    return finishResult(ctx, MailService(db, user).saveSettings(settings),
                        settings.host.isEmpty() ? QStringLiteral("Изпращането по пощата е изключено.")
                                                : QStringLiteral("Настройките на пощата са записани."));
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitMailForm(const SubmitContext &ctx, const FormKey &key,
                                                        const QVariantMap &values)
{
    Database &db = ctx.db;
    const QString &user = ctx.user;
    if (key.kind == QLatin1String("mail"))
        return submitDocumentMail(ctx, db, user, key.argument, values);
    if (key.kind == QLatin1String("mailcfg"))
        return submitMailSettings(ctx, db, user, values);
    if (key.kind == QLatin1String("payslipmail"))
        return submitPayslipMail(ctx, db, user, key.argument, values);
    // Nothing, as opposed to an error map, tells the caller that the kind does not belong to the
    // mail.
    return std::nullopt;
}
