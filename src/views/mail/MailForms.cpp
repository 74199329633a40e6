/*
 * Describes the mail dialogs: the settings of the outgoing server, the letter that carries one
 * document, and the payslips of a month sent to the staff. Each form checks its preconditions
 * first and answers a closed form with the reason when one fails, so a form that opens could be
 * filled from real data. The forms only prepare and preview; submitMailForm does the sending and
 * checks rights and settings again, since things may change while a dialog is open. The password
 * field appears only when the server needs a login and the session holds no password yet.
 */
#include "views/mail/MailForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "data/DocKind.h"
#include "data/DocumentRepository.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/company/CompanyService.h"
#include "services/einvoice/EInvoiceService.h"
#include "services/mail/DocumentMail.h"
#include "services/mail/MailMessage.h"
#include "services/mail/MailService.h"
#include "services/payroll/PayrollService.h"
#include "views/forms/FormBuilders.h"

#include <QSet>

namespace tolmo::forms {

namespace {

const QString mailTextField = QStringLiteral("text");
const QString mailTitle = QStringLiteral("Изпращане по пощата");
const QString notSetUp = QStringLiteral("изходящата поща не е настроена: „Файл › Настройки › Изходяща поща“");

bool mailSetUp(const MailSettings &settings)
{
    // The port and the account are not part of the test: a server without a login is a valid
    // setup.
    return !settings.host.isEmpty() && !settings.from.isEmpty();
}

QVariantMap halfField(const QString &key, const QString &label, const QVariant &value, const QString &type,
                      const QString &hint = QString(), const QVariantList &options = {})
{
    // The last argument is fixed to true for the fields of the settings form, and the hint is
    // added afterwards. An omitted hint becomes an empty placeholder.
    QVariantMap field = makeField(key, label, value, type, options, true);
    field.insert(QStringLiteral("placeholder"), hint);
    return field;
}

QVariantMap mailHinted(QVariantMap field, const QString &hint)
{
    // The field is taken by value, so the hint goes into this function's own copy and the result
    // can be used directly inside a field list.
    field.insert(QStringLiteral("placeholder"), hint);
    return field;
}

QVariantMap mailSettingsForm(const FormContext &ctx)
{
    // The settings name the account on the server: only who may change the
    // company's settings sees them.
    const QString denied = access::denied(ctx.db, ctx.user, QStringLiteral("admin.settings"));
    if (!denied.isEmpty())
        return closedForm(QStringLiteral("Изходяща поща"), denied);
    const MailSettings settings = MailService(ctx.db, ctx.user).settings();
    QString fromName = settings.fromName;
    // The company's name is only a suggestion in the field; it becomes the stored sender's name
    // when the user saves the form.
    if (fromName.isEmpty())
        fromName = CompanyService(ctx.db).info().name;
    // The values are the codes written to the settings, so renaming one would leave saved settings
    // without a matching option. The texts can change freely.
    const QVariantList security = {
        makeOption(QStringLiteral("starttls"), QStringLiteral("STARTTLS (обикновено порт 587)")),
        makeOption(QStringLiteral("ssl"), QStringLiteral("SSL/TLS (обикновено порт 465)")),
        makeOption(QStringLiteral("none"), QStringLiteral("без шифроване (само без парола)"))};
    return makeForm(
        QStringLiteral("Изходяща поща"),
        QStringLiteral("сървърът, през който програмата изпраща фактури с прикачен PDF и електронна фактура. "
                       "Паролата не се записва: пита се при първото изпращане и се помни до затваряне на фирмата. "
                       "Празен сървър изключва изпращането."),
        QStringLiteral("Запиши"),
        {halfField(QStringLiteral("host"), QStringLiteral("Сървър (SMTP)"), settings.host, mailTextField,
                   QStringLiteral("smtp.primer.bg")),
         halfField(QStringLiteral("port"), QStringLiteral("Порт"), QString::number(settings.port), mailTextField),
         halfField(QStringLiteral("security"), QStringLiteral("Защита на връзката"), settings.security,
                   QStringLiteral("combo"), QString(), security),
         halfField(QStringLiteral("user"), QStringLiteral("Потребител"), settings.user, mailTextField,
                   QStringLiteral("празно, ако сървърът не иска вход")),
         halfField(QStringLiteral("from"), QStringLiteral("Адрес на подателя"), settings.from, mailTextField,
                   QStringLiteral("fakturi@primer.bg")),
         halfField(QStringLiteral("fromName"), QStringLiteral("Име на подателя"), fromName, mailTextField)});
}

// The checks run from the general to the particular: mail set up, document present and posted,
// then the user's right. The right comes last because its name is derived from the document's type
// and kind.
QVariantMap documentMailForm(const FormContext &ctx, const QString &argument)
{
    const qint64 id = idOf(argument);
    const std::optional<Document> document = DocumentRepository(ctx.db).load(id);
    const MailSettings settings = MailService(ctx.db, ctx.user).settings();
    if (!mailSetUp(settings))
        return closedForm(mailTitle, notSetUp);
    // An argument that is not a number becomes id 0 through idOf and is handled by the same test
    // as a deleted document or a draft.
    if (!document || !document->posted)
        return closedForm(mailTitle, QStringLiteral("изпраща се само осчетоводен документ"));
    // The letter shows the document and its partner's address: the view
    // right of the document's module is needed to send it.
    const QString denied = access::denied(
        ctx.db, ctx.user, access::moduleOf(document->typeCode, docKindKey(document->kind)) + QStringLiteral(".view"));
    if (!denied.isEmpty())
        return closedForm(mailTitle, denied);

    // Stays empty for a document without a partner or a partner without an address; the user then
    // types it, and an empty one is refused on submission.
    QString recipient;
    if (document->partnerId != 0)
        recipient = ctx.db.scalar(QStringLiteral("SELECT COALESCE(email, '') FROM partners WHERE id = ?"),
                                  {document->partnerId})
                        .toString();
    const QString company = CompanyService(ctx.db).info().name;
    // The subject is prefilled with the standard one. If the user clears it, the submission falls
    // back to the same text, so the two places must keep using documentMailSubject.
    QVariantList fields = {
        mailHinted(makeField(QStringLiteral("to"), QStringLiteral("До"), recipient, mailTextField),
               QStringLiteral("адрес; още един адрес")),
        makeField(QStringLiteral("subject"), QStringLiteral("Тема"), documentMailSubject(*document, company), mailTextField),
        mailHinted(makeField(QStringLiteral("note"), QStringLiteral("Допълнителен текст"), QString(), mailTextField),
               QStringLiteral("добавя се под стандартния текст на писмото")),
        makeField(QStringLiteral("pdf"), QStringLiteral("Прикачи PDF"), true, QStringLiteral("check"), {}, true)};
    // The electronic invoice is offered only for a sale that has a VAT base; for other documents
    // the field is missing, and the submission then reads the flag as false.
    if (document->kind == DocKind::sell && document->vatBase.has_value()) {
        // The invoice is built here just to learn whether it has problems. With none the box
        // starts ticked; otherwise it starts empty, but the user may still tick it and will get
        // the reason on submission.
        const bool built = EInvoiceService(ctx.db, ctx.user).build(id).problems.isEmpty();
        fields << makeField(QStringLiteral("ubl"), QStringLiteral("Прикачи електронна фактура (UBL)"), built,
                            QStringLiteral("check"), {}, true);
    }
    // While the session holds a password the field is left out, which fits chosenPassword: it
    // would ignore a typed one anyway.
    if (!settings.user.isEmpty() && !ctx.mailPasswordHeld)
        fields << makeField(QStringLiteral("password"), QStringLiteral("Парола за %1").arg(settings.user), QString(),
                            QStringLiteral("password"));
    return makeForm(QStringLiteral("%1 по пощата").arg(document->reference()),
                    QStringLiteral("от %1 през %2. Писмото тръгва веднага.").arg(settings.from, settings.host),
                    QStringLiteral("Изпрати"), fields);
}

// "2026-3": year and month; a part that does not read is 0.
std::pair<int, int> payslipMonthOf(const QString &argument)
{
    // value() gives an empty text for a part that is not there, so "2026" reads as year 2026 and
    // month 0 without touching a missing element. submitPayslipMail splits the argument in the
    // same way.
    const QStringList parts = argument.split(QLatin1Char('-'));
    return {parts.value(0).toInt(), parts.value(1).toInt()};
}

QVariantMap payslipMailForm(const FormContext &ctx, const QString &argument)
{
    const QString title = QStringLiteral("Фишове по имейл");
    const MailSettings settings = MailService(ctx.db, ctx.user).settings();
    if (!mailSetUp(settings))
        return closedForm(title, notSetUp);
    // A payslip shows a person's pay: only to those who may see personnel.
    const QString denied = access::denied(ctx.db, ctx.user, QStringLiteral("hr.view"));
    if (!denied.isEmpty())
        return closedForm(title, denied);
    const auto [year, month] = payslipMonthOf(argument);
    const PayrollService payrolls(ctx.db, ctx.user);
    // Employees a letter can go to: at least one address and no unreadable part. The submission
    // skips the same people, so the count shown in the form matches what it will try to send.
    QSet<qint64> withMail;
    for (const Employee &e : payrolls.employees()) {
        QString invalid;
        if (!mailAddresses(e.email, &invalid).isEmpty() && invalid.isEmpty())
            withMail.insert(e.id);
    }
    // Counts payroll lines, not employees. With five lines, of which three belong to people with a
    // good address, the form announces 3 letters; an employee with an address but no line in this
    // month adds nothing.
    int letters = 0;
    // Keeps a month that did not read, such as 0, away from the payroll service; the form then
    // announces no letters.
    if (month >= 1 && month <= 12) {
        const Payroll payroll = payrolls.payroll(year, month);
        // A draft payroll may still change: no payslip leaves from it.
        if (!payroll.posted)
            return closedForm(title, payslipsFromDraft(PayrollService::monthLabel(year, month)));
        for (const PayrollLine &l : payroll.lines) {
            if (withMail.contains(l.employeeId))
                ++letters;
        }
    }
    const QString label = PayrollService::monthLabel(year, month);
    // The subject and text are starting values that apply to every letter of the batch; there is
    // no field for recipients because each address comes from the employee's record.
    QVariantList fields = {
        makeField(QStringLiteral("subject"), QStringLiteral("Тема"), QStringLiteral("Фиш за заплата за %1").arg(label),
                  mailTextField),
        mailHinted(makeField(QStringLiteral("note"), QStringLiteral("Текст на писмото"),
                             QStringLiteral("Здравейте,\nизпращаме Ви фиша за заплатата за месеца."), mailTextField),
                   QStringLiteral("фишът е прикачен като PDF"))};
    if (!settings.user.isEmpty() && !ctx.mailPasswordHeld)
        fields << makeField(QStringLiteral("password"), QStringLiteral("Парола за %1").arg(settings.user), QString(),
                            QStringLiteral("password"));
    // The counted phrase, the sender and the server are filled in one arg call, so a percent sign
    // in a setting cannot shift the places.
    return makeForm(QStringLiteral("Фишове за %1 по имейл").arg(label),
                    QStringLiteral("%1 от %2 през %3: всеки служител с имейл в досието получава само своя фиш. "
                                   "Писмата тръгват веднага.")
                        .arg(countText(letters, QStringLiteral("писмо"), QStringLiteral("писма")),
                             settings.from, settings.host),
                    QStringLiteral("Изпрати"), fields);
}

QVariantMap describeMailForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("payslipmail"))
        return payslipMailForm(ctx, key.argument);
    if (key.kind == QLatin1String("mailcfg"))
        return mailSettingsForm(ctx);
    // Whatever is not one of the two kinds above is treated as a document letter. A new kind added
    // to the list in mailForms needs its own branch before this line.
    return documentMailForm(ctx, key.argument);
}

} // namespace

const AreaForms &mailForms()
{
    // The kinds listed here have to match the ones submitMailForm handles, or a form would open
    // that cannot be submitted.
    static const AreaForms forms{{QStringLiteral("mailcfg"), QStringLiteral("mail"), QStringLiteral("payslipmail")},
                                 describeMailForm};
    return forms;
}

QString payslipsFromDraft(const QString &monthLabel)
{
    // Shared by the form and the submission, so the user reads the same reason whether the payroll
    // is a draft on opening or becomes one before sending.
    return QStringLiteral("Ведомостта за %1 не е осчетоводена: фишове се изпращат само от осчетоводена ведомост.")
        .arg(monthLabel);
}

} // namespace tolmo::forms
