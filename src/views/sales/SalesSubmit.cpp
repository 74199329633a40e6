#include "views/sales/SalesForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/ledger/SettlementService.h"
#include "services/sales/PricingService.h"
#include "services/sales/ReceivablesService.h"
#include "services/sales/TradeService.h"
#include "views/forms/FormValues.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

QVariantMap withId(QVariantMap answer, const IdResult &result)
{
    if (result.ok())
        answer.insert(QStringLiteral("id"), result.id);
    return answer;
}

QVariantMap submitReceive(const SubmitContext &ctx, Database &db, const QString &user, const FormKey &key,
                          const QVariantMap &values)
{
    const TradeService trade(db, user);
    const qint64 id = idOf(key.argument);
    QList<TradeReceiptInput> lines;
    for (const TradeLineState &st : trade.state(id)) {
        const QString text = formValue(values, QStringLiteral("q%1").arg(st.lineNo));
        if (text.isEmpty())
            continue;
        const std::optional<Decimal> quantity = Decimal::parse(text);
        if (!quantity)
            return errorResult(QStringLiteral("Ред %1: невалидно количество.").arg(st.lineNo));
        lines.append(TradeReceiptInput{st.lineNo, *quantity});
    }
    return finishResult(ctx,
                        trade.receive(id, parseFormDate(formValue(values, QStringLiteral("date"))), lines,
                                      formValue(values, QStringLiteral("note"))),
                        QStringLiteral("Доставката е записана."));
}

QVariantMap submitTradeInvoice(const SubmitContext &ctx, Database &db, const QString &user, const FormKey &key,
                               const QVariantMap &values)
{
    const QDate date = parseFormDate(formValue(values, QStringLiteral("date")));
    if (!date.isValid())
        return errorResult(QStringLiteral("Датата е във вид дд.мм.гггг."));
    const TradeService trade(db, user);
    const QString number = formValue(values, QStringLiteral("number"));
    IdResult result;
    if (key.kind == QLatin1String("tradeadvance")) {
        const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
        if (!amount)
            return errorResult(QStringLiteral("Невалидна сума."));
        result = trade.invoiceAdvance(idOf(key.argument), date, *amount, number);
    } else {
        result = trade.invoice(idOf(key.argument), date, number);
    }
    return withId(finishResult(ctx, result, QStringLiteral("Фактурата е създадена като чернова. Проверете я и я осчетоводете.")),
                  result);
}

QVariantMap submitPriceList(const SubmitContext &ctx, Database &db, const QString &user, const FormKey &key,
                            const QVariantMap &values)
{
    PriceList list;
    list.id = key.argument == QLatin1String("new") ? 0 : idOf(key.argument);
    list.name = formValue(values, QStringLiteral("name"));
    const QString from = formValue(values, QStringLiteral("from"));
    const QString to = formValue(values, QStringLiteral("to"));
    list.validFrom = parseFormDate(from);
    list.validTo = parseFormDate(to);
    list.active = formFlag(values, QStringLiteral("active"));
    if ((!from.isEmpty() && !list.validFrom.isValid()) || (!to.isEmpty() && !list.validTo.isValid()))
        return errorResult(QStringLiteral("Датите са във вид дд.мм.гггг."));
    const IdResult result = PricingService(db, user).saveList(list);
    QVariantMap answer = finishResult(ctx, result, QStringLiteral("Ценовата листа „%1“ е записана.").arg(list.name));
    if (result.ok() && list.id == 0)
        answer.insert(QStringLiteral("go"), QStringLiteral("sales.pl:%1").arg(result.id));
    return answer;
}

QVariantMap submitPrice(const SubmitContext &ctx, Database &db, const QString &user, const FormKey &key,
                        const QVariantMap &values)
{
    const auto read = [&](const QString &field) -> std::optional<Decimal> {
        const QString text = formValue(values, field);
        return text.isEmpty() ? std::optional<Decimal>(Decimal{}) : Decimal::parse(text);
    };
    const std::optional<Decimal> min = read(QStringLiteral("min"));
    const std::optional<Decimal> price = read(QStringLiteral("price"));
    if (!min || !price)
        return errorResult(QStringLiteral("Невалидно количество или цена."));
    return finishResult(ctx,
                        PricingService(db, user).setPrice(idOf(key.argument), formId(values, QStringLiteral("item")),
                                                          *min, *price),
                        QStringLiteral("Цената е записана."));
}

QVariantMap submitTerm(const SubmitContext &ctx, Database &db, const QString &user, const FormKey &key,
                       const QVariantMap &values)
{
    const std::optional<int> days = formInt(values, QStringLiteral("days"));
    if (!days)
        return errorResult(QStringLiteral("Въведете дните като цяло число."));
    PaymentTerm term;
    term.id = key.argument == QLatin1String("new") ? 0 : idOf(key.argument);
    term.name = formValue(values, QStringLiteral("name"));
    term.days = *days;
    term.active = formFlag(values, QStringLiteral("active"));
    return resultWithGo(ctx, ReceivablesService(db, user).saveTerm(term),
                        QStringLiteral("Условието на плащане е записано."), QStringLiteral("nom.pt"));
}

