/*
 * Turns edits into a delayed posting preview and works out, from the current kind and fields, the
 * lists, hints and type codes the dialog shows. A changed field ends in fieldsChanged, whose
 * handler clears the error and restarts a single-shot timer; its timeout calls runPreview inside
 * guardedVoid. The getters that read the company fetch the database at each call and do without it
 * when there is none. Series, deals and document types stay in caches until dropCaches empties
 * them. loadOptions has to run before partnerByRole, accountOptions and the cash branch of
 * typeCode, which read what it fills.
 */
#include "DocumentForm.h"

#include "AppController.h"
#include "DocumentFormCaches.h"
#include "InvoiceLinesModel.h"
#include "LineGridModel.h"
#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "data/ReferenceRepository.h"
#include "services/bank/CashAccountService.h"
#include "services/currency/CurrencyService.h"
#include "services/documents/NumberingService.h"
#include "services/common/TypedDate.h"
#include "services/sales/TradeService.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"
#include "services/vat/OssService.h"
#include "services/vat/VatRegistration.h"
#include "services/vat/VatService.h"

#include <algorithm>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// The value is text even for numeric ids, so that it compares directly with the QString fields
// that hold the choice, such as m_rangeId.
QVariantMap option(const QString &value, const QString &text)
{
    return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
}

// Null without a controller or an open company, so callers check it. It is fetched for each use
// and not kept, because the company can change while the form lives.
tolmo::Database *companyDatabase()
{
    AppController *app = AppController::instance();
    return app ? app->database() : nullptr;
}

QString userName()
{
    AppController *app = AppController::instance();
    return app ? app->userName() : QString();
}

} // namespace

// caches is allocated in the initialiser list because the getters dereference it without a check.
// The two models come next, since the connections below and the later reset need them.
DocumentForm::DocumentForm(QObject *parent) : QObject(parent), caches(new Caches)
{
    m_grid = new LineGridModel(this);
    m_invoiceLines = new InvoiceLinesModel(this);
    // Starting a running timer restarts it: changes at 0, 30 and 60 ms give one preview at about
    // 100 ms, not three.
    previewTimer.setSingleShot(true);
    previewTimer.setInterval(previewDelayMs);
    // The event loop calls this slot, and Qt does not support exceptions passing through it, hence
    // the guard.
    connect(&previewTimer, &QTimer::timeout, this, [this] { guardedVoid([this] { runPreview(); }); });
    // Rows count only while the document is entered by lines; otherwise a change in the model
    // neither clears the error nor causes a preview.
    connect(m_invoiceLines, &InvoiceLinesModel::changed, this, [this] {
        if (m_byLines) {
            clearError();
            schedulePreview();
        }
    });
    connect(this, &DocumentForm::fieldsChanged, this, [this] {
        clearError();
        schedulePreview();
    });
    connect(m_grid, &LineGridModel::changed, this, [this] {
        if (m_multi) {
            clearError();
            schedulePreview();
        }
    });
    if (AppController *app = AppController::instance()) {
        // Series, deals, types and open items change with the documents;
        // another company changes everything.
        connect(app, &AppController::documentsChanged, this, &DocumentForm::dropCaches);
        connect(app, &AppController::companyChanged, this, &DocumentForm::dropCaches);
    }
    // resetNow reads the options. A form the window declares while on its
    // way to its first frame (the hidden dialogs) reads them once that frame
    // is out, unless it was opened before.
    const auto start = [this] {
        // Tested when the start runs, not when it is connected: a form reset or loaded in between
        // must not be overwritten with an empty order.
        if (!m_started)
            guardedVoid([this] { resetNow(QStringLiteral("order"), {}); });
    };
    AppController *app = AppController::instance();
    // The connection goes after its first delivery, and with this as context it also ends if the
    // form is destroyed before the frame.
    if (app && app->heldUntilFirstFrame())
        connect(app, &AppController::firstFrameOut, this, start, Qt::SingleShotConnection);
    else
        start();
}

DocumentForm::~DocumentForm()
{
    // Caches is only declared in the header, so it has to be deleted here, where the type is
    // complete. The two models are children of the form and go with it.
    delete caches;
}

