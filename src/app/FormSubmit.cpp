#include "FormSubmit.h"

#include "AppController.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/LegalParams.h"
#include "services/common/ViewPrefs.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormValues.h"

using namespace tolmo;
using namespace tolmo::forms;

QVariantMap finishResult(AppController &app, const IdResult &result, const QString &message)
{
    if (result.ok()) {
        app.documentsModified();
        app.notify(message);
    }
    return formResult(result, message);
}

QVariantMap resultWithGo(AppController &app, const IdResult &result, const QString &message, const QString &go)
{
    QVariantMap answer = finishResult(app, result, message);
    if (result.ok() && !go.isEmpty())
        answer.insert(QStringLiteral("go"), go);
    return answer;
}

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
    company.iban = formValue(values, QStringLiteral("iban"));
}

QString badRegistrationDate(const QVariantMap &values, const CompanyInfo &company)
{
    if (!formValue(values, QStringLiteral("vatFrom")).isEmpty() && !company.vatRegisteredOn.isValid())
        return QStringLiteral("Датата на регистрация е във вид дд.мм.гггг.");
    return QString();
}

QVariantMap submitCompany(AppController &app, Database &db, const QString &user, const QString &argument,
                          const QVariantMap &values)
{
    if (argument.startsWith(QLatin1String("new"))) {
        CompanyInfo company;
        companyInput(company, values);
        const std::optional<int> year = formInt(values, QStringLiteral("year"));
        if (!year)
            return errorResult(QStringLiteral("Въведете финансова година, напр. %1.").arg(QDate::currentDate().year()));
        const QString refusal = badRegistrationDate(values, company);
        if (!refusal.isEmpty())
            return errorResult(refusal);
        QString path;
        const IdResult created = CompanyRegistry(app.companiesDir)
                                     .create(company, *year, user.isEmpty() ? company.representative : user, &path);
        if (!created.ok())
            return formResult(created, QString());
        app.switchCompany(path);
        return formResult(created, QStringLiteral("Създадена е фирма %1.").arg(company.name));
    }
    CompanyInfo company = CompanyService(db).info();
    companyInput(company, values);
    const QString refusal = badRegistrationDate(values, company);
    if (!refusal.isEmpty())
        return errorResult(refusal);
    return finishResult(app, CompanyAdmin(db, user).update(company), QStringLiteral("Данните на фирмата са записани."));
}

QVariantMap submitLegal(AppController &app, Database &db, const QString &user, const QVariantMap &values)
{
    const QString key = formValue(values, QStringLiteral("key"));
    const IdResult stored = LegalParamService(db, user).set(key, parseFormDate(formValue(values, QStringLiteral("from"))),
                                                           formValue(values, QStringLiteral("value")),
                                                           formValue(values, QStringLiteral("note")));
    return resultWithGo(app, stored, QStringLiteral("Стойността е записана."), QStringLiteral("file.lp:") + key);
}

QVariantMap submitSubmitter(AppController &app, Database &db, const QString &user, const QVariantMap &values)
{
    NapSubmitter submitter;
    submitter.name = formValue(values, QStringLiteral("name"));
    submitter.id = formValue(values, QStringLiteral("id"));
    submitter.city = formValue(values, QStringLiteral("city"));
    submitter.postCode = formValue(values, QStringLiteral("postCode"));
    submitter.address = formValue(values, QStringLiteral("address"));
    submitter.role = formValue(values, QStringLiteral("role"));
    return finishResult(app, CompanyAdmin(db, user).setSubmitter(submitter),
                        QStringLiteral("Данните на подаващия декларациите са записани."));
}

QVariantMap submitRole(AppController &app, Database &db, const QString &user, const QString &argument,
                       const QVariantMap &values)
{
    const RoleService roles(db, user);
    const QString name = formValue(values, QStringLiteral("name"));
    const QString note = formValue(values, QStringLiteral("note"));
    if (argument.startsWith(QLatin1String("new"))) {
        QString code;
        const IdResult created = roles.create(name, note, formValue(values, QStringLiteral("copy")), &code);
        return resultWithGo(app, created, QStringLiteral("Ролята е създадена. Задайте правата ѝ."),
                            QStringLiteral("file.role:") + code);
    }
    return finishResult(app, roles.rename(argument, name, note), QStringLiteral("Ролята е записана."));
}

QVariantMap submitAccess(AppController &app, const QVariantMap &values)
{
    const int before = app.zoom();
    app.setAccessibility(formFlag(values, QStringLiteral("contrast")),
                         formInt(values, QStringLiteral("zoom")).value_or(0));
    return finishResult(app, IdResult::success(),
                        app.zoom() == before
                            ? QStringLiteral("Записано.")
                            : QStringLiteral("Записано. Новият размер се прилага при следващото стартиране."));
}

QVariantMap submitColumns(AppController &app, Database &db, const QString &user, const QString &viewKey,
                          const QVariantMap &values)
{
    const FormContext ctx{db, user, app.companyName(), app.periodStart, QDate::currentDate()};
    const std::optional<views::Table> table = viewTable(ctx, viewKey);
    if (!table)
        return errorResult(QStringLiteral("Изгледът няма таблица."));
    QStringList hidden;
    for (qsizetype i = 1; i < table->columns.size(); ++i) {
        const QString &title = table->columns.at(i).title;
        const QString key = QStringLiteral("c%1").arg(i);
        if (!title.isEmpty() && values.contains(key) && !formFlag(values, key))
            hidden.append(title);
    }
    const IdResult stored = ViewPrefs(db, user).setHidden(viewKey, hidden);
    return finishResult(app, stored,
                        hidden.isEmpty() ? QStringLiteral("Показват се всички колони.")
                                         : QStringLiteral("Скрити са %1 колони.").arg(hidden.size()));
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

} // namespace

QVariantMap submitForm(AppController &app, Database &db, const QString &user, const FormKey &key,
                       const QVariantMap &values)
{
    const QString &kind = key.kind;
    if (kind == QLatin1String("company"))
        return submitCompany(app, db, user, key.argument, values);
    if (kind == QLatin1String("legal"))
        return submitLegal(app, db, user, values);
    if (kind == QLatin1String("napsubmitter"))
        return submitSubmitter(app, db, user, values);
    if (kind == QLatin1String("role"))
        return submitRole(app, db, user, key.argument, values);
    if (kind == QLatin1String("access"))
        return submitAccess(app, values);
    if (kind == QLatin1String("columns"))
        return submitColumns(app, db, user, key.argument, values);
    if (kind == QLatin1String("login"))
        return submitLogin(app, values);
    using AreaSubmit = std::optional<QVariantMap> (*)(AppController &, Database &, const QString &, const FormKey &,
                                                      const QVariantMap &);
    static const AreaSubmit areas[] = {submitLedgerSetupForm, submitSalesForm, submitBankForm, submitTaxForm,
                                       submitReportForm, submitMailForm};
    for (AreaSubmit area : areas) {
        if (std::optional<QVariantMap> answer = area(app, db, user, key, values))
            return *answer;
    }
    return errorResult(QStringLiteral("Непозната форма."));
}
