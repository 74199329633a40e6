CREATE TRIGGER item_balances_revaluation_delete
AFTER DELETE ON fx_revaluations
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id)
        VALUES (CASE WHEN substr(OLD.item_key, 1, 4) = 'doc:' THEN CAST(substr(OLD.item_key, 5) AS INTEGER) END,
                CASE WHEN substr(OLD.item_key, 1, 5) = 'item:' THEN CAST(substr(OLD.item_key, 6) AS INTEGER) END);
END;
