-- trade_vat: the corporate tax registers: result adjustments, advance forecasts, expense-tax accounts and withholding

-- The amount is always positive; the direction carries the sign.
CREATE TABLE tax_adjustments (
    id INTEGER PRIMARY KEY,
    year INTEGER NOT NULL,
    direction INTEGER NOT NULL CHECK (direction IN (1, -1)),
    kind TEXT NOT NULL CHECK (kind IN ('permanent', 'temporary', 'loss', 'other')),
    title TEXT NOT NULL,
    basis TEXT NOT NULL DEFAULT '',
    amount_cents INTEGER NOT NULL CHECK (amount_cents >= 0),
    created_by TEXT
);

CREATE INDEX tax_adjustments_year ON tax_adjustments (year);

CREATE TABLE tax_advances (
    year INTEGER PRIMARY KEY,
    forecast_cents INTEGER NOT NULL CHECK (forecast_cents >= 0),
    prior_sales_cents INTEGER,
    kind TEXT NOT NULL DEFAULT 'auto' CHECK (kind IN ('auto', 'none', 'quarterly', 'monthly'))
);

CREATE TABLE tax_expense_accounts (
    account_code TEXT PRIMARY KEY REFERENCES accounts (code),
    kind TEXT NOT NULL CHECK (kind IN ('representative', 'social', 'personal_use'))
) WITHOUT ROWID;

-- The withholding outlives its document: deleting a draft only unlinks it.
CREATE TABLE withholding (
    id INTEGER PRIMARY KEY,
    pay_date TEXT NOT NULL,
    partner_id INTEGER REFERENCES partners (id),
    kind TEXT NOT NULL CHECK (kind IN ('dividend', 'other')),
    description TEXT NOT NULL DEFAULT '',
    gross_cents INTEGER NOT NULL CHECK (gross_cents > 0),
    rate_micros INTEGER NOT NULL,
    tax_cents INTEGER NOT NULL,
    document_id INTEGER REFERENCES documents (id) ON DELETE SET NULL
);
