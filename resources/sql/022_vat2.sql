-- Cash-accounting and OSS columns of documents, the cash-accounting protocol and customs declaration types, Intrastat thresholds and VAT settings

-- 1 = the tax becomes chargeable or deductible with the payments
ALTER TABLE documents ADD COLUMN cash_vat INTEGER NOT NULL DEFAULT 0;
-- member state of consumption and kind of supply of an OSS sale
ALTER TABLE documents ADD COLUMN oss_country TEXT;
ALTER TABLE documents ADD COLUMN oss_kind TEXT;

INSERT INTO doc_types (code, name, kind, journal, numbering, pad_width) VALUES
    ('ПК', 'Протокол по касова отчетност', 'order', 'Общ', 'auto', 0),
    ('МД', 'Митническа декларация', 'order', 'Общ', 'auto', 0);

INSERT INTO doc_series (type_code, next_no) VALUES
    ('ПК', 1),
    ('МД', 1);

-- announced every year; the company enters them
INSERT INTO legal_param_defs (key, title, section, kind, basis, sort) VALUES
    ('intrastat.arrivals_threshold', 'Интрастат: праг за пристигания, EUR', 'ДДС', 'amount', 'обявява се ежегодно от НСИ', 510),
    ('intrastat.dispatches_threshold', 'Интрастат: праг за изпращания, EUR', 'ДДС', 'amount', 'обявява се ежегодно от НСИ', 520);

INSERT OR IGNORE INTO settings (key, value) VALUES
    ('vat.cash_from', ''),
    ('vat.cash_until', ''),
    ('vat.deferred_output', '4539'),
    ('vat.deferred_input', '4538'),
    ('vat.oss', '0'),
    ('vat.oss_account', '4537');

-- Partial tax credit, cash-accounting VAT, OSS rates, the cash and annual-adjustment deals and the Intrastat data of items

-- One coefficient per year; a year without a row has none (not zero).
CREATE TABLE vat_coefficients (
    year INTEGER PRIMARY KEY,
    coefficient_micros INTEGER NOT NULL CHECK (coefficient_micros BETWEEN 0 AND 1000000),
    note TEXT NOT NULL DEFAULT '',
    set_by TEXT,
    set_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'))
);

-- Each protocol moves the share of an invoice's tax that one payment made chargeable or deductible.
CREATE TABLE cash_vat_protocols (
    id INTEGER PRIMARY KEY,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    invoice_doc_id INTEGER NOT NULL REFERENCES documents (id),
    payment_doc_id INTEGER REFERENCES documents (id),
    base_cents INTEGER NOT NULL,
    vat_cents INTEGER NOT NULL
);

CREATE INDEX cash_vat_protocols_invoice ON cash_vat_protocols (invoice_doc_id);

-- The VAT rates of the member states the company sells to under OSS.
CREATE TABLE oss_rates (
    country TEXT NOT NULL CHECK (length(country) = 2),
    rate_micros INTEGER NOT NULL CHECK (rate_micros >= 0),
    name TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (country, rate_micros)
) WITHOUT ROWID;

-- An invoice under cash accounting is listed in the ledgers but left out of the return
-- until it is paid; the deductible part and the ledger document code override what the deal says.
ALTER TABLE vat_entries ADD COLUMN deductible_cents INTEGER;
ALTER TABLE vat_entries ADD COLUMN doc_code TEXT;
ALTER TABLE vat_entries ADD COLUMN in_return INTEGER NOT NULL DEFAULT 1;

ALTER TABLE vat_deals ADD COLUMN cash INTEGER NOT NULL DEFAULT 0;

INSERT INTO vat_deals (code, name, rate_micros, side, sale_base, sale_vat, purchase_base, purchase_vat, in_total, no_credit, vies, sort, reporting, basis, cash) VALUES
    ('ГКР', 'Годишна корекция на частичния данъчен кредит', NULL, 'purchase', NULL, NULL, 0, 14, 0, 0, '', 95, 'Покупки к. 14', 'ЗДДС, чл. 73, ал. 8', 0),
    ('20К', 'Облагаема доставка, 20 % · касова отчетност', 20000000, 'sale', 11, 12, 0, 0, 1, 0, '', 11, 'Продажби к. 11 и 12', 'ЗДДС, чл. 151в', 1),
    ('09К', 'Облагаема доставка, 9 % · касова отчетност', 9000000, 'sale', 17, 18, 0, 0, 1, 0, '', 21, 'Продажби к. 17 и 18', 'ЗДДС, чл. 151в', 1),
    ('ПДКК', 'Покупка с право на данъчен кредит · касова отчетност', 20000000, 'purchase', 0, 0, 10, 11, 0, 0, '', 61, 'Покупки к. 10 и 11', 'ЗДДС, чл. 151г', 1),
    ('OSS', 'Доставка по режим OSS (ДДС на държавата на потребление)', NULL, 'sale', 23, 0, 0, 0, 0, 0, '', 86, 'Продажби к. 23', 'ЗДДС, чл. 156', 0);

-- Intrastat needs the goods' code in the Combined Nomenclature, net mass per unit and origin.
ALTER TABLE stock_items ADD COLUMN cn_code TEXT;
ALTER TABLE stock_items ADD COLUMN net_mass_micros INTEGER;
ALTER TABLE stock_items ADD COLUMN origin_country TEXT;