// Replaces the contents and keeps the allocation, so the member pointer stays good. Pointers into
// the old contents, such as one returned by cachedType, do not survive this call.
void DocumentForm::dropCaches()
{
    *caches = Caches();
}

template <typename T>
T DocumentForm::guarded(T fallback, const std::function<T()> &work)
{
    // The order of the handlers matters: std::overflow_error is also a std::exception, so after
    // the general handler an amount out of range would be shown as an internal error. Fields that
    // work changed before it threw keep their new values; only the return value falls back.
    try {
        return work();
    } catch (const tolmo::DbError &e) {
        qWarning("Document form failed: %s", qUtf8Printable(e.message));
        setError(e.message);
    } catch (const std::overflow_error &e) {
        qWarning("Document form failed: %s", e.what());
        setError(QStringLiteral("Сумата е извън допустимия обхват."));
    } catch (const std::exception &e) {
        qWarning("Document form failed: %s", e.what());
        setError(QStringLiteral("Действието не е извършено поради вътрешна грешка."));
    }
    return fallback;
}

// The template's body is in this source file alone, so other source files link against these
// instantiations. Another result type needs its own line here.
template qint64 DocumentForm::guarded<qint64>(qint64, const std::function<qint64()> &);
template bool DocumentForm::guarded<bool>(bool, const std::function<bool()> &);

// Lends guarded a bool result that nobody reads, so that work without a result gets the same error
// handling.
void DocumentForm::guardedVoid(const std::function<void()> &work)
{
    guarded<bool>(false, [&] {
        work();
        return true;
    });
}

// Equal text returns early, which keeps a two-way binding from looping and an unchanged field from
// starting a preview. A null and an empty QString compare equal, so going from one to the other is
// no change.
void DocumentForm::writeField(QString &member, const QString &value)
{
    if (member == value)
        return;
    member = value;
    Q_EMIT fieldsChanged();
}

// Changes the choice only. The partner's rule is a separate step, which takeNewPartner makes right
// after this.
void DocumentForm::setPartnerId(qint64 id)
{
    if (m_partnerId == id)
        return;
    m_partnerId = id;
    Q_EMIT fieldsChanged();
}

void DocumentForm::clearError()
{
    if (m_error.isEmpty())
        return;
    m_error.clear();
    Q_EMIT errorChanged();
}

void DocumentForm::setError(const QString &text)
{
    if (m_error == text)
        return;
    m_error = text;
    Q_EMIT errorChanged();
}

void DocumentForm::schedulePreview()
{
    previewTimer.start();
}

// The timer is stopped before the work, so this change is not previewed a second time, while a
// change made during the preview can still schedule a new one.
void DocumentForm::flushPreview()
{
    if (!previewTimer.isActive())
        return;
    previewTimer.stop();
    guardedVoid([this] { runPreview(); });
}

// Unlike flushPreview it runs even when nothing is pending; a waiting run is cancelled because
// this one already shows the same state.
void DocumentForm::updatePreview()
{
    previewTimer.stop();
    guardedVoid([this] { runPreview(); });
}

// The list is read again first, so the new partner is already among the options when fieldsChanged
// makes the dialog look it up. An id of zero or less only refreshes the list and leaves the chosen
// partner.
void DocumentForm::takeNewPartner(qint64 id)
{
    guardedVoid([&] {
        loadOptions();
        if (id <= 0)
            return;
        setPartnerId(id);
        applyPartnerRule();
    });
}

