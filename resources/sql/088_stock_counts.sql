-- Counts that found what the books hold

-- A count that finds the book quantity books nothing, yet what lay in the warehouse on its day is
-- known: a move of the same goods dated on or before it would change what was counted, and is
-- refused as one before any other count.
CREATE TABLE stock_counts (
    id INTEGER PRIMARY KEY,
    item_id INTEGER NOT NULL REFERENCES stock_items (id),
    warehouse_id INTEGER NOT NULL,
    lot_id INTEGER,
    count_date TEXT NOT NULL,
    counted_milli INTEGER NOT NULL,
    created_by TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX stock_counts_item ON stock_counts (item_id, count_date);
