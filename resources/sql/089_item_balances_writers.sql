-- The triggers that keep item_balances and partner_balances, written again so that a posting which
-- touches no open item (a memorial order, a payment naming no invoice) costs next to nothing: SQLite
-- sets up the whole body of a trigger each time it fires, even when its WHEN turns it away, and the
-- bodies held every list of items a change could touch and the views that work them out. Each change
-- now names the items it touches to item_refreshes, whose one trigger works each of them out afresh:
-- the rule of which items a change touches stays here, the rule of what an item asks in the views.

DROP TRIGGER item_balances_document_insert;
DROP TRIGGER item_balances_document_update;
DROP TRIGGER item_balances_document_delete;
DROP TRIGGER item_balances_opening_by_document;
DROP TRIGGER item_balances_opening_by_storno;
DROP TRIGGER item_balances_opening_by_storno_delete;
DROP TRIGGER item_balances_settlement_insert;
DROP TRIGGER item_balances_settlement_delete;
DROP TRIGGER item_balances_revaluation_insert;
DROP TRIGGER item_balances_revaluation_delete;
DROP TRIGGER item_balances_opening_insert;
DROP TRIGGER item_balances_opening_update;
DROP TRIGGER item_balances_opening_delete;
DROP TRIGGER partner_balances_posting;

-- An invoice (document_id) or an opening item (open_item_id) to work out afresh; it holds no rows.
CREATE VIEW item_refreshes AS SELECT NULL AS document_id, NULL AS open_item_id WHERE 0;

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

-- A document touches the items of: itself, the invoice it is a note to, the document it reverses (and
-- that one's invoice, payments and revaluations), and what it pays or revalues. Only a posted document
-- or a storno, even in draft, counts for any of them.
CREATE TRIGGER item_balances_document_insert
AFTER INSERT ON documents
FOR EACH ROW
WHEN NEW.status = 'posted' OR NEW.storno_of IS NOT NULL
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id)
        SELECT * FROM (
            SELECT NEW.id AS document_id, NULL AS open_item_id UNION SELECT NEW.related_doc_id, NULL
            UNION SELECT NEW.storno_of, NULL
            UNION SELECT related_doc_id, NULL FROM documents WHERE id = NEW.storno_of
            UNION SELECT invoice_doc_id, open_item_id FROM settlements WHERE payment_doc_id = NEW.id
            UNION SELECT invoice_doc_id, open_item_id FROM settlements WHERE payment_doc_id = NEW.storno_of
            UNION SELECT CASE WHEN substr(item_key, 1, 4) = 'doc:' THEN CAST(substr(item_key, 5) AS INTEGER) END,
                         CASE WHEN substr(item_key, 1, 5) = 'item:' THEN CAST(substr(item_key, 6) AS INTEGER) END
                  FROM fx_revaluations WHERE document_id = NEW.id OR document_id = NEW.storno_of)
        WHERE document_id IS NOT NULL OR open_item_id IS NOT NULL;
END;

