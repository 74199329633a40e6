-- Opening items, settlements of payments and the cash payment limit

-- invoices from before the company's first period, carried in the opening balances
CREATE TABLE open_items (
    id INTEGER PRIMARY KEY,
    partner_id INTEGER NOT NULL REFERENCES partners (id),
    account_code TEXT NOT NULL REFERENCES accounts (code),
    number TEXT NOT NULL,
    doc_date TEXT NOT NULL,
    due_date TEXT,
    amount_cents INTEGER NOT NULL CHECK (amount_cents > 0)
);

-- which invoice or opening item a line of a payment pays
CREATE TABLE settlements (
    id INTEGER PRIMARY KEY,
    payment_doc_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    line_no INTEGER NOT NULL,
    invoice_doc_id INTEGER REFERENCES documents (id),
    open_item_id INTEGER REFERENCES open_items (id),
    amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
    CHECK ((invoice_doc_id IS NULL) <> (open_item_id IS NULL))
);

CREATE INDEX settlements_invoice ON settlements (invoice_doc_id);
CREATE INDEX settlements_item ON settlements (open_item_id);

-- posting a payment freezes its settlements
CREATE TRIGGER settlements_frozen_insert
BEFORE INSERT ON settlements
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM documents WHERE id = NEW.payment_doc_id AND status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Разплащанията на осчетоводен документ не могат да се променят.');
END;

CREATE TRIGGER settlements_frozen_delete
BEFORE DELETE ON settlements
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM documents WHERE id = OLD.payment_doc_id AND status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Разплащанията на осчетоводен документ не могат да се променят.');
END;

CREATE TRIGGER settlements_no_update
BEFORE UPDATE ON settlements
FOR EACH ROW
BEGIN
    SELECT RAISE(ABORT, 'Разплащанията не се редактират; изтрийте черновата и я въведете отново.');
END;

INSERT INTO legal_params (key, valid_from, value) VALUES
    ('cash.payment_limit', '2026-01-01', '5112.92');

-- Payment orders for the bank, imported bank statements and the company's bank accounts

-- An order pays either an invoice or an opening item, never both; rows are kept after export
-- because the open items read from them whether an item is ordered or already sent.
CREATE TABLE payment_orders (
    id INTEGER PRIMARY KEY,
    invoice_doc_id INTEGER REFERENCES documents (id),
    open_item_id INTEGER REFERENCES open_items (id),
    amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
    created_by TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
    exported_at TEXT,
    CHECK ((invoice_doc_id IS NULL) <> (open_item_id IS NULL))
);

-- The same statement may not be imported twice; the draft it produced may be deleted,
-- while the statement stays for the reconciliation.
CREATE TABLE bank_statements (
    id INTEGER PRIMARY KEY,
    document_id INTEGER REFERENCES documents (id) ON DELETE SET NULL,
    account_code TEXT NOT NULL REFERENCES accounts (code),
    iban TEXT NOT NULL,
    statement_ref TEXT NOT NULL,
    statement_date TEXT NOT NULL,
    opening_cents INTEGER,
    closing_cents INTEGER NOT NULL,
    file_name TEXT,
    imported_by TEXT,
    imported_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
    UNIQUE (iban, statement_ref)
);

-- The first register of bank accounts; the cash accounts take its rows over later.
CREATE TABLE bank_accounts (
    id INTEGER PRIMARY KEY,
    account_code TEXT NOT NULL REFERENCES accounts (code),
    iban TEXT NOT NULL UNIQUE,
    bic TEXT,
    name TEXT NOT NULL DEFAULT ''
);