void DocumentForm::loadOptions()
{
    m_partnerOptions.clear();
    m_allAccounts.clear();
    accountNames.clear();
    tolmo::Database *db = companyDatabase();
    if (!db)
        return;
    // A database error is logged and does not become the form's error: whatever was read before it
    // stays and is announced below.
    try {
        tolmo::ReferenceRepository reference(*db);
        for (const tolmo::Partner &p : reference.partners()) {
            // The value is text as in the other lists; id keeps the number and role the words that
            // partnerByRole searches.
            m_partnerOptions.append(QVariantMap{
                {QStringLiteral("value"), QString::number(p.id)},
                {QStringLiteral("text"), p.vatNumber.isEmpty() ? p.name : p.name + QStringLiteral(" · ") + p.vatNumber},
                {QStringLiteral("id"), p.id},
                {QStringLiteral("role"), p.role}});
        }
        // Euro is put first without asking the service, because currency() answers EUR for a
        // document with no currency set and that answer needs a row.
        m_currencyOptions = {option(QStringLiteral("EUR"), QStringLiteral("EUR · евро"))};
        for (const tolmo::Currency &c : tolmo::CurrencyService(*db, userName()).currencies(true))
            m_currencyOptions.append(option(c.code, c.code + QStringLiteral(" · ") + c.name));
        cashLedgerAccounts.clear();
        cashAccountNames.clear();
        defaultBankAccount.clear();
        defaultCashAccount.clear();
        for (const tolmo::CashAccount &a : tolmo::CashAccountService(*db, userName()).accounts(QString(), true)) {
            cashAccountNames.insert(a.accountCode, a.name);
            // The first account of a kind becomes its default and later ones do not replace it, so
            // the service's order decides. The codes gathered in cashLedgerAccounts are what
            // typeCode uses to tell money in from money out.
            if (a.kind == QLatin1String("cash")) {
                cashLedgerAccounts.insert(a.accountCode);
                if (defaultCashAccount.isEmpty())
                    defaultCashAccount = a.accountCode;
            } else if (a.kind == QLatin1String("bank") && defaultBankAccount.isEmpty()) {
                defaultBankAccount = a.accountCode;
            }
        }
        for (const tolmo::Account &a : reference.accounts()) {
            // Names are kept for groups and inactive accounts too; only the accounts that pass the
            // next test can be picked.
            accountNames.insert(a.code, a.name);
            if (a.kind == QLatin1String("group") || !a.active)
                continue;
            m_allAccounts.append(option(a.code, a.code + QLatin1Char(' ') + a.name));
        }
    } catch (const tolmo::DbError &e) {
        qWarning("Cannot load form options: %s", qUtf8Printable(e.message));
    }
    Q_EMIT optionsChanged();
}

bool DocumentForm::isTrade() const
{
    return tolmo::TradeService::kinds().contains(m_kind);
}

bool DocumentForm::isInvoice() const
{
    return m_kind == QLatin1String("sell") || m_kind == QLatin1String("buy") || m_kind == QLatin1String("vop");
}

// A vop document is an invoice for isInvoice but shows no rate field.
bool DocumentForm::showRate() const
{
    return m_kind == QLatin1String("sell") || m_kind == QLatin1String("buy");
}

// True for sell and for the trade kinds other than purchase_order; buy, vop, bank, cash and order
// are not sales.
bool DocumentForm::salesKind() const
{
    return m_kind == QLatin1String("sell") || (isTrade() && m_kind != QLatin1String("purchase_order"));
}

// The condition is the same as charges in followVatRegistration and has to stay so, or the list
// would offer a rate that the form then sets back to 0.
QVariantList DocumentForm::rateOptions() const
{
    return InvoiceLinesModel::rateOptions(m_vatNote.isEmpty() || !salesKind());
}

// With a note, a sell document at rate 20 goes to rate 0 and loses its picked deal; a buy document
// loses the deal but keeps its rate. A second run with the same date and kind finds these values
// in place and emits nothing, so the preview that fieldsChanged schedules does not repeat without
// end.
void DocumentForm::followVatRegistration(const tolmo::Database &db)
{
    QString note;
    if (isInvoice() || isTrade()) {
        const bool purchase = m_kind == QLatin1String("buy") || m_kind == QLatin1String("purchase_order");
        // Trade kinds are asked about as the invoice they resemble: a quote as sell, a
        // purchase_order as buy. A vop goes under its own name.
        const QString vatKind = salesKind() ? QStringLiteral("sell") : (purchase ? QStringLiteral("buy") : m_kind);
        QDate day = tolmo::typedDate(m_date);
        // A date that is empty or half typed counts as today, so the note can be worked out while
        // the user is still typing.
        if (!day.isValid())
            day = QDate::currentDate();
        note = tolmo::VatRegistration(db).documentNote(day, vatKind);
    }
    const bool charges = note.isEmpty() || !salesKind();
    m_invoiceLines->setChargesVat(charges);
    bool changed = false;
    if (!charges && m_rate != QLatin1String("0")) {
        m_rate = QStringLiteral("0");
        changed = true;
    }
    if (!note.isEmpty() && !m_deal.isEmpty()) {
        m_deal.clear();
        changed = true;
    }
    if (note != m_vatNote) {
        m_vatNote = note;
        // deals() depends on the note and is notified through kindChanged, so the signal is sent
        // although the kind is the same.
        Q_EMIT kindChanged();
    }
    // Sent once, after rate, deal and note are all set, so that listeners never read a mix of old
    // and new values.
    if (changed)
        Q_EMIT fieldsChanged();
}

