#include "DocumentForm.h"

#include "AnalyticFields.h"
#include "AppController.h"
#include "InvoiceLinesModel.h"
#include "LineGridModel.h"
#include "data/Database.h"
#include "data/DocKind.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/ledger/SettlementService.h"
#include "services/sales/ReceivablesService.h"
#include "services/sales/TradeService.h"
#include "services/vat/VatService.h"
#include "views/forms/FormOptions.h"

namespace {

const QString dateFormat = QStringLiteral("dd.MM.yyyy");

using analyticfields::idOf;

} // namespace

void DocumentForm::reset(const QString &kind, const QVariantMap &preset)
{
    guardedVoid([&] { resetNow(kind, preset); });
}

void DocumentForm::resetNow(const QString &kind, const QVariantMap &preset)
{
    m_started = true;
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    if (db && (preset.value(QStringLiteral("debit")).toString() == QLatin1String("422")
               || preset.value(QStringLiteral("credit")).toString() == QLatin1String("422"))) {
        // Made only by a user who may change the chart, as that user;
        // without it the document goes on without the account.
        const tolmo::IdResult made = tolmo::ReceivablesService(*db, app->userName()).ensureAccountableAccount();
        if (!made.ok())
            qWarning("Cannot create the account 422: %s", qUtf8Printable(made.error));
    }
    // A new document reads the series, deals, types and open items afresh.
    dropCaches();
    loadOptions();
    orderType.clear();
    m_kind = kind;
    m_editId = 0;
    m_editRevision = -1;
    storedDue = StoredDue{};
    if (m_multi) {
        m_multi = false;
        Q_EMIT multiChanged();
    }
    m_grid->partnerOptions = m_partnerOptions;
    m_grid->setLines({});
    m_byLines = false;
    m_invoiceLines->selling = kind == QLatin1String("sell");
    m_invoiceLines->reloadOptions();
    m_invoiceLines->setLines({});

    m_taxEventDate.clear();
    m_paymentMethod.clear();
    m_vatBasis.clear();
    m_currency.clear();
    m_fxRate.clear();
    m_fxTotal.clear();
    m_invoiceLines->fxRate = tolmo::Decimal{};
    m_tradeId = 0;
    m_validUntil.clear();
    analyticValues.clear();
    analyticsSignature.clear();
    m_date = (db ? tolmo::forms::proposedDocumentDate(*db, app->periodStart, QDate::currentDate())
                 : QDate::currentDate())
                 .toString(dateFormat);
    m_number.clear();
    m_rangeId = QStringLiteral("0");
    m_warehouseId = QStringLiteral("0");
    m_deal.clear();
    m_ossCountry.clear();
    m_base.clear();
    m_amount.clear();
    m_rate = QStringLiteral("20");
    m_info.clear();
    m_partnerId = 0;
    m_account.clear();
    m_debit.clear();
    m_credit.clear();
    m_settleKey.clear();
    ruleFill = RuleFill{};

    if (kind == QLatin1String("sell")) {
        m_partnerId = partnerByRole(partnerRole());
        m_basis = QStringLiteral("Продажба на стоки");
        m_account = QStringLiteral("702");
    } else if (kind == QLatin1String("buy")) {
        m_partnerId = partnerByRole(partnerRole());
        m_basis = QStringLiteral("Доставка на стоки");
        m_account = QStringLiteral("304");
    } else if (kind == QLatin1String("vop")) {
        m_partnerId = partnerByRole(QStringLiteral("ЕС"));
        m_basis = QStringLiteral("ВОП на стоки");
        m_account = QStringLiteral("304");
    } else if (kind == QLatin1String("bank")) {
        m_basis = QStringLiteral("Плащане към доставчик");
        m_debit = QStringLiteral("401");
        m_credit = defaultBankAccount;
    } else if (kind == QLatin1String("cash")) {
        m_basis = QStringLiteral("Разход в брой");
        m_debit = QStringLiteral("601");
        m_credit = defaultCashAccount;
    } else if (isTrade()) {
        const bool purchase = kind == QLatin1String("purchase_order");
        m_partnerId = partnerByRole(partnerRole());
        m_basis.clear();
        m_byLines = true;
        m_invoiceLines->selling = !purchase;
        if (kind == QLatin1String("quote"))
            m_validUntil = QDate::currentDate().addDays(30).toString(dateFormat);
    } else {
        m_kind = QStringLiteral("order");
        m_basis = QStringLiteral("Счетоводна операция");
        m_debit = QStringLiteral("602");
        m_credit = QStringLiteral("401");
    }

    auto special = [this](const QString &value) {
        if (value == QLatin1String("@cash"))
            return defaultCashAccount;
        if (value == QLatin1String("@bank"))
            return defaultBankAccount;
        return value;
    };
    for (auto it = preset.cbegin(); it != preset.cend(); ++it) {
        const QString key = it.key();
        const QString value = it.value().toString();
        if (key == QLatin1String("basis"))
            m_basis = value;
        else if (key == QLatin1String("debit"))
            m_debit = special(value);
        else if (key == QLatin1String("credit"))
            m_credit = special(value);
        else if (key == QLatin1String("number"))
            m_number = value;
        else if (key == QLatin1String("partnerName")) {
            for (const QVariant &entry : std::as_const(m_partnerOptions)) {
                const QVariantMap map = entry.toMap();
                if (map.value(QStringLiteral("text")).toString().startsWith(value))
                    m_partnerId = map.value(QStringLiteral("id")).toLongLong();
            }
        } else if (key == QLatin1String("account"))
            m_account = value;
        else if (key == QLatin1String("base"))
            m_base = value;
        else if (key == QLatin1String("rate"))
            m_rate = value;
        else if (key == QLatin1String("amount"))
            m_amount = value;
        else if (key == QLatin1String("info"))
            m_info = value;
        else if (key == QLatin1String("settleKey"))
            m_settleKey = value;
        else if (key == QLatin1String("type") && m_kind == QLatin1String("order"))
            orderType = value;
    }
    if (preset.value(QStringLiteral("multi")).toBool())
        setMultiNow(true);
    if (isInvoice() && !preset.contains(QStringLiteral("account")))
        applyRuleSilently();
    clearError();
    Q_EMIT kindChanged();
    Q_EMIT multiChanged();
    Q_EMIT fieldsChanged();
}

