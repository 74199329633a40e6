/*
 * Turns the text values of a submitted form into calls on the ledger, master data and document
 * services, and turns the outcome into the answer map for the form. submitLedgerSetupForm picks a
 * handler by the form key's kind and hands it the database and user from the context. A handler
 * reads its fields, may return an error before touching any service, and otherwise passes the
 * service's IdResult to finishResult with the success message. Accounts, partners and opening
 * balances take several writes, so these handlers group them in a Transaction that is committed
 * only when the steps succeeded.
 */
#include "views/masterdata/LedgerSetupForms.h"

#include "views/forms/FormSubmit.h"


#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/company/PolicyService.h"
#include "services/documents/AccountMapService.h"
#include "services/documents/CorrectionService.h"
#include "services/documents/DocumentService.h"
#include "services/documents/NumberingService.h"
#include "services/documents/PostingRuleService.h"
#include "services/documents/TemplateService.h"
#include "services/ledger/AnalyticsService.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/OpeningBalanceService.h"
#include "services/masterdata/ObjectService.h"
#include "services/masterdata/PartnerService.h"
#include "services/masterdata/UnitService.h"
#include "services/sales/PricingService.h"
#include "services/sales/ReceivablesService.h"

#include <QSqlQuery>

using namespace tolmo;
using namespace tolmo::forms;

namespace {

// The key's argument is either this word or a reference to an existing record. Handlers that build
// an id map the word to 0, which the services receive for a record not yet stored; units and
// accounts pass the answer on as a flag instead, as they are keyed by code.
bool isNew(const QString &argument)
{
    return argument == QLatin1String("new");
}

// A whole number the user must give: nothing for an empty or other text.
std::optional<qint64> strictInteger(const QVariantMap &values, const QString &key)
{
    bool ok = false;
    // Base 10 is fixed, so "0x10" is refused and "010" reads as 10, not as octal 8. Text beyond 64
    // bits also clears ok. The empty answer lets the caller tell a missing number from a typed 0.
    const qint64 number = formValue(values, key).toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

// An id that also reads 0 when it does not fit 32 bits.
int smallInteger(const QVariantMap &values, const QString &key)
{
    return formInt(values, key).value_or(0);
}

// Adds the id of the saved or created record to an answer that finishResult has already built.
// After a failure the key is absent, so a reader of the answer must not count on finding it.
QVariantMap withId(QVariantMap answer, const IdResult &result)
{
    if (result.ok())
        answer.insert(QStringLiteral("id"), result.id);
    return answer;
}

// ---- master data ------------------------------------------------------------

QVariantMap submitObject(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                         const QVariantMap &values)
{
    CompanyObject object;
    object.id = isNew(argument) ? 0 : idOf(argument);
    object.code = formValue(values, QStringLiteral("code"));
    object.name = formValue(values, QStringLiteral("name"));
    object.kind = formValue(values, QStringLiteral("kind"));
    object.address = formValue(values, QStringLiteral("address"));
    object.active = formFlag(values, QStringLiteral("active"));
    return finishResult(ctx, ObjectService(db, user).save(object),
                        QStringLiteral("Обектът %1 е записан.").arg(object.name.simplified()));
}

QVariantMap submitUnit(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                       const QVariantMap &values)
{
    // The unit has no id here: its code comes from the form, and the flag passed to save tells
    // creation from editing.
    Unit unit;
    unit.code = formValue(values, QStringLiteral("code"));
    unit.name = formValue(values, QStringLiteral("name"));
    unit.active = formFlag(values, QStringLiteral("active"));
    return finishResult(ctx, UnitService(db, user).save(unit, isNew(argument)),
                        QStringLiteral("Мерната единица е записана."));
}

QVariantMap submitPolicy(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    QString thresholdText = formValue(values, QStringLiteral("threshold"));
    // An empty threshold means zero, but other text that does not parse is an error. Without this
    // step a cleared field would go to Money::parse as an empty text.
    if (thresholdText.isEmpty())
        thresholdText = QStringLiteral("0");
    const std::optional<Money> threshold = Money::parse(thresholdText);
    if (!threshold)
        return errorResult(QStringLiteral("Прагът е сума в евро, например 500,00."));
    // The rate fields are not a fixed list, so they are collected by prefix. The four letters of
    // "rate" are cut off and the rest becomes the map key: a field "rateX" with value "5" is
    // stored as "X" → "5". The values go on as text; they are not parsed here.
    QMap<QString, QString> rates;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("rate")))
            rates.insert(it.key().mid(4), it.value().toString());
    }
    return finishResult(ctx, PolicyService(db, user).save(*threshold, rates),
                        QStringLiteral("Счетоводната политика е записана."));
}

