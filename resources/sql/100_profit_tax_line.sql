-- The profit tax booked on an expense account of its own (691) is the tax line of the income statement
-- (14200), not another expense, and the corporate tax starts from the result before it.
INSERT OR IGNORE INTO form_map_defaults (form, prefix, measure, line_code) VALUES ('PL', '691', 'net_debit', '14200');

-- A company whose map already has a row of its own for the account keeps it as it is.
INSERT OR IGNORE INTO form_map (form, prefix, measure, line_code, builtin)
SELECT 'PL', '691', 'net_debit', '14200', 1
WHERE NOT EXISTS (SELECT 1 FROM form_map m WHERE m.form = 'PL' AND m.prefix = '691' AND m.builtin = 0);
