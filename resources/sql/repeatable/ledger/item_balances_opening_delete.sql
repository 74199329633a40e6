CREATE TRIGGER item_balances_opening_delete
AFTER DELETE ON open_items
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id) VALUES (NULL, OLD.id);
END;