// Saves the account through ChartService and then its analytic features through AnalyticsService.
// The order matters, since the features are attached to a code that has to exist first, and both
// writes share one transaction.
QVariantMap submitAccount(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                          const QVariantMap &values)
{
    const bool fresh = isNew(argument);
    AccountInput input;
    // For an existing account the code comes from the form key, so a changed code field cannot
    // rename the account or redirect the save to another one.
    input.code = fresh ? formValue(values, QStringLiteral("code")) : argument;
    input.name = formValue(values, QStringLiteral("name"));
    input.kind = formValue(values, QStringLiteral("kind"));
    input.analytics = formValue(values, QStringLiteral("analytics"));
    input.active = formFlag(values, QStringLiteral("active"));
    IdResult result;
    try {
        // The form sends no parent, so the stored one is read back and handed over unchanged with
        // the edit. COALESCE turns a missing parent into empty text.
        if (!fresh)
            input.parent =
                db.scalar(QStringLiteral("SELECT COALESCE(parent_code, '') FROM accounts WHERE code = ?"), {argument})
                    .toString();
        // The account and its features are one change: either both stay or
        // neither does.
        Transaction tx(db);
        result = ChartService(db, user).save(input, fresh);
        // Accounts of kind "group" are saved without touching their features. For the others the
        // code is trimmed, so that the features are read and written under "401" when " 401 " was
        // typed.
        if (result.ok() && input.kind != QLatin1String("group")) {
            const QString code = input.code.trimmed();
            const AnalyticsService analytics(db, user);
            // Feature levels are 0 for absent, 1 for optional and 2 for required. This map is read
            // after the save, within the same transaction, so it also holds whatever features the
            // account has by then.
            QMap<QString, int> stored;
            for (const AccountFeature &feature : analytics.accountFeatures(code))
                stored.insert(feature.feature, feature.required ? 2 : 1);
            QMap<QString, int> levels;
            for (const QString &feature : analytics.allFeatures()) {
                const int level = smallInteger(values, QStringLiteral("f_") + feature);
                // On a new account the form can raise a level already present but not lower it:
                // stored 2 with form 0 gives 2, stored 0 with form 1 gives 1. On an edit the form
                // decides alone, so stored 2 with form 0 gives 0. A feature field that is missing
                // or not a number counts as 0.
                levels.insert(feature, fresh ? qMax(level, stored.value(feature, 0)) : level);
            }
            // A failure here replaces the successful result of the save. That skips the commit
            // below, so the account does not stay behind without its features.
            const IdResult features = analytics.setAccountFeatures(code, levels);
            if (!features.ok())
                result = features;
        }
        if (result.ok())
            tx.commit();
    } catch (const DbError &e) {
        result = IdResult::failure(e.message);
    }
    return finishResult(ctx, result, QStringLiteral("Сметка %1 е записана.").arg(input.code));
}

