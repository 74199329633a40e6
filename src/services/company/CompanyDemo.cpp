/*
 * Builds a whole demonstration company from a JSON seed and writes it through a single
 * transaction, so a DbError on the way means the commit is not reached. Master data goes in first
 * (company, chart, partners, employees, assets), because the documents that follow look up its ids
 * by name or number in hash maps kept for the run. Each document is inserted as a draft, gets its
 * settlements, is posted if the seed says so, and then receives its payroll, depreciation or bank
 * statement details. Payroll and depreciation documents are compared with what the services
 * calculate, so a seed that disagrees with the program's own rules is refused. Stock, numbering,
 * closed months and VAT entries come last, since they refer to what is already written.
 */
#include "services/company/CompanyService.h"
#include "services/company/CompanyDemoSeed.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DocKind.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "data/KeptStatements.h"
#include "data/Money.h"
#include "services/assets/AssetService.h"
#include "services/bank/CashAccountService.h"
#include "services/common/Access.h"
#include "services/documents/PostingRegistry.h"
#include "services/documents/PostingRuleService.h"
#include "services/ledger/PeriodService.h"
#include "services/payroll/PayrollService.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QSqlQuery>

#include <cstdlib>
#include <optional>

namespace tolmo {

namespace {

// An empty text becomes a typed null, so the column holds NULL instead of ''. Used for the
// optional fields, such as an IBAN or a VAT number, that a seed may leave out.
QVariant demoTextOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// Lets the seed give an amount or a rate either as a JSON number or as a text. A number is cut to
// two decimals here, so a value that needs more, such as 33.333, has to be written as a text or it
// reads as 33.33. A missing value, or one of another kind, gives an empty text.
QString demoValueText(const QJsonValue &value)
{
    // Fixed notation with two decimals: the default format of QString::number keeps six
    // significant digits and would turn 1234567.5 into 1.23457e+06.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'f', 2);
    return value.toString();
}

// A seed amount; a value that is not a money text stops the whole demo.
Money parseDemoAmount(const QJsonValue &value)
{
    const QString text = demoValueText(value);
    // The text goes straight to Money instead of through a double, so the cents are exact. The
    // exception ends in the handler of createDemo, which returns its message as the failure.
    const std::optional<Money> amount = Money::parse(text);
    if (!amount)
        throw DbError(QStringLiteral("Невалидна сума в демо данните: %1").arg(text));
    return *amount;
}

// Six decimals; a text that does not parse reads as 0, which the tables
// that take it refuse.
qint64 demoDecimal(const QJsonValue &value)
{
    // The result is in millionths: 20 gives 20000000, the form the rate columns take. Callers that
    // want thousandths, as the stock quantities do, divide it by 1000.
    const std::optional<Decimal> parsed = Decimal::parse(demoValueText(value));
    return parsed ? parsed->value : 0;
}

// A missing key and a value that is not a text both read as an empty text, so optional fields need
// no check of their own. A number stored under such a key is therefore not picked up; amounts go
// through demoValueText instead.
QString demoText(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// The automatic VAT entry of every invoice and protocol of the seed: the
// seed documents never went through the posting, which writes them
// otherwise. The VAT area's own rules choose the deal.
void addDemoVatEntries(const Database &db)
{
    const DocumentVatRules &rules = PostingRegistry::instance().vat();
    // A missing rate comes out as -1, so that it can be told from a real rate of 0, and a document
    // without a partner counts as one from BG. Documents that already have VAT entries are passed
    // over, so none is entered twice.
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT d.id, d.kind, d.vat_base_cents, COALESCE(d.vat_amount_cents, 0), COALESCE(d.vat_rate_micros, -1), "
        "d.doc_date, COALESCE(p.country, 'BG') FROM documents d LEFT JOIN partners p ON p.id = d.partner_id "
        "WHERE d.vat_base_cents IS NOT NULL AND d.kind IN ('sell', 'buy', 'vop') "
        "AND NOT EXISTS (SELECT 1 FROM vat_entries v WHERE v.document_id = d.id) ORDER BY d.id"));
    // The entries are collected first and written after the query is finished: the SELECT looks
    // into vat_entries itself, and must not be still running while rows are added there.
    QList<QPair<qint64, VatEntry>> entries;
    while (q.next()) {
        const qint64 base = q.value(2).toLongLong();
        const qint64 vat = q.value(3).toLongLong();
        qint64 rate = q.value(4).toLongLong();
        // Works the rate out from the amounts, to a whole percent: a base of 10000 and VAT of 2000
        // cents give 2000 * 100 / 10000 = 20, stored as 20000000. Absolute values keep the rate
        // positive for negative amounts, and a base of 0 gives a rate of 0 instead of a division
        // by zero.
        if (rate < 0)
            rate = base == 0 ? 0 : roundedDivide(std::llabs(vat) * 100, std::llabs(base)) * Decimal::scale;
        VatEntry entry;
        entry.dealCode = rules.defaultDeal(q.value(1).toString(), rate, vat != 0, q.value(6).toString());
        entry.base = Money{base};
        entry.vat = Money{vat};
        entry.rate = Decimal{rate};
        // The first seven characters of the ISO date are the period: 2025-03-14 gives 2025-03.
        entry.period = q.value(5).toString().left(7);
        entries.append({q.value(0).toLongLong(), entry});
    }
    q.finish();
    for (const auto &[id, entry] : entries)
        rules.setEntries(db, id, {entry});
}

} // namespace

