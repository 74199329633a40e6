-- An item carried from before the company's first period: on 41 a receivable, else a payable.
CREATE VIEW opening_items_worked AS
SELECT o.id AS open_item_id,
       '' AS type_code,
       o.number AS number,
       CASE WHEN substr(o.account_code, 1, 2) = '41' THEN 'R' ELSE 'P' END AS side,
       o.partner_id AS partner_id,
       o.doc_date AS doc_date,
       o.due_date AS due_date,
       COALESCE(o.currency, '') AS currency,
       o.amount_cents
           + CASE WHEN COALESCE(o.currency, '') = '' THEN 0
                  ELSE COALESCE((SELECT SUM(f.amount_cents) FROM fx_revaluations f JOIN documents p ON p.id = f.document_id
                                 WHERE f.item_key = 'item:' || o.id AND p.status = 'posted'
                                   AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) END
           AS amount_cents,
       COALESCE(o.fx_amount_cents, 0) AS fx_amount_cents,
       COALESCE((SELECT SUM(s.amount_cents) FROM settlements s JOIN documents p ON p.id = s.payment_doc_id
                 WHERE s.open_item_id = o.id AND p.status = 'posted'
                   AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) AS paid_cents,
       COALESCE((SELECT SUM(s.amount_cents) FROM settlements s JOIN documents p ON p.id = s.payment_doc_id
                 WHERE s.open_item_id = o.id AND p.status <> 'posted'), 0) AS pending_cents,
       CASE WHEN COALESCE(o.currency, '') = '' THEN 0
            ELSE COALESCE((SELECT SUM(COALESCE(s.fx_amount_cents, 0)) FROM settlements s
                           JOIN documents p ON p.id = s.payment_doc_id
                           WHERE s.open_item_id = o.id AND p.status = 'posted'
                             AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) END
           AS fx_paid_cents,
       CASE WHEN COALESCE(o.currency, '') = '' THEN 0
            ELSE COALESCE((SELECT SUM(f.amount_cents) FROM fx_revaluations f JOIN documents p ON p.id = f.document_id
                           WHERE f.item_key = 'item:' || o.id AND p.status = 'posted'
                             AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)), 0) END
           AS revaluation_cents,
       0 AS reversed
FROM open_items o;
