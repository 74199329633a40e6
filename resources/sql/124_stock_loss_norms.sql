-- A shortage or a scrap of goods keeps how much of it lies within the norms of natural loss or of
-- technological waste: the profit tax recognises the cost of that part only, and the VAT charged on
-- the rest is not recognised either. A loss booked before, as within the norms, was so in whole.
CREATE TABLE stock_loss_norms (
    document_id INTEGER PRIMARY KEY REFERENCES documents(id) ON DELETE CASCADE,
    within_milli INTEGER NOT NULL CHECK (within_milli >= 0)
);

INSERT INTO stock_loss_norms (document_id, within_milli)
SELECT document_id, -SUM(qty_milli) FROM stock_moves
WHERE kind IN ('shortage', 'scrap') AND document_id IS NOT NULL AND note LIKE '%в рамките на нормите%'
GROUP BY document_id HAVING -SUM(qty_milli) > 0;
