#pragma once

#include "AnalyticFields.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class LineGridModel;
class InvoiceLinesModel;
namespace tolmo {
class Database;
struct DocumentInput;
struct DocType;
struct VatDeal;
}

// What the new-document dialog edits: every value of one ledger document
// (sell, buy, vop, bank, cash, order) or trade document (quote, proforma,
// sales_order, purchase_order) as the text the user typed, the option lists
// of its drop-downs, and the live posting preview. Reaches the company only
// through the controller, at the moment it needs it. No exception leaves an
// invokable or a property writer: it becomes the form's error.
//   DocumentForm.cpp         properties, kinds and option lists
//   DocumentFormReset.cpp    reset, presets, modes, loading
//   DocumentFormSave.cpp     the document input and the save
//   DocumentFormPreview.cpp  the live posting preview, rules and picks
class DocumentForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("LineGridModel.h")
    Q_MOC_INCLUDE("InvoiceLinesModel.h")

    Q_PROPERTY(QString kind READ kind NOTIFY kindChanged)
    Q_PROPERTY(qint64 editId READ editId NOTIFY kindChanged)
    Q_PROPERTY(QString title READ title NOTIFY kindChanged)
    Q_PROPERTY(bool multi READ multi WRITE setMulti NOTIFY multiChanged)
    Q_PROPERTY(LineGridModel *grid READ grid CONSTANT)
    Q_PROPERTY(bool byLines READ byLines WRITE setByLines NOTIFY multiChanged)
    Q_PROPERTY(InvoiceLinesModel *invoiceLines READ invoiceLines CONSTANT)
    Q_PROPERTY(bool isTrade READ isTrade NOTIFY kindChanged)
    Q_PROPERTY(qint64 tradeId READ tradeId NOTIFY kindChanged)
    Q_PROPERTY(QString validUntil READ validUntil WRITE setValidUntil NOTIFY fieldsChanged)
    Q_PROPERTY(QString tradeBase READ tradeBase NOTIFY previewChanged)
    Q_PROPERTY(QString tradeVat READ tradeVat NOTIFY previewChanged)
    Q_PROPERTY(QString taxEventDate READ taxEventDate WRITE setTaxEventDate NOTIFY fieldsChanged)
    Q_PROPERTY(QString paymentMethod READ paymentMethod WRITE setPaymentMethod NOTIFY fieldsChanged)
    Q_PROPERTY(QString vatBasis READ vatBasis WRITE setVatBasis NOTIFY fieldsChanged)
    Q_PROPERTY(QString currency READ currency NOTIFY fieldsChanged)
    Q_PROPERTY(QString fxRate READ fxRate WRITE setFxRate NOTIFY fieldsChanged)
    Q_PROPERTY(QVariantList currencyOptions READ currencyOptions NOTIFY optionsChanged)
    Q_PROPERTY(QString fxTotal READ fxTotal NOTIFY previewChanged)
    Q_PROPERTY(QString date READ date WRITE setDate NOTIFY fieldsChanged)
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY fieldsChanged)
    Q_PROPERTY(qint64 partnerId READ partnerId WRITE setPartnerId NOTIFY fieldsChanged)
    Q_PROPERTY(QString basis READ basis WRITE setBasis NOTIFY fieldsChanged)
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY fieldsChanged)
    Q_PROPERTY(QString base READ base WRITE setBase NOTIFY fieldsChanged)
    Q_PROPERTY(QString rate READ rate WRITE setRate NOTIFY fieldsChanged)
    Q_PROPERTY(QVariantList rateOptions READ rateOptions NOTIFY previewChanged)
    Q_PROPERTY(QString debit READ debit WRITE setDebit NOTIFY fieldsChanged)
    Q_PROPERTY(QString credit READ credit WRITE setCredit NOTIFY fieldsChanged)
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY fieldsChanged)
    Q_PROPERTY(QString info READ info WRITE setInfo NOTIFY fieldsChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString settleKey READ settleKey WRITE setSettleKey NOTIFY fieldsChanged)
    Q_PROPERTY(QVariantList ranges READ ranges NOTIFY previewChanged)
    Q_PROPERTY(QString rangeId READ rangeId WRITE setRangeId NOTIFY fieldsChanged)
    // The warehouse a sale's goods leave: "0" is the company's own, listed
    // first; no list while the company keeps one warehouse.
    Q_PROPERTY(QVariantList warehouses READ warehouses NOTIFY previewChanged)
    Q_PROPERTY(QString warehouseId READ warehouseId WRITE setWarehouseId NOTIFY fieldsChanged)
    Q_PROPERTY(QVariantList deals READ deals NOTIFY kindChanged)
    Q_PROPERTY(QString deal READ deal WRITE setDeal NOTIFY fieldsChanged)
    // A sale under OSS: its member state of consumption, of those whose
    // rates the company keeps for the scheme.
    Q_PROPERTY(QString ossCountry READ ossCountry WRITE setOssCountry NOTIFY fieldsChanged)
    Q_PROPERTY(QVariantList ossCountries READ ossCountries NOTIFY kindChanged)
    Q_PROPERTY(QVariantList analytics READ analytics NOTIFY analyticsChanged)
    Q_PROPERTY(bool showSettle READ showSettle NOTIFY previewChanged)
    Q_PROPERTY(QVariantList settleOptions READ settleOptions NOTIFY previewChanged)
    Q_PROPERTY(QString warning READ warning NOTIFY previewChanged)
    Q_PROPERTY(bool isInvoice READ isInvoice NOTIFY kindChanged)
    Q_PROPERTY(bool showRate READ showRate NOTIFY kindChanged)
    Q_PROPERTY(QString typeCode READ typeCode NOTIFY previewChanged)
    Q_PROPERTY(bool numberEditable READ numberEditable NOTIFY previewChanged)
    Q_PROPERTY(QString numberHint READ numberHint NOTIFY previewChanged)
    Q_PROPERTY(QVariantList lines READ lines NOTIFY previewChanged)
    Q_PROPERTY(QString total READ total NOTIFY previewChanged)
    Q_PROPERTY(QString ledgerHint READ ledgerHint NOTIFY previewChanged)
    // A purchase of goods says that the goods enter the warehouse by a
    // receipt of their own; empty otherwise.
    Q_PROPERTY(QString stockHint READ stockHint NOTIFY previewChanged)
    Q_PROPERTY(QVariantList partnerOptions READ partnerOptions NOTIFY optionsChanged)
    Q_PROPERTY(QVariantList accountOptions READ accountOptions NOTIFY kindChanged)
    Q_PROPERTY(QVariantList allAccounts READ allAccounts NOTIFY optionsChanged)