void DocumentForm::setMulti(bool on)
{
    guardedVoid([&] { setMultiNow(on); });
}

void DocumentForm::setMultiNow(bool on)
{
    if (on == m_multi || isInvoice())
        return;
    m_multi = on;
    if (on) {
        tolmo::EntryLine line;
        line.debit = m_debit;
        line.credit = m_credit;
        line.amount = tolmo::Money::parse(m_amount).value_or(tolmo::Money{});
        line.note = m_basis;
        line.partnerId = idOf(analyticValues.value(QStringLiteral("partner")));
        analyticfields::toLine(analyticValues, line);
        m_grid->partnerOptions = m_partnerOptions;
        m_grid->setLines({line});
    } else {
        const QList<tolmo::EntryLine> gridLines = m_grid->lines();
        if (!gridLines.isEmpty()) {
            const tolmo::EntryLine &first = gridLines.constFirst();
            m_debit = first.debit;
            m_credit = first.credit;
            m_amount = first.amount.cents == 0 ? QString() : first.amount.toString();
            analyticValues = analyticfields::fromLine(first);
            if (first.partnerId > 0)
                analyticValues.insert(QStringLiteral("partner"), QString::number(first.partnerId));
        }
    }
    analyticsSignature.clear();
    Q_EMIT multiChanged();
    Q_EMIT fieldsChanged();
}

void DocumentForm::setByLines(bool on)
{
    guardedVoid([&] { setByLinesNow(on); });
}

