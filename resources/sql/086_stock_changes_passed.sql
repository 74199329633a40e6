-- What a change of the value of one receipt's goods passed on to the goods already issued

-- A rebate, a price note or delivery costs on a receipt stay on the goods still held
-- (value_cents) and follow the goods issued to where their cost went (passed_cents): the two
-- together are what the change made of the receipt's price. Goods of the receipt sent back to the
-- supplier later leave at that price.
ALTER TABLE stock_adjustments ADD COLUMN passed_cents INTEGER NOT NULL DEFAULT 0;
