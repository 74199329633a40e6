-- The corporate tax paid and refunded is a cash flow of its own heading (61537), on the account the chart
-- and the tax authority's list of accounts keep it on, 452 (4521 the annual tax, 4522 the advances), where
-- only a chart that kept it on 451 found the heading and the rest went to other flows of the operating
-- activity.
INSERT OR IGNORE INTO form_map_defaults (form, prefix, measure, line_code) VALUES ('CF', '452', 'flow', '61537');

-- A company whose map already has a row of its own for the account keeps it as it is.
INSERT OR IGNORE INTO form_map (form, prefix, measure, line_code, builtin)
SELECT 'CF', '452', 'flow', '61537', 1
WHERE NOT EXISTS (SELECT 1 FROM form_map m WHERE m.form = 'CF' AND m.prefix = '452' AND m.builtin = 0);
