// The VAT area's part in posting: the deals, entries and filed months the
// document service asks through DocumentVatRules, the cash-accounting
// adjustment of a draft, and the reporting period a posted document takes.
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/documents/PostingRegistry.h"
#include "services/vat/CashVatService.h"
#include "services/vat/OssService.h"
#include "services/vat/PartialCreditService.h"
#include "services/vat/VatRegistration.h"
#include "services/vat/VatService.h"

#include <QHash>

namespace tolmo {

namespace {

class VatDocumentRules final : public DocumentVatRules {
public:
    QString defaultDeal(const QString &kindKey, qint64 rateMicros, bool hasVat, const QString &country) const override
    {
        return VatService::defaultDeal(kindKey, rateMicros, hasVat, country);
    }

    QString documentDeal(const QString &kindKey, qint64 rateMicros, bool hasVat, const DealPartner &partner,
                         bool service, bool remote, QString *question) const override
    {
        return VatService::documentDeal(kindKey, rateMicros, hasVat, partner, service, question, remote);
    }

    // An advance on an intra-Community supply of goods is no tax event: the
    // tax becomes chargeable on the supply alone (ЗДДС чл. 25, ал. 7, the
    // exception for чл. 51), so the whole supply is reported in its month.
    QString advanceDeal(const QString &dealCode) const override
    {
        return dealCode == QStringLiteral("ВОД") ? QStringLiteral("АВОД") : QString();
    }

    bool cashAccounting(const Database &db, const QDate &date) const override
    {
        return CashVatService(db, QString()).regime().covers(date);
    }

    QString unregistered(const Database &db, const QDate &date, const QString &kindKey) const override
    {
        const VatRegistration registration(db);
        if (kindKey == QLatin1String("sell"))
            return registration.saleRefusal(date);
        if (kindKey == QLatin1String("vop"))
            return registration.protocolRefusal(date);
        return registration.documentNote(date, kindKey);
    }

    std::optional<LineDeal> deal(const Database &db, const QString &code) const override
    {
        const std::optional<VatDeal> deal = VatService(db).deal(code);
        if (!deal)
            return std::nullopt;
        LineDeal line;
        line.code = deal->code;
        line.rate = deal->rate;
        line.side = deal->side;
        line.active = deal->active;
        line.noCredit = deal->noCredit;
        // Column 13 of the purchase ledger is the credit by the coefficient.
        line.partialCredit = deal->purchaseVat == 13;
        line.cash = deal->cash;
        line.saleBase = deal->saleBase;
        line.vies = deal->vies;
        return line;
    }

    bool viesBuyer(const DealPartner &partner, const QString &vies) const override
    {
        return VatService::viesBuyer(partner, vies);
    }

    std::optional<Decimal> partialCreditCoefficient(const Database &db, int year) const override
    {
        return PartialCreditService(db, QString()).coefficient(year);
    }

    QString memberStateRate(const Database &db, const QString &country, Decimal &rate) const override
    {
        const QString code = country.trimmed().toUpper();
        const QString refused = OssService::stateRefusal(code, QStringLiteral("goods"));
        return refused.isEmpty() ? OssService(db, QString()).saleRate(code, rate) : refused;
    }

    QString memberStateAccount(const Database &db, bool make) const override
    {
        const OssService oss(db, QString());
        return make ? oss.ensureAccount() : oss.account();
    }

    QList<VatEntry> entries(const Database &db, qint64 documentId) const override
    {
        return VatService(db).entries(documentId);
    }

    void setEntries(const Database &db, qint64 documentId, const QList<VatEntry> &entries) const override
    {
        VatService(db).setEntries(documentId, entries);
    }

    bool isFiled(const Database &db, int year, int month) const override
    {
        return VatService(db).isFiled(year, month);
    }
};

class VatPosting final : public PostingParticipant {
public:
    QString name() const override { return QStringLiteral("vat"); }
    int order() const override { return 10; }

