/*
 * Builds the descriptions of the forms for accounts, partners, opening balances, notes, numbering
 * and similar ledger setup. ledgerSetupForms() pairs a list of form kinds with
 * describeLedgerSetupForm(), which picks a builder by key.kind and, where the builder needs it,
 * passes on key.argument. A builder loads or presets a record, turns it into a list of fields with
 * their options, and returns the map made by makeForm. The argument is usually "new" or the key of
 * a stored record, though some builders read a prefix such as "credit:" or "new:". No mutable
 * state is kept between calls, so each form is built afresh from ctx, and the SQL here only reads.
 */
#include "views/masterdata/LedgerSetupForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "data/ReferenceRepository.h"
#include "services/company/PolicyService.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingRuleService.h"
#include "services/documents/TemplateService.h"
#include "services/ledger/AnalyticsService.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/OpeningBalanceService.h"
#include "services/masterdata/ObjectService.h"
#include "services/masterdata/UnitService.h"
#include "services/sales/PricingService.h"
#include "services/sales/ReceivablesService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormOptions.h"

#include <QSqlQuery>

namespace tolmo::forms {

namespace {

// These three are handed to makeField as its fourth argument, the type of input. They are separate
// from field keys: noteForm has a field whose key is also "text", written there as its own
// literal.
const QString text = QStringLiteral("text");
const QString combo = QStringLiteral("combo");
const QString check = QStringLiteral("check");
const QString save = QStringLiteral("Запиши");
// Joins a code and a name in option labels. Only the label carries it; the value of the option
// stays the bare code.
const QString ledgerSetupSeparator = QStringLiteral(" · ");

// Takes the field by value and returns the changed copy, so it can wrap a makeField call inside a
// list. The key is written even when "on" is false, which lets callers pass a condition such as
// !isNew instead of branching.
QVariantMap readOnly(QVariantMap field, bool on = true)
{
    field.insert(QStringLiteral("readOnly"), on);
    return field;
}

// Sets the placeholder and leaves the value alone: a field with an empty value stays empty however
// its hint reads.
QVariantMap hinted(QVariantMap field, const QString &hint)
{
    field.insert(QStringLiteral("placeholder"), hint);
    return field;
}

// The date new drafts of the period start with.
QDate workingDate(const FormContext &ctx)
{
    // An unset ctx.today would give an invalid QDate, so the system date stands in for it before
    // the period is taken into account.
    return proposedDocumentDate(ctx.db, ctx.period, ctx.today.isValid() ? ctx.today : QDate::currentDate());
}

// ---- accounts and partners -------------------------------------------------

QVariantMap accountForm(const FormContext &ctx, const QString &argument)
{
    // Any argument other than "new" is the account's code, compared as text and not as a numeric
    // id.
    const bool isNew = argument == QLatin1String("new");
    Account account;
    // Gives a new account a selected kind from the start. For a stored account the whole struct is
    // replaced below, so this preset does not survive.
    account.kind = QStringLiteral("active");
    if (!isNew) {
        for (const Account &a : ReferenceRepository(ctx.db).accounts()) {
            if (a.code == argument) {
                account = a;
                break;
            }
        }
    }
    QVariantList kinds;
    for (const QString &kind : ChartService::kinds())
        kinds.append(makeOption(kind, ChartService::kindName(kind)));
    QVariantList analytics;
    // The empty string is a genuine choice among the options, meaning no analytics, so it needs a
    // readable label while its value stays empty.
    for (const QString &option : ChartService::analyticsOptions())
        analytics.append(makeOption(option, option.isEmpty() ? QStringLiteral("без аналитичност") : option));
    const AnalyticsService features(ctx.db, ctx.user);
    QMap<QString, int> levels;
    // Turns the account's features into levels: 1 for optional, 2 for required. A feature with no
    // entry is later read as 0, not kept. So an account with one required and one optional feature
    // shows 2 and 1 for these and 0 for the rest. A blank account has nothing to look up.
    if (!account.code.isEmpty()) {
        for (const AccountFeature &feature : features.accountFeatures(account.code))
            levels.insert(feature.feature, feature.required ? 2 : 1);
    }
    // The values are the same numbers as in levels, written as text, because the field value is
    // compared with them in that form. A new level has to be added in both places.
    const QVariantList levelOptions{makeOption(QStringLiteral("0"), QStringLiteral("не се води")),
                                    makeOption(QStringLiteral("1"), QStringLiteral("по избор")),
                                    makeOption(QStringLiteral("2"), QStringLiteral("задължително"))};
    // The code can be typed only while the account is new, since it is what the account is looked
    // up by. A new account starts ticked as active whatever default the Account struct holds.
    QVariantList fields{
        readOnly(makeField(QStringLiteral("code"), QStringLiteral("Сметка"), account.code, text, {}, true), !isNew),
        makeField(QStringLiteral("kind"), QStringLiteral("Вид"), account.kind, combo, kinds, true),
        makeField(QStringLiteral("name"), QStringLiteral("Наименование"), account.name, text),
        makeField(QStringLiteral("analytics"), QStringLiteral("Аналитичност (описание)"), account.analytics, combo,
                  analytics, true),
        makeField(QStringLiteral("active"), QStringLiteral("Активна"), isNew || account.active, check, {}, true)};
    // One combo for each feature, built at run time from the service's list. The "f_" prefix keeps
    // these keys apart from fixed ones such as "name" or "active"; a feature called dim:3 would
    // get the key "f_dim:3".
    for (const QString &feature : features.allFeatures())
        fields.append(makeField(QStringLiteral("f_") + feature, features.featureName(feature),
                                QString::number(levels.value(feature, 0)), combo, levelOptions, true));
    if (isNew)
        return makeForm(QStringLiteral("Нова сметка"),
                        QStringLiteral("подсметка: номерът започва с номера на груповата сметка, напр. 5031 · "
                                       "признаците важат за сметки, по които се осчетоводява"),
                        save, fields);
    // Movements change only the explanatory line under the heading. The code field is already
    // read-only for every account that is not new.
    const bool moved = !account.code.isEmpty() && ChartService(ctx.db, ctx.user).hasMovements(account.code);
    return makeForm(QStringLiteral("Сметка ") + account.code,
                    moved ? QStringLiteral("сметката има движения: номерът не се променя") : QString(), save, fields);
}

QVariantMap partnerForm(const FormContext &ctx, const QString &argument)
{
    // The defaults are what a new partner starts with. An id of 0 means no stored row was read,
    // and the code below tests the id, not the argument, so an id without a row gives the same
    // form as "new".
    struct Record {
        qint64 id = 0;
        QString name, role = QStringLiteral("Клиент"), eik, vat, city, country = QStringLiteral("BG"), iban;
        bool active = true;
        QString email, address, currency = QStringLiteral("EUR"), language = QStringLiteral("bg");
    } p;
    if (argument != QLatin1String("new")) {
        // COALESCE gives NULL columns a usable text. Currency and language fall back to EUR and
        // bg, as in the struct, but a NULL role becomes empty and not the "Клиент" a new partner
        // gets. The columns are read by position below, so a column added in the middle shifts
        // every index after it.
        QSqlQuery q = ctx.db.exec(
            QStringLiteral("SELECT id, name, COALESCE(role, ''), COALESCE(eik, ''), COALESCE(vat_number, ''), "
                           "COALESCE(city, ''), COALESCE(country, ''), COALESCE(iban, ''), active, "
                           "COALESCE(email, ''), COALESCE(address, ''), COALESCE(currency, 'EUR'), "
                           "COALESCE(language, 'bg') FROM partners WHERE id = ?"),
            {idOf(argument)});
        if (q.next()) {
            p.id = q.value(0).toLongLong();
            p.name = q.value(1).toString();
            p.role = q.value(2).toString();
            p.eik = q.value(3).toString();
            p.vat = q.value(4).toString();
            p.city = q.value(5).toString();
            p.country = q.value(6).toString();
            p.iban = q.value(7).toString();
            p.active = q.value(8).toInt() != 0;
            p.email = q.value(9).toString();
            p.address = q.value(10).toString();
            p.currency = q.value(11).toString();
            p.language = q.value(12).toString();
        }
    }
    QVariantList roles = partnerRoleOptions();
    // A stored role that is no longer among the standard options is put first under its own text.
    // Without it the combo would have no option equal to the partner's value. An empty role adds
    // nothing.
    if (!p.role.isEmpty() && lacksOption(roles, p.role))
        roles.prepend(makeOption(p.role, p.role));
    // Values for a partner without a row. The limit starts empty and not at "0", because blank is
    // how this form shows that there is no limit.
    QString list = QStringLiteral("0");
    QString discount = QStringLiteral("0");
    QString term = QStringLiteral("0");
    QString limit;
    // These terms come from the pricing and receivables services, which look them up by partner
    // id, so they are asked only when a row was found.
    if (p.id != 0) {
        const PricingService pricing(ctx.db, ctx.user);
        const ReceivablesService receivables(ctx.db, ctx.user);
        list = QString::number(pricing.partnerList(p.id));
        discount = pricing.partnerDiscount(p.id).toString();
        term = QString::number(receivables.partnerTerm(p.id));
        // hasLimit separates no limit from a limit of zero: without a limit the text stays empty
        // and the hint "без лимит" shows, while a stored limit is printed even if it is 0.
        const CreditPosition credit = receivables.credit(p.id);
        if (credit.hasLimit)
            limit = credit.limit.toString();
    }
    const QVariantList languages{makeOption(QStringLiteral("bg"), QStringLiteral("български")),
                                 makeOption(QStringLiteral("en"), QStringLiteral("английски"))};
    // List, discount, term and limit carry the texts worked out above; the other values come
    // straight from the record. The payment term options also receive p.id, which is 0 for a new
    // partner.
    const QVariantList fields{
        makeField(QStringLiteral("name"), QStringLiteral("Наименование"), p.name, text),
        makeField(QStringLiteral("role"), QStringLiteral("Вид"), p.role, combo, roles, true),
        makeField(QStringLiteral("country"), QStringLiteral("Държава (код)"), p.country, text, {}, true),
        makeField(QStringLiteral("eik"), QStringLiteral("ЕИК / ЕГН"), p.eik, text, {}, true),
        makeField(QStringLiteral("vat"), QStringLiteral("ИН по ДДС"), p.vat, text, {}, true),
        makeField(QStringLiteral("city"), QStringLiteral("Населено място"), p.city, text, {}, true),
        makeField(QStringLiteral("iban"), QStringLiteral("IBAN"), p.iban, text, {}, true),
        hinted(makeField(QStringLiteral("address"), QStringLiteral("Адрес (ул., №)"), p.address, text),
               QStringLiteral("печата се на фактурата")),
        makeField(QStringLiteral("pricelist"), QStringLiteral("Ценова листа"), list, combo,
                  priceListOptions(ctx.db), true),
        hinted(makeField(QStringLiteral("discount"), QStringLiteral("Търговска отстъпка, %"), discount, text, {}, true),
               QStringLiteral("0")),
        makeField(QStringLiteral("term"), QStringLiteral("Условие на плащане"), term, combo,
                  paymentTermOptions(ctx.db, p.id), true),
        makeField(QStringLiteral("currency"), QStringLiteral("Валута на документите"), p.currency, combo,
                  currencyOptions(ctx.db), true),
        makeField(QStringLiteral("language"), QStringLiteral("Език на фактурите"), p.language, combo, languages, true),
        hinted(makeField(QStringLiteral("limit"), QStringLiteral("Кредитен лимит, EUR"), limit, text, {}, true),
               QStringLiteral("без лимит")),
        hinted(makeField(QStringLiteral("email"), QStringLiteral("Имейл за фактури"), p.email, text),
               QStringLiteral("счетоводство@фирма.bg")),
        makeField(QStringLiteral("active"), QStringLiteral("Активен"), p.id == 0 || p.active, check)};
    // The heading follows p.id as well, so it agrees with whether stored data was loaded.
    return makeForm(p.id != 0 ? p.name : QStringLiteral("Нов контрагент"),
                    QStringLiteral("ЕИК и ИН по ДДС се проверяват по контролната цифра. Северна Ирландия се "
                                   "въвежда с държава XI или с пощенски код BT… в адреса: за стоките тя е в ЕС."),
                    save, fields);
}

// ---- units, objects, policy, opening balances -------------------------------

QVariantMap unitForm(const FormContext &ctx, const QString &argument)
{
    // Units are identified by their code, as accounts are, so the argument is compared with the
    // code and not converted to a number.
    const bool isNew = argument == QLatin1String("new");
    Unit unit;
    if (!isNew) {
        for (const Unit &u : UnitService(ctx.db, ctx.user).units(false)) {
            if (u.code == argument) {
                unit = u;
                break;
            }
        }
    }
    // The code is locked once the unit exists. The active box takes unit.active directly, so for a
    // new unit it shows the default of the Unit struct.
    const QVariantList fields{
        readOnly(makeField(QStringLiteral("code"), QStringLiteral("Означение"), unit.code, text, {}, true), !isNew),
        makeField(QStringLiteral("name"), QStringLiteral("Наименование"), unit.name, text, {}, true),
        makeField(QStringLiteral("active"), QStringLiteral("Активна"), unit.active, check)};
    return makeForm(isNew ? QStringLiteral("Нова мерна единица") : QStringLiteral("Мерна единица ") + unit.code,
                    QString(), save, fields);
}

QVariantMap objectForm(const FormContext &ctx, const QString &argument)
{
    // The blank object stays in place for "new" and also when the service finds nothing for the
    // id. The field list and the heading both tell the two cases apart by object.id being 0.
    CompanyObject object;
    if (argument != QLatin1String("new")) {
        if (const std::optional<CompanyObject> found = ObjectService(ctx.db, ctx.user).object(idOf(argument)))
            object = *found;
    }
    QVariantList kinds;
    // Each kind is a pair: the first part becomes the option's value, the second its label.
    for (const auto &kind : ObjectService::kinds())
        kinds.append(makeOption(kind.first, kind.second));
    const QVariantList fields{
        makeField(QStringLiteral("code"), QStringLiteral("Код"), object.code, text, {}, true),
        makeField(QStringLiteral("kind"), QStringLiteral("Вид"), object.kind, combo, kinds, true),
        makeField(QStringLiteral("name"), QStringLiteral("Наименование"), object.name, text),
        makeField(QStringLiteral("address"), QStringLiteral("Адрес"), object.address, text),
        makeField(QStringLiteral("active"), QStringLiteral("Активен"), object.id == 0 || object.active, check)};
    return makeForm(object.id != 0 ? object.name : QStringLiteral("Нов обект"),
                    QStringLiteral("място, където фирмата работи: офис, магазин, склад"), save, fields);
}

QVariantMap policyForm(const FormContext &ctx)
{
    const AccountingPolicy policy = PolicyService(ctx.db, ctx.user).policy();
    // The threshold comes first, then one field for each entry of deprRates. The key is "rate"
    // plus the category, so category 2 gives "rate2", and a category missing from the map gets no
    // field. In the label only %1 is replaced; the lone % after it is printed as it stands.
    QVariantList fields{makeField(QStringLiteral("threshold"),
                                  QStringLiteral("Праг на същественост за дълготраен актив, EUR (0 = няма)"),
                                  policy.assetThreshold.toString(), text)};
    // QMap keeps the categories in ascending order of their text.
    for (auto it = policy.deprRates.cbegin(); it != policy.deprRates.cend(); ++it)
        fields.append(makeField(QStringLiteral("rate") + it.key(),
                                QStringLiteral("Счетоводна норма за категория %1, %").arg(it.key()),
                                it.value().toString(), text, {}, true));
    return makeForm(QStringLiteral("Счетоводна политика"),
                    QStringLiteral("нормите се предлагат за нов актив, когато полето за норма е празно; "
                                   "сторнирането и одобрението се сменят от „Настройки“"),
                    save, fields);
}

QVariantMap openingForm(const FormContext &ctx, const QString &argument)
{
    // The working period decides the year: it limits which balances are searched and appears in
    // the heading. With a period in March 2025 the form is about balances at 01.01.2025, and the
    // id of a balance from another year is not looked for.
    const int year = ctx.period.year();
    OpeningBalance balance;
    if (argument != QLatin1String("new")) {
        for (const OpeningBalance &b : OpeningBalanceService(ctx.db, ctx.user).balances(year)) {
            // The id is turned into text for the comparison, so an argument that is not a number
            // simply matches nothing.
            if (QString::number(b.id) == argument) {
                balance = b;
                break;
            }
        }
    }
    // An advance still to be reported is one person's: on 422 the balance
    // names its employee, as the accountable persons' register reads it.
    QVariantList employees{makeOption(QStringLiteral("0"), QStringLiteral("— без служител —"))};
    // Employees are listed by name, with the id settling the order of equal names. Their ids are
    // used as text, like the "0" option above, which is the one selected when the balance has an
    // employeeId of 0.
    QSqlQuery staff = ctx.db.exec(QStringLiteral("SELECT id, name FROM employee_persons ORDER BY name, id"));
    while (staff.next())
        employees.append(makeOption(staff.value(0).toString(), staff.value(1).toString()));
    // The balance is stored as one signed amount and shown in two columns. Above zero it goes to
    // debit; below zero it is negated and goes to credit: -12550 cents leaves debit blank and
    // shows 125.50 in credit. Zero leaves both blank. The foreign amount is shown without its
    // sign, since the column already tells the side, and only when the balance has a currency; an
    // empty currency is shown as EUR.
    const QVariantList fields{
        makeField(QStringLiteral("account"), QStringLiteral("Сметка"), balance.accountCode, combo,
                  accountOptions(ctx.db, true)),
        makeField(QStringLiteral("partner"), QStringLiteral("Контрагент"), QString::number(balance.partnerId), combo,
                  partnerOptions(ctx.db)),
        hinted(makeField(QStringLiteral("employee"), QStringLiteral("Подотчетно лице"), QString::number(balance.employeeId),
                         combo, employees),
               QStringLiteral("за сметка 422: служителят, който дължи отчет или на когото се дължи")),
        makeField(QStringLiteral("debit"), QStringLiteral("Дебит"),
                  balance.amount.cents > 0 ? balance.amount.toString() : QString(), text, {}, true),
        makeField(QStringLiteral("credit"), QStringLiteral("Кредит"),
                  balance.amount.cents < 0 ? (-balance.amount).toString() : QString(), text, {}, true),
        makeField(QStringLiteral("currency"), QStringLiteral("Валута"),
                  balance.currency.isEmpty() ? QStringLiteral("EUR") : balance.currency, combo, currencyOptions(ctx.db), true),
        hinted(makeField(QStringLiteral("fxAmount"), QStringLiteral("Сума във валута"),
                         balance.currency.isEmpty() ? QString()
                                                    : (balance.fxAmount.cents < 0 ? -balance.fxAmount : balance.fxAmount).toString(),
                         text, {}, true),
               QStringLiteral("за пари и вземания във валута"))};
    return makeForm(QStringLiteral("Начално салдо към 01.01.%1").arg(year),
                    QStringLiteral("сметки от раздели 1–5; контрагент за сметките, водени по контрагенти; "
                                   "валутна сметка и със сумата във валута"),
                    save, fields);
}

// ---- templates, corrections, notes ------------------------------------------

QVariantMap templateForm(const FormContext &ctx, const QString &argument)
{
    const TemplateService templates(ctx.db, ctx.user);
    // Three shapes of argument are told apart: "use" makes a document from a template, "new:" plus
    // a document id starts a template from that document, and anything else is the id of a stored
    // template.
    if (argument == QLatin1String("use")) {
        QVariantList options;
        for (const DocTemplate &t : templates.templates(true))
            options.append(makeOption(QString::number(t.id),
                                      QStringLiteral("%1 · %2 · %3").arg(t.name, t.reference, t.total.toString())));
        // The first template is preselected by reading the value back from its option map. The
        // check for an empty list must come first, because constFirst() may not be called on one;
        // with no templates the value is empty.
        const QString first =
            options.isEmpty() ? QString() : options.constFirst().toMap().value(QStringLiteral("value")).toString();
        const QVariantList fields{
            makeField(QStringLiteral("template"), QStringLiteral("Шаблон"), first, combo, options),
            dateField(QStringLiteral("date"), QStringLiteral("Дата"), dateText(workingDate(ctx)))};
        return makeForm(QStringLiteral("Нов документ от шаблон"),
                        QStringLiteral("копие като чернова; месецът в основанието се сменя"),
                        QStringLiteral("Създай"), fields);
    }
    DocTemplate t;
    // mid(4) drops the four characters of "new:", so "new:17" loads document 17. Only a name and a
    // day are proposed from it. The template's id is not set here, so the heading still speaks of
    // a new template. If the document does not load, the blank template is used.
    if (argument.startsWith(QLatin1String("new:"))) {
        if (const std::optional<Document> doc = DocumentRepository(ctx.db).load(idOf(argument.mid(4)))) {
            // Proposes the start of the document's basis as the name, at most 40 characters; a
            // shorter basis is taken whole.
            t.name = doc->basis.left(40);
            // A document dated 31 January proposes day 31. QDate::day() returns 0 for an invalid
            // date, which is no day of a month, so an undated document proposes day 1.
            t.day = doc->date.isValid() ? doc->date.day() : 1;
        }
    } else if (const std::optional<DocTemplate> found = templates.templ(idOf(argument))) {
        t = *found;
    }
    // The values are plain counts of months, matched as text with intervalMonths: 3 selects "3
    // месеца".
    const QVariantList intervals{makeOption(QStringLiteral("1"), QStringLiteral("месец")),
                                 makeOption(QStringLiteral("2"), QStringLiteral("2 месеца")),
                                 makeOption(QStringLiteral("3"), QStringLiteral("3 месеца")),
                                 makeOption(QStringLiteral("6"), QStringLiteral("6 месеца")),
                                 makeOption(QStringLiteral("12"), QStringLiteral("12 месеца"))};
    const QVariantList fields{
        makeField(QStringLiteral("name"), QStringLiteral("Име"), t.name, text),
        makeField(QStringLiteral("monthly"), QStringLiteral("Периодичен (всеки месец)"), t.monthly, check, {}, true),
        makeField(QStringLiteral("day"), QStringLiteral("Ден от месеца"), QString::number(t.day), text, {}, true),
        makeField(QStringLiteral("interval"), QStringLiteral("Повтаря се на всеки"), QString::number(t.intervalMonths),
                  combo, intervals, true),
        placeholderField(QStringLiteral("end"), QStringLiteral("Последна дата"), dateText(t.endDate),
                         QStringLiteral("празно = безсрочно")),
        makeField(QStringLiteral("active"), QStringLiteral("Активен"), t.id == 0 || t.active, check)};
    return makeForm(t.id != 0 ? QStringLiteral("Шаблон „%1“").arg(t.name) : QStringLiteral("Нов шаблон"),
                    QStringLiteral("от документа се копират контрагент, основание и статии"), save, fields);
}

// The accounts of income and expense, after a choice of none.
QVariantList resultAccountOptions(const Database &db)
{
    // The empty value comes first and is also what correctionForm passes as the field's value, so
    // the choice is none until the user picks an account.
    QVariantList options{makeOption(QString(), QStringLiteral("—"))};
    for (const QVariant &option : accountOptions(db, false)) {
        const QString code = option.toMap().value(QStringLiteral("value")).toString();
        // Only the first character counts, so subaccounts come along with their group: 602 and
        // 7031 pass, 411 and 503 do not.
        if (code.startsWith(QLatin1Char('6')) || code.startsWith(QLatin1Char('7')))
            options << option;
    }
    return options;
}

QVariantMap correctionForm(const FormContext &ctx)
{
    // Debit and credit share one list, read once. Both fields start empty, so neither side of the
    // entry is proposed.
    const QVariantList accounts = accountOptions(ctx.db, false);
    // The period of the error is proposed as the month before the working one, and QDate carries
    // the year over: January 2025 gives 12.2024. It is an ordinary text that can be overwritten.
    // The document's own date still comes from the working period.
    const QVariantList fields{
        dateField(QStringLiteral("date"), QStringLiteral("Дата на документа"), dateText(workingDate(ctx))),
        placeholderField(QStringLiteral("period"), QStringLiteral("Грешката е от период"),
                         ctx.period.addMonths(-1).toString(QStringLiteral("MM.yyyy")), QStringLiteral("мм.гггг")),
        makeField(QStringLiteral("reason"), QStringLiteral("Какво се коригира"), QString(), text),
        makeField(QStringLiteral("debit"), QStringLiteral("Дебит"), QString(), combo, accounts, true),
        makeField(QStringLiteral("credit"), QStringLiteral("Кредит"), QString(), combo, accounts, true),
        makeField(QStringLiteral("amount"), QStringLiteral("Сума, EUR"), QString(), text, {}, true),
        makeField(QStringLiteral("partner"), QStringLiteral("Контрагент"), QStringLiteral("0"), combo,
                  partnerOptions(ctx.db), true),
        // Through the equity, the line of the income statement the error
        // belongs to: its year's comparatives are restated with it.
        makeField(QStringLiteral("result"), QStringLiteral("При корекция през капитала: сметка на прихода или разхода"),
                  QString(), combo, resultAccountOptions(ctx.db), true)};
    return makeForm(QStringLiteral("Корекция от минал период"),
                    QStringLiteral("статия в текущия период; миналият период не се променя. Грешна статия се "
                                   "обръща с разменени дебит и кредит."),
                    QStringLiteral("Създай чернова"), fields);
}

// What a note may still take from an invoice: nothing when the invoice is
// no posted sales invoice or is reversed; a credit note nothing when the
// invoice's balance is used up. Empty when a note may be issued.
QString noteRefusal(const Document &invoice, bool credit, Money balance)
{
    // The checks run from the most basic to the most specific and the first that fails supplies
    // the message, so an invoice that is not posted is reported as such before its balance
    // matters. Type ФП passes as well as ФА, because noteForm also handles notes to purchase
    // invoices. The balance can stop a credit note but never a debit note.
    const QString title = credit ? QStringLiteral("Кредитно известие") : QStringLiteral("Дебитно известие");
    if (invoice.typeCode != QStringLiteral("ФА") && invoice.typeCode != QStringLiteral("ФП"))
        return QStringLiteral("%1 се издава към фактура за продажба.").arg(title);
    if (!invoice.posted)
        return QStringLiteral("Фактурата не е осчетоводена.");
    if (invoice.reversed)
        return QStringLiteral("Фактурата е сторнирана изцяло.");
    if (credit && balance.cents <= 0)
        return QStringLiteral("От фактурата не остава сума за кредитно известие.");
    return QString();
}

// The quantity of each item of the invoice that earlier credit notes, still
// standing, have already taken back.
QMap<qint64, qint64> creditedQuantities(const Database &db, qint64 invoiceId)
{
    // Quantities are in millionths, the same scale as Decimal::value of an invoice line, so
    // noteForm can subtract them directly: 2.5 pieces are 2500000. Changing the scale on one side
    // only would make the remaining quantities wrong.
    QMap<qint64, qint64> credited;
    // ABS makes the sum independent of the sign a note's line is stored with. A note counts only
    // if it is posted and no posted document reverses it through storno_of; once reversed, its
    // goods can be returned again. Lines without an item return no goods and are left out.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT l.item_id, SUM(ABS(l.quantity_micros)) FROM document_lines l "
                       "JOIN documents n ON n.id = l.document_id "
                       "WHERE n.related_doc_id = ? AND n.type_code = 'КИ' AND n.status = 'posted' "
                       "AND l.item_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM documents r "
                       "WHERE r.storno_of = n.id AND r.status = 'posted') GROUP BY l.item_id"),
        {invoiceId});
    // GROUP BY gives one row for each item, so insert() never overwrites an earlier sum. An item
    // that was never credited has no entry, and the caller reads it as 0 through QMap::value().
    while (q.next())
        credited.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
    return credited;
}

