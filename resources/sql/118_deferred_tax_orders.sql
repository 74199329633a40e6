-- The program's own orders of a year's deferred profit tax, posted or reversed, with the expense account
-- they charge (or credit): what is booked already is read here, never from a document's text.
CREATE TABLE deferred_tax_orders (
    document_id INTEGER PRIMARY KEY REFERENCES documents (id) ON DELETE CASCADE,
    year INTEGER NOT NULL,
    expense_account TEXT NOT NULL
);

-- The deferred tax is held on 494 and shown by its balance: a debit balance is the asset (02400), a
-- credit balance the liability among the provisions for taxes (06200, of which 06210).
INSERT OR IGNORE INTO form_map_defaults (form, prefix, measure, line_code) VALUES
    ('BS', '494', 'debit_balance', '02400'),
    ('BS', '494', 'credit_balance', '06200'),
    ('BS', '494', 'credit_balance', '06210');

-- A company whose map already has a row of its own for the account keeps it as it is.
INSERT OR IGNORE INTO form_map (form, prefix, measure, line_code, builtin)
SELECT form, prefix, measure, line_code, 1 FROM form_map_defaults
WHERE form = 'BS' AND prefix = '494'
  AND NOT EXISTS (SELECT 1 FROM form_map m WHERE m.form = 'BS' AND m.prefix = '494' AND m.builtin = 0);