// In a document of several lines the first grid row decides; an empty grid falls back to the
// single debit field.
QString DocumentForm::cashDebit() const
{
    if (m_multi) {
        const QList<tolmo::EntryLine> gridLines = m_grid->lines();
        if (!gridLines.isEmpty())
            return gridLines.constFirst().debit;
    }
    return m_debit;
}

QString DocumentForm::typeCode() const
{
    if (m_kind == QLatin1String("sell"))
        return QStringLiteral("ФА");
    if (m_kind == QLatin1String("buy"))
        return QStringLiteral("ФП");
    if (m_kind == QLatin1String("vop"))
        return QStringLiteral("ПР");
    if (m_kind == QLatin1String("bank"))
        return QStringLiteral("БИ");
    // The debit side decides the direction: if 501 is a cash account, debit 501 means money
    // received and gives ПКО, while debit 401 with credit 501 gives РКО.
    if (m_kind == QLatin1String("cash"))
        return cashLedgerAccounts.contains(cashDebit()) ? QStringLiteral("ПКО") : QStringLiteral("РКО");
    return orderType.isEmpty() ? QStringLiteral("МО") : orderType;
}

QString DocumentForm::fingerprint() const
{
    // What the user can type or pick, the rows of the grids included: two
    // equal prints are the same input, whatever the preview made of it.
    QStringList parts{m_kind,
                      QString::number(m_editId),
                      QString::number(m_tradeId),
                      m_multi ? QStringLiteral("multi") : QString(),
                      m_byLines ? QStringLiteral("lines") : QString(),
                      m_validUntil, m_taxEventDate, m_paymentMethod, m_vatBasis, m_currency, m_fxRate, m_date,
                      m_number, m_basis, m_account, m_base, m_rate, m_debit, m_credit, m_amount, m_info,
                      m_settleKey, m_rangeId, m_warehouseId, m_deal, m_ossCountry, QString::number(m_partnerId)};
    QStringList analytic;
    for (auto it = analyticValues.cbegin(); it != analyticValues.cend(); ++it)
        analytic << it.key() + QLatin1Char('=') + it.value();
    // Sorted so that the order in which the container is walked cannot make equal input look
    // different.
    analytic.sort();
    parts << analytic.join(QLatin1Char(';'));
    for (const QAbstractItemModel *model : {static_cast<const QAbstractItemModel *>(m_grid),
                                            static_cast<const QAbstractItemModel *>(m_invoiceLines)}) {
        // Rows left in a model whose mode is off are not part of the document and must not count
        // as a change.
        if ((model == m_grid && !m_multi) || (model == m_invoiceLines && !m_byLines))
            continue;
        // roleNames() is a hash without a fixed key order; sorting the roles keeps the print of a
        // row stable.
        QList<int> roles = model->roleNames().keys();
        std::sort(roles.begin(), roles.end());
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int role : roles)
                parts << model->data(model->index(row, 0), role).toString();
        }
    }
    // The separator is a control character that is not normally typed, so the neighbours "1" and
    // "23" differ from "12" and "3".
    return parts.join(QChar(0x1f));
}