QVariantMap noteForm(const FormContext &ctx, const QString &argument)
{
    // The argument is a prefix, a colon and the invoice id, as in "credit:25". Only "credit:"
    // gives a credit note; any other prefix gives a debit note. With no colon, or when the invoice
    // does not load, the result is an empty map and not a form.
    const bool credit = argument.startsWith(QLatin1String("credit:"));
    const qsizetype colon = argument.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    const std::optional<Document> invoice = DocumentRepository(ctx.db).load(idOf(argument.mid(colon + 1)));
    if (!invoice)
        return {};
    // A purchase invoice takes the note its supplier issued: under the
    // supplier's number, correcting the price only.
    const bool purchase = invoice->typeCode == QStringLiteral("ФП");
    const QString title = credit ? QStringLiteral("Кредитно известие") : QStringLiteral("Дебитно известие");
    const QString heading = purchase ? QStringLiteral("%1 от доставчика към %2").arg(title, invoice->reference())
                                     : QStringLiteral("%1 към %2").arg(title, invoice->reference());
    // Needed before the refusal check, which tests it for credit notes, and used again in the text
    // that tells how much of the invoice is left.
    const Money balance = DocumentService(ctx.db, ctx.user, PostingAccounts::standard()).invoiceBalance(invoice->id);
    const QString refusal = noteRefusal(*invoice, credit, balance);
    // The refusal is returned as a closed form under the same heading, so the user sees the reason
    // and none of the entry fields are built.
    if (!refusal.isEmpty())
        return closedForm(heading, refusal);

    // The option with the empty value is a note without goods, one that changes the price only.
    // The item field starts with an empty value, so this is the initial choice.
    QVariantList items{makeOption(QString(), credit ? QStringLiteral("без стока: отстъпка или намаление на цената")
                                                    : QStringLiteral("без стока: увеличение на цената"))};
    // A credit note offers only the goods not yet taken back, with what is
    // left of each; two lines of one item share what is left.
    QMap<qint64, qint64> credited = credit ? creditedQuantities(ctx.db, invoice->id) : QMap<qint64, qint64>();
    // Earlier returns are used up line by line. Take an item on two lines of 3 and 5 pieces with 4
    // already credited: the first line absorbs 3, has nothing left and is skipped; the second
    // absorbs the remaining 1 and is offered with 4.
    for (const DocLine &line : invoice->docLines) {
        // Lines without an item have no goods to name. For a purchase invoice every line is
        // skipped, which leaves just the choice without goods.
        if (line.itemId <= 0 || purchase)
            continue;
        // A copy, since the remainder is worked out in it and the invoice's own line must stay as
        // loaded. On a debit note it keeps the full quantity of the line.
        Decimal quantity = line.quantity;
        if (credit) {
            // A line cannot absorb more than its own quantity. What it absorbs is taken off the
            // map at once, so that the next line of the same item does not subtract it a second
            // time.
            const qint64 taken = qMin(credited.value(line.itemId), quantity.value);
            credited[line.itemId] -= taken;
            quantity.value -= taken;
            if (quantity.value <= 0)
                continue;
        }
        items.append(makeOption(QString::number(line.itemId),
                                QStringLiteral("%1 · %2 %3 по %4")
                                    .arg(line.description, quantity.toString(), line.unit, line.price.toString())));
    }
    // A note is taxed at a rate of its invoice: the form offers those alone.
    const QList<Decimal> invoiceRates =
        DocumentService(ctx.db, ctx.user, PostingAccounts::standard()).invoiceRates(invoice->id);
    QVariantList rates;
    for (const Decimal &rate : invoiceRates)
        rates << makeOption(rate.toString(), rate.toString() + QStringLiteral(" %"));
    // Used only when the service returns no rates for the invoice; without these three the rate
    // combo would have nothing to choose from.
    if (rates.isEmpty())
        rates = {makeOption(QStringLiteral("20"), QStringLiteral("20 %")), makeOption(QStringLiteral("9"), QStringLiteral("9 %")),
                 makeOption(QStringLiteral("0"), QStringLiteral("0 %"))};
    // Starts from the invoice's own rate, or 20 if it has none. When the invoice does have listed
    // rates and its own is missing or not among them, the last listed one is taken, so the preset
    // is one of the offered options. With rates 9 and 20 and no rate on the invoice itself, the
    // preset is 20.
    QString presetRate = invoice->vatRate ? invoice->vatRate->toString() : QStringLiteral("20");
    if (!invoiceRates.isEmpty() && !(invoice->vatRate && invoiceRates.contains(*invoice->vatRate)))
        presetRate = invoiceRates.last().toString();
    // The date starts from ctx.today and not from workingDate(), so the working period does not
    // move it. The list is not const because the purchase case changes it below.
    QVariantList fields{
        dateField(QStringLiteral("date"), QStringLiteral("Дата"), dateText(ctx.today)),
        makeField(QStringLiteral("rate"), QStringLiteral("Ставка на ДДС"), presetRate, combo, rates, true),
        makeField(QStringLiteral("reason"), QStringLiteral("Основание за известието"), QString(), text),
        makeField(QStringLiteral("item"), credit ? QStringLiteral("Върната стока") : QStringLiteral("Стока"), QString(),
                  combo, items),
        makeField(QStringLiteral("text"), QStringLiteral("Описание на реда"), QString(), text),
        makeField(QStringLiteral("qty"), QStringLiteral("Количество"), QStringLiteral("1"), text, {}, true),
        makeField(QStringLiteral("price"), QStringLiteral("Единична цена без ДДС"), QString(), text, {}, true)};
    if (purchase) {
        fields.prepend(makeField(QStringLiteral("number"), QStringLiteral("Номер на известието"), QString(), text));
        // Prepending the number has just moved the date from index 0 to index 1. The date is
        // replaced by the same key and value under a label that speaks of the note, so the two
        // statements must stay in this order and the date must stay first in the list above.
        fields[1] = dateField(QStringLiteral("date"), QStringLiteral("Дата на известието"), dateText(ctx.today));
        return makeForm(heading,
                        QStringLiteral("от фактурата остават %1 EUR · въведете номера и датата от известието на "
                                       "доставчика; корекцията влиза в дневника за покупките на месеца на известието "
                                       "и се осчетоводява веднага")
                            .arg(balance.toString()),
                        QStringLiteral("Въведи"), fields);
    }
    // A note to a sales invoice has no number field, since its number comes from the invoice
    // series. The sentence about goods going back to the warehouse is added for credit notes only;
    // for a debit note %2 becomes empty.
    return makeForm(heading,
                    QStringLiteral("от фактурата остават %1 EUR · известието взима пореден номер от серията на "
                                   "фактурите и се осчетоводява веднага%2")
                        .arg(balance.toString(),
                             credit ? QStringLiteral(" · върната стока се връща в склада") : QString()),
                    QStringLiteral("Издай"), fields);
}

