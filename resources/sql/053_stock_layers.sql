-- Which receipt each issue of first-in first-out goods took its units and cost from

-- An issue names the receipt move whose layer it drew on; a reversal copies the name, so that the
-- units go back, at the cost they left with, into the layer they came from, and the reversal of a
-- receipt names the receipt itself and empties its layer. Moves written before this column, and
-- the moves of goods valued otherwise, name none.
ALTER TABLE stock_moves ADD COLUMN layer_id INTEGER;

CREATE INDEX stock_moves_layer ON stock_moves (layer_id) WHERE layer_id IS NOT NULL;
CREATE INDEX stock_adjustments_move ON stock_adjustments (move_id) WHERE move_id IS NOT NULL;

-- The documents that pass the share of delivery costs belonging to goods already issued on to
-- where those issues' cost went; the costs' own document names what it spread, and counts these
-- as spread while they stand.
CREATE TABLE stock_landed_issued (
    document_id INTEGER PRIMARY KEY REFERENCES documents (id) ON DELETE CASCADE,
    cost_document_id INTEGER NOT NULL REFERENCES documents (id)
);

CREATE INDEX stock_landed_issued_cost ON stock_landed_issued (cost_document_id);
