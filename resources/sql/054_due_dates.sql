-- The notices of a day ask what falls due by a date, and the month's end
-- what is owed in a currency: both read those few items through these,
-- never every invoice of the company.
CREATE INDEX documents_due ON documents (due_date) WHERE vat_base_cents IS NOT NULL AND status = 'posted';
CREATE INDEX documents_foreign ON documents (currency) WHERE currency IS NOT NULL;
CREATE INDEX open_items_due ON open_items (due_date);
