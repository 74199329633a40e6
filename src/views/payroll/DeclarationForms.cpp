#include "views/payroll/PayrollForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "services/payroll/DeclarationService.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormValues.h"

#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace tolmo::forms {

namespace {

QVariantMap insuredForm(const FormContext &ctx, const QString &argument)
{
    const qint64 id = idOf(argument);
    std::optional<Employee> named;
    for (const Employee &e : PayrollService(ctx.db, ctx.user).employees()) {
        if (id != 0 && e.id == id)
            named = e;
    }
    if (!named)
        return makeForm(QStringLiteral("Данни за декларациите"), QStringLiteral("служителят вече не съществува"),
                        QStringLiteral("Затвори"), {});
    const DeclarationService service(ctx.db, ctx.user);
    const InsuredData d = service.insured(id);
    const QVariantList kinds{makeOption(QStringLiteral("0"), QStringLiteral("ЕГН")),
                             makeOption(QStringLiteral("2"), QStringLiteral("ЛНЧ, личен или служебен номер"))};
    return makeForm(QStringLiteral("Данни за декларациите на ") + named->name,
                    QStringLiteral("за декларация образец № 1 и за трудовите записи към регистъра на заетостта. Кодовете на "
                                   "основанията са по Наредбата за вписване в регистъра на заетостта и се въвеждат от нея."),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("idkind"), QStringLiteral("Идентификатор"), QString::number(d.idKind), QStringLiteral("combo"),
                               kinds, true),
                     placeholderField(QStringLiteral("insured"), QStringLiteral("Вид осигурен"), d.insuredCode,
                                      QStringLiteral("по договора: %1").arg(DeclarationService::insuredCodeOf(*named, InsuredData{}))),
                     placeholderField(QStringLiteral("group"), QStringLiteral("Квалификационна група (т. 12.1)"),
                                      d.qualGroup == 0 ? QString() : QString::number(d.qualGroup), QStringLiteral("от 1 до 9")),
                     placeholderField(QStringLiteral("kid"), QStringLiteral("Код на дейността по КИД-2008"), d.kid,
                                      QStringLiteral("празно: този на фирмата")),
                     placeholderField(QStringLiteral("nkpd"), QStringLiteral("Код по НКПД"), d.nkpd, QStringLiteral("8 цифри")),
                     placeholderField(QStringLiteral("ekatte"), QStringLiteral("Код по ЕКАТТЕ на работното място"), d.ekatte,
                                      QStringLiteral("5 цифри")),
                     placeholderField(QStringLiteral("basis"), QStringLiteral("Основание на договора, код"), d.contractBasis,
                                      QStringLiteral("3 цифри")),
                     dateField(QStringLiteral("term"), QStringLiteral("Срок на договора"), dateText(d.termDate)),
                     placeholderField(QStringLiteral("endreason"), QStringLiteral("Основание за прекратяване, код"), d.endReason,
                                      QStringLiteral("3 цифри")),
                     makeField(QStringLiteral("main"), QStringLiteral("Основното трудово правоотношение е тук"), d.mainJob,
                               QStringLiteral("check"), {}, true)});
}

QVariantMap settingsForm(const FormContext &ctx)
{
    const DeclarationSettings s = DeclarationService(ctx.db, ctx.user).settings();
    return makeForm(QStringLiteral("Данни за декларациите към НАП"),
                    QStringLiteral("поредният номер на основната икономическа дейност е редът от приложение № 1 към ЗБДОО "
                                   "за годината, в който е кодът по КИД-2008 на дейността; наименованието е за проверка и "
                                   "не влиза във файловете. Телефонът и имейлът влизат в декларация образец № 6 и в "
                                   "справката по чл. 73"),
                    QStringLiteral("Запиши"),
                    {placeholderField(QStringLiteral("row"), QStringLiteral("Основна икономическа дейност, пореден номер"),
                                      s.activityRow == 0 ? QString() : QString::number(s.activityRow),
                                      QStringLiteral("ред от приложение № 1, от 1 до 99")),
                     placeholderField(QStringLiteral("kid"), QStringLiteral("Код на дейността по КИД-2008"),
                                      s.kid.size() == 4 ? s.kid.left(2) + QLatin1Char('.') + s.kid.mid(2) : s.kid,
                                      QStringLiteral("клас, например 69.20")),
                     placeholderField(QStringLiteral("activity"), QStringLiteral("Наименование на дейността"), s.activityName,
                                      QStringLiteral("както е в приложение № 1")),
                     makeField(QStringLiteral("phone"), QStringLiteral("Телефон"), s.phone, QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("email"), QStringLiteral("Имейл"), s.email, QStringLiteral("text"), {}, true),
                     placeholderField(QStringLiteral("source"), QStringLiteral("ЕИК на разработчика (флаг за източник)"), s.sourceEik,
                                      QStringLiteral("празно: ЕИК на фирмата"))});
}

