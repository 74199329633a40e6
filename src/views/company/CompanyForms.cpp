#include "views/company/CompanyForms.h"

#include "services/common/Access.h"
#include "services/common/LegalParams.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyService.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormBuilders.h"

namespace tolmo::forms {

namespace {
const QString companyTextField = QStringLiteral("text");
const QString companyComboField = QStringLiteral("combo");

// The text after the first ":" of an argument such as "new:МСС"; empty
// without one.
QString afterColon(const QString &argument)
{
    const qsizetype colon = argument.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : argument.mid(colon + 1);
}
} // namespace

QVariantMap newCompanyForm(int year, const QString &argument)
{
    CompanyInfo company;
    const QString basis = afterColon(argument);
    company.accountingBasis = basis.isEmpty() ? QStringLiteral("НСС") : basis;
    // The one who makes the company is its first user, the chief accountant:
    // asked by name, never taken from the company open now (the demo's
    // accountant); who represents the company is another person, left to
    // be entered.
    QVariantList fields = companyFields(company, true, year);
    QVariantMap password = makeField(QStringLiteral("chiefPassword"), QStringLiteral("Парола за вход"), QString(),
                                     QStringLiteral("password"), {}, true);
    password.insert(QStringLiteral("placeholder"), QStringLiteral("по желание"));
    fields << makeField(QStringLiteral("chief"), QStringLiteral("Главен счетоводител: вашите три имена"), QString(),
                        companyTextField)
           << password
           << makeField(QStringLiteral("chiefPassword2"), QStringLiteral("Повторете паролата"), QString(),
                        QStringLiteral("password"), {}, true);
    return makeForm(QStringLiteral("Нова фирма"),
                    QStringLiteral("Фирмата получава примерния национален сметкоплан и месеците на годината. Вие ставате "
                                   "главен счетоводител и влизате с името и паролата си."),
                    QStringLiteral("Създай"), fields);
}

QVariantMap companyForm(const FormContext &ctx, const QString &argument)
{
    if (argument.startsWith(QLatin1String("new")))
        return newCompanyForm(ctx.period.year(), argument);
    return makeForm(QStringLiteral("Данни за фирмата"), QStringLiteral("реквизити за документи и декларации"),
                    QStringLiteral("Запиши"), companyFields(CompanyService(ctx.db).info(), false, 0));
}

QVariantMap legalForm(const FormContext &ctx, const QString &argument)
{
    const LegalParamService service(ctx.db, ctx.user);
    QVariantList parameters;
    for (const LegalParamDef &def : service.defs())
        parameters.append(makeOption(def.key, def.section + QStringLiteral(" · ") + def.title));
    QString key = argument;
    if (argument == QLatin1String("new"))
        key = parameters.isEmpty() ? QString() : parameters.constFirst().toMap().value(QStringLiteral("value")).toString();
    const QList<LegalParam> history = service.history(key);
    // A parameter that has a value already most often changes with the next
    // year; a new one starts with the year at hand.
    const int year = ctx.period.year() + (history.isEmpty() ? 0 : 1);
    QVariantList fields{
        makeField(QStringLiteral("key"), QStringLiteral("Параметър"), key, companyComboField, parameters),
        dateField(QStringLiteral("from"), QStringLiteral("В сила от"), dateText(QDate(year, 1, 1))),
        makeField(QStringLiteral("value"), QStringLiteral("Стойност"),
                  history.isEmpty() ? QString() : history.constFirst().value, companyTextField, {}, true),
        makeField(QStringLiteral("note"), QStringLiteral("Бележка (откъде е стойността)"), QString(), companyTextField)};
    return makeForm(QStringLiteral("Стойност на законов параметър"),
                    QStringLiteral("важи от посочената дата нататък; по-ранните стойности остават за по-ранните "
                                   "периоди. Числата са с десетична точка, датите ГГГГ-ММ-ДД, срокът в годината "
                                   "ММ-ДД."),
                    QStringLiteral("Запиши"), fields);
}

QVariantMap submitterForm(const FormContext &ctx)
{
    const NapSubmitter submitter = CompanyAdmin(ctx.db, ctx.user).submitter();
    const QVariantList roles{makeOption(QStringLiteral("R"), QStringLiteral("Представляващ")),
                             makeOption(QStringLiteral("A"), QStringLiteral("Пълномощник"))};
    const QVariantList fields{
        makeField(QStringLiteral("name"), QStringLiteral("Трите имена"), submitter.name, companyTextField),
        makeField(QStringLiteral("id"), QStringLiteral("ЕГН, ЛНЧ или служебен номер"), submitter.id, companyTextField, {}, true),
        makeField(QStringLiteral("role"), QStringLiteral("Качество"), submitter.role, companyComboField, roles, true),
        makeField(QStringLiteral("city"), QStringLiteral("Град"), submitter.city, companyTextField, {}, true),
        makeField(QStringLiteral("postCode"), QStringLiteral("Пощенски код"), submitter.postCode, companyTextField, {}, true),
        makeField(QStringLiteral("address"), QStringLiteral("Адрес за кореспонденция (кв., ул., №)"),
                  submitter.address, companyTextField)};
    return makeForm(QStringLiteral("Лице, подаващо декларациите"),
                    QStringLiteral("данните се записват във VIES декларацията и във файловете за НАП"),
                    QStringLiteral("Запиши"), fields);
}

QVariantMap roleForm(const FormContext &ctx, const QString &argument)
{
    if (argument.startsWith(QLatin1String("delete:"))) {
        const QString code = afterColon(argument);
        return deletingForm(QStringLiteral("Изтриване на роля"),
                            QStringLiteral("Ролята „%1“ ще бъде изтрита заедно с правата си. Записва се в одитната следа.")
                                .arg(access::roleName(ctx.db, code)),
                            QStringLiteral("Изтрий"));
    }
    if (argument.startsWith(QLatin1String("new"))) {
        QVariantList copies{makeOption(QString(), QStringLiteral("— без права —"))};
        for (const access::RoleInfo &role : access::roles(ctx.db))
            copies.append(makeOption(role.code, role.name));
        const QString copy = afterColon(argument);
        const QVariantList fields{
            makeField(QStringLiteral("name"), QStringLiteral("Име на ролята"), QString(), companyTextField),
            makeField(QStringLiteral("note"), QStringLiteral("Описание"), QString(), companyTextField),
            makeField(QStringLiteral("copy"), QStringLiteral("Права като на"),
                      copy.isEmpty() ? QStringLiteral("auditor") : copy, companyComboField, copies)};
        return makeForm(QStringLiteral("Нова роля"),
                        QStringLiteral("започва с правата на избраната роля; после ги променяте едно по едно"),
                        QStringLiteral("Създай"), fields);
    }
    const QVariantList fields{
        makeField(QStringLiteral("name"), QStringLiteral("Име на ролята"), access::roleName(ctx.db, argument), companyTextField),
        makeField(QStringLiteral("note"), QStringLiteral("Описание"), access::roleNote(ctx.db, argument), companyTextField)};
    return makeForm(QStringLiteral("Роля"), QStringLiteral("име и описание"), QStringLiteral("Запиши"), fields);
}

namespace {

QVariantMap describeCompanyForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("company"))
        return companyForm(ctx, key.argument);
    if (key.kind == QLatin1String("legal"))
        return legalForm(ctx, key.argument);
    if (key.kind == QLatin1String("napsubmitter"))
        return submitterForm(ctx);
    return roleForm(ctx, key.argument);
}

} // namespace

const AreaForms &companyForms()
{
    static const AreaForms forms{QStringLiteral("company legal napsubmitter role").split(QLatin1Char(' ')),
                                 describeCompanyForm};
    return forms;
}

} // namespace tolmo::forms
