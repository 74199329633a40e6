#include "views/taxes/TaxForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/company/CompanyAdmin.h"
#include "services/ledger/SettlementService.h"
#include "services/taxes/ProfitTaxService.h"
#include "services/vat/CashVatService.h"
#include "services/vat/DeregistrationService.h"
#include "services/vat/OssService.h"
#include "services/vat/PartialCreditService.h"
#include "services/vat/VatService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormOptions.h"

#include <QSqlQuery>

#include <algorithm>
#include <limits>

namespace tolmo::forms {

namespace {

const QString taxComboField = QStringLiteral("combo");
const QString taxTextField = QStringLiteral("text");
const QString taxCheckField = QStringLiteral("check");

// The year of a key: a decimal number that fits 32 bits, else 0.
int yearOf(const QString &argument)
{
    const qint64 year = idOf(argument);
    return year >= std::numeric_limits<int>::min() && year <= std::numeric_limits<int>::max() ? int(year) : 0;
}

QVariantMap taxWithPlaceholder(QVariantMap field, const QString &hint)
{
    field.insert(QStringLiteral("placeholder"), hint);
    return field;
}

QVariantList taxOptions(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    QVariantList list;
    for (const auto &[value, label] : pairs)
        list << makeOption(QString::fromUtf8(value), QString::fromUtf8(label));
    return list;
}

// The change of the VAT deal of a document with exactly one VAT entry; the
// empty descriptor for any other document. The options are the active
// deals of the entry's own ledger side, of any rate: a deal of another rate
// is refused on submission with the advice to reverse the document.
QVariantMap vatDealForm(const FormContext &ctx, const QString &argument)
{
    const qint64 documentId = idOf(argument);
    const VatService vat(ctx.db, ctx.user);
    const QList<VatEntry> list = vat.entries(documentId);
    if (list.size() != 1)
        return {};
    const std::optional<Document> document = DocumentRepository(ctx.db).load(documentId);
    if (!document)
        return {};
    const QString current = list.constFirst().dealCode;
    const std::optional<VatDeal> currentDeal = vat.deal(current);
    QVariantList options;
    if (currentDeal) {
        for (const VatDeal &deal : vat.deals(QString(), true)) {
            if (deal.side == currentDeal->side)
                options << makeOption(deal.code, deal.name + QStringLiteral(" · ") + deal.reporting);
        }
    }
    return makeForm(QStringLiteral("Вид сделка на %1").arg(document->reference()),
                    QStringLiteral("сменя колоните в дневниците по ЗДДС; сумите и контировката остават същите. "
                                   "Сделка с друга ставка се поправя със сторно и нов документ."),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("deal"), QStringLiteral("Вид сделка по ЗДДС"), current, taxComboField, options)});
}

// The first and the last day of a regime or a choice, the last empty while
// it stands.
QVariantList periodFields(const QDate &from, const QDate &until, const QString &fromHint)
{
    return {placeholderField(QStringLiteral("from"), QStringLiteral("Прилага се от"), dateText(from), fromHint),
            placeholderField(QStringLiteral("until"), QStringLiteral("До (при прекратяване)"), dateText(until),
                             QStringLiteral("без край"))};
}

QVariantMap cashVatForm(const FormContext &ctx)
{
    const CashVatRegime regime = CashVatService(ctx.db, ctx.user).regime();
    return makeForm(QStringLiteral("Касова отчетност на ДДС"),
                    QStringLiteral("за фирми с разрешение от НАП (ЗДДС, чл. 151а). От началната дата продажбите към "
                                   "регистрирани лица в страната са с „касова отчетност“: данъкът става изискуем с "
                                   "плащанията и се включва в декларацията с протокол. Празна начална дата изключва "
                                   "режима."),
                    QStringLiteral("Запиши"),
                    periodFields(regime.from, regime.until, QStringLiteral("първи ден на месец"))
                        + QVariantList{makeField(QStringLiteral("output"), QStringLiteral("Сметка за ДДС по продажби, който чака"),
                               regime.deferredOutput, taxTextField, {}, true),
                                       makeField(QStringLiteral("input"), QStringLiteral("Сметка за ДДС по покупки, който чака"),
                                                 regime.deferredInput, taxTextField, {}, true)});
}

