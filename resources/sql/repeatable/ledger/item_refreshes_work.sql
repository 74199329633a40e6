CREATE TRIGGER item_refreshes_work
INSTEAD OF INSERT ON item_refreshes
FOR EACH ROW
BEGIN
    DELETE FROM item_balances WHERE document_id = NEW.document_id;
    INSERT INTO item_balances (document_id, type_code, number, side, partner_id, doc_date, due_date, currency,
                               amount_cents, fx_amount_cents, paid_cents, pending_cents, fx_paid_cents,
                               revaluation_cents, reversed)
        SELECT document_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM invoice_items_worked WHERE document_id = NEW.document_id;
    DELETE FROM item_balances WHERE open_item_id = NEW.open_item_id;
    INSERT INTO item_balances (open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency,
                               amount_cents, fx_amount_cents, paid_cents, pending_cents, fx_paid_cents,
                               revaluation_cents, reversed)
        SELECT open_item_id, type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents,
               fx_amount_cents, paid_cents, pending_cents, fx_paid_cents, revaluation_cents, reversed
        FROM opening_items_worked WHERE open_item_id = NEW.open_item_id;
END;
