-- The payroll by the person: the income a person has insured with other insurers in a month, and
-- earning elements that are taxed and insured or not, free up to a limit a day.

-- The insurable income a person declares as insured with other insurers in a month (КСО, чл. 6,
-- ал. 10; НЕВДВОВ, чл. 4): it fills the maximum insurable income before this company's lines do,
-- and a person with such an entry is insured on another basis in that month.
CREATE TABLE income_elsewhere (
    id INTEGER PRIMARY KEY,
    employee_id INTEGER NOT NULL REFERENCES employees (id),
    year INTEGER NOT NULL,
    month INTEGER NOT NULL CHECK (month BETWEEN 1 AND 12),
    insurable_cents INTEGER NOT NULL CHECK (insurable_cents >= 0),
    note TEXT NOT NULL DEFAULT '',
    UNIQUE (employee_id, year, month)
);

-- Whether an earning is taxed and insured, and the part of it free of both: a number of home per
-- diem norms a day of the entry's days (ЗДДФЛ, чл. 24, ал. 2, т. 5: per diems up to twice the norm).
ALTER TABLE pay_elements ADD COLUMN taxable INTEGER NOT NULL DEFAULT 1;
ALTER TABLE pay_elements ADD COLUMN insurable INTEGER NOT NULL DEFAULT 1;
ALTER TABLE pay_elements ADD COLUMN free_norms_micros INTEGER NOT NULL DEFAULT 0;

-- The part of a line's gross that is not taxed, and the part outside the insurable pay.
ALTER TABLE payroll_lines ADD COLUMN untaxed_cents INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_lines ADD COLUMN uninsured_cents INTEGER NOT NULL DEFAULT 0;

INSERT INTO legal_param_defs (key, title, section, kind, basis, sort) VALUES
    ('payroll.per_diem_home', 'Дневни пари при командировка в страната с нощувка, EUR на ден', 'Заплати', 'amount',
     'Наредба за командировките в страната, чл. 15, ал. 1', 55);
INSERT INTO legal_params (key, valid_from, value) VALUES ('payroll.per_diem_home', '2026-01-01', '22.00');

INSERT OR IGNORE INTO pay_elements (code, name, kind, calc, rate_micros, basis, permanent, taxable, insurable, free_norms_micros)
    VALUES ('ДНЕВНИ', 'Дневни командировъчни пари', 'earning', 'fixed', 0,
            'ЗДДФЛ, чл. 24, ал. 2, т. 5: свободни до два пъти нормата на ден', 0, 1, 1, 2000000);
