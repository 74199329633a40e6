-- The lines of the program's own orders of the provision for unused leave, draft or posted: which line
-- charges (or takes back) the pay and which the contributions. The income statement, the corporate tax
-- and the next accrual read the provision here, and a storno's lines by its storno_of and their numbers,
-- never from a document's text.
CREATE TABLE leave_provision_lines (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    line_no INTEGER NOT NULL,
    part TEXT NOT NULL CHECK (part IN ('pay', 'contributions')),
    PRIMARY KEY (document_id, line_no)
) WITHOUT ROWID;

-- The orders made before, by their basis and the notes their lines were written with.
INSERT OR IGNORE INTO leave_provision_lines (document_id, line_no, part)
SELECT d.id, e.line_no,
       CASE WHEN e.note LIKE '%Възнаграждения за неизползвани отпуски' THEN 'pay' ELSE 'contributions' END
FROM documents d
JOIN entries e ON e.document_id = d.id
WHERE d.storno_of IS NULL AND d.basis LIKE 'Провизия за неизползвани отпуски %'
  AND (e.note LIKE '%Възнаграждения за неизползвани отпуски' OR e.note LIKE '%Осигуровки върху неизползвани отпуски');

-- Every posting wrote through this index for the notes above; the record is read in its place.
DROP INDEX IF EXISTS entries_leave_provision;
