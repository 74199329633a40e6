CREATE TRIGGER item_balances_settlement_delete
AFTER DELETE ON settlements
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id) VALUES (OLD.invoice_doc_id, OLD.open_item_id);
END;
