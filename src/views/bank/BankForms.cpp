#include "views/bank/BankForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "data/ReferenceRepository.h"
#include "services/bank/CashAccountService.h"
#include "services/common/Identifiers.h"
#include "views/forms/FormBuilders.h"

#include <QVariant>

namespace tolmo::forms {

namespace {

QVariantList ledgerOptions(const Database &db)
{
    QVariantList options;
    for (const Account &a : ReferenceRepository(db).accounts()) {
        if (a.active && a.kind != QLatin1String("group"))
            options.append(makeOption(a.code, a.code + QLatin1Char(' ') + a.name));
    }
    return options;
}

QVariantMap cashAccountForm(const FormContext &ctx, const QString &argument)
{
    const CashAccountService service(ctx.db, ctx.user);
    CashAccount account;
    account.kind.clear();
    if (argument.startsWith(QLatin1String("new:"))) {
        account.kind = argument.mid(4);
    } else if (const std::optional<CashAccount> stored = service.account(idOf(argument))) {
        account = *stored;
    }
    const QVariantList ledger = ledgerOptions(ctx.db);
    QVariantList fields{
        makeField(QStringLiteral("name"), QStringLiteral("Наименование"), account.name, QStringLiteral("text")),
        makeField(QStringLiteral("account"), QStringLiteral("Сметка от сметкоплана"), account.accountCode,
                  QStringLiteral("combo"), ledger, true),
        placeholderField(QStringLiteral("currency"), QStringLiteral("Валута"), account.currency, QStringLiteral("EUR")),
    };
    if (account.kind == QLatin1String("bank")) {
        fields.append(makeField(QStringLiteral("iban"), QStringLiteral("IBAN"), iban::format(account.iban), QStringLiteral("text")));
        fields.append(makeField(QStringLiteral("bic"), QStringLiteral("BIC"), account.bic, QStringLiteral("text"), {}, true));
        fields.append(makeField(QStringLiteral("bank"), QStringLiteral("Банка"), account.bankName, QStringLiteral("text"), {}, true));
    } else if (account.kind == QLatin1String("cash")) {
        fields.append(placeholderField(QStringLiteral("limit"), QStringLiteral("Лимит на наличността, EUR"),
                                       account.cashLimit ? account.cashLimit->toString() : QString(),
                                       QStringLiteral("празно = без лимит")));
    } else {
        QVariantList settle;
        for (const CashAccount &bank : service.accounts(QStringLiteral("bank"), true))
            settle.append(makeOption(QString::number(bank.id), bank.name));
        fields.append(makeField(QStringLiteral("settle"), QStringLiteral("Плащанията постъпват в"),
                                QString::number(account.settleAccountId), QStringLiteral("combo"), settle, true));
        fields.append(makeField(QStringLiteral("fee"), QStringLiteral("Сметка за таксата"),
                                account.feeAccount.isEmpty() ? QStringLiteral("629") : account.feeAccount,
                                QStringLiteral("combo"), ledger, true));
    }
    fields.append(makeField(QStringLiteral("default"), QStringLiteral("По подразбиране"), account.isDefault,
                            QStringLiteral("check"), {}, true));
    fields.append(makeField(QStringLiteral("active"), QStringLiteral("Активна"), account.id < 1 ? true : account.active,
                            QStringLiteral("check"), {}, true));
    QString title = account.name;
    if (account.id < 1) {
        title = QStringLiteral("Нова %1").arg(account.kind == QLatin1String("bank")   ? QStringLiteral("банкова сметка")
                                              : account.kind == QLatin1String("cash") ? QStringLiteral("каса")
                                                                                      : QStringLiteral("сметка за плащания с карти"));
    }
    const QString subtitle =
        account.kind == QLatin1String("pos")
            ? QStringLiteral("плащанията с карти чакат по тази сметка, докато банката ги преведе; сметката трябва да е "
                             "добавена в сметкоплана")
            : QStringLiteral("всяка банкова сметка и каса има своя сметка в сметкоплана; добавете я там, ако още я няма");
    return makeForm(title, subtitle, QStringLiteral("Запиши"), fields);
}

QVariantMap cashControlForm(const FormContext &ctx)
{
    const CashAccountService service(ctx.db, ctx.user);
    const QString limit =
        ctx.db.scalar(QStringLiteral("SELECT value FROM legal_params WHERE key = 'cash.payment_limit' ORDER BY valid_from DESC LIMIT 1"))
            .toString();
    return makeForm(QStringLiteral("Контрол на касата"),
                    QStringLiteral("ограничението за плащане в брой е законов параметър (сега %1 EUR; „Файл › Настройки › "
                                   "Законови параметри“)")
                        .arg(limit),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("negative"), QStringLiteral("Касата не минава под нула"), service.blocksNegative(),
                               QStringLiteral("check")),
                     makeField(QStringLiteral("limit"), QStringLiteral("Спирай плащане в брой, което достига ограничението"),
                               service.blocksLimit(), QStringLiteral("check"))});
}

