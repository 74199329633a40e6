-- An item as the documents, notes, payments and revaluations make it: a posted invoice, note or protocol
-- with a VAT base that is neither a storno nor a note to an invoice (invoice_notes). Its amount is what it says less
-- what it says was paid before it, with the notes lowering it that no storno cancelled and, for an item
-- in a currency, the revaluations of posted documents not reversed. A payment counts once posted and not
-- reversed by a storno; a draft payment's part is pending.
CREATE VIEW invoice_items_worked AS
SELECT d.id AS document_id,
       d.type_code AS type_code,
       COALESCE(d.number, '') AS number,
       CASE WHEN d.kind = 'sell' THEN 'R' ELSE 'P' END AS side,
       COALESCE(d.partner_id, 0) AS partner_id,
       d.doc_date AS doc_date,
       d.due_date AS due_date,
       COALESCE(d.currency, '') AS currency,
       CASE WHEN d.kind = 'vop' THEN d.vat_base_cents ELSE d.vat_base_cents + COALESCE(d.vat_amount_cents, 0) END
           - COALESCE(d.prepaid_cents, 0)
           + COALESCE((SELECT SUM(n.amount_cents) FROM invoice_notes n
                       WHERE n.related_doc_id = d.id AND n.status = 'posted'
                         AND NOT EXISTS (SELECT 1 FROM documents nr WHERE nr.storno_of = n.id)), 0)
           + CASE WHEN COALESCE(d.currency, '') = '' THEN 0
                  ELSE COALESCE((SELECT SUM(f.amount_cents) FROM fx_revaluations f JOIN documents p ON p.id = f.document_id
                                 WHERE f.item_key = 'doc:' || d.id AND p.status = 'posted'
                                   AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) END
           AS amount_cents,
       CASE WHEN d.currency IS NULL THEN 0
            WHEN d.kind = 'vop' THEN COALESCE(d.fx_base_cents, 0)
            ELSE COALESCE(d.fx_base_cents, 0) + COALESCE(d.fx_vat_cents, 0) END
           - COALESCE(d.fx_prepaid_cents, 0)
           + COALESCE((SELECT SUM(n.fx_amount_cents) FROM invoice_notes n
                       WHERE n.related_doc_id = d.id AND n.status = 'posted'
                         AND NOT EXISTS (SELECT 1 FROM documents nr WHERE nr.storno_of = n.id)), 0)
           AS fx_amount_cents,
       COALESCE((SELECT SUM(s.amount_cents) FROM settlements s JOIN documents p ON p.id = s.payment_doc_id
                 WHERE s.invoice_doc_id = d.id AND p.status = 'posted'
                   AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) AS paid_cents,
       COALESCE((SELECT SUM(s.amount_cents) FROM settlements s JOIN documents p ON p.id = s.payment_doc_id
                 WHERE s.invoice_doc_id = d.id AND p.status <> 'posted'), 0) AS pending_cents,
       CASE WHEN COALESCE(d.currency, '') = '' THEN 0
            ELSE COALESCE((SELECT SUM(COALESCE(s.fx_amount_cents, 0)) FROM settlements s
                           JOIN documents p ON p.id = s.payment_doc_id
                           WHERE s.invoice_doc_id = d.id AND p.status = 'posted'
                             AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) END
           AS fx_paid_cents,
       CASE WHEN COALESCE(d.currency, '') = '' THEN 0
            ELSE COALESCE((SELECT SUM(f.amount_cents) FROM fx_revaluations f JOIN documents p ON p.id = f.document_id
                           WHERE f.item_key = 'doc:' || d.id AND p.status = 'posted'
                             AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) END
           AS revaluation_cents,
       EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) AS reversed
FROM documents d
WHERE d.status = 'posted' AND d.storno_of IS NULL AND d.vat_base_cents IS NOT NULL AND d.kind IN ('sell', 'buy', 'vop')
  AND NOT EXISTS (SELECT 1 FROM invoice_notes n WHERE n.id = d.id);