// Recalculates the payroll of the document's month and stores its detail rows only if the seed
// document agrees with it to the cent. The employees must already be in the database. A
// disagreement throws, which stops the whole demo instead of leaving a posting that its details
// contradict.
void CompanyService::attachDemoPayroll(qint64 documentId, const Document &document) const
{
    const Payroll payroll = PayrollService(db, QString()).calculate(document.date.year(), document.date.month());
    const PayrollLine total = payroll.total();
    // The order is that of the document's lines: gross pay, employer's contributions, employee's
    // contributions, tax. A seed payroll with these lines in another order is refused even if the
    // sums are right.
    const QList<qint64> expected{total.gross.cents, total.employer.cents, total.employee.cents, total.tax.cents};
    bool agrees = document.lines.size() == expected.size();
    // The loop runs only while everything still agrees, so a document with a different number of
    // lines never gets to at(i) with an index out of range.
    for (qsizetype i = 0; agrees && i < expected.size(); ++i)
        agrees = document.lines.at(i).amount.cents == expected.at(i);
    if (!agrees)
        throw DbError(QStringLiteral("Демо данни: ведомостта не съответства на изчислението."));
    // The same detail rows the payroll stores for a month it prepares, days
    // and rates included: the declarations read them.
    PayrollService(db, QString()).storeLines(documentId, payroll);
}

// Writes one depreciation row per asset for the document's month and then checks that the
// document's single line equals their sum. The rows are inserted before the check; when it fails,
// the exception keeps them from being committed.
void CompanyService::attachDemoDepreciation(qint64 documentId, const Document &document) const
{
    const AssetService assets(db, QString());
    const int year = document.date.year();
    const int month = document.date.month();
    qint64 sum = 0;
    // The facts of every asset in one read, as the register reads them.
    const QHash<qint64, AssetFacts> facts = AssetService::readFacts(db);
    for (const FixedAsset &asset : assets.assets()) {
        // The last argument tells the two plans apart: false gives the accounting amount, true the
        // tax amount.
        const Money amount = AssetService::dueNow(asset, facts.value(asset.id), year, month, false);
        const Money tax = AssetService::dueNow(asset, facts.value(asset.id), year, month, true);
        // An asset is left out only when both plans give nothing. One that is used up in the
        // accounts but still depreciated for tax keeps its row, with 0 as its accounting amount.
        if (amount.cents == 0 && tax.cents == 0)
            continue;
        keptExec(db, QStringLiteral("INSERT INTO asset_depreciation (asset_id, year, month, document_id, amount_cents, "
                                    "tax_cents) VALUES (?, ?, ?, ?, ?, ?)"),
                 {asset.id, year, month, documentId, amount.cents, tax.cents});
        // Only the accounting amounts are summed, as these are what the document posts; the tax
        // amounts are stored in the rows but not compared with anything.
        sum += amount.cents;
    }
    if (document.lines.size() != 1 || document.lines.first().amount.cents != sum)
        throw DbError(QStringLiteral("Демо данни: амортизациите не съответстват на плана."));
}