// The tax on the goods and assets held on the last day of the registration
// (ЗДДС, чл. 111): what was bought with a tax credit at book value and
// carrying amount, each at its rate, the base the user may correct.
QVariantMap deregistrationForm(const FormContext &ctx)
{
    const Deregistration d = DeregistrationService(ctx.db, ctx.user).list();
    const QString title = QStringLiteral("Протокол по чл. 111 ЗДДС");
    if (!d.lastDay.isValid())
        return closedForm(title, QStringLiteral("Регистрацията по ЗДДС не е прекратена: въведете последния ѝ ден във "
                                                "„Файл › Данни за фирмата“."));
    if (d.protocolId > 0)
        return closedForm(title, QStringLiteral("Протоколът вече е издаден."));
    QStringList held;
    for (const DeregistrationItem &item : d.items)
        held << QStringLiteral("%1 %2: %3 (%4 %)").arg(item.account, item.name, item.base.toString(),
                                                       item.rate.toString());
    return makeForm(title,
                    QStringLiteral("при прекратяване на регистрацията се дължи данък върху наличните стоки и активи, "
                                   "за които е ползван данъчен кредит, с протокол към %1 в последната "
                                   "справка-декларация. Налични, купени с данъчен кредит: %2. Стоките, купени без кредит, "
                                   "не са в основата; намалете я за останалото, за което кредит не е ползван.")
                        .arg(dateText(d.lastDay),
                             held.isEmpty() ? QStringLiteral("няма") : held.join(QStringLiteral("; "))),
                    QStringLiteral("Издай протокола"),
                    {makeField(QStringLiteral("base"), QStringLiteral("Данъчна основа, EUR"), d.base.toString(),
                               taxTextField, {}, true),
                     makeField(QStringLiteral("expense"), QStringLiteral("Сметка за разхода за данъка"),
                               proposedAccount(accountOptions(ctx.db, false), {QStringLiteral("609")}), taxComboField,
                               accountOptions(ctx.db, false), true),
                     makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), true, taxCheckField, {}, true)});
}

QVariantMap coefficientForm(const FormContext &ctx, const QString &argument)
{
    const int year = yearOf(argument);
    const PartialCreditService partial(ctx.db, ctx.user);
    const std::optional<Decimal> saved = partial.coefficient(year);
    const PartialCreditBasis before = partial.basis(year - 1);
    const bool computed = before.total.cents != 0;
    const QString value = saved ? saved->toString() : computed ? before.coefficient.toString() : QString();
    return makeForm(QStringLiteral("Коефициент за частичен данъчен кредит за %1 г.").arg(year),
                    QStringLiteral("по оборотите за предходната година (%1), до втория знак, закръглен нагоре. По "
                                   "дневниците за %2 г. програмата смята %3; добавете това, което не е в тях (дейност "
                                   "извън икономическата, субсидии).")
                        .arg(PartialCreditService::coefficientArticle(), QString::number(year - 1),
                             computed ? before.coefficient.toString() : QStringLiteral("—")),
                    QStringLiteral("Запиши"),
                    {placeholderField(QStringLiteral("k"), QStringLiteral("Коефициент"), value, QStringLiteral("0,65")),
                     makeField(QStringLiteral("note"), QStringLiteral("Бележка (как е получен)"), QString(), taxTextField)});
}

QVariantMap annualAdjustmentForm(const FormContext &ctx, const QString &argument)
{
    const int year = yearOf(argument);
    const PartialCreditService partial(ctx.db, ctx.user);
    const AnnualAdjustment figures = partial.annual(year);
    const PartialCreditBasis own = partial.basis(year);
    const QString title = QStringLiteral("Годишна корекция за %1 г.").arg(year);
    if (figures.documentId >= 1)
        return closedForm(title, QStringLiteral("корекцията вече е направена"));
    if (figures.vat.cents == 0 || !figures.coefficient)
        return closedForm(title, QStringLiteral("през годината няма покупки с право на частичен данъчен кредит или "
                                                "няма коефициент"));
    return makeForm(title,
                    QStringLiteral("ГК = ДПЧДК × КТГ − ПЧДКТГ (ППЗДДС, чл. 65): данък с право на частичен кредит %1, "
                                   "ползван кредит %2 при коефициент %3. Създава се протокол с дата 31.12: колона 14 на "
                                   "дневника за покупките и клетка 43 на справка-декларацията.")
                        .arg(figures.vat.toString(), figures.credit.toString(), figures.coefficient->toString()),
                    QStringLiteral("Създай протокола"),
                    {makeField(QStringLiteral("k"), QStringLiteral("Коефициент по оборотите за %1 г.").arg(year),
                               own.coefficient.toString(), taxTextField, {}, true),
                     makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, taxCheckField, {}, true),
                     makeField(QStringLiteral("account"), QStringLiteral("Сметка, която поема разликата"), QString(),
                               taxComboField, accountOptions(ctx.db, false))});
}