QVariantMap submitApproval(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    std::optional<Money> threshold;
    const QString from = formValue(values, QStringLiteral("from"));
    if (!from.isEmpty()) {
        threshold = Money::parse(from);
        if (!threshold)
            return errorResult(QStringLiteral("Невалидна сума."));
    }
    const int levels = formInt(values, QStringLiteral("levels")).value_or(0);
    return finishResult(ctx, ReceivablesService(db, user).setApproval(levels, threshold),
                        QStringLiteral("Одобрението на плащанията е записано."));
}

QVariantMap submitInterest(const SubmitContext &ctx, Database &db, const QString &user, const FormKey &key,
                           const QVariantMap &values)
{
    const QDate to = parseFormDate(formValue(values, QStringLiteral("to")));
    if (!to.isValid())
        return errorResult(QStringLiteral("Невалидна дата."));
    const bool post = formFlag(values, QStringLiteral("post"));
    return resultWithGo(ctx,
                        ReceivablesService(db, user).chargeInterest(idOf(key.argument), to,
                                                                    formValue(values, QStringLiteral("account")), post),
                        post ? QStringLiteral("Лихвата е начислена.")
                             : QStringLiteral("Ордерът за лихвата е записан като чернова в „Операции“."),
                        QStringLiteral("sales.int"));
}

QVariantMap submitClaim(const SubmitContext &ctx, Database &db, const QString &user, const FormKey &key,
                        const QVariantMap &values)
{
    const std::optional<OpenItem> item = SettlementService(db).item(key.argument);
    if (!item)
        return formResult(IdResult::success(0), QString());
    const QDate date = parseFormDate(formValue(values, QStringLiteral("date")));
    if (!date.isValid())
        return errorResult(QStringLiteral("Невалидна дата."));
    const bool post = formFlag(values, QStringLiteral("post"));
    const QString suffix = post ? QString() : QStringLiteral(" Документът е чернова в „Операции“.");
    const ReceivablesService receivables(db, user);
    const bool closed = item->reversed
                        || (item->currency.isEmpty() ? item->paid >= item->amount : item->fxPaid >= item->fxAmount);
    if (item->side == SettlementSide::Receivable && closed)
        return finishResult(ctx,
                            receivables.releaseImpairment(item->key, date, formValue(values, QStringLiteral("account")),
                                                          post),
                            QStringLiteral("Обезценката по %1 е възстановена.").arg(item->reference()) + suffix);
    if (item->side == SettlementSide::Receivable) {
        if (formValue(values, QStringLiteral("what")) == QLatin1String("impair")) {
            const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
            if (!amount)
                return errorResult(QStringLiteral("Невалидна сума."));
            return finishResult(ctx,
                                receivables.impair(item->key, *amount, date, formValue(values, QStringLiteral("debit")),
                                                   formValue(values, QStringLiteral("allowance")), post),
                                QStringLiteral("Обезценката по %1 е записана.").arg(item->reference()) + suffix);
        }
        const int limitation = formValue(values, QStringLiteral("limitation")) == QLatin1String("3")
                                   ? ReceivablesService::shortLimitationYears
                                   : ReceivablesService::generalLimitationYears;
        return finishResult(ctx,
                            receivables.writeOff(item->key, date, formValue(values, QStringLiteral("debit")), post,
                                                 limitation),
                            QStringLiteral("Вземането по %1 е отписано.").arg(item->reference()) + suffix);
    }
    return finishResult(ctx, receivables.writeOff(item->key, date, formValue(values, QStringLiteral("account")), post),
                        QStringLiteral("Задължението по %1 е отписано.").arg(item->reference()) + suffix);
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitSalesForm(const SubmitContext &ctx, const FormKey &key,
                                                         const QVariantMap &values)
{
    Database &db = ctx.db;
    const QString &user = ctx.user;
    const QString &kind = key.kind;
    if (kind == QLatin1String("tradereceive"))
        return submitReceive(ctx, db, user, key, values);
    if (kind == QLatin1String("tradeinvoice") || kind == QLatin1String("tradeadvance"))
        return submitTradeInvoice(ctx, db, user, key, values);
    if (kind == QLatin1String("pricelist"))
        return submitPriceList(ctx, db, user, key, values);
    if (kind == QLatin1String("pricelistitem"))
        return submitPrice(ctx, db, user, key, values);
    if (kind == QLatin1String("payterm"))
        return submitTerm(ctx, db, user, key, values);
    if (kind == QLatin1String("creditctl")) {
        const bool block = formFlag(values, QStringLiteral("block"));
        return finishResult(ctx, ReceivablesService(db, user).setBlocksCredit(block),
                            block ? QStringLiteral("Продажба над кредитния лимит няма да се осчетоводява.")
                                  : QStringLiteral("Кредитният лимит вече не спира осчетоводяването."));
    }
    if (kind == QLatin1String("payapproval"))
        return submitApproval(ctx, db, user, values);
    if (kind == QLatin1String("interest"))
        return submitInterest(ctx, db, user, key, values);
    if (kind == QLatin1String("claim"))
        return submitClaim(ctx, db, user, key, values);
    return std::nullopt;
}