void DocumentForm::setByLinesNow(bool on)
{
    if (on == m_byLines || !isInvoice())
        return;
    m_byLines = on;
    if (on) {
        m_invoiceLines->selling = m_kind == QLatin1String("sell");
        m_invoiceLines->reloadOptions();
        const std::optional<tolmo::Decimal> price = tolmo::Decimal::parse(m_base);
        const tolmo::Decimal rate =
            tolmo::Decimal::parse(m_rate).value_or(tolmo::Decimal{20 * tolmo::Decimal::scale});
        if (price && price->value != 0) {
            tolmo::DocLine line;
            line.description = m_basis;
            line.quantity = tolmo::Decimal{tolmo::Decimal::scale};
            line.price = *price;
            line.vatRate = rate;
            m_invoiceLines->setLines({line});
        } else {
            m_invoiceLines->setLines({});
        }
    }
    Q_EMIT multiChanged();
    Q_EMIT fieldsChanged();
}

bool DocumentForm::load(qint64 id)
{
    try {
        return loadNow(id);
    } catch (const tolmo::DbError &e) {
        qWarning("Cannot load the document: %s", qUtf8Printable(e.message));
        if (AppController *app = AppController::instance())
            app->notifyError(e.message);
    } catch (const std::exception &e) {
        qWarning("Cannot load the document: %s", e.what());
        if (AppController *app = AppController::instance())
            app->notifyError(QStringLiteral("Документът не може да бъде прочетен."));
    }
    return false;
}

