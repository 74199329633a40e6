-- Lines of the shipped account map that put year-end figures where they belong: a short-term loan
-- is due within a year, only the staff's accounts are owed to staff, the general reserve is the
-- statutory one, and dividends, the profit tax and the income tax withheld are cash flows of their
-- own headings.

CREATE TEMP TABLE statement_map_added (form TEXT, prefix TEXT, measure TEXT, line_code TEXT);
INSERT INTO statement_map_added (form, prefix, measure, line_code) VALUES
    ('BS', '111', 'credit_minus', '05410'),
    ('BS', '151', 'credit_minus', '07201'),
    ('BS', '421', 'debit_balance', '03240'),
    ('BS', '421', 'credit_balance', '07801'),
    ('BS', '421', 'credit_balance', '07811'),
    ('BS', '422', 'debit_balance', '03240'),
    ('BS', '422', 'credit_balance', '07801'),
    ('BS', '422', 'credit_balance', '07811'),
    ('CF', '425', 'flow', '61536'),
    ('CF', '451', 'flow', '61537'),
    ('CF', '454', 'flow', '61533'),
    ('EQ', '111', 'credit_minus', '4');

INSERT OR IGNORE INTO form_map_defaults (form, prefix, measure, line_code)
SELECT form, prefix, measure, line_code FROM statement_map_added;

-- A company whose map already has a row of its own for one of these accounts keeps it as it is: the
-- longest prefix takes an account whole, so a shipped row beside it would change what the user set.
INSERT OR IGNORE INTO form_map (form, prefix, measure, line_code, builtin)
SELECT a.form, a.prefix, a.measure, a.line_code, 1
FROM statement_map_added a
WHERE NOT EXISTS (SELECT 1 FROM form_map m WHERE m.form = a.form AND m.prefix = a.prefix AND m.builtin = 0);

DROP TABLE statement_map_added;

-- 42 as a whole is no longer owed to staff: dividends (425) and the other payables of the group are
-- other liabilities only.
DELETE FROM form_map_defaults WHERE form = 'BS' AND prefix = '42' AND measure = 'credit_balance'
    AND line_code = '07811';
DELETE FROM form_map WHERE form = 'BS' AND prefix = '42' AND measure = 'credit_balance' AND line_code = '07811'
    AND builtin = 1;

-- The result account holds the result of the year once it is closed, and after the carry-forward the
-- result of the year before until it is distributed: that part is a profit not distributed or a loss
-- not covered.
UPDATE form_map_defaults SET measure = 'year_result'
    WHERE prefix = '123' AND measure = 'credit_minus'
      AND ((form = 'BS' AND line_code = '05600') OR (form = 'EQ' AND line_code = '10'));
UPDATE form_map SET measure = 'year_result'
    WHERE prefix = '123' AND measure = 'credit_minus' AND builtin = 1
      AND ((form = 'BS' AND line_code = '05600') OR (form = 'EQ' AND line_code = '10'))
      AND NOT EXISTS (SELECT 1 FROM form_map m WHERE m.form = form_map.form AND m.prefix = '123'
                      AND m.measure = 'year_result' AND m.line_code = form_map.line_code);