// Fills an empty file with the demo company of the seed. It refuses a file that already holds a
// company, and turns a DbError from any step, its own or a helper's, into a failed result with
// that message.
IdResult CompanyService::createDemo(const QString &seedPath) const
{
    try {
        if (isInitialized())
            return IdResult::failure(QStringLiteral("Файлът вече съдържа фирма."));

        // Both resources are read before anything is written.
        const QJsonObject seed = loadJsonResource(seedPath);
        const QJsonObject company = seed.value(QLatin1String("company")).toObject();
        // Starts from info(), so a field the seed does not set below keeps the value it has there.
        CompanyInfo record = info();
        record.name = demoText(company, "name");
        record.eik = demoText(company, "eik");
        record.vatNumber = demoText(company, "vat_number");
        record.address = demoText(company, "address");
        record.representative = demoText(company, "representative");
        record.accountingBasis = demoText(company, "accounting_basis");
        record.currency = demoText(company, "currency");
        record.vatPeriod = demoText(company, "vat_period");
        record.vatRegisteredOn = fromIsoDate(demoText(company, "vat_registered_on"));
        // The company row is inserted without an IBAN; the seed's own is kept in companyIban and
        // written by the UPDATE further down. The same text serves the default cash accounts and
        // the bank statements.
        record.iban.clear();
        const QString companyIban = demoText(company, "iban");
        // Dates the opening balances, the opening stock, the periods and the closed months, so
        // these parts of the seed all belong to one year.
        const int fiscalYear = seed.value(QLatin1String("fiscal_year")).toInt(0);
        // Also stands as the person who posts the documents, enters the bank statements and closes
        // the months.
        const QString representative = record.representative;
        const QList<AccountTemplate> chart =
            loadChart(QStringLiteral(":/seed/") + seed.value(QLatin1String("chart")).toString());

        // From here to the commit everything is one unit: a failure in the last document also
        // undoes the company row.
        Transaction tx(db);
        insertCompany(record);
        insertChart(chart);
        // Accounts of the demo's own books beyond the prototype chart.
        insertChart(chartAccounts(seed.value(QLatin1String("accounts")).toArray()));
        // Comes after both inserts, so the additional accounts are in the chart when it is mapped.
        mapChartForSaft();

        for (const QJsonValue &element : seed.value(QLatin1String("users")).toArray()) {
            const QJsonObject user = element.toObject();
            db.exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES (?, ?, ?)"),
                    {demoText(user, "login"), demoText(user, "full_name"), demoText(user, "role")});
        }

        // Keyed by the partner's name, which is how the rest of the seed refers to it. Names must
        // be unique: a second partner of the same name would take over the references of the
        // first.
        QHash<QString, qint64> partnerIds;
        for (const QJsonValue &element : seed.value(QLatin1String("partners")).toArray()) {
            const QJsonObject partner = element.toObject();
            QString country = demoText(partner, "country");
            if (country.isEmpty())
                country = QStringLiteral("BG");
            const QSqlQuery q = db.exec(
                QStringLiteral("INSERT INTO partners (name, role, eik, vat_number, city, country, iban) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {demoText(partner, "name"), demoText(partner, "role"), demoTextOrNull(demoText(partner, "eik")),
                 demoTextOrNull(demoText(partner, "vat_number")), demoText(partner, "city"), country,
                 demoTextOrNull(demoText(partner, "iban"))});
            partnerIds.insert(demoText(partner, "name"), q.lastInsertId().toLongLong());
        }

        // What the open items make of each receivables and payables account,
        // per partner; the opening balances are split along them.
        const QJsonArray openItems = seed.value(QLatin1String("open_items")).toArray();
        // Account, then partner id, then the signed sum in cents.
        QMap<QString, QMap<qint64, qint64>> openItemSums;
        for (const QJsonValue &element : openItems) {
            const QJsonObject item = element.toObject();
            const QString account = demoText(item, "account");
            const qint64 amount = parseDemoAmount(item.value(QLatin1String("amount"))).cents;
            const qint64 partner = partnerIds.value(demoText(item, "partner"), 0);
            // Opening balances are signed, debit positive and credit negative. An unpaid supplier
            // invoice of 500.00 on an account starting with 40 therefore counts as -50000, while a
            // customer's on another account counts as 50000.
            openItemSums[account][partner] += account.startsWith(QLatin1String("40")) ? -amount : amount;
        }
        const QJsonObject openings = seed.value(QLatin1String("opening_balances")).toObject();
        for (auto it = openings.constBegin(); it != openings.constEnd(); ++it) {
            // What is left of the account's balance after the partners' shares. With an opening of
            // 1500.00 and open items of 1000.00 and 300.00 for two partners, the rows are 100000
            // and 30000 with a partner and 20000 without one.
            qint64 remainder = parseDemoAmount(it.value()).cents;
            const QMap<qint64, qint64> sums = openItemSums.value(it.key());
            for (auto sum = sums.constBegin(); sum != sums.constEnd(); ++sum) {
                db.exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, "
                                       "amount_cents) VALUES (?, ?, ?, ?)"),
                        {it.key(), fiscalYear, sum.key(), sum.value()});
                remainder -= sum.value();
            }
            // The remainder may be of either sign, so the rows of an account always add up to the
            // balance in the seed. An account fully explained by its open items gets no row
            // without a partner.
            if (remainder != 0)
                db.exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) "
                                       "VALUES (?, ?, ?)"),
                        {it.key(), fiscalYear, remainder});
        }

        PostingRuleService::insertDefaults(db);
        // The rule matches the partner by name, so it is added only when the seed has that
        // partner.
        if (partnerIds.contains(demo::electricitySupplier))
            db.exec(QStringLiteral("INSERT INTO posting_rules (kind, match, debit, vat_rate_micros, note) "
                                   "VALUES ('partner', ?, '602', 20000000, ?)"),
                    {demo::electricitySupplier, QStringLiteral("Ел. енергия")});

        db.exec(QStringLiteral("UPDATE company SET iban = ? WHERE id = 1"), {demoTextOrNull(companyIban)});
        for (const QJsonValue &element : seed.value(QLatin1String("bank_accounts")).toArray()) {
            const QJsonObject bank = element.toObject();
            // Asked before each insert, so only the first bank account becomes the default one.
            const bool first =
                !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM cash_accounts WHERE kind = 'bank')")).toBool();
            db.exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, iban, bic, is_default) "
                                   "VALUES ('bank', ?, ?, ?, ?, ?)"),
                    {demoText(bank, "name"), demoText(bank, "account"), demoText(bank, "iban"),
                     demoText(bank, "bic"), first ? 1 : 0});
        }
        CashAccountService::seedDefaults(db, companyIban);

        // Keyed by the number alone, without the partner, so the numbers of the open items must
        // differ from one another for the settlements to find the right one.
        QHash<QString, qint64> openItemIds;
        for (const QJsonValue &element : openItems) {
            const QJsonObject item = element.toObject();
            // The amount is stored as the seed gives it, with no change of sign for suppliers,
            // unlike the sums made for the opening balances above.
            const QSqlQuery q = db.exec(
                QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, "
                               "amount_cents) VALUES (?, ?, ?, ?, ?, ?)"),
                {partnerIds.value(demoText(item, "partner"), 0), demoText(item, "account"), demoText(item, "number"),
                 demoText(item, "date"), demoText(item, "due"), parseDemoAmount(item.value(QLatin1String("amount"))).cents});
            openItemIds.insert(demoText(item, "number"), q.lastInsertId().toLongLong());
        }

        for (const QJsonValue &element : seed.value(QLatin1String("employees")).toArray()) {
            const QJsonObject employee = element.toObject();
            db.exec(QStringLiteral("INSERT INTO employees (name, position, contract, hired_on, salary_cents, iban) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {demoText(employee, "name"), demoText(employee, "position"), demoText(employee, "contract"),
                     demoText(employee, "hired"), parseDemoAmount(employee.value(QLatin1String("salary"))).cents,
                     demoTextOrNull(demoText(employee, "iban"))});
        }

        // The assets must be in before the documents: attachDemoDepreciation compares a
        // depreciation document with what is due on these rows.
        const QString assetsUntil = seed.value(QLatin1String("fixed_assets_opening_until")).toString();
        for (const QJsonValue &element : seed.value(QLatin1String("fixed_assets")).toArray()) {
            const QJsonObject asset = element.toObject();
            const qint64 accumulated = parseDemoAmount(asset.value(QLatin1String("accumulated"))).cents;
            // Stored as the register stores it: the first day of the month.
            const QDate commissioned = fromIsoDate(demoText(asset, "commissioned"));
            // An invalid QDate has year and month 0, from which no first day of the month could be
            // made, so it is refused here by name.
            if (!commissioned.isValid())
                throw DbError(QStringLiteral("Демо данни: невалидна дата на въвеждане в експлоатация."));
            // The seed has one accumulated amount per asset, and it opens both the accounting and
            // the tax plan. The date is moved back to the first of its month: 2022-05-17 is stored
            // as 2022-05-01.
            db.exec(QStringLiteral("INSERT INTO fixed_assets (inventory_no, name, account_code, depreciation_code, "
                                   "expense_code, tax_category, commissioned_on, cost_cents, rate_micros, "
                                   "tax_rate_micros, opening_accumulated_cents, opening_tax_accumulated_cents, "
                                   "opening_until) VALUES (?, ?, ?, '241', '603', ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {demoText(asset, "inventory_no"), demoText(asset, "name"), demoText(asset, "account"),
                     demoText(asset, "category"), isoDate(QDate(commissioned.year(), commissioned.month(), 1)),
                     parseDemoAmount(asset.value(QLatin1String("cost"))).cents,
                     demoDecimal(asset.value(QLatin1String("rate"))), demoDecimal(asset.value(QLatin1String("tax_rate"))),
                     accumulated, accumulated, demoTextOrNull(assetsUntil)});
        }

        const DocumentRepository repository(db);
        // Keyed by type code, a space and the number, such as "ФП 0000004817". Settlements, stock
        // moves and the template below find their documents by this text.
        QHash<QString, qint64> documentIds;
        QHash<QString, QDate> documentDates;
        // The order of the array matters: a settlement finds only documents that were inserted
        // before its own.
        for (const QJsonValue &element : seed.value(QLatin1String("documents")).toArray()) {
            const QJsonObject entry = element.toObject();
            const std::optional<DocType> type = repository.docType(demoText(entry, "type"));
            if (!type)
                throw DbError(QStringLiteral("Непознат вид документ в демо данните."));
            const bool posted = entry.value(QLatin1String("posted")).toBool();
            Document document;
            document.typeCode = type->code;
            document.kind = docKindFromKey(type->kind).value_or(DocKind::order);
            document.number = demoText(entry, "number");
            document.date = fromIsoDate(demoText(entry, "date"));
            document.partnerId = partnerIds.value(demoText(entry, "partner"), 0);
            // Without a known partner the document carries the seed's label as a plain name
            // instead.
            if (document.partnerId < 1)
                document.partnerName = demoText(entry, "label");
            document.basis = demoText(entry, "basis");
            document.paid = entry.value(QLatin1String("paid")).toBool(false);
            document.dueDate = fromIsoDate(demoText(entry, "due"));
            // Tests for the key instead of the value, so that no VAT base stays different from a
            // base of 0: addDemoVatEntries takes only documents whose base is not NULL.
            if (entry.contains(QLatin1String("vat_base")))
                document.vatBase = parseDemoAmount(entry.value(QLatin1String("vat_base")));
            if (entry.contains(QLatin1String("vat_amount")))
                document.vatAmount = parseDemoAmount(entry.value(QLatin1String("vat_amount")));
            // A whole percent again: a base of 25000 and VAT of 5000 cents give 20, stored as
            // 20000000. For a zero or negative base no rate is set here, and addDemoVatEntries
            // works one out from the absolute amounts.
            if (document.vatBase && document.vatAmount && document.vatBase->cents > 0)
                document.vatRate =
                    Decimal{roundedDivide(document.vatAmount->cents * 100, document.vatBase->cents) * Decimal::scale};
            for (const QJsonValue &lineValue : entry.value(QLatin1String("lines")).toArray()) {
                // A line is an array read by position: debit account, credit account, amount,
                // note, partner name. The last two may be left off, as reading past the end gives
                // an empty text and so no partner.
                const QJsonArray fields = lineValue.toArray();
                EntryLine line;
                line.debit = fields.at(0).toString();
                line.credit = fields.at(1).toString();
                line.amount = parseDemoAmount(fields.at(2));
                line.note = fields.at(3).toString();
                line.partnerId = partnerIds.value(fields.at(4).toString(), 0);
                document.lines.append(line);
            }
            // Only automatically numbered types have a sequence, which is the number without its
            // leading zeros: 0000004817 gives 4817.
            std::optional<qint64> sequence;
            if (type->numbering == QLatin1String("auto") && !document.number.isEmpty())
                sequence = document.number.toLongLong();
            // A draft has no number yet, so both the number and the sequence are dropped before
            // the insert, whatever the seed says.
            if (!posted) {
                document.number.clear();
                sequence.reset();
            }
            const qint64 id = repository.insertDraft(document, sequence);
            document.id = id;
            // The number of a draft is already cleared here, so drafts of one type share a key and
            // the last of them holds it. Other parts of the seed should refer to posted documents.
            const QString key = type->code + QLatin1Char(' ') + document.number;
            documentIds.insert(key, id);
            documentDates.insert(key, document.date);

            // A settlement pays an earlier seed document or, by its number, an
            // opening item. Written before the posting: the database refuses
            // settlements of a posted payment document.
            for (const QJsonValue &settleValue : entry.value(QLatin1String("settles")).toArray()) {
                const QJsonObject settle = settleValue.toObject();
                const bool opening = settle.contains(QLatin1String("open_item"));
                const qint64 paid = opening ? openItemIds.value(demoText(settle, "open_item"), 0)
                                            : documentIds.value(demoText(settle, "document"), 0);
                // An id of 0 means the lookup found nothing, because the reference is misspelt or
                // the document comes later in the seed.
                if (paid < 1)
                    throw DbError(QStringLiteral("Демо данни: непознат документ за плащане."));
                // The placeholder takes one of two fixed column names, as a column cannot be bound
                // like a value. The row ties one line of the payment to exactly one invoice or
                // opening item.
                db.exec(QStringLiteral("INSERT INTO settlements (payment_doc_id, line_no, %1, amount_cents) "
                                       "VALUES (?, ?, ?, ?)")
                            .arg(opening ? QLatin1String("open_item_id") : QLatin1String("invoice_doc_id")),
                        {id, settle.value(QLatin1String("line")).toInt(), paid,
                         parseDemoAmount(settle.value(QLatin1String("amount"))).cents});
            }
            if (posted)
                repository.markPosted(id, document.number, std::nullopt, representative);
            if (entry.value(QLatin1String("payroll")).toBool()) {
                attachDemoPayroll(id, document);
                // The day the month's salaries were paid: the month of the
                // tax in the declarations and the annual tax.
                const QDate paidOn = fromIsoDate(demoText(entry, "salaries_paid_on"));
                // The date is optional: without it the month simply has no payment row.
                if (paidOn.isValid())
                    db.exec(QStringLiteral("INSERT INTO payroll_payments (year, month, paid_on) VALUES (?, ?, ?)"),
                            {document.date.year(), document.date.month(), isoDate(paidOn)});
            }
            if (entry.value(QLatin1String("depreciation")).toBool())
                attachDemoDepreciation(id, document);
            // The statement row needs the id of its document, so it follows the insert, and takes
            // its reference and date from that document. The seed adds only the opening and
            // closing balances.
            if (type->code == QStringLiteral("БИ") && entry.contains(QLatin1String("statement"))) {
                const QJsonObject statement = entry.value(QLatin1String("statement")).toObject();
                db.exec(QStringLiteral("INSERT INTO bank_statements (document_id, account_code, iban, statement_ref, "
                                       "statement_date, opening_cents, closing_cents, file_name, imported_by) "
                                       "VALUES (?, '503', ?, ?, ?, ?, ?, ?, ?)"),
                        {id, companyIban, document.number, isoDate(document.date),
                         parseDemoAmount(statement.value(QLatin1String("opening"))).cents,
                         parseDemoAmount(statement.value(QLatin1String("closing"))).cents,
                         QStringLiteral("въведено ръчно"), representative});
            }
        }

        const QJsonObject stock = seed.value(QLatin1String("stock")).toObject();
        QHash<QString, qint64> itemIds;
        for (const QJsonValue &element : stock.value(QLatin1String("items")).toArray()) {
            const QJsonObject item = element.toObject();
            const QSqlQuery q = db.exec(QStringLiteral("INSERT INTO stock_items (code, name, unit) VALUES (?, ?, ?)"),
                                        {demoText(item, "code"), demoText(item, "name"), demoText(item, "unit")});
            const qint64 itemId = q.lastInsertId().toLongLong();
            itemIds.insert(demoText(item, "code"), itemId);
            // From millionths to thousandths of a unit: 12.5 is 12500000, which gives 12500.
            // Anything finer than a thousandth is dropped.
            const qint64 thousandths = demoDecimal(item.value(QLatin1String("opening_qty"))) / 1000;
            // The item itself is already registered, so moves can still refer to it; only its
            // opening row is left out.
            if (thousandths == 0)
                continue;
            const qint64 price = parseDemoAmount(item.value(QLatin1String("price"))).cents;
            // The price is per whole unit, so the product is divided by 1000: 12500 thousandths at
            // 320 cents make 4000 cents. The opening move has no document and is dated the first
            // day of the fiscal year.
            db.exec(QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, note) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {itemId, isoDate(QDate(fiscalYear, 1, 1)), thousandths, roundedDivide(thousandths * price, 1000),
                     QStringLiteral("Начална наличност")});
        }
        for (const QJsonValue &element : stock.value(QLatin1String("moves")).toArray()) {
            const QJsonObject move = element.toObject();
            const QString key = demoText(move, "document");
            const qint64 documentId = documentIds.value(key, 0);
            const qint64 itemId = itemIds.value(demoText(move, "item"), 0);
            // Both ids are needed, so a misspelt document key or item code stops the demo instead
            // of leaving a move tied to nothing.
            if (documentId < 1 || itemId < 1)
                throw DbError(QStringLiteral("Демо данни: непознат документ или стока в движенията."));
            // The move takes the date of its document, and its quantity and value come from the
            // seed as they stand, with no valuation here.
            keptExec(db, QStringLiteral("INSERT INTO stock_moves (item_id, document_id, move_date, qty_milli, value_cents) "
                                        "VALUES (?, ?, ?, ?, ?)"),
                     {itemId, documentId, isoDate(documentDates.value(key)),
                      demoDecimal(move.value(QLatin1String("qty"))) / 1000,
                      parseDemoAmount(move.value(QLatin1String("value"))).cents});
        }

        const qint64 electricityInvoice = documentIds.value(QStringLiteral("ФП 0000004817"), 0);
        // The template is made from that invoice, so it exists only when the seed has it. The last
        // period is November of the fiscal year, which leaves December as the first month after
        // it.
        if (electricityInvoice > 0)
            db.exec(QStringLiteral("INSERT INTO doc_templates (name, document_id, monthly, day, last_period) "
                                   "VALUES (?, ?, 1, 2, ?)"),
                    {QStringLiteral("Ел. енергия"), electricityInvoice, QStringLiteral("%1-11").arg(fiscalYear)});

        // Set after the documents are in, so the seed's own values are the last ones this method
        // writes. A value that is not a JSON number is passed on as 0.
        const QJsonObject next = seed.value(QLatin1String("next_numbers")).toObject();
        for (auto it = next.constBegin(); it != next.constEnd(); ++it)
            repository.setNextNumber(it.key(), it.value().isDouble() ? it.value().toInteger() : 0);

        // The periods must exist before the loop below, because its UPDATE changes rows and adds
        // none.
        PeriodService(db, representative).ensureYear(fiscalYear);
        // Each month was closed on the 12th of the next, once its VAT return
        // was in: a fixed moment, so that the demo never depends on today.
        for (const QJsonValue &month : seed.value(QLatin1String("closed_months")).toArray()) {
            // The month is added to a full date, so the year turns by itself: December 2025 is
            // closed on 2026-01-12.
            const QDate closedOn = QDate(fiscalYear, month.toInt(), 12).addMonths(1);
            db.exec(QStringLiteral("UPDATE periods SET status = 'closed', closed_by = ?, closed_at = ? "
                                   "WHERE year = ? AND month = ?"),
                    {representative, isoDate(closedOn) + QStringLiteral("T17:30:00"), fiscalYear, month.toInt()});
        }

        writeAudit(db, access::System, QStringLiteral("Създадена демонстрационна фирма %1").arg(record.name),
                   QStringLiteral("company"), 0);

        // Reads the documents and the countries of their partners back from the database, so it
        // has to follow both, and it stays inside the transaction.
        addDemoVatEntries(db);
        demo::addExtras(db);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        // The transaction object has left its scope by the time this runs, so the caller gets the
        // message with no transaction of this method still open.
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