QVariantMap cardSettlementForm(const FormContext &ctx, const QString &argument)
{
    QVariantList cards;
    for (const CashAccount &card : CashAccountService(ctx.db, ctx.user).accounts(QStringLiteral("pos"), true))
        cards.append(makeOption(QString::number(card.id), card.name));
    const QString title = QStringLiteral("Отчитане на плащанията с карти");
    if (cards.isEmpty())
        return makeForm(title,
                        QStringLiteral("няма сметка за плащания с карти; добавете я от „Банка и каса › Сметки и каси › Карти и ПОС“"),
                        QStringLiteral("Затвори"), {});
    const QString chosen = argument.isEmpty() ? cards.first().toMap().value(QStringLiteral("value")).toString() : argument;
    return makeForm(title,
                    QStringLiteral("банката превежда плащанията с карти без таксата си: Дт банка и Дт такса срещу Кт сметката за карти"),
                    QStringLiteral("Създай документа"),
                    {makeField(QStringLiteral("pos"), QStringLiteral("Сметка за карти"), chosen, QStringLiteral("combo"), cards),
                     dateField(QStringLiteral("date"), QStringLiteral("Дата на постъплението"), dateText(ctx.today)),
                     makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, QStringLiteral("check"), {}, true),
                     makeField(QStringLiteral("gross"), QStringLiteral("Плащания с карти, EUR"), QString(), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("fee"), QStringLiteral("Такса на банката, EUR"), QString(), QStringLiteral("text"), {}, true)});
}

QVariantMap budgetPaymentForm(const FormContext &ctx, const QString &argument)
{
    QVariantList accounts;
    for (const BudgetAccount &a : CashAccountService(ctx.db, ctx.user).budgetAccounts())
        accounts.append(makeOption(a.code, a.name));
    const QStringList parts = argument.split(QLatin1Char(':'));
    return makeForm(QStringLiteral("Плащане към бюджета"),
                    QStringLiteral("превод към сметка на НАП; във файла за банката се записват ЕИК на фирмата и основанието "
                                   "(вид данък или осигуровка и период)"),
                    QStringLiteral("Нареди"),
                    {makeField(QStringLiteral("account"), QStringLiteral("За какво"),
                               parts.size() >= 2 ? parts.at(1) : QStringLiteral("tax"), QStringLiteral("combo"), accounts),
                     makeField(QStringLiteral("amount"), QStringLiteral("Сума, EUR"), parts.size() >= 3 ? parts.at(2) : QString(),
                               QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("basis"), QStringLiteral("Основание"),
                               parts.size() >= 4 ? parts.mid(3).join(QLatin1Char(':')) : QString(), QStringLiteral("text"))});
}

QVariantMap budgetAccountForm(const FormContext &ctx, const QString &code)
{
    BudgetAccount account;
    for (const BudgetAccount &a : CashAccountService(ctx.db, ctx.user).budgetAccounts()) {
        if (a.code == code)
            account = a;
    }
    return makeForm(account.name,
                    QStringLiteral("сметка на %1 в БНБ · източник: %2 · проверете я на https://nra.bg преди промяна")
                        .arg(account.payee, account.source),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("iban"), QStringLiteral("IBAN"), iban::format(account.iban), QStringLiteral("text"))});
}

QVariantMap describeBankForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("cashacc"))
        return cashAccountForm(ctx, key.argument);
    if (key.kind == QLatin1String("cashctl"))
        return cashControlForm(ctx);
    if (key.kind == QLatin1String("possettle"))
        return cardSettlementForm(ctx, key.argument);
    if (key.kind == QLatin1String("budgetpay"))
        return budgetPaymentForm(ctx, key.argument);
    if (key.kind == QLatin1String("budgetacc"))
        return budgetAccountForm(ctx, key.argument);
    return {};
}

} // namespace

const AreaForms &bankForms()
{
    static const AreaForms forms{QStringList{QStringLiteral("cashacc"), QStringLiteral("cashctl"), QStringLiteral("possettle"),
                                             QStringLiteral("budgetpay"), QStringLiteral("budgetacc")},
                                 describeBankForm};
    return forms;
}

} // namespace tolmo::forms
