-- A contract written without its person (by an import or an older tool, with the person's facts in
-- the contract's own columns) joins the person of its ЕГН, or makes a new person of those facts;
-- the facts then live on the person alone.
CREATE TRIGGER employees_person_insert AFTER INSERT ON employees WHEN NEW.person_id IS NULL
BEGIN
    INSERT INTO persons (name, egn, iban, birth_date, disability)
    SELECT NEW.name, NULLIF(trim(COALESCE(NEW.egn, '')), ''), NULLIF(trim(COALESCE(NEW.iban, '')), ''), NEW.birth_date,
           NEW.disability
    WHERE NOT EXISTS (SELECT 1 FROM persons p WHERE trim(COALESCE(NEW.egn, '')) <> '' AND p.egn = trim(NEW.egn));
    UPDATE employees
    SET person_id = COALESCE((SELECT p.id FROM persons p WHERE trim(COALESCE(NEW.egn, '')) <> '' AND p.egn = trim(NEW.egn)
                              ORDER BY p.id LIMIT 1),
                             last_insert_rowid()),
        name = '', egn = NULL, iban = NULL, birth_date = NULL, disability = 0
    WHERE id = NEW.id;
END;
