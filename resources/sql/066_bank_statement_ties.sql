-- A payment the bank returned or reversed reopens what it had settled: the
-- returning document settles the same item with the opposite sign, so every
-- sum of what an item has been paid reads it without a rule of its own.
CREATE TABLE settlements_signed (
    id INTEGER PRIMARY KEY,
    payment_doc_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    line_no INTEGER NOT NULL,
    invoice_doc_id INTEGER REFERENCES documents (id),
    open_item_id INTEGER REFERENCES open_items (id),
    amount_cents INTEGER NOT NULL CHECK (amount_cents <> 0),
    fx_amount_cents INTEGER,
    CHECK ((invoice_doc_id IS NULL) <> (open_item_id IS NULL))
);
INSERT INTO settlements_signed (id, payment_doc_id, line_no, invoice_doc_id, open_item_id, amount_cents, fx_amount_cents)
    SELECT id, payment_doc_id, line_no, invoice_doc_id, open_item_id, amount_cents, fx_amount_cents FROM settlements;
DROP TABLE settlements;
ALTER TABLE settlements_signed RENAME TO settlements;

CREATE INDEX settlements_invoice ON settlements (invoice_doc_id);
CREATE INDEX settlements_item ON settlements (open_item_id);

-- posting a payment freezes its settlements
CREATE TRIGGER settlements_frozen_insert
BEFORE INSERT ON settlements
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM documents WHERE id = NEW.payment_doc_id AND status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Разплащанията на осчетоводен документ не могат да се променят.');
END;

CREATE TRIGGER settlements_frozen_delete
BEFORE DELETE ON settlements
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM documents WHERE id = OLD.payment_doc_id AND status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Разплащанията на осчетоводен документ не могат да се променят.');
END;

CREATE TRIGGER settlements_no_update
BEFORE UPDATE ON settlements
FOR EACH ROW
BEGIN
    SELECT RAISE(ABORT, 'Разплащанията не се редактират; изтрийте черновата и я въведете отново.');
END;

CREATE TRIGGER settlements_no_replace
BEFORE INSERT ON settlements
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM settlements s JOIN documents d ON d.id = s.payment_doc_id
             WHERE s.id = NEW.id AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Разплащанията на осчетоводен документ не могат да се променят.');
END;

-- A statement's movement that the books already hold, entered by hand before
-- the statement came or booked by the settlement of card payments, is tied
-- to that entry line and books nothing; a line is tied once.
CREATE TABLE bank_statement_matches (
    id INTEGER PRIMARY KEY,
    statement_id INTEGER NOT NULL REFERENCES bank_statements (id) ON DELETE CASCADE,
    document_id INTEGER NOT NULL REFERENCES documents (id),
    line_no INTEGER NOT NULL,
    UNIQUE (document_id, line_no)
);
CREATE INDEX bank_statement_matches_statement ON bank_statement_matches (statement_id);