// Trade documents tell new from edited by m_tradeId, ledger documents by m_editId; zero means new
// in both.
QString DocumentForm::title() const
{
    if (isTrade()) {
        const QString name = tolmo::TradeService::kindName(m_kind);
        return m_tradeId == 0 ? name : QStringLiteral("Промяна на %1").arg(name.toLower());
    }
    if (orderType == QStringLiteral("АО"))
        return m_editId == 0 ? QStringLiteral("Авансов отчет") : QStringLiteral("Промяна на авансов отчет");
    return m_editId == 0 ? QStringLiteral("Нов документ") : QStringLiteral("Промяна на чернова");
}

namespace {

// Zero means no column. Base 13 with tax 15 gives "колони 13 и 15", base 0 with tax 15 gives
// "колона 15". Callers make sure that at least one is set.
QString ledgerColumns(int base, int vat)
{
    if (base != 0 && vat != 0)
        return QStringLiteral("колони %1 и %2").arg(base).arg(vat);
    return QStringLiteral("колона %1").arg(base != 0 ? base : vat);
}

// Where the deal's base and tax land, in its own columns.
QString dealLedgerHint(const tolmo::VatDeal &deal)
{
    const bool sale = deal.saleBase != 0 || deal.saleVat != 0;
    const bool purchase = deal.purchaseBase != 0 || deal.purchaseVat != 0;
    // Has to be tested before the single sides, or a deal that enters both ledgers would show only
    // its sales columns.
    if (sale && purchase)
        return QStringLiteral("Продажби, %1 · покупки, %2")
            .arg(ledgerColumns(deal.saleBase, deal.saleVat), ledgerColumns(deal.purchaseBase, deal.purchaseVat));
    if (sale)
        return QStringLiteral("Дневник за продажбите, ") + ledgerColumns(deal.saleBase, deal.saleVat);
    if (purchase)
        return QStringLiteral("Дневник за покупките, ") + ledgerColumns(deal.purchaseBase, deal.purchaseVat);
    return QStringLiteral("Не влиза в дневниците по ЗДДС");
}

} // namespace

std::optional<tolmo::VatDeal> DocumentForm::hintDeal() const
{
    tolmo::Database *db = companyDatabase();
    const bool invoiceKind = m_kind == QLatin1String("sell") || m_kind == QLatin1String("buy")
                             || m_kind == QLatin1String("vop");
    if (!db || !invoiceKind)
        return std::nullopt;
    try {
        const QString code = m_deal.isEmpty() ? automaticDeal(*db) : m_deal;
        if (code.isEmpty())
            return std::nullopt;
        // The deal is read before it is inserted, so a failed read leaves no entry and the next
        // call tries again. Filling the cache from a const method works because caches is a
        // pointer to a separate object.
        auto it = caches->dealRows.find(code);
        if (it == caches->dealRows.end())
            it = caches->dealRows.insert(code, tolmo::VatService(*db, userName()).deal(code));
        return *it;
    } catch (const tolmo::DbError &e) {
        qWarning("Cannot read VAT deal: %s", qUtf8Printable(e.message));
        return std::nullopt;
    }
}

// The strongest source comes first: the registration note, then the deal's own columns, then the
// usual columns of the kind. The last also serve when no deal can be determined or its reading
// fails, since hintDeal returns nothing in both cases.
QString DocumentForm::ledgerHint() const
{
    if (!m_vatNote.isEmpty())
        return m_vatNote;
    if (const std::optional<tolmo::VatDeal> deal = hintDeal())
        return dealLedgerHint(*deal);
    if (m_kind == QLatin1String("sell"))
        return QStringLiteral("Дневник за продажбите, колони 11 и 12");
    if (m_kind == QLatin1String("buy"))
        return QStringLiteral("Дневник за покупките, колони 10 и 11");
    if (m_kind == QLatin1String("vop"))
        return QStringLiteral("Продажби, колони 13 и 15 · покупки, колони 10 и 11");
    return QStringLiteral("Не участва в дневниците по ЗДДС");
}

