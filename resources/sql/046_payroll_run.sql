-- The payroll run: the minimum wage that decides the contributions of civil contracts, the flag of
-- a civil contractor insured on another basis, and the rates a payroll document was calculated with

INSERT INTO legal_param_defs (key, title, section, kind, basis, sort) VALUES
    ('payroll.min_wage', 'Минимална работна заплата, EUR', 'Заплати', 'amount', 'КСО, чл. 4, ал. 3, т. 5; постановление на МС за 2026 г.', 53);

INSERT INTO legal_params (key, valid_from, value) VALUES
    ('payroll.min_wage', '2026-01-01', '620.20');

-- A civil contractor who is insured on another basis in the month pays contributions on any fee.
ALTER TABLE employees ADD COLUMN insured_elsewhere INTEGER NOT NULL DEFAULT 0;

-- The rates a stored payroll was calculated with, so that a posted month reads as it was filed.
CREATE TABLE payroll_rates (
    document_id INTEGER PRIMARY KEY REFERENCES documents (id) ON DELETE CASCADE,
    employee_rate_micros INTEGER NOT NULL,
    employer_rate_micros INTEGER NOT NULL,
    income_tax_micros INTEGER NOT NULL,
    tzpb_rate_micros INTEGER NOT NULL
);
