-- What is left of each delivery, in units and in value, kept beside the moves by the moves
-- themselves

-- A change of value saved with a draft waits in its row until the draft is posted: only then
-- does it change what any layer holds.
ALTER TABLE stock_adjustments ADD COLUMN pending INTEGER NOT NULL DEFAULT 0;

UPDATE stock_adjustments SET pending = 1
WHERE document_id IN (SELECT id FROM documents WHERE status <> 'posted');

CREATE INDEX stock_adjustments_pending ON stock_adjustments (document_id) WHERE pending = 1;

-- Goods kept first in, first out have a layer per receipt (a purchase, a customer's return that
-- names no layer, a production output, a surplus), named by its move; goods at the average have
-- one running layer per item, and goods valued by their lot one per lot. A layer keeps the units
-- it still holds and their value. Every move and every change of value written keeps it; the
-- view stock_layers_from_moves works the same figures out again from the moves.
CREATE TABLE stock_layers (
    id INTEGER PRIMARY KEY,
    item_id INTEGER NOT NULL REFERENCES stock_items (id),
    receipt_id INTEGER,
    lot_id INTEGER,
    received_on TEXT,
    qty_milli INTEGER NOT NULL,
    value_cents INTEGER NOT NULL
);

CREATE UNIQUE INDEX stock_layers_receipt ON stock_layers (receipt_id) WHERE receipt_id IS NOT NULL;
CREATE INDEX stock_layers_item ON stock_layers (item_id, lot_id);
-- What an issue reads: the layers of its items that still hold units, oldest delivery first.
CREATE INDEX stock_layers_open ON stock_layers (item_id, received_on, receipt_id) WHERE qty_milli > 0;

-- What each warehouse holds of an item, per lot, as all its moves come to: what an issue dated
-- after the item's last move asks, read without its moves.
-- A lot of 0 is no lot.
CREATE TABLE stock_places (
    item_id INTEGER NOT NULL,
    warehouse_id INTEGER NOT NULL,
    lot_id INTEGER NOT NULL,
    qty_milli INTEGER NOT NULL,
    PRIMARY KEY (item_id, warehouse_id, lot_id)
) WITHOUT ROWID;

-- Goods kept first in, first out with issues that name no layer (of a file written before issues
-- named theirs): such issues left at the average of their day, so the goods' book value is not
-- their layers'.
CREATE TABLE stock_unnamed_items (item_id INTEGER PRIMARY KEY);

-- Items whose layers and places are to be worked out again from their moves before they are next
-- read: a
-- move or change of value written otherwise than the layers follow it (changed, removed, an
-- issue of an older file that names no layer). The program does so where it reads them; the
-- triggers only name the item, which keeps them quick to prepare with every statement that
-- writes a move.
CREATE TABLE stock_layers_stale (item_id INTEGER PRIMARY KEY);

-- Each receipt of goods kept first in, first out with what the moves that name it have taken
-- (issues, a return to the supplier, the receipt's storno) or given back (a customer's return,
-- the storno of an issue), and the changes of value that name it. Transfers move goods between
-- warehouses and leave the layers alone.
CREATE VIEW stock_layers_named AS
SELECT r.item_id, r.id AS receipt_id, r.lot_id, r.move_date AS received_on,
       r.qty_milli + COALESCE((SELECT SUM(t.qty_milli) FROM stock_moves t WHERE t.layer_id = r.id
                               AND t.item_id = r.item_id AND substr(t.kind, 1, 8) <> 'transfer'), 0) AS qty_milli,
       r.value_cents + COALESCE((SELECT SUM(t.value_cents) FROM stock_moves t WHERE t.layer_id = r.id
                                 AND t.item_id = r.item_id AND substr(t.kind, 1, 8) <> 'transfer'), 0)
           + COALESCE((SELECT SUM(a.value_cents) FROM stock_adjustments a WHERE a.move_id = r.id
                       AND a.item_id = r.item_id AND a.pending = 0), 0) AS value_cents
FROM stock_moves r JOIN stock_items i ON i.id = r.item_id
WHERE i.valuation = 'fifo' AND r.qty_milli > 0 AND r.layer_id IS NULL AND substr(r.kind, 1, 8) <> 'transfer';