    // A document under the cash-accounting regime keeps its tax on the
    // regime's waiting accounts until it is paid, and its ledger rows carry
    // the regime's own codes outside the return.
    QString adjustDraft(const PostingContext &context, const DocType &type, Document &draft,
                        QList<VatEntry> &vatEntries) const override
    {
        const QString oss = markSchemeSale(context, draft, vatEntries);
        if (!oss.isEmpty() || vatEntries.isEmpty())
            return oss;
        const VatService vat(context.db);
        bool anyCash = false;
        bool anyOther = false;
        for (const VatEntry &entry : vatEntries) {
            const std::optional<VatDeal> d = vat.deal(entry.dealCode);
            if (d && d->cash)
                anyCash = true;
            else
                anyOther = true;
        }
        draft.extras.cashVat = anyCash;
        if (anyCash && anyOther)
            return QStringLiteral("В един документ редовете са или всички с касова отчетност, или никой.");
        if (!anyCash)
            return QString();
        const CashVatService cashVat(context.db, QString());
        const IdResult accounts = cashVat.ensureAccounts();
        if (!accounts.ok())
            return accounts.error;
        // The tax waits on its own accounts until the invoice is paid.
        const CashVatRegime regime = cashVat.regime();
        for (EntryLine &line : draft.lines) {
            if (line.credit == QLatin1String("4532"))
                line.credit = regime.deferredOutput;
            if (line.debit == QLatin1String("4531"))
                line.debit = regime.deferredInput;
        }
        const QString code = type.code == QStringLiteral("КИ")
            ? QStringLiteral("13")
            : (type.code == QStringLiteral("ДИ") ? QStringLiteral("12") : QStringLiteral("11"));
        for (VatEntry &entry : vatEntries) {
            entry.docCode = code;
            entry.inReturn = false;
        }
        return QString();
    }

    // A sale under OSS, from its own form or typed in the editor, carries
    // its member state and kind of supply, which the OSS return and the
    // threshold read: goods unless it sells services alone. Any other
    // document carries no marks of the scheme.
    static QString markSchemeSale(const PostingContext &context, Document &draft, const QList<VatEntry> &vatEntries)
    {
        bool scheme = false;
        for (const VatEntry &entry : vatEntries)
            scheme = scheme || entry.dealCode == QLatin1String("OSS");
        if (draft.kind != DocKind::sell || !scheme) {
            draft.extras.ossCountry.clear();
            draft.extras.ossKind.clear();
            return QString();
        }
        draft.extras.ossCountry = draft.extras.ossCountry.trimmed().toUpper();
        if (draft.extras.ossKind.isEmpty())
            draft.extras.ossKind = sellsServicesOnly(context.db, draft) ? QStringLiteral("services") : QStringLiteral("goods");
        const QString state = OssService::stateRefusal(draft.extras.ossCountry, draft.extras.ossKind);
        if (!state.isEmpty() || draft.stornoOf > 0 || draft.extras.relatedDocId > 0)
            return state;
        const QString buyer =
            OssService::buyerRefusal(context.db, draft.partnerId, draft.extras.ossCountry, draft.extras.ossKind);
        if (!buyer.isEmpty())
            return buyer;
        return OssService::serviceLineRefusal(context.db, draft.docLines);
    }

    // A document of item lines that are all services, or without them one
    // that books service income (703).
    static bool sellsServicesOnly(const Database &db, const Document &draft)
    {
        if (draft.docLines.isEmpty()) {
            for (const EntryLine &line : draft.lines) {
                if (line.credit.startsWith(QLatin1String("703")))
                    return true;
            }
            return false;
        }
        for (const DocLine &line : draft.docLines) {
            const bool service = line.itemId > 0
                ? db.scalar(QStringLiteral("SELECT kind = 'service' FROM stock_items WHERE id = ?"), {line.itemId}).toBool()
                : line.accountCode.startsWith(QLatin1String("703"));
            if (!service)
                return false;
        }
        return true;
    }

    // The last line of defence behind the editor and the line builder: a
    // draft saved before the company's registration date was known, or made
    // by another road, posts no VAT of the company's own while it is not
    // registered; goods sent to consumers in other member states past the
    // threshold of distance sales post no Bulgarian VAT. Reversals are not
    // asked: they only undo what was booked.
    QString check(const PostingContext &context, const Document &document) const override
    {
        if (!isInvoiceKind(document.kind) || document.stornoOf > 0)
            return QString();
        // A sale under OSS declares its member state, however it was made:
        // without one it would post no tax and miss the OSS return. A note
        // takes its invoice's state as it is made.
        // Asked of every sale posted: kept prepared.
        if (document.kind == DocKind::sell
            && keptScalar(context.db,
                          QStringLiteral("SELECT EXISTS (SELECT 1 FROM vat_entries v JOIN documents d ON d.id = "
                                         "v.document_id WHERE v.document_id = ? AND v.deal_code = 'OSS' AND "
                                         "COALESCE(d.oss_country, '') = '')"),
                          {document.id})
                   .toBool())
            return OssService::stateRefusal(QString(), QStringLiteral("goods"));
        const VatRegistration registration(context.db);
        if (registration.covers(document.date))
            return OssService(context.db, QString()).distanceSaleRefusal(document);
        if (document.kind == DocKind::vop)
            return registration.protocolRefusal(document.date);
        for (const EntryLine &line : document.lines) {
            if (document.kind == DocKind::sell && line.credit == QLatin1String("4532"))
                return registration.saleRefusal(document.date);
            if (document.kind == DocKind::buy && line.debit == QLatin1String("4531"))
                return registration.documentNote(document.date, QStringLiteral("buy"))
                    + QStringLiteral(" Запишете черновата отново, за да се преизчисли.");
        }
        return QString();
    }

