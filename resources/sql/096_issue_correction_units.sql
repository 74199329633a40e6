-- The units of an issue that a correction of its cost lay on

-- A change of value booked after goods left (a supplier's rebate, delivery costs, the reversal of
-- either or of a write-down) passes the share of the goods issued on to their cost, and each issue
-- keeps what it took: units it gives back later (a customer's return, its reversal) bring their
-- part back with them, and the change reversed takes back from the goods held what came back so.
-- The units are those the issue held of the receipt's layer (first in, first out) or of the item,
-- or its lot, when the share was passed.
ALTER TABLE stock_issue_corrections ADD COLUMN qty_milli INTEGER NOT NULL DEFAULT 0;

-- The reversals of changes written before kept no units: they lay on all the issue's units.
UPDATE stock_issue_corrections SET qty_milli = COALESCE((
    SELECT -SUM(m.qty_milli) FROM stock_moves m JOIN stock_items i ON i.id = m.item_id
    WHERE m.document_id = stock_issue_corrections.issue_document_id AND m.item_id = stock_issue_corrections.item_id
      AND m.qty_milli < 0 AND substr(m.kind, 1, 8) <> 'transfer'
      AND (i.valuation <> 'fifo' OR stock_issue_corrections.move_id IS NULL OR m.layer_id = stock_issue_corrections.move_id)
      AND (i.valuation <> 'specific' OR i.tracking = '' OR stock_issue_corrections.lot_id IS NULL
           OR m.lot_id = stock_issue_corrections.lot_id)), 0);

-- The corrections a change booked, read when it is reversed.
CREATE INDEX stock_issue_corrections_document ON stock_issue_corrections (document_id);
