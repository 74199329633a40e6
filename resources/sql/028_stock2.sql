-- The warehouse from which sales invoices issue goods

INSERT OR IGNORE INTO settings (key, value) VALUES
    ('stock.sale_warehouse', '1');

-- Warehouses, lots, value adjustments, reservations and the stock data of items

CREATE TABLE warehouses (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    object_id INTEGER DEFAULT NULL REFERENCES objects (id),
    active INTEGER NOT NULL DEFAULT 1
);

-- Every move written before warehouses existed lies in this one, and it can never be stopped.
INSERT INTO warehouses (id, code, name, object_id, active) VALUES (1, 'ОС', 'Основен склад', NULL, 1);

CREATE TABLE stock_lots (
    id INTEGER PRIMARY KEY,
    item_id INTEGER NOT NULL REFERENCES stock_items (id),
    lot_no TEXT NOT NULL,
    expiry_date TEXT,
    UNIQUE (item_id, lot_no)
);

-- Value changes without a quantity; those of a draft document go with it.
CREATE TABLE stock_adjustments (
    id INTEGER PRIMARY KEY,
    item_id INTEGER NOT NULL REFERENCES stock_items (id),
    lot_id INTEGER,
    move_id INTEGER,
    document_id INTEGER REFERENCES documents (id) ON DELETE CASCADE,
    adj_date TEXT NOT NULL,
    value_cents INTEGER NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('landed', 'impairment')),
    note TEXT NOT NULL DEFAULT ''
);

CREATE INDEX stock_adjustments_item ON stock_adjustments (item_id, adj_date);

-- Rows are never deleted: a release only sets the flag.
CREATE TABLE stock_reservations (
    id INTEGER PRIMARY KEY,
    item_id INTEGER NOT NULL REFERENCES stock_items (id),
    warehouse_id INTEGER NOT NULL DEFAULT 1,
    qty_milli INTEGER NOT NULL CHECK (qty_milli > 0),
    for_text TEXT NOT NULL DEFAULT '',
    until_date TEXT,
    released INTEGER NOT NULL DEFAULT 0,
    created_by TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

-- Older moves default to the main warehouse, no lot and no kind.
ALTER TABLE stock_moves ADD COLUMN warehouse_id INTEGER NOT NULL DEFAULT 1;
ALTER TABLE stock_moves ADD COLUMN lot_id INTEGER;
ALTER TABLE stock_moves ADD COLUMN kind TEXT NOT NULL DEFAULT '';

CREATE INDEX stock_moves_item_place ON stock_moves (item_id, warehouse_id, lot_id);

ALTER TABLE stock_items ADD COLUMN group_name TEXT NOT NULL DEFAULT '';
ALTER TABLE stock_items ADD COLUMN barcode TEXT NOT NULL DEFAULT '';
ALTER TABLE stock_items ADD COLUMN min_qty_milli INTEGER NOT NULL DEFAULT 0;
ALTER TABLE stock_items ADD COLUMN max_qty_milli INTEGER NOT NULL DEFAULT 0;
ALTER TABLE stock_items ADD COLUMN valuation TEXT NOT NULL DEFAULT 'average';
ALTER TABLE stock_items ADD COLUMN tracking TEXT NOT NULL DEFAULT '';
