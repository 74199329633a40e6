-- The notes that lower or raise an invoice's item, and what each adds to it: a credit note (КИ, КИП)
-- or a negative protocol (ПР) to an invoice, its VAT base with its VAT (a reverse-charge protocol's VAT
-- is no part of what is owed). Whether a note counts, and from which day, is its document's: posted
-- and not reversed, as a payment counts.
CREATE VIEW invoice_notes AS
SELECT n.id AS id, n.related_doc_id AS related_doc_id, n.status AS status, n.doc_date AS doc_date,
       COALESCE(n.vat_base_cents, 0) + CASE WHEN n.kind = 'vop' THEN 0 ELSE COALESCE(n.vat_amount_cents, 0) END
           AS amount_cents,
       COALESCE(n.fx_base_cents, 0) + CASE WHEN n.kind = 'vop' THEN 0 ELSE COALESCE(n.fx_vat_cents, 0) END
           AS fx_amount_cents
FROM documents n
WHERE n.related_doc_id IS NOT NULL
  AND (n.type_code IN ('КИ', 'КИП') OR (n.type_code = 'ПР' AND n.vat_base_cents < 0));