public:
    explicit DocumentForm(QObject *parent = nullptr);
    ~DocumentForm() override;

    // The wait between a change and the preview it causes; changes within it
    // are shown by one preview.
    static constexpr int previewDelayMs = 40;

    QString kind() const { return m_kind; }
    qint64 editId() const { return m_editId; }
    QString title() const;
    bool multi() const { return m_multi; }
    void setMulti(bool on);
    LineGridModel *grid() const { return m_grid; }
    bool byLines() const { return m_byLines; }
    void setByLines(bool on);
    InvoiceLinesModel *invoiceLines() const { return m_invoiceLines; }
    bool isTrade() const;
    qint64 tradeId() const { return m_tradeId; }
    QString tradeBase() const { return m_tradeBase; }
    QString tradeVat() const { return m_tradeVat; }
    QString currency() const { return m_currency.isEmpty() ? QStringLiteral("EUR") : m_currency; }
    QVariantList currencyOptions() const { return m_currencyOptions; }
    QString fxTotal() const { return m_fxTotal; }
    qint64 partnerId() const { return m_partnerId; }
    void setPartnerId(qint64 id);
    QString error() const { return m_error; }
    QVariantList ranges() const;
    QVariantList warehouses() const;
    QVariantList deals() const;
    QVariantList ossCountries() const;
    QVariantList analytics() const { return m_analytics; }
    bool showSettle() const { return !m_settleOptions.isEmpty(); }
    QVariantList settleOptions() const { return m_settleOptions; }
    QString warning() const { return m_warning; }
    bool isInvoice() const;
    bool showRate() const;
    // The rates the document may take: none but "без ДДС" on a sale of a
    // day the company is not registered for VAT.
    QVariantList rateOptions() const;
    QString typeCode() const;
    bool numberEditable() const { return m_kind == QLatin1String("buy"); }
    QString numberHint() const;
    QVariantList lines() const { return m_lines; }
    QString total() const { return m_total; }
    QString ledgerHint() const;
    QString stockHint() const;
    // The VAT deal the document goes with: the one picked, else the one the
    // rate and the partner's country give; none outside the invoice kinds.
    std::optional<tolmo::VatDeal> hintDeal() const;
    QVariantList partnerOptions() const { return m_partnerOptions; }
    QVariantList accountOptions() const;
    QVariantList allAccounts() const { return m_allAccounts; }