// The partner, its trade and payment terms, its documents' currency and
// language: one change, kept whole or not at all.
IdResult savePartner(Database &db, const QString &user, const PartnerInput &input, qint64 listId, Decimal discount,
                     const QString &currencyValue, const QString &languageValue, std::optional<Money> limit,
                     qint64 termId)
{
    // Covers the partner row, the price terms, the document currency and language, the audit entry
    // and the receivable terms. Each later step runs only while result is still ok, and the commit
    // depends on the same check, so one refusal drops the earlier writes too.
    Transaction tx(db);
    IdResult result = PartnerService(db, user).save(input);
    // An edit keeps the id it came with; a new partner gets the one the save returned. It is fixed
    // here, before the following steps may overwrite result.
    const qint64 id = input.id > 0 ? input.id : result.id;
    if (result.ok() && id >= 1) {
        const PricingService pricing(db, user);
        // The terms are written only if the price list or the discount differs from what is
        // stored, so saving the form unchanged makes no call to setPartnerTerms.
        if (pricing.partnerList(id) != listId || pricing.partnerDiscount(id) != discount)
            result = pricing.setPartnerTerms(id, listId, discount);
    }
    if (result.ok() && id >= 1) {
        // The euro is the default currency and is stored as NULL rather than as "EUR"; the null
        // QString stands for it until the binding. For the language, any value other than "en"
        // becomes "bg".
        const QString currency = currencyValue == QLatin1String("EUR") ? QString() : currencyValue;
        const QString language = languageValue == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("bg");
        // The WHERE clause also compares the old values, so an unchanged partner affects no rows.
        // The currency is bound twice in different ways: as NULL for the assignment, but as empty
        // text for the comparison, because in SQL a comparison with NULL is never true and a
        // change from a foreign currency back to the euro would be missed.
        QSqlQuery q = db.exec(QStringLiteral("UPDATE partners SET currency = ?, language = ? WHERE id = ? AND "
                                             "(COALESCE(currency, '') <> ? OR language <> ?)"),
                              {variantOrNull(currency), language, id, currency.isNull() ? QStringLiteral("") : currency,
                               language});
        // The row count tells whether something really changed, which keeps unchanged saves out of
        // the audit log. The entry names the euro explicitly, although the column holds NULL for
        // it.
        if (q.numRowsAffected() > 0)
            writeAudit(db, user,
                       QStringLiteral("Документите за %1: валута %2, език %3")
                           .arg(input.name.simplified(), currency.isEmpty() ? QStringLiteral("EUR") : currency,
                                language),
                       QStringLiteral("partner"), id);
    }
    if (result.ok() && id >= 1) {
        const ReceivablesService receivables(db, user);
        const CreditPosition stored = receivables.credit(id);
        // Having no limit and having a limit of zero are different states. The presence is
        // compared first and the cents only when both sides have a limit: stored none against an
        // entered 0,00 differs, stored 500,00 against 500,00 does not.
        const bool limitDiffers = stored.hasLimit != limit.has_value()
                                  || (stored.hasLimit && limit && stored.limit.cents != limit->cents);
        if (limitDiffers || receivables.partnerTerm(id) != termId) {
            const IdResult terms = receivables.setPartnerTerms(id, termId, limit);
            // Only a failure is copied into result; on success the outcome of the earlier steps
            // stays.
            if (!terms.ok())
                result = terms;
        }
    }
    if (result.ok())
        tx.commit();
    return result;
}