QVariantMap customsForm(const FormContext &ctx)
{
    // The customs office among the partners: the word without its first
    // letter, so that "Митница" and "митница" match alike.
    QString partner = ctx.db.scalar(QStringLiteral("SELECT id FROM partners WHERE name LIKE '%итниц%' ORDER BY id LIMIT 1"))
                          .toString();
    if (partner.isEmpty())
        partner = QStringLiteral("0");
    return makeForm(
        QStringLiteral("Митническа декларация"),
        QStringLiteral("митото и ДДС, начислени от митницата при внос. Фактурата на доставчика се въвежда отделно като "
                       "покупка без ДДС. Данъчната основа е митническата стойност с митата, таксите и разходите до "
                       "първото местоназначение (ЗДДС, чл. 55)."),
        QStringLiteral("Създай документа"),
        {makeField(QStringLiteral("number"), QStringLiteral("Номер на декларацията (MRN)"), QString(), taxTextField, {}, true),
         dateField(QStringLiteral("date"), QStringLiteral("Дата"), todayText()),
         makeField(QStringLiteral("goods"), QStringLiteral("Какво се внася"), QString(), taxTextField),
         makeField(QStringLiteral("duty"), QStringLiteral("Мито и такси, EUR"), QString(), taxTextField, {}, true),
         makeField(QStringLiteral("cost"), QStringLiteral("Сметка за митото"), QStringLiteral("304"), taxComboField,
                   accountOptions(ctx.db, false), true),
         makeField(QStringLiteral("base"), QStringLiteral("Данъчна основа при вноса, EUR"), QString(), taxTextField, {}, true),
         makeField(QStringLiteral("vat"), QStringLiteral("ДДС от митницата, EUR"), QString(), taxTextField, {}, true),
         makeField(QStringLiteral("payable"), QStringLiteral("Сметка за задължението към митницата"), QString(), taxComboField,
                   accountOptions(ctx.db, true), true),
         makeField(QStringLiteral("partner"), QStringLiteral("Контрагент (митница)"), partner, taxComboField,
                   partnerOptions(ctx.db), true),
         makeField(QStringLiteral("nocredit"), QStringLiteral("Без право на данъчен кредит"), false, taxCheckField, {}, true),
         makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, taxCheckField, {}, true)});
}

