-- A drafted commissioning stays while depreciation of its asset is booked for
-- a month after it: deleting the draft would put the asset back under
-- construction with that depreciation still on the books. The guard comes
-- first in the trigger that undoes the events of a deleted draft, before
-- they are gone.
DROP TRIGGER asset_events_of_deleted_document;
CREATE TRIGGER asset_events_of_deleted_document BEFORE DELETE ON documents
BEGIN
    SELECT RAISE(ABORT, 'Активът има начислени амортизации след въвеждането в експлоатация: сторнирайте ги, преди да изтриете въвеждането.')
    WHERE EXISTS (SELECT 1 FROM asset_events e JOIN asset_depreciation a ON a.asset_id = e.asset_id
                  JOIN documents d ON d.id = a.document_id
                  WHERE e.document_id = OLD.id AND e.kind = 'commission'
                    AND d.status = 'posted' AND d.storno_of IS NULL
                    AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id)
                    AND (a.amount_cents <> 0 OR a.tax_cents <> 0)
                    AND a.year * 12 + a.month > CAST(substr(e.event_date, 1, 4) AS INTEGER) * 12
                                                + CAST(substr(e.event_date, 6, 2) AS INTEGER));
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
