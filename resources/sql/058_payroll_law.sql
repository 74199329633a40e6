-- The payroll as the law has it: the least seniority pay, the pay elements of a permanent nature,
-- the health contribution on unpaid leave, the payroll a declaration file was written from, and
-- the income from an earlier employer of the year in the annual equalisation

-- At least 0,6 % of the base pay for each year of service (НСОРЗ, чл. 12, ал. 1); a rate the
-- company entered is kept.
INSERT INTO legal_params (key, valid_from, value)
    SELECT 'payroll.seniority_rate', '2026-01-01', '0.6'
    WHERE NOT EXISTS (SELECT 1 FROM legal_params WHERE key = 'payroll.seniority_rate');
UPDATE legal_param_defs SET basis = 'НСОРЗ, чл. 12, ал. 1: не по-малко от 0,6 % за година; по-висок размер се въвежда от фирмата'
    WHERE key = 'payroll.seniority_rate';

-- Only earnings of a permanent nature count in what leave is paid at (НСОРЗ, чл. 17, ал. 1);
-- overtime keeps counting as it did.
ALTER TABLE pay_elements ADD COLUMN permanent INTEGER NOT NULL DEFAULT 0;
UPDATE pay_elements SET permanent = 1 WHERE calc = 'overtime';

ALTER TABLE payroll_lines ADD COLUMN occasional_cents INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_lines ADD COLUMN unpaid_health_cents INTEGER NOT NULL DEFAULT 0;

-- The payroll document a Declaration 1 was written from: a month reversed and run again after
-- its file was filed is declared by a correcting file.
ALTER TABLE declaration_log ADD COLUMN document_id INTEGER;

-- The certificate of an earlier employer of the year (ЗДДФЛ, чл. 45) is entered beside the reliefs.
CREATE TABLE tax_reliefs_kinds (
    id INTEGER PRIMARY KEY,
    year INTEGER NOT NULL,
    employee_id INTEGER NOT NULL REFERENCES employees (id),
    kind TEXT NOT NULL CHECK (kind IN ('voluntary', 'life', 'retire', 'donation01', 'donation02', 'donation03', 'children',
                                       'children_disabled', 'other_income', 'other_insurance', 'other_withheld')),
    amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
    note TEXT NOT NULL DEFAULT ''
);
INSERT INTO tax_reliefs_kinds (id, year, employee_id, kind, amount_cents, note)
    SELECT id, year, employee_id, kind, amount_cents, note FROM tax_reliefs;
DROP TABLE tax_reliefs;
ALTER TABLE tax_reliefs_kinds RENAME TO tax_reliefs;
CREATE INDEX tax_reliefs_year ON tax_reliefs (year, employee_id);