QVariantMap ossSaleForm(const FormContext &ctx)
{
    const OssService oss(ctx.db, ctx.user);
    QVariantList rates;
    for (const OssRate &rate : oss.rates(QString()))
        rates << makeOption(rate.country + QLatin1Char(':') + rate.rate.toString(),
                            QStringLiteral("%1 · %2 %%3")
                                .arg(rate.country, rate.rate.toString(),
                                     rate.name.isEmpty() ? QString() : QStringLiteral(" · ") + rate.name));
    const QString title = QStringLiteral("Продажба по режим OSS");
    if (rates.isEmpty())
        return closedForm(title, QStringLiteral("първо въведете ставката на държавата членка от „Нова ставка“"));
    return makeForm(
        title,
        QStringLiteral("продажба на данъчно незадължено лице в друга държава членка с нейния ДДС (ЗДДС, чл. 156). "
                       "Данъкът отива по сметка %1 и не влиза в справка-декларацията тук; основата е в колона 23 на "
                       "дневника за продажбите.")
            .arg(oss.account()),
        QStringLiteral("Създай фактурата"),
        {makeField(QStringLiteral("rate"), QStringLiteral("Държава и ставка"),
                   rates.constFirst().toMap().value(QStringLiteral("value")), taxComboField, rates, true),
         makeField(QStringLiteral("kind"), QStringLiteral("Доставка"), QStringLiteral("goods"), taxComboField,
                   taxOptions({{"goods", "Дистанционна продажба на стоки"},
                               {"services", "Далекосъобщителна, радио- и телевизионна или електронна услуга"}}),
                   true),
         makeField(QStringLiteral("partner"), QStringLiteral("Клиент"), QStringLiteral("0"), taxComboField, partnerOptions(ctx.db)),
         dateField(QStringLiteral("date"), QStringLiteral("Дата"), todayText()),
         dateField(QStringLiteral("event"), QStringLiteral("Дата на данъчното събитие, ако е по-ранна"), QString()),
         makeField(QStringLiteral("base"), QStringLiteral("Данъчна основа, EUR"), QString(), taxTextField, {}, true),
         makeField(QStringLiteral("account"), QStringLiteral("Сметка за прихода"), QStringLiteral("702"), taxComboField,
                   accountOptions(ctx.db, false), true),
         makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, taxCheckField, {}, true),
         makeField(QStringLiteral("basis"), QStringLiteral("Основание"), QString(), taxTextField)});
}

// The choice to be taxed where the consumer is below the threshold.
QVariantMap ossOptionForm(const FormContext &ctx)
{
    const OssService::Option option = OssService(ctx.db, ctx.user).option();
    return makeForm(QStringLiteral("Облагане в държавата на клиента и под прага"),
                    QStringLiteral("дистанционните продажби на стоки и далекосъобщителните, радио- и телевизионните и "
                                   "електронните услуги на лица без ИН по ДДС в други държави членки се облагат там и "
                                   "под прага от 10 000 EUR (ЗДДС, чл. 20а). Изборът обвързва фирмата за поне две "
                                   "календарни години: годината на избора и следващата."),
                    QStringLiteral("Запиши"),
                    periodFields(option.from, option.until, QStringLiteral("дд.мм.гггг")));
}

QVariantMap ossRateForm()
{
    return makeForm(QStringLiteral("Ставка на ДДС в държава членка"),
                    QStringLiteral("ставките на другите държави не са вградени: въведете тези, които прилагате, по данни "
                                   "на съответната администрация"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("country"), QStringLiteral("Държава (код)"), QString(), taxTextField, {}, true),
                     makeField(QStringLiteral("rate"), QStringLiteral("Ставка, %"), QString(), taxTextField, {}, true),
                     taxWithPlaceholder(makeField(QStringLiteral("name"), QStringLiteral("Бележка"), QString(), taxTextField),
                                     QStringLiteral("стандартна, намалена за книги …"))});
}

QVariantMap taxAdjustmentForm(const QString &argument)
{
    return makeForm(
        QStringLiteral("Преобразуване на резултата за %1 г.").arg(argument),
        QStringLiteral("сума, с която счетоводният финансов резултат се увеличава или намалява за данъчни цели. "
                       "Амортизациите, обезценките и данъчните загуби на годините, водени в програмата, идват сами. "
                       "Загуба от година преди програмата се въвежда с годината си и се приспада до размера на "
                       "положителния резултат, ако е от последните пет години (ЗКПО, чл. 70)."),
        QStringLiteral("Запиши"),
        {taxWithPlaceholder(makeField(QStringLiteral("title"), QStringLiteral("Какво"), QString(), taxTextField),
                         QStringLiteral("Разходи без документ, глоби, провизии …")),
         makeField(QStringLiteral("direction"), QStringLiteral("Посока"), QStringLiteral("up"), taxComboField,
                   taxOptions({{"up", "Увеличение на резултата"}, {"down", "Намаление на резултата"}}), true),
         makeField(QStringLiteral("kind"), QStringLiteral("Вид"), QStringLiteral("permanent"), taxComboField,
                   taxOptions({{"permanent", "Постоянна разлика"},
                            {"temporary", "Временна разлика"},
                            {"loss", "Пренесена данъчна загуба"},
                            {"other", "Друго"}}),
                   true),
         makeField(QStringLiteral("amount"), QStringLiteral("Сума, EUR"), QString(), taxTextField, {}, true),
         placeholderField(QStringLiteral("lossYear"), QStringLiteral("Година на загубата"), QString(),
                          QStringLiteral("за пренесена загуба")),
         placeholderField(QStringLiteral("basis"), QStringLiteral("Основание"), QString(), QStringLiteral("ЗКПО, чл. …"))});
}

