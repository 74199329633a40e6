-- What each note adds to its invoice's item (invoice_notes), with the days it counts on (document_counting).
CREATE VIEW item_notes AS
SELECT 'doc:' || n.related_doc_id AS item_key,
       n.id AS document_id,
       n.amount_cents AS amount_cents,
       n.fx_amount_cents AS fx_amount_cents,
       c.counts_from AS counts_from,
       c.counts_until AS counts_until
FROM invoice_notes n
JOIN document_counting c ON c.id = n.id;
