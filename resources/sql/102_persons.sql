-- The person a contract is with. One person may hold several contracts with the company (a labour
-- contract and a contract of management, a civil contract beside them, a new contract after an
-- old one ended), and the law sets caps, reliefs, the equalisation and the days of incapacity for
-- the person, not the contract. Every contract points to its person; the records of one ЕГН are
-- one person, numbered by the first of them, and a record without an ЕГН is a person of its own.
CREATE TABLE persons (
    id INTEGER PRIMARY KEY
);

ALTER TABLE employees ADD COLUMN person_id INTEGER REFERENCES persons (id);

INSERT INTO persons (id)
SELECT DISTINCT CASE WHEN trim(COALESCE(e.egn, '')) = '' THEN e.id
                     ELSE (SELECT MIN(x.id) FROM employees x WHERE trim(x.egn) = trim(e.egn)) END
FROM employees e;
UPDATE employees
SET person_id = CASE WHEN trim(COALESCE(egn, '')) = '' THEN id
                     ELSE (SELECT MIN(x.id) FROM employees x WHERE trim(x.egn) = trim(employees.egn)) END;

CREATE INDEX employees_person ON employees (person_id);

-- The triggers that give a new or corrected record its person are made from their current
-- definitions (repeatable/payroll/employees_person_*.sql) after the migrations.
