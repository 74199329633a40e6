CREATE TRIGGER item_balances_opening_update
AFTER UPDATE ON open_items
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id)
        SELECT NULL, OLD.id UNION SELECT NULL, NEW.id;
END;
