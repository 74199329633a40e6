-- An account's lines are found through the covering indexes on
-- (debit_code, document_id, amount_cents) and (credit_code, ...): the
-- single-column indexes on the account codes are their prefixes, and every
-- line written paid for them twice.
DROP INDEX entries_debit;
DROP INDEX entries_credit;
