-- The limitation a receivable written off runs out by, in years from the day it fell due: five for
-- most claims (ЗЗД, чл. 110), three for pay for work, damages and penalties of a contract not kept,
-- rent, interest and other periodic payments (ЗЗД, чл. 111). The user names it with the write-off.
ALTER TABLE receivable_write_offs ADD COLUMN limitation_years INTEGER NOT NULL DEFAULT 5
    CHECK (limitation_years IN (3, 5));

-- The program's own orders of the corporate tax of a year, draft or posted, with the expense account
-- they charge (or reduce): the income statement and the tax computation find them here.
CREATE TABLE corporate_tax_accruals (
    document_id INTEGER PRIMARY KEY REFERENCES documents (id) ON DELETE CASCADE,
    year INTEGER NOT NULL,
    expense_account TEXT NOT NULL
);

-- The orders made before, by the notes their single line was written with.
INSERT OR IGNORE INTO corporate_tax_accruals (document_id, year, expense_account)
SELECT d.id, CAST(substr(d.doc_date, 1, 4) AS INTEGER),
       CASE WHEN e.note = 'Начислен корпоративен данък' THEN e.debit_code ELSE e.credit_code END
FROM documents d
JOIN entries e ON e.document_id = d.id
WHERE d.storno_of IS NULL AND d.basis LIKE 'Корпоративен данък за %'
  AND e.note IN ('Начислен корпоративен данък', 'Намален корпоративен данък');

-- They were found by those notes through this index.
DROP INDEX IF EXISTS entries_tax_notes;