#define BM_TEXT(name, Name) \
    QString name() const { return m_##name; } \
    void set##Name(const QString &value) { writeField(m_##name, value); }
    BM_TEXT(validUntil, ValidUntil)
    BM_TEXT(taxEventDate, TaxEventDate)
    BM_TEXT(paymentMethod, PaymentMethod)
    BM_TEXT(vatBasis, VatBasis)
    BM_TEXT(fxRate, FxRate)
    BM_TEXT(date, Date)
    BM_TEXT(number, Number)
    BM_TEXT(basis, Basis)
    BM_TEXT(account, Account)
    BM_TEXT(base, Base)
    BM_TEXT(rate, Rate)
    BM_TEXT(debit, Debit)
    BM_TEXT(credit, Credit)
    BM_TEXT(amount, Amount)
    BM_TEXT(info, Info)
    BM_TEXT(settleKey, SettleKey)
    BM_TEXT(rangeId, RangeId)
    BM_TEXT(warehouseId, WarehouseId)
    BM_TEXT(deal, Deal)
    BM_TEXT(ossCountry, OssCountry)
#undef BM_TEXT

    Q_INVOKABLE bool loadTrade(qint64 id);
    Q_INVOKABLE bool load(qint64 id);
    Q_INVOKABLE void pickCurrency(const QString &code);
    Q_INVOKABLE void setAnalytic(const QString &key, const QString &value);
    Q_INVOKABLE void pickDeal(const QString &code);
    // Picks the member state of an OSS sale and its standard rate.
    Q_INVOKABLE void pickOssCountry(const QString &code);
    Q_INVOKABLE bool applyPartnerRule();
    // A partner made from the form while it was open: the list is read
    // again and the new partner chosen, with its partner rule.
    Q_INVOKABLE void takeNewPartner(qint64 id);
    // The role of the partner this kind of document is made with: the one
    // it proposes and the one a partner made from it gets ("Доставчик" for a
    // purchase, "Клиент" for a sale).
    Q_INVOKABLE QString partnerRole() const;
    Q_INVOKABLE bool applyBasisRule();
    Q_INVOKABLE void pickSettlement(const QString &key);
    Q_INVOKABLE void reset(const QString &kind, const QVariantMap &preset = QVariantMap());
    Q_INVOKABLE qint64 save(bool post);
    // The input as it stands, in one text: the window compares the text
    // taken as the dialog opened with the one of now to tell whether
    // anything typed would be lost.
    Q_INVOKABLE QString fingerprint() const;

    void loadOptions();
    qint64 partnerByRole(const QString &role) const;
    tolmo::DocumentInput input() const;
    // Runs the preview now (also what a pending change would run).
    void updatePreview();
    // Runs a pending preview at once; nothing when none waits.
    Q_INVOKABLE void flushPreview();
    void setError(const QString &text);
    // Forgets what is read once per document type or company (series, VAT
    // deals, types, open items, the cash limit); on every change of data.
    void dropCaches();

Q_SIGNALS:
    void kindChanged();
    void fieldsChanged();
    void errorChanged();
    void previewChanged();
    void optionsChanged();
    void analyticsChanged();
    void multiChanged();
    void saved(qint64 id, const QString &message);
    void tradeSaved(qint64 id, const QString &message);

private:
    void writeField(QString &member, const QString &value);
    void clearError();
    void schedulePreview();
    void runPreview();
    bool applyRuleSilently();
    // The deal posting gives the document while none is picked; empty when
    // it would ask for one.
    QString automaticDeal(const tolmo::Database &db) const;
    // Reads whether the company is registered for VAT on the document's day:
    // a sale of a day without registration is "без ДДС", and the hint and the
    // deals say why the document stays out of the VAT ledgers.
    void followVatRegistration(const tolmo::Database &db);
    bool salesKind() const;
    qint64 saveNow(bool post);
    bool loadNow(qint64 id);
    bool loadTradeNow(qint64 id);
    void resetNow(const QString &kind, const QVariantMap &preset);
    void setMultiNow(bool on);
    void setByLinesNow(bool on);
    // Runs `work` so that no exception leaves it: an amount out of range and
    // a database failure become the form's error.
    template <typename T>
    T guarded(T fallback, const std::function<T()> &work);
    void guardedVoid(const std::function<void()> &work);
    // What a rule or the partner's advice last wrote into the form, and what
    // those fields held before any rule: when the partner changes, what the
    // previous partner's rule filled in and the user left as it was goes
    // back, and its note with it, before the new partner's advice applies.
    struct RuleFill {
        bool active = false;
        QString account, rate, basis, info;
        QString priorAccount, priorRate, priorBasis;
    };
    // Call before a rule writes: keeps what the fields held before the
    // first rule of the document.
    void ruleWillWrite();
    // Call after a rule wrote.
    void ruleWrote();
    // Takes back what the last rules wrote; true when a field changed.
    bool withdrawRuleFill();
    QString cashDebit() const;
    QString numberedError(const QString &text, const QList<int> &numbers) const;
    const tolmo::DocType *cachedType(const QString &code) const;

    LineGridModel *m_grid = nullptr;
    InvoiceLinesModel *m_invoiceLines = nullptr;
    QTimer previewTimer;

    QString m_kind = QStringLiteral("order");
    qint64 m_editId = 0;
    qint64 m_editRevision = -1; // the draft's revision as the form read it
    bool m_multi = false;
    bool m_byLines = false;
    // Whether the form was ever reset or loaded: the first reset may wait
    // for the window's first frame.
    bool m_started = false;
    qint64 m_tradeId = 0;
    QString m_validUntil, m_tradeBase, m_tradeVat, m_taxEventDate, m_paymentMethod, m_vatBasis, m_currency, m_fxRate,
        m_fxTotal, m_date, m_number, m_basis, m_account, m_base, m_rate = QStringLiteral("20"), m_debit, m_credit,
        m_amount, m_info, m_error, m_settleKey, m_rangeId = QStringLiteral("0"),
        m_warehouseId = QStringLiteral("0"), m_deal, m_ossCountry, m_warning,
        m_total = QStringLiteral("0,00");
    qint64 m_partnerId = 0;
    // The due date a loaded invoice draft holds (an e-invoice's own, say)
    // with the partner and date it stood against; invalid for a new one.
    struct StoredDue {
        QDate due;
        qint64 partnerId = 0;
        QDate date;
        // What the supplier's invoice says was paid before it, in cents in
        // euro and in its currency: it stays with the draft's partner.
        qint64 prepaid = 0;
        qint64 fxPrepaid = 0;
        qint64 statedVat = 0; // the euro VAT a purchase in a currency states

    } storedDue;
    // Why the document takes no VAT of the company's own on its day; empty
    // while the company is registered.
    QString m_vatNote;
    QVariantList m_currencyOptions, m_analytics, m_settleOptions, m_lines, m_partnerOptions, m_allAccounts;

    QString orderType;
    analyticfields::Values analyticValues;
    QString analyticsSignature;
    QHash<QString, QString> accountNames;
    QSet<QString> cashLedgerAccounts;
    QHash<QString, QString> cashAccountNames;
    QString defaultBankAccount;
    QString defaultCashAccount;
    qint64 nextNumber = 0;
    int numberWidth = 0;
    RuleFill ruleFill;

    // Read once until data change (dropCaches).
    struct Caches;
    Caches *caches;
};