bool DocumentForm::loadNow(qint64 id)
{
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return false;
    tolmo::DocumentRepository repository(*db);
    const std::optional<tolmo::Document> doc = repository.load(id);
    if (!doc || doc->posted) {
        app->notifyError(QStringLiteral("Променя се само чернова. Осчетоводен документ се сторнира."));
        return false;
    }
    const QList<tolmo::SettlementInput> settlements = tolmo::SettlementService(*db).forDocument(id);
    const QString kindKey = tolmo::docKindKey(doc->kind);
    static const QHash<QString, QStringList> codes{
        {QStringLiteral("sell"), {QStringLiteral("ФА")}},
        {QStringLiteral("buy"), {QStringLiteral("ФП")}},
        {QStringLiteral("vop"), {QStringLiteral("ПР")}},
        {QStringLiteral("bank"), {QStringLiteral("БИ")}},
        {QStringLiteral("cash"), {QStringLiteral("ПКО"), QStringLiteral("РКО")}},
        {QStringLiteral("order"), {QStringLiteral("МО"), QStringLiteral("АО")}}};
    const bool refused = doc->stornoOf > 0 || !codes.contains(kindKey) || doc->lines.isEmpty()
                         || !codes.value(kindKey).contains(doc->typeCode) || settlements.size() > 1;
    if (refused) {
        app->notifyError(settlements.size() > 1
                             ? QStringLiteral("%1 плаща няколко фактури. Изтрийте черновата и я въведете наново от "
                                              "„Банка и каса“.")
                                   .arg(doc->reference())
                             : QStringLiteral("%1 се променя от раздела, в който е създаден.").arg(doc->reference()));
        return false;
    }
    resetNow(kindKey, {});
    m_editId = id;
    m_editRevision = doc->revision;
    orderType = doc->typeCode == QStringLiteral("АО") ? doc->typeCode : QString();
    m_date = doc->date.toString(dateFormat);
    m_number = doc->number;
    m_basis = doc->basis;
    m_info.clear();
    m_rangeId = QString::number(repository.rangeOf(id));
    analyticValues = analyticfields::fromLine(doc->lines.constFirst());
    if (isInvoice()) {
        m_partnerId = doc->partnerId;
        storedDue = StoredDue{doc->dueDate, doc->partnerId, doc->date, doc->extras.prepaid.cents,
                              doc->extras.fxPrepaid.cents, doc->extras.statedVat.cents};
        const tolmo::EntryLine &first = doc->lines.constFirst();
        m_account = m_kind == QLatin1String("sell") ? first.credit : first.debit;
        m_base = doc->vatBase.value_or(tolmo::Money{}).toString();
        m_rate = doc->vatRate.value_or(tolmo::Decimal{20 * tolmo::Decimal::scale}).toString();
        const QString docCurrency = doc->extras.currency;
        if (!docCurrency.isEmpty() && docCurrency != QLatin1String("EUR")) {
            m_currency = docCurrency;
            m_fxRate = doc->extras.fxRate.toString();
            m_base = doc->extras.fxBase.toString();
            m_invoiceLines->fxRate = doc->extras.fxRate;
        }
        const QList<tolmo::VatEntry> entries = tolmo::VatService(*db, app->userName()).entries(id);
        m_deal = entries.size() == 1 && entries.constFirst().userChosen ? entries.constFirst().dealCode : QString();
        m_ossCountry = doc->extras.ossCountry;
        if (!doc->docLines.isEmpty()) {
            m_byLines = true;
            m_invoiceLines->selling = m_kind == QLatin1String("sell");
            m_invoiceLines->reloadOptions();
            QList<tolmo::DocLine> itemLines = doc->docLines;
            if (m_deal.isEmpty() && entries.size() == 1) {
                for (tolmo::DocLine &line : itemLines)
                    line.dealCode.clear();
            }
            m_invoiceLines->setLines(itemLines);
            m_taxEventDate = doc->extras.taxEventDate.isValid() ? doc->extras.taxEventDate.toString(dateFormat)
                                                                : QString();
            m_paymentMethod = doc->extras.paymentMethod;
            m_vatBasis = doc->extras.vatBasis;
            m_warehouseId = QString::number(doc->extras.saleWarehouseId);
            Q_EMIT multiChanged();
        }
    } else {
        const tolmo::EntryLine &first = doc->lines.constFirst();
        m_debit = first.debit;
        m_credit = first.credit;
        m_amount = first.amount.toString();
        if (doc->partnerId > 0)
            analyticValues.insert(QStringLiteral("partner"), QString::number(doc->partnerId));
        m_settleKey = settlements.size() == 1 ? settlements.constFirst().key : QString();
        if (doc->lines.size() >= 2) {
            m_multi = true;
            m_grid->partnerOptions = m_partnerOptions;
            m_grid->setLines(doc->lines);
            Q_EMIT multiChanged();
        }
    }
    // What the draft holds is the user's, not a rule's to take back.
    ruleFill = RuleFill{};
    analyticsSignature.clear();
    clearError();
    Q_EMIT kindChanged();
    Q_EMIT fieldsChanged();
    return true;
}

bool DocumentForm::loadTrade(qint64 id)
{
    try {
        return loadTradeNow(id);
    } catch (const tolmo::DbError &e) {
        qWarning("Cannot load the trade document: %s", qUtf8Printable(e.message));
        if (AppController *app = AppController::instance())
            app->notifyError(e.message);
    } catch (const std::exception &e) {
        qWarning("Cannot load the trade document: %s", e.what());
        if (AppController *app = AppController::instance())
            app->notifyError(QStringLiteral("Документът не може да бъде прочетен."));
    }
    return false;
}

bool DocumentForm::loadTradeNow(qint64 id)
{
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return false;
    const std::optional<tolmo::TradeDoc> doc = tolmo::TradeService(*db, app->userName()).load(id);
    if (!doc) {
        app->notifyError(QStringLiteral("Документът не съществува."));
        return false;
    }
    resetNow(doc->kind, {});
    m_tradeId = id;
    m_date = doc->date.toString(dateFormat);
    m_partnerId = doc->partnerId;
    m_basis = doc->note;
    m_validUntil = doc->validUntil.isValid() ? doc->validUntil.toString(dateFormat) : QString();
    m_invoiceLines->setLines(doc->lines);
    Q_EMIT kindChanged();
    Q_EMIT fieldsChanged();
    return true;
}
