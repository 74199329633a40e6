-- Where each draft read from an exchange file came from

-- A document of an exchange file is known by its type, number, date, partner and lines. A second
-- reading of the same file, or of one that overlaps it, finds its documents here and skips them
-- instead of entering them twice. The row goes with its draft when the draft is deleted.
CREATE TABLE exchange_sources (
    document_id INTEGER PRIMARY KEY REFERENCES documents (id) ON DELETE CASCADE,
    source TEXT NOT NULL
);

CREATE INDEX exchange_sources_source ON exchange_sources (source);

-- The imports look each partner up by EIK, then by VAT number, before they add it.
CREATE INDEX partners_eik ON partners (eik) WHERE eik IS NOT NULL;
CREATE INDEX partners_vat_number ON partners (vat_number) WHERE vat_number IS NOT NULL;
