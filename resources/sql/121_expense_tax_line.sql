-- The tax on expenses is no tax on the profit: the program's own orders of it booked to an account the
-- map puts on the line of the profit tax are other expenses instead. A row of the map like the other
-- postings of the program's own; the user may link it elsewhere.
INSERT OR IGNORE INTO form_map_defaults (form, prefix, measure, line_code) VALUES ('PL', '6', 'expense_tax', '10500');

INSERT OR IGNORE INTO form_map (form, prefix, measure, line_code, builtin)
SELECT form, prefix, measure, line_code, 1 FROM form_map_defaults WHERE form = 'PL' AND measure = 'expense_tax';