// Parses the discount and the credit limit before any write, then leaves the storing to
// savePartner. The new or edited partner's answer goes through withId.
QVariantMap submitPartner(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                          const QVariantMap &values)
{
    PartnerInput input;
    input.id = isNew(argument) ? 0 : idOf(argument);
    input.name = formValue(values, QStringLiteral("name"));
    input.role = formValue(values, QStringLiteral("role"));
    input.eik = formValue(values, QStringLiteral("eik"));
    input.vatNumber = formValue(values, QStringLiteral("vat"));
    input.city = formValue(values, QStringLiteral("city"));
    input.country = formValue(values, QStringLiteral("country"));
    // A partner entered without a country is taken to be Bulgarian.
    if (input.country.isEmpty())
        input.country = QStringLiteral("BG");
    input.iban = formValue(values, QStringLiteral("iban"));
    input.active = formFlag(values, QStringLiteral("active"));
    input.email = formValue(values, QStringLiteral("email"));
    input.address = formValue(values, QStringLiteral("address"));
    Decimal discount;
    const QString discountText = formValue(values, QStringLiteral("discount"));
    if (!discountText.isEmpty()) {
        const std::optional<Decimal> parsed = Decimal::parse(discountText);
        if (!parsed)
            return errorResult(QStringLiteral("Невалидна отстъпка."));
        discount = *parsed;
    }
    // Stays empty for a blank field, which savePartner reads as "no limit"; a typed 0 gives a
    // limit of zero instead. Text that does not parse stops the submission, so it cannot be
    // mistaken for a removed limit.
    std::optional<Money> limit;
    const QString limitText = formValue(values, QStringLiteral("limit"));
    if (!limitText.isEmpty()) {
        limit = Money::parse(limitText);
        if (!limit)
            return errorResult(QStringLiteral("Невалиден кредитен лимит."));
    }
    IdResult result;
    try {
        result = savePartner(db, user, input, formId(values, QStringLiteral("pricelist")), discount,
                             formValue(values, QStringLiteral("currency")),
                             formValue(values, QStringLiteral("language")), limit,
                             formId(values, QStringLiteral("term")));
    } catch (const DbError &e) {
        // A database error becomes an ordinary failed result, so the form gets an answer instead
        // of an exception. By then savePartner has been left without reaching its commit.
        result = IdResult::failure(e.message);
    }
    QString saved = QStringLiteral("Контрагентът %1 е записан.").arg(input.name.simplified());
    const QString note = PartnerService::keptCountryNote(input);
    if (!note.isEmpty())
        saved += QLatin1Char(' ') + note;
    return withId(finishResult(ctx, result, saved), result);
}