// The circumstance from whose year a receivable written off counts for the
// tax, when it comes before the limitation.
QVariantMap receivableGroundForm(const FormContext &ctx, const QString &itemKey)
{
    QString ground;
    QString day;
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT ground, ground_date FROM receivable_tax_grounds WHERE item_key = ?"),
                              {itemKey});
    if (q.next()) {
        ground = q.value(0).toString();
        day = fromIsoDate(q.value(1).toString()).toString(QStringLiteral("dd.MM.yyyy"));
    }
    return makeForm(QStringLiteral("Обстоятелство по чл. 37, ал. 1 ЗКПО"),
                    QStringLiteral("отписаното вземане и обезценката му се признават за данъчни цели в годината, в "
                                   "която изтече давността от падежа или настъпи някое от тези обстоятелства. Без "
                                   "обстоятелство програмата чака давността."),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("ground"), QStringLiteral("Обстоятелство"), ground, taxComboField,
                               taxOptions({{"", "Няма (изтичане на давността)"},
                                           {"transfer", "Възмездно прехвърляне на вземането"},
                                           {"insolvency", "Оздравителен план с непълно удовлетворяване"},
                                           {"court", "Съдебно решение, че вземането не се дължи"},
                                           {"deleted", "Заличаване на длъжника"}}),
                               true),
                     dateField(QStringLiteral("date"), QStringLiteral("Дата на обстоятелството"), day)});
}

// The accrual of the corporate tax or of the tax on expenses; the accounts
// start on those of the last accrual of the same tax.
QVariantMap taxAccrualForm(const FormContext &ctx, const FormKey &key)
{
    const bool corporate = key.kind == QLatin1String("taxaccrue");
    const int year = yearOf(key.argument);
    if (corporate && taxedAsSoleTrader(ctx.db))
        return closedForm(QStringLiteral("Начисляване на корпоративния данък за %1 г.").arg(year),
                          ProfitTaxService::soleTraderRefusal);
    const ProfitTaxService taxes(ctx.db, ctx.user);
    // The amount only informs: a year without a rate (the year 0 of a key
    // that is no number) still opens the form, and the accrual itself
    // answers why it cannot be made.
    Money amount;
    try {
        if (corporate) {
            const TaxComputation c = taxes.compute(year);
            amount = c.tax - c.accrued;
        } else {
            for (const ExpenseTaxRow &row : taxes.expenseTax(year))
                amount += row.tax;
        }
    } catch (const DbError &) {
        amount = Money{};
    }
    QString expense;
    QString payable;
    {
        // The tax's own orders are known by their record.
        QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code FROM %1 a CROSS JOIN entries e ON "
                                                 "e.document_id = a.document_id WHERE e.debit_code = a.expense_account "
                                                 "ORDER BY e.id DESC LIMIT 1")
                                      .arg(corporate ? QStringLiteral("corporate_tax_accruals")
                                                     : QStringLiteral("expense_tax_accruals")));
        if (q.next()) {
            expense = q.value(0).toString();
            payable = q.value(1).toString();
        }
    }
    const QString title = corporate ? QStringLiteral("Начисляване на корпоративния данък за %1 г.")
                                    : QStringLiteral("Начисляване на данъка върху разходите за %1 г.");
    const QString subtitle = corporate
        ? QStringLiteral("мемориален ордер с дата 31.12.%1 г. за %2: разликата между данъка по преобразуването и "
                         "вече начисления. Начислете го преди приключването на приходите и разходите.")
        : QStringLiteral("мемориален ордер с дата 31.12.%1 г. за данъка по отбелязаните сметки (%2), без вече "
                         "начисления");
    const QVariantList expenses = accountOptions(ctx.db, false);
    const QVariantList liabilities = accountOptions(ctx.db, true);
    // A first accrual starts on the chart's own accounts: the corporate tax
    // charged to the year's result and owed on 452, the tax on expenses
    // charged to an expense of taxes (the revenue agency's chart's 60602,
    // else other expenses) and owed on 456 where the chart has it. The tax
    // on expenses is no tax on the profit: an account the income
    // statement shows as the profit tax is never proposed for it.
    if (!corporate && !expense.isEmpty() && !taxes.profitTaxAccounts({expense}).isEmpty())
        expense.clear();
    if (expense.isEmpty())
        expense = corporate ? proposedAccount(expenses, {QStringLiteral("123")})
                            : proposedAccount(expenses, {QStringLiteral("60602"), QStringLiteral("6062"),
                                                         QStringLiteral("606"), QStringLiteral("609")});
    if (payable.isEmpty())
        payable = proposedAccount(liabilities, corporate ? QStringList{QStringLiteral("4521"), QStringLiteral("452")}
                                                         : ProfitTaxService::expenseTaxLiabilityDefaults);
    return makeForm(title.arg(year), subtitle.arg(QString::number(year), amount.toString()),
                    QStringLiteral("Създай ордера"),
                    {makeField(QStringLiteral("expense"), QStringLiteral("Сметка за разхода за данък"), expense, taxComboField,
                               expenses, true),
                     makeField(QStringLiteral("payable"), QStringLiteral("Сметка за задължението към бюджета"), payable,
                               taxComboField, liabilities, true),
                     makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, taxCheckField, {}, true)});
}

