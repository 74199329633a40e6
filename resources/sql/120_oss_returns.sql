-- The OSS returns the company has filed, by quarter ("2026-1"): a supply of a filed quarter, or a change to it, is
-- declared in the first open return as a correction of that quarter (Регламент за изпълнение (ЕС) № 282/2011, чл. 61).
CREATE TABLE oss_filed_quarters (
    yq TEXT PRIMARY KEY,
    filed_at TEXT NOT NULL,
    filed_by TEXT NOT NULL DEFAULT ''
);

-- The OSS return that declares a posted document of the scheme (`quarter`), and the quarter of the supply it declares
-- or corrects (`supply_quarter`); kept at posting, so a return once filed stays as declared.
CREATE TABLE oss_declared (
    document_id INTEGER PRIMARY KEY REFERENCES documents(id),
    quarter TEXT NOT NULL,
    supply_quarter TEXT NOT NULL
);

-- Documents posted before: the quarter of the month their VAT was reported in, as the return read them, correcting
-- the quarter of the sale's own day.
INSERT INTO oss_declared (document_id, quarter, supply_quarter)
SELECT d.id,
       (SELECT substr(MIN(v.period), 1, 4) || '-' || ((CAST(substr(MIN(v.period), 6, 2) AS INTEGER) + 2) / 3)
          FROM vat_entries v WHERE v.document_id = d.id),
       substr(COALESCE(r.doc_date, o.doc_date, d.doc_date), 1, 4) || '-'
           || ((CAST(substr(COALESCE(r.doc_date, o.doc_date, d.doc_date), 6, 2) AS INTEGER) + 2) / 3)
  FROM documents d
  LEFT JOIN documents o ON o.id = COALESCE(d.storno_of, d.related_doc_id)
  LEFT JOIN documents r ON r.id = o.related_doc_id
 WHERE d.kind = 'sell' AND d.status = 'posted' AND COALESCE(d.oss_country, o.oss_country, r.oss_country) IS NOT NULL
   AND EXISTS (SELECT 1 FROM vat_entries v WHERE v.document_id = d.id);