QVariantMap agreementBasisForm(const FormContext &ctx, const QString &argument)
{
    const QString code =
        ctx.db.scalar(QStringLiteral("SELECT basis_code FROM employee_agreements WHERE id = ?"), {idOf(argument)}).toString();
    return makeForm(QStringLiteral("Основание за изменението"),
                    QStringLiteral("кодът е по Наредбата за вписване в регистъра на заетостта и влиза в трудовия запис за "
                                   "допълнителното споразумение"),
                    QStringLiteral("Запиши"),
                    {placeholderField(QStringLiteral("code"), QStringLiteral("Код на основанието"), code, QStringLiteral("3 цифри"))});
}

QVariantMap splitForm(const FormContext &ctx, const QString &argument)
{
    const QStringList parts = argument.split(QLatin1Char(':'));
    const QString profile = parts.value(0);
    const bool old = parts.value(1) == QLatin1String("old");
    const QDate monthEnd = QDate(ctx.period.year(), ctx.period.month(), 1).addMonths(1).addDays(-1);
    const FundRates r = DeclarationService(ctx.db, ctx.user).rates(profile, old, monthEnd).value_or(FundRates{});
    return makeForm(QStringLiteral("Вноски по фондове: %1, родени %2").arg(profile, old ? QStringLiteral("преди 1960 г.")
                                                                                        : QStringLiteral("след 1959 г.")),
                    QStringLiteral("в проценти от осигурителния доход, по таблицата на НАП за годината. Вноската за ТЗПБ е отделно "
                                   "и е на фирмата. Сборовете трябва да са равни на вноските на вида осигурен."),
                    QStringLiteral("Запиши"),
                    {dateField(QStringLiteral("from"), QStringLiteral("В сила от"), dateText(QDate(monthEnd.year(), 1, 1))),
                     makeField(QStringLiteral("spacer"), QString(), QString(), QStringLiteral("label"), {}, true),
                     decimalField(QStringLiteral("doo_er"), QStringLiteral("ДОО: работодател"), r.dooEmployer),
                     decimalField(QStringLiteral("doo_ee"), QStringLiteral("ДОО: лице"), r.dooEmployee),
                     decimalField(QStringLiteral("zo_er"), QStringLiteral("Здравни: работодател"), r.healthEmployer),
                     decimalField(QStringLiteral("zo_ee"), QStringLiteral("Здравни: лице"), r.healthEmployee),
                     decimalField(QStringLiteral("upf_er"), QStringLiteral("УПФ: работодател"), r.upfEmployer),
                     decimalField(QStringLiteral("upf_ee"), QStringLiteral("УПФ: лице"), r.upfEmployee),
                     decimalField(QStringLiteral("ppf"), QStringLiteral("ППФ: работодател"), r.ppf)});
}

