-- Only a posted document or a storno, even in draft, touches any item.
CREATE TRIGGER item_balances_document_insert
AFTER INSERT ON documents
FOR EACH ROW
WHEN NEW.status = 'posted' OR NEW.storno_of IS NOT NULL
BEGIN
    INSERT INTO document_touches (id, related_doc_id, storno_of) VALUES (NEW.id, NEW.related_doc_id, NEW.storno_of);
END;
