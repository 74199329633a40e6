-- A document touches the items of: itself, the invoice it is a note to, the document it reverses (and
-- that one's invoice, payments and revaluations), and what it pays or revalues. Only a posted document
-- or a storno, even in draft, counts for any of them.
CREATE TRIGGER item_balances_document_insert
AFTER INSERT ON documents
FOR EACH ROW
WHEN NEW.status = 'posted' OR NEW.storno_of IS NOT NULL
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id)
        SELECT * FROM (
            SELECT NEW.id AS document_id, NULL AS open_item_id UNION SELECT NEW.related_doc_id, NULL
            UNION SELECT NEW.storno_of, NULL
            UNION SELECT related_doc_id, NULL FROM documents WHERE id = NEW.storno_of
            UNION SELECT invoice_doc_id, open_item_id FROM settlements WHERE payment_doc_id = NEW.id
            UNION SELECT invoice_doc_id, open_item_id FROM settlements WHERE payment_doc_id = NEW.storno_of
            UNION SELECT CASE WHEN substr(item_key, 1, 4) = 'doc:' THEN CAST(substr(item_key, 5) AS INTEGER) END,
                         CASE WHEN substr(item_key, 1, 5) = 'item:' THEN CAST(substr(item_key, 6) AS INTEGER) END
                  FROM fx_revaluations WHERE document_id = NEW.id OR document_id = NEW.storno_of)
        WHERE document_id IS NOT NULL OR open_item_id IS NOT NULL;
END;
