-- The moves of goods and the changes of their value in one order, that in which they took
-- effect on the layers: a move by its id, a change of value after the move it keeps in
-- after_move, the newest move when the change took effect (when it was written, or when the draft
-- that held it was posted). The view stock_layer_sequence lists what each delivery's layer
-- went through in that order, so that the value every issue took from a layer can be judged
-- whether or not its value changed since the receipt.
ALTER TABLE stock_adjustments ADD COLUMN after_move INTEGER;

CREATE TRIGGER stock_adjustments_placed
AFTER INSERT ON stock_adjustments
FOR EACH ROW
WHEN NEW.pending = 0
BEGIN
    UPDATE stock_adjustments SET after_move = (SELECT COALESCE(MAX(id), 0) FROM stock_moves) WHERE id = NEW.id;
END;

CREATE TRIGGER stock_adjustments_posted
AFTER UPDATE OF pending ON stock_adjustments
FOR EACH ROW
WHEN OLD.pending <> 0 AND NEW.pending = 0
BEGIN
    UPDATE stock_adjustments SET after_move = (SELECT COALESCE(MAX(id), 0) FROM stock_moves) WHERE id = NEW.id;
END;

-- Placing a change of value in the order changes nothing the layers hold: only a change of what
-- it is has its item's layers worked out again.
DROP TRIGGER stock_layers_adjustment_changed;
CREATE TRIGGER stock_layers_adjustment_changed
AFTER UPDATE OF item_id, lot_id, move_id, document_id, adj_date, value_cents, kind, note, pending, passed_cents
ON stock_adjustments
FOR EACH ROW
BEGIN
    INSERT OR IGNORE INTO stock_layers_stale (item_id) VALUES (OLD.item_id), (NEW.item_id);
END;

-- A change of value of an older file is placed as its documents were posted: after the moves of
-- its own document and of every document of its goods posted before it; where a posting time is
-- not known, after the moves of its goods dated on or before its own day.
UPDATE stock_adjustments
SET after_move = COALESCE((
    SELECT MAX(m.id) FROM stock_moves m LEFT JOIN documents md ON md.id = m.document_id
    WHERE m.item_id = stock_adjustments.item_id
      AND (m.document_id = stock_adjustments.document_id
           OR CASE WHEN md.posted_at IS NULL
                        OR (SELECT ad.posted_at FROM documents ad WHERE ad.id = stock_adjustments.document_id) IS NULL
                   THEN m.move_date <= stock_adjustments.adj_date
                   ELSE (md.posted_at, md.id) < (SELECT ad.posted_at, ad.id FROM documents ad
                                                 WHERE ad.id = stock_adjustments.document_id) END)), 0)
WHERE pending = 0;

-- What each delivery's layer went through, in the order it took effect: the moves that name it
-- (issues, goods given back, a return to the supplier, the receipt's storno; transfers leave the
-- layers alone) and the changes of value that name its receipt.
CREATE VIEW stock_layer_sequence AS
SELECT t.item_id, t.layer_id AS receipt_id, t.id AS seq, 0 AS step, t.id AS row_id, t.qty_milli, t.value_cents,
       t.move_date AS day, t.document_id
FROM stock_moves t
WHERE t.layer_id IS NOT NULL AND substr(t.kind, 1, 8) <> 'transfer'
UNION ALL
SELECT a.item_id, a.move_id, COALESCE(a.after_move, 0), 1, a.id, 0, a.value_cents, a.adj_date, a.document_id
FROM stock_adjustments a
WHERE a.pending = 0 AND a.move_id IS NOT NULL;
