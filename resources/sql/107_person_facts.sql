-- The person's own facts are kept on the person, once: the name, ЕГН, IBAN, birth date and the
-- mark of reduced working capacity. Each contract read them from a copy of its own, and the copies
-- of one person could disagree; where they do, the newest contract's facts are taken (the latest
-- hiring, then the latest record), and the audit log names what differed (not the ЕГН or IBAN
-- themselves, which the log never holds).
-- A contract's ЕГН no longer moves it between persons: the ЕГН is the person's. It goes first, so
-- that clearing the copies below moves no contract.
DROP TRIGGER IF EXISTS employees_person_egn;

ALTER TABLE persons ADD COLUMN name TEXT NOT NULL DEFAULT '';
ALTER TABLE persons ADD COLUMN egn TEXT;
ALTER TABLE persons ADD COLUMN iban TEXT;
ALTER TABLE persons ADD COLUMN birth_date TEXT;
ALTER TABLE persons ADD COLUMN disability INTEGER NOT NULL DEFAULT 0;

-- The declarations filed before the change were made from the contract's copy: up to the last month
-- filed (yyyymm; a year's declaration counts as its December) a contract whose copy differs from its
-- person's facts keeps its copy, so that they are made again byte for byte. Other copies go.
ALTER TABLE employees ADD COLUMN facts_filed_through INTEGER;

-- A fact the newest contract leaves blank is taken from the newest that holds it: nothing is lost.
UPDATE persons
SET name = COALESCE((SELECT e.name FROM employees e WHERE e.person_id = persons.id AND trim(e.name) <> ''
                     ORDER BY e.hired_on DESC, e.id DESC LIMIT 1), ''),
    egn = (SELECT trim(e.egn) FROM employees e WHERE e.person_id = persons.id AND trim(COALESCE(e.egn, '')) <> ''
           ORDER BY e.hired_on DESC, e.id DESC LIMIT 1),
    iban = (SELECT trim(e.iban) FROM employees e WHERE e.person_id = persons.id AND trim(COALESCE(e.iban, '')) <> ''
            ORDER BY e.hired_on DESC, e.id DESC LIMIT 1),
    birth_date = (SELECT e.birth_date FROM employees e WHERE e.person_id = persons.id AND e.birth_date IS NOT NULL
                  ORDER BY e.hired_on DESC, e.id DESC LIMIT 1),
    disability = COALESCE((SELECT e.disability FROM employees e WHERE e.person_id = persons.id
                           ORDER BY e.hired_on DESC, e.id DESC LIMIT 1), 0);

INSERT INTO audit_log (user_name, action, entity, entity_id, details)
SELECT 'Система', 'Данните на лицето се различаваха по договорите му: взети са от последния договор', 'person', p.id,
       'Договор № ' || e.id || ' се различаваше по: ' ||
       substr(CASE WHEN e.name <> p.name THEN ', име „' || e.name || '“ вместо „' || p.name || '“' ELSE '' END ||
              CASE WHEN NULLIF(trim(COALESCE(e.egn, '')), '') IS NOT p.egn THEN ', ЕГН' ELSE '' END ||
              CASE WHEN NULLIF(trim(COALESCE(e.iban, '')), '') IS NOT p.iban THEN ', IBAN' ELSE '' END ||
              CASE WHEN e.birth_date IS NOT p.birth_date THEN ', дата на раждане' ELSE '' END ||
              CASE WHEN e.disability <> p.disability THEN ', намалена работоспособност' ELSE '' END, 3)
FROM employees e JOIN persons p ON p.id = e.person_id
WHERE e.name <> p.name OR NULLIF(trim(COALESCE(e.egn, '')), '') IS NOT p.egn
   OR NULLIF(trim(COALESCE(e.iban, '')), '') IS NOT p.iban OR e.birth_date IS NOT p.birth_date OR e.disability <> p.disability;

UPDATE employees
SET facts_filed_through = (SELECT MAX(year * 100 + CASE WHEN month BETWEEN 1 AND 12 THEN month ELSE 12 END) FROM declaration_log)
WHERE EXISTS (SELECT 1 FROM persons p WHERE p.id = employees.person_id
              AND (employees.name <> p.name OR NULLIF(trim(COALESCE(employees.egn, '')), '') IS NOT p.egn
                   OR NULLIF(trim(COALESCE(employees.iban, '')), '') IS NOT p.iban
                   OR employees.birth_date IS NOT p.birth_date OR employees.disability <> p.disability));

UPDATE employees SET name = '', egn = NULL, iban = NULL, birth_date = NULL, disability = 0
WHERE facts_filed_through IS NULL;

CREATE INDEX persons_egn ON persons (egn);

