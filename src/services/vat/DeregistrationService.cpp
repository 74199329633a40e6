#include "services/vat/DeregistrationService.h"

#include "data/Database.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/common/Access.h"
#include "services/company/CompanyService.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/Ledger.h"
#include "services/vat/VatService.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

const QString protocolKey = QStringLiteral("vat.deregistration_protocol");

qint64 issuedProtocol(const Database &db)
{
    // A protocol reversed since no longer counts.
    return db
        .scalar(QStringLiteral("SELECT d.id FROM settings s JOIN documents d ON d.id = CAST(s.value AS INTEGER) "
                               "WHERE s.key = ? AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id)"),
                {protocolKey})
        .toLongLong();
}

// Whether a posted purchase invoice brought the asset's cost onto its account.
bool boughtOnInvoice(const Database &db, const FixedAsset &asset)
{
    return db
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents d JOIN entries e ON e.document_id = d.id WHERE "
                               "d.kind = 'buy' AND d.status = 'posted' AND d.storno_of IS NULL AND e.debit_code = ? "
                               "AND e.amount_cents = ?)"),
                {asset.account, asset.cost.cents})
        .toBool();
}

} // namespace

DeregistrationService::DeregistrationService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

Deregistration DeregistrationService::list() const
{
    Deregistration result;
    const CompanyService company(db);
    if (!company.isInitialized())
        return result;
    result.lastDay = company.info().vatRegisteredUntil;
    if (!result.lastDay.isValid())
        return result;
    // Tax is owed on what was bought with a right of tax credit and is still
    // held on the last day (ЗДДС, чл. 111, ал. 1): the stock on the 30x accounts at its book value,
    // the fixed assets at their carrying amount.
    const Ledger ledger(db);
    QSqlQuery q = db.exec(QStringLiteral("SELECT code, name FROM accounts WHERE code GLOB '30*' AND kind <> 'group' "
                                         "ORDER BY code"));
    while (q.next()) {
        const Money value = ledger.balance(q.value(0).toString(), result.lastDay);
        if (value.cents > 0)
            result.items << DeregistrationItem{q.value(0).toString(), q.value(1).toString(), value};
    }
    q.finish();
    const AssetLife life(db, user);
    for (const AssetRegisterRow &row :
         AssetService(db, user).register_(result.lastDay.year(), result.lastDay.month())) {
        const Money carrying = row.cost - row.accumulated;
        // An asset whose credit is known to be none (typed as none, or its
        // purchase invoice deducted no VAT, as for a car) owes nothing; one
        // whose credit cannot be read is listed for the accountant to judge.
        const bool withoutCredit = row.asset.vatCredit ? row.asset.vatCredit->cents <= 0
                                                       : !life.vatCredit(row.asset) && boughtOnInvoice(db, row.asset);
        if (carrying.cents > 0 && !withoutCredit)
            result.items << DeregistrationItem{row.asset.account, row.asset.name, carrying};
    }
    for (const DeregistrationItem &item : std::as_const(result.items))
        result.base += item.base;
    result.tax = result.base.percent(Decimal{20 * Decimal::scale});
    result.protocolId = issuedProtocol(db);
    return result;
}

IdResult DeregistrationService::issue(const QString &expenseAccount, std::optional<Money> base, bool post) const
{
    try {
        const QString refused = access::denied(db, user, QStringLiteral("vat.post"));
        if (!refused.isEmpty())
            return IdResult::failure(refused);
        const Deregistration d = list();
        if (!d.lastDay.isValid())
            return IdResult::failure(QStringLiteral("Регистрацията по ЗДДС не е прекратена: въведете последния ѝ ден "
                                                    "във „Файл › Данни за фирмата“."));
        if (d.protocolId > 0)
            return IdResult::failure(QStringLiteral("Протоколът по чл. 111 ЗДДС вече е издаден."));
        const Money taxed = base.value_or(d.base);
        if (taxed.cents <= 0)
            return IdResult::failure(QStringLiteral("Към %1 няма стоки и активи, върху които се дължи данък.")
                                         .arg(d.lastDay.toString(QStringLiteral("dd.MM.yyyy"))));
        const VatService vat(db, user);
        if (vat.isFiled(d.lastDay.year(), d.lastDay.month()))
            return IdResult::failure(QStringLiteral("ДДС за %1 е подаден в НАП: протоколът влиза в последната "
                                                    "справка-декларация. Отменете подаването и издайте протокола.")
                                         .arg(d.lastDay.toString(QStringLiteral("MM.yyyy"))));
        const Decimal rate{20 * Decimal::scale};
        const Money tax = taxed.percent(rate);

        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("vat");
        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = d.lastDay;
        input.basis = QStringLiteral("Протокол по чл. 111 ЗДДС: данък върху наличните стоки и активи към %1, "
                                     "основа %2")
                          .arg(d.lastDay.toString(QStringLiteral("dd.MM.yyyy")), taxed.toString());
        EntryLine line;
        line.debit = expenseAccount.trimmed().isEmpty() ? QStringLiteral("609") : expenseAccount.trimmed();
        line.credit = QStringLiteral("4532");
        line.amount = tax;
        line.note = QStringLiteral("ДДС по чл. 111 ЗДДС");
        const IdResult saved = documents.saveLines(input, {line}, false);
        if (!saved.ok())
            return saved;
        // The tax is charged as on a supply at 20 %, reported in the sales
        // ledger of the last month as a protocol.
        VatEntry entry;
        entry.dealCode = QStringLiteral("20");
        entry.base = taxed;
        entry.vat = tax;
        entry.rate = rate;
        entry.period = VatService::periodKey(d.lastDay.year(), d.lastDay.month());
        entry.userChosen = true;
        entry.docCode = QStringLiteral("09");
        vat.setEntries(saved.id, {entry});
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {protocolKey, QString::number(saved.id)});
        if (post) {
            const IdResult posted = documents.post(saved.id);
            if (!posted.ok())
                return posted;
        }
        tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString DeregistrationService::openWork(int year, int month) const
{
    const Deregistration d = list();
    if (!d.lastDay.isValid() || d.lastDay.year() != year || d.lastDay.month() != month || d.protocolId > 0
        || d.base.cents <= 0)
        return {};
    return QStringLiteral("Регистрацията по ЗДДС приключва на %1: издайте протокола по чл. 111 ЗДДС за данъка върху "
                          "наличните стоки и активи (основа %2, ДДС %3).")
        .arg(d.lastDay.toString(QStringLiteral("dd.MM.yyyy")), d.base.toString(), d.tax.toString());
}

} // namespace tolmo