// ---- numbering and posting rules --------------------------------------------

QVariantMap rangeForm(const FormContext &ctx)
{
    // Offers only document types that are numbered automatically and have no value in their series
    // column. Each label shows the code and the name, while the value is the code alone.
    QVariantList types;
    QSqlQuery q = ctx.db.exec(QStringLiteral(
        "SELECT code, name FROM doc_types WHERE numbering = 'auto' AND series IS NULL ORDER BY rowid"));
    while (q.next())
        types.append(makeOption(q.value(0).toString(), q.value(0).toString() + ledgerSetupSeparator + q.value(1).toString()));
    // ФА is preselected. The bounds are left blank and not proposed, so the user has to enter both
    // numbers of the range.
    const QVariantList fields{
        makeField(QStringLiteral("type"), QStringLiteral("Вид документ"), QStringLiteral("ФА"), combo, types, true),
        makeField(QStringLiteral("name"), QStringLiteral("Име на серията"), QString(), text, {}, true),
        makeField(QStringLiteral("first"), QStringLiteral("Първи номер"), QString(), text, {}, true),
        makeField(QStringLiteral("last"), QStringLiteral("Последен номер"), QString(), text, {}, true)};
    return makeForm(QStringLiteral("Нова серия за номерация"),
                    QStringLiteral("втори кочан номера за същия вид документ, например за друг обект. Номерата ѝ са "
                                   "над използваните досега и не се застъпват с друга серия."),
                    QStringLiteral("Създай"), fields);
}

