-- The last day of the company's VAT registration

-- A registration ends on a date; the months before keep their ledgers and returns. Empty while the
-- company is registered.
ALTER TABLE company ADD COLUMN vat_registered_until TEXT;
