#include "DocumentForm.h"

#include "AppController.h"
#include "DocumentFormCaches.h"
#include "InvoiceLinesModel.h"
#include "LineGridModel.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/automation/DocRuleService.h"
#include "services/common/TypedDate.h"
#include "services/currency/CurrencyService.h"
#include "services/vat/OssService.h"
#include "services/documents/DocumentService.h"
#include "services/documents/LineAmounts.h"
#include "services/ledger/SettlementService.h"
#include "services/vat/VatService.h"

#include <utility>

void DocumentForm::runPreview()
{
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    if (db)
        followVatRegistration(*db);
    if (isTrade()) {
        QList<tolmo::DocLine> itemLines = m_invoiceLines->lines(nullptr);
        const tolmo::LineTotals totals = tolmo::computeLines(itemLines, tolmo::Decimal{});
        m_lines.clear();
        m_settleOptions.clear();
        m_warning.clear();
        m_tradeBase = totals.base.toString();
        m_tradeVat = totals.vat.toString();
        m_total = (totals.base + totals.vat).toString();
        if (!m_analytics.isEmpty()) {
            m_analytics.clear();
            analyticsSignature.clear();
            Q_EMIT analyticsChanged();
        }
        m_invoiceLines->partnerId = m_partnerId;
        m_invoiceLines->date = tolmo::typedDate(m_date);
        Q_EMIT previewChanged();
        return;
    }

    m_invoiceLines->partnerId = m_partnerId;
    m_invoiceLines->date = tolmo::typedDate(m_date);
    m_invoiceLines->fxRate =
        m_currency.isEmpty() ? tolmo::Decimal{} : tolmo::Decimal::parse(m_fxRate).value_or(tolmo::Decimal{});
    m_lines.clear();
    m_settleOptions.clear();
    m_warning.clear();
    m_fxTotal.clear();
    m_total = tolmo::Money{}.toString();
    nextNumber = 0;
    if (!db) {
        Q_EMIT previewChanged();
        return;
    }
    try {
        tolmo::DocumentService service(*db, app->userName(),
                                       tolmo::PostingAccounts{QStringLiteral("411"), QStringLiteral("401"),
                                                              QStringLiteral("4531"), QStringLiteral("4532")});
        QList<tolmo::EntryLine> entryLines;
        tolmo::Money total;
        tolmo::Money fxTotal;
        if (m_multi) {
            entryLines = m_grid->lines();
            for (const tolmo::EntryLine &line : std::as_const(entryLines))
                total += line.amount;
        } else {
            const tolmo::PostingResult result = service.preview(input());
            entryLines = result.lines;
            total = result.total;
            fxTotal = result.fxTotal;
        }
        for (const tolmo::EntryLine &line : std::as_const(entryLines)) {
            m_lines.append(QVariantMap{{QStringLiteral("note"), line.note},
                                       {QStringLiteral("amount"), line.amount.toString()},
                                       {QStringLiteral("debit"), line.debit},
                                       {QStringLiteral("debitName"), accountNames.value(line.debit)},
                                       {QStringLiteral("credit"), line.credit},
                                       {QStringLiteral("creditName"), accountNames.value(line.credit)}});
        }
        m_total = total.toString();
        if (fxTotal.cents != 0)
            m_fxTotal = fxTotal.toString() + QLatin1Char(' ') + m_currency;

        QStringList codes;
        if (!m_multi) {
            for (const tolmo::EntryLine &line : std::as_const(entryLines))
                codes << line.debit << line.credit;
        }
        QString signature = m_kind;
        const QVariantList fields =
            analyticfields::build(*db, codes, analyticValues, !isInvoice(), m_partnerOptions, signature);
        if (signature != analyticsSignature) {
            analyticsSignature = signature;
            m_analytics = fields;
            Q_EMIT analyticsChanged();
        }

        if (!isInvoice() && !m_multi) {
            std::optional<tolmo::SettlementSide> side;
            if (m_credit.startsWith(QLatin1String("41")))
                side = tolmo::SettlementSide::Receivable;
            else if (m_debit.startsWith(QLatin1String("40")))
                side = tolmo::SettlementSide::Payable;
            if (side) {
                const int key = int(*side);
                if (!caches->settleOptions.contains(key)) {
                    QVariantList options{QVariantMap{{QStringLiteral("value"), QString()},
                                                     {QStringLiteral("text"), QStringLiteral("Без връзка с фактура")}}};
                    for (const tolmo::OpenItem &item : tolmo::SettlementService(*db).items(*side, true)) {
                        if (!item.currency.isEmpty())
                            continue;
                        const QString remaining =
                            (item.reversed ? tolmo::Money{} : item.amount - item.paid).toString();
                        options.append(QVariantMap{
                            {QStringLiteral("value"), item.key},
                            {QStringLiteral("text"), QStringLiteral("%1 · %2 · остават %3")
                                                         .arg(item.partnerName, item.reference(), remaining)},
                            {QStringLiteral("partnerId"), item.partnerId},
                            {QStringLiteral("number"), item.number},
                            {QStringLiteral("remaining"), remaining}});
                    }
                    caches->settleOptions.insert(key, options);
                }
                m_settleOptions = caches->settleOptions.value(key);
            }
        }

        if (m_kind == QLatin1String("cash")) {
            if (!caches->cashLimitRead) {
                caches->cashLimit = tolmo::Money::parse(
                    db->scalar(QStringLiteral("SELECT value FROM legal_params WHERE key = 'cash.payment_limit' "
                                              "ORDER BY valid_from DESC LIMIT 1"))
                        .toString());
                caches->cashLimitRead = true;
            }
            // Several lines: what the lines move through a cash desk.
            tolmo::Money paid;
            if (m_multi) {
                for (const tolmo::EntryLine &line : std::as_const(entryLines)) {
                    if (cashLedgerAccounts.contains(line.debit) || cashLedgerAccounts.contains(line.credit))
                        paid += line.amount;
                }
            } else {
                paid = tolmo::Money::parse(m_amount).value_or(tolmo::Money{});
            }
            if (caches->cashLimit && paid >= *caches->cashLimit)
                m_warning = QStringLiteral("Плащането в брой е над ограничението от %1 EUR. Проверете дали е "
                                           "допустимо.")
                                .arg(caches->cashLimit->toString());
        }

        if (const tolmo::DocType *type = cachedType(typeCode())) {
            if (type->numbering == QLatin1String("auto")) {
                nextNumber = service.repository.peekNextNumber(type->code);
                numberWidth = type->padWidth;
            }
        }
    } catch (const tolmo::DbError &e) {
        qWarning("Preview failed: %s", qUtf8Printable(e.message));
    } catch (const std::overflow_error &e) {
        qWarning("Preview failed: %s", e.what());
    }
    Q_EMIT previewChanged();
}