QVariantMap seriesForm(const FormContext &ctx, const QString &code)
{
    // Here the argument is the code of a document type, bound as a parameter to find its row in
    // doc_series. The stored next number becomes the field's starting value.
    const qint64 next =
        ctx.db.scalar(QStringLiteral("SELECT next_no FROM doc_series WHERE type_code = ?"), {code}).toLongLong();
    const QVariantList fields{
        makeField(QStringLiteral("next"), QStringLiteral("Следващ номер"), QString::number(next), text)};
    return makeForm(QStringLiteral("Номерация на ") + code,
                    QStringLiteral("само докато поредицата няма осчетоводени документи"), save, fields);
}

QVariantMap ruleForm(const FormContext &ctx, const QString &argument)
{
    // A new rule starts as a bank text rule. When the service finds the id, the whole struct is
    // replaced, kind included; otherwise the blank rule stays and its id of 0 gives the heading
    // for a new one.
    PostingRule rule;
    rule.kind = QStringLiteral("bank_text");
    if (argument != QLatin1String("new")) {
        if (const std::optional<PostingRule> found = PostingRuleService(ctx.db, ctx.user).rule(idOf(argument)))
            rule = *found;
    }
    // An empty account in a rule stands for the bank account itself. The option put first gives
    // that empty value a label, and it is what shows for a side the rule leaves blank.
    QVariantList accounts = accountOptions(ctx.db, false);
    accounts.prepend(makeOption(QString(), QStringLiteral("— банковата сметка —")));
    const QVariantList kinds{makeOption(QStringLiteral("bank_text"), QStringLiteral("Банково движение с текст")),
                             makeOption(QStringLiteral("partner"), QStringLiteral("Фактура от доставчик"))};
    // The VAT rate is optional: without one the field is blank and shows its hint, while a stored
    // rate of 0 is printed, so the two cases stay apart.
    const QVariantList fields{
        makeField(QStringLiteral("kind"), QStringLiteral("Вид"), rule.kind, combo, kinds, true),
        makeField(QStringLiteral("match"), QStringLiteral("Текст или име на доставчика"), rule.match, text, {}, true),
        makeField(QStringLiteral("debit"), QStringLiteral("Дебит"), rule.debit, combo, accounts, true),
        makeField(QStringLiteral("credit"), QStringLiteral("Кредит"), rule.credit, combo, accounts, true),
        placeholderField(QStringLiteral("rate"), QStringLiteral("ДДС, %"),
                         rule.vatRate ? rule.vatRate->toString() : QString(), QStringLiteral("само за доставчик")),
        makeField(QStringLiteral("note"), QStringLiteral("Текст на статията"), rule.note, text, {}, true),
        makeField(QStringLiteral("active"), QStringLiteral("Активно"), rule.id == 0 || rule.active, check)};
    return makeForm(rule.id != 0 ? QStringLiteral("Правило за контиране") : QStringLiteral("Ново правило за контиране"),
                    QStringLiteral("доставчик: сметка и ДДС на фактурата · банка: текст в основанието или името"), save,
                    fields);
}

