-- What the settlements of payments pay of each item, with the days each counts on (document_counting).
CREATE VIEW item_payments AS
SELECT CASE WHEN s.invoice_doc_id IS NULL THEN 'item:' || s.open_item_id ELSE 'doc:' || s.invoice_doc_id END AS item_key,
       s.payment_doc_id AS document_id,
       s.amount_cents AS amount_cents,
       COALESCE(s.fx_amount_cents, 0) AS fx_amount_cents,
       c.counts_from AS counts_from,
       c.counts_until AS counts_until
FROM settlements s
JOIN document_counting c ON c.id = s.payment_doc_id;
