-- Every file filed with the agency that names persons keeps the facts it named them with, not only
-- Declaration 1: the quarterly declaration of tax withheld on civil contracts and the annual report of
-- income from employment too. A file is known by its kind and period as the declaration log names it
-- (`kind`, `year`, `month`); a Declaration 1 by the payroll document it was written from, its period
-- left at 0. A file made again for its period names its persons as it first did; the next period
-- names them as they stand.
CREATE TABLE declared_facts_of_files (
    kind TEXT NOT NULL,
    year INTEGER NOT NULL DEFAULT 0,
    month INTEGER NOT NULL DEFAULT 0,
    document_id INTEGER REFERENCES documents (id) ON DELETE CASCADE,
    employee_id INTEGER NOT NULL REFERENCES employees (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    egn TEXT,
    iban TEXT,
    birth_date TEXT,
    disability INTEGER NOT NULL DEFAULT 0
);
INSERT INTO declared_facts_of_files (kind, document_id, employee_id, name, egn, iban, birth_date, disability)
SELECT 'D1', document_id, employee_id, name, egn, iban, birth_date, disability FROM declared_facts;
DROP TABLE declared_facts;
ALTER TABLE declared_facts_of_files RENAME TO declared_facts;
CREATE UNIQUE INDEX declared_facts_filing ON declared_facts (kind, year, month, COALESCE(document_id, 0), employee_id);

-- The civil-contract and annual files filed so far keep the facts they were written with, as far as
-- they are known: a contract's own copy up to the last month it was kept for, the person's facts
-- otherwise. A quarter is logged by its last month.
INSERT OR IGNORE INTO declared_facts (kind, year, month, employee_id, name, egn, iban, birth_date, disability)
SELECT f.kind, f.year, f.month, e.id,
       CASE WHEN f.period <= COALESCE(e.facts_filed_through, 0) THEN e.name ELSE p.name END,
       CASE WHEN f.period <= COALESCE(e.facts_filed_through, 0) THEN e.egn ELSE p.egn END,
       CASE WHEN f.period <= COALESCE(e.facts_filed_through, 0) THEN e.iban ELSE p.iban END,
       CASE WHEN f.period <= COALESCE(e.facts_filed_through, 0) THEN e.birth_date ELSE p.birth_date END,
       CASE WHEN f.period <= COALESCE(e.facts_filed_through, 0) THEN e.disability ELSE p.disability END
FROM (SELECT DISTINCT kind, year, month, year * 100 + CASE WHEN kind = 'SPR73' THEN 12 ELSE month END AS period
      FROM declaration_log WHERE kind IN ('CIVIL', 'SPR73')) f
JOIN employees e ON (f.kind = 'CIVIL') = (e.contract_kind = 'civil')
JOIN persons p ON p.id = e.person_id
WHERE EXISTS (SELECT 1 FROM payroll_lines l WHERE l.employee_id = e.id);