// ---- dimensions and the account map ----------------------------------------

QVariantMap dimensionForm(const FormContext &ctx, const QString &argument)
{
    Dimension dimension;
    // "new" needs no branch of its own: it equals no id written as text, so the loop ends without
    // a match and the blank dimension is used.
    for (const Dimension &d : AnalyticsService(ctx.db, ctx.user).dimensions(false)) {
        if (QString::number(d.id) == argument) {
            dimension = d;
            break;
        }
    }
    const QVariantList fields{
        placeholderField(QStringLiteral("code"), QStringLiteral("Код"), dimension.code, QStringLiteral("напр. РЦ")),
        makeField(QStringLiteral("active"), QStringLiteral("Активен"), dimension.id == 0 || dimension.active, check,
                  {}, true),
        makeField(QStringLiteral("name"), QStringLiteral("Наименование"), dimension.name, text)};
    return makeForm(dimension.id != 0 ? QStringLiteral("Признак „%1“").arg(dimension.name)
                                      : QStringLiteral("Нов аналитичен признак"),
                    QStringLiteral("свободно измерение на статиите, напр. разходен център или проект; включва се по "
                                   "сметка от сметкоплана"),
                    save, fields);
}

QVariantMap dimvalueForm(const FormContext &ctx, const QString &argument)
{
    DimensionValue value;
    // A value always belongs to a dimension. For a new one the argument names it, so "new:3"
    // starts a value of dimension 3; for a stored one the argument is the value's own id and the
    // dimension is read from its row.
    if (argument.startsWith(QLatin1String("new:"))) {
        value.dimensionId = idOf(argument.mid(4));
    } else {
        QSqlQuery q = ctx.db.exec(
            QStringLiteral("SELECT id, dimension_id, code, name, active FROM dimension_values WHERE id = ?"),
            {idOf(argument)});
        if (q.next()) {
            value.id = q.value(0).toLongLong();
            value.dimensionId = q.value(1).toLongLong();
            value.code = q.value(2).toString();
            value.name = q.value(3).toString();
            value.active = q.value(4).toInt() != 0;
        }
    }
    // Must come after both branches, since either of them may set dimensionId. AnalyticsService is
    // asked for the name under a feature key, "dim:3" for dimension 3, and the name is used in
    // both headings.
    const QString dimension =
        AnalyticsService(ctx.db, ctx.user).featureName(QStringLiteral("dim:%1").arg(value.dimensionId));
    const QVariantList fields{
        makeField(QStringLiteral("code"), QStringLiteral("Код"), value.code, text, {}, true),
        makeField(QStringLiteral("active"), QStringLiteral("Активна"), value.id == 0 || value.active, check, {}, true),
        makeField(QStringLiteral("name"), QStringLiteral("Наименование"), value.name, text)};
    // The advice to deactivate a value instead of deleting it concerns stored values only, so a
    // new value gets its own heading and no explanatory text.
    if (value.id != 0)
        return makeForm(QStringLiteral("%1: %2").arg(dimension, value.name),
                        QStringLiteral("стойност, използвана в статии, не се изтрива: направете я неактивна"), save,
                        fields);
    return makeForm(QStringLiteral("Нова стойност на „%1“").arg(dimension), QString(), save, fields);
}

