-- The amount in its currency that an opening balance of an account kept in a currency holds

-- Money held in dollars is restated from its dollars: an opening balance in euro alone would be worth
-- nothing at the first revaluation. Both are NULL for a balance in euro.
ALTER TABLE opening_balances ADD COLUMN currency TEXT;
ALTER TABLE opening_balances ADD COLUMN fx_amount_cents INTEGER;