// The booking of the year's deferred tax, and for a company the law lets
// leave it out, the choice whether it is recognised at all.
QVariantMap deferredTaxForm(const FormContext &ctx, const QString &argument)
{
    const int year = yearOf(argument);
    const QString title = QStringLiteral("Отсрочен данък за %1 г.").arg(year);
    if (taxedAsSoleTrader(ctx.db))
        return closedForm(title, ProfitTaxService::soleTraderRefusal);
    const ProfitTaxService taxes(ctx.db, ctx.user);
    const DeferredTaxChoice choice = taxes.deferredTaxChoice();
    Money change;
    try {
        change = taxes.compute(year).deferredTax;
    } catch (const DbError &) {
        change = Money{};
    }
    const QString subtitle =
        QStringLiteral("мемориален ордер с дата 31.12.%1 г. за изменението на отсрочените данъци %2 EUR по сметки 494 "
                       "и 691; ордерът за годината, ако има такъв, се сторнира и се съставя наново")
            .arg(QString::number(year), change.toString());
    QVariantList fields;
    if (choice.mayLeaveOut)
        fields << makeField(QStringLiteral("recognised"),
                            QStringLiteral("Признава отсрочени данъци (микропредприятие по НСС може да не ги признава)"),
                            choice.recognised, taxCheckField, {}, false);
    return makeForm(title, subtitle, QStringLiteral("Осчетоводи"), fields);
}

QVariantMap taxForecastForm(const FormContext &ctx, const QString &argument)
{
    const int year = yearOf(argument);
    if (taxedAsSoleTrader(ctx.db))
        return closedForm(QStringLiteral("Авансови вноски за %1 г.").arg(year), ProfitTaxService::soleTraderRefusal);
    AdvancePlan plan;
    plan.salesYear = year - 2;
    try {
        plan = ProfitTaxService(ctx.db, ctx.user).advances(year);
    } catch (const DbError &) {
        // A year without the thresholds opens with empty fields; storing
        // the forecast does not need them.
    }
    const QString before = QString::number(plan.salesYear);
    return makeForm(
        QStringLiteral("Авансови вноски за %1 г.").arg(year),
        QStringLiteral("вноските се определят от прогнозната данъчна печалба за годината. Дали са месечни или "
                       "тримесечни зависи от нетните приходи от продажби за %1 г. (ЗКПО, чл. 83–85); новоучредено "
                       "дружество не прави вноски в първите две години.")
            .arg(before),
        QStringLiteral("Запиши"),
        {makeField(QStringLiteral("forecast"), QStringLiteral("Прогнозна данъчна печалба, EUR"),
                   plan.forecast.cents != 0 ? plan.forecast.toString() : QString(), taxTextField, {}, true),
         placeholderField(QStringLiteral("sales"), QStringLiteral("Нетни приходи от продажби за %1 г., EUR").arg(before),
                          plan.priorSales ? plan.priorSales->toString() : QString(),
                          QStringLiteral("празно: по счетоводните сметки")),
         makeField(QStringLiteral("kind"), QStringLiteral("Вид на вноските"),
                   plan.chosen ? plan.regime : QStringLiteral("auto"), taxComboField,
                   taxOptions({{"auto", "По приходите от продажби"},
                            {"none", "Не се правят"},
                            {"quarterly", "Тримесечни"},
                            {"monthly", "Месечни"}}))});
}

