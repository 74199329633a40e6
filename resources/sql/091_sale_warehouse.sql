-- The warehouse an invoice's goods leave

-- NULL: the company's sale warehouse (the setting stock.sale_warehouse).
ALTER TABLE documents ADD COLUMN sale_warehouse_id INTEGER;