-- A posted document keeps its header, so a draft's edits touch nothing here but a storno's target, and
-- a document neither with a VAT base, nor a note, nor a storno, nor with payments or revaluations of
-- its own touches no item.
CREATE TRIGGER item_balances_document_update
AFTER UPDATE ON documents
FOR EACH ROW
WHEN (NEW.status IS NOT OLD.status OR NEW.storno_of IS NOT OLD.storno_of
      OR ((NEW.status = 'posted' OR OLD.status = 'posted')
          AND (NEW.id IS NOT OLD.id OR NEW.kind IS NOT OLD.kind OR NEW.type_code IS NOT OLD.type_code
               OR NEW.number IS NOT OLD.number
               OR NEW.related_doc_id IS NOT OLD.related_doc_id OR NEW.partner_id IS NOT OLD.partner_id
               OR NEW.doc_date IS NOT OLD.doc_date OR NEW.due_date IS NOT OLD.due_date
               OR NEW.vat_base_cents IS NOT OLD.vat_base_cents OR NEW.vat_amount_cents IS NOT OLD.vat_amount_cents
               OR NEW.prepaid_cents IS NOT OLD.prepaid_cents OR NEW.currency IS NOT OLD.currency
               OR NEW.fx_base_cents IS NOT OLD.fx_base_cents OR NEW.fx_vat_cents IS NOT OLD.fx_vat_cents
               OR NEW.fx_prepaid_cents IS NOT OLD.fx_prepaid_cents)))
    AND (NEW.vat_base_cents IS NOT NULL OR OLD.vat_base_cents IS NOT NULL
         OR NEW.related_doc_id IS NOT NULL OR OLD.related_doc_id IS NOT NULL
         OR NEW.storno_of IS NOT NULL OR OLD.storno_of IS NOT NULL
         OR EXISTS (SELECT 1 FROM settlements WHERE payment_doc_id = NEW.id)
         OR EXISTS (SELECT 1 FROM fx_revaluations WHERE document_id = NEW.id))
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id)
        SELECT * FROM (
            SELECT NEW.id AS document_id, NULL AS open_item_id UNION SELECT NEW.related_doc_id, NULL
            UNION SELECT NEW.storno_of, NULL
            UNION SELECT related_doc_id, NULL FROM documents WHERE id = NEW.storno_of
            UNION SELECT invoice_doc_id, open_item_id FROM settlements WHERE payment_doc_id = NEW.id
            UNION SELECT invoice_doc_id, open_item_id FROM settlements WHERE payment_doc_id = NEW.storno_of
            UNION SELECT CASE WHEN substr(item_key, 1, 4) = 'doc:' THEN CAST(substr(item_key, 5) AS INTEGER) END,
                         CASE WHEN substr(item_key, 1, 5) = 'item:' THEN CAST(substr(item_key, 6) AS INTEGER) END
                  FROM fx_revaluations WHERE document_id = NEW.id OR document_id = NEW.storno_of
            UNION SELECT OLD.id, NULL UNION SELECT OLD.related_doc_id, NULL UNION SELECT OLD.storno_of, NULL
            UNION SELECT related_doc_id, NULL FROM documents WHERE id = OLD.storno_of
            UNION SELECT invoice_doc_id, open_item_id FROM settlements WHERE payment_doc_id = OLD.storno_of
            UNION SELECT CASE WHEN substr(item_key, 1, 4) = 'doc:' THEN CAST(substr(item_key, 5) AS INTEGER) END,
                         CASE WHEN substr(item_key, 1, 5) = 'item:' THEN CAST(substr(item_key, 6) AS INTEGER) END
                  FROM fx_revaluations WHERE document_id = OLD.storno_of)
        WHERE document_id IS NOT NULL OR open_item_id IS NOT NULL;
END;

-- Only a draft goes: a storno in draft reverses its target until then.
CREATE TRIGGER item_balances_document_delete
AFTER DELETE ON documents
FOR EACH ROW
WHEN OLD.status = 'posted' OR OLD.storno_of IS NOT NULL
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id)
        SELECT * FROM (
            SELECT OLD.id AS document_id, NULL AS open_item_id UNION SELECT OLD.related_doc_id, NULL
            UNION SELECT OLD.storno_of, NULL
            UNION SELECT related_doc_id, NULL FROM documents WHERE id = OLD.storno_of
            UNION SELECT invoice_doc_id, open_item_id FROM settlements WHERE payment_doc_id = OLD.storno_of
            UNION SELECT CASE WHEN substr(item_key, 1, 4) = 'doc:' THEN CAST(substr(item_key, 5) AS INTEGER) END,
                         CASE WHEN substr(item_key, 1, 5) = 'item:' THEN CAST(substr(item_key, 6) AS INTEGER) END
                  FROM fx_revaluations WHERE document_id = OLD.storno_of)
        WHERE document_id IS NOT NULL OR open_item_id IS NOT NULL;
END;

-- A settlement, added or taken off a draft payment, changes what its item has pending.
CREATE TRIGGER item_balances_settlement_insert
AFTER INSERT ON settlements
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id) VALUES (NEW.invoice_doc_id, NEW.open_item_id);
END;

CREATE TRIGGER item_balances_settlement_delete
AFTER DELETE ON settlements
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id) VALUES (OLD.invoice_doc_id, OLD.open_item_id);
END;