QVariantMap expenseAccountForm(const FormContext &ctx)
{
    return makeForm(QStringLiteral("Сметка с данък върху разходите"),
                    QStringLiteral("разходите по сметката се облагат с данък върху разходите от 10 % (ЗКПО, чл. 204): "
                                   "представителните, социалните разходи в натура и разходите в натура за лично "
                                   "ползване на активи и персонал (основата им по чл. 215а)"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("account"), QStringLiteral("Сметка"), QString(), taxComboField,
                               accountOptions(ctx.db, false), true),
                     makeField(QStringLiteral("kind"), QStringLiteral("Разходи"), QStringLiteral("representative"), taxComboField,
                               taxOptions({{"representative", "Представителни разходи"},
                                        {"social", "Социални разходи в натура"},
                                        {"personal_use", "Разходи в натура за лично ползване"}}),
                               true)});
}

// The suppliers' open invoices and protocols of partners abroad, whose fee
// a withholding may be taken from, the latest first.
QVariantList withholdingDocumentOptions(const Database &db)
{
    QVariantList out{makeOption(QStringLiteral("0"), QStringLiteral("— без документ —"))};
    QList<OpenItem> items = SettlementService(db).items(SettlementSide::Payable, true);
    std::sort(items.begin(), items.end(), [](const OpenItem &a, const OpenItem &b) { return a.date > b.date; });
    for (const OpenItem &item : std::as_const(items)) {
        if (item.documentId < 1 || out.size() > 200)
            continue;
        const QString country =
            db.scalar(QStringLiteral("SELECT upper(COALESCE(p.country, 'BG')) FROM documents d JOIN partners p ON p.id = "
                                     "d.partner_id WHERE d.id = ? AND d.kind IN ('buy', 'vop')"),
                      {item.documentId})
                .toString();
        if (country.isEmpty() || country == QLatin1String("BG"))
            continue;
        out << makeOption(QString::number(item.documentId),
                          QStringLiteral("%1 от %2 · %3 · %4 EUR")
                              .arg(item.reference(), views::date(item.date), item.partnerName, item.amount.toString()));
    }
    return out;
}

