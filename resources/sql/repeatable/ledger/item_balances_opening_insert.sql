-- An opening item's own row.
CREATE TRIGGER item_balances_opening_insert
AFTER INSERT ON open_items
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id) VALUES (NULL, NEW.id);
END;
