-- Company, settings, legal parameters, document types, documents, entries, number series, periods and the audit log

CREATE TABLE company (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    name TEXT NOT NULL,
    eik TEXT,
    vat_number TEXT,
    address TEXT,
    representative TEXT,
    accounting_basis TEXT NOT NULL DEFAULT 'НСС' CHECK (accounting_basis IN ('НСС', 'МСС')),
    currency TEXT NOT NULL DEFAULT 'EUR',
    vat_period TEXT NOT NULL DEFAULT 'monthly',
    vat_registered_on TEXT,
    iban TEXT
);

CREATE TABLE settings (
    key TEXT PRIMARY KEY,
    value TEXT
);

-- one value per key and first day of validity; a value holds until the next later one
CREATE TABLE legal_params (
    key TEXT NOT NULL,
    valid_from TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (key, valid_from)
);

CREATE TABLE doc_types (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    kind TEXT NOT NULL,
    journal TEXT NOT NULL,
    numbering TEXT NOT NULL CHECK (numbering IN ('auto', 'external', 'original')),
    pad_width INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE documents (
    id INTEGER PRIMARY KEY,
    type_code TEXT NOT NULL REFERENCES doc_types (code),
    kind TEXT NOT NULL,
    number TEXT,
    number_seq INTEGER,
    doc_date TEXT NOT NULL CHECK (doc_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
    partner_id INTEGER REFERENCES partners (id),
    partner_label TEXT,
    basis TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'draft' CHECK (status IN ('draft', 'posted')),
    storno_of INTEGER REFERENCES documents (id),
    due_date TEXT,
    paid INTEGER NOT NULL DEFAULT 0,
    vat_base_cents INTEGER,
    vat_amount_cents INTEGER,
    created_by TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
    posted_by TEXT,
    posted_at TEXT,
    -- a posted document always carries its number
    CHECK (status = 'draft' OR number IS NOT NULL)
);

-- no number twice within a type, and a document is reversed at most once
CREATE UNIQUE INDEX documents_seq ON documents (type_code, number_seq) WHERE number_seq IS NOT NULL;
CREATE UNIQUE INDEX documents_storno ON documents (storno_of) WHERE storno_of IS NOT NULL;
CREATE INDEX documents_date ON documents (doc_date);
CREATE INDEX documents_partner ON documents (partner_id);

CREATE TABLE entries (
    id INTEGER PRIMARY KEY,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    line_no INTEGER NOT NULL,
    debit_code TEXT NOT NULL REFERENCES accounts (code),
    credit_code TEXT NOT NULL REFERENCES accounts (code),
    amount_cents INTEGER NOT NULL CHECK (amount_cents <> 0),
    note TEXT NOT NULL DEFAULT '',
    partner_id INTEGER REFERENCES partners (id),
    UNIQUE (document_id, line_no),
    CHECK (debit_code <> credit_code)
);

CREATE INDEX entries_debit ON entries (debit_code);
CREATE INDEX entries_credit ON entries (credit_code);

-- the main number series of each series code
CREATE TABLE doc_series (
    type_code TEXT PRIMARY KEY REFERENCES doc_types (code),
    next_no INTEGER NOT NULL CHECK (next_no > 0)
);

-- a month without a row is open
CREATE TABLE periods (
    year INTEGER NOT NULL,
    month INTEGER NOT NULL CHECK (month BETWEEN 1 AND 12),
    status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'closed')),
    closed_by TEXT,
    closed_at TEXT,
    PRIMARY KEY (year, month)
);

-- "yyyy-MM" of every closed month, compared with the first seven characters of a document date
CREATE VIEW closed_months AS
    SELECT printf('%04d-%02d', year, month) AS ym
    FROM periods
    WHERE status = 'closed';

-- the database itself guards posted documents and closed months; the services check first with friendlier words
CREATE TRIGGER documents_no_delete_posted
BEFORE DELETE ON documents
FOR EACH ROW
WHEN OLD.status = 'posted'
BEGIN
    SELECT RAISE(ABORT, 'Осчетоводен документ не може да бъде изтрит.');
END;

CREATE TRIGGER documents_no_update_posted
BEFORE UPDATE OF type_code, kind, number, number_seq, doc_date, partner_id, partner_label, basis, status, storno_of, vat_base_cents, vat_amount_cents ON documents
FOR EACH ROW
WHEN OLD.status = 'posted'
BEGIN
    SELECT RAISE(ABORT, 'Осчетоводен документ не може да бъде променян.');
END;

CREATE TRIGGER documents_post_needs_entries
BEFORE UPDATE OF status ON documents
FOR EACH ROW
WHEN NEW.status = 'posted' AND NOT EXISTS (SELECT 1 FROM entries WHERE document_id = NEW.id)
BEGIN
    SELECT RAISE(ABORT, 'Документ без статии не може да бъде осчетоводен.');
END;

