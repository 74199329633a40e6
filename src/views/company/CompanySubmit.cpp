#include "views/company/CompanyForms.h"
#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/admin/UserService.h"
#include "services/common/Access.h"
#include "services/common/LegalParams.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"
#include "views/forms/FormValues.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

void companyInput(CompanyInfo &company, const QVariantMap &values)
{
    company.name = formValue(values, QStringLiteral("name"));
    company.eik = formValue(values, QStringLiteral("eik"));
    company.vatNumber = formValue(values, QStringLiteral("vat"));
    company.address = formValue(values, QStringLiteral("address"));
    company.representative = formValue(values, QStringLiteral("representative"));
    company.accountingBasis = formValue(values, QStringLiteral("basis"));
    company.vatRegisteredOn = parseFormDate(formValue(values, QStringLiteral("vatFrom")));
    // Only the form of a company already set up ends its registration.
    if (values.contains(QStringLiteral("vatUntil")))
        company.vatRegisteredUntil = parseFormDate(formValue(values, QStringLiteral("vatUntil")));
    company.iban = formValue(values, QStringLiteral("iban"));
    company.legalForm = formValue(values, QStringLiteral("legalForm"));
    company.sizeCategory = formValue(values, QStringLiteral("category"));
}

QString badRegistrationDate(const QVariantMap &values, const CompanyInfo &company)
{
    if (!formValue(values, QStringLiteral("vatFrom")).isEmpty() && !company.vatRegisteredOn.isValid())
        return QStringLiteral("Датата на регистрация е във вид дд.мм.гггг.");
    if (!formValue(values, QStringLiteral("vatUntil")).isEmpty() && !company.vatRegisteredUntil.isValid())
        return QStringLiteral("Последният ден на регистрацията е във вид дд.мм.гггг.");
    return QString();
}

QVariantMap submitCompany(const SubmitContext &ctx, const QString &argument,
                          const QVariantMap &values)
{
    if (argument.startsWith(QLatin1String("new")))
        return submitNewCompany(ctx.companiesDir, values, ctx.openCompany);
    CompanyInfo company = CompanyService(ctx.db).info();
    companyInput(company, values);
    const QString refusal = badRegistrationDate(values, company);
    if (!refusal.isEmpty())
        return errorResult(refusal);
    return finishResult(ctx, CompanyAdmin(ctx.db, ctx.user).update(company), QStringLiteral("Данните на фирмата са записани."));
}

QVariantMap submitLegal(const SubmitContext &ctx, const QVariantMap &values)
{
    const QString key = formValue(values, QStringLiteral("key"));
    const IdResult stored = LegalParamService(ctx.db, ctx.user).set(key, parseFormDate(formValue(values, QStringLiteral("from"))),
                                                           formValue(values, QStringLiteral("value")),
                                                           formValue(values, QStringLiteral("note")));
    return resultWithGo(ctx, stored, QStringLiteral("Стойността е записана."), QStringLiteral("file.lp:") + key);
}

QVariantMap submitSubmitter(const SubmitContext &ctx, const QVariantMap &values)
{
    NapSubmitter submitter;
    submitter.name = formValue(values, QStringLiteral("name"));
    submitter.id = formValue(values, QStringLiteral("id"));
    submitter.city = formValue(values, QStringLiteral("city"));
    submitter.postCode = formValue(values, QStringLiteral("postCode"));
    submitter.address = formValue(values, QStringLiteral("address"));
    submitter.role = formValue(values, QStringLiteral("role"));
    return finishResult(ctx, CompanyAdmin(ctx.db, ctx.user).setSubmitter(submitter),
                        QStringLiteral("Данните на подаващия декларациите са записани."));
}

QVariantMap submitRole(const SubmitContext &ctx, const QString &argument,
                       const QVariantMap &values)
{
    const RoleService roles(ctx.db, ctx.user);
    if (argument.startsWith(QLatin1String("delete:")))
        return resultWithGo(ctx, roles.remove(argument.mid(7)), QStringLiteral("Ролята е изтрита."),
                            QStringLiteral("file.users"));
    const QString name = formValue(values, QStringLiteral("name"));
    const QString note = formValue(values, QStringLiteral("note"));
    if (argument.startsWith(QLatin1String("new"))) {
        QString code;
        const IdResult created = roles.create(name, note, formValue(values, QStringLiteral("copy")), &code);
        return resultWithGo(ctx, created, QStringLiteral("Ролята е създадена. Задайте правата ѝ."),
                            QStringLiteral("file.role:") + code);
    }
    return finishResult(ctx, roles.rename(argument, name, note), QStringLiteral("Ролята е записана."));
}

} // namespace

QVariantMap tolmo::forms::submitNewCompany(const QString &companiesDir, const QVariantMap &values,
                                           const std::function<bool(const QString &path)> &openCompany)
{
    CompanyInfo company;
    companyInput(company, values);
    const std::optional<int> year = formInt(values, QStringLiteral("year"));
    if (!year)
        return errorResult(QStringLiteral("Въведете финансова година, напр. %1.").arg(QDate::currentDate().year()));
    const QString refusal = badRegistrationDate(values, company);
    if (!refusal.isEmpty())
        return errorResult(refusal);
    // The new company's first user, its chief accountant, is the one who
    // makes it: every record of the company names that person.
    const QString chief = formValue(values, QStringLiteral("chief")).simplified();
    if (chief.isEmpty())
        return errorResult(QStringLiteral("Въведете трите си имена: ставате главен счетоводител на новата фирма и влизате в "
                                          "нея с тях."));
    const QString password = values.value(QStringLiteral("chiefPassword")).toString();
    if (password != values.value(QStringLiteral("chiefPassword2")).toString())
        return errorResult(QStringLiteral("Паролите не съвпадат."));
    // The password is kept as the users' form keeps it, with its rules; one
    // that fails them leaves no company behind.
    const auto keepPassword = [&](const Database &db) {
        if (password.isEmpty())
            return IdResult::success();
        const UserService users(db, chief);
        const std::optional<User> first = users.find(chief);
        if (!first)
            return IdResult::failure(QStringLiteral("Главният счетоводител на новата фирма не е записан."));
        return users.save(UserInput{first->id, first->login, first->fullName, first->role, true, password});
    };
    QString path;
    const IdResult created = CompanyRegistry(companiesDir).create(company, *year, chief, &path, nullptr, keepPassword);
    if (!created.ok())
        return formResult(created, QString());
    if (openCompany)
        openCompany(path);
    return formResult(created, QStringLiteral("Създадена е фирма %1.").arg(company.name));
}

std::optional<QVariantMap> tolmo::forms::submitCompanyForm(const SubmitContext &ctx, const FormKey &key,
                                                           const QVariantMap &values)
{
    const QString &kind = key.kind;
    if (kind == QLatin1String("company"))
        return submitCompany(ctx, key.argument, values);
    if (kind == QLatin1String("legal"))
        return submitLegal(ctx, values);
    if (kind == QLatin1String("napsubmitter"))
        return submitSubmitter(ctx, values);
    if (kind == QLatin1String("role"))
        return submitRole(ctx, key.argument, values);
    return std::nullopt;
}
