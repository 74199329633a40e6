-- The statement is by nature: the materials a production order or the sale of products took from stock
-- are materials consumed, and the products and work in progress it made are the change of their stock,
-- up or down. They are rows of the map like the other postings of the program's own: the accounts of
-- stock they apply to (by their first digits) and the line. The user may link them elsewhere.
INSERT OR IGNORE INTO form_map_defaults (form, prefix, measure, line_code) VALUES
    ('PL', '30', 'production_materials', '10210'),
    ('PL', '30', 'production_increase', '15200'),
    ('PL', '30', 'production_decrease', '10100');

INSERT OR IGNORE INTO form_map (form, prefix, measure, line_code, builtin)
SELECT form, prefix, measure, line_code, 1 FROM form_map_defaults
WHERE form = 'PL' AND measure IN ('production_materials', 'production_increase', 'production_decrease');
