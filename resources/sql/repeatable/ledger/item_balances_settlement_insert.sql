-- A settlement, added or taken off a draft payment, changes what its item has pending.
CREATE TRIGGER item_balances_settlement_insert
AFTER INSERT ON settlements
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id) VALUES (NEW.invoice_doc_id, NEW.open_item_id);
END;