-- A revaluation's rows, written with its document.
CREATE TRIGGER item_balances_revaluation_insert
AFTER INSERT ON fx_revaluations
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id)
        VALUES (CASE WHEN substr(NEW.item_key, 1, 4) = 'doc:' THEN CAST(substr(NEW.item_key, 5) AS INTEGER) END,
                CASE WHEN substr(NEW.item_key, 1, 5) = 'item:' THEN CAST(substr(NEW.item_key, 6) AS INTEGER) END);
END;

CREATE TRIGGER item_balances_revaluation_delete
AFTER DELETE ON fx_revaluations
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id)
        VALUES (CASE WHEN substr(OLD.item_key, 1, 4) = 'doc:' THEN CAST(substr(OLD.item_key, 5) AS INTEGER) END,
                CASE WHEN substr(OLD.item_key, 1, 5) = 'item:' THEN CAST(substr(OLD.item_key, 6) AS INTEGER) END);
END;

-- An opening item's own row.
CREATE TRIGGER item_balances_opening_insert
AFTER INSERT ON open_items
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id) VALUES (NULL, NEW.id);
END;

CREATE TRIGGER item_balances_opening_update
AFTER UPDATE ON open_items
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id)
        SELECT NULL, OLD.id UNION SELECT NULL, NEW.id;
END;

CREATE TRIGGER item_balances_opening_delete
AFTER DELETE ON open_items
FOR EACH ROW
BEGIN
    INSERT INTO item_refreshes (document_id, open_item_id) VALUES (NULL, OLD.id);
END;

-- A posted document's lines on the partners' accounts (40 and 41) go into their balances once, when it
-- is posted, each as partner_entry_sides holds it: its lines and its header are fixed from then on.
CREATE TRIGGER partner_balances_posting
AFTER UPDATE OF status ON documents
FOR EACH ROW
WHEN NEW.status = 'posted' AND OLD.status IS NOT 'posted'
BEGIN
    INSERT INTO partner_balances (partner_id, account_code, balance_cents, unnamed_from)
        SELECT COALESCE(e.partner_id, NEW.partner_id), e.debit_code, e.amount_cents,
               CASE WHEN e.amount_cents < 0 AND NEW.storno_of IS NULL AND NEW.related_doc_id IS NULL
                         AND NOT EXISTS (SELECT 1 FROM settlements s WHERE s.payment_doc_id = NEW.id)
                    THEN NEW.doc_date END
        FROM entries e
        WHERE e.document_id = NEW.id AND e.debit_code >= '40' AND e.debit_code < '42'
          AND COALESCE(e.partner_id, NEW.partner_id) IS NOT NULL
        ON CONFLICT (partner_id, account_code) DO UPDATE SET
            balance_cents = balance_cents + excluded.balance_cents,
            unnamed_from = CASE WHEN excluded.unnamed_from IS NULL THEN unnamed_from
                                WHEN unnamed_from IS NULL OR excluded.unnamed_from < unnamed_from
                                    THEN excluded.unnamed_from
                                ELSE unnamed_from END;
    INSERT INTO partner_balances (partner_id, account_code, balance_cents, unnamed_from)
        SELECT COALESCE(e.partner_id, NEW.partner_id), e.credit_code, -e.amount_cents,
               CASE WHEN e.amount_cents > 0 AND NEW.storno_of IS NULL AND NEW.related_doc_id IS NULL
                         AND NOT EXISTS (SELECT 1 FROM settlements s WHERE s.payment_doc_id = NEW.id)
                    THEN NEW.doc_date END
        FROM entries e
        WHERE e.document_id = NEW.id AND e.credit_code >= '40' AND e.credit_code < '42'
          AND COALESCE(e.partner_id, NEW.partner_id) IS NOT NULL
        ON CONFLICT (partner_id, account_code) DO UPDATE SET
            balance_cents = balance_cents + excluded.balance_cents,
            unnamed_from = CASE WHEN excluded.unnamed_from IS NULL THEN unnamed_from
                                WHEN unnamed_from IS NULL OR excluded.unnamed_from < unnamed_from
                                    THEN excluded.unnamed_from
                                ELSE unnamed_from END;
END;