QString DocumentForm::stockHint() const
{
    if (m_kind != QLatin1String("buy") && m_kind != QLatin1String("vop"))
        return {};
    // Lines that name an item take it into the warehouse as the invoice is
    // posted; a sum on a stock account waits for a receipt of its own.
    if (m_byLines) {
        // lines() wants a place for an error, but the text is not used here: this method only
        // gives a hint.
        QString error;
        const QList<tolmo::DocLine> lines = m_invoiceLines->lines(&error);
        if (std::any_of(lines.cbegin(), lines.cend(), [](const tolmo::DocLine &l) { return l.itemId > 0; }))
            return QStringLiteral("Стоките от редовете се заприхождават в склада при осчетоводяването.");
        return {};
    }
    // Matches by prefix: 302 and 304 bring the hint, 601 does not.
    return m_account.startsWith(QLatin1String("30"))
               ? QStringLiteral("Стоките влизат в склада с отделно заприхождаване: Склад › За заприхождаване. "
                                "За да се заприходят с фактурата, въведете я по редове със стоките.")
               : QString();
}

// A short list in a fixed order, cut to the codes the company's chart has: without 703 a sale is
// offered 702 alone. Kinds other than sell get the purchase codes.
QVariantList DocumentForm::accountOptions() const
{
    const QStringList codes = m_kind == QLatin1String("sell")
                                  ? QStringList{QStringLiteral("702"), QStringLiteral("703")}
                                  : QStringList{QStringLiteral("304"), QStringLiteral("302"), QStringLiteral("601"),
                                                QStringLiteral("602")};
    QVariantList list;
    for (const QString &code : codes) {
        if (accountNames.contains(code))
            list.append(option(code, code + QLatin1Char(' ') + accountNames.value(code)));
    }
    return list;
}

QVariantList DocumentForm::ranges() const
{
    tolmo::Database *db = companyDatabase();
    if (!db)
        return {};
    const QString code = typeCode();
    // Tests for the key, not for a filled list: a type without series is stored as an empty list
    // and is not asked for again.
    if (caches->ranges.contains(code))
        return caches->ranges.value(code);
    QVariantList list;
    try {
        const QList<tolmo::NumberRange> found = tolmo::NumberingService(*db, userName()).ranges(code, true);
        if (!found.isEmpty()) {
            // The main series is listed only beside others, since alone it leaves nothing to
            // choose. Its "0" is the starting value of m_rangeId.
            list.append(option(QStringLiteral("0"), QStringLiteral("Основна серия")));
            for (const tolmo::NumberRange &r : found) {
                // A used-up series is left out: with last number 100, next 100 is still offered
                // and next 101 is not.
                if (r.next <= r.last)
                    list.append(option(QString::number(r.id),
                                       QStringLiteral("%1 · следващ № %2").arg(r.name, QString::number(r.next))));
            }
        }
        // Inside the try, so that a failed read is not remembered as an empty list.
        caches->ranges.insert(code, list);
    } catch (const tolmo::DbError &e) {
        qWarning("Cannot read number series: %s", qUtf8Printable(e.message));
    }
    return list;
}

QVariantList DocumentForm::warehouses() const
{
    tolmo::Database *db = companyDatabase();
    if (!db || m_kind != QLatin1String("sell"))
        return {};
    QVariantList list;
    try {
        const QList<tolmo::Warehouse> found = tolmo::Warehousing(*db, userName()).warehouses(true);
        if (found.size() < 2)
            return {};
        // The usual warehouse moves to the front wherever it stands and the rest keep their order:
        // ids 3, 5 and 7 with 5 as usual give the values 0, 3, 7.
        const qint64 usual = tolmo::StockService(*db, userName()).saleWarehouse();
        for (const tolmo::Warehouse &w : found)
            if (w.id == usual)
                list.prepend(option(QStringLiteral("0"), QStringLiteral("%1 (по подразбиране)").arg(w.name)));
            else
                list.append(option(QString::number(w.id), w.name));
    } catch (const tolmo::DbError &e) {
        qWarning("Cannot read the warehouses: %s", qUtf8Printable(e.message));
    }
    return list;
}

