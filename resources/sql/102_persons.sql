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

-- A new record joins the person of its ЕГН, or is a new person.
CREATE TRIGGER employees_person_insert AFTER INSERT ON employees WHEN NEW.person_id IS NULL
BEGIN
    INSERT INTO persons (id)
    SELECT NULL WHERE NOT EXISTS (SELECT 1 FROM employees x WHERE x.id <> NEW.id AND x.person_id IS NOT NULL
                                  AND trim(COALESCE(NEW.egn, '')) <> '' AND trim(x.egn) = trim(NEW.egn));
    UPDATE employees
    SET person_id = COALESCE((SELECT x.person_id FROM employees x WHERE x.id <> NEW.id AND x.person_id IS NOT NULL
                              AND trim(COALESCE(NEW.egn, '')) <> '' AND trim(x.egn) = trim(NEW.egn)
                              ORDER BY x.id LIMIT 1),
                             last_insert_rowid())
    WHERE id = NEW.id;
END;

-- A corrected ЕГН moves the record to the person of that ЕГН, or parts it from the records of the
-- old one as a person of its own.
CREATE TRIGGER employees_person_egn AFTER UPDATE OF egn ON employees
WHEN trim(COALESCE(NEW.egn, '')) <> trim(COALESCE(OLD.egn, ''))
BEGIN
    INSERT INTO persons (id)
    SELECT NULL WHERE NOT EXISTS (SELECT 1 FROM employees x WHERE x.id <> NEW.id AND trim(COALESCE(NEW.egn, '')) <> ''
                                  AND trim(x.egn) = trim(NEW.egn))
                  AND EXISTS (SELECT 1 FROM employees x WHERE x.id <> NEW.id AND x.person_id = NEW.person_id);
    UPDATE employees
    SET person_id = COALESCE((SELECT x.person_id FROM employees x WHERE x.id <> NEW.id AND trim(COALESCE(NEW.egn, '')) <> ''
                              AND trim(x.egn) = trim(NEW.egn) ORDER BY x.id LIMIT 1),
                             CASE WHEN EXISTS (SELECT 1 FROM employees x WHERE x.id <> NEW.id AND x.person_id = NEW.person_id)
                                  THEN last_insert_rowid() ELSE NEW.person_id END)
    WHERE id = NEW.id;
END;