// Stores one opening balance for the year of the context's period. Debit and credit become a
// single signed amount, so the checks first make sure that neither is negative and that at most
// one is non-zero.
QVariantMap submitOpening(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                          const QVariantMap &values)
{
    const std::optional<Money> debit = optionalMoney(values, QStringLiteral("debit"));
    const std::optional<Money> credit = optionalMoney(values, QStringLiteral("credit"));
    if (!debit || !credit || debit->cents < 0 || credit->cents < 0)
        return errorResult(QStringLiteral("Невалидна сума."));
    if (debit->cents != 0 && credit->cents != 0)
        return errorResult(QStringLiteral("Въведете сумата само в дебит или само в кредит."));
    // Normalised before comparing, so " usd " becomes "USD" and "eur" is recognised as the euro.
    // From here on an empty currency means a balance held in euro only.
    QString currency = formValue(values, QStringLiteral("currency")).trimmed().toUpper();
    if (currency == QLatin1String("EUR"))
        currency.clear();
    const std::optional<Money> fx = optionalMoney(values, QStringLiteral("fxAmount"));
    if (!fx || fx->cents < 0)
        return errorResult(QStringLiteral("Невалидна сума във валута."));
    // A foreign currency balance needs both amounts: USD with debit 100,00 and no currency amount
    // is refused. With debit and credit both zero the currency amount may be zero as well.
    if (!currency.isEmpty() && fx->cents == 0 && (debit->cents != 0 || credit->cents != 0))
        return errorResult(QStringLiteral("Въведете и сумата в %1.").arg(currency));
    // The currency amount is typed without a sign and takes the side of the euro amount: credit
    // 100,00 with 110,00 in the currency gives -100,00 and -110,00.
    const Money fxAmount = credit->cents != 0 ? -*fx : *fx;
    const int year = ctx.period.year();
    const QString account = formValue(values, QStringLiteral("account"));
    const QString partner = formValue(values, QStringLiteral("partner"));
    const qint64 employee = idOf(formValue(values, QStringLiteral("employee")));
    // A balance belongs to a partner or to an employee, not to both, because the two are stored
    // through different service calls below.
    if (employee > 0 && idOf(partner) > 0)
        return errorResult(QStringLiteral("Посочете или контрагент, или подотчетно лице."));
    const OpeningBalanceService service(db, user);
    IdResult result;
    try {
        // Removing the old record and setting the new one must succeed together. If the second
        // step fails, the commit is not reached and the old balance is not lost.
        Transaction tx(db);
        if (!isNew(argument)) {
            std::optional<OpeningBalance> edited;
            for (const OpeningBalance &b : service.balances(year)) {
                if (QString::number(b.id) == argument)
                    edited = b;
            }
            // The balance was removed meanwhile: saying "saved" would make a
            // new one the user never asked for.
            if (!edited)
                return formResult(IdResult::failure(QStringLiteral("Записът не съществува.")), QString());
            // The set calls below take year, account and holder but no record id, so after a
            // change of account, partner or employee they could not find the edited record, and
            // the old balance would remain beside the new one. It is therefore removed first. The
            // partner is compared as text, so an empty field differs from any id.
            if (edited->accountCode != account || QString::number(edited->partnerId) != partner
                || edited->employeeId != employee) {
                const IdResult removed = service.remove(edited->id);
                if (!removed.ok())
                    return formResult(removed, QString());
            }
        }
        // Debit minus credit gives the sign: debit 250,00 yields 250,00 and credit 250,00 yields
        // -250,00. For a balance in euro the currency amount is passed as an empty Money, whatever
        // the form held.
        result = employee > 0 ? service.setForEmployee(year, account, employee, *debit - *credit)
                              : service.set(year, account, idOf(partner), *debit - *credit, currency,
                                            currency.isEmpty() ? Money{} : fxAmount);
        if (result.ok())
            tx.commit();
    } catch (const DbError &e) {
        result = IdResult::failure(e.message);
    }
    return finishResult(ctx, result, QStringLiteral("Началното салдо по сметка %1 е записано.").arg(account));
}

// ---- numbering, rules, templates, corrections, notes -----------------------

QVariantMap submitRange(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    const std::optional<qint64> first = strictInteger(values, QStringLiteral("first"));
    const std::optional<qint64> last = strictInteger(values, QStringLiteral("last"));
    // Both ends of the range must be whole numbers; their order and overlap with other ranges are
    // not checked here.
    if (!first || !last)
        return errorResult(QStringLiteral("Първият и последният номер са цели числа."));
    return finishResult(ctx,
                        NumberingService(db, user).addRange(formValue(values, QStringLiteral("type")),
                                                            formValue(values, QStringLiteral("name")), *first, *last),
                        QStringLiteral("Серията е създадена. Избира се при въвеждане на документа."));
}

QVariantMap submitSeries(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                         const QVariantMap &values)
{
    const std::optional<qint64> next = strictInteger(values, QStringLiteral("next"));
    if (!next)
        return errorResult(QStringLiteral("Въведете цяло число."));
    return finishResult(ctx, NumberingService(db, user).setNextNumber(argument, *next),
                        QStringLiteral("Следващият номер на %1 е %2.").arg(argument).arg(*next));
}

QVariantMap submitRule(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                       const QVariantMap &values)
{
    PostingRule rule;
    rule.id = isNew(argument) ? 0 : idOf(argument);
    rule.kind = formValue(values, QStringLiteral("kind"));
    rule.match = formValue(values, QStringLiteral("match"));
    rule.debit = formValue(values, QStringLiteral("debit"));
    rule.credit = formValue(values, QStringLiteral("credit"));
    rule.note = formValue(values, QStringLiteral("note"));
    rule.active = formFlag(values, QStringLiteral("active"));
    const QString rate = formValue(values, QStringLiteral("rate"));
    // The rate is set only when the field is filled; otherwise the rule keeps the value
    // PostingRule starts with. The percent sign is optional, so "20%" and "20" read the same.
    if (!rate.isEmpty()) {
        const std::optional<Decimal> parsed = Decimal::parse(QString(rate).remove(QLatin1Char('%')));
        if (!parsed)
            return errorResult(QStringLiteral("Невалидна ставка на ДДС."));
        rule.vatRate = *parsed;
    }
    IdResult result;
    try {
        result = PostingRuleService(db, user).save(rule);
    } catch (const DbError &e) {
        result = IdResult::failure(e.message);
    }
    return finishResult(ctx, result, QStringLiteral("Правилото е записано."));
}

