-- Analytic features of entry lines, free dimensions, account features, the account map and the ledger view

ALTER TABLE entries ADD COLUMN quantity_micros INTEGER;
ALTER TABLE entries ADD COLUMN unit TEXT;
ALTER TABLE entries ADD COLUMN currency TEXT;
ALTER TABLE entries ADD COLUMN fx_amount_cents INTEGER;
ALTER TABLE entries ADD COLUMN fx_rate_micros INTEGER;
ALTER TABLE entries ADD COLUMN item_id INTEGER REFERENCES stock_items (id);
ALTER TABLE entries ADD COLUMN employee_id INTEGER REFERENCES employees (id);

-- turnovers are read from these indexes alone
CREATE INDEX documents_cover ON documents (doc_date, status, partner_id);
CREATE INDEX entries_cover ON entries (document_id, debit_code, credit_code, amount_cents, partner_id);
CREATE INDEX entries_item ON entries (item_id) WHERE item_id IS NOT NULL;
CREATE INDEX entries_employee ON entries (employee_id) WHERE employee_id IS NOT NULL;

CREATE TABLE dimensions (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    sort INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE dimension_values (
    id INTEGER PRIMARY KEY,
    dimension_id INTEGER NOT NULL REFERENCES dimensions (id),
    code TEXT NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    UNIQUE (dimension_id, code)
);

-- one value per dimension and entry line
CREATE TABLE entry_dims (
    entry_id INTEGER NOT NULL REFERENCES entries (id) ON DELETE CASCADE,
    dimension_id INTEGER NOT NULL REFERENCES dimensions (id),
    value_id INTEGER NOT NULL REFERENCES dimension_values (id),
    PRIMARY KEY (entry_id, dimension_id)
) WITHOUT ROWID;

CREATE INDEX entry_dims_value ON entry_dims (value_id);

-- the analytic values of a posted line are as fixed as the line itself
CREATE TRIGGER entry_dims_no_insert_posted
BEFORE INSERT ON entry_dims
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM entries e JOIN documents d ON d.id = e.document_id WHERE e.id = NEW.entry_id AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Статиите на осчетоводен документ не могат да се променят.');
END;

CREATE TRIGGER entry_dims_no_update_posted
BEFORE UPDATE ON entry_dims
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM entries e JOIN documents d ON d.id = e.document_id WHERE e.id = OLD.entry_id AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Статиите на осчетоводен документ не могат да се променят.');
END;

CREATE TRIGGER entry_dims_no_delete_posted
BEFORE DELETE ON entry_dims
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM entries e JOIN documents d ON d.id = e.document_id WHERE e.id = OLD.entry_id AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Статиите на осчетоводен документ не могат да се променят.');
END;

CREATE TRIGGER entry_dims_value_of_dimension
BEFORE INSERT ON entry_dims
FOR EACH ROW
WHEN (SELECT dimension_id FROM dimension_values WHERE id = NEW.value_id) IS NOT NEW.dimension_id
BEGIN
    SELECT RAISE(ABORT, 'Стойността не е от този аналитичен признак.');
END;

-- which features an account keeps, and which of them every line on it must carry
CREATE TABLE account_features (
    account_code TEXT NOT NULL REFERENCES accounts (code) ON DELETE CASCADE,
    feature TEXT NOT NULL,
    required INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (account_code, feature)
) WITHOUT ROWID;

-- the descriptive analytics of the chart become features; nothing is required, since older lines were entered without them
INSERT INTO account_features (account_code, feature, required)
    SELECT code, 'partner', 0 FROM accounts WHERE analytics = 'по контрагенти';

INSERT INTO account_features (account_code, feature, required)
    SELECT code, 'employee', 0 FROM accounts WHERE analytics = 'по служители';

INSERT INTO account_features (account_code, feature, required)
    SELECT code, 'item', 0 FROM accounts WHERE analytics = 'по стоки, количествено';

INSERT INTO account_features (account_code, feature, required)
    SELECT code, 'quantity', 0 FROM accounts WHERE analytics = 'по стоки, количествено';

-- the balance of old_code moves to new_code
CREATE TABLE account_map (
    id INTEGER PRIMARY KEY,
    old_code TEXT NOT NULL UNIQUE REFERENCES accounts (code),
    new_code TEXT NOT NULL REFERENCES accounts (code),
    note TEXT NOT NULL DEFAULT '',
    CHECK (old_code <> new_code)
);

-- posted entry lines with the fields of their document, for the reports
CREATE VIEW ledger_lines AS
    SELECT
        e.id AS entry_id,
        e.document_id AS document_id,
        e.line_no AS line_no,
        d.doc_date AS doc_date,
        d.posted_at AS posted_at,
        d.type_code AS type_code,
        d.kind AS kind,
        COALESCE(d.number, '') AS number,
        d.basis AS basis,
        COALESCE(e.partner_id, d.partner_id) AS partner_id,
        d.partner_label AS partner_label,
        e.debit_code AS debit_code,
        e.credit_code AS credit_code,
        e.amount_cents AS amount_cents,
        e.note AS note,
        e.quantity_micros AS quantity_micros,
        e.unit AS unit,
        e.currency AS currency,
        e.fx_amount_cents AS fx_amount_cents,
        e.fx_rate_micros AS fx_rate_micros,
        e.item_id AS item_id,
        e.employee_id AS employee_id
    FROM entries e
    JOIN documents d ON d.id = e.document_id
    WHERE d.status = 'posted';