-- Every layer as the moves give it. A receipt's layer as the moves that name it leave it; in a
-- file written before issues named their layer, such issues took from the oldest layers, less
-- what reversals naming those issues gave back, each layer losing the share of its value for the
-- units it lost (rounded half away from zero). The running layer of goods at the average, or of a
-- lot of goods valued by their lot, holds all their moves and changes of value.
CREATE VIEW stock_layers_from_moves AS
SELECT w.item_id, w.receipt_id, w.lot_id, w.received_on, w.qty_milli - w.took AS qty_milli,
       w.value_cents - CASE WHEN w.took = 0 THEN 0
                            ELSE (CASE WHEN w.value_cents < 0 THEN -1 ELSE 1 END)
                                 * ((abs(w.value_cents) * w.took * 2 + w.qty_milli) / (2 * w.qty_milli)) END
           AS value_cents
FROM (SELECT v.item_id, v.receipt_id, v.lot_id, v.received_on, v.qty_milli, v.value_cents,
             CASE WHEN v.qty_milli <= 0 OR v.unnamed <= 0 THEN 0
                  ELSE min(v.qty_milli, max(0, v.unnamed - v.before)) END AS took
      FROM (SELECT n.item_id, n.receipt_id, n.lot_id, n.received_on, n.qty_milli, n.value_cents,
                   COALESCE(SUM(CASE WHEN n.qty_milli > 0 THEN n.qty_milli ELSE 0 END)
                            OVER (PARTITION BY n.item_id ORDER BY n.received_on, n.receipt_id
                                  ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING), 0) AS before,
                   COALESCE((SELECT SUM(-u.qty_milli) FROM stock_moves u WHERE u.item_id = n.item_id
                             AND u.qty_milli < 0 AND u.layer_id IS NULL AND substr(u.kind, 1, 8) <> 'transfer'), 0)
                   - COALESCE((SELECT SUM(b.qty_milli) FROM stock_moves b JOIN stock_moves u ON u.id = b.layer_id
                               WHERE b.item_id = n.item_id AND u.item_id = n.item_id AND u.qty_milli < 0
                               AND u.layer_id IS NULL AND substr(u.kind, 1, 8) <> 'transfer'
                               AND substr(b.kind, 1, 8) <> 'transfer'), 0) AS unnamed
            FROM stock_layers_named n) v) w
UNION ALL
SELECT i.id, NULL, NULL, NULL,
       COALESCE((SELECT SUM(m.qty_milli) FROM stock_moves m WHERE m.item_id = i.id
                 AND substr(m.kind, 1, 8) <> 'transfer' AND (i.tracking = '' OR i.valuation <> 'specific'
                 OR m.lot_id IS NULL)), 0),
       COALESCE((SELECT SUM(m.value_cents) FROM stock_moves m WHERE m.item_id = i.id
                 AND substr(m.kind, 1, 8) <> 'transfer' AND (i.tracking = '' OR i.valuation <> 'specific'
                 OR m.lot_id IS NULL)), 0)
           + COALESCE((SELECT SUM(a.value_cents) FROM stock_adjustments a WHERE a.item_id = i.id AND a.pending = 0
                       AND (i.tracking = '' OR i.valuation <> 'specific' OR a.lot_id IS NULL)), 0)
FROM stock_items i
WHERE i.valuation <> 'fifo'
  AND (EXISTS (SELECT 1 FROM stock_moves m WHERE m.item_id = i.id AND substr(m.kind, 1, 8) <> 'transfer'
               AND (i.tracking = '' OR i.valuation <> 'specific' OR m.lot_id IS NULL))
       OR EXISTS (SELECT 1 FROM stock_adjustments a WHERE a.item_id = i.id AND a.pending = 0
                  AND (i.tracking = '' OR i.valuation <> 'specific' OR a.lot_id IS NULL)))
UNION ALL
SELECT l.item_id, NULL, l.id, NULL,
       COALESCE((SELECT SUM(m.qty_milli) FROM stock_moves m WHERE m.item_id = l.item_id AND m.lot_id = l.id
                 AND substr(m.kind, 1, 8) <> 'transfer'), 0),
       COALESCE((SELECT SUM(m.value_cents) FROM stock_moves m WHERE m.item_id = l.item_id AND m.lot_id = l.id
                 AND substr(m.kind, 1, 8) <> 'transfer'), 0)
           + COALESCE((SELECT SUM(a.value_cents) FROM stock_adjustments a WHERE a.item_id = l.item_id
                       AND a.lot_id = l.id AND a.pending = 0), 0)
FROM stock_lots l JOIN stock_items i ON i.id = l.item_id
WHERE i.valuation = 'specific' AND i.tracking <> ''
  AND (EXISTS (SELECT 1 FROM stock_moves m WHERE m.item_id = l.item_id AND m.lot_id = l.id
               AND substr(m.kind, 1, 8) <> 'transfer')
       OR EXISTS (SELECT 1 FROM stock_adjustments a WHERE a.item_id = l.item_id AND a.lot_id = l.id
                  AND a.pending = 0));

