-- A sale reads what each warehouse holds from stock_places and the moves of its goods by item
-- and date; the index of the moves by item, warehouse and lot was written by every move and is
-- no longer read.
DROP INDEX stock_moves_item_place;

-- An issue reads what its goods' open layers hold from their index alone.
DROP INDEX stock_layers_open;
CREATE INDEX stock_layers_open ON stock_layers (item_id, received_on, receipt_id, qty_milli, value_cents, lot_id)
WHERE qty_milli > 0;