    // The document's VAT goes to the month it is reported in: its own while
    // that is open; a purchase may move on to the next open one. A document
    // of a day before the registration (or reversing or correcting one of
    // such a day) reports nothing and gets no automatic entry.
    void post(const PostingContext &context, const Document &document) const override
    {
        const VatService vat(context.db);
        if (isInvoiceKind(document.kind)) {
            const QDate vatDay = fromIsoDate(
                context.db
                    .scalar(QStringLiteral("SELECT o.doc_date FROM documents d JOIN documents o ON o.id = "
                                           "COALESCE(d.storno_of, d.related_doc_id, d.id) WHERE d.id = ?"),
                            {document.id})
                    .toString());
            if (!VatRegistration(context.db).covers(vatDay.isValid() ? vatDay : document.date))
                return;
        }
        // Only an invoice, a note or a protocol gets its entry from its own
        // VAT figures; any other document keeps just the entries it was given.
        if (isInvoiceKind(document.kind))
            vat.ensureEntries(document.id);
        const QList<VatEntry> entries = vat.entries(document.id);
        if (entries.isEmpty())
            return;
        bool purchaseOnly = true;
        QHash<QString, std::optional<VatDeal>> deals;
        for (const VatEntry &entry : entries) {
            auto it = deals.find(entry.dealCode);
            if (it == deals.end())
                it = deals.insert(entry.dealCode, vat.deal(entry.dealCode));
            if (*it)
                purchaseOnly = purchaseOnly && (*it)->side == QLatin1String("purchase");
        }
        const QString period = vat.reportingPeriod(document.date, purchaseOnly);
        if (period.isEmpty())
            throw DbError(QStringLiteral("ДДС за %1 е подаден в НАП. Документ за продажба или протокол с тази дата не "
                                         "може да се осчетоводи; отменете отбелязването от „ДДС › "
                                         "Справка-декларация“.")
                              .arg(document.date.toString(QStringLiteral("MM.yyyy"))));
        bool moved = false;
        for (const VatEntry &entry : entries)
            moved = moved || entry.period != period;
        if (moved)
            context.db.exec(QStringLiteral("UPDATE vat_entries SET period = ? WHERE document_id = ?"),
                            {period, document.id});
        if (document.kind == DocKind::sell)
            OssService(context.db, QString()).declare(document.id);
    }

    // A storno or a whole credit note of an OSS sale is declared in the OSS
    // return its own day falls to, as a note is.
    void reverse(const PostingContext &context, qint64, qint64 reversal, const QDate &) const override
    {
        OssService(context.db, QString()).declare(reversal);
    }

    // A note to an OSS sale charges the member state's tax as its invoice
    // did: onto the OSS liability, not the output VAT of the return.
    void postNote(const PostingContext &context, const Document &note, qint64 invoiceId) const override
    {
        if (note.kind == DocKind::sell)
            OssService(context.db, QString()).declare(note.id);
        if (note.kind != DocKind::sell
            || !context.db.scalar(QStringLiteral("SELECT oss_country IS NOT NULL FROM documents WHERE id = ?"), {invoiceId})
                    .toBool())
            return;
        context.db.exec(QStringLiteral("UPDATE entries SET credit_code = ? WHERE document_id = ? AND credit_code = '4532'"),
                        {OssService(context.db, QString()).account(), note.id});
    }
};

// Runs while the backend library loads; see PostingRegistry.
[[maybe_unused]] const bool vatPostingRegistered = [] {
    PostingRegistry::instance().setVatRules(std::make_unique<VatDocumentRules>());
    PostingRegistry::instance().add(std::make_unique<VatPosting>());
    return true;
}();

} // namespace

} // namespace tolmo