QVariantMap withholdingForm(const FormContext &ctx)
{
    const QVariantList liabilities = accountOptions(ctx.db, true);
    // The income of a fee already booked from its invoice is a liability
    // already: the empty choice withholds the tax from it alone.
    const QVariantList incomes = QVariantList{makeOption(QString(), QStringLiteral("— задължението вече е осчетоводено —"))}
                                 + accountOptions(ctx.db, false);
    return makeForm(
        QStringLiteral("Доход с данък при източника"),
        QStringLiteral("начислява се доходът и се удържа данъкът: 5 % за дивиденти и ликвидационни дялове на "
                       "физически лица (ЗДДФЛ, чл. 38), на чуждестранни юридически лица и на местни, които не са "
                       "търговци; дивидент на българско търговско дружество не се облага (ЗКПО, чл. 194), нито на "
                       "дружество от ЕС или ЕИП с доказано местно лице (ал. 3). 10 % за другите доходи на "
                       "чуждестранни лица (чл. 195 и 200). Празна ставка означава ставката по закона; друга, и 0, "
                       "се въвежда при спогодба за избягване на двойното облагане."),
        QStringLiteral("Създай документа"),
        {dateField(QStringLiteral("date"), QStringLiteral("Дата на начисляване"), todayText()),
         makeField(QStringLiteral("kind"), QStringLiteral("Доход"), QStringLiteral("dividend"), taxComboField,
                   taxOptions({{"dividend", "Дивидент или ликвидационен дял"}, {"other", "Друг доход на чуждестранно лице"}}),
                   true),
         makeField(QStringLiteral("partner"), QStringLiteral("Получател"), QStringLiteral("0"), taxComboField,
                   partnerOptions(ctx.db)),
         makeField(QStringLiteral("document"),
                   QStringLiteral("Фактура на доставчика, по която доходът вече е осчетоводен (данъкът се удържа от нея)"),
                   QStringLiteral("0"), taxComboField, withholdingDocumentOptions(ctx.db)),
         makeField(QStringLiteral("description"), QStringLiteral("Описание"), QString(), taxTextField),
         placeholderField(QStringLiteral("gross"), QStringLiteral("Брутна сума, EUR"), QString(),
                          QStringLiteral("основата на избраната фактура")),
         placeholderField(QStringLiteral("rate"), QStringLiteral("Ставка, %"), QString(), QStringLiteral("по закона")),
         makeField(QStringLiteral("euresident"),
                   QStringLiteral("Получателят е юридическо лице, местно за държава от ЕС или ЕИП (с документ)"), false,
                   taxCheckField, {}, false),
         // The dividend, the form's first choice, is paid out of the
         // profit of earlier years and owed to the partner on 425.
         makeField(QStringLiteral("expense"),
                   QStringLiteral("Сметка за дохода (разход или резерв); празна, когато задължението вече е осчетоводено"),
                   proposedAccount(incomes, {QStringLiteral("122")}), taxComboField, incomes, true),
         makeField(QStringLiteral("payable"), QStringLiteral("Сметка за задължението към получателя"),
                   proposedAccount(liabilities, {QStringLiteral("425")}), taxComboField, liabilities, true),
         makeField(QStringLiteral("tax"), QStringLiteral("Сметка за данъка към бюджета"),
                   proposedAccount(liabilities, {QStringLiteral("455"), QStringLiteral("454")}), taxComboField,
                   liabilities, true),
         makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, taxCheckField, {}, true)});
}

QVariantMap describeTaxForm(const FormContext &ctx, const FormKey &key)
{
    const QString &kind = key.kind;
    if (kind == QLatin1String("vatdeal"))
        return vatDealForm(ctx, key.argument);
    if (kind == QLatin1String("vatcash"))
        return cashVatForm(ctx);
    if (kind == QLatin1String("vatcoef"))
        return coefficientForm(ctx, key.argument);
    if (kind == QLatin1String("vatannual"))
        return annualAdjustmentForm(ctx, key.argument);
    if (kind == QLatin1String("customs"))
        return customsForm(ctx);
    if (kind == QLatin1String("oss"))
        return ossSaleForm(ctx);
    if (kind == QLatin1String("ossrate"))
        return ossRateForm();
    if (kind == QLatin1String("ossoption"))
        return ossOptionForm(ctx);
    if (kind == QLatin1String("taxadj"))
        return taxAdjustmentForm(key.argument);
    if (kind == QLatin1String("rcvground"))
        return receivableGroundForm(ctx, key.argument);
    if (kind == QLatin1String("taxaccrue") || kind == QLatin1String("taxexpaccrue"))
        return taxAccrualForm(ctx, key);
    if (kind == QLatin1String("taxforecast"))
        return taxForecastForm(ctx, key.argument);
    if (kind == QLatin1String("taxdeferred"))
        return deferredTaxForm(ctx, key.argument);
    if (kind == QLatin1String("taxexp"))
        return expenseAccountForm(ctx);
    if (kind == QLatin1String("withhold"))
        return withholdingForm(ctx);
    if (kind == QLatin1String("vatdereg"))
        return deregistrationForm(ctx);
    return {};
}

} // namespace

const AreaForms &taxForms()
{
    static const AreaForms forms{
        QStringLiteral("vatdeal vatcash vatcoef vatannual customs oss ossrate taxadj rcvground taxaccrue taxexpaccrue taxdeferred taxforecast taxexp withhold vatdereg").split(QLatin1Char(' ')),
        describeTaxForm};
    return forms;
}

} // namespace tolmo::forms
