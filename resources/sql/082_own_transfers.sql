-- A transfer between two of the company's own accounts is one entry line
-- that the statements of both accounts hold: a line is tied once for each
-- account. A draft tied by the other account's statement may be deleted,
-- which unties it.
CREATE TABLE bank_statement_matches_by_account (
    id INTEGER PRIMARY KEY,
    statement_id INTEGER NOT NULL REFERENCES bank_statements (id) ON DELETE CASCADE,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    line_no INTEGER NOT NULL,
    account_code TEXT NOT NULL,
    UNIQUE (document_id, line_no, account_code)
);
INSERT INTO bank_statement_matches_by_account (id, statement_id, document_id, line_no, account_code)
    SELECT m.id, m.statement_id, m.document_id, m.line_no, s.account_code
    FROM bank_statement_matches m JOIN bank_statements s ON s.id = m.statement_id;
DROP TABLE bank_statement_matches;
ALTER TABLE bank_statement_matches_by_account RENAME TO bank_statement_matches;
CREATE INDEX bank_statement_matches_statement ON bank_statement_matches (statement_id);
