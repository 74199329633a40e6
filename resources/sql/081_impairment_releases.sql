-- What a release or a write-off took of the allowance of an impaired item: once the customer has paid
-- what an impairment covered, or the item is written off, that part of the allowance no longer stands,
-- and what still stands is what the program offers to release.
CREATE TABLE impairment_releases (
    id INTEGER PRIMARY KEY,
    item_key TEXT NOT NULL,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    amount_cents INTEGER NOT NULL CHECK (amount_cents > 0)
);

CREATE INDEX impairment_releases_item ON impairment_releases (item_key);

-- The write-offs made before: each debited the allowance of the item it settled.
INSERT INTO impairment_releases (item_key, document_id, amount_cents)
SELECT k.item_key, d.id, SUM(e.amount_cents)
FROM (SELECT DISTINCT i.item_key, ie.credit_code AS code FROM impairments i
      JOIN entries ie ON ie.document_id = i.document_id) k
JOIN documents d ON d.storno_of IS NULL AND EXISTS (
    SELECT 1 FROM settlements s WHERE s.payment_doc_id = d.id
       AND k.item_key = CASE WHEN s.invoice_doc_id IS NULL THEN 'item:' || s.open_item_id
                             ELSE 'doc:' || s.invoice_doc_id END)
JOIN entries e ON e.document_id = d.id AND e.debit_code = k.code
GROUP BY k.item_key, d.id
HAVING SUM(e.amount_cents) > 0;
