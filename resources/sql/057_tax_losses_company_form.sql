-- The year a tax loss carried forward arose in, and the legal form and the category of the company

-- A loss entered by hand names the year it arose in, so that it is deducted the oldest first and
-- never after its five years; rows kept from before have none.
ALTER TABLE tax_adjustments ADD COLUMN loss_year INTEGER;

-- The legal form (ЕТ, ООД, ЕООД, АД, ЕАД ...) and the category under the accounting act decide what the
-- annual accounts hold; empty while not given.
ALTER TABLE company ADD COLUMN legal_form TEXT NOT NULL DEFAULT '';
ALTER TABLE company ADD COLUMN size_category TEXT NOT NULL DEFAULT ''
    CHECK (size_category IN ('', 'micro', 'small', 'medium', 'large'));
