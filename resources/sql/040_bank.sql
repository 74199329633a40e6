-- Payment orders and payments to the budget keep the payee as it was when they were made,
-- so that the approver sees, and the bank file carries, what was approved.

ALTER TABLE payment_orders ADD COLUMN creditor_name TEXT;
ALTER TABLE payment_orders ADD COLUMN creditor_iban TEXT;
ALTER TABLE payment_orders ADD COLUMN remittance TEXT;

-- Orders made before this version take the payee of their item as it is now.
UPDATE payment_orders SET
    creditor_name = (SELECT p.name FROM documents d JOIN partners p ON p.id = d.partner_id WHERE d.id = payment_orders.invoice_doc_id),
    creditor_iban = (SELECT upper(replace(p.iban, ' ', '')) FROM documents d JOIN partners p ON p.id = d.partner_id WHERE d.id = payment_orders.invoice_doc_id)
WHERE invoice_doc_id IS NOT NULL;
UPDATE payment_orders SET
    creditor_name = (SELECT p.name FROM open_items o JOIN partners p ON p.id = o.partner_id WHERE o.id = payment_orders.open_item_id),
    creditor_iban = (SELECT upper(replace(p.iban, ' ', '')) FROM open_items o JOIN partners p ON p.id = o.partner_id WHERE o.id = payment_orders.open_item_id)
WHERE open_item_id IS NOT NULL;

ALTER TABLE budget_payments ADD COLUMN payee TEXT;
ALTER TABLE budget_payments ADD COLUMN iban TEXT;
ALTER TABLE budget_payments ADD COLUMN approved_by TEXT;
ALTER TABLE budget_payments ADD COLUMN approved_at TEXT;
ALTER TABLE budget_payments ADD COLUMN approved2_by TEXT;
ALTER TABLE budget_payments ADD COLUMN approved2_at TEXT;

UPDATE budget_payments SET
    payee = (SELECT b.payee FROM budget_accounts b WHERE b.code = budget_payments.account_code),
    iban = (SELECT b.iban FROM budget_accounts b WHERE b.code = budget_payments.account_code);

-- Every SEPA file written, so that each file's message id is unique.
CREATE TABLE sepa_exports (
    id INTEGER PRIMARY KEY,
    message_id TEXT NOT NULL UNIQUE,
    account_code TEXT NOT NULL,
    file_name TEXT NOT NULL,
    payments INTEGER NOT NULL,
    created_by TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'))
);

-- A statement's movements are booked on their own dates: one draft per booking date.
-- bank_statements.document_id keeps the first of them.
CREATE TABLE bank_statement_documents (
    statement_id INTEGER NOT NULL REFERENCES bank_statements (id),
    document_id INTEGER REFERENCES documents (id) ON DELETE SET NULL,
    booking_date TEXT NOT NULL
);
CREATE INDEX bank_statement_documents_statement ON bank_statement_documents (statement_id);
CREATE INDEX bank_statement_documents_document ON bank_statement_documents (document_id);
