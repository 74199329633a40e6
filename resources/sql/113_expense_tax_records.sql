-- The program's own orders of the tax on expenses of a year, draft or posted, with the expense account
-- they charge (or reduce): what is accrued already, and the accounts a next accrual proposes, are read
-- here, never from a document's text.
CREATE TABLE expense_tax_accruals (
    document_id INTEGER PRIMARY KEY REFERENCES documents (id) ON DELETE CASCADE,
    year INTEGER NOT NULL,
    expense_account TEXT NOT NULL
);

-- The orders made before, by their basis and the notes their single line was written with.
INSERT OR IGNORE INTO expense_tax_accruals (document_id, year, expense_account)
SELECT d.id, CAST(substr(d.doc_date, 1, 4) AS INTEGER),
       CASE WHEN e.note = 'Намален данък върху разходите' THEN e.credit_code ELSE e.debit_code END
FROM documents d
JOIN entries e ON e.document_id = d.id
WHERE d.storno_of IS NULL AND d.basis LIKE 'Данък върху разходите за %'
  AND (e.note = d.basis OR e.note = 'Намален данък върху разходите');
