#include "views/Actions.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/common/Access.h"
#include "services/reports/AllocationService.h"
#include "services/documents/AccountMapService.h"
#include "services/ledger/AnalyticsService.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/statements/BookService.h"
#include "services/statements/ClosingService.h"
#include "services/bank/CashAccountService.h"
#include "services/bank/BankService.h"
#include "services/vat/CashVatService.h"
#include "services/payroll/DeclarationService.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"
#include "services/deferrals/DeferralService.h"
#include "services/automation/AnomalyService.h"
#include "services/automation/DocRuleService.h"
#include "services/automation/MonthEndService.h"
#include "services/documents/DocumentService.h"
#include "services/admin/GdprService.h"
#include "services/admin/IntegrityService.h"
#include "services/common/LegalParams.h"
#include "services/deferrals/LoanService.h"
#include "services/documents/NumberingService.h"
#include "services/automation/NotificationService.h"
#include "services/ledger/OpeningBalanceService.h"
#include "services/vat/OssService.h"
#include "services/ledger/PeriodService.h"
#include "services/documents/PostingRuleService.h"
#include "services/stock/ProductionService.h"
#include "services/attachments/AttachmentService.h"
#include "services/taxes/ProfitTaxService.h"
#include "services/reports/ProjectService.h"
#include "services/sales/ReceivablesService.h"
#include "services/exchange/SaftService.h"
#include "services/admin/SecurityService.h"
#include "services/common/SettingsService.h"
#include "services/statements/StatementForms.h"
#include "services/documents/TemplateService.h"
#include "services/sales/TradeService.h"
#include "services/admin/UserService.h"
#include "services/vat/VatService.h"
#include "services/stock/Warehousing.h"
#include "views/Table.h"

#include <QStringList>

#include <stdexcept>

namespace tolmo::views {

namespace {

struct Outcome {
    QString text;
    bool ok = false;
};

Outcome failed(const QString &text)
{
    return Outcome{text, false};
}

Outcome done(const QString &text)
{
    return Outcome{text, true};
}

// A service's result: its own error text unchanged, or the verb's sentence.
Outcome answer(const IdResult &result, const QString &success)
{
    return result.ok() ? done(success) : failed(result.error);
}

const QString unknownAction = QStringLiteral("Непознато действие.");

// The fields of a key, split at ":". Field 0 is the first word of the verb.
class Key {
public:
    explicit Key(const QString &key) : text(key), fields(key.split(QLatin1Char(':'))) {}

    QString field(int index) const { return fields.value(index); }
    // Field `index` and everything after it, colons included.
    QString rest(int index) const
    {
        qsizetype position = 0;
        for (int n = 0; n < index; ++n) {
            position = text.indexOf(QLatin1Char(':'), position);
            if (position < 0)
                return QString();
            ++position;
        }
        return text.mid(position);
    }