QVariantList DocumentForm::deals() const
{
    tolmo::Database *db = companyDatabase();
    if (!db || !isInvoice())
        return {};
    // Comes before the cache, which is keyed by kind alone: the answer for a day without
    // registration must not be stored as the list of that kind.
    if (!m_vatNote.isEmpty())
        return {option(QString(), QStringLiteral("Без вид сделка · документът не влиза в дневниците по ДДС"))};
    if (caches->deals.contains(m_kind))
        return caches->deals.value(m_kind);
    // The row without a code stands for an unpicked deal, the state in which hintDeal asks
    // automaticDeal.
    QVariantList list{option(QString(), QStringLiteral("Автоматично · по ставката и държавата на контрагента"))};
    try {
        for (const tolmo::VatDeal &d : tolmo::VatService(*db, userName()).deals(m_kind, true))
            list.append(option(d.code, d.name + QStringLiteral(" · ") + d.reporting));
        caches->deals.insert(m_kind, list);
    } catch (const tolmo::DbError &e) {
        qWarning("Cannot read VAT deals: %s", qUtf8Printable(e.message));
    }
    return list;
}

QVariantList DocumentForm::ossCountries() const
{
    tolmo::Database *db = companyDatabase();
    if (!db || m_kind != QLatin1String("sell"))
        return {};
    QVariantList list{option(QString(), QStringLiteral("Изберете държава"))};
    try {
        QString last;
        for (const tolmo::OssRate &rate : tolmo::OssService(*db, userName()).rates(QString())) {
            // Compares with the previous row only, so it relies on the rows of one country coming
            // together. The first row of each country supplies the rate shown.
            if (rate.country == last)
                continue;
            last = rate.country;
            list.append(option(rate.country, QStringLiteral("%1 · %2 %").arg(rate.country, rate.rate.toString())));
        }
    } catch (const tolmo::DbError &e) {
        qWarning("Cannot read OSS rates: %s", qUtf8Printable(e.message));
    }
    return list;
}

QString DocumentForm::partnerRole() const
{
    if (m_kind == QLatin1String("sell"))
        return QStringLiteral("Клиент");
    // purchase_order is named here, ahead of the isTrade test below, which would otherwise make
    // its partner a customer.
    if (m_kind == QLatin1String("buy") || m_kind == QLatin1String("purchase_order"))
        return QStringLiteral("Доставчик");
    if (m_kind == QLatin1String("vop"))
        return QStringLiteral("Доставчик от ЕС");
    if (isTrade())
        return QStringLiteral("Клиент");
    return {};
}

qint64 DocumentForm::partnerByRole(const QString &role) const
{
    // The role is a word of the partner's role in any letter case ("клиент",
    // "Клиент и доставчик", "Доставчик от ЕС"). Without such a partner the
    // document proposes none: a supplier is never offered as the customer.
    static const QRegularExpression nonLetters(QStringLiteral("[^\\p{L}]+"));
    for (const QVariant &entry : m_partnerOptions) {
        const QVariantMap map = entry.toMap();
        const QStringList words =
            map.value(QStringLiteral("role")).toString().split(nonLetters, Qt::SkipEmptyParts);
        // Whole words are compared, so a partner with the role "Клиент и доставчик" is found both
        // as customer and as supplier. The first match in list order wins.
        for (const QString &word : words) {
            if (word.compare(role, Qt::CaseInsensitive) == 0)
                return map.value(QStringLiteral("id")).toLongLong();
        }
    }
    return 0;
}

QString DocumentForm::numberHint() const
{
    if (numberEditable() || nextNumber <= 0)
        return QString();
    // Pads with zeros to the width of the series: number 42 with width 10 shows as 0000000042. A
    // negative width would mean left alignment to arg(), hence the lower bound of zero.
    return QStringLiteral("№ %1 · автоматично").arg(nextNumber, qMax(numberWidth, 0), 10, QLatin1Char('0'));
}

// The pointer leads into the cache, so use it at once and do not keep it. A code without a type is
// stored as an empty optional and gives null without another read. Database errors are not caught
// here and reach the caller.
const tolmo::DocType *DocumentForm::cachedType(const QString &code) const
{
    auto it = caches->types.find(code);
    if (it == caches->types.end()) {
        tolmo::Database *db = companyDatabase();
        if (!db)
            return nullptr;
        it = caches->types.insert(code, tolmo::DocumentRepository(*db).docType(code));
    }
    return it->has_value() ? &it->value() : nullptr;
}
