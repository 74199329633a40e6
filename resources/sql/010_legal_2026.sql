-- Corrected payroll legal parameters and the company's accident-insurance rate

-- the employer rate included the accident fund, which is now a setting of the company; a value changed by hand stays
UPDATE legal_params
SET value = '18.52'
WHERE key = 'payroll.employer_rate'
    AND valid_from = '2026-01-01'
    AND value = '19.42';

INSERT INTO legal_params (key, valid_from, value) VALUES
    ('payroll.tzpb_min', '2026-01-01', '0.4'),
    ('payroll.tzpb_max', '2026-01-01', '1.1'),
    ('payroll.max_insurable', '2026-08-01', '2300.00');

INSERT OR IGNORE INTO settings (key, value) VALUES
    ('payroll.tzpb_rate', '0.9');

-- Tax category VI lowered to 33 1/3 %

UPDATE tax_categories SET max_rate_micros = 33333333 WHERE code = 'VI';
