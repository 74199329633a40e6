-- Everything that changes an item, each with the days it counts on: a payment's settlement ('paid',
-- item_payments), a note to an invoice ('note', item_notes) and a revaluation of an item in a currency
-- ('revaluation', item_revaluations). The amounts are in euro, fx_amount_cents in the item's currency.
CREATE VIEW item_changes AS
SELECT item_key, 'paid' AS kind, document_id, amount_cents, fx_amount_cents, counts_from, counts_until FROM item_payments
UNION ALL
SELECT item_key, 'note', document_id, amount_cents, fx_amount_cents, counts_from, counts_until FROM item_notes
UNION ALL
SELECT item_key, 'revaluation', document_id, amount_cents, fx_amount_cents, counts_from, counts_until FROM item_revaluations;
