-- What the revaluations add in euro to the items in a currency: a revaluation counts as its document does
-- (document_counting), and also only from the day it revalues as of.
CREATE VIEW item_revaluations AS
SELECT f.item_key AS item_key,
       f.document_id AS document_id,
       f.amount_cents AS amount_cents,
       0 AS fx_amount_cents,
       max(c.counts_from, f.as_of) AS counts_from,
       c.counts_until AS counts_until
FROM fx_revaluations f
JOIN document_counting c ON c.id = f.document_id;