QString DocumentForm::automaticDeal(const tolmo::Database &db) const
{
    // The document service's own choice, so that the rate offered and the
    // ledger named are those the document posts with. An amount not yet
    // typed is taken for one that carries the rate's tax.
    tolmo::DocumentInput in;
    in.typeCode = typeCode();
    in.date = tolmo::typedDate(m_date);
    in.partnerId = m_partnerId;
    in.posting.account = m_account;
    in.posting.vatRate = tolmo::Decimal::parse(m_rate).value_or(tolmo::Decimal{20 * tolmo::Decimal::scale});
    in.posting.base = tolmo::Money::parse(m_base).value_or(tolmo::Money{});
    if (in.posting.base.cents <= 0)
        in.posting.base = tolmo::Money{10000};
    tolmo::PostingInput posting = in.posting;
    QString code;
    tolmo::DocumentService(db, QString(), tolmo::PostingAccounts::standard()).applyVatDeal(in, m_kind, posting, &code);
    return code;
}

bool DocumentForm::applyRuleSilently()
{
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    if (!db || !isInvoice())
        return false;
    const tolmo::DocAdvice advice = tolmo::DocRuleService(*db, app->userName()).advise(m_kind, m_partnerId, m_basis);
    if (advice.source.isEmpty() || advice.account.isEmpty())
        return false;
    ruleWillWrite();
    m_account = advice.account;
    if (advice.vatRate)
        m_rate = advice.vatRate->toString();
    if (!advice.note.isEmpty() && m_basis == QStringLiteral("Доставка на стоки"))
        m_basis = advice.note;
    m_info = advice.reason;
    ruleWrote();
    return true;
}

