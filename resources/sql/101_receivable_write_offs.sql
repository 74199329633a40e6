-- A receivable written off as uncollectible: the expense of the write-off, and the impairment its allowance
-- held, count for the corporate tax only from the year one of the circumstances of ЗКПО, чл. 37, ал. 1
-- occurs: the limitation running out from the day it fell due, or a transfer for value, an insolvency
-- plan, a court decision or the debtor's deletion, which the user records.
CREATE TABLE receivable_write_offs (
    document_id INTEGER PRIMARY KEY REFERENCES documents (id) ON DELETE CASCADE,
    item_key TEXT NOT NULL,
    due_date TEXT NOT NULL
);

CREATE TABLE receivable_tax_grounds (
    item_key TEXT PRIMARY KEY,
    ground TEXT NOT NULL CHECK (ground IN ('transfer', 'insolvency', 'court', 'deleted')),
    ground_date TEXT NOT NULL,
    created_by TEXT NOT NULL DEFAULT ''
);

-- The write-offs made before, by the order each of them was booked with.
INSERT OR IGNORE INTO receivable_write_offs (document_id, item_key, due_date)
SELECT d.id,
       CASE WHEN s.invoice_doc_id IS NULL THEN 'item:' || s.open_item_id ELSE 'doc:' || s.invoice_doc_id END,
       COALESCE(i.due_date, i.doc_date, o.due_date, o.doc_date, d.doc_date)
FROM documents d
JOIN settlements s ON s.payment_doc_id = d.id
LEFT JOIN documents i ON i.id = s.invoice_doc_id
LEFT JOIN open_items o ON o.id = s.open_item_id
WHERE d.storno_of IS NULL AND d.basis LIKE 'Отписване на вземане по %';
