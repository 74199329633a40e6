-- Only a draft goes: a storno in draft reverses its target until then.
CREATE TRIGGER item_balances_document_delete
AFTER DELETE ON documents
FOR EACH ROW
WHEN OLD.status = 'posted' OR OLD.storno_of IS NOT NULL
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id)
        SELECT * FROM (
            SELECT OLD.id AS document_id, NULL AS open_item_id UNION SELECT OLD.related_doc_id, NULL
            UNION SELECT OLD.storno_of, NULL
            UNION SELECT related_doc_id, NULL FROM documents WHERE id = OLD.storno_of
            UNION SELECT invoice_doc_id, open_item_id FROM settlements WHERE payment_doc_id = OLD.storno_of
            UNION SELECT CASE WHEN substr(item_key, 1, 4) = 'doc:' THEN CAST(substr(item_key, 5) AS INTEGER) END,
                         CASE WHEN substr(item_key, 1, 5) = 'item:' THEN CAST(substr(item_key, 6) AS INTEGER) END
                  FROM fx_revaluations WHERE document_id = OLD.storno_of)
        WHERE document_id IS NOT NULL OR open_item_id IS NOT NULL;
END;
