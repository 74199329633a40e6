-- The commissioning month an asset had before it was commissioned: a deleted
-- or reversed commissioning gives it back with the former account.
ALTER TABLE asset_events ADD COLUMN prior_date TEXT NOT NULL DEFAULT '';

-- The events of a deleted draft go with it: a drafted disposal puts the asset
-- back in use, a drafted commissioning puts it back under construction.
DROP TRIGGER asset_events_of_deleted_document;
CREATE TRIGGER asset_events_of_deleted_document BEFORE DELETE ON documents
BEGIN
    UPDATE fixed_assets SET disposed_on = NULL, disposal_kind = '', disposal_book_cents = 0, disposal_tax_cents = 0
        WHERE id IN (SELECT asset_id FROM asset_events WHERE document_id = OLD.id AND kind = 'disposal');
    UPDATE fixed_assets SET kind = 'construction',
            account_code = (SELECT e.from_text FROM asset_events e WHERE e.document_id = OLD.id
                            AND e.kind = 'commission' AND e.asset_id = fixed_assets.id ORDER BY e.id DESC LIMIT 1),
            commissioned_on = COALESCE((SELECT NULLIF(e.prior_date, '') FROM asset_events e WHERE e.document_id = OLD.id
                            AND e.kind = 'commission' AND e.asset_id = fixed_assets.id ORDER BY e.id DESC LIMIT 1),
                            commissioned_on)
        WHERE id IN (SELECT asset_id FROM asset_events WHERE document_id = OLD.id AND kind = 'commission');
    DELETE FROM asset_events WHERE document_id = OLD.id;
END;