QVariantMap accmapForm(const FormContext &ctx)
{
    // Two lists from one pass over the chart: an inactive account can still be the old side of a
    // mapping, but only an active one can be the new side.
    QVariantList olds;
    QVariantList news;
    for (const Account &account : ReferenceRepository(ctx.db).accounts()) {
        // Group accounts are offered on neither side.
        if (account.kind == QLatin1String("group"))
            continue;
        const QVariantMap option = makeOption(account.code, account.code + ledgerSetupSeparator + account.name);
        olds.append(option);
        if (account.active)
            news.append(option);
    }
    // Both accounts start empty, so no pair is proposed and the user chooses each side.
    const QVariantList fields{makeField(QStringLiteral("old"), QStringLiteral("Стара сметка"), QString(), combo, olds),
                              makeField(QStringLiteral("new"), QStringLiteral("Нова сметка"), QString(), combo, news),
                              makeField(QStringLiteral("note"), QStringLiteral("Бележка"), QString(), text)};
    return makeForm(QStringLiteral("Съответствие на сметки"),
                    QStringLiteral("салдото на старата сметка ще се прехвърли по новата; новата сметка се добавя "
                                   "преди това в сметкоплана"),
                    save, fields);
}

QVariantMap maptransferForm(const FormContext &ctx)
{
    // The transfer is dated by default at the end of the working month: a period in February 2025
    // gives 28 February. Immediate posting starts unticked, so it has to be chosen deliberately.
    const QVariantList fields{
        dateField(QStringLiteral("date"), QStringLiteral("Към дата"),
                  dateText(lastDayOfMonth(ctx.period.year(), ctx.period.month()))),
        makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, check, {}, true)};
    return makeForm(QStringLiteral("Прехвърляне на салдата"),
                    QStringLiteral("един мемориален ордер прехвърля салдата на старите сметки по новите, контрагент по "
                                   "контрагент; след осчетоводяването старите сметки стават неактивни"),
                    QStringLiteral("Създай ордера"), fields);
}