    const QString text;

private:
    const QStringList fields;
};

// Text that is not a number reads as 0: the service then finds no record
// and says so in its own words.
qint64 idOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

int intOf(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

bool isOn(const QString &text)
{
    return text == QLatin1String("1");
}

struct Month {
    int year = 0;
    int month = 0;
};

// "2025-3": the year, "-" and the month, split at the first "-".
Month monthOf(const QString &text)
{
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return Month{intOf(text), 0};
    return Month{intOf(text.left(dash)), intOf(text.mid(dash + 1))};
}

Month periodOf(const Context &ctx)
{
    return Month{ctx.period.year(), ctx.period.month()};
}

// ---- the verbs ----

using Handler = Outcome (*)(const Context &, const Key &);

Outcome setRight(const Context &ctx, const Key &key)
{
    const QString role = key.field(1);
    const QString right = key.field(2);
    const bool allowed = isOn(key.field(3));
    return answer(RoleService(ctx.db, ctx.user).setRight(role, right, allowed),
                  QStringLiteral("%1: %2").arg(access::rightTitle(right),
                                               allowed ? QStringLiteral("разрешено") : QStringLiteral("забранено")));
}

Outcome vatFiled(const Context &ctx, const Key &key)
{
    const Month month = monthOf(key.field(2));
    const bool filed = isOn(key.field(3));
    const VatService service(ctx.db);
    return answer(service.setFiled(month.year, month.month, filed, ctx.user),
                  filed ? QStringLiteral("Периодът е отбелязан като подаден. Записите му по ДДС вече не се променят.")
                        : QStringLiteral("Отбелязването е отменено."));
}

Outcome tradeConvert(const Context &ctx, const Key &key)
{
    const TradeService service(ctx.db, ctx.user);
    const IdResult result = service.convert(idOf(key.field(2)), key.field(3));
    if (!result.ok())
        return failed(result.error);
    // The conversion stands even when the new document cannot be read back.
    const std::optional<TradeDoc> created = service.load(result.id);
    if (!created)
        return done(QStringLiteral("Създаден е нов документ."));
    return done(QStringLiteral("Създадена е %1.").arg(created->reference().toLower()));
}

Outcome tradeStatus(const Context &ctx, const Key &key)
{
    const QString status = key.field(3);
    return answer(TradeService(ctx.db, ctx.user).setStatus(idOf(key.field(2)), status),
                  QStringLiteral("Документът е отбелязан като „%1“.").arg(TradeService::statusName(status)));
}

Outcome cashVatProtocols(const Context &ctx, const Key &)
{
    const Month month = periodOf(ctx);
    QStringList skipped;
    const IdResult result = CashVatService(ctx.db, ctx.user).issueProtocols(month.year, month.month, &skipped);
    QString text = QStringLiteral("Издадени са %1 протокола по касова отчетност.").arg(result.id);
    if (!skipped.isEmpty())
        text += QStringLiteral(" Пропуснати са плащанията в подадени данъчни периоди: %1.")
                    .arg(skipped.join(QStringLiteral(", ")));
    return answer(result, text);
}

Outcome ossRateDelete(const Context &ctx, const Key &key)
{
    return answer(OssService(ctx.db, ctx.user).removeRate(key.field(2), idOf(key.field(3))),
                  QStringLiteral("Ставката е изтрита."));
}

Outcome saftReviewed(const Context &ctx, const Key &)
{
    const SaftService service(ctx.db, ctx.user, QStringLiteral("Brinmark"), QStringLiteral("1"));
    return answer(service.setAccountsReviewed(true),
                  QStringLiteral("Съответствието на сметките е отбелязано като прегледано."));
}

Outcome book(const Context &ctx, const Key &key)
{
    const BookService service(ctx.db, ctx.user);
    const QString operation = key.field(1);
    const QString number = key.rest(2);
    if (operation == QLatin1String("on"))
        return answer(service.setKept(true), QStringLiteral("Втората книга по %1 е включена.").arg(service.secondBasis()));
    if (operation == QLatin1String("off"))
        return answer(service.setKept(false), QStringLiteral("Втората книга е изключена."));
    if (operation == QLatin1String("close")) {
        const int year = intOf(number);
        return answer(service.closeYear(year), QStringLiteral("%1 г. е приключена във втората книга.").arg(year));
    }
    if (operation == QLatin1String("reverse"))
        return answer(service.reverse(idOf(number)), QStringLiteral("Корекцията е сторнирана."));
    return failed(unknownAction);
}

// "year:close" closes the year of the current period; any other "year:"
// key carries it forward, finally once the year is closed.
Outcome yearClose(const Context &ctx, const Key &)
{
    const int year = ctx.period.year();
    return answer(ClosingService(ctx.db, ctx.user).closeYear(year),
                  QStringLiteral("Приходите и разходите за %1 г. са приключени със сметка %2.")
                      .arg(year)
                      .arg(QStringLiteral("123")));
}

Outcome yearCarry(const Context &ctx, const Key &)
{
    const int year = ctx.period.year();
    const ClosingService service(ctx.db, ctx.user);
    const IdResult result = service.carryForward(year, !service.yearClosed(year));
    if (!result.ok())
        return failed(result.error);
    if (service.provisionalYear() == year + 1)
        return done(QStringLiteral("Записани са предварителни начални салда за %1 г. (%2 реда): %3 г. не е "
                                   "приключена и резултатът ѝ до момента е по сметка %4. Прехвърлете ги отново "
                                   "след приключването.")
                        .arg(year + 1)
                        .arg(result.id)
                        .arg(year)
                        .arg(QStringLiteral("123")));
    return done(QStringLiteral("Началните салда за %1 г. са записани (%2 реда).").arg(year + 1).arg(result.id));
}

Outcome gdprDelete(const Context &ctx, const Key &key)
{
    return answer(GdprService(ctx.db, ctx.user).removeActivity(idOf(key.rest(2))),
                  QStringLiteral("Дейността е изтрита от регистъра."));
}

// The reload that follows a success runs every check again.
Outcome integrityRepair(const Context &ctx, const Key &key)
{
    return answer(IntegrityService(ctx.db).repair(key.rest(1), ctx.user),
                  QStringLiteral("Поправено. Проверката е пусната отново."));
}

Outcome diskNotice(const Context &ctx, const Key &key)
{
    const bool on = key.text.endsWith(QLatin1String(":1"));
    return answer(SecurityService(ctx.db, ctx.user).setDiskNotice(on),
                  on ? QStringLiteral("Напомнянето е включено.") : QStringLiteral("Напомнянето е изключено."));
}

// Reminders are the company's shared note list: no right, no audit.
Outcome reminderDone(const Context &ctx, const Key &key)
{
    return answer(NotificationService(ctx.db, ctx.user).setDone(idOf(key.rest(2)), true),
                  QStringLiteral("Напомнянето е отбелязано."));
}

Outcome reminderDelete(const Context &ctx, const Key &key)
{
    return answer(NotificationService(ctx.db, ctx.user).removeReminder(idOf(key.rest(2))),
                  QStringLiteral("Напомнянето е отбелязано."));
}

Outcome docRuleDelete(const Context &ctx, const Key &key)
{
    return answer(DocRuleService(ctx.db, ctx.user).remove(idOf(key.rest(2))), QStringLiteral("Правилото е изтрито."));
}

// "monthend:run:2026-3" makes drafts, "monthend:post:2026-3" posts.
Outcome monthEndRun(const Context &ctx, const Key &key)
{
    const QString mode = key.field(1);
    if (mode != QLatin1String("run") && mode != QLatin1String("post"))
        return failed(unknownAction);
    const QStringList month = key.rest(2).split(QLatin1Char('-'));
    QStringList lines;
    const IdResult result = MonthEndService(ctx.db, ctx.user)
                                .run(intOf(month.value(0)), intOf(month.value(1)),
                                     mode == QLatin1String("post"), &lines);
    return result.ok() ? done(lines.join(QStringLiteral(" · "))) : failed(result.error);
}

Outcome anomalyAck(const Context &ctx, const Key &key)
{
    return answer(AnomalyService(ctx.db, ctx.user).acknowledge(key.field(2), key.rest(3)),
                  QStringLiteral("Отбелязана като прегледана."));
}

Outcome anomalyReset(const Context &ctx, const Key &)
{
    return answer(AnomalyService(ctx.db, ctx.user).forgetAcknowledged(),
                  QStringLiteral("Прегледаните аномалии се показват отново."));
}

Outcome declarationPayments(const Context &ctx, const Key &key)
{
    const Month month = monthOf(key.rest(1));
    const IdResult result = DeclarationService(ctx.db, ctx.user).orderPayments(month.year, month.month);
    return answer(result,
                  QStringLiteral("Наредени са %1 плащания към бюджета. Те влизат в следващия SEPA файл за банката.")
                      .arg(result.id));
}

Outcome employmentUnsend(const Context &ctx, const Key &key)
{
    return answer(DeclarationService(ctx.db, ctx.user)
                      .unmarkSent(idOf(key.field(2)), intOf(key.field(3)), idOf(key.field(4))),
                  QStringLiteral("Записът отново чака подаване."));
}

Outcome recipeLine(const Context &ctx, const Key &key)
{
    return answer(ProductionService(ctx.db, ctx.user).removeLine(idOf(key.rest(2))),
                  QStringLiteral("Редът е махнат от рецептата."));
}

Outcome recipeCost(const Context &ctx, const Key &key)
{
    return answer(ProductionService(ctx.db, ctx.user).removeCost(idOf(key.rest(2))),
                  QStringLiteral("Редът е махнат от рецептата."));
}

// "att:destroy:7": the content goes, the record and its audit stay.
Outcome attachmentDestroy(const Context &ctx, const Key &key)
{
    return answer(AttachmentService(ctx.db, ctx.user).destroy(idOf(key.rest(2)), ctx.today),
                  QStringLiteral("Файлът е унищожен. Записът за него остава."));
}

Outcome reservationRelease(const Context &ctx, const Key &key)
{
    return answer(Warehousing(ctx.db, ctx.user).release(idOf(key.rest(2))),
                  QStringLiteral("Резервацията е освободена."));
}

Outcome assetCountMark(const Context &ctx, const Key &key)
{
    return answer(AssetLife(ctx.db, ctx.user)
                      .mark(idOf(key.field(2)), idOf(key.field(3)), isOn(key.field(4)), QString()),
                  QStringLiteral("Отбелязано."));
}

Outcome budgetLineDelete(const Context &ctx, const Key &key)
{
    return answer(ProjectService(ctx.db, ctx.user).removeBudgetLine(idOf(key.rest(2))),
                  QStringLiteral("Бюджетното перо е изтрито."));
}

Outcome allocationRuleDelete(const Context &ctx, const Key &key)
{
    return answer(AllocationService(ctx.db, ctx.user).remove(idOf(key.rest(2))), QStringLiteral("Правилото е изтрито."));
}

Outcome formsShort(const Context &ctx, const Key &)
{
    const StatementForms forms(ctx.db, ctx.user);
    const bool wasShort = forms.shortForm();
    return answer(forms.setShortForm(!wasShort), wasShort ? QStringLiteral("Отчетите се показват в пълната си форма.")
                                                          : QStringLiteral("Отчетите се показват по раздели и групи."));
}

Outcome formMapRemove(const Context &ctx, const Key &key)
{
    return answer(StatementForms(ctx.db, ctx.user).removeMap(idOf(key.rest(2))), QStringLiteral("Връзката е махната."));
}

Outcome taxAdjustmentDelete(const Context &ctx, const Key &key)
{
    return answer(ProfitTaxService(ctx.db, ctx.user).removeAdjustment(idOf(key.rest(2))),
                  QStringLiteral("Преобразуването е изтрито."));
}

Outcome taxExpenseRemove(const Context &ctx, const Key &key)
{
    const QString account = key.rest(2);
    return answer(ProfitTaxService(ctx.db, ctx.user).setExpenseAccount(account, QString()),
                  QStringLiteral("Сметка %1 вече не се облага с данък върху разходите.").arg(account));
}

Outcome deferralsRun(const Context &ctx, const Key &)
{
    const Month month = periodOf(ctx);
    return answer(DeferralService(ctx.db, ctx.user).run(month.year, month.month, true),
                  QStringLiteral("Разсрочените разходи и приходи за %1 са признати с мемориален ордер.")
                      .arg(periodLabel(month.year, month.month)));
}

Outcome assetsAccrue(const Context &ctx, const Key &)
{
    const Month month = periodOf(ctx);
    return answer(AssetService(ctx.db, ctx.user).accrue(month.year, month.month, true),
                  QStringLiteral("Амортизациите за %1 са начислени.").arg(periodLabel(month.year, month.month)));
}

Outcome paymentApprove(const Context &ctx, const Key &key)
{
    bool fullyApproved = false;
    const ReceivablesService receivables(ctx.db, ctx.user);
    const qint64 id = idOf(key.field(2));
    const IdResult result = receivables.approve(id);
    if (result.ok())
        fullyApproved = receivables.isApproved(id);
    return answer(result, fullyApproved
                              ? QStringLiteral("Плащането е одобрено и ще влезе в следващия SEPA файл.")
                              : QStringLiteral("Плащането е одобрено на първо ниво. Чака второ одобрение от друг "
                                               "потребител."));
}

Outcome budgetPaymentDelete(const Context &ctx, const Key &key)
{
    return answer(CashAccountService(ctx.db, ctx.user).removeBudgetPayment(idOf(key.field(2))),
                  QStringLiteral("Плащането е отказано."));
}

// A payment to the budget is approved like a payment order.
Outcome budgetPaymentApprove(const Context &ctx, const Key &key)
{
    const BankService bank(ctx.db, ctx.user);
    const qint64 id = idOf(key.field(2));
    const IdResult result = bank.approveBudgetPayment(id);
    return answer(result, bank.isBudgetPaymentApproved(id)
                              ? QStringLiteral("Плащането е одобрено и ще влезе в следващия SEPA файл.")
                              : QStringLiteral("Плащането е одобрено на първо ниво. Чака второ одобрение от друг "
                                               "потребител."));
}

// "order:doc:42": a payment order for what is left of the payable.
Outcome paymentOrder(const Context &ctx, const Key &key)
{
    const QString itemKey = key.rest(1);
    const IdResult result = BankService(ctx.db, ctx.user).orderPayment(itemKey);
    if (!result.ok())
        return failed(result.error);
    const std::optional<OpenItem> item = SettlementService(ctx.db).item(itemKey);
    if (!item)
        return done(QStringLiteral("Плащането е наредено."));
    const Money open = item->reversed ? Money{} : item->amount - item->paid;
    return done(QStringLiteral("Платежно нареждане към %1 за %2 EUR").arg(item->partnerName, open.toString()));
}

Outcome accountMapDelete(const Context &ctx, const Key &key)
{
    return answer(AccountMapService(ctx.db, ctx.user).removeMap(idOf(key.field(2))),
                  QStringLiteral("Съответствието е изтрито."));
}

Outcome rangeActive(const Context &ctx, const Key &key)
{
    const bool on = isOn(key.field(3));
    return answer(NumberingService(ctx.db, ctx.user).setRangeActive(idOf(key.field(2)), on),
                  on ? QStringLiteral("Серията е включена.") : QStringLiteral("Серията е изключена."));
}

Outcome legalApplyBundled(const Context &ctx, const Key &)
{
    const IdResult result = LegalParamService(ctx.db, ctx.user).apply(LegalParamService::bundledPackage());
    return answer(result, QStringLiteral("Приложени са %1 стойности от пакета.").arg(result.id));
}

// "delete:legal:" key "@" ISO date: the key is the text before the first "@".
Outcome legalDelete(const Context &ctx, const Key &key)
{
    const QString text = key.rest(2);
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    const QString parameter = at < 0 ? text : text.left(at);
    const QDate validFrom = at < 0 ? QDate() : fromIsoDate(text.mid(at + 1));
    return answer(LegalParamService(ctx.db, ctx.user).remove(parameter, validFrom),
                  QStringLiteral("Стойността е изтрита."));
}

Outcome userUnlock(const Context &ctx, const Key &key)
{
    return answer(UserService(ctx.db, ctx.user).unlock(idOf(key.rest(2))), QStringLiteral("Профилът е отключен."));
}

Outcome roleDelete(const Context &ctx, const Key &key)
{
    return answer(RoleService(ctx.db, ctx.user).remove(key.rest(2)), QStringLiteral("Ролята е изтрита."));
}

Outcome post(const Context &ctx, const Key &key)
{
    const qint64 id = idOf(key.rest(1));
    DocumentService service(ctx.db, ctx.user, PostingAccounts::standard());
    const IdResult result = service.post(id);
    if (!result.ok())
        return failed(result.error);
    const std::optional<Document> posted = service.repository.load(id);
    if (!posted)
        return done(QStringLiteral("Документът е осчетоводен."));
    return done(QStringLiteral("Осчетоводен %1").arg(posted->reference()));
}

Outcome closePeriod(const Context &ctx, const Key &)
{
    const Month month = periodOf(ctx);
    return answer(PeriodService(ctx.db, ctx.user).close(month.year, month.month),
                  QStringLiteral("Приключен и заключен период %1").arg(periodLabel(month.year, month.month)));
}

// "reopen:" and a month reopens that month; any other key that starts with
// "reopen" reopens the current period.
Outcome reopenPeriod(const Context &ctx, const Key &key)
{
    const Month month = key.text.startsWith(QLatin1String("reopen:")) ? monthOf(key.rest(1)) : periodOf(ctx);
    return answer(PeriodService(ctx.db, ctx.user).reopen(month.year, month.month),
                  QStringLiteral("Отключен период %1").arg(periodLabel(month.year, month.month)));
}

Outcome recurringTemplates(const Context &ctx, const Key &)
{
    const Month month = periodOf(ctx);
    QString error;
    const QList<qint64> created = TemplateService(ctx.db, ctx.user).runRecurring(month.year, month.month, &error);
    if (!created.isEmpty())
        return done(QStringLiteral("Създадени %1 чернови от периодични шаблони.%2")
                        .arg(QString::number(created.size()),
                             error.isEmpty() ? QString() : QStringLiteral(" Грешка: ") + error));
    if (error.isEmpty())
        return done(QStringLiteral("Всички периодични операции за месеца са създадени."));
    return failed(error);
}

Outcome setting(const Context &ctx, const Key &key)
{
    const bool on = isOn(key.field(2));
    return answer(SettingsService(ctx.db, ctx.user).set(key.field(1), on),
                  on ? QStringLiteral("Настройката е включена.") : QStringLiteral("Настройката е изключена."));
}

// "delete:" followed by a row key of the screens that offer deletion.
Outcome deleteRecord(const Context &ctx, const Key &key)
{
    const QString kind = key.field(1);
    const qint64 id = idOf(key.rest(2));
    IdResult result;
    if (kind == QLatin1String("rule"))
        result = PostingRuleService(ctx.db, ctx.user).remove(id);
    else if (kind == QLatin1String("loan"))
        result = LoanService(ctx.db, ctx.user).remove(id);
    else if (kind == QLatin1String("opening"))
        result = OpeningBalanceService(ctx.db, ctx.user).remove(id);
    else if (kind == QLatin1String("template"))
        result = TemplateService(ctx.db, ctx.user).remove(id);
    else if (kind == QLatin1String("deferral"))
        result = DeferralService(ctx.db, ctx.user).remove(id);
    else
        return failed(QStringLiteral("Записът не може да бъде изтрит."));
    return answer(result, QStringLiteral("Записът е изтрит."));
}

// "absence:delete:7" and "payentry:delete:7": at once, without a question;
// the month of a posted payroll keeps them.
Outcome absenceDelete(const Context &ctx, const Key &key)
{
    return answer(HrService(ctx.db, ctx.user).removeAbsence(idOf(key.rest(2))), QStringLiteral("Записът е изтрит."));
}

Outcome payEntryDelete(const Context &ctx, const Key &key)
{
    return answer(HrService(ctx.db, ctx.user).removeEntry(idOf(key.rest(2))), QStringLiteral("Записът е изтрит."));
}

Outcome payrollPrepare(const Context &ctx, const Key &)
{
    const Month month = periodOf(ctx);
    return answer(PayrollService(ctx.db, ctx.user).prepare(month.year, month.month),
                  QStringLiteral("Ведомостта е изчислена като чернова. Проверете я и я осчетоводете."));
}

Outcome payrollPost(const Context &ctx, const Key &)
{
    const Month month = periodOf(ctx);
    const Payroll payroll = PayrollService(ctx.db, ctx.user).payroll(month.year, month.month);
    if (payroll.documentId < 1)
        return failed(QStringLiteral("Първо изчислете ведомостта."));
    if (payroll.posted)
        return failed(QStringLiteral("Ведомостта вече е осчетоводена."));
    return post(ctx, Key(QStringLiteral("post:%1").arg(payroll.documentId)));
}

struct Verb {
    const char *text;
    Handler run;
};

// The verbs in the order they are tried; the first that matches wins. The
// order matters wherever one verb begins another key: "delete:legal:" and
// "delete:role:" come before "delete:", "year:close" before "year:".
const Verb verbs[] = {
    {"right:", setRight},
    {"vat:filed:", vatFiled},
    {"trade:convert:", tradeConvert},
    {"trade:status:", tradeStatus},
    {"cashvat:protocols", cashVatProtocols},
    {"ossrate:delete:", ossRateDelete},
    {"saft:reviewed", saftReviewed},
    {"monthend:", monthEndRun},
    {"anomaly:ack:", anomalyAck},
    {"book:", book},
    {"gdprreg:delete:", gdprDelete},
    {"security:diskNotice:", diskNotice},
    {"anomaly:reset", anomalyReset},
    {"reminder:done:", reminderDone},
    {"reminder:delete:", reminderDelete},
    {"docrule:delete:", docRuleDelete},
    {"declpay:", declarationPayments},
    {"etz:unsend:", employmentUnsend},
    {"absence:delete:", absenceDelete},
    {"payentry:delete:", payEntryDelete},
    {"recipe:line:", recipeLine},
    {"recipe:cost:", recipeCost},
    {"stockreserve:release:", reservationRelease},
    {"assetcount:mark:", assetCountMark},
    {"budgetline:delete:", budgetLineDelete},
    {"allocrule:delete:", allocationRuleDelete},
    {"forms:short", formsShort},
    {"fmap:remove:", formMapRemove},
    {"taxadj:delete:", taxAdjustmentDelete},
    {"taxexp:remove:", taxExpenseRemove},
    {"deferrals:run", deferralsRun},
    {"payorder:approve:", paymentApprove},
    {"att:destroy:", attachmentDestroy},
    {"budgetpay:delete:", budgetPaymentDelete},
    {"accmap:delete:", accountMapDelete},
    {"repair:", integrityRepair},
    {"range:active:", rangeActive},
    {"legal:applyBundled", legalApplyBundled},
    {"delete:legal:", legalDelete},
    {"user:unlock:", userUnlock},
    {"delete:role:", roleDelete},
    {"order:", paymentOrder},
    {"budgetpay:approve:", budgetPaymentApprove},
    {"post:", post},
    {"close", closePeriod},
    {"reopen", reopenPeriod},
    {"payroll:post", payrollPost},
    {"assets:accrue", assetsAccrue},
    {"payroll:prepare", payrollPrepare},
    {"templates:recurring", recurringTemplates},
    {"setting:", setting},
    {"delete:", deleteRecord},
    {"year:close", yearClose},
    {"year:", yearCarry},
};

// A verb ending in ":" takes every key that starts with it; "reopen" too.
// Any other verb must be the whole key. Case-sensitive, never trimmed.
bool matches(const char *verb, const QString &key)
{
    const QLatin1String text(verb);
    if (text.endsWith(QLatin1Char(':')) || text == QLatin1String("reopen"))
        return key.startsWith(text);
    return key == text;
}

const Verb *verbOf(const QString &key)
{
    for (const Verb &verb : verbs) {
        if (matches(verb.text, key))
            return &verb;
    }
    return nullptr;
}

} // namespace

QString actionVerb(const QString &key)
{
    const Verb *verb = verbOf(key);
    return verb ? QString::fromLatin1(verb->text) : QString();
}

QString runAction(const Context &ctx, const QString &key, bool *ok)
{
    bool flag = false;
    bool &result = ok ? *ok : flag;
    result = false;
    const Verb *verb = verbOf(key);
    if (!verb)
        return unknownAction;
    // A failure of the data layer, or an amount that does not fit, must not
    // leave the window through the click that started it.
    try {
        const Outcome outcome = verb->run(ctx, Key(key));
        result = outcome.ok;
        return outcome.text;
    } catch (const DbError &e) {
        qWarning("Action %s failed: %s", qUtf8Printable(key), qUtf8Printable(e.message));
        return e.message;
    } catch (const std::overflow_error &e) {
        qWarning("Action %s failed: %s", qUtf8Printable(key), e.what());
        return QStringLiteral("Сумата е извън допустимия обхват. Действието не е извършено.");
    } catch (const std::exception &e) {
        qWarning("Action %s failed: %s", qUtf8Printable(key), e.what());
        return QStringLiteral("Действието не е извършено поради вътрешна грешка.");
    }
}

} // namespace tolmo::views
