/*
 * Turns records of the open company into the option lists of drop-downs, and works out the
 * defaults and orders that forms apply to them. Each list builder reads through a repository or
 * service, filters where needed and wraps the rows with makeOption, with ids converted to text.
 * Several lists begin with a fixed option, so they are not empty even when the read finds no rows.
 * proposedAccount works on a list that is already built, so accountOptions has to run before it.
 */
#include "views/forms/FormOptions.h"

#include "data/Database.h"
#include "data/ReferenceRepository.h"
#include "services/admin/UserService.h"
#include "services/currency/CurrencyService.h"
#include "services/masterdata/UnitService.h"
#include "services/sales/PricingService.h"
#include "services/sales/ReceivablesService.h"
#include "views/forms/FormBuilders.h"

#include <algorithm>

namespace tolmo::forms {

namespace {
const QString separator = QStringLiteral(" · ");
}

QVariantList partnerOptions(const Database &db)
{
    QVariantList options{makeOption(QStringLiteral("0"), QStringLiteral("— без контрагент —"))};
    for (const Partner &partner : ReferenceRepository(db).partners())
        options.append(makeOption(QString::number(partner.id), partner.name));
    return options;
}

QVariantList accountOptions(const Database &db, bool skipIncomeExpense)
{
    QVariantList options;
    for (const Account &account : ReferenceRepository(db).accounts()) {
        // Group accounts only gather others and inactive ones are retired, so neither is offered
        // for posting.
        if (account.kind == QLatin1String("group") || !account.active)
            continue;
        // Goes by the first digit of the code: "602" and "703" are left out, "401" stays.
        if (skipIncomeExpense
            && (account.code.startsWith(QLatin1Char('6')) || account.code.startsWith(QLatin1Char('7'))))
            continue;
        options.append(makeOption(account.code, account.code + separator + account.name));
    }
    return options;
}

// The order of `codes` decides, not that of the list. With codes 401 and 499, a list holding both
// gives "401", and a list holding only 499 gives "499".
QString proposedAccount(const QVariantList &accounts, const QStringList &codes)
{
    for (const QString &code : codes) {
        for (const QVariant &option : accounts) {
            if (option.toMap().value(QStringLiteral("value")).toString() == code)
                return code;
        }
    }
    return {};
}

QDate proposedDocumentDate(const Database &db, const QDate &period, const QDate &today)
{
    if (!period.isValid())
        return today;
    // Any day of the period will do, since it is brought back to the first of its month.
    const QDate first(period.year(), period.month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    if (today >= first && today <= last)
        return today;
    // ISO dates sort as text in the order of time, so BETWEEN and MAX pick the right day. For
    // March with today in April, a last document of 18 March gives 18 March. With no document MAX
    // is NULL, the text is empty and the date invalid, so the result is 31 March.
    const QDate used = QDate::fromString(
        db.scalar(QStringLiteral("SELECT MAX(doc_date) FROM documents WHERE doc_date BETWEEN ? AND ?"),
                  {first.toString(Qt::ISODate), last.toString(Qt::ISODate)})
            .toString(),
        Qt::ISODate);
    return used.isValid() ? used : last;
}

QVariantList partnerRoleOptions()
{
    QVariantList options;
    for (const char *role : {"Клиент", "Доставчик", "Клиент и доставчик", "Клиент от ЕС", "Доставчик от ЕС", "Друг"}) {
        // The roles are Cyrillic, so they need fromUtf8; a Latin-1 conversion would garble them.
        const QString text = QString::fromUtf8(role);
        options.append(makeOption(text, text));
    }
    return options;
}

QVariantList currencyOptions(const Database &db)
{
    QVariantList options{makeOption(QStringLiteral("EUR"), QStringLiteral("EUR · евро"))};
    for (const Currency &currency : CurrencyService(db, QString()).currencies(true))
        options.append(makeOption(currency.code, currency.code + separator + currency.name));
    return options;
}

QVariantList unitOptions(const Database &db, const QString &currentCode)
{
    QVariantList options;
    bool found = false;
    // Asks for retired units too, because the current one may be retired and must remain
    // selectable; the loop drops the other inactive ones.
    for (const Unit &unit : UnitService(db, QString()).units(false)) {
        const bool current = unit.code == currentCode;
        if (!unit.active && !current)
            continue;
        found = found || current;
        options.append(makeOption(unit.code, unit.code + separator + unit.name));
    }
    // Without this option the form could not show a code that has no unit. The code serves as its
    // own text, as there is no name to add.
    if (!currentCode.isEmpty() && !found)
        options.prepend(makeOption(currentCode, currentCode));
    return options;
}

QVariantList priceListOptions(const Database &db)
{
    QVariantList options{makeOption(QStringLiteral("0"), QStringLiteral("цените от каталога"))};
    for (const PriceList &list : PricingService(db, QString()).lists())
        options.append(makeOption(QString::number(list.id), list.name));
    return options;
}

QVariantList paymentTermOptions(const Database &db, qint64 partnerId)
{
    const ReceivablesService receivables(db, QString());
    const qint64 own = receivables.partnerTerm(partnerId);
    QVariantList options{makeOption(QStringLiteral("0"), QStringLiteral("30 дни (по подразбиране)"))};
    for (const PaymentTerm &term : receivables.terms(false)) {
        // A partner's retired term stays in the list, so that opening and saving the form does not
        // switch the partner to another. An `own` of 0 means no term of its own and matches none.
        if (term.active || (own != 0 && term.id == own))
            options.append(makeOption(QString::number(term.id), term.name));
    }
    return options;
}

void saftCodeOrder(QStringList &codes, const QString &accountCode)
{
    // For account "411" the prefix is "41", so 401, 412, 411 become 411, 412, 401. An empty
    // account code is a prefix of every code, which leaves plain ascending text order.
    const QString prefix = accountCode.left(2);
    std::sort(codes.begin(), codes.end(), [&prefix](const QString &a, const QString &b) {
        const bool aFirst = a.startsWith(prefix);
        const bool bFirst = b.startsWith(prefix);
        if (aFirst != bFirst)
            return aFirst;
        return a < b;
    });
}

void sortUsersForLogin(QList<User> &users)
{
    const QString chief = QStringLiteral("chief_accountant");
    std::stable_sort(users.begin(), users.end(), [&chief](const User &a, const User &b) {
        // The role counts only between equal sign-in times: a chief accountant who signed in
        // earlier still comes after a later user.
        if (a.lastLogin != b.lastLogin)
            return a.lastLogin > b.lastLogin;
        return a.role == chief && b.role != chief;
    });
}

} // namespace tolmo::forms
