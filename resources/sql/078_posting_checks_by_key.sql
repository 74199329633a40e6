-- Two checks run on every document saved and on every row the audit takes down; both looked a
-- value up in a list, and SQLite builds a small table for such a list each time it asks. They now
-- look their value up by key, with the same answer.

-- A closed month: the period of the document's date, by its key, still named as the month it is.
DROP TRIGGER documents_closed_period_insert;
DROP TRIGGER documents_closed_period_update;
DROP TRIGGER documents_closed_period_delete;

CREATE TRIGGER documents_closed_period_insert
BEFORE INSERT ON documents
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM periods p
             WHERE p.year = CAST(substr(NEW.doc_date, 1, 4) AS INTEGER)
               AND p.month = CAST(substr(NEW.doc_date, 6, 2) AS INTEGER)
               AND p.status = 'closed' AND printf('%04d-%02d', p.year, p.month) = substr(NEW.doc_date, 1, 7))
BEGIN
    SELECT RAISE(ABORT, 'Периодът е приключен.');
END;

CREATE TRIGGER documents_closed_period_update
BEFORE UPDATE ON documents
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM periods p
             WHERE p.year = CAST(substr(OLD.doc_date, 1, 4) AS INTEGER)
               AND p.month = CAST(substr(OLD.doc_date, 6, 2) AS INTEGER)
               AND p.status = 'closed' AND printf('%04d-%02d', p.year, p.month) = substr(OLD.doc_date, 1, 7))
  OR EXISTS (SELECT 1 FROM periods p
             WHERE p.year = CAST(substr(NEW.doc_date, 1, 4) AS INTEGER)
               AND p.month = CAST(substr(NEW.doc_date, 6, 2) AS INTEGER)
               AND p.status = 'closed' AND printf('%04d-%02d', p.year, p.month) = substr(NEW.doc_date, 1, 7))
BEGIN
    SELECT RAISE(ABORT, 'Периодът е приключен.');
END;

CREATE TRIGGER documents_closed_period_delete
BEFORE DELETE ON documents
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM periods p
             WHERE p.year = CAST(substr(OLD.doc_date, 1, 4) AS INTEGER)
               AND p.month = CAST(substr(OLD.doc_date, 6, 2) AS INTEGER)
               AND p.status = 'closed' AND printf('%04d-%02d', p.year, p.month) = substr(OLD.doc_date, 1, 7))
BEGIN
    SELECT RAISE(ABORT, 'Периодът е приключен.');
END;

-- The audit's rows of a transaction, with the kind of change checked by comparisons. The table
-- holds nothing between transactions; made anew under its name, the capture's triggers write to it
-- as before. A file whose table was taken out elsewhere has it made here, as the capture would
-- make it at the next open, so that nothing below is missing.
CREATE TABLE IF NOT EXISTS audit_pending (
    id INTEGER PRIMARY KEY,
    entity TEXT NOT NULL,
    entity_key TEXT NOT NULL,
    op TEXT NOT NULL,
    change TEXT NOT NULL
);
CREATE TEMP TABLE audit_pending_kept AS SELECT id, entity, entity_key, op, change FROM audit_pending;
DROP TABLE audit_pending;
CREATE TABLE audit_pending (
    id INTEGER PRIMARY KEY,
    entity TEXT NOT NULL,
    entity_key TEXT NOT NULL,
    op TEXT NOT NULL CHECK (op = 'insert' OR op = 'update' OR op = 'delete'),
    change TEXT NOT NULL
);
INSERT INTO audit_pending (id, entity, entity_key, op, change)
    SELECT id, entity, entity_key, op, change FROM audit_pending_kept;
DROP TABLE audit_pending_kept;
