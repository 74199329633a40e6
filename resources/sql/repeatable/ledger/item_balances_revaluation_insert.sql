-- A revaluation's rows, written with its document.
CREATE TRIGGER item_balances_revaluation_insert
AFTER INSERT ON fx_revaluations
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id)
        VALUES (CASE WHEN substr(NEW.item_key, 1, 4) = 'doc:' THEN CAST(substr(NEW.item_key, 5) AS INTEGER) END,
                CASE WHEN substr(NEW.item_key, 1, 5) = 'item:' THEN CAST(substr(NEW.item_key, 6) AS INTEGER) END);
END;
