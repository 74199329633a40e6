-- The settlement of card payments whose money a bank statement already
-- brought books only the fee: it names the statement's line it completes,
-- which no other settlement standing takes again.
CREATE TABLE card_settlement_ties (
    document_id INTEGER PRIMARY KEY REFERENCES documents (id) ON DELETE CASCADE,
    paid_document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    paid_line_no INTEGER NOT NULL
);
CREATE INDEX card_settlement_ties_paid ON card_settlement_ties (paid_document_id, paid_line_no);
