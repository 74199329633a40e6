-- The VAT rate of documents, shared number series of document types and the credit note

ALTER TABLE documents ADD COLUMN vat_rate_micros INTEGER;

-- the rate of older documents is filled in closed months too, so the guards step aside for the fix
DROP TRIGGER documents_no_update_posted;
DROP TRIGGER documents_closed_period_update;

-- the whole per cent nearest to VAT / base
UPDATE documents
SET vat_rate_micros = CAST(ROUND(vat_amount_cents * 100.0 / vat_base_cents) AS INTEGER) * 1000000
WHERE vat_base_cents IS NOT NULL
    AND vat_base_cents <> 0
    AND vat_amount_cents IS NOT NULL;

CREATE TRIGGER documents_closed_period_update
BEFORE UPDATE ON documents
FOR EACH ROW
WHEN substr(OLD.doc_date, 1, 7) IN (SELECT ym FROM closed_months)
    OR substr(NEW.doc_date, 1, 7) IN (SELECT ym FROM closed_months)
BEGIN
    SELECT RAISE(ABORT, 'Периодът е приключен.');
END;

-- the rate now belongs to the frozen header of a posted document
CREATE TRIGGER documents_no_update_posted
BEFORE UPDATE OF type_code, kind, number, number_seq, doc_date, partner_id, partner_label, basis, status, storno_of, vat_base_cents, vat_amount_cents, vat_rate_micros ON documents
FOR EACH ROW
WHEN OLD.status = 'posted'
BEGIN
    SELECT RAISE(ABORT, 'Осчетоводен документ не може да бъде променян.');
END;

-- a type may number in the series of another type; NULL keeps its own
ALTER TABLE doc_types ADD COLUMN series TEXT REFERENCES doc_types (code);

-- credit notes continue the numbers of the sales invoices
INSERT INTO doc_types (code, name, kind, journal, numbering, pad_width, series) VALUES
    ('КИ', 'Кредитно известие', 'sell', 'Продажби', 'auto', 10, 'ФА');
