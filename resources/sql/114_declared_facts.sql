-- The person's facts as each filed Declaration 1 declared them, kept with the payroll document it was
-- written from. A name or ЕГН corrected after a month was filed changes what later months declare,
-- never a month already filed: made again, its file is the same byte for byte. A month reversed and
-- run again is a new document and declares the facts as they stand, so a correction of a filed month
-- carries what was corrected.
CREATE TABLE declared_facts (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    employee_id INTEGER NOT NULL REFERENCES employees (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    egn TEXT,
    iban TEXT,
    birth_date TEXT,
    disability INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (document_id, employee_id)
);

-- The months filed so far keep the facts they were written with: a contract's own copy up to the last
-- month it was kept for, the person's facts otherwise.
INSERT OR IGNORE INTO declared_facts (document_id, employee_id, name, egn, iban, birth_date, disability)
SELECT l.document_id, l.employee_id,
       CASE WHEN f.period <= COALESCE(e.facts_filed_through, 0) THEN e.name ELSE p.name END,
       CASE WHEN f.period <= COALESCE(e.facts_filed_through, 0) THEN e.egn ELSE p.egn END,
       CASE WHEN f.period <= COALESCE(e.facts_filed_through, 0) THEN e.iban ELSE p.iban END,
       CASE WHEN f.period <= COALESCE(e.facts_filed_through, 0) THEN e.birth_date ELSE p.birth_date END,
       CASE WHEN f.period <= COALESCE(e.facts_filed_through, 0) THEN e.disability ELSE p.disability END
FROM (SELECT DISTINCT document_id, year * 100 + month AS period FROM declaration_log
      WHERE kind = 'D1' AND document_id IS NOT NULL) f
JOIN payroll_lines l ON l.document_id = f.document_id
JOIN employees e ON e.id = l.employee_id
JOIN persons p ON p.id = e.person_id;