-- A move keeps the layer it names, or its item's running layer. Every move counts from when it
-- is written: a document's moves are written while it is posted, and go with it if the posting
-- fails. Transfers move goods between warehouses and leave the layers alone.
CREATE TRIGGER stock_layers_draw
AFTER INSERT ON stock_moves
FOR EACH ROW
WHEN NEW.layer_id IS NOT NULL AND substr(NEW.kind, 1, 8) <> 'transfer'
BEGIN
    UPDATE stock_layers SET qty_milli = qty_milli + NEW.qty_milli, value_cents = value_cents + NEW.value_cents
    WHERE receipt_id = NEW.layer_id AND item_id = NEW.item_id;
    -- The reversal of an issue of an older file names that issue, which is no layer.
    INSERT OR IGNORE INTO stock_layers_stale (item_id)
    SELECT NEW.item_id WHERE changes() = 0 AND (SELECT valuation FROM stock_items WHERE id = NEW.item_id) = 'fifo';
END;

CREATE TRIGGER stock_layers_receipt
AFTER INSERT ON stock_moves
FOR EACH ROW
WHEN NEW.qty_milli > 0 AND NEW.layer_id IS NULL AND substr(NEW.kind, 1, 8) <> 'transfer'
     AND (SELECT valuation FROM stock_items WHERE id = NEW.item_id) = 'fifo'
     AND NOT EXISTS (SELECT 1 FROM stock_moves u WHERE u.item_id = NEW.item_id AND u.qty_milli < 0
                     AND u.layer_id IS NULL AND substr(u.kind, 1, 8) <> 'transfer')
BEGIN
    INSERT INTO stock_layers (item_id, receipt_id, lot_id, received_on, qty_milli, value_cents)
    VALUES (NEW.item_id, NEW.id, NEW.lot_id, NEW.move_date, NEW.qty_milli, NEW.value_cents);
END;

CREATE TRIGGER stock_layers_running
AFTER INSERT ON stock_moves
FOR EACH ROW
WHEN substr(NEW.kind, 1, 8) <> 'transfer' AND (SELECT valuation FROM stock_items WHERE id = NEW.item_id) <> 'fifo'
BEGIN
    UPDATE stock_layers SET qty_milli = qty_milli + NEW.qty_milli, value_cents = value_cents + NEW.value_cents
    WHERE item_id = NEW.item_id AND receipt_id IS NULL
      AND lot_id IS (SELECT CASE WHEN valuation = 'specific' AND tracking <> '' THEN NEW.lot_id END
                     FROM stock_items WHERE id = NEW.item_id);
    INSERT INTO stock_layers (item_id, receipt_id, lot_id, received_on, qty_milli, value_cents)
    SELECT NEW.item_id, NULL, CASE WHEN i.valuation = 'specific' AND i.tracking <> '' THEN NEW.lot_id END, NULL,
           NEW.qty_milli, NEW.value_cents
    FROM stock_items i WHERE i.id = NEW.item_id
      AND NOT EXISTS (SELECT 1 FROM stock_layers l WHERE l.item_id = NEW.item_id AND l.receipt_id IS NULL
                      AND l.lot_id IS (CASE WHEN i.valuation = 'specific' AND i.tracking <> '' THEN NEW.lot_id END));
END;

CREATE TRIGGER stock_places_move
AFTER INSERT ON stock_moves
FOR EACH ROW
BEGIN
    INSERT INTO stock_places (item_id, warehouse_id, lot_id, qty_milli)
    VALUES (NEW.item_id, NEW.warehouse_id, COALESCE(NEW.lot_id, 0), NEW.qty_milli)
    ON CONFLICT (item_id, warehouse_id, lot_id) DO UPDATE SET qty_milli = qty_milli + excluded.qty_milli;
END;

-- Where the moves of an older file leave the layers to be worked out again (an issue that names
-- no layer, a receipt behind such issues), they are.
CREATE TRIGGER stock_layers_unnamed
AFTER INSERT ON stock_moves
FOR EACH ROW
WHEN NEW.layer_id IS NULL AND substr(NEW.kind, 1, 8) <> 'transfer'
     AND (SELECT valuation FROM stock_items WHERE id = NEW.item_id) = 'fifo'
     AND (NEW.qty_milli < 0 OR EXISTS (SELECT 1 FROM stock_moves u WHERE u.item_id = NEW.item_id
                                       AND u.qty_milli < 0 AND u.layer_id IS NULL
                                       AND substr(u.kind, 1, 8) <> 'transfer'))
