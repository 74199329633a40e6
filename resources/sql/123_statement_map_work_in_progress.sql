-- 308 "Незавършено производство", the account the program suggests for work in progress, stands on the
-- balance sheet's line of work in progress, and the income statement takes its change as the change of
-- products and work in progress, even before an order names it. An order that keeps its work in progress
-- on another account adds that account's row when it starts. A row the accountant gave 308 stays.
INSERT OR IGNORE INTO form_map_defaults (form, prefix, measure, line_code) VALUES ('BS', '308', 'balance', '03120');

INSERT OR IGNORE INTO form_map (form, prefix, measure, line_code, builtin)
SELECT 'BS', '308', 'balance', '03120', 1
WHERE NOT EXISTS (SELECT 1 FROM form_map WHERE form = 'BS' AND prefix = '308');