CREATE TRIGGER documents_closed_period_insert
BEFORE INSERT ON documents
FOR EACH ROW
WHEN substr(NEW.doc_date, 1, 7) IN (SELECT ym FROM closed_months)
BEGIN
    SELECT RAISE(ABORT, 'Периодът е приключен.');
END;

CREATE TRIGGER documents_closed_period_update
BEFORE UPDATE ON documents
FOR EACH ROW
WHEN substr(OLD.doc_date, 1, 7) IN (SELECT ym FROM closed_months)
    OR substr(NEW.doc_date, 1, 7) IN (SELECT ym FROM closed_months)
BEGIN
    SELECT RAISE(ABORT, 'Периодът е приключен.');
END;

CREATE TRIGGER documents_closed_period_delete
BEFORE DELETE ON documents
FOR EACH ROW
WHEN substr(OLD.doc_date, 1, 7) IN (SELECT ym FROM closed_months)
BEGIN
    SELECT RAISE(ABORT, 'Периодът е приключен.');
END;

CREATE TRIGGER entries_no_insert_posted
BEFORE INSERT ON entries
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM documents WHERE id = NEW.document_id AND status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Статиите на осчетоводен документ не могат да се променят.');
END;

-- a line may neither leave nor join a posted document
CREATE TRIGGER entries_no_update_posted
BEFORE UPDATE ON entries
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM documents WHERE id IN (OLD.document_id, NEW.document_id) AND status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Статиите на осчетоводен документ не могат да се променят.');
END;

CREATE TRIGGER entries_no_delete_posted
BEFORE DELETE ON entries
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM documents WHERE id = OLD.document_id AND status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Статиите на осчетоводен документ не могат да се променят.');
END;

-- a group account is a heading of the chart and takes no postings
CREATE TRIGGER entries_no_group_accounts
BEFORE INSERT ON entries
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM accounts WHERE code IN (NEW.debit_code, NEW.credit_code) AND kind = 'group')
BEGIN
    SELECT RAISE(ABORT, 'Не може да се осчетоводява по групова сметка.');
END;

-- the log only grows
CREATE TABLE audit_log (
    id INTEGER PRIMARY KEY,
    ts TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
    user_name TEXT NOT NULL,
    action TEXT NOT NULL,
    entity TEXT,
    entity_id INTEGER,
    details TEXT
);

CREATE TRIGGER audit_no_update
BEFORE UPDATE ON audit_log
FOR EACH ROW
BEGIN
    SELECT RAISE(ABORT, 'Одитната следа не може да бъде променяна.');
END;

CREATE TRIGGER audit_no_delete
BEFORE DELETE ON audit_log
FOR EACH ROW
BEGIN
    SELECT RAISE(ABORT, 'Одитната следа не може да бъде променяна.');
END;

-- The users of the company file, the chart of accounts, the partners and the opening balances

-- The role is plain text without a foreign key: a role row may be removed only while no user names it,
-- which the roles service checks itself.
CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    login TEXT NOT NULL UNIQUE,
    full_name TEXT NOT NULL,
    role TEXT NOT NULL DEFAULT 'accountant',
    active INTEGER NOT NULL DEFAULT 1
);

-- The full name is the user name under which actions are audited and rights are found,
-- so two users must not share it any more than a login.
CREATE UNIQUE INDEX users_full_name ON users (full_name);

CREATE TABLE accounts (
    code TEXT PRIMARY KEY,
    parent_code TEXT REFERENCES accounts (code),
    name TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('group', 'active', 'passive', 'active_passive', 'expense', 'income', 'off_balance')),
    analytics TEXT,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE partners (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    role TEXT,
    eik TEXT,
    vat_number TEXT,
    city TEXT,
    country TEXT NOT NULL DEFAULT 'BG',
    iban TEXT,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX partners_name ON partners (name);

-- No id column: a balance is addressed by its rowid. NULL partners are distinct for UNIQUE,
-- so the service deletes the matching row before it inserts one.
CREATE TABLE opening_balances (
    account_code TEXT NOT NULL REFERENCES accounts (code),
    fiscal_year INTEGER NOT NULL,
    partner_id INTEGER REFERENCES partners (id),
    amount_cents INTEGER NOT NULL,
    UNIQUE (account_code, fiscal_year, partner_id)
);

-- An account that carries movements stays in the chart for the books already kept; it is deactivated instead.
CREATE TRIGGER accounts_no_delete_used
BEFORE DELETE ON accounts
WHEN EXISTS (SELECT 1 FROM entries WHERE debit_code = OLD.code OR credit_code = OLD.code)
    OR EXISTS (SELECT 1 FROM opening_balances WHERE account_code = OLD.code)
BEGIN
    SELECT RAISE(ABORT, 'Сметка с движение не може да бъде изтрита. Деактивирайте я.');
END;

-- The kinds of VAT deal that every document's VAT is reported through

-- The deal code is what users see and type, so it is the key; the reporting columns come later.
CREATE TABLE vat_deals (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    rate_micros INTEGER,
    reporting TEXT NOT NULL
);
