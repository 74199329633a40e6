#include "views/taxes/TaxForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/taxes/ProfitTaxService.h"
#include "services/vat/ImportService.h"
#include "services/vat/CashVatService.h"
#include "services/vat/DeregistrationService.h"
#include "services/vat/OssService.h"
#include "services/vat/PartialCreditService.h"
#include "services/vat/VatService.h"

#include <limits>

using namespace tolmo;
using namespace tolmo::forms;

namespace {

QVariantMap submitVatDeal(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                          const QVariantMap &values)
{
    const IdResult changed =
        VatService(db, user).reclassify(idOf(argument), formValue(values, QStringLiteral("deal")), user);
    return finishResult(ctx, changed, QStringLiteral("Видът на сделката е сменен."));
}

// The year of a key: a decimal number that fits 32 bits, else 0.
int yearOf(const QString &argument)
{
    const qint64 year = idOf(argument);
    return year >= std::numeric_limits<int>::min() && year <= std::numeric_limits<int>::max() ? int(year) : 0;
}

const QString badAmount = QStringLiteral("Невалидна сума.");

QVariantMap submitTaxAdjustment(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                                const QVariantMap &values)
{
    const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
    if (!amount)
        return errorResult(badAmount);
    TaxAdjustment adjustment;
    adjustment.year = yearOf(argument);
    adjustment.increase = formValue(values, QStringLiteral("direction")) != QLatin1String("down");
    adjustment.kind = formValue(values, QStringLiteral("kind"));
    adjustment.title = formValue(values, QStringLiteral("title"));
    adjustment.basis = formValue(values, QStringLiteral("basis"));
    adjustment.amount = *amount;
    adjustment.lossYear = formValue(values, QStringLiteral("lossYear")).trimmed().toInt();
    return resultWithGo(ctx, ProfitTaxService(db, user).saveAdjustment(adjustment),
                        QStringLiteral("Преобразуването е записано."), QStringLiteral("fs.tx"));
}

QVariantMap submitReceivableGround(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                                  const QVariantMap &values)
{
    const QString ground = formValue(values, QStringLiteral("ground"));
    const QString dayText = formValue(values, QStringLiteral("date"));
    const QDate day = parseFormDate(dayText);
    if (!ground.isEmpty() && !day.isValid())
        return errorResult(QStringLiteral("Въведете датата като дд.мм.гггг."));
    return resultWithGo(ctx, ProfitTaxService(db, user).setReceivableGround(argument, ground, day),
                        ground.isEmpty() ? QStringLiteral("Вземането ще се признае с изтичането на давността.")
                                         : QStringLiteral("Обстоятелството е записано."),
                        QStringLiteral("fs.tx"));
}

QVariantMap submitTaxForecast(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                              const QVariantMap &values)
{
    const std::optional<Money> forecast = optionalMoney(values, QStringLiteral("forecast"));
    const QString salesText = formValue(values, QStringLiteral("sales"));
    std::optional<Money> sales;
    if (!salesText.isEmpty()) {
        sales = Money::parse(salesText);
        if (!sales)
            return errorResult(badAmount);
    }
    if (!forecast)
        return errorResult(badAmount);
    const IdResult stored = ProfitTaxService(db, user).setForecast(yearOf(argument), *forecast, sales,
                                                                   formValue(values, QStringLiteral("kind")));
    return resultWithGo(ctx, stored, QStringLiteral("Авансовите вноски за %1 г. са преизчислени.").arg(argument),
                        QStringLiteral("fs.ta"));
}

QVariantMap submitTaxAccrual(const SubmitContext &ctx, Database &db, const QString &user, const FormKey &key,
                             const QVariantMap &values)
{
    const bool post = formFlag(values, QStringLiteral("post"));
    const QString expense = formValue(values, QStringLiteral("expense"));
    const QString payable = formValue(values, QStringLiteral("payable"));
    const ProfitTaxService taxes(db, user);
    const bool corporate = key.kind == QLatin1String("taxaccrue");
    const int year = yearOf(key.argument);
    const IdResult accrued = corporate ? taxes.accrue(year, expense, payable, post)
                                       : taxes.accrueExpenseTax(year, expense, payable, post);
    return resultWithGo(ctx, accrued,
                        post ? QStringLiteral("Данъкът за %1 г. е начислен.").arg(key.argument)
                             : QStringLiteral("Мемориалният ордер за данъка е чернова в „Операции“."),
                        corporate ? QStringLiteral("fs.tx") : QStringLiteral("fs.te"));
}

QVariantMap submitDeferredTax(const SubmitContext &ctx, Database &db, const QString &user, const FormKey &key,
                              const QVariantMap &values)
{
    const ProfitTaxService taxes(db, user);
    const int year = yearOf(key.argument);
    if (taxes.deferredTaxChoice().mayLeaveOut && values.contains(QStringLiteral("recognised"))) {
        const bool recognised = formFlag(values, QStringLiteral("recognised"));
        const IdResult set = taxes.setDeferredTaxRecognised(recognised);
        if (!set.ok() || !recognised)
            return resultWithGo(ctx, set, QStringLiteral("Фирмата не признава отсрочени данъци."), QStringLiteral("fs.tx"));
    }
    return resultWithGo(ctx, taxes.bookDeferredTax(year),
                        QStringLiteral("Отсроченият данък за %1 г. е осчетоводен.").arg(key.argument),
                        QStringLiteral("fs.tx"));
}

QVariantMap submitExpenseAccount(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    const QString account = formValue(values, QStringLiteral("account"));
    return resultWithGo(ctx,
                        ProfitTaxService(db, user).setExpenseAccount(account, formValue(values, QStringLiteral("kind"))),
                        QStringLiteral("Сметка %1 се облага с данък върху разходите.").arg(account),
                        QStringLiteral("fs.te"));
}

QVariantMap submitWithholding(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    const qint64 document = formId(values, QStringLiteral("document"));
    const QString grossText = formValue(values, QStringLiteral("gross")).trimmed();
    // With a document picked, an empty sum is the document's base.
    const std::optional<Money> gross = grossText.isEmpty() && document > 0 ? std::optional<Money>(Money{}) : Money::parse(grossText);
    const std::optional<Decimal> rate = optionalDecimal(values, QStringLiteral("rate"));
    if (!gross || !rate)
        return errorResult(
            QStringLiteral("Въведете брутната сума и, ако е различна от тази по закона, ставката."));
    Withholding w;
    w.payDate = parseFormDate(formValue(values, QStringLiteral("date")));
    w.partnerId = formId(values, QStringLiteral("partner"));
    w.kind = formValue(values, QStringLiteral("kind"));
    w.description = formValue(values, QStringLiteral("description"));
    w.gross = *gross;
    w.rate = *rate;
    w.rateGiven = !formValue(values, QStringLiteral("rate")).trimmed().isEmpty();
    w.euResident = formFlag(values, QStringLiteral("euresident"));
    w.purchaseDocumentId = document;
    const bool post = formFlag(values, QStringLiteral("post"));
    // The fee of a picked document is booked already: only the tax moves.
    const QString income = document > 0 ? QString() : formValue(values, QStringLiteral("expense"));
    const IdResult done = ProfitTaxService(db, user).withhold(
        w, income, formValue(values, QStringLiteral("payable")),
        formValue(values, QStringLiteral("tax")), post);
    return resultWithGo(ctx, done,
                        post ? QStringLiteral("Доходът е начислен и данъкът е удържан.")
                             : QStringLiteral("Документът е чернова в „Операции“."),
                        QStringLiteral("fs.wh"));
}

QVariantMap submitDeregistration(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    const std::optional<Money> base = Money::parse(formValue(values, QStringLiteral("base")));
    if (!base)
        return errorResult(QStringLiteral("Въведете данъчната основа."));
    const bool post = formFlag(values, QStringLiteral("post"));
    return resultWithGo(ctx,
                        DeregistrationService(db, user).issue(formValue(values, QStringLiteral("expense")), *base, post),
                        post ? QStringLiteral("Протоколът по чл. 111 ЗДДС е издаден.")
                             : QStringLiteral("Протоколът е чернова в „Операции“."),
                        QStringLiteral("vat.s"));
}

const QString badCoefficient = QStringLiteral("Въведете коефициента като число от 0 до 1.");

QVariantMap submitCoefficient(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                              const QVariantMap &values)
{
    const std::optional<Decimal> k = Decimal::parse(formValue(values, QStringLiteral("k")));
    if (!k)
        return errorResult(badCoefficient);
    const IdResult stored =
        PartialCreditService(db, user).setCoefficient(yearOf(argument), *k, formValue(values, QStringLiteral("note")));
    return resultWithGo(ctx, stored, QStringLiteral("Коефициентът за %1 г. е %2.").arg(argument, k->toString()),
                        QStringLiteral("vat.pc"));
}

QVariantMap submitAnnualAdjustment(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                                   const QVariantMap &values)
{
    const QString text = formValue(values, QStringLiteral("k"));
    if (text.isEmpty())
        return formResult(IdResult::success(), QString());
    const std::optional<Decimal> k = Decimal::parse(text);
    if (!k)
        return errorResult(badCoefficient);
    const bool post = formFlag(values, QStringLiteral("post"));
    const IdResult made =
        PartialCreditService(db, user).adjust(yearOf(argument), *k, formValue(values, QStringLiteral("account")), post);
    return resultWithGo(ctx, made,
                        post ? QStringLiteral("Годишната корекция е осчетоводена.")
                             : QStringLiteral("Протоколът за годишната корекция е чернова в „Операции“."),
                        QStringLiteral("vat.pc"));
}

// The "from" and "until" of a form; false when one is written but is no
// date. Either may be empty.
bool periodDates(const QVariantMap &values, QDate &from, QDate &until)
{
    const QString fromText = formValue(values, QStringLiteral("from"));
    const QString untilText = formValue(values, QStringLiteral("until"));
    from = parseFormDate(fromText);
    until = parseFormDate(untilText);
    return (fromText.isEmpty() || from.isValid()) && (untilText.isEmpty() || until.isValid());
}

QVariantMap submitCashVat(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    QDate from;
    QDate until;
    if (!periodDates(values, from, until))
        return errorResult(QStringLiteral("Датите са във вида дд.мм.гггг."));
    const QString fromText = formValue(values, QStringLiteral("from"));
    const IdResult stored = CashVatService(db, user).setRegime(from, until, formValue(values, QStringLiteral("output")),
                                                               formValue(values, QStringLiteral("input")));
    return resultWithGo(ctx, stored,
                        from.isValid() ? QStringLiteral("Режимът за касова отчетност се прилага от %1.").arg(fromText)
                                       : QStringLiteral("Режимът за касова отчетност е изключен."),
                        QStringLiteral("vat.ca"));
}

QVariantMap submitCustoms(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    const std::optional<Money> duty = optionalMoney(values, QStringLiteral("duty"));
    const std::optional<Money> base = optionalMoney(values, QStringLiteral("base"));
    const std::optional<Money> vat = optionalMoney(values, QStringLiteral("vat"));
    if (!duty || !base || !vat)
        return errorResult(badAmount);
    CustomsDeclaration d;
    d.number = formValue(values, QStringLiteral("number"));
    d.date = parseFormDate(formValue(values, QStringLiteral("date")));
    d.partnerId = formId(values, QStringLiteral("partner"));
    d.goods = formValue(values, QStringLiteral("goods"));
    d.duty = *duty;
    d.base = *base;
    d.vat = *vat;
    d.costAccount = formValue(values, QStringLiteral("cost"));
    d.payableAccount = formValue(values, QStringLiteral("payable"));
    d.noCredit = formFlag(values, QStringLiteral("nocredit"));
    const bool post = formFlag(values, QStringLiteral("post"));
    const IdResult made = ImportService(db, user).declare(d, post);
    QVariantMap answer = finishResult(ctx, made,
                                      post ? QStringLiteral("Митническата декларация е осчетоводена.")
                                           : QStringLiteral("Митническата декларация е чернова в „Операции“."));
    if (made.ok())
        answer.insert(QStringLiteral("id"), made.id);
    return answer;
}

QVariantMap submitOssSale(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    const QString rate = formValue(values, QStringLiteral("rate"));
    if (rate.isEmpty())
        return formResult(IdResult::success(), QString());
    const qsizetype colon = rate.indexOf(QLatin1Char(':'));
    const std::optional<Money> base = Money::parse(formValue(values, QStringLiteral("base")));
    const std::optional<Decimal> percent = Decimal::parse(colon < 0 ? QString() : rate.mid(colon + 1));
    if (!base || !percent)
        return errorResult(QStringLiteral("Въведете данъчната основа."));
    OssSale sale;
    sale.date = parseFormDate(formValue(values, QStringLiteral("date")));
    sale.taxEventDate = parseFormDate(formValue(values, QStringLiteral("event")));
    sale.partnerId = formId(values, QStringLiteral("partner"));
    sale.country = colon < 0 ? rate : rate.left(colon);
    sale.kind = formValue(values, QStringLiteral("kind"));
    sale.basis = formValue(values, QStringLiteral("basis"));
    sale.base = *base;
    sale.rate = *percent;
    sale.account = formValue(values, QStringLiteral("account"));
    const bool post = formFlag(values, QStringLiteral("post"));
    const OssService oss(db, user);
    const IdResult sold = oss.sell(sale, post);
    // A sale dated back may put later sales taxed here past the threshold.
    const QString notice = sold.ok() && post ? oss.displacedNotice(sold.id) : QString();
    return resultWithGo(ctx, sold,
                        post ? QStringLiteral("Продажбата по OSS е осчетоводена.")
                                   + (notice.isEmpty() ? QString() : QLatin1Char(' ') + notice)
                             : QStringLiteral("Фактурата е чернова в „Операции“."),
                        QStringLiteral("vat.oss"));
}

QVariantMap submitOssOption(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    QDate from;
    QDate until;
    if (!periodDates(values, from, until))
        return errorResult(QStringLiteral("Датите са във вида дд.мм.гггг."));
    const QString fromText = formValue(values, QStringLiteral("from"));
    return resultWithGo(ctx, OssService(db, user).setOption(from, until),
                        from.isValid() ? QStringLiteral("Облагането в държавата на клиента се прилага от %1.").arg(fromText)
                                       : QStringLiteral("Изборът за облагане в държавата на клиента е отменен."),
                        QStringLiteral("vat.oss"));
}

QVariantMap submitOssRate(const SubmitContext &ctx, Database &db, const QString &user, const QVariantMap &values)
{
    const std::optional<Decimal> rate = Decimal::parse(formValue(values, QStringLiteral("rate")));
    if (!rate)
        return errorResult(QStringLiteral("Невалидна ставка."));
    return resultWithGo(ctx,
                        OssService(db, user).saveRate(formValue(values, QStringLiteral("country")), *rate,
                                                      formValue(values, QStringLiteral("name"))),
                        QStringLiteral("Ставката е записана."), QStringLiteral("vat.oss"));
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitTaxForm(const SubmitContext &ctx, const FormKey &key,
                                                       const QVariantMap &values)
{
    Database &db = ctx.db;
    const QString &user = ctx.user;
    if (key.kind == QLatin1String("vatdeal"))
        return submitVatDeal(ctx, db, user, key.argument, values);
    if (key.kind == QLatin1String("vatcoef"))
        return submitCoefficient(ctx, db, user, key.argument, values);
    if (key.kind == QLatin1String("vatannual"))
        return submitAnnualAdjustment(ctx, db, user, key.argument, values);
    if (key.kind == QLatin1String("vatcash"))
        return submitCashVat(ctx, db, user, values);
    if (key.kind == QLatin1String("customs"))
        return submitCustoms(ctx, db, user, values);
    if (key.kind == QLatin1String("oss"))
        return submitOssSale(ctx, db, user, values);
    if (key.kind == QLatin1String("ossrate"))
        return submitOssRate(ctx, db, user, values);
    if (key.kind == QLatin1String("ossoption"))
        return submitOssOption(ctx, db, user, values);
    if (key.kind == QLatin1String("taxadj"))
        return submitTaxAdjustment(ctx, db, user, key.argument, values);
    if (key.kind == QLatin1String("rcvground"))
        return submitReceivableGround(ctx, db, user, key.argument, values);
    if (key.kind == QLatin1String("taxforecast"))
        return submitTaxForecast(ctx, db, user, key.argument, values);
    if (key.kind == QLatin1String("taxaccrue") || key.kind == QLatin1String("taxexpaccrue"))
        return submitTaxAccrual(ctx, db, user, key, values);
    if (key.kind == QLatin1String("taxdeferred"))
        return submitDeferredTax(ctx, db, user, key, values);
    if (key.kind == QLatin1String("taxexp"))
        return submitExpenseAccount(ctx, db, user, values);
    if (key.kind == QLatin1String("withhold"))
        return submitWithholding(ctx, db, user, values);
    if (key.kind == QLatin1String("vatdereg"))
        return submitDeregistration(ctx, db, user, values);
    return std::nullopt;
}
