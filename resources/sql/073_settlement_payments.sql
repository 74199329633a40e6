-- The settlements of one payment, read by the payment: whether a document
-- that lowered a partner's account named what it paid.
CREATE INDEX settlements_payment ON settlements (payment_doc_id);