// The argument selects one of three actions: "use" makes a draft document from a template, "new:"
// followed by a document id makes a template from that document, and a plain id edits a stored
// template.
QVariantMap submitTemplate(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                           const QVariantMap &values)
{
    const TemplateService templates(db, user);
    if (argument == QLatin1String("use")) {
        const QDate date = parseFormDate(formValue(values, QStringLiteral("date")));
        if (!date.isValid())
            return errorResult(QStringLiteral("Датата е във вид дд.мм.гггг."));
        const IdResult made = templates.use(formId(values, QStringLiteral("template")), date);
        return withId(finishResult(ctx, made,
                                   QStringLiteral("Създадена е чернова от шаблон. Проверете я и я осчетоводете.")),
                      made);
    }
    DocTemplate t;
    if (argument.startsWith(QLatin1String("new:"))) {
        t.documentId = idOf(argument.mid(4));
    } else {
        // Editing starts from the stored template, so that properties the form does not carry,
        // such as its document, survive the save.
        const qint64 id = idOf(argument);
        if (const std::optional<DocTemplate> stored = templates.templ(id))
            t = *stored;
        else if (id >= 1)
            // Gone since the form opened: the save refuses it by its id.
            t.id = id;
    }
    t.name = formValue(values, QStringLiteral("name"));
    t.monthly = formFlag(values, QStringLiteral("monthly"));
    t.day = smallInteger(values, QStringLiteral("day"));
    t.active = formFlag(values, QStringLiteral("active"));
    // An empty interval means every month, that is 1. Text that is not a number does not get this
    // default: it reads as 0 and goes to the save that way.
    t.intervalMonths =
        formValue(values, QStringLiteral("interval")).isEmpty() ? 1 : smallInteger(values, QStringLiteral("interval"));
    const QString end = formValue(values, QStringLiteral("end"));
    t.endDate = parseFormDate(end);
    // An empty end date is allowed and means none was given, so only a filled field that does not
    // parse is refused.
    if (!end.isEmpty() && !t.endDate.isValid())
        return errorResult(QStringLiteral("Последната дата е във вид дд.мм.гггг."));
    return finishResult(ctx, templates.save(t), QStringLiteral("Шаблонът „%1“ е записан.").arg(t.name));
}

QVariantMap submitCorrection(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    CorrectionInput input;
    input.date = parseFormDate(formValue(values, QStringLiteral("date")));
    // The period holds month and year only, so a first day is put in front to make a full date:
    // "11.2024" becomes "01.11.2024" and gives year 2024, month 11. If it does not parse, the year
    // and month of the input stay as they were constructed.
    const QDate month = QDate::fromString(QStringLiteral("01.") + formValue(values, QStringLiteral("period")),
                                          QStringLiteral("dd.M.yyyy"));
    if (month.isValid()) {
        input.year = month.year();
        input.month = month.month();
    }
    input.reason = formValue(values, QStringLiteral("reason"));
    input.debit = formValue(values, QStringLiteral("debit"));
    input.credit = formValue(values, QStringLiteral("credit"));
    const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
    if (!amount)
        return errorResult(QStringLiteral("Невалидна сума."));
    input.amount = *amount;
    input.partnerId = formId(values, QStringLiteral("partner"));
    input.resultAccount = formValue(values, QStringLiteral("result"));
    const IdResult made = CorrectionService(db, user).create(input);
    return withId(
        finishResult(ctx, made, QStringLiteral("Корекцията е създадена като чернова. Проверете я и я осчетоводете.")),
        made);
}

