-- What a layer held when its value was last set by something other than an issue drawn from it
-- (its receipt, a change of value, goods given back to it, a return to the supplier at the
-- delivery's own price on the running layer of goods at the average): the issues since cost what
-- all their units cost at that value, rounded once, less what has already left with those
-- before them, so that many small issues cost together what their units cost and the last unit
-- takes what is left. The running layer of goods at the average keeps the same.
ALTER TABLE stock_layers ADD COLUMN base_qty INTEGER NOT NULL DEFAULT 0;
ALTER TABLE stock_layers ADD COLUMN base_value INTEGER NOT NULL DEFAULT 0;
UPDATE stock_layers SET base_qty = qty_milli, base_value = value_cents;

DROP TRIGGER stock_layers_draw;
CREATE TRIGGER stock_layers_draw
AFTER INSERT ON stock_moves
FOR EACH ROW
WHEN NEW.layer_id IS NOT NULL AND substr(NEW.kind, 1, 8) <> 'transfer'
BEGIN
    UPDATE stock_layers SET qty_milli = qty_milli + NEW.qty_milli, value_cents = value_cents + NEW.value_cents,
           base_qty = CASE WHEN NEW.qty_milli < 0 THEN base_qty ELSE qty_milli + NEW.qty_milli END,
           base_value = CASE WHEN NEW.qty_milli < 0 THEN base_value ELSE value_cents + NEW.value_cents END
    WHERE receipt_id = NEW.layer_id AND item_id = NEW.item_id;
    -- The reversal of an issue of an older file names that issue, which is no layer.
    INSERT OR IGNORE INTO stock_layers_stale (item_id)
    SELECT NEW.item_id WHERE changes() = 0 AND (SELECT valuation FROM stock_items WHERE id = NEW.item_id) = 'fifo';
END;

DROP TRIGGER stock_layers_receipt;
CREATE TRIGGER stock_layers_receipt
AFTER INSERT ON stock_moves
FOR EACH ROW
WHEN NEW.qty_milli > 0 AND NEW.layer_id IS NULL AND substr(NEW.kind, 1, 8) <> 'transfer'
     AND (SELECT valuation FROM stock_items WHERE id = NEW.item_id) = 'fifo'
     AND NOT EXISTS (SELECT 1 FROM stock_moves u WHERE u.item_id = NEW.item_id AND u.qty_milli < 0
                     AND u.layer_id IS NULL AND substr(u.kind, 1, 8) <> 'transfer')
BEGIN
    INSERT INTO stock_layers (item_id, receipt_id, lot_id, received_on, qty_milli, value_cents, base_qty, base_value)
    VALUES (NEW.item_id, NEW.id, NEW.lot_id, NEW.move_date, NEW.qty_milli, NEW.value_cents, NEW.qty_milli,
            NEW.value_cents);
END;

-- An issue at the average names no layer and, dated after every other move and change of value
-- of its goods, took what the running layer held; one dated before them took the average of its
-- own day. A return to the supplier at the average names its delivery and leaves at that
-- delivery's price. Either sets the average of what stays anew.
DROP TRIGGER stock_layers_running;
CREATE TRIGGER stock_layers_running
AFTER INSERT ON stock_moves
FOR EACH ROW
WHEN substr(NEW.kind, 1, 8) <> 'transfer' AND (SELECT valuation FROM stock_items WHERE id = NEW.item_id) <> 'fifo'
BEGIN
    UPDATE stock_layers SET qty_milli = qty_milli + NEW.qty_milli, value_cents = value_cents + NEW.value_cents
    WHERE item_id = NEW.item_id AND receipt_id IS NULL
      AND lot_id IS (SELECT CASE WHEN valuation = 'specific' AND tracking <> '' THEN NEW.lot_id END
                     FROM stock_items WHERE id = NEW.item_id);
    UPDATE stock_layers SET base_qty = qty_milli, base_value = value_cents
    WHERE item_id = NEW.item_id AND receipt_id IS NULL
      AND lot_id IS (SELECT CASE WHEN valuation = 'specific' AND tracking <> '' THEN NEW.lot_id END
                     FROM stock_items WHERE id = NEW.item_id)
      AND NOT (NEW.qty_milli < 0 AND NEW.layer_id IS NULL
               AND NOT EXISTS (SELECT 1 FROM stock_moves m WHERE m.item_id = NEW.item_id
                               AND m.move_date > NEW.move_date)
               AND NOT EXISTS (SELECT 1 FROM stock_adjustments a WHERE a.item_id = NEW.item_id
                               AND a.pending = 0 AND a.adj_date > NEW.move_date));
    INSERT INTO stock_layers (item_id, receipt_id, lot_id, received_on, qty_milli, value_cents, base_qty, base_value)
    SELECT NEW.item_id, NULL, CASE WHEN i.valuation = 'specific' AND i.tracking <> '' THEN NEW.lot_id END, NULL,
           NEW.qty_milli, NEW.value_cents, NEW.qty_milli, NEW.value_cents
    FROM stock_items i WHERE i.id = NEW.item_id
      AND NOT EXISTS (SELECT 1 FROM stock_layers l WHERE l.item_id = NEW.item_id AND l.receipt_id IS NULL
                      AND l.lot_id IS (CASE WHEN i.valuation = 'specific' AND i.tracking <> '' THEN NEW.lot_id END));
END;

DROP TRIGGER stock_layers_adjustment;
CREATE TRIGGER stock_layers_adjustment
AFTER INSERT ON stock_adjustments
FOR EACH ROW
WHEN NEW.pending = 0 AND NEW.move_id IS NOT NULL
BEGIN
    UPDATE stock_layers SET value_cents = value_cents + NEW.value_cents, base_qty = qty_milli,
           base_value = value_cents + NEW.value_cents
    WHERE receipt_id = NEW.move_id AND item_id = NEW.item_id;
END;

DROP TRIGGER stock_layers_running_adjustment;
CREATE TRIGGER stock_layers_running_adjustment
AFTER INSERT ON stock_adjustments
FOR EACH ROW
WHEN NEW.pending = 0 AND (SELECT valuation FROM stock_items WHERE id = NEW.item_id) <> 'fifo'
BEGIN
    UPDATE stock_layers SET value_cents = value_cents + NEW.value_cents, base_qty = qty_milli,
           base_value = value_cents + NEW.value_cents
    WHERE item_id = NEW.item_id AND receipt_id IS NULL
      AND lot_id IS (SELECT CASE WHEN valuation = 'specific' AND tracking <> '' THEN NEW.lot_id END
                     FROM stock_items WHERE id = NEW.item_id);
    INSERT INTO stock_layers (item_id, receipt_id, lot_id, received_on, qty_milli, value_cents, base_qty, base_value)
    SELECT NEW.item_id, NULL, CASE WHEN i.valuation = 'specific' AND i.tracking <> '' THEN NEW.lot_id END, NULL,
           0, NEW.value_cents, 0, NEW.value_cents
    FROM stock_items i WHERE i.id = NEW.item_id
      AND NOT EXISTS (SELECT 1 FROM stock_layers l WHERE l.item_id = NEW.item_id AND l.receipt_id IS NULL
                      AND l.lot_id IS (CASE WHEN i.valuation = 'specific' AND i.tracking <> '' THEN NEW.lot_id END));
END;

-- An issue reads its goods' open layers, with what the rounding counts from, from their index alone.
DROP INDEX stock_layers_open;
CREATE INDEX stock_layers_open ON stock_layers (item_id, received_on, receipt_id, qty_milli, value_cents, lot_id,
                                               base_qty, base_value)
WHERE qty_milli > 0;