void DocumentForm::ruleWillWrite()
{
    if (ruleFill.active)
        return;
    ruleFill.priorAccount = m_account;
    ruleFill.priorRate = m_rate;
    ruleFill.priorBasis = m_basis;
}

void DocumentForm::ruleWrote()
{
    ruleFill.active = true;
    ruleFill.account = m_account;
    ruleFill.rate = m_rate;
    ruleFill.basis = m_basis;
    ruleFill.info = m_info;
}

bool DocumentForm::withdrawRuleFill()
{
    if (!ruleFill.active)
        return false;
    const RuleFill fill = std::exchange(ruleFill, RuleFill{});
    bool changed = false;
    auto restore = [&changed](QString &field, const QString &written, const QString &prior) {
        if (field == written && field != prior) {
            field = prior;
            changed = true;
        }
    };
    restore(m_account, fill.account, fill.priorAccount);
    restore(m_rate, fill.rate, fill.priorRate);
    restore(m_basis, fill.basis, fill.priorBasis);
    restore(m_info, fill.info, QString());
    return changed;
}

bool DocumentForm::applyPartnerRule()
{
    return guarded<bool>(false, [this] {
        // Nothing of the previous partner's rule outlives the partner.
        const bool withdrawn = isInvoice() && withdrawRuleFill();
        const bool applied = applyRuleSilently();
        AppController *app = AppController::instance();
        tolmo::Database *db = app ? app->database() : nullptr;
        if (db && isInvoice() && m_partnerId > 0) {
            const QString partnerCurrency =
                db->scalar(QStringLiteral("SELECT COALESCE(currency, '') FROM partners WHERE id = ?"), {m_partnerId})
                    .toString();
            if (!partnerCurrency.isEmpty() && partnerCurrency != currency())
                pickCurrency(partnerCurrency);
        }
        // While the deal is automatic the rate offered is the one of the
        // deal posting gives the partner: 0 for goods sent out of the
        // Union or to a business of another member state and for a service
        // supplied abroad, 20 for goods to a consumer in Northern Ireland.
        // It returns with the next partner as any rule's fill does.
        bool offered = false;
        if (db && m_kind == QLatin1String("sell") && m_deal.isEmpty() && m_partnerId > 0) {
            const QString code = automaticDeal(*db);
            const std::optional<tolmo::VatDeal> deal =
                code.isEmpty() ? std::nullopt : tolmo::VatService(*db, app->userName()).deal(code);
            const QString rate = deal && deal->rate ? deal->rate->toString() : QStringLiteral("0");
            if (deal && rate != m_rate) {
                ruleWillWrite();
                m_rate = rate;
                ruleWrote();
                offered = true;
            }
        }
        if (applied || withdrawn || offered)
            Q_EMIT fieldsChanged();
        return applied;
    });
}

bool DocumentForm::applyBasisRule()
{
    return guarded<bool>(false, [this] {
        AppController *app = AppController::instance();
        tolmo::Database *db = app ? app->database() : nullptr;
        if (!db || !isInvoice())
            return false;
        const std::optional<tolmo::DocRule> rule =
            tolmo::DocRuleService(*db, app->userName())
                .match(m_kind == QLatin1String("vop") ? QStringLiteral("buy") : m_kind, m_partnerId, m_basis);
        if (!rule || rule->basisText.isEmpty() || rule->account == m_account)
            return false;
        ruleWillWrite();
        m_account = rule->account;
        if (rule->vatRate)
            m_rate = rule->vatRate->toString();
        m_info = QStringLiteral("Приложено правило: %1 → сметка %2.").arg(rule->condition(), rule->account);
        ruleWrote();
        Q_EMIT fieldsChanged();
        return true;
    });
}

