-- The employee an opening balance on the accountable persons' account 422 is owed by

-- An advance still to be reported when the company moves over is one person's: the accountable
-- persons' register reads it by employee, as the receivables read openings on 411 by partner.
ALTER TABLE opening_balances ADD COLUMN employee_id INTEGER REFERENCES employees (id);
