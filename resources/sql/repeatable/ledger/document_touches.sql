-- A document whose items are to be worked out afresh, as it stands (its id, the invoice it is a note
-- to, the document it reverses) and, for a change, as it stood before; it holds no rows.
CREATE VIEW document_touches AS
SELECT NULL AS id, NULL AS related_doc_id, NULL AS storno_of, NULL AS was_id, NULL AS was_related_doc_id,
       NULL AS was_storno_of WHERE 0;
