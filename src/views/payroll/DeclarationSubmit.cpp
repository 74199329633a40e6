#include "views/payroll/PayrollForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/payroll/DeclarationService.h"
#include "views/forms/FormValues.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

int declarationWhole(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

QVariantMap submitInsured(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    InsuredData d;
    d.idKind = declarationWhole(formValue(values, QStringLiteral("idkind")));
    d.insuredCode = formValue(values, QStringLiteral("insured"));
    d.qualGroup = declarationWhole(formValue(values, QStringLiteral("group")));
    d.kid = formValue(values, QStringLiteral("kid"));
    d.nkpd = formValue(values, QStringLiteral("nkpd"));
    d.ekatte = formValue(values, QStringLiteral("ekatte"));
    d.contractBasis = formValue(values, QStringLiteral("basis"));
    const QString term = formValue(values, QStringLiteral("term"));
    d.termDate = parseFormDate(term);
    if (!term.isEmpty() && !d.termDate.isValid())
        return errorResult(QStringLiteral("Срокът на договора е дата във вида дд.мм.гггг."));
    d.endReason = formValue(values, QStringLiteral("endreason"));
    d.mainJob = formFlag(values, QStringLiteral("main"));
    return finishResult(ctx, DeclarationService(ctx.db, ctx.user).saveInsured(idOf(argument), d),
                        QStringLiteral("Данните за декларациите са записани."));
}

QVariantMap submitDeclarationSettings(const SubmitContext &ctx, const QVariantMap &values)
{
    DeclarationSettings s;
    s.activityRow = declarationWhole(formValue(values, QStringLiteral("row")));
    s.kid = formValue(values, QStringLiteral("kid"));
    s.activityName = formValue(values, QStringLiteral("activity"));
    s.phone = formValue(values, QStringLiteral("phone"));
    s.email = formValue(values, QStringLiteral("email"));
    s.sourceEik = formValue(values, QStringLiteral("source"));
    return finishResult(ctx, DeclarationService(ctx.db, ctx.user).saveSettings(s), QStringLiteral("Данните за декларациите са записани."));
}

QVariantMap submitSplit(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    Decimal rates[7];
    const char *keys[] = {"doo_er", "doo_ee", "zo_er", "zo_ee", "ppf", "upf_er", "upf_ee"};
    for (int i = 0; i < 7; ++i) {
        const QString text = formValue(values, QString::fromLatin1(keys[i]));
        if (text.isEmpty())
            continue;
        const std::optional<Decimal> rate = Decimal::parse(text);
        if (!rate)
            return errorResult(QStringLiteral("Вноските са числа, например 10,92."));
        rates[i] = *rate;
    }
    const QStringList parts = argument.split(QLatin1Char(':'));
    const FundRates r{rates[0], rates[1], rates[2], rates[3], rates[4], rates[5], rates[6]};
    return finishResult(ctx,
                        DeclarationService(ctx.db, ctx.user)
                            .saveSplit(parts.value(0), parts.value(1), parseFormDate(formValue(values, QStringLiteral("from"))), r),
                        QStringLiteral("Разбивката по фондове е записана."));
}

QVariantMap submitPaid(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const QStringList parts = argument.split(QLatin1Char('-'));
    const int year = declarationWhole(parts.value(0));
    const int month = declarationWhole(parts.value(1));
    const QString text = formValue(values, QStringLiteral("date"));
    const QDate date = parseFormDate(text);
    if (!text.isEmpty() && !date.isValid())
        return errorResult(DeclarationService::payDayUnreadable());
    QString notice;
    const IdResult result = DeclarationService(ctx.db, ctx.user).setPaidOn(year, month, date, &notice);
    const QString label = QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
    const QString done = date.isValid() ? QStringLiteral("Изплащането на заплатите за %1 е отбелязано.").arg(label)
                                        : QStringLiteral("Денят на изплащане на заплатите за %1 е изчистен.").arg(label);
    return finishResult(ctx, result, notice.isEmpty() ? done : done + QLatin1Char(' ') + notice);
}

QVariantMap submitSickNote(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const QString issuedText = formValue(values, QStringLiteral("issued"));
    const QDate issued = parseFormDate(issuedText);
    if (!issuedText.isEmpty() && !issued.isValid())
        return errorResult(QStringLiteral("Датата на издаване е във вида дд.мм.гггг."));
    return finishResult(ctx,
                        DeclarationService(ctx.db, ctx.user)
                            .setSickNote(idOf(argument), formValue(values, QStringLiteral("number")), issued,
                                         formValue(values, QStringLiteral("cause"))),
                        QStringLiteral("Болничният лист е записан."));
}

QVariantMap submitRelief(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
    if (!amount)
        return errorResult(QStringLiteral("Въведете сумата на облекчението."));
    TaxRelief r;
    r.year = declarationWhole(argument);
    r.employeeId = formId(values, QStringLiteral("employee"));
    r.kind = formValue(values, QStringLiteral("kind"));
    r.amount = *amount;
    r.note = formValue(values, QStringLiteral("note"));
    return finishResult(ctx, DeclarationService(ctx.db, ctx.user).addRelief(r), QStringLiteral("Облекчението е добавено."));
}

QVariantMap submitSettlement(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const IdResult settled = DeclarationService(ctx.db, ctx.user)
                                 .settleAnnualTax(declarationWhole(argument), parseFormDate(formValue(values, QStringLiteral("date"))),
                                                  formFlag(values, QStringLiteral("post")));
    return finishResult(ctx, settled,
                        settled.id != 0 ? QStringLiteral("Годишният данък за %1 г. е изравнен: създаден е мемориален ордер.").arg(argument)
                                        : QStringLiteral("Годишният данък за %1 г. е изравнен без разлики.").arg(argument));
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitDeclarationForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values)
{
    if (key.kind == QLatin1String("empdecl"))
        return submitInsured(ctx, key.argument, values);
    if (key.kind == QLatin1String("declset"))
        return submitDeclarationSettings(ctx, values);
    if (key.kind == QLatin1String("inssplit"))
        return submitSplit(ctx, key.argument, values);
    if (key.kind == QLatin1String("paypaid"))
        return submitPaid(ctx, key.argument, values);
    if (key.kind == QLatin1String("etzcode"))
        return finishResult(ctx,
                            DeclarationService(ctx.db, ctx.user).setAgreementBasis(idOf(key.argument), formValue(values, QStringLiteral("code"))),
                            QStringLiteral("Кодът на основанието е записан."));
    if (key.kind == QLatin1String("sicknote"))
        return submitSickNote(ctx, key.argument, values);
    if (key.kind == QLatin1String("taxrelief"))
        return submitRelief(ctx, key.argument, values);
    if (key.kind == QLatin1String("annualtax"))
        return submitSettlement(ctx, key.argument, values);
    return std::nullopt;
}