QVariantMap describeLedgerSetupForm(const FormContext &ctx, const FormKey &key)
{
    // Kinds are compared exactly, including case. A new kind needs a branch here and its name in
    // the list of ledgerSetupForms(). The policy, correction, range, accmap and maptransfer forms
    // take no argument, so whatever the key carries for them is ignored.
    const QString &kind = key.kind;
    const QString &argument = key.argument;
    if (kind == QLatin1String("account"))
        return accountForm(ctx, argument);
    if (kind == QLatin1String("partner"))
        return partnerForm(ctx, argument);
    if (kind == QLatin1String("unit"))
        return unitForm(ctx, argument);
    if (kind == QLatin1String("object"))
        return objectForm(ctx, argument);
    if (kind == QLatin1String("policy"))
        return policyForm(ctx);
    if (kind == QLatin1String("opening"))
        return openingForm(ctx, argument);
    if (kind == QLatin1String("template"))
        return templateForm(ctx, argument);
    if (kind == QLatin1String("correction"))
        return correctionForm(ctx);
    if (kind == QLatin1String("note"))
        return noteForm(ctx, argument);
    if (kind == QLatin1String("range"))
        return rangeForm(ctx);
    if (kind == QLatin1String("series"))
        return seriesForm(ctx, argument);
    if (kind == QLatin1String("rule"))
        return ruleForm(ctx, argument);
    if (kind == QLatin1String("dimension"))
        return dimensionForm(ctx, argument);
    if (kind == QLatin1String("dimvalue"))
        return dimvalueForm(ctx, argument);
    if (kind == QLatin1String("accmap"))
        return accmapForm(ctx);
    if (kind == QLatin1String("maptransfer"))
        return maptransferForm(ctx);
    // An unknown kind gives an empty map, the same result noteForm gives for an argument it cannot
    // use, so callers have to expect a map without fields.
    return {};
}

} // namespace

const AreaForms &ledgerSetupForms()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers. The names are split at single spaces: a doubled space would add an empty
    // kind to the list, and a missing one would join two kinds into one.
    static const AreaForms forms{
        QStringLiteral("account partner unit object policy opening template correction note range series rule "
                       "dimension dimvalue accmap maptransfer")
            .split(QLatin1Char(' ')),
        describeLedgerSetupForm};
    return forms;
}

} // namespace tolmo::forms
