-- Only a draft goes: a storno in draft reverses its target until then.
CREATE TRIGGER item_balances_document_delete
AFTER DELETE ON documents
FOR EACH ROW
WHEN OLD.status = 'posted' OR OLD.storno_of IS NOT NULL
BEGIN
    INSERT INTO document_touches (id, related_doc_id, storno_of) VALUES (OLD.id, OLD.related_doc_id, OLD.storno_of);
END;