int declarationPart(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

QVariantMap paidForm(const FormContext &ctx, const QString &argument)
{
    const QStringList parts = argument.split(QLatin1Char('-'));
    const int year = declarationPart(parts.value(0));
    const int month = declarationPart(parts.value(1));
    QDate date;
    if (QDate(year, month, 1).isValid()) {
        date = DeclarationService(ctx.db, ctx.user).paidOn(year, month);
        if (!date.isValid())
            date = QDate(year, month, 1).addMonths(1).addDays(-1);
    }
    return makeForm(QStringLiteral("Изплащане на заплатите за %1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year),
                    QStringLiteral("данъкът по чл. 42 ЗДДФЛ се декларира с образец № 6 за месеца, през който е удържан, а доходът "
                                   "влиза в годината, през която е изплатен"),
                    QStringLiteral("Запиши"), {dateField(QStringLiteral("date"), QStringLiteral("Изплатени на"), dateText(date))});
}

QVariantMap reliefForm(const FormContext &ctx, const QString &argument)
{
    const int year = declarationPart(argument);
    QVariantList people;
    for (const AnnualTaxRow &r : DeclarationService(ctx.db, ctx.user).annualTax(year)) {
        if (r.mainEmployer)
            people.append(makeOption(QString::number(r.employeeId), r.name));
    }
    const QString title = QStringLiteral("Данъчно облекчение за %1 г.").arg(argument);
    if (people.isEmpty())
        return makeForm(title, QStringLiteral("няма лица, чието основно трудово правоотношение е във фирмата към 31 декември"),
                        QStringLiteral("Затвори"), {});
    QVariantList kinds;
    for (const QString &kind : DeclarationService::reliefKinds())
        kinds.append(makeOption(kind, DeclarationService::reliefTitle(kind)));
    return makeForm(title,
                    QStringLiteral("по документите, които лицето е дало от 30 ноември до 31 декември (ЗДДФЛ, чл. 49, ал. 4). "
                                   "Облекчението за намалена работоспособност идва от досието и не се въвежда тук."),
                    QStringLiteral("Добави"),
                    {makeField(QStringLiteral("employee"), QStringLiteral("Служител"),
                               people.first().toMap().value(QStringLiteral("value")), QStringLiteral("combo"), people),
                     makeField(QStringLiteral("kind"), QStringLiteral("Облекчение"), QStringLiteral("children"), QStringLiteral("combo"), kinds),
                     makeField(QStringLiteral("amount"), QStringLiteral("Сума, EUR"), QString(), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("note"), QStringLiteral("Документ"), QString(), QStringLiteral("text"), {}, true)});
}

QVariantMap settleForm(const FormContext &ctx, const QString &argument)
{
    const int year = declarationPart(argument);
    Money withhold, refund;
    for (const AnnualTaxRow &r : DeclarationService(ctx.db, ctx.user).annualTax(year)) {
        if (!r.mainEmployer || r.settledOn.isValid())
            continue;
        if (r.diff.cents > 0)
            withhold += r.diff;
        else
            refund -= r.diff;
    }
    const QDate today = ctx.today.isValid() ? ctx.today : QDate::currentDate();
    const QDate date = today > QDate(year, 12, 31) && today <= QDate(year + 1, 1, 31) ? today : QDate(year + 1, 1, 31);
    return makeForm(QStringLiteral("Годишно изравняване на данъка за %1 г.").arg(year),
                    QStringLiteral("за удържане %1 EUR, за възстановяване %2 EUR. Разликите се записват с мемориален ордер: Дт 421 / "
                                   "Кт 454 за удържаното и Дт 454 / Кт 421 за възстановеното (ЗДДФЛ, чл. 49, ал. 5 и 6).")
                        .arg(withhold.toString(), refund.toString()),
                    QStringLiteral("Изравни"),
                    {dateField(QStringLiteral("date"), QStringLiteral("Дата"), dateText(date)),
                     makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, QStringLiteral("check"), {}, true)});
}

QVariantMap sickNoteForm(const FormContext &ctx, const QString &argument)
{
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT sick_note_no, COALESCE(issued_on, ''), kind, cause FROM absences WHERE id = ?"),
                              {idOf(argument)});
    const bool found = q.next();
    QVariantList fields{makeField(QStringLiteral("number"), QStringLiteral("Номер"), found ? q.value(0).toString() : QString(),
                                  QStringLiteral("text"), {}, true),
                        dateField(QStringLiteral("issued"), QStringLiteral("Издаден на"),
                                  found ? dateText(fromIsoDate(q.value(1).toString())) : QString())};
    if (found && q.value(2).toString() == QLatin1String("sick")) {
        QVariantList causes;
        for (const auto &[code, title] : HrService::sickCauses())
            causes.append(makeOption(code, title));
        fields.append(makeField(QStringLiteral("cause"), QStringLiteral("Причина"), q.value(3).toString(), QStringLiteral("combo"), causes));
    }
    return makeForm(QStringLiteral("Болничен лист"),
                    QStringLiteral("номерът и датата на издаване са нужни за удостоверението към НОИ (приложение № 9), което се "
                                   "подава в 15-дневен срок; при трудова злополука и професионална болест обезщетението не изисква "
                                   "осигурителен стаж (КСО, чл. 40, ал. 2)"),
                    QStringLiteral("Запиши"), fields);
}

QVariantMap describeDeclarationForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("empdecl"))
        return insuredForm(ctx, key.argument);
    if (key.kind == QLatin1String("declset"))
        return settingsForm(ctx);
    if (key.kind == QLatin1String("etzcode"))
        return agreementBasisForm(ctx, key.argument);
    if (key.kind == QLatin1String("inssplit"))
        return splitForm(ctx, key.argument);
    if (key.kind == QLatin1String("paypaid"))
        return paidForm(ctx, key.argument);
    if (key.kind == QLatin1String("taxrelief"))
        return reliefForm(ctx, key.argument);
    if (key.kind == QLatin1String("annualtax"))
        return settleForm(ctx, key.argument);
    if (key.kind == QLatin1String("sicknote"))
        return sickNoteForm(ctx, key.argument);
    return {};
}

} // namespace

const AreaForms &declarationForms()
{
    static const AreaForms forms{QStringList{QStringLiteral("empdecl"), QStringLiteral("declset"), QStringLiteral("etzcode"),
                                             QStringLiteral("inssplit"), QStringLiteral("paypaid"), QStringLiteral("taxrelief"),
                                             QStringLiteral("annualtax"), QStringLiteral("sicknote")},
                                 describeDeclarationForm};
    return forms;
}

} // namespace tolmo::forms