// Makes a credit or debit note with a single line for an invoice. The argument carries the
// direction and the invoice, as in "credit:17"; a prefix other than "credit:" gives a debit note,
// and an argument without a colon gives invoice id 0.
QVariantMap submitNote(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                       const QVariantMap &values)
{
    const bool credit = argument.startsWith(QLatin1String("credit:"));
    const qsizetype colon = argument.indexOf(QLatin1Char(':'));
    const qint64 invoiceId = colon < 0 ? 0 : idOf(argument.mid(colon + 1));
    DocLine line;
    line.itemId = formId(values, QStringLiteral("item"));
    line.description = formValue(values, QStringLiteral("text"));
    const std::optional<Decimal> quantity = Decimal::parse(formValue(values, QStringLiteral("qty")));
    const QString priceText = formValue(values, QStringLiteral("price"));
    // A blank price counts as zero, while a quantity must be given. Other unreadable text in
    // either field ends in the error below.
    const std::optional<Decimal> price = priceText.isEmpty() ? std::optional<Decimal>(Decimal{}) : Decimal::parse(priceText);
    if (!quantity || !price)
        return errorResult(QStringLiteral("Невалидно количество или цена."));
    line.quantity = *quantity;
    line.price = *price;
    // Decimal is built from scaled units, so 20 * scale is the number 20. This rate applies when
    // the field is empty or does not parse.
    line.vatRate = Decimal::parse(formValue(values, QStringLiteral("rate"))).value_or(Decimal{20 * Decimal::scale});
    DocumentService service(db, user, PostingAccounts::standard());
    const QDate date = parseFormDate(formValue(values, QStringLiteral("date")));
    const QString reason = formValue(values, QStringLiteral("reason"));
    // The form of a purchase invoice carries the supplier's number.
    if (values.contains(QStringLiteral("number"))) {
        // The presence of the field chooses this path, not its content, so an empty supplier
        // number also comes here and is passed on as it is.
        const IdResult entered = service.supplierNoteLines(credit, invoiceId, formValue(values, QStringLiteral("number")),
                                                           date, {line}, reason);
        return withId(finishResult(ctx, entered,
                                   credit ? QStringLiteral("Кредитното известие от доставчика е въведено.")
                                          : QStringLiteral("Дебитното известие от доставчика е въведено.")),
                      entered);
    }
    const IdResult issued = credit ? service.creditNoteLines(invoiceId, date, {line}, reason)
                                   : service.debitNoteLines(invoiceId, date, {line}, reason);
    return withId(finishResult(ctx, issued,
                               credit ? QStringLiteral("Кредитното известие е издадено.")
                                      : QStringLiteral("Дебитното известие е издадено.")),
                  issued);
}

// ---- dimensions and the account map ----------------------------------------

QVariantMap submitDimension(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                            const QVariantMap &values)
{
    const qint64 id = isNew(argument) ? 0 : idOf(argument);
    const QString name = formValue(values, QStringLiteral("name"));
    return finishResult(ctx,
                        AnalyticsService(db, user).saveDimension(id, formValue(values, QStringLiteral("code")), name,
                                                                 formFlag(values, QStringLiteral("active"))),
                        QStringLiteral("Признакът „%1“ е записан.").arg(name));
}

