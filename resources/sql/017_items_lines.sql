-- setup_admin: the address of partners

ALTER TABLE partners ADD COLUMN address TEXT;

-- stock_payroll: the catalogue also holds services, with the prices, VAT and accounts of invoice lines

-- Existing rows were all kept in stock, so they stay goods.
ALTER TABLE stock_items ADD COLUMN kind TEXT NOT NULL DEFAULT 'goods';
ALTER TABLE stock_items ADD COLUMN sale_price_micros INTEGER;
ALTER TABLE stock_items ADD COLUMN purchase_price_micros INTEGER;
ALTER TABLE stock_items ADD COLUMN vat_rate_micros INTEGER NOT NULL DEFAULT 20000000;
ALTER TABLE stock_items ADD COLUMN vat_deal TEXT;
ALTER TABLE stock_items ADD COLUMN income_account TEXT;
ALTER TABLE stock_items ADD COLUMN expense_account TEXT;
ALTER TABLE stock_items ADD COLUMN description TEXT NOT NULL DEFAULT '';
