-- The program's own postings that the income statement shows on lines of their own, whatever account
-- they were booked to, are rows of the map like any other: the kind of posting, the accounts it applies
-- to (by their first digits) and the line. The user may link them elsewhere or take them away.
INSERT OR IGNORE INTO form_map_defaults (form, prefix, measure, line_code) VALUES
    ('PL', '6', 'asset_impairment', '10412'),
    ('PL', '6', 'current_impairment', '10420'),
    ('PL', '6', 'asset_sold_carrying', '10510'),
    ('PL', '7', 'asset_sold_income', '15430'),
    ('PL', '6', 'leave_provision', '10311'),
    ('PL', '6', 'profit_tax', '14200');

INSERT OR IGNORE INTO form_map (form, prefix, measure, line_code, builtin)
SELECT form, prefix, measure, line_code, 1 FROM form_map_defaults
WHERE form = 'PL' AND measure IN ('asset_impairment', 'current_impairment', 'asset_sold_carrying',
                                  'asset_sold_income', 'leave_provision', 'profit_tax');
