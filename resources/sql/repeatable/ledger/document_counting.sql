-- When a document counts in the figures of a day: a posted document from its own date on, until the day of the
-- first storno that reverses it; a draft on no day. A day counts it when counts_from is on or before it and
-- counts_until is after it or none; today's figures count it when it is posted and no storno reverses it.
CREATE VIEW document_counting AS
SELECT d.id AS id,
       CASE WHEN d.status = 'posted' THEN d.doc_date END AS counts_from,
       (SELECT MIN(r.doc_date) FROM documents r WHERE r.storno_of = d.id) AS counts_until
FROM documents d;
