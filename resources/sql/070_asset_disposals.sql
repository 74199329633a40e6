-- How a fixed asset left and what it means for the taxes and the statements: a loss caused by force
-- majeure counts as a scrap, a sale names the invoice that sold the asset, and an asset entered with
-- its opening balances may carry the input VAT once deducted for it, which a scrap or a loss charges
-- back.
ALTER TABLE fixed_assets ADD COLUMN disposal_force_majeure INTEGER NOT NULL DEFAULT 0;
ALTER TABLE fixed_assets ADD COLUMN disposal_sale_document_id INTEGER REFERENCES documents (id) ON DELETE SET NULL;
ALTER TABLE fixed_assets ADD COLUMN vat_credit_cents INTEGER;

-- Dividends to persons and to companies are declared apart, and a company resident in the EU or the
-- EEA keeps its dividend whole once the user confirms its residence.
ALTER TABLE withholding ADD COLUMN recipient TEXT NOT NULL DEFAULT 'company';
ALTER TABLE withholding ADD COLUMN eu_resident INTEGER NOT NULL DEFAULT 0;
UPDATE withholding SET recipient = 'person'
    WHERE partner_id IS NULL
       OR partner_id IN (SELECT id FROM partners WHERE length(COALESCE(eik, '')) = 10
                         OR (COALESCE(eik, '') = '' AND COALESCE(vat_number, '') = ''));

-- A revaluation surplus stands on the revaluation reserve of the balance sheet and of the equity
-- statement, not among the other reserves.
CREATE TEMP TABLE statement_map_added (form TEXT, prefix TEXT, measure TEXT, line_code TEXT);
INSERT INTO statement_map_added (form, prefix, measure, line_code) VALUES
    ('BS', '112', 'credit_minus', '05300'),
    ('EQ', '112', 'credit_minus', '3');

INSERT OR IGNORE INTO form_map_defaults (form, prefix, measure, line_code)
SELECT form, prefix, measure, line_code FROM statement_map_added;

-- A company whose map already has a row of its own for the account keeps it as it is.
INSERT OR IGNORE INTO form_map (form, prefix, measure, line_code, builtin)
SELECT a.form, a.prefix, a.measure, a.line_code, 1
FROM statement_map_added a
WHERE NOT EXISTS (SELECT 1 FROM form_map m WHERE m.form = a.form AND m.prefix = a.prefix AND m.builtin = 0);

DROP TABLE statement_map_added;
