// A bank statement taken into the company: any bytes give draft bank
// documents or a sentence, never a crash. Format detection, the company's
// account by IBAN, partners by IBAN and name, open invoices by number in the
// payment text and the text rules all run on a company that has each of
// them; a refused file keeps nothing, a taken one only drafts.
#include "FuzzCompany.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/bank/BankService.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

const tolmo::Database &company()
{
    return fuzz::company("fuzz_statement_import", QStringLiteral(
        "UPDATE cash_accounts SET iban = 'BG80BNBG96611020345678', bic = 'BNBGBGSD' WHERE account_code = '503';\n"
        "INSERT INTO partners (name, iban, country) VALUES ('Доставчик ООД', 'BG18RZBB91550123456789', 'BG');\n"
        "INSERT INTO partners (name, country) VALUES ('Клиент ООД', 'BG');\n"
        "INSERT INTO partners (name, iban, country, active) VALUES ('Стар доставчик', 'BG77STSA93001525465712', 'BG', 0);\n"
        "INSERT INTO documents (type_code, kind, doc_date, partner_id, vat_base_cents, vat_amount_cents) "
        "VALUES ('ФП', 'buy', '2026-01-10', (SELECT id FROM partners WHERE name = 'Доставчик ООД'), 2500, 500);\n"
        "INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, partner_id) "
        "SELECT id, 1, '602', '401', 3000, partner_id FROM documents WHERE id = (SELECT MAX(id) FROM documents);\n"
        "UPDATE documents SET status = 'posted', number = '0000000045' WHERE id = (SELECT MAX(id) FROM documents);\n"
        "INSERT INTO documents (type_code, kind, doc_date, partner_id, vat_base_cents, vat_amount_cents) "
        "VALUES ('ФА', 'sell', '2026-01-12', (SELECT id FROM partners WHERE name = 'Клиент ООД'), 100000, 20000);\n"
        "INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, partner_id) "
        "SELECT id, 1, '411', '702', 120000, partner_id FROM documents WHERE id = (SELECT MAX(id) FROM documents);\n"
        "UPDATE documents SET status = 'posted', number = 'A-77' WHERE id = (SELECT MAX(id) FROM documents);\n"
        "INSERT INTO posting_rules (kind, match, debit, credit, note) VALUES ('bank_text', 'лихва', '503', '702', 'Лихва');\n"));
}

qint64 countOf(const tolmo::Database &db, const char *table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Statements of a few thousand lines are the real ones; larger inputs
    // only slow the fuzzer down.
    if (size > 262144)
        return 0;
    const tolmo::Database &db = company();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The surrounding transaction undoes what the import commits, so every
    // run starts from the same company.
    tolmo::Transaction outer(db);
    const qint64 documents = countOf(db, "documents");
    const qint64 statements = countOf(db, "bank_statements");
    const qint64 settlements = countOf(db, "settlements");
    const qint64 audits = countOf(db, "audit_log");
    const tolmo::IdResult r = tolmo::BankService(db, tolmo::access::System).importStatement(bytes, QStringLiteral("f.txt"), 0);
    if (!r.ok()) {
        if (countOf(db, "documents") != documents || countOf(db, "bank_statements") != statements
            || countOf(db, "settlements") != settlements || countOf(db, "audit_log") != audits)
            __builtin_trap(); // a refused file keeps nothing
        return 0;
    }
    // A file of several statements keeps a record of each.
    if (r.id <= 0 || countOf(db, "documents") <= documents || countOf(db, "bank_statements") <= statements)
        __builtin_trap();
    // Drafts only: the user checks them before they are posted.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE id >= ? AND status <> 'draft'"), {r.id}).toLongLong()
        != 0)
        __builtin_trap();
    return 0;
}
