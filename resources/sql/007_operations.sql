-- The payroll legal parameters of 2026

INSERT INTO legal_params (key, valid_from, value) VALUES
    ('payroll.employee_rate', '2026-01-01', '13.78'),
    ('payroll.employer_rate', '2026-01-01', '19.42'),
    ('payroll.income_tax', '2026-01-01', '10'),
    ('payroll.max_insurable', '2026-01-01', '2111.64');

-- Tax categories of depreciable assets, the fixed-asset register and its monthly depreciation

CREATE TABLE tax_categories (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    max_rate_micros INTEGER NOT NULL
);

-- the asset form lists the categories in insertion order (rowid), so keep I to VII in this order
INSERT INTO tax_categories (code, name, max_rate_micros) VALUES
    ('I', 'Масивни сгради, съоръжения, преносни устройства', 4000000),
    ('II', 'Машини, производствено оборудване, апаратура', 30000000),
    ('III', 'Транспортни средства без автомобили; пътни настилки', 10000000),
    ('IV', 'Компютри, периферни устройства, софтуер, мобилни телефони', 50000000),
    ('V', 'Автомобили', 25000000),
    ('VI', 'Активи с ограничен срок на ползване', 100000000),
    ('VII', 'Всички останали амортизируеми активи', 15000000);

CREATE TABLE fixed_assets (
    id INTEGER PRIMARY KEY,
    inventory_no TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    account_code TEXT NOT NULL REFERENCES accounts (code),
    depreciation_code TEXT NOT NULL REFERENCES accounts (code),
    expense_code TEXT NOT NULL REFERENCES accounts (code),
    tax_category TEXT NOT NULL REFERENCES tax_categories (code),
    commissioned_on TEXT NOT NULL,
    cost_cents INTEGER NOT NULL CHECK (cost_cents > 0),
    rate_micros INTEGER NOT NULL CHECK (rate_micros > 0),
    tax_rate_micros INTEGER NOT NULL CHECK (tax_rate_micros > 0),
    opening_accumulated_cents INTEGER NOT NULL DEFAULT 0,
    opening_tax_accumulated_cents INTEGER NOT NULL DEFAULT 0,
    opening_until TEXT,
    disposed_on TEXT
);

-- a row counts only while its document is posted and not reversed; deleting a draft takes its rows along
CREATE TABLE asset_depreciation (
    asset_id INTEGER NOT NULL REFERENCES fixed_assets (id),
    year INTEGER NOT NULL,
    month INTEGER NOT NULL,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    amount_cents INTEGER NOT NULL,
    tax_cents INTEGER NOT NULL,
    UNIQUE (asset_id, year, month, document_id)
);

-- The item catalogue with its stock moves, the employees and the stored payroll lines

CREATE TABLE stock_items (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT 'бр',
    account_code TEXT NOT NULL DEFAULT '304' REFERENCES accounts (code),
    active INTEGER NOT NULL DEFAULT 1
);

-- A move without a document is opening stock or a transfer; a draft's moves go with the draft.
CREATE TABLE stock_moves (
    id INTEGER PRIMARY KEY,
    item_id INTEGER NOT NULL REFERENCES stock_items (id),
    document_id INTEGER DEFAULT NULL REFERENCES documents (id) ON DELETE CASCADE,
    move_date TEXT NOT NULL,
    qty_milli INTEGER NOT NULL CHECK (qty_milli <> 0),
    value_cents INTEGER NOT NULL,
    note TEXT NOT NULL DEFAULT ''
);

CREATE INDEX stock_moves_item_date ON stock_moves (item_id, move_date);

-- Employees are never deleted: entries, assets and every payroll table point to them.
CREATE TABLE employees (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    egn TEXT,
    position TEXT NOT NULL DEFAULT '',
    contract TEXT NOT NULL DEFAULT 'Трудов договор',
    hired_on TEXT NOT NULL,
    left_on TEXT,
    salary_cents INTEGER NOT NULL CHECK (salary_cents > 0),
    iban TEXT
);

-- The snapshot of a payroll month goes with its draft document when the draft is deleted.
CREATE TABLE payroll_lines (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    employee_id INTEGER NOT NULL REFERENCES employees (id),
    gross_cents INTEGER NOT NULL,
    insurable_cents INTEGER NOT NULL,
    employee_cents INTEGER NOT NULL,
    tax_cents INTEGER NOT NULL,
    net_cents INTEGER NOT NULL,
    employer_cents INTEGER NOT NULL,
    PRIMARY KEY (document_id, employee_id)
);
