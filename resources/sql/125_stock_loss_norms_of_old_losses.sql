-- The losses of goods booked before the norms were kept, that have no record of them yet. A company
-- registered for VAT on the day that charged no VAT on the loss took it as within the norms
-- (ЗДДС чл. 80, ал. 2): so it is recorded. Outside VAT the loss says nothing of the norms: it is
-- recorded as within them too, so nothing is added back, and `assumed` marks it for the accountant
-- to confirm on the tax screen.
ALTER TABLE stock_loss_norms ADD COLUMN assumed INTEGER NOT NULL DEFAULT 0 CHECK (assumed IN (0, 1));

INSERT INTO stock_loss_norms (document_id, within_milli, assumed)
SELECT m.document_id, -SUM(m.qty_milli),
       CASE WHEN NOT EXISTS (SELECT 1 FROM company c WHERE c.id = 1)
              OR EXISTS (SELECT 1 FROM company c WHERE c.id = 1 AND TRIM(COALESCE(c.vat_number, '')) <> ''
                         AND (c.vat_registered_on IS NULL OR c.vat_registered_on = '' OR d.doc_date >= c.vat_registered_on)
                         AND (c.vat_registered_until IS NULL OR c.vat_registered_until = ''
                              OR d.doc_date <= c.vat_registered_until))
            THEN 0 ELSE 1 END
FROM stock_moves m JOIN documents d ON d.id = m.document_id
WHERE m.kind IN ('shortage', 'scrap') AND d.storno_of IS NULL
  AND NOT EXISTS (SELECT 1 FROM stock_loss_norms n WHERE n.document_id = m.document_id)
  AND NOT EXISTS (SELECT 1 FROM entries e WHERE e.document_id = m.document_id AND e.credit_code = '4532')
GROUP BY m.document_id HAVING -SUM(m.qty_milli) > 0;
