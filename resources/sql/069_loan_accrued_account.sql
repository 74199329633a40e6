-- Interest accrued at a month's end is owed, or receivable, within a year: it waits on an account of
-- its own until the instalment pays it, not on the loan's principal. Empty, the program takes 499 for
-- a loan taken or a lease and 498 for a loan given or a deposit. An accrual keeps the account it was
-- booked on; one from before has none and sits on the principal account.
ALTER TABLE loans ADD COLUMN accrued_account TEXT REFERENCES accounts (code);
ALTER TABLE loan_accruals ADD COLUMN account_code TEXT REFERENCES accounts (code);
