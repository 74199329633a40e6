-- Category VI is capped at 33 1/3 % (ЗКПО, art. 55)
UPDATE tax_categories SET max_rate_micros = 33333333 WHERE code = 'VI';

-- a new machine of an initial investment may take 50 % in category II (ЗКПО, art. 55, para. 3)
ALTER TABLE fixed_assets ADD COLUMN initial_investment INTEGER NOT NULL DEFAULT 0;

-- Tax depreciation of a month in which no asset had accounting depreciation: no
-- document carries it, yet it counts in the tax accumulation and the corporate tax.
CREATE TABLE asset_tax_months (
    asset_id INTEGER NOT NULL REFERENCES fixed_assets (id),
    year INTEGER NOT NULL,
    month INTEGER NOT NULL,
    tax_cents INTEGER NOT NULL,
    PRIMARY KEY (asset_id, year, month)
);

CREATE INDEX asset_depreciation_document ON asset_depreciation (document_id);

-- the events of a deleted draft go with it, and a drafted disposal puts the asset back in use
CREATE TRIGGER asset_events_of_deleted_document BEFORE DELETE ON documents
BEGIN
    UPDATE fixed_assets SET disposed_on = NULL, disposal_kind = '', disposal_book_cents = 0, disposal_tax_cents = 0
        WHERE id IN (SELECT asset_id FROM asset_events WHERE document_id = OLD.id AND kind = 'disposal');
    DELETE FROM asset_events WHERE document_id = OLD.id;
END;

CREATE INDEX asset_events_document ON asset_events (document_id) WHERE document_id IS NOT NULL;