BEGIN
    INSERT OR IGNORE INTO stock_layers_stale (item_id) VALUES (NEW.item_id);
    INSERT OR IGNORE INTO stock_unnamed_items (item_id)
    SELECT NEW.item_id WHERE NEW.layer_id IS NULL AND NEW.qty_milli < 0;
END;

-- A change of value keeps the layer of the receipt it names, or its item's running layer; one of
-- goods kept first in, first out that names no receipt stays with the item's book value alone.
CREATE TRIGGER stock_layers_adjustment
AFTER INSERT ON stock_adjustments
FOR EACH ROW
WHEN NEW.pending = 0 AND NEW.move_id IS NOT NULL
BEGIN
    UPDATE stock_layers SET value_cents = value_cents + NEW.value_cents
    WHERE receipt_id = NEW.move_id AND item_id = NEW.item_id;
END;

CREATE TRIGGER stock_layers_running_adjustment
AFTER INSERT ON stock_adjustments
FOR EACH ROW
WHEN NEW.pending = 0 AND (SELECT valuation FROM stock_items WHERE id = NEW.item_id) <> 'fifo'
BEGIN
    UPDATE stock_layers SET value_cents = value_cents + NEW.value_cents
    WHERE item_id = NEW.item_id AND receipt_id IS NULL
      AND lot_id IS (SELECT CASE WHEN valuation = 'specific' AND tracking <> '' THEN NEW.lot_id END
                     FROM stock_items WHERE id = NEW.item_id);
    INSERT INTO stock_layers (item_id, receipt_id, lot_id, received_on, qty_milli, value_cents)
    SELECT NEW.item_id, NULL, CASE WHEN i.valuation = 'specific' AND i.tracking <> '' THEN NEW.lot_id END, NULL,
           0, NEW.value_cents
    FROM stock_items i WHERE i.id = NEW.item_id
      AND NOT EXISTS (SELECT 1 FROM stock_layers l WHERE l.item_id = NEW.item_id AND l.receipt_id IS NULL
                      AND l.lot_id IS (CASE WHEN i.valuation = 'specific' AND i.tracking <> '' THEN NEW.lot_id END));
END;

-- What changes a written move or change of value, removes one, or changes how an item is valued
-- has its items' layers worked out again from the moves.
CREATE TRIGGER stock_layers_move_changed
AFTER UPDATE ON stock_moves
FOR EACH ROW
BEGIN
    INSERT OR IGNORE INTO stock_layers_stale (item_id) VALUES (OLD.item_id), (NEW.item_id);
END;

CREATE TRIGGER stock_layers_move_removed
AFTER DELETE ON stock_moves
FOR EACH ROW
BEGIN
    INSERT OR IGNORE INTO stock_layers_stale (item_id) VALUES (OLD.item_id);
END;

CREATE TRIGGER stock_layers_adjustment_changed
AFTER UPDATE ON stock_adjustments
FOR EACH ROW
BEGIN
    INSERT OR IGNORE INTO stock_layers_stale (item_id) VALUES (OLD.item_id), (NEW.item_id);
END;

CREATE TRIGGER stock_layers_adjustment_removed
AFTER DELETE ON stock_adjustments
FOR EACH ROW
WHEN OLD.pending = 0
BEGIN
    INSERT OR IGNORE INTO stock_layers_stale (item_id) VALUES (OLD.item_id);
END;

CREATE TRIGGER stock_layers_valuation
AFTER UPDATE OF valuation, tracking ON stock_items
FOR EACH ROW
WHEN OLD.valuation IS NOT NEW.valuation OR OLD.tracking IS NOT NEW.tracking
BEGIN
    INSERT OR IGNORE INTO stock_layers_stale (item_id) VALUES (NEW.id);
END;

-- The layers and places of the file as its moves give them.
INSERT INTO stock_unnamed_items (item_id)
SELECT DISTINCT u.item_id FROM stock_moves u JOIN stock_items i ON i.id = u.item_id
WHERE i.valuation = 'fifo' AND u.qty_milli < 0 AND u.layer_id IS NULL AND substr(u.kind, 1, 8) <> 'transfer';

INSERT INTO stock_layers (item_id, receipt_id, lot_id, received_on, qty_milli, value_cents)
SELECT item_id, receipt_id, lot_id, received_on, qty_milli, value_cents FROM stock_layers_from_moves;

INSERT INTO stock_places (item_id, warehouse_id, lot_id, qty_milli)
SELECT item_id, warehouse_id, COALESCE(lot_id, 0), SUM(qty_milli) FROM stock_moves
GROUP BY item_id, warehouse_id, COALESCE(lot_id, 0);
