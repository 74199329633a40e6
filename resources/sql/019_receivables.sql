-- The expense report type, the late-interest parameters and the receivables and payment switches

INSERT INTO doc_types (code, name, kind, journal, numbering, pad_width) VALUES
    ('АО', 'Авансов отчет', 'order', 'Общ', 'auto', 0);

INSERT INTO doc_series (type_code, next_no) VALUES
    ('АО', 1);

-- the company enters their values
INSERT INTO legal_param_defs (key, title, section, kind, basis, sort) VALUES
    ('interest.late_rate', 'Годишна лихва за забава, %', 'Вземания', 'percent', 'въвежда се от фирмата: законна или договорена лихва', 410),
    ('interest.day_basis', 'Дни в годината за лихвата за забава', 'Вземания', 'number', 'въвежда се от фирмата: 360 или 365', 420);

INSERT OR IGNORE INTO settings (key, value) VALUES
    ('credit.block', '1'),
    ('payments.approval_levels', '0'),
    ('payments.second_level_from', '');

-- The payment term and the credit limit of partners

-- NULL: no term of its own; the due date is then 30 days after the invoice date.
ALTER TABLE partners ADD COLUMN payment_term_id INTEGER REFERENCES payment_terms (id);
-- NULL: no limit.
ALTER TABLE partners ADD COLUMN credit_limit_cents INTEGER;

-- Payment terms, the days of late interest already charged, and the approval of payment orders

-- A term is never deleted: an inactive one stays with the partners that have it.
CREATE TABLE payment_terms (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    days INTEGER NOT NULL CHECK (days >= 0),
    active INTEGER NOT NULL DEFAULT 1
);

INSERT INTO payment_terms (name, days) VALUES
    ('При получаване', 0),
    ('14 дни', 14),
    ('30 дни', 30),
    ('60 дни', 60);

-- Deleting a draft interest document deletes its notes, so those days can be charged again.
CREATE TABLE interest_notes (
    id INTEGER PRIMARY KEY,
    item_key TEXT NOT NULL,
    partner_id INTEGER NOT NULL REFERENCES partners (id),
    from_date TEXT NOT NULL,
    to_date TEXT NOT NULL,
    base_cents INTEGER NOT NULL,
    amount_cents INTEGER NOT NULL,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE
);

CREATE INDEX interest_notes_item ON interest_notes (item_key);

-- First and second approval; an order still without them stays out of the SEPA file when approval is required.
ALTER TABLE payment_orders ADD COLUMN approved_by TEXT;
ALTER TABLE payment_orders ADD COLUMN approved_at TEXT;
ALTER TABLE payment_orders ADD COLUMN approved2_by TEXT;
ALTER TABLE payment_orders ADD COLUMN approved2_at TEXT;