void DocumentForm::pickOssCountry(const QString &code)
{
    guardedVoid([&] {
        m_ossCountry = code;
        AppController *app = AppController::instance();
        tolmo::Database *db = app ? app->database() : nullptr;
        if (db && !code.isEmpty()) {
            try {
                const QList<tolmo::OssRate> rates = tolmo::OssService(*db, app->userName()).rates(code);
                if (!rates.isEmpty())
                    m_rate = rates.constFirst().rate.toString();
            } catch (const tolmo::DbError &e) {
                qWarning("Cannot read OSS rates: %s", qUtf8Printable(e.message));
            }
        }
        Q_EMIT fieldsChanged();
    });
}

void DocumentForm::pickDeal(const QString &code)
{
    guardedVoid([&] {
        m_deal = code;
        AppController *app = AppController::instance();
        tolmo::Database *db = app ? app->database() : nullptr;
        if (db && !code.isEmpty() && m_kind == QLatin1String("sell")) {
            try {
                if (const std::optional<tolmo::VatDeal> deal = tolmo::VatService(*db, app->userName()).deal(code))
                    m_rate = deal->rate ? deal->rate->toString() : QStringLiteral("0");
            } catch (const tolmo::DbError &e) {
                qWarning("Cannot read VAT deal: %s", qUtf8Printable(e.message));
            }
        }
        Q_EMIT fieldsChanged();
    });
}

void DocumentForm::pickCurrency(const QString &code)
{
    guardedVoid([&] {
        m_currency = code == QLatin1String("EUR") ? QString() : code;
        m_fxRate.clear();
        AppController *app = AppController::instance();
        tolmo::Database *db = app ? app->database() : nullptr;
        if (!m_currency.isEmpty() && db) {
            // The base is converted at the rate of the day the tax became
            // chargeable: the tax event when the invoice names one.
            QDate day = tolmo::typedDate(m_taxEventDate);
            if (!day.isValid())
                day = tolmo::typedDate(m_date);
            if (!day.isValid())
                day = QDate::currentDate();
            if (const std::optional<tolmo::FxRate> rate =
                    tolmo::CurrencyService(*db, app->userName()).rate(m_currency, day))
                m_fxRate = rate->rate.toString();
        }
        m_invoiceLines->fxRate =
            m_currency.isEmpty() ? tolmo::Decimal{} : tolmo::Decimal::parse(m_fxRate).value_or(tolmo::Decimal{});
        Q_EMIT fieldsChanged();
    });
}

void DocumentForm::pickSettlement(const QString &key)
{
    guardedVoid([&] {
        m_settleKey = key;
        if (!key.isEmpty()) {
            for (const QVariant &entry : std::as_const(m_settleOptions)) {
                const QVariantMap option = entry.toMap();
                if (option.value(QStringLiteral("value")).toString() != key)
                    continue;
                m_amount = option.value(QStringLiteral("remaining")).toString();
                m_basis = (m_credit.startsWith(QLatin1String("41")) ? QStringLiteral("Постъпление по ф-ра ")
                                                                      : QStringLiteral("Плащане по ф-ра "))
                          + option.value(QStringLiteral("number")).toString();
                break;
            }
        }
        Q_EMIT fieldsChanged();
    });
}

void DocumentForm::setAnalytic(const QString &key, const QString &value)
{
    guardedVoid([&] {
        if (analyticValues.value(key) == value)
            return;
        analyticValues.insert(key, value);
        AppController *app = AppController::instance();
        if (tolmo::Database *db = app ? app->database() : nullptr) {
            if (analyticfields::complete(*db, key, analyticValues) && !analyticsSignature.isEmpty())
                analyticsSignature.clear();
        }
        Q_EMIT fieldsChanged();
    });
}
