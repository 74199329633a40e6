-- The items a document touches: itself, the invoice it is a note to, the document it reverses (and that
-- one's invoice, payments and revaluations), and what it pays or revalues; for a change, those it
-- touched as it stood before too. The one list of them: each change of a document names it here.
CREATE TRIGGER document_touches_work
INSTEAD OF INSERT ON document_touches
FOR EACH ROW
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
                  FROM fx_revaluations WHERE document_id = NEW.id OR document_id = NEW.storno_of
            UNION SELECT NEW.was_id, NULL UNION SELECT NEW.was_related_doc_id, NULL UNION SELECT NEW.was_storno_of, NULL
            UNION SELECT related_doc_id, NULL FROM documents WHERE id = NEW.was_storno_of
            UNION SELECT invoice_doc_id, open_item_id FROM settlements WHERE payment_doc_id = NEW.was_storno_of
            UNION SELECT CASE WHEN substr(item_key, 1, 4) = 'doc:' THEN CAST(substr(item_key, 5) AS INTEGER) END,
                         CASE WHEN substr(item_key, 1, 5) = 'item:' THEN CAST(substr(item_key, 6) AS INTEGER) END
                  FROM fx_revaluations WHERE document_id = NEW.was_storno_of)
        WHERE document_id IS NOT NULL OR open_item_id IS NOT NULL;
END;