// A value always belongs to a dimension. For a new one the argument names it, as in "new:5"; for
// an existing one the argument is the value's own id, and its dimension is looked up, since the
// form does not send it.
QVariantMap submitDimvalue(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                           const QVariantMap &values)
{
    qint64 id = 0;
    qint64 dimension = 0;
    if (argument.startsWith(QLatin1String("new:"))) {
        dimension = idOf(argument.mid(4));
    } else {
        id = idOf(argument);
        dimension = db.scalar(QStringLiteral("SELECT dimension_id FROM dimension_values WHERE id = ?"), {id})
                        .toLongLong();
    }
    const QString name = formValue(values, QStringLiteral("name"));
    return finishResult(ctx,
                        AnalyticsService(db, user).saveValue(id, dimension, formValue(values, QStringLiteral("code")),
                                                             name, formFlag(values, QStringLiteral("active"))),
                        QStringLiteral("Стойността „%1“ е записана.").arg(name));
}

QVariantMap submitAccmap(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    const QString oldCode = formValue(values, QStringLiteral("old"));
    const QString newCode = formValue(values, QStringLiteral("new"));
    // The id passed is always 0, so this form does not address an existing mapping by its id; the
    // two codes identify the pair.
    return finishResult(ctx,
                        AccountMapService(db, user).saveMap(0, oldCode, newCode,
                                                            formValue(values, QStringLiteral("note"))),
                        QStringLiteral("Съответствието %1 → %2 е записано.").arg(oldCode, newCode));
}

QVariantMap submitMaptransfer(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    // The flag decides between posting the transfer at once and leaving it as a draft. The success
    // message has to follow the same flag, because only the posted form reports the old accounts
    // as inactive.
    const bool post = formFlag(values, QStringLiteral("post"));
    const IdResult made = AccountMapService(db, user).transferBalances(
        parseFormDate(formValue(values, QStringLiteral("date"))), post);
    return withId(finishResult(ctx, made,
                               post ? QStringLiteral("Салдата са прехвърлени. Старите сметки са неактивни.")
                                    : QStringLiteral("Ордерът за прехвърляне е записан като чернова в „Операции“.")),
                  made);
}

} // namespace

// An empty optional means that the kind does not belong to this area, so a caller can tell it from
// a refused submission, which comes back as a filled map holding the error. Handlers called
// without the argument work from the values alone. A new kind needs its branch here before the
// final return.
std::optional<QVariantMap> tolmo::forms::submitLedgerSetupForm(const SubmitContext &ctx, const FormKey &key,
                                                               const QVariantMap &values)
{
    Database &db = ctx.db;
    const QString &user = ctx.user;
    const QString &kind = key.kind;
    const QString &argument = key.argument;
    if (kind == QLatin1String("object"))
        return submitObject(ctx, db, user, argument, values);
    if (kind == QLatin1String("unit"))
        return submitUnit(ctx, db, user, argument, values);
    if (kind == QLatin1String("policy"))
        return submitPolicy(ctx, db, user, values);
    if (kind == QLatin1String("account"))
        return submitAccount(ctx, db, user, argument, values);
    if (kind == QLatin1String("partner"))
        return submitPartner(ctx, db, user, argument, values);
    if (kind == QLatin1String("opening"))
        return submitOpening(ctx, db, user, argument, values);
    if (kind == QLatin1String("range"))
        return submitRange(ctx, db, user, values);
    if (kind == QLatin1String("series"))
        return submitSeries(ctx, db, user, argument, values);
    if (kind == QLatin1String("rule"))
        return submitRule(ctx, db, user, argument, values);
    if (kind == QLatin1String("template"))
        return submitTemplate(ctx, db, user, argument, values);
    if (kind == QLatin1String("correction"))
        return submitCorrection(ctx, db, user, values);
    if (kind == QLatin1String("note"))
        return submitNote(ctx, db, user, argument, values);
    if (kind == QLatin1String("dimension"))
        return submitDimension(ctx, db, user, argument, values);
    if (kind == QLatin1String("dimvalue"))
        return submitDimvalue(ctx, db, user, argument, values);
    if (kind == QLatin1String("accmap"))
        return submitAccmap(ctx, db, user, values);
    if (kind == QLatin1String("maptransfer"))
        return submitMaptransfer(ctx, db, user, values);
    return std::nullopt;
}
