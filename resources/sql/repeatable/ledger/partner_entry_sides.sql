-- Each line of a posted document on a partner's account (40, 41), signed as it adds to the balance, with the
-- day it lowered the account where the document names nothing it paid (no settlement, note or storno).
-- A customer's account (41) is lowered by a credit, a supplier's (40) by a debit.
CREATE VIEW partner_entry_sides AS
SELECT e.document_id AS document_id, COALESCE(e.partner_id, d.partner_id) AS partner_id, e.debit_code AS account_code,
       e.amount_cents AS amount_cents,
       CASE WHEN CASE WHEN substr(e.debit_code, 1, 2) = '41' THEN e.amount_cents < 0 ELSE e.amount_cents > 0 END
                 AND d.storno_of IS NULL AND d.related_doc_id IS NULL
                 AND NOT EXISTS (SELECT 1 FROM settlements s WHERE s.payment_doc_id = d.id) THEN d.doc_date END
           AS unnamed_day
FROM entries e JOIN documents d ON d.id = e.document_id
WHERE d.status = 'posted' AND e.debit_code >= '40' AND e.debit_code < '42'
  AND COALESCE(e.partner_id, d.partner_id) IS NOT NULL
UNION ALL
SELECT e.document_id, COALESCE(e.partner_id, d.partner_id), e.credit_code, -e.amount_cents,
       CASE WHEN CASE WHEN substr(e.credit_code, 1, 2) = '41' THEN e.amount_cents > 0 ELSE e.amount_cents < 0 END
                 AND d.storno_of IS NULL AND d.related_doc_id IS NULL
                 AND NOT EXISTS (SELECT 1 FROM settlements s WHERE s.payment_doc_id = d.id) THEN d.doc_date END
FROM entries e JOIN documents d ON d.id = e.document_id
WHERE d.status = 'posted' AND e.credit_code >= '40' AND e.credit_code < '42'
  AND COALESCE(e.partner_id, d.partner_id) IS NOT NULL;
